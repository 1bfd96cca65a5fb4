/*
 * Builds a small playable world around the HUD for each test and takes it down again. SetUp opens
 * a device, writes the graphics file and forms the HUD will load, builds the town, fills the text
 * table and then points the hook tables at the small functions here. Those functions answer from
 * he_View and record into it what the HUD asks for, so a test steers and observes the HUD through
 * one global record. Tests change he_View after SetUp, which resets it. TearDown closes the HUD
 * before the 2D layer, and that before the device.
 */
#include "tests/hud_panel/hud_env.h"

#include <cstring>
#include <map>

#include "base/display.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/kampf_hud_hooks.h"
#include "hud/hud_frame.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/hud_panel.h"
#include "hud/hud_tooltip.h"
#include "hud/io_language.h"
#include "platform/paths.h"
#include "hud/ft_hud_hooks.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/form_writer.h"
#include "tests/support/hud_panel_gfx.h"
#include "tests/support/proto_writer.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "platform/window.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

HudView he_View;

namespace {

// Owns the bytes that txt_Text points at. Map nodes do not move when other ids are added, so
// pointers handed out earlier stay valid. The keys also tell TearDown which table entries to
// clear.
std::map<int, std::string> s_texts;

// Object texts sit at 2472 + 2 * prototype, with the sentence about the object one higher: goods
// 341 gives 3154 and 3155. Building texts sit at 1166 + 14 * prototype, again with the sentence
// one higher: HE_G_PLAN gives 2006 and 2007.
const struct {
    int id;
    const char* text;
} kTexts[] = {
    {31, "Preis %r (%r)"}, {32, "Zeit %i"}, {33, "Stufe %i"}, {34, "Zeit %i von %i"}, {35, "Preis %r"},
    {37, "Zutaten:$N"}, {38, "Werkstätten:$N"}, {39, "%s %s"}, {40, "Baupreis %i"}, {41, "Wert %i"},
    {42, "Stufe %s"}, {76, "Frühling"}, {77, "Sommer"}, {78, "Herbst"}, {79, "Winter"},
    {134, "Nur der Gastgeber"}, {7936, "Kein Geld"},
    {2472 + 2 * HE_ROOM_A, "Stube"}, {2472 + 2 * HE_ROOM_B, "Kammer"}, {2472 + 2 * HE_ROOM_C, "Keller"},
    {2472 + 2 * HE_GOOD_341, "Brett"}, {2473 + 2 * HE_GOOD_341, "Ein Brett."},
    {2472 + 2 * HE_GOOD_NONE, "Stein"}, {2473 + 2 * HE_GOOD_NONE, "Ein Stein."},
    {1166 + 14 * 41, "Tischlerei"}, {1166 + 14 * 42, "Schreinerei"}, {1166 + 14 * 43, "Möbelwerk"},
    {1166 + 14 * HE_G_MARKET_10, "Marktplatz"}, {1167 + 14 * HE_G_MARKET_10, "Der Markt."},
    {1166 + 14 * HE_G_PLAN, "Planhaus"}, {1167 + 14 * HE_G_PLAN, "Ein Haus."},
};

GebaeudeInst* interior() { return he_View.interior; }
GebaeudeInst* location() { return he_View.location; }
ObjektInst* room() { return he_View.room; }
GebaeudeInst* chosen() { return he_View.chosen; }
int32_t counter() { return he_View.counter; }
void changeRoom(ObjektInst* r) { he_View.roomChanges.push_back(r); }
int32_t locationDepth() { return he_View.locationDepth; }
// A null text is stored as an empty string, because assigning a null pointer to std::string is
// undefined.
void status(const char* t) { he_View.status = t ? t : ""; }
// Selectors not listed answer 0.
int32_t setting(int which)
{
    switch (which) {
    case HUD_SET_PANEL_MODE: return he_View.panelMode;
    case HUD_SET_SPEED: return he_View.speed;
    case HUD_SET_CUR_RES: return he_View.curRes;
    default: return 0;
    }
}
// Keeps the new speed so that the next setting(HUD_SET_SPEED) returns it, and counts the call so
// that a test can tell setting the same value from not setting it.
void setSpeed(int32_t s)
{
    he_View.speed = s;
    ++he_View.speedSets;
}
uint8_t gameMode() { return he_View.mode; }
int32_t loopDepth() { return he_View.loopDepth; }
// Records the last count only; a second call replaces the first instead of adding to it.
void unwind(int32_t n) { he_View.unwound = n; }
void toTownView() { ++he_View.townViewCalls; }
void quickSave() { ++he_View.quickSaves; }
int32_t pending() { return he_View.pending; }
int32_t barCount() { return he_View.barCount; }
int32_t barWindow() { return he_View.barWindow; }

// Steps each window 10 right and 60 down, which leaves 4 rows between windows 56 high. With five
// windows the last starts at (60, 260) and ends at row 316, inside the 480 of the screen.
std::vector<uint8_t> form(int windows)
{
    std::vector<FormwWindow> ws;
    for (int i = 0; i < windows; ++i) {
        FormwWindow w;
        w.x = int16_t(20 + 10 * i);
        w.y = int16_t(20 + 60 * i);
        w.w = 300;
        w.h = 56;
        w.flags = i == 0 ? 0 : 16;
        ws.push_back(w);
    }
    return formw_Build(2, ws);
}

}  // namespace

