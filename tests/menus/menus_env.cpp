/*
 * Builds a small client folder on disk and opens the real client on it inside the test process.
 * SetUp writes the files that do not depend on the test; open then adds the start files, adjusts
 * game.INI, opens window, system, display and engine in that order, and last puts its own texts
 * and meshes in place. The client keeps its state in globals shared by the tests of one process,
 * so TearDown has to put them back before the next test. The static helpers at the end read the
 * running client or a saved picture.
 */
#include "tests/menus/menus_env.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/input_script.h"
#include "app/menus.h"
#include "app/menus_newgame.h"
#include "app/new_player.h"
#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "base/texts.h"
#include "cutscenes/cut_frame.h"
#include "hud/io_language.h"
#include "platform/paths.h"
#include "platform/regstore.h"
#include "platform/window.h"
#include "politics/mis_history_menus.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/client_data.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_writer.h"
#include "tests/support/scene_writer.h"
#include "tests/support/shape_writer.h"
#include "town/sv_contacts_menus.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"
#include "world/save/ls_file.h"

namespace fs = std::filesystem;

// writeScene turns each entry into an object "dummy_" plus the name. The order counts: the tests
// take index 4 as the place of the fifth start file, Ostrand.
const MenuDummy mt_Dummies[6] = {{"BIRKENAU", -240}, {"HOHENWALD", -140}, {"LINDENFURT", -40},
                                 {"MOORBACH", 60},   {"OSTRAND", 160},    {"WEIDENAU", 260}};

