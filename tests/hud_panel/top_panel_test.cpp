// The top panel: its style, the clock, date, money and event-bar strip of a
// frame, the ground plan's room markers and the loading bar.
#include <gtest/gtest.h>

#include <tuple>

#include "base/input.h"
#include "hud/hud_frame.h"
#include "units/d2.v1/d2_cursor.h"
#include "hud/hud_hooks.h"
#include "hud/hud_ids.h"
#include "hud/hud_panel.h"
#include "hud/io_language.h"
#include "tests/base_io/log_capture.h"
#include "tests/hud_panel/hud_env.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "world/gm_beruf.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Opens the top panel on the test town, runs its update frame by frame and checks the resulting
// state in hud_Top and the interface objects. Tests change the world, the view or the mouse
// between frames, and the next frame must pick the change up. GroundPlan adds a building interior,
// whose plan file is written before the panel opens. The loading bar is driven by its own progress
// calls.
class TopPanel : public HudEnv {
protected:
    // The update with 1 comes once after opening, and the frames that follow pass 2. No flush runs
    // here, so the queued quads are dropped by hand.
    void open()
    {
        hud_OpenTopPanel(HUD_G_PANEL_A);
        hud_UpdateTopPanel(1, 0);
        plyshp_QueueLength = 0;
    }
    // One panel frame; its quads are dropped as the frame step's flush would.
    void frame(uint32_t flags = 0x100)
    {
        hud_UpdateTopPanel(2, flags);
        plyshp_QueueLength = 0;
    }
};

TEST_F(TopPanel, StyleBySettingAndByTheHumansProfessionLine)
{
    // Modes 1 to 4 pick their graphic directly; 7 is outside that range and gets the same graphic
    // as mode 1.
    for (const auto& [mode, graphic] : {std::pair{1, 1332}, {2, 1336}, {3, 1340}, {4, 1344}, {7, 1332}}) {
        he_View.panelMode = mode;
        EXPECT_EQ(hud_PanelGraphicIndex(), graphic) << "panel_mode " << mode;
    }
    // With mode 0 the profession line of the human player decides.
    he_View.panelMode = 0;
    Spieler& human = SpielerTab[town.spieler];
    for (const auto& [line, graphic] : {std::pair{3, 1336}, {4, 1336}, {6, 1340}, {11, 1340}, {12, 1340}, {5, 1344},
                                        {7, 1344}, {8, 1344}, {9, 1344}, {1, 1332}, {2, 1332}}) {
        human.beruf = uint8_t(gm_GetBerufCode(line, 1));
        // Makes sure the packed code gives the line back, so that a wrong graphic cannot come from
        // the encoding.
        ASSERT_EQ(gm_GetBeruf(human.beruf), line);
        EXPECT_EQ(hud_PanelGraphicIndex(), graphic) << "profession line " << line;
    }
    human.beruf = uint8_t(gm_GetBerufCode(3, 1));
    human.art = 7;
    EXPECT_EQ(hud_PanelGraphicIndex(), 1336) << "a human of another machine counts too";
    human.art = 5;
    EXPECT_EQ(hud_PanelGraphicIndex(), 1332) << "no human";
}

TEST_F(TopPanel, ClockDateAndFrenchDate)
{
    open();
    frame();
    // The dials have 48 frames: 45 minutes give 45 * 48 / 60 = 36, and the hour hand moves four
    // frames an hour, 13 * 4 + 3 = 55, which wraps to 7.
    EXPECT_EQ(hud_Top.minuteFrame, 36) << "13:45";
    EXPECT_EQ(hud_Top.hourFrame, 7) << "55 modulo 48";
    EXPECT_EQ(std::string(hud_Top.dateText), "Herbst A.D.1402");
    const int32_t german = hud_Top.dateX;
    io_SetLanguage("french");
    frame();
    EXPECT_EQ(hud_Top.dateX, german - 20);
    // The language is global state, so it is put back before the next frame.
    io_SetLanguage("german");
    // The last minute of the day checks the upper end: 59 * 48 / 60 rounds down to 47, and 23 * 4
    // + 3 = 95 wraps to 47 as well.
    Jetzt = GameTime{0, 23, 59, 0};
    frame();
    EXPECT_EQ(hud_Top.minuteFrame, 47);
    EXPECT_EQ(hud_Top.hourFrame, 95 % 48);
}

TEST_F(TopPanel, MoneyTextForZeroAndThePendingBalance)
{
    open();
    // Freeing the player's object list leaves him without money.
    gm_FreeObjektListe(gm_ListOf(&SpielerTab[town.spieler]));
    frame();
    EXPECT_STREQ(hud_Top.moneyText, "Kein Geld");
    EXPECT_STREQ(d2_Objects[hud_Top.money].text, "Kein Geld");
    // The list is still empty, so the 250 can only come from the pending balance.
    he_View.pending = 250;
    frame();
    EXPECT_STRNE(hud_Top.moneyText, "Kein Geld") << "the trading screen's balance is shown";
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int city = -1;
    EXPECT_EQ(hud_PanelMoney(&city), 250);
    EXPECT_EQ(city, 0);
}

