// The turn in the town through the program's install: chimney smoke by day and night,
// the coat-of-arms conflict, the first flight, entering buildings and the pending
// jump, key N and the cell; the clicks of the 3D view, walk orders and the drag frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "base/input.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_event_view.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/cm_queue.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/lc_hud_hooks.h"
#include "sound/game/sv_sound_hooks.h"
#include "town/lc_townview.h"
#include "town/lc_townview_pending.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_cursor_text.h"
#include "town/sv_location.h"
#include "town/sv_mouse.h"
#include "town/sv_players_hooks.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "units/d2.v1/d2_cursor.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

#include "tests/d3anim/anim_fixture.h"
#include "tests/townview/town_life_fixture.h"
#include "tests/townview/townview_wiring_fixture.h"
#include "characters/ch_character.h"
#include "world/hooks/sv_model_hooks.h"

namespace {

// The frame step as the turn sees it: each frame first runs the test's step for
// that frame, then the loop's body; after the last one the loop ends.
std::function<void(int)> s_step;
// The loop counters live at namespace level because the frame hook is a plain function with no
// access to the fixture. s_frame is the index of the next frame to run, s_frames the number the
// test asked for.
int s_frames = 0, s_frame = 0;
// A null loop argument yields 7, the value run() later expects from lc_RunTownView. With a loop
// given, 1 means another frame has been run and 0 ends the turn.
int scriptedFrame(const void* loop, uint32_t)
{
    if (!loop)
        return 7;
    if (s_frame >= s_frames)
        return 0;
    // The index is raised before the step's body starts, so the step receives 0 to s_frames - 1.
    // With run(2, ...) it sees 0 and then 1, and the third call returns 0.
    s_step(s_frame++);
    return 1;
}

// One recorded call of the action filter. The hook's fourth argument, the object, is not kept.
struct Filtered {
    int action;
    GebaeudeInst* building;
    int32_t value;
};
std::vector<Filtered> s_filtered;
int s_chooser = 0;
std::vector<int> s_events;

class TownViewLoop : public WeatherTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below read the town, and because the hooks set
        // here then replace whatever was in place.
        WeatherTest::SetUp();
        AktSpieler = town.spieler;
        hud_Hooks.frame = scriptedFrame;
        s_frame = s_frames = 0;
        s_filtered.clear();
        s_events.clear();
        s_chooser = 0;
        // The filter records the request and answers 0. It captures nothing, so its results go to
        // the namespace-level vector, which SetUp empties before the test body runs.
        ft_HudHooks.filterAction = [](int a, GebaeudeInst* b, int32_t v, ObjektInst*) {
            s_filtered.push_back({a, b, v});
            return 0;
        };
        ft_HudHooks.notifyEvent = [](int e, const void*, int32_t, int32_t) { s_events.push_back(e); };
        lc_TurnHooks.chooseWappen = [] { ++s_chooser; };
        sv_ClearLocation();
        hud_Location = {};
        sv_Hover = {};
        in_Mouse = {};
        // The tests move or read the active camera, so each starts with the same one selected.
        d3_SetActiveCamera(d3_Work.megaCam);
    }
    void TearDown() override
    {
        // A flight started by a test would otherwise outlast it, and d3t_CameraFlight is checked
        // for 0 by several cases.
        d3t_EndCameraMotion();
        // The buildings must not keep handles to scene nodes spawned for this test, so bind()
        // remembers which ones it touched and they are unlinked here, before the base is torn
        // down.
        for (GebaeudeInst* b : bound_)
            b->hNode = 0;
        // Prototypes are shared data, so a changed category would carry over into later tests.
        for (auto& [p, k] : protos_)
            p->kategorie = decltype(p->kategorie)(k);
        // Runs only if openEvents() got to its end. The types are the same two it registered, and
        // their handlers are taken out again.
        if (events_) {
            he_Exit();
            for (int t : {61, 67})
                he_RegisterType(t, nullptr, nullptr);
        }
        sv_ClearLocation();
        hud_Location = {};
        WeatherTest::TearDown();
    }
    // Runs one complete turn of the given number of frames. It rewinds the counter, so a test may
    // call it repeatedly. The step may capture locals by reference, since the loop has ended
    // before run() returns.
    void run(int frames, std::function<void(int)> step)
    {
        s_frames = frames;
        s_frame = 0;
        s_step = std::move(step);
        EXPECT_EQ(lc_RunTownView(), 7) << "the last frame's result";
    }
    // A scene group for the building, so that the camera can fly there.
    void bind(GebaeudeInst* b, float x)
    {
        // An empty building name falls back to a fixed one. The nodes share the same height and
        // depth and differ only in x.
        D3SceneObject* node = spawn(D3_GROUP, b->name[0] ? b->name : "building");
        d3_SetPosition3f(node, x, 0.0f, 2500.0f);
        // The link is a handle, not a pointer; the smoke test turns it back into the node with
        // objectOf.
        b->hNode = d3_CharacterNodeHooks.handleOf(node);
        bound_.push_back(b);
    }
    // The index of the building in lpGebaeudeINST, which also indexes sv_SmokeScript.
    static int slot(const GebaeudeInst* b) { return int(b - lpGebaeudeINST); }
    // An action event of the type for the person, due in a month; participants as given.
    HeEvent* event(int type, int32_t personId, std::vector<int32_t> extra, int32_t word1)
    {
        HeRequest r;
        // Clears the fields and data bytes that are not set below, so data word 0 of the event
        // starts as 0.
        std::memset(&r, 0, sizeof r);
        r.type = uint8_t(type);
        r.personId = personId;
        r.value = -1;
        r.dueTime = Jetzt;
        r.dueTime.tag += 30;
        // Unused participant places hold -1. With four ids given, extra[0] to extra[3] are filled
        // and the rest are -1; ids beyond HE_EXTRA are ignored.
        for (int i = 0; i < HE_EXTRA; i++)
            r.extra[i] = i < int(extra.size()) ? extra[i] : -1;
        // Byte offset 4 is data word 1, the one read back with he_DataWord(e, 1).
        std::memcpy(r.data + 4, &word1, 4);
        HeEvent* e = he_Create(&r);
        EXPECT_NE(e, nullptr);
        return e;
    }
    void openEvents()
    {
        // A failed ASSERT leaves only this helper, not the test. events_ then stays false and
        // TearDown does not call he_Exit.
        ASSERT_EQ(he_Init(), 0);
        // Empty handlers let events of these two types exist without doing anything of their own
        // during the test.
        for (int t : {61, 67})
            he_RegisterType(t, [](HeEvent*) {}, [](HeEvent*) {});
        events_ = true;
    }
    // A building's prototype of another category for the test (restored at the end).
    void recategorise(GebaeudeInst* b, int category)
    {
        // The prototype is found through b->prot, so the change applies to other buildings with
        // the same prot value too. The const is cast away because the lookup returns a read-only
        // view.
        GebaeudeProt* p = const_cast<GebaeudeProt*>(gm_GebProt(b->prot));
        ASSERT_NE(p, nullptr);
        // The old category is noted before it is overwritten; TearDown has no other source for it.
        protos_.push_back({p, p->kategorie});
        p->kategorie = decltype(p->kategorie)(category);
    }
    bool events_ = false;
    std::vector<std::pair<GebaeudeProt*, int>> protos_;
    std::vector<GebaeudeInst*> bound_;
};