void HudEnv::text(int id, const char* bytes)
{
    // Store first, then take the pointer: assigning to an id that already has a text may move its
    // bytes.
    s_texts[id] = bytes;
    txt_Text[id] = s_texts[id].c_str();
    txt_Kind[id] = 255;
    // The count has to lie above the highest id in use, so it is only ever raised: id 2007 needs
    // at least 2008.
    if (id + 1 > txt_Count)
        txt_Count = id + 1;
}

void HudEnv::SetUp()
{
    // The picture branch runs instead of D2Env::SetUp, so it has to provide dir and dev itself
    // before the shared steps below use them.
    if (gl) {
        logcap_Open();
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after suite and test, so picture tests do not share files.
        dir = logcap_FreshDir((std::string(t->test_suite_name()) + "_" + t->name()).c_str());
        ASSERT_TRUE(picture.openEngine({.title = "hud picture", .width = HE_W, .height = HE_H}));
        dev = picture.dev;
        ts_Init(8, 0);
    } else {
        D2Env::SetUp();
    }
    tb_Tick.store(1);
    path_MakeDir((dir + "gfx").c_str());
    // The graphics file must be on disk before d2_Open is given its name.
    ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", hpg_Build(HE_W, HE_H)));
    ASSERT_EQ(d2_Open(nullptr, HE_W, HE_H, dir.c_str(), "gui.gfx"), 1);
    path_MakeDir((dir + "forms").c_str());
    path_MakeDir((dir + "forms/tooltip").c_str());
    path_MakeDir((dir + "forms/special").c_str());
    for (const char* name : {"ToolTip_Gebaeude", "ToolTip_Objekte_Handelsgut", "ToolTip_Objekte_Waffen",
                             "ToolTip_Objekte_Upgrades", "ToolTip_Contact", "ToolTip_Personen"})
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/tooltip/" + name + ".form", form(5)));
    ASSERT_TRUE(d2t_WriteFile(dir + "forms/special/geb_hotkeys.form", form(4)));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    // Input state is global and outlives a test, so a key or button left over would otherwise
    // reach the next one.
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    std::memset(in_Keys, 0, sizeof in_Keys);
    in_Key = 0;
    d2_CursorFollow = 1;
    d2_MouseX = d2_MouseY = 0;
    plyshp_QueueLength = 0;

    // The prototypes have to be complete before tt_OpenModel takes them. The three parts added to
    // HE_G_PLAN are what give planBuilding() rooms for roomOf() to find.
    ProtoFiles protos = ProtoFiles::standard();
    protos.setObj(HE_ROOM_A, 2, "STUBE");
    protos.setObj(HE_ROOM_B, 2, "KAMMER");
    protos.setObj(HE_ROOM_C, 6, "KELLERRAUM");
    protos.setObj(HE_GOOD_341, 23, "BRETT");
    protos.setObj(HE_GOOD_NONE, 32, "STEIN");
    protos.setGeb(HE_G_PLAN, 18, "PLANHAUS");
    for (int r : {HE_ROOM_A, HE_ROOM_B, HE_ROOM_C})
        protos.addPart(HE_G_PLAN, r);
    ASSERT_TRUE(tt_OpenModel(protos));
    ASSERT_TRUE(tt_Build(&town, 7));
    AktSpieler = town.spieler;
    std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "%s", HPG_CITY);
    std::snprintf(CityTab[0].anzeige, sizeof CityTab[0].anzeige, "Ostrand");
    init_StadtIndex = 0;
    // 13:45 is the time whose clock hand frames the picture test checks.
    Jetzt = GameTime{2, 13, 45, 0};
    for (const auto& t : kTexts)
        text(t.id, t.text);
    txt_Ready = 1;
    io_SetLanguage("german");

    // Drops building and room pointers of the previous test's town along with its counters.
    he_View = HudView{};
    // Each table is emptied before it is filled, so a hook that one test added, such as valueBar,
    // is back at its default in the next.
    lc_HudHooks = LcHudHooks{};
    lc_HudHooks.interior = interior;
    lc_HudHooks.locationBuilding = location;
    lc_HudHooks.currentRoom = room;
    lc_HudHooks.chosenBuilding = chosen;
    lc_HudHooks.locationCounter = counter;
    lc_HudHooks.changeRoom = changeRoom;
    lc_HudHooks.locationLoopDepth = locationDepth;
    lc_HudHooks.statusText = status;
    hud_TurnHooks = HudTurnHooks{};
    hud_TurnHooks.setting = setting;
    hud_TurnHooks.setSpeed = setSpeed;
    hud_TurnHooks.gameMode = gameMode;
    hud_TurnHooks.loopDepth = loopDepth;
    hud_TurnHooks.unwind = unwind;
    hud_TurnHooks.toTownView = toTownView;
    hud_TurnHooks.quickSave = quickSave;
    ft_HudHooks = FtHudHooks{};
    ft_HudHooks.pendingBalance = pending;
    hud_EventHooks = HudEventHooks{};
    hud_EventHooks.barCount = barCount;
    hud_EventHooks.barWindow = barWindow;
    kampf_HudHooks = KampfHudHooks{};
    // The hotkeys are global too; this restores the default keys after a test that changed them.
    hud_InitHotkeys();
    hud_Top.moneySource = 0;
    // Discards what the set-up logged, so a test that searches the log finds its own messages.
    logcap_Take();
}