// Each clickable panel object opens its screen; a click elsewhere opens none.
TEST_F(TopPanel, EachPanelObjectOpensItsScreen)
{
    open();
    frame();
    const struct {
        int32_t object;
        int32_t button;
    } cases[] = {
        {hud_Top.crest, HUD_BUTTON_FAMILY},     {hud_Top.name, HUD_BUTTON_STATS},
        {hud_Top.icon, HUD_BUTTON_PRIVILEGES},   {hud_Top.money, HUD_BUTTON_INVENTORY},
        {hud_Top.townCrest, HUD_BUTTON_CITY},    {hud_Top.cornerA, HUD_BUTTON_COMPARE},
        {hud_Top.cornerC, HUD_BUTTON_FILTER},    {hud_Top.needle, HUD_BUTTON_NONE},
        {hud_Top.cornerB, HUD_BUTTON_NONE},      {-1, HUD_BUTTON_NONE},
    };
    for (const auto& c : cases) {
        if (c.button != HUD_BUTTON_NONE) {
            ASSERT_GE(c.object, 0) << "button " << c.button << " has its object";
            EXPECT_EQ(d2_Objects[c.object].button, 1) << "object " << c.object << " takes clicks";
        }
        EXPECT_EQ(hud_PanelButtonOf(c.object), c.button) << "object " << c.object;
    }
    hud_CloseTopPanel();
    // Object 0 is a possible index, unlike -1, so the closed panel is what gives no button.
    EXPECT_EQ(hud_PanelButtonOf(0), HUD_BUTTON_NONE) << "no panel, no buttons";
}

TEST_F(TopPanel, NothingWithoutALocalHuman)
{
    open();
    SpielerTab[town.spieler].art = 7;
    // No clock frame is negative, so the value survives only if the frame leaves the clock alone.
    hud_Top.minuteFrame = -5;
    frame();
    EXPECT_EQ(hud_Top.minuteFrame, -5) << "a remote human's turn draws nothing";
}

TEST_F(TopPanel, EventBarStripHidesAndExpands)
{
    he_View.barWindow = d2_CreateWindow(300, HE_H - 40, 100, 32, 0);
    ASSERT_GE(he_View.barWindow, 0);
    open();
    he_View.barCount = 3;
    frame();
    EXPECT_EQ(d2_Objects[hud_Top.expand].hidden, 1) << "3 entries: no button";
    // The strip takes 32 pixels an entry plus 29: three entries make 125, and the five expanded
    // ones below make 189.
    EXPECT_EQ(d2_Win(he_View.barWindow)->x, HE_W - 125);
    he_View.barCount = 5;
    frame();
    EXPECT_EQ(d2_Objects[hud_Top.expand].hidden, 0) << "5 entries: the button shows";
    d2_ClickedObject = &d2_Objects[hud_Top.expand];
    frame();
    // Cleared at once, or the next frame would see the same click again.
    d2_ClickedObject = nullptr;
    EXPECT_EQ(hud_Top.expanded, 1);
    EXPECT_EQ(d2_Win(he_View.barWindow)->x, HE_W - 189) << "5 entries expanded";
    EXPECT_EQ(d2_Objects[hud_Top.expand].x, HE_W - 5 * 32 - 77);
    // No click is given here: the falling count alone collapses the strip, which keeps its
    // three-entry place even with two entries.
    he_View.barCount = 2;
    frame();
    EXPECT_EQ(hud_Top.expanded, 0) << "fewer than 4 collapse the strip";
    EXPECT_EQ(d2_Win(he_View.barWindow)->x, HE_W - 125);
}

class GroundPlan : public TopPanel {
protected:
    // The interior is set before a test calls open(), so the panel finds the building from its
    // first update.
    void SetUp() override
    {
        TopPanel::SetUp();
        b = planBuilding();
        ASSERT_NE(b, nullptr);
        he_View.interior = b;
    }
    // Slots below 0 hold no marker. The others come in slot order, so comparing the list also
    // checks the order.
    std::vector<std::pair<int, int>> markers()
    {
        std::vector<std::pair<int, int>> v;
        for (int32_t m : hud_Top.markers)
            if (m >= 0)
                v.push_back({d2_Objects[m].x, d2_Objects[m].y});
        return v;
    }
    GebaeudeInst* b = nullptr;
};