namespace {

// Parent folders are created first because an ofstream opens no file in a missing folder.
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

// Pads the list so that the next push_back gets index n. A list already that long is left alone,
// so calls must go in ascending order.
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

// The base file with the menus' numbers: graphic 2 the selectable lines'
// button, fonts 83 and 84, the slider bank at 123, text buttons 191 and 197,
// backdrop 1943.
std::vector<uint8_t> menuGfx()
{
    // An entry's number is its index, so the order of the steps below is the numbering. Graphic 2
    // is replaced in place and moves nothing; everything else is appended after a fillTo.
    std::vector<GfxwEntry> es = gg_BaseEntries();
    es[2] = picture("LINE_BUTTON", 0, 0, 255, 12, 12);
    fillTo(es, 83);
    for (const char* n : {"FONT_83", "FONT_84"}) {
        GfxwEntry f = es[GG_FONT];
        f.name = n;
        es.push_back(f);
    }
    // The two fonts took 83 and 84, so the filler covers 85 to 122 and the bank lands on 123.
    fillTo(es, 123);
    es.push_back(es[GG_SLIDER]);
    es.back().name = "MENU_SLIDER";
    // The three parts follow their bank at 124 to 126. Their parent is set to 123 because the
    // copies would otherwise still name the bank they were copied from.
    for (int i = 1; i <= 3; ++i) {
        GfxwEntry s = es[size_t(GG_SLIDER + i)];
        s.parent = 123;
        s.name = "MENU_SLIDER_" + std::to_string(i);
        es.push_back(s);
    }
    fillTo(es, 191);
    es.push_back(es[GG_TEXTBUTTON]);
    es.back().name = "MENU_ENTRY";
    fillTo(es, 197);
    es.push_back(es[GG_TEXTBUTTON]);
    es.back().name = "ROW_BUTTON";
    fillTo(es, 1943);
    es.push_back(picture("MENU_BACKDROP", 128, 0, 0, 32, 32));
    return gfxw_Build(es);
}

// Font 83 is the first of the two that menuGfx appends; the two numbers must change together.
FormwWindow window(int16_t x, int16_t y, int16_t w, int16_t h)
{
    FormwWindow win;
    win.x = x;
    win.y = y;
    win.w = w;
    win.h = h;
    win.fontNumber = 83;
    win.flags = 16;     // a text window
    return win;
}

bool writeForms(const std::string& dir)
{
    struct Form {
        const char* path;
        std::vector<FormwWindow> windows;
    };
    // A window's place in its list is the index the tests use: window 1 of CHOOSECITY is read for
    // the town description, and window 3 of choose_opponents, 300 high, holds the sliders.
    const Form forms[] = {
        {"forms/Menu/MAIN_MENU.form", {window(MT_MENU_X, MT_MENU_Y, 300, 400)}},
        {"forms/Menu/CHOOSECITY_HEADER.form", {window(200, 10, 400, 40)}},
        {"forms/Menu/CHOOSECITY.form", {window(20, 440, 760, 150), window(30, 450, 500, 90), window(30, 550, 740, 30)}},
        {"forms/Menu/choose_opponents.form",
         {window(100, 50, 600, 500), window(120, 60, 560, 40), window(120, 500, 560, 40), window(120, 110, 560, 300)}},
        {"forms/Menu/choosecharacter_intro.form", {window(200, 100, 400, 300)}},
        {"forms/Menu/CHOOSEHISTORY.form", {window(200, 100, 400, 300)}},
        {"forms/misc/Messagebox.form", {window(250, 250, 300, 100), window(260, 260, 280, 80)}},
    };
    for (const Form& f : forms)
        if (!put(dir + f.path, formw_Build(0, f.windows)))
            return false;
    return true;
}

bool writeScene(const std::string& dir)
{
    SwScene scene;
    SwObject camera;            // at the origin, looking along z
    camera.name = "MegaCam";
    camera.type = 3;
    scene.roots.push_back(camera);
    for (const MenuDummy& d : mt_Dummies) {
        SwObject o;
        o.name = std::string("dummy_") + d.name;
        o.type = 2;
        o.position[0] = d.x;
        o.position[2] = 400.0f;
        scene.roots.push_back(o);
    }
    SwScene player;
    player.roots.push_back(camera);
    return put(dir + "scenes/ChooseCity.ed3", scw_Scene(scene)) &&
           put(dir + "scenes/ChooseCity_Europa.ed3", scw_Scene(scene)) &&
           put(dir + "scenes/spielerauswahl.ed3", scw_Scene(player));
}

// Writes a start file that is only a header with the town and the dynasty count patched in. The
// town field is bytes 5 to 36; at most 31 bytes are copied into the zeroed 32, so a terminator
// remains.
bool writeStart(const std::string& dir, const MenuTown& t, bool net)
{
    SvwFile f(LS_VERSION);
    f.header(LS_FLAG_SHORT);
    std::memset(f.b.data() + 5, 0, 32);
    std::memcpy(f.b.data() + 5, t.town.data(), std::min<size_t>(t.town.size(), 31));
    f.b[45] = t.dynasties;
    // The cut comes last, so the patches above hit a full header. A cut of 30 ends the file inside
    // the town field; a negative cut or one past the end leaves it whole.
    if (t.cutAt >= 0 && size_t(t.cutAt) < f.b.size())
        f.b.resize(size_t(t.cutAt));
    return put(dir + "gamedata/cities/" + t.file + (net ? ".NET" : ".CTY"), f.b);
}

std::vector<std::string> s_keep;   // the texts' bytes while the table points at them

// The table gets a pointer into s_keep, not a copy, so the string must stay where it is until the
// table is cleared. Without a label the entry keeps the one it had.
void text(int id, const std::string& t, const char* label = nullptr)
{
    s_keep.push_back(t);
    txt_Text[id] = s_keep.back().c_str();
    txt_Kind[id] = 255;
    if (label)
        std::snprintf(txt_Label[id], TXT_LABEL_SIZE, "%s", label);
}

void writeTexts(bool german)
{
    s_keep.clear();
    // Short strings commonly keep their bytes inside the string object, so a growing vector would
    // move them and leave txt_Text dangling. More than 64 texts need a larger reserve.
    s_keep.reserve(64);
    static const char kEmpty[] = "";
    // Gives each id below 17200 a valid pointer before the few real texts are set, and drops the
    // pointers into the strings just cleared. TearDown clears the same range.
    for (int i = 0; i < 17200; ++i) {
        txt_Text[i] = kEmpty;
        txt_Kind[i] = 255;
        txt_Label[i][0] = 0;
    }
    txt_Count = 17200;
    txt_Ready = 1;
    text(125, "Weiter");
    text(6843, "Waehle eine Stadt");
    // Six items, the six selectable lines the difficulty test counts.
    text(6847, "%it[Wie zuvor]$A%it[Sehr leicht]$A%it[Leicht]$A%it[Mittel]$A%it[Schwer]$A%it[Sehr schwer]");
    // Four items in German and three otherwise, which is the number of lines the history test
    // expects for each language.
    text(6848, german ? "%it[%s]$A%it[%s]$A%it[%s]$A%it[Ohne]" : "%it[%s]$A%it[%s]$A%it[None]");
    text(6850, "Historie");
    text(6851, "Kommentare");
    text(6852, "Keine Texte");
    text(17094, "Gegner");
    // Town texts by label: info (hover) and description (two lines).
    text(100, "Birkenau an der Furt", "_STADTAUSWAHL_BIRKENAU_INFO");
    text(102, "Birkenau liegt am Fluss.", "_STADTAUSWAHL_BIRKENAU_BESCHR");
    text(103, "Zweite Zeile.");
}

}  // namespace

