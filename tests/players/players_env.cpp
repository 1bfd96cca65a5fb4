/*
 * Sets up a small GUI world on disk and drives the player screens through scripted frames. SetUp
 * writes a graphics file and the menu forms, restarts the 2D unit and the file system on them,
 * installs the texts and hooks into the main loop's steps. While a screen under test runs its own
 * loop, the hook counts frames, advances the clock and calls the test's script, which reads the
 * screen and injects clicks and keys. Frame count and script are static so that the plain hook
 * function can reach them, and a frame limit ends a screen that never closes.
 */
#include "tests/players/players_env.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/dinput.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_view.h"

std::function<void(int)> PlayersEnv::s_frameScript;
int PlayersEnv::s_frame = 0;

namespace {

// Makes a graphics entry of one solid rectangle. The size goes into both the shape and the entry,
// so the two must stay equal.
GfxwEntry picture(const std::string& name, uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b)
{
    GfxwEntry e;
    e.name = name;
    e.type = 1;
    e.data = shpw_Bank({shpw_Solid(w, h, r, g, b)}, name.c_str(), 2, 2);
    e.width = int16_t(w);
    e.height = int16_t(h);
    return e;
}

// Pads the list up to n entries. An entry's index is its graphic number, so the gaps before high
// numbers need fillers. A list that is already long enough stays as it is.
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

// Places an entry at a fixed graphic number, replacing a filler or a base entry there. The calls
// may come in any order.
void put(std::vector<GfxwEntry>& es, size_t at, GfxwEntry e)
{
    fillTo(es, at + 1);
    es[at] = std::move(e);
}

// Runs at each step of the main loop but treats only step 3 as a frame, so one pass counts once.
// The count goes up first, so a script sees 1 as its first frame.
void stepHook(int step, const char*)
{
    if (step != 3)
        return;
    ++PlayersEnv::s_frame;
    const int f = PlayersEnv::s_frame;
    if (f > PlayersEnv::kMaxScriptFrames) {
        // The failure is reported once, in the first frame over the limit. The unwind is requested
        // in every later frame as well, for all levels, so nested screens are left too and the
        // test can end.
        if (f == PlayersEnv::kMaxScriptFrames + 1)
            ADD_FAILURE() << "the screen was still open after " << PlayersEnv::kMaxScriptFrames << " frames";
        main_Master.unwindCount = main_Master.depth;
        return;
    }
    // Time moves by a fixed 10 per frame, so waits depend on the number of frames and not on the
    // speed of the machine.
    tb_Tick.store(tb_Tick.load() + 10);
    tb_RawCount.store(tb_RawCount.load() + 10);
    if (PlayersEnv::s_frameScript)
        PlayersEnv::s_frameScript(f);
}

// A form of windows given as (x, y, w, h); window 0 may carry step marks.
std::vector<uint8_t> form(const std::vector<std::vector<int>>& rects, int marks)
{
    std::vector<FormwWindow> ws;
    for (size_t i = 0; i < rects.size(); ++i) {
        FormwWindow w;
        w.x = int16_t(rects[i][0]);
        w.y = int16_t(rects[i][1]);
        w.w = int16_t(rects[i][2]);
        w.h = int16_t(rects[i][3]);
        w.flags = D2W_TEXT;
        w.tile = "TILE";
        // The first window has no parent (0); the others name window 1, counted from 1, which is
        // the first.
        w.parent = i == 0 ? 0 : 1;
        if (i == 0)
            for (int m = 0; m < marks; ++m) {
                FormwObject o;
                o.type = 1;
                // Marks stand 24 apart: five of them lie at x 10, 34, 58, 82 and 106.
                o.x = int16_t(10 + 24 * m);
                o.y = 4;
                o.name = "PIC";
                w.objects.push_back(o);
            }
        ws.push_back(w);
    }
    return formw_Build(2, ws);
}

}  // namespace