TEST_F(TownViewLoop, SmokeStopsAtNightStartsAtDaybreakAndStopsOnceMore)
{
    // The workshop has a chimney and its master produces.
    MemoryScripts scripts;
    // The building needs its node first, because the chimney dummy on the next line is attached to
    // the object behind hNode.
    bind(town.werkstatt, 0.0f);
    tl_AddDummy(d3_CharacterNodeHooks.objectOf(town.werkstatt->hNode), "dummy_RAUCH_0", 0.0f, 300.0f, 0.0f);
    Spieler& m = SpielerTab[town.meister];
    const uint32_t work = m.hArbeit;
    m.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
    m.szene384 = 4;
    Jetzt = GameTime{0, 23, 0, 0};
    // A value other than -1 counts as running smoke here. The first night frame therefore has
    // something to stop, and the expected false is a real change.
    sv_SmokeScript[slot(town.werkstatt)] = 4711;
    struct Seen {
        int state;
        bool smoke;
    };
    std::vector<Seen> seen;
    const int hours[] = {23, 23, 10, 10, 21, 10, 23};
    // The step runs before the loop's body, so the effect of frame n - 1 is visible only at the
    // start of frame n. That is why frame 0 records nothing and one more entry is added after the
    // run: seven hours give seven entries.
    run(7, [&](int n) {
        if (n > 0)
            seen.push_back({lc_SmokeState, sv_SmokeScript[slot(town.werkstatt)] != -1});
        Jetzt.stunde = uint16_t(hours[n]);
    });
    seen.push_back({lc_SmokeState, sv_SmokeScript[slot(town.werkstatt)] != -1});
    // The states for the hours 23, 23, 10, 10, 21, 10, 23. Night gives 1, daybreak gives 2 with
    // smoke, and the evening at 21 gives 3. From 3 there is no way back within the same turn: the
    // second 10 o'clock still shows 3 and no smoke.
    const Seen want[] = {{1, false}, {1, false}, {2, true}, {2, true}, {3, false}, {3, false}, {3, false}};
    // An ASSERT, since the loop below indexes seven entries.
    ASSERT_EQ(seen.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(seen[i].state, want[i].state) << "after frame " << i;
        EXPECT_EQ(seen[i].smoke, want[i].smoke) << "after frame " << i;
    }
    ASSERT_NE(sv_ModelHooks.smokeRuns, nullptr) << "the program's install";
    // The hooks are now tried directly, outside a turn and by day: start, ask, stop, ask again.
    Jetzt.stunde = 10;
    sv_StartSmoke(town.werkstatt);
    EXPECT_TRUE(sv_ModelHooks.smokeRuns(town.werkstatt));
    sv_ModelHooks.stopSmoke(town.werkstatt);
    EXPECT_FALSE(sv_ModelHooks.smokeRuns(town.werkstatt));
    m.hArbeit = work;
    m.szene384 = 0;
}

