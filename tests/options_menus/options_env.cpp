/*
 * Builds the graphics file and forms that the option screens load, and drives those screens frame
 * by frame from a test's script. SetUp writes the files into the folder made by the base fixture,
 * so they are in place before a test opens the client. From there a test either calls drive, which
 * puts its script behind MASTER in the screens' loops, or installs hook, which steps an input
 * script and tracks one window. The opte_ helpers act on the loaded forms from inside a frame
 * script.
 */
#include "tests/options_menus/options_env.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/input_script.h"
#include "app/options_screens.h"
#include "app/spine.h"
#include "base/input.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEmptySlot = 1275;
constexpr int kFrameBound = 300;



bool put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

GfxwEntry picture(const char* name, uint8_t r, uint8_t g, uint8_t b, int16_t w, int16_t h)
{
    GfxwEntry e;
    e.name = name;
    e.type = 1;
    e.data = shpw_Bank({shpw_Solid(uint16_t(w), uint16_t(h), r, g, b)}, name, 2, 2);
    e.width = w;
    e.height = h;
    return e;
}

// An entry's number is its position in the list, so fillers pad the list until the next push lands
// on number n. With n = 83 the two fonts pushed afterwards become 83 and 84. A list already that
// long is left alone, so the numbers must be filled in rising order.
void fillTo(std::vector<GfxwEntry>& es, size_t n)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() < n) {
        GfxwEntry e;
        e.name = "FILL_" + std::to_string(es.size());
        e.type = 17;
        e.data = raw;
        es.push_back(e);
    }
}

// Fonts 83 and 84, the slider bank 123, the text button 191, the empty slot's graphic 1275
// (magenta), backdrops 1940 and 1943.
std::vector<uint8_t> optionsGfx()
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    fillTo(es, 83);
    for (const char* n : {"FONT_83", "FONT_84"}) {
        GfxwEntry f = es[GG_FONT];
        f.name = n;
        es.push_back(f);
    }
    fillTo(es, 123);
    es.push_back(es[GG_SLIDER]);
    es.back().name = "MENU_SLIDER";
    // The bank sits at 123, so its three parts become 124 to 126 and name 123 as their parent.
    for (int i = 1; i <= 3; ++i) {
        GfxwEntry s = es[size_t(GG_SLIDER + i)];
        s.parent = 123;
        s.name = "MENU_SLIDER_" + std::to_string(i);
        es.push_back(s);
    }
    fillTo(es, 191);
    es.push_back(es[GG_TEXTBUTTON]);
    es.back().name = "MENU_ENTRY";
    fillTo(es, kEmptySlot);
    es.push_back(picture("EMPTY_SLOT", 255, 0, 255, 40, 40));
    fillTo(es, 1940);
    es.push_back(picture("OPTIONS_BACKDROP", 0, 0, 64, 32, 32));
    fillTo(es, 1943);
    es.push_back(picture("MENU_BACKDROP", 128, 0, 0, 32, 32));
    return gfxw_Build(es);
}

FormwWindow window(int16_t x, int16_t y, int16_t w, int16_t h)
{
    FormwWindow win;
    win.x = x;
    win.y = y;
    win.w = w;
    win.h = h;
    win.fontNumber = 83;
    win.flags = 16;
    return win;
}


// A screen: a title, window 1 with the value sliders, a text window, window 3
// with the list buttons (pictures).
std::vector<uint8_t> screenForm(int sliders, int buttons)
{
    // The height follows the slider count: 5 sliders give 220, with the last one at y = 10 + 40 x
    // 4 = 170.
    FormwWindow values = window(100, 60, 600, 40 * sliders + 20);
    for (int i = 0; i < sliders; ++i) {
        FormwObject o;
        o.type = 69;
        o.x = 20;
        o.y = int16_t(10 + 40 * i);
        o.name = "MENU_SLIDER";
        values.objects.push_back(o);
    }
    FormwWindow list = window(100, 540, 600, 50);
    for (int i = 0; i < buttons; ++i) {
        FormwObject o;
        o.type = 1;
        o.x = int16_t(10 + 60 * i);
        o.y = 4;
        o.name = "EMPTY_SLOT";
        o.param = 8;
        list.objects.push_back(o);
    }
    // The order fixes the window numbers that the tests use: the sliders must stay window 1 and
    // the buttons window 3.
    return formw_Build(0, {window(100, 10, 600, 40), values, window(100, 20, 600, 30), list});
}