// Adds the pictures these screens use to the base set. The numbers must agree with the graphic
// numbers the screens draw and the tests look up.
std::vector<uint8_t> plt_BuildGfx()
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    put(es, 1241, picture("TALENT_PIP", 10, 12, 255, 0, 0));
    put(es, 1242, picture("TALENT_HALF_PIP", 5, 12, 255, 128, 0));
    put(es, 1305, picture("TALENT_MINUS", 16, 16, 0, 0, 255));
    put(es, 1306, picture("TALENT_PLUS", 16, 16, 0, 255, 0));
    put(es, 1307, picture("MODEL_CONFIRM", 40, 24, 255, 255, 0));
    // Written directly, because by now the list reaches past index 1307 and entry 27 exists.
    es[27] = picture("MODEL_PREVIOUS", 30, 30, 255, 0, 255);
    // Crests take 1434 to 1441, and the classes follow from 1442 to 1456. Crest 7 lies right
    // before class 1, so a ninth crest would run into the classes.
    for (int i = 0; i < 8; ++i)
        put(es, 1434 + i, picture("CREST_" + std::to_string(i), 40, 40, uint8_t(30 * i), 0, 200));
    for (int c = 1; c <= 15; ++c)
        put(es, 1441 + c, picture("CLASS_" + std::to_string(c), 64, 64, 0, uint8_t(16 * c), 128));
    return gfxw_Build(es);
}

// dir must end with a slash, since the paths are simply joined. The outer folder is made before
// the inner one. Stops with false at the first form that can't be written.
bool plt_WriteForms(const std::string& dir)
{
    path_MakeDir((dir + "forms").c_str());
    path_MakeDir((dir + "forms/menu").c_str());
    // Window 0 spans the form and the others lie inside it; the tests find the fields of a step by
    // their position in this list.
    const std::vector<std::vector<int>> player = {{0, 0, 600, 440},   {20, 40, 560, 70},  {20, 110, 560, 40},
                                                  {20, 150, 560, 60}, {20, 210, 560, 60}, {20, 270, 560, 130},
                                                  {20, 400, 560, 36}};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } forms[] = {
        {"CHOOSEPLAYER", form(player, 5)},
        {"choosecharacter_intro", form({{0, 0, 400, 200}}, 0)},
        {"CHOOSEPROFESSION", form({{0, 0, 480, 400}}, 0)},
        {"choosecharacter_talent", form({{0, 0, 420, 400}, {0, 20, 420, 340}, {0, 360, 420, 30}}, 0)},
        {"CHOOSECITY_HEADER", form({{0, 0, 400, 40}}, 0)},
    };
    for (const auto& f : forms)
        if (!d2t_WriteFile(dir + "forms/menu/" + f.name + ".form", f.bytes))
            return false;
    return true;
}

namespace {
// Highest text number installed, so that plt_RemoveTexts knows where to stop. At 0 it has no texts
// to remove.
int s_lastText = 0;
}

void plt_InstallTexts()
{
    const struct {
        int id;
        const char* text;
    } texts[] = {
        {126, "Zurück"}, {5815, "Handeln"}, {5816, "Handwerk"}, {5817, "Heimlichkeit"}, {5818, "Kampf"},
        {5819, "Rhetorik"}, {6863, "Ihr seid in %s.$A"}, {6864, "Vorname: %t"}, {6865, "Familienname: %t"},
        {6866, "Vorname"}, {6867, "Nachname"}, {6868, "Geschlecht"}, {6869, "Mann"}, {6870, "Frau"},
        {6871, "Glaube"}, {6872, "Katholisch"}, {6873, "Lutherisch"}, {6875, "Wappen"}, {6879, "Neuer Charakter$A"},
        {6880, "Mit Mission$A"}, {6881, "%ia[Ganze Familie]$A%in[Nur Beruf]"}, {6882, "Talente"},
        {6883, "$AFreie Punkte:$N"}, {6884, "$A%ia[Fertig]"}, {6886, "Wählt %s"}, {6894, "den Vater"},
        {6895, "die Mutter"}, {6906, "Beruf"}, {6907, "Patrizier"},
    };
    for (const auto& t : texts) {
        // The table keeps the pointer; string literals live for the whole program, so they needn't
        // be freed.
        txt_Text[t.id] = t.text;
        s_lastText = t.id > s_lastText ? t.id : s_lastText;
    }
    // Names of the nine figures, 6896 to 6904. They lie below the highest number in the list
    // above, so plt_RemoveTexts covers them too.
    for (int i = 0; i < 9; ++i)
        txt_Text[6896 + i] = "Figur";
    // The count is only ever raised, here to at least 6908, so a larger table already in place
    // isn't cut short.
    if (txt_Count <= s_lastText)
        txt_Count = s_lastText + 1;
}