TEST_F(TownViewLoop, SmokeDaylightBySeason)
{
    // The rows stand on both sides of each limit, and both limit hours count as day. Season 0 has
    // daylight from 8 to 19, season 1 from 7 to 20, season 3 from 9 to 18.
    struct Case {
        int season, hour;
        bool day;
    } cases[] = {
        {0, 7, false}, {0, 8, true}, {0, 19, true}, {0, 20, false},
        {1, 6, false}, {1, 7, true}, {1, 20, true}, {1, 21, false},
        {3, 8, false}, {3, 9, true}, {3, 18, true}, {3, 19, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lc_SmokeDaylight(c.season, c.hour), c.day) << c.season << " " << c.hour;
}

TEST_F(TownViewLoop, ArmsConflictAsksTheSmallerIdOnce)
{
    Spieler& me = SpielerTab[town.spieler];
    Spieler& rival = SpielerTab[town.rivale];
    Spieler& third = SpielerTab[town.meister];
    const uint8_t thirdArt = third.art;
    third.art = 7;
    struct Case {
        uint8_t mode;
        int32_t rivalId, thirdId;
        bool sameArms;
        // How often the player is asked in one turn. He is asked when someone with the same arms
        // has a larger id than his, and once even if two do.
        int asked;
    } cases[] = {
        {0x04, 5010, 5020, true, 1},   // two share the arms: one chooser
        {0x04, 4990, 4980, true, 0},   // the others choose
        {0x04, -1, 4980, true, 1},     // compared unsigned
        {0x04, 5010, 5020, false, 0},
        {0x00, 5010, 5020, true, 0},   // single player
    };
    const int32_t myId = me.id, rivalId = rival.id, thirdId = third.id, thirdArms = third.wappen,
                  rivalArms = rival.wappen;
    // 5000 lies between the ids in the table. With rival 4990 and third 4980 both are smaller and
    // he is not asked. A rival id of -1 reads as 4294967295 unsigned, which is larger, so he is
    // asked although 4980 is smaller.
    me.id = 5000;
    // Static, so that the hook, a lambda without captures, can read the value the loop changes.
    static uint8_t mode = 0;
    hud_TurnHooks.gameMode = [] { return mode; };
    for (const Case& c : cases) {
        mode = c.mode;
        rival.id = c.rivalId;
        third.id = c.thirdId;
        rival.wappen = third.wappen = c.sameArms ? me.wappen : me.wappen + 1;
        s_chooser = 0;
        // An empty step is enough; only the chooser's counter matters.
        run(1, [](int) {});
        EXPECT_EQ(s_chooser, c.asked) << int(c.mode) << " " << c.rivalId;
    }
    // The person table is global, so the ids, arms and kind changed above are put back by hand.
    me.id = myId;
    rival.id = rivalId;
    third.id = thirdId;
    rival.wappen = rivalArms;
    third.wappen = thirdArms;
    third.art = thirdArt;
}

TEST_F(TownViewLoop, FirstFlightSkipsTheWorkplace)
{
    bind(town.werkstatt, 100.0f);
    bind(town.wohnsitz, 900.0f);
    Spieler& me = SpielerTab[town.spieler];
    const uint32_t work = me.hArbeit;
    // The building earlier in the table becomes the workplace. A search in table order meets it
    // first and has to pass over it; the other way round the test would succeed without any
    // skipping.
    GebaeudeInst* first = slot(town.werkstatt) < slot(town.wohnsitz) ? town.werkstatt : town.wohnsitz;
    GebaeudeInst* second = first == town.werkstatt ? town.wohnsitz : town.werkstatt;
    me.hArbeit = gm_HandleOfGebaeude(first);
    static int32_t round;
    round = 1;   // a static: each run of the case starts in the first round
    hud_TurnHooks.gameMode = [] { return uint8_t(0x01); };
    lc_TurnHooks.round = [] { return round; };
    GebaeudeInst* flown = nullptr;
    // The step comes before the first frame's body, so the place read here was already set when
    // the loop began.
    run(1, [&](int) { flown = sv_LocationBuilding; });
    EXPECT_EQ(flown, second);
    EXPECT_EQ(d3t_CameraFlight, 1);
    // Only the workplace: no flight; a later round: none either.
    const uint16_t owner = second->besitzer;
    // Without an owner the second building no longer counts as the player's, which leaves only his
    // workplace.
    second->besitzer = GM_NO_SPIELER;
    for (int32_t r : {1, 2}) {
        // Flight and place are cleared before each round, otherwise those of the previous run
        // would be found.
        d3t_EndCameraMotion();
        sv_ClearLocation();
        round = r;
        flown = nullptr;
        run(1, [&](int) { flown = sv_LocationBuilding; });
        EXPECT_EQ(flown, nullptr) << r;
        EXPECT_EQ(d3t_CameraFlight, 0) << r;
    }
    second->besitzer = owner;
    me.hArbeit = work;
}

TEST_F(TownViewLoop, EntryAsksTheFilterAndCategoryTenOnlyFlies)
{
    GebaeudeInst* b = town.werkstatt;
    bind(b, 100.0f);
    int cat10[64] = {};
    // At least one prototype of category 10 must exist, because cat10[0] is used further down.
    ASSERT_GT(gm_ListGebaeudeProtOfKategorie(10, cat10), 0);
    const uint8_t prot = b->prot;
    // Place and hovered building are set to the same one, in the frame of the double click itself,
    // before the loop's body looks at them.
    auto doubleClick = [&](int) {
        sv_LocationBuilding = b;
        sv_Hover.building = b;
        in_Mouse.ldouble = 1;
    };
    run(1, doubleClick);
    ASSERT_EQ(s_filtered.size(), 1u) << "a double click on the location building";
    EXPECT_EQ(s_filtered[0].action, 25);
    EXPECT_EQ(s_filtered[0].building, b);
    // The unary plus gives EXPECT_EQ a promoted temporary instead of a reference to the field.
    EXPECT_EQ(+s_filtered[0].value, +b->hauptraum);
    // The enter cursor takes a single click, when it showed as the button went down; a
    // press on a building that was not the place flies there and its release enters nothing.
    for (bool shown : {true, false}) {
        s_filtered.clear();
        sv_ClearLocation();
        d3t_EndCameraMotion();
        int32_t r[4];
        sv_ViewportRect(r);
        GebaeudeInst* place = nullptr;
        run(2, [&](int n) {
            // The input is rebuilt for each frame, so the press of frame 0 is not still set when
            // the release comes in frame 1.
            in_Mouse = {};
            in_Mouse.x = int16_t((r[0] + r[2]) / 2);
            in_Mouse.y = int16_t((r[1] + r[3]) / 2);
            // Read before the body of frame 1, so it shows what the press in frame 0 did.
            if (n == 1)
                place = sv_LocationBuilding;
            sv_Hover.building = b;
            // In the second round the place is still empty at the press, so the cursor is 0. By
            // the release the press has made b the place and the enter cursor shows, yet nothing
            // may be entered: what counts is the cursor at the press.
            d2_Cursor.frame = sv_LocationBuilding == b ? SV_CURSOR_ENTER : 0;
            if (n == 0) {
                if (shown) {
                    sv_LocationBuilding = b;
                    d2_Cursor.frame = SV_CURSOR_ENTER;
                }
                in_Mouse.lpressed = in_Mouse.lheld = 1;
            } else {
                in_Mouse.lclick = 1;
            }
        });
        EXPECT_EQ(s_filtered.size(), shown ? 1u : 0u) << shown;
        EXPECT_EQ(place, b) << "the press made it the place";
    }
    in_Mouse = {};
    d2_Cursor.frame = 0;
    // Category 10 is not entered; a jump to it flies the camera there.
    ObjektInst* room = gm_GetHauptraum(b);
    ASSERT_NE(room, nullptr);
    b->prot = uint8_t(cat10[0]);
    s_filtered.clear();
    run(1, doubleClick);
    EXPECT_TRUE(s_filtered.empty());
    sv_ClearLocation();
    hud_Location = {1, b, room, ""};
    GebaeudeInst* flown = nullptr;
    // Two frames, because the result of the first is read at the start of the second.
    run(2, [&](int n) {
        if (n == 1)
            flown = sv_LocationBuilding;
    });
    EXPECT_EQ(hud_Location.pending, 0);
    EXPECT_EQ(flown, b);
    EXPECT_EQ(d3t_CameraFlight, 1);
    b->prot = prot;
    // A closed target and a freed one: the jump is dropped.
    for (uint8_t freed : {0, 1}) {
        d3t_EndCameraMotion();
        hud_Location = {1, b, room, ""};
        const uint8_t flags = b->flags;
        if (freed)
            b->prot = 0;
        else
            b->flags |= 0x1;
        run(1, [](int) {});
        EXPECT_EQ(hud_Location.pending, 0) << int(freed);
        EXPECT_EQ(d3t_CameraFlight, 0) << int(freed);
        b->prot = prot;
        b->flags = flags;
    }
}

TEST_F(TownViewLoop, KeyNTurnsTheCameraNorthUnlessItFacesNorth)
{
    // Reports the town's loop as the innermost one, since the key function is called here without
    // a running turn.
    sv_FrameHooks.innermostLoop = [] { return reinterpret_cast<const void*>(&lc_RunTownView); };
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    // 1.2 is well turned away from north, 0.05 is near enough to count as north. The event 22 is
    // sent for both, the flight starts only for the first.
    for (float heading : {1.2f, 0.05f}) {
        d3t_EndCameraMotion();
        s_events.clear();
        d3_SetRotation3f(cam, 0.4f, heading, 0.0f);
        in_Key = 0x31;
        lc_TurnCameraNorth();
        EXPECT_EQ(s_events, std::vector<int>{22}) << heading;
        EXPECT_EQ(d3t_CameraFlight == 1, heading > 0.1f) << heading;
        if (d3t_CameraFlight) {
            EXPECT_NEAR(d3t_CameraTargetAngles.y, 0.0f, 1e-4);
        }
    }
    in_Key = 0;
}

TEST_F(TownViewLoop, APrisonerWithoutAPrisonOnlyLogs)
{
    // No prison in the town: the log line each frame, no jump; the turn goes on.
    SpielerTab[town.spieler].abwesend = 2;
    // Counting the steps shows that the turn was not cut short.
    int frames = 0;
    run(3, [&](int) { ++frames; });
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(hud_Location.pending, 0);
    SpielerTab[town.spieler].abwesend = 0;
}

TEST_F(TownViewLoop, APrisonerIsTakenBackToTheCellOrTheDen)
{
    openEvents();
    Spieler& me = SpielerTab[town.spieler];
    GebaeudeInst* jail = town.schmiede;
    GebaeudeInst* den = town.rathaus;
    recategorise(jail, 6);
    recategorise(den, 4);
    // The rooms may already exist in these buildings; they are created only if the search finds
    // none.
    ObjektInst* cell = gm_FindInBaum(gm_FirstObjekt(jail), 186);
    ObjektInst* denCell = gm_FindInBaum(gm_FirstObjekt(den), 101);
    if (!cell)
        cell = gm_AllocRaum(jail, 186);
    if (!denCell)
        denCell = gm_AllocRaum(den, 101);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(denCell, nullptr);
    // The den's value 101 holds the id of the person kept there, -1 for nobody.
    gm_SetI32(den, 101, -1);
    struct Case {
        const char* what;
        bool kidnapped, held, inCell;
        GebaeudeInst* to;
        ObjektInst* room;
    } cases[] = {
        {"prison", false, false, false, jail, cell},
        {"already in the cell", false, false, true, nullptr, nullptr},
        {"kidnapped", true, true, false, den, denCell},
        {"kidnapped, no den holds him", true, false, false, nullptr, nullptr},
    };
    // Another victim's kidnapping comes first and is passed over.
    event(61, SpielerTab[town.rivale].id, {}, SpielerTab[town.rivale].id);
    HeEvent* mine = nullptr;
    // The order of the rows matters. The player's kidnapping is created at the first row that
    // needs it and then stays, so the rows without one have to come before.
    for (const Case& c : cases) {
        if (c.kidnapped && !mine)
            mine = event(61, me.id, {}, me.id);
        // The event alone is not enough: in the last row it exists, but the den holds -1 and no
        // jump is set.
        gm_SetI32(den, 101, c.held ? me.id : -1);
        hud_Location = {};
        sv_CurBuilding = c.inCell ? jail : nullptr;
        sv_CurRoom = c.inCell ? cell : nullptr;
        lc_PlayerInJail();
        EXPECT_EQ(hud_Location.pending, c.to ? 1 : 0) << c.what;
        EXPECT_EQ(hud_Location.building, c.to) << c.what;
        EXPECT_EQ(hud_Location.room, c.room) << c.what;
    }
    sv_CurBuilding = nullptr;
    sv_CurRoom = nullptr;
    hud_Location = {};
}

using ClickHandOver = TownViewLoop;

TEST_F(ClickHandOver, QuickJumpClicksItsContactOnArrival)
{
    GebaeudeInst* b = town.werkstatt;
    D3SceneObject* contact = spawn(D3_MESH, "contact_bank");
    // -1 means that no 2D object and no window lies under the mouse.
    d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
    struct Case {
        const char* name;
        D3SceneObject* clicked;
    } cases[] = {{"contact_bank", contact}, {"contact_nowhere", nullptr}, {"", nullptr}};
    // The jump is used up on arrival whether or not its contact is found; an unknown or empty name
    // only leaves no clicked object.
    for (const Case& c : cases) {
        sv_CurBuilding = b;
        QuickJump = {};
        QuickJump.pending = 1;
        QuickJump.building = b;
        std::snprintf(QuickJump.contactName, sizeof QuickJump.contactName, "%s", c.name);
        // With nothing hovered and no button pressed, a clicked object can come only from the
        // contact's name.
        sv_HoveredObject = nullptr;
        in_Mouse = {};
        sv_HandleObjects();
        EXPECT_EQ(QuickJump.pending, 0) << c.name;
        EXPECT_EQ(sv_ClickedObject, c.clicked) << c.name;
    }
    // Another place shown: the jump waits.
    sv_CurBuilding = town.schmiede;
    // The building of the jump is still the workshop while the smithy is shown, so pending stays
    // 1.
    QuickJump.pending = 1;
    sv_HandleObjects();
    EXPECT_EQ(QuickJump.pending, 1);
    QuickJump = {};
}

TEST_F(ClickHandOver, AClickOnEmptyGroundLeavesAndABuildingClickIsRemembered)
{
    int32_t r[4];
    sv_ViewportRect(r);
    d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
    in_Mouse.x = int16_t((r[0] + r[2]) / 2);
    in_Mouse.y = int16_t((r[1] + r[3]) / 2);
    in_Mouse.lclick = 1;
    sv_LocationBuilding = town.werkstatt;
    sv_HoveredObject = nullptr;
    sv_HandleObjects();
    EXPECT_EQ(sv_LocationBuilding, nullptr);
    D3SceneObject* node = spawn(D3_GROUP, "smithy");
    // lclick is still 1 from above, so the next call is a second click, now with a figure and its
    // building under the mouse.
    sv_HoveredObject = node;
    sv_Hover.building = town.schmiede;
    sv_HandleObjects();
    EXPECT_EQ(sv_LocationBuilding, town.schmiede);
    EXPECT_EQ(sv_ClickedObject, node);
    EXPECT_EQ(sv_Clicked.building, town.schmiede);
    // The screens above read it through the program's install while a turn runs only.
    ASSERT_NE(sv_PlayersHooks.clickedObject, nullptr);
    EXPECT_EQ(sv_PlayersHooks.clickedObject(), nullptr) << "no turn: the screens pick for themselves";
    // The flag marks a running turn; the remembered object is handed out only while it is set.
    sv_EventView.turnFlag = 1;
    EXPECT_EQ(sv_PlayersHooks.clickedObject(), node);
    sv_EventView.turnFlag = 0;
    // Over a 2D object the click does not count.
    sv_ClearLocation();
    // The mouse position and the hovered building are unchanged; only the 2D object under the
    // mouse makes the difference. The object clicked before is forgotten as well.
    d2_ObjectUnderMouse = 3;
    sv_HandleObjects();
    EXPECT_EQ(sv_LocationBuilding, nullptr);
    EXPECT_EQ(sv_ClickedObject, nullptr);
    d2_ObjectUnderMouse = -1;
    sv_Hover = {};
    in_Mouse = {};
}

using WalkOrders = TownViewLoop;

TEST_F(WalkOrders, TheEightOffsetsInOrder)
{
    constexpr int N = 8;
    // A cell has D3SM_WORDS words, and set() writes the first. 1 is a free cell; 0 and 13 are
    // blocked ones.
    std::vector<int32_t> entries(N * N * D3SM_WORDS, 1);
    D3SuperMap grid{};
    grid.size = N;
    grid.stepX = 25.0f;     // 50 units: two cells
    grid.stepZ = -50.0f;    // one row
    grid.entries = entries.data();
    // Rows follow one another: cell (2, 4) starts at word (4 * 8 + 2) * D3SM_WORDS.
    auto set = [&](int x, int y, int32_t v) { entries[(y * N + x) * D3SM_WORDS] = v; };
    const int offsets[8][2] = {{0, 0}, {-2, 0}, {-2, -1}, {0, -1}, {2, -1}, {2, 0}, {2, 1}, {0, 1}};
    // Block the offsets one by one: each time the next one is taken; 13 blocks as 0 does.
    for (int blocked = 0; blocked < 8; ++blocked) {
        std::fill(entries.begin(), entries.end(), 1);
        for (int k = 0; k < blocked; ++k)
            set(4 + offsets[k][0], 4 + offsets[k][1], k % 2 ? 13 : 0);
        int x = -1, y = -1;
        sv_WalkTargetCell(&grid, 4, 4, &x, &y);
        EXPECT_EQ(x, 4 + offsets[blocked][0]) << blocked;
        EXPECT_EQ(y, 4 + offsets[blocked][1]) << blocked;
    }
    // All blocked: the cell under the mouse. At the edge the outside offsets are passed over.
    for (int k = 0; k < 8; ++k)
        set(4 + offsets[k][0], 4 + offsets[k][1], 0);
    int x = -1, y = -1;
    sv_WalkTargetCell(&grid, 4, 4, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
    // Only the corner is blocked. The offsets (-2, 0), (-2, -1), (0, -1) and (2, -1) all leave the
    // grid, so (2, 0) is the first usable one.
    std::fill(entries.begin(), entries.end(), 1);
    set(0, 0, 0);
    sv_WalkTargetCell(&grid, 0, 0, &x, &y);
    EXPECT_EQ(x, 2) << "(-1, 0) and the row above lie outside";
    EXPECT_EQ(y, 0);
}

TEST_F(WalkOrders, NoneInTheTown)
{
    int32_t r[4];
    sv_ViewportRect(r);
    d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
    in_Mouse.x = int16_t((r[0] + r[2]) / 2);
    in_Mouse.y = int16_t((r[1] + r[3]) / 2);
    in_Mouse.lclick = 1;
    // Selection is a flag per person index plus a count and a current person, so the three are set
    // together.
    sv_Selected[town.meister] = 1;
    sv_SelectedCount = 1;
    sv_SelectedPerson = town.meister;
    // The queue need not be empty, so the count is compared with its earlier value.
    const int32_t before = cm_RequCount;
    sv_HandleMouse();
    EXPECT_EQ(cm_RequCount, before) << "no order is sent";
    EXPECT_EQ(sv_Selected[town.meister], 1);
    in_Mouse = {};
    sv_ClearSelection();
}

struct PatrolCall {
    int32_t person;
    HeEvent* event;
};
// SetUp does not empty this list; the test clears it before each order.
std::vector<PatrolCall> s_calls;

TEST_F(WalkOrders, PatrolOrdersLeaveTheEventThroughTheTownLifeAndGroupFour)
{
    openEvents();
    sv_HeTypesHooks.changePlayerHE = [](GebaeudeInst*, ObjektInst*, int32_t p, HeEvent* e) {
        s_calls.push_back({p, e});
    };
    GebaeudeInst* post = town.schmiede;
    // Five guards, one more than the four participants given to the patrol, to see what becomes of
    // the extra one.
    std::vector<uint16_t> guards;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.index != town.spieler && guards.size() < 5)
            guards.push_back(s.index);
    // More guards in free slots.
    for (int i = GM_MAX_SPIELER - 1; guards.size() < 5; --i) {
        // Free slots are taken from the end of the table downwards, and the ASSERT stops the test
        // before an occupied one is overwritten.
        Spieler& s = SpielerTab[i];
        ASSERT_EQ(s.index, GM_NO_SPIELER);
        s.index = uint16_t(i);
        s.id = 90000 + i;
        s.art = 1;
        s.lebt = 100;
        guards.push_back(s.index);
    }
    std::sort(guards.begin(), guards.end());   // the walk goes in index order
    // Built after the sorting, so ids[i] belongs to guards[i]; the checks below rely on that
    // pairing.
    std::vector<int32_t> ids;
    for (uint16_t g : guards)
        ids.push_back(SpielerTab[g].id);
    // Four of the guards take part, and data word 1 names their post. The fifth gets the same
    // event handle below but is not among the participants.
    HeEvent* patrol = event(67, SpielerTab[town.spieler].id, {ids[0], ids[1], ids[2], ids[3]}, post->id);
    ASSERT_NE(patrol, nullptr);
    for (uint16_t g : guards) {
        SpielerTab[g].hArbeit = gm_HandleOfGebaeude(post);
        SpielerTab[g].hEvent = he_Handle(patrol);
        sv_Selected[g] = 1;
    }
    sv_Clicked.building = town.rathaus;
    s_calls.clear();
    const int32_t before = cm_RequCount;
    sv_SendSelectedToBuilding();
    // Each of the first four leaves the patrol by the town life's path; the fifth is
    // only deselected. The running event is not edited here.
    ASSERT_EQ(s_calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s_calls[i].person, +guards[size_t(i)]);
        // A null event is the order to leave the current one.
        EXPECT_EQ(s_calls[i].event, nullptr);
        EXPECT_EQ(patrol->extra[i], ids[i]) << "the copies drop him when the town life sends it";
    }
    for (uint16_t g : guards)
        EXPECT_EQ(sv_Selected[g], 0);
    EXPECT_GT(cm_RequCount, before) << "the new patrol";
    // The order is only queued so far; this step carries it out, and the new event can be searched
    // for afterwards.
    cmt_Step();
    HeSearch search{};
    const int32_t key[2] = {HE_KEY_TYPE, 67};
    HeEvent* created = nullptr;
    int patrols = 0;
    // The old patrol has the same type and still exists, so it is left out of the count.
    for (HeEvent* e = he_FindFirstIn(&search, 1, key); e; e = he_FindNextIn(&search))
        if (e != patrol) {
            created = e;
            ++patrols;
        }
    // Exactly one new patrol also means that created is not null in the lines below.
    ASSERT_EQ(patrols, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(created->extra[i], ids[i]);
    EXPECT_EQ(created->extra[4], -1);
    // Data word 0 is the building to patrol, the one clicked, and word 1 the post the guards
    // belong to.
    EXPECT_EQ(he_DataWord(created, 0), +town.rathaus->id);
    EXPECT_EQ(he_DataWord(created, 1), +post->id);
    // A click on the guard house: back inside, out of the patrol and the work action.
    sv_Selected[guards[0]] = 1;
    sv_Clicked.building = post;
    s_calls.clear();
    sv_SendSelectedToBuilding();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].event, nullptr);
    // The handles point to the patrol and the post set up for this test and are taken from the
    // guards again.
    for (uint16_t g : guards) {
        SpielerTab[g].hEvent = 0;
        SpielerTab[g].hArbeit = 0;
    }
    sv_Clicked = {nullptr, nullptr, -1, nullptr};
}