// The folder is named after the running test and emptied first, so files kept from an earlier run
// cannot leak in. This also lets a test call SetUp again after a TearDown by hand.
void MenuEnv::SetUp()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = pw_TempFolder((std::string("menus_") + t->name()).c_str());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(cdata_Write(dir));
    ASSERT_TRUE(put(dir + "gfx/zelme_add_on_german.gfx", menuGfx()));
    ASSERT_TRUE(writeForms(dir));
    ASSERT_TRUE(writeScene(dir));
    // Made here because a test may open the client with no start files at all.
    fs::create_directories(dir + "gamedata/cities");
}

// The order matters: files before the settings are read, settings before the languages are set,
// and the client open before texts and meshes. On failure it shuts down itself and leaves opened
// false, so TearDown does not shut down twice.
bool MenuEnv::open(const std::vector<MenuTown>& towns, bool german, bool net)
{
    for (const MenuTown& t : towns)
        if (!writeStart(dir, t, net)) {
            ADD_FAILURE() << "start file " << t.file;
            return false;
        }
    {   // Full screen: the mouse moves by the devices' events alone (no system cursor to follow).
        std::ifstream in(dir + "game.INI", std::ios::binary);
        // The whole text is in memory before the ofstream below truncates the same file.
        std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = ini.find("DIRECTWINDOW");
        if (at != std::string::npos)
            ini.replace(at, 12, "FULLSCREEN");
        std::ofstream(dir + "game.INI", std::ios::binary) << ini;
    }
    if (!german) {
        std::ifstream in(dir + "game.INI", std::ios::binary);
        std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = ini.find("Language=german");
        if (at != std::string::npos)
            ini.replace(at, 15, "Language=english");
        std::ofstream(dir + "game.INI", std::ios::binary) << ini;
        // SetUp writes only the German graphics file; the copy gives the English client the same
        // graphic numbers.
        fs::copy_file(dir + "gfx/zelme_add_on_german.gfx", dir + "gfx/zelme_add_on_english.gfx",
                      fs::copy_options::overwrite_existing);
    }
    // dir ends in a separator, as the plain concatenations here need; the program folder is passed
    // without it.
    path_SetProgramDir(dir.substr(0, dir.size() - 1).c_str());
    rs_SetPath((dir + "registry.txt").c_str());
    snprintf(main_IniPath, sizeof main_IniPath, "%sgame.INI", dir.c_str());
    main_ReadStartSettings(main_IniPath, "", &main_Start);
    opt_SetIniPath(main_IniPath);
    main_QuitRequested = 0;
    txt_SetLanguage(main_Start.language);
    io_SetLanguage(main_Start.language);
    main_InstallHudHooks();
    // The chain stops at the first step that fails, so main_Shutdown may meet a client that is
    // only partly open.
    if (!main_CreateWindow(nullptr, 1, main_Start.windowed) || !main_OpenSystem() ||
        !main_OpenDisplay(main_Start.windowed) || !main_OpenEngine()) {
        ADD_FAILURE() << "the client did not open in " << dir;
        main_Shutdown();
        return false;
    }
    opened = true;
    // The quit SDL sends when the previous test's window closed is no request of this test.
    PlMessage m;
    while (pl_PeekMessage(&m)) {
    }
    main_QuitRequested = 0;
    // Done after the opening, so these texts replace whatever the table held by then.
    writeTexts(german);
    D3TextureEntry* red = frame_Texture("*menured", 0xffe02020u, 0xff);
    D3TextureEntry* yellow = frame_Texture("*menuyellow", 0xffe0e020u, 0xff);
    // The marker is a cube of 40 units around its origin. The pennant is 20 wide and spans y 20 to
    // 80, starting where the cube ends, so the two do not overlap.
    const FrameBox marker = {{-20, -20, -20}, {20, 20, 20}, 0};
    const FrameBox pennant = {{-10, 20, -10}, {10, 80, 10}, 0};
    frame_BoxMesh("sp_STADTPUNKT_K", &marker, 1, &red, 1);
    frame_BoxMesh("sp_STADTTURM", &pennant, 1, &yellow, 1);
    return true;
}