// gtest also calls this when an ASSERT in SetUp stopped it halfway.
void HudEnv::TearDown()
{
    // Comes first because the picture needs the engine, which is closed at the end.
    if (gl)
        picture.keepOnFailure("hud_picture_failed.bmp");
    plyshp_QueueLength = 0;
    // The tooltip and the panel own forms of the 2D layer, so they go before d2_Close.
    hud_CloseTooltip();
    hud_CloseTopPanel();
    hud_Top.moneySource = 0;
    // A request left pending would make the next test's keys and requests be ignored.
    hud_Location = HudLocationRequest{};
    lc_HudHooks = LcHudHooks{};
    hud_TurnHooks = HudTurnHooks{};
    ft_HudHooks = FtHudHooks{};
    hud_EventHooks = HudEventHooks{};
    kampf_HudHooks = KampfHudHooks{};
    // The table's pointers are cleared before s_texts frees the strings behind them.
    for (const auto& [id, t] : s_texts) {
        txt_Text[id] = nullptr;
        txt_Kind[id] = 0;
    }
    s_texts.clear();
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    std::memset(in_Keys, 0, sizeof in_Keys);
    in_Key = 0;
    d2_Cursor.frame = 0;
    vfs_exit(0);
    d2_Close();
    if (gl) {
        ts_Exit();
        picture.closeEngine();
    } else {
        D2Env::TearDown();
    }
}

// Looks for an existing building first, so repeated calls in a test return the same one and can be
// compared by pointer.
GebaeudeInst* HudEnv::planBuilding()
{
    GebaeudeInst* b = gm_FindGebaeude(1, GM_GFIND_PROT, int(HE_G_PLAN));
    return b ? b : gm_NewGebaeude(HE_G_PLAN, town.spieler);
}

ObjektInst* HudEnv::roomOf(GebaeudeInst* b, int prot)
{
    return gm_FindInBaum(gm_FirstObjekt(b), prot);
}

// A width of 0 leaves out that file, so a test can have a picture without a map or the reverse.
// The markers must lie inside the map, including the pixel to their right, since nothing checks
// the range.
void HudEnv::writePlan(int w, int h, int mw, int mh, const std::vector<std::vector<int>>& markers, const char* name)
{
    const std::string folder = dir + "gfx/bmp/groundplans/";
    path_MakeDir((dir + "gfx/bmp").c_str());
    path_MakeDir(folder.c_str());
    auto write = [](const std::string& path, int pw, int ph, const std::vector<uint8_t>& rgb) {
        return bmpw_WriteRgb(path, pw, ph, rgb);
    };
    if (w > 0) {
        std::vector<uint8_t> pic(size_t(w) * size_t(h) * 3, 100);
        ASSERT_TRUE(write(folder + name + ".bmp", w, h, pic));
    }
    if (mw > 0) {
        // The map starts black; only the marker pixels are coloured.
        std::vector<uint8_t> map(size_t(mw) * size_t(mh) * 3, 0);
        auto put = [&](int x, int y, const uint8_t* rgb) {
            // Three bytes a pixel, row by row: (30, 10) in a map 104 wide starts at byte (10 * 104
            // + 30) * 3 = 3210.
            std::memcpy(&map[(size_t(y) * size_t(mw) + size_t(x)) * 3], rgb, 3);
        };
        const uint8_t white[3] = {255, 255, 255}, stray[3] = {1, 200, 3};
        for (const std::vector<int>& m : markers) {
            // {y, x, entry} puts white at x and the entry's colour (-1 one not in
            // the table) behind it; a second pair {x2, entry2} may follow.
            for (size_t i = 1; i + 1 < m.size(); i += 2) {
                // For {10, 30, 0} this whitens (30, 10), and the next line gives (31, 10) the
                // colour of entry 0.
                put(m[i], m[0], white);
                put(m[i] + 1, m[0], m[i + 1] >= 0 ? hud_MarkerColours[m[i + 1]] : stray);
            }
        }
        ASSERT_TRUE(write(folder + name + "_C.bmp", mw, mh, map));
    }
}

std::string he_WindowText(int32_t window)
{
    const D2Window* w = d2_Win(window);
    return w && w->text ? std::string(w->text) : std::string();
}

int he_CountGraphic(int32_t window, int32_t graphic)
{
    const D2Window* w = d2_Win(window);
    int n = 0;
    // Without a window the condition fails at once and the count stays 0. Objects no longer in use
    // are passed over even if their graphic matches.
    for (int i = 0; w && i < w->objectCount; ++i) {
        const D2Object* o = d2_Obj(w->objects[i]);
        n += o && o->inUse && o->graphic == graphic ? 1 : 0;
    }
    return n;
}