using DragFrame = TownViewLoop;

TEST_F(DragFrame, CornersAreClampedIntoTheViewport)
{
    int32_t r[4];
    sv_ViewportRect(r);
    // The first corner lies 40 to the left of and 40 below the viewport. Left and top limits are
    // inclusive, right and bottom exclusive, hence r[0] and r[3] - 1.
    in_Mouse.x = int16_t(r[0] - 40);
    in_Mouse.y = int16_t(r[3] + 40);
    sv_BeginDragFrame();
    EXPECT_EQ(sv_Drag.active, 1);
    EXPECT_EQ(sv_Drag.x0, r[0]);
    EXPECT_EQ(sv_Drag.y0, r[3] - 1);
    in_Mouse.x = int16_t(r[2] + 100);
    in_Mouse.y = int16_t(r[1] - 100);
    // The second corner is taken from the mouse and clamped here, not in sv_BeginDragFrame: r[2] +
    // 100 becomes r[2] - 1, and r[1] - 100 becomes r[1].
    sv_SelectPersonsInFrame();
    EXPECT_EQ(sv_Drag.x1, r[2] - 1);
    EXPECT_EQ(sv_Drag.y1, r[1]);
    // Letting go of the drag ends the frame.
    in_Mouse = {};
    // No button is held any more, which is what ends the frame.
    sv_HandleMouse();
    EXPECT_EQ(sv_Drag.active, 0);
    in_Mouse = {};
}