// Clears number 126 and everything from 5815 up to the highest one installed, and leaves the texts
// from 127 to 5814 alone.
void plt_RemoveTexts()
{
    for (int i = 126; i <= s_lastText; ++i)
        if (i == 126 || i >= 5815)
            txt_Text[i] = nullptr;
}

// Resets count and script before the hook goes in, so the first frame can't run a script from an
// earlier test.
void plt_OpenFrames(const std::string& iniPath)
{
    std::snprintf(main_IniPath, sizeof main_IniPath, "%s", iniPath.c_str());
    PlayersEnv::s_frame = 0;
    PlayersEnv::s_frameScript = nullptr;
    main_StepHook = stepHook;
    main_Master.flagWord = 0;
    // Frames that render centre the interface on the 3D view: the whole screen.
    d3_View.x = d3_View.y = 0;
    d3_View.width = 640;
    d3_View.height = 480;
}

// The hook goes first, so no later frame calls back into the environment. The script is dropped
// because it often holds references to a test's local variables, which end with the test.
void plt_CloseFrames()
{
    main_StepHook = nullptr;
    PlayersEnv::s_frameScript = nullptr;
    main_IniPath[0] = 0;
    d3_View.width = d3_View.height = 0;
}

void PlayersEnv::SetUp()
{
    BoxEnv::SetUp();
    // The base environment has the 2D unit open already; it is closed so that it can open again on
    // the larger graphics file.
    d2_Close();
    ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", plt_BuildGfx()));
    ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "gui.gfx"), 1);
    d2_FocusIcon = -1;
    ASSERT_TRUE(plt_WriteForms(dir));
    // The file system is restarted only after the forms are on disk, so it starts on a folder that
    // already holds them.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    plt_InstallTexts();
    ini = dir + "game.INI";
    plt_OpenFrames(ini);
}

void PlayersEnv::TearDown()
{
    plt_CloseFrames();
    plt_RemoveTexts();
    BoxEnv::TearDown();
}

// Finds an open form by part of its name, ignoring case, and gives the first match. 0 means none
// is open, which the tests use to check that a screen has closed.
int32_t PlayersEnv::formNamed(const char* name)
{
    for (const D2Form& f : d2_Forms)
        if (f.inUse && strcasestr(f.name, name))
            return f.number;
    return 0;
}

// Lists the objects with exactly this graphic, in the window's own order, which lets tests use a
// talent's index to pick its button. A window that doesn't exist gives an empty list.
std::vector<int32_t> PlayersEnv::withGraphic(int32_t window, int32_t graphic)
{
    std::vector<int32_t> out;
    const D2Window* w = d2_Win(window);
    for (int32_t i = 0; w && i < w->objectCount; ++i) {
        const D2Object* o = d2_Obj(w->objects[i]);
        if (o && o->inUse && o->graphic == graphic)
            out.push_back(o->number);
    }
    return out;
}

// The mouse moves first, so that press and release, both sent in the same frame, land at the new
// place.
void PlayersEnv::clickAt(int x, int y)
{
    in_SetMousePos(x, y);
    pl_InputInjectMouseButton(0, true);
    pl_InputInjectMouseButton(0, false);
}

// Replaces the whole ini. The path is set in SetUp, so call it after that and before the screen
// that reads it.
void PlayersEnv::writeIni(const char* text)
{
    FILE* f = std::fopen(ini.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

std::string PlayersEnv::iniValue(const char* key)
{
    char out[64];
    prof_GetString(ini.c_str(), "Network", key, "<none>", out, sizeof out);
    return out;
}