// Also runs after a failed SetUp or open; then only the globals and the folder are handled.
void MenuEnv::TearDown()
{
    main_InputScriptStop();
    if (opened) {
        // The table is emptied while the client is still open, so main_Shutdown finds null
        // pointers and not bytes that belong to s_keep.
        for (int i = 0; i < 17200; ++i) {
            txt_Text[i] = nullptr;
            txt_Label[i][0] = 0;
        }
        txt_Count = 0;
        frame_ReleaseMeshes();
        main_Shutdown();
    }
    opened = false;
    path_SetProgramDir(nullptr);
    rs_SetPath(nullptr);
    main_QuitRequested = 0;
    main_ReopenDisplay = 0;
    main_Spine = SpineState{};
    main_ResetFrameState();
    main_NewPlayer = NewPlayerRecord{};
    menu_MainHooks = MainMenuHooks{};
    menu_NewGameHooks = MenuNewGameHooks{};
    dialogFlagWord = 0x24087;
    hst_ModeByte = 0;
    // Setting the variable to any value keeps the folder for a look; the next SetUp of the same
    // test removes it.
    if (!getenv("OST_KEEP_MENU_FILES"))
        fs::remove_all(dir);
}

// The text must end in a newline, or the first added line would join its last command. A script
// that does not load fails the test but returns only from here, so the caller goes on.
void MenuEnv::script(const char* text)
{
    // A screen the script failed to end is left by Escapes after a bound.
    std::string bounded = text;
    for (int i = 0; i < 5; ++i)
        bounded += "wait frames 200\nkey esc\n";
    ASSERT_TRUE(main_InputScriptLoad(bounded.c_str())) << text;
}

bool MenuEnv::project(const D3SceneObject* o, int* x, int* y)
{
    if (!o || !d3_ActiveCamera)
        return false;
    D3Vector c;
    d3_ParentToCamera(o, d3_ActiveCamera, &o->position, &c);
    // Rejects points behind the camera, a zero depth that would divide by zero, and NaN. For a
    // camera at the origin, a dummy at x -140 and z 400 lands 0.35 times the horizontal scale left
    // of the centre.
    if (!(c.z > 0.0f))
        return false;
    *x = int(d3_View.centreX + d3_View.horizontalScale * c.x / c.z + 0.5f);
    *y = int(d3_View.centreY + d3_View.verticalScale * c.y / c.z + 0.5f);
    return true;
}

std::string MenuEnv::windowText(int32_t window)
{
    const D2Window* w = d2_Win(window);
    return w && w->text ? std::string(w->text) : std::string();
}

// Case is ignored, since the tests spell form names in several ways. 0 means no such form is open,
// so callers can test the result directly.
int32_t MenuEnv::formNamed(const char* name)
{
    for (const D2Form& f : d2_Forms)
        if (f.inUse && strcasecmp(f.name, name) == 0)
            return f.number;
    return 0;
}

// The cache goes by file name alone, so a picture saved again under the same name is not read
// anew; give each shot its own name.
long MenuEnv::bmpPixel(const std::string& file, int x, int y)
{
    // The file read once for all the pixels asked of it.
    static std::string s_file;
    static std::vector<uint8_t> b;
    if (file != s_file) {
        std::ifstream f(file, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        s_file = file;
    }
    // A BMP starts with a 14 byte file header and a 40 byte info header.
    if (b.size() < 54)
        return -1;
    // Little-endian bytes. The top one is widened to unsigned first, because a value of 128 or
    // more shifted by 24 would not fit an int.
    auto i32 = [](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    const int32_t off = i32(10), w = i32(18), h = i32(22);
    // A positive height means the last picture line is stored first, a negative one the top line
    // first.
    const bool bottomUp = h > 0;
    const int32_t rows = bottomUp ? h : -h;
    if (x < 0 || y < 0 || x >= w || y >= rows)
        return -1;
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes and are stored as 32, 800
    // take 2400 as they are.
    const size_t pitch = (size_t(w) * 3 + 3) & ~size_t(3);
    const size_t at = size_t(off) + pitch * size_t(bottomUp ? rows - 1 - y : y) + size_t(x) * 3;
    if (at + 2 >= b.size())
        return -1;
    // The file stores blue, green, red.
    return long(b[at + 2]) << 16 | long(b[at + 1]) << 8 | b[at];
}