TEST_F(GroundPlan, OneMarkerPerRowAtItsPlace)
{
    // Row 10: room 0; row 20: a colour not in the table, then room 1 further on
    // (not examined); row 30: room 2; row 40: entry 5, which names no room.
    writePlan(104, 110, 104, 110, {{10, 30, 0}, {20, 12, -1, 50, 1}, {30, 60, 2}, {40, 5, 5}});
    open();
    frame();
    // A marker sits at column - 126 from the right screen edge and at row + 76: column 30 in row
    // 10, then column 60 in row 30.
    const std::vector<std::pair<int, int>> expected = {{HE_W + 30 - 126, 10 + 76}, {HE_W + 60 - 126, 30 + 76}};
    EXPECT_EQ(markers(), expected);
    EXPECT_EQ(d2_Objects[hud_Top.markers[0]].graphic, 1551) << "room 0 is the first room slot (prototype 19)";
    EXPECT_EQ(d2_Objects[hud_Top.markers[1]].graphic, 1559) << "room 2: prototype 20";
    ObjektInst* rooms[8];
    // The room numbers in the plan index this list. It has three rooms, so entry 5 in row 40 finds
    // none.
    ASSERT_EQ(hud_BuildingRooms(b, rooms, 8), 3);
    EXPECT_EQ(int(rooms[1]->prot), int(HE_ROOM_B));
}

TEST_F(GroundPlan, ClickOnARoomChangesTheRoom)
{
    writePlan(104, 110, 104, 110, {{10, 30, 1}});
    open();
    frame();
    // The plan's pixels start at HE_W - 114, 89, so this click falls on column 31, row 10, next to
    // the marker's point at column 30.
    d2_MouseX = HE_W - 114 + 31;
    d2_MouseY = 89 + 10;
    in_Mouse.lclick = 1;
    frame(0x2000);
    ASSERT_EQ(he_View.roomChanges.size(), 1u);
    EXPECT_EQ(he_View.roomChanges[0], roomOf(b, HE_ROOM_B));
    // The view only records the request, so the test enters the room itself. The button is still
    // down in the next frame, yet no second change may follow.
    he_View.room = roomOf(b, HE_ROOM_B);
    frame(0x2000);
    EXPECT_EQ(he_View.roomChanges.size(), 1u) << "the current room is not changed to again";
    in_Mouse.lclick = 0;
}

TEST_F(GroundPlan, BadFilesShowNoMarkers)
{
    struct Case {
        const char* what;
        int w, h, mw, mh;
        size_t markers;
        const char* log;
    };
    // Twenty rows, five pixels apart, each with one valid room, so only the limit of 15 can reduce
    // the markers.
    std::vector<std::vector<int>> many;
    for (int y = 0; y < 20; ++y)
        many.push_back({y * 5, 10, y % 3});
    for (const Case& c : {Case{"missing", 0, 0, 0, 0, 0, "no ground plan"},
                          Case{"map smaller than the picture", 104, 110, 50, 110, 0, "smaller"},
                          Case{"20 marker rows", 104, 110, 104, 110, 15, "more than 15 markers"}}) {
        SCOPED_TRACE(c.what);
        // The missing case writes its file under another name, so the building finds no plan of
        // its own.
        writePlan(c.w, c.h, c.mw, c.mh, c.markers ? many : std::vector<std::vector<int>>{}, c.w ? "riss_PLANHAUS"
                                                                                                : "riss_NOTHING");
        // Empties the log, so that a message from an earlier case cannot satisfy this one.
        logcap_Take();
        open();
        frame();
        EXPECT_EQ(markers().size(), c.markers);
        EXPECT_TRUE(logcap_Has(c.log)) << logcap_Take();
        hud_CloseTopPanel();
    }
}

TEST_F(TopPanel, LoadingBarEndsAtTheLastStepAndOnAZeroTotal)
{
    open();
    hud_SceneLoadProgress(0, 1, 4);
    ASSERT_GE(hud_Top.loadSlider, 0);
    EXPECT_EQ(hud_Top.visible, 0) << "the panel hides while loading";
    // Both values fit 200 units for each of the two phases: 1 * 200 / 4 = 50 here, and 200 + 2 *
    // 200 / 4 = 300 in the second phase.
    EXPECT_EQ(d2_Objects[hud_Top.loadSlider].value, 50);
    hud_SceneLoadProgress(1, 2, 4);
    EXPECT_EQ(d2_Objects[hud_Top.loadSlider].value, 300);
    hud_SceneLoadProgress(1, 3, 4);
    EXPECT_EQ(hud_Top.loadSlider, -1) << "done at total - 1";
    EXPECT_EQ(hud_Top.loading, 0);
    EXPECT_EQ(hud_Top.visible, 1);
    // Both phases run with nothing to load; the bar must have ended after the second call.
    hud_SceneLoadProgress(0, 0, 0);
    hud_SceneLoadProgress(1, 0, 0);
    EXPECT_EQ(hud_Top.loading, 0) << "a total of 0 counts as done";
}

}  // namespace