int scripted(OptLoopId loop, uint32_t flags)
{
    // MASTER runs first and may end the loop; that call neither counts as a frame nor reaches the
    // script.
    if (!MASTER(static_cast<MasterLoopId>(loop), flags))
        return 0;
    ++OptionsEnv::s_frames;
    // Past the bound the failure is reported once, at frame 301, and the loop goes on with a right
    // click each frame, so the screens can leave by their own way out.
    if (OptionsEnv::s_frames > kFrameBound) {
        if (OptionsEnv::s_frames == kFrameBound + 1)
            ADD_FAILURE() << "the screens still ran after " << kFrameBound << " frames";
        in_Mouse.rclick = 1;
        return 1;
    }
    // Wiped after MASTER, so the screen reads just what the script sets for this frame; a key or
    // click does not carry over to the next.
    in_Key = 0;
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    if (OptionsEnv::s_script)
        OptionsEnv::s_script(OptionsEnv::s_frames);
    return 1;
}

}  // namespace

void OptionsEnv::SetUp()
{
    MenuEnv::SetUp();
    ASSERT_TRUE(put(dir + "gfx/zelme_add_on_german.gfx", optionsGfx()));
    ASSERT_TRUE(put(dir + "forms/Menu/options.form", formw_Build(0, {window(250, 80, 300, 400)})));
    ASSERT_TRUE(put(dir + "forms/Menu/loadgame_new.form",
                    formw_Build(0, {window(100, 20, 600, 40), window(100, 70, 560, 520), window(100, 540, 600, 40)})));
    ASSERT_TRUE(put(dir + "forms/Menu/options_sfx.form", screenForm(5, 2)));
    ASSERT_TRUE(put(dir + "forms/Menu/options_game.form", screenForm(13, 2)));
    // The third button, number 2, is the one that opens the colour screen.
    ASSERT_TRUE(put(dir + "forms/Menu/options_gfx.form", screenForm(9, 3)));
    ASSERT_TRUE(put(dir + "forms/Menu/options_advance_gfx.form", screenForm(12, 2)));
    ASSERT_TRUE(put(dir + "forms/Misc/chatconsole.form",
                    formw_Build(0, {window(100, 100, 600, 40), window(100, 150, 600, 200), window(100, 360, 600, 60),
                                    window(100, 430, 600, 50)})));
    fs::create_directories(dir + "gamedata/saves");
    fs::create_directories(dir + "gamedata/network");
    s_script = nullptr;
    s_frames = 0;
}

void OptionsEnv::TearDown()
{
    main_FrameHook = nullptr;
    opt_Frame = nullptr;
    // The script may hold references to a test's locals, which are gone by now, so it must not run
    // again.
    s_script = nullptr;
    MenuEnv::TearDown();
}

void OptionsEnv::drive(std::function<void(int)> script)
{
    s_script = std::move(script);
    // Numbering restarts with each drive, so a test that loops over several runs gets a full frame
    // bound for each.
    s_frames = 0;
    opt_Frame = scripted;
    main_FrameHook = [] {
        if (d2_CountFades())
            d2_RemoveAllFades();
    };
}

void OptionsEnv::hook()
{
    if (d2_CountFades())
        d2_RemoveAllFades();
    // Once the form closes, the last place seen stays, so a test can still use it after the screen
    // returns. Tests set -1 beforehand to tell whether the window ever showed.
    if (const D2Window* w = d2_Win(d2_GetFormWindow(formNamed(s_form), s_window))) {
        s_x = w->x;
        s_y = w->y;
    }
    main_InputScriptStep();
}

int32_t opte_Form(const char* name)
{
    return MenuEnv::formNamed(name);
}

void opte_Slide(int32_t form, int n, int32_t v)
{
    const int32_t o = d2_GetWinObject(form, 1, n);
    const D2Object* p = d2_Obj(o);
    ASSERT_NE(p, nullptr) << "no object " << n;
    // The range stays as the screen set it and just the value moves. No mouse state is set here.
    d2_SetObjectValue(o, p->minimum, p->maximum, v, 0);
}

void opte_Click(int32_t form, int window, int n)
{
    // Call this from the frame script: the mouse is wiped before the script runs, so a click set
    // earlier would be lost.
    d2_ClickedObject = d2_Obj(d2_GetWinObject(form, window, n));
    in_Mouse.lclick = 1;
}