TEST_F(DragFrame, SelectsTheMenWhoseFiguresShowInsideIt)
{
    // Three of the player's men in his workshop, each figure a box: ahead of the camera in
    // the middle, ahead to the right, and behind the camera.
    anim_Box("drag_box", {-10, 0, -10}, {10, 40, 10});
    town.werkstatt->nutzer = town.spieler;
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    const D3Vector origin{0, 0, 0}, ahead{0, 0, 0};
    d3_SetPosition(cam, &origin);
    d3_SetRotation(cam, &ahead);
    // The box reaches from 0 to 40 in y, so -20 centres it on the camera's axis. The third man has
    // the same x and y as the first and differs only in lying behind the camera.
    const D3Vector places[3] = {{0, -20, 600}, {150, -20, 600}, {0, -20, -600}};
    std::vector<uint16_t> men;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.index != town.spieler && men.size() < 3)
            men.push_back(s.index);
    ASSERT_EQ(men.size(), 3u);
    sv_PersonsPresent.count = 3;
    for (int i = 0; i < 3; ++i) {
        Spieler& s = SpielerTab[men[size_t(i)]];
        s.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
        ChCharacter* c = ch_Create();
        ASSERT_NE(c, nullptr);
        c->body = anim_Mesh("drag_man", "drag_box", places[i]);
        ASSERT_NE(c->body, nullptr);
        // Nothing is drawn in this test, so the level of detail is chosen by hand.
        c->body->chosen = &c->body->draw->lod[0];
        c->universe = d3_Universe;
        s.hFigur = ch_Handle(c);
        sv_PersonsPresent.persons[i] = men[size_t(i)];
    }
    int32_t r[4];
    sv_ViewportRect(r);
    const int cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        uint8_t selected[3];
    } cases[] = {
        {"around the middle", cx - 60, cy - 60, cx + 60, cy + 60, {1, 0, 0}},
        {"dragged the other way", cx + 60, cy + 60, cx - 60, cy - 60, {1, 0, 0}},
        {"the whole view", r[0], r[1], r[2] - 1, r[3] - 1, {1, 1, 0}},
        {"beside them", r[0], r[1], r[0] + 40, r[1] + 40, {0, 0, 0}},
    };
    // The selection is not cleared between the rows, so a new frame must replace the old choice:
    // the third row selects two men, and the fourth expects none of them.
    for (const Case& c : cases) {
        in_Mouse.x = int16_t(c.x0);
        in_Mouse.y = int16_t(c.y0);
        sv_BeginDragFrame();
        in_Mouse.x = int16_t(c.x1);
        in_Mouse.y = int16_t(c.y1);
        sv_SelectPersonsInFrame();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(+sv_Selected[men[size_t(i)]], +c.selected[i]) << c.name << ", man " << i;
        sv_EndDragFrame();
    }
    // The figures were created by this test; each is deleted and its handle zeroed, so that no
    // person refers to a deleted figure.
    for (uint16_t n : men) {
        ch_Delete(ch_FromHandle(SpielerTab[n].hFigur));
        SpielerTab[n].hFigur = 0;
    }
    sv_PersonsPresent.count = 0;
    sv_ClearSelection();
    in_Mouse = {};
}

}  // namespace
