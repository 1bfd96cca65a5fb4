// The location loops through the program's install and the real frame step: a room
// visit and its return to the town, room changes, scene loading, object scenes in a
// site, the purchase contact, and entries that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/spine.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "town/init_location.h"
#include "town/lc_dispatch.h"
#include "town/lc_entry.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_camera.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_location.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/main_setup_hooks.h"
#include "world/init_scene.h"
#include "world/init_stadt.h"

#include "tests/townview/townview_wiring_fixture.h"

namespace location_dispatch {

namespace {

// One entry per frame step: the loop it was called for, which is only compared and never called
// through, and its flags.
struct Frame {
    const void* loop;
    uint32_t flags;
};
// The hooks are plain function pointers and cannot carry captures, so what they record lies in
// these globals; SetUp empties them for each test.
std::vector<Frame> s_frames;
std::vector<std::pair<int, const void*>> s_events;
std::vector<std::string> s_loaded;
std::function<void(const void* loop, uint32_t flags)> s_onFrame;
int (*s_realFrame)(const void*, uint32_t) = nullptr;
bool (*s_realLoad)(const char*) = nullptr;
bool (*s_realShownLoad)(const char*) = nullptr;
GebaeudeInst* s_transport = nullptr;

// A loop is known by the address of its function, and these two are compared with the entries of
// the loop stack and the noted frames.
const void* const kIdle = reinterpret_cast<const void*>(&lc_IdleContacts);
const void* const kRoomLoop = reinterpret_cast<const void*>(&lc_LocationDispatchRoom);

// The program's frame step, watched: each frame is noted and the test's step runs first.
int watchedFrame(const void* loop, uint32_t flags)
{
    // The frame is noted and the test's step runs before the real frame, so a step sees the state
    // the loop left and can end the loop within the same frame.
    s_frames.push_back({loop, flags});
    // From frame 401 on the test's step is no longer called and the unwind count covers the whole
    // stack, so every nested loop is told to end.
    if (s_frames.size() > 400)
        main_Master.unwindCount = main_Master.depth;     // a loop that never ends fails, not hangs
    else if (s_onFrame)
        s_onFrame(loop, flags);
    return s_realFrame(loop, flags);
}

// The loop is the innermost one on the stack (its first frame has put it there).
bool onStack(const void* loop)
{
    // The entry at index depth is the innermost loop, so a depth of 0 means that none runs. A step
    // runs before the real frame and therefore finds the loop missing during its first frame.
    return main_Master.depth > 0 && main_Master.loopStack[main_Master.depth] == loop;
}

// The player leaves the place: the handler ends and the loop finds no building.
void leave()
{
    // Both lines are needed: the count of 1 ends only the innermost loop, and the cleared building
    // tells the room loop around it that there is no further room to enter.
    sv_CurBuilding = nullptr;
    main_Master.unwindCount = 1;
}

bool same(const D3Vector& a, const D3Vector& b)
{
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// Runs the location loops on the weather fixture's town with the frame, load and event hooks
// watched. A test sets s_onFrame to play the player's part, calls a dispatch function, which
// returns when the visit is over, and then compares the notes.
class LocationDispatch : public WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        AktSpieler = town.spieler;
        Jetzt = GameTime{1, 10, 0, 0};
        main_ResetFrameState();
        sv_ClearLocation();
        hud_Location = HudLocationRequest{};
        d3_SetActiveCamera(d3_Work.megaCam);
        ASSERT_NE(d3_ActiveCamera, nullptr);
        ASSERT_NE(hud_Hooks.frame, nullptr);
        ASSERT_NE(d3_ModelHooks.freeUniverse, nullptr);
        // The real frame step has to be saved before the hook is replaced; the other way round
        // watchedFrame would call itself.
        s_realFrame = hud_Hooks.frame;
        hud_Hooks.frame = watchedFrame;
        s_realLoad = d3_ModelHooks.loadScene;
        // Notes the path and passes the call on; with no loader installed it answers false, as a
        // failed load does.
        d3_ModelHooks.loadScene = [](const char* path) {
            s_loaded.push_back(path);
            return s_realLoad ? s_realLoad(path) : false;
        };
        // Loads that show progress go into the same list, so a test counts loads whichever of the
        // two ways they take. An empty hook stays empty.
        s_realShownLoad = main_SetupHooks.loadSceneWithProgress;
        if (s_realShownLoad)
            main_SetupHooks.loadSceneWithProgress = [](const char* path) {
                s_loaded.push_back(path);
                return s_realShownLoad(path);
            };
        // The event hook is replaced and not passed on: the tests need only the event's number and
        // the record it came with.
        ft_HudHooks.notifyEvent = [](int event, const void* record, int32_t, int32_t) {
            s_events.push_back({event, record});
        };
        s_frames.clear();
        s_events.clear();
        s_loaded.clear();
        s_onFrame = nullptr;
    }
    void TearDown() override
    {
        // The step holds references to locals of the finished test, so it must be gone before any
        // cleanup could run another frame.
        s_onFrame = nullptr;
        init_ResetUniverses();
        // Universe 0, the town, is selected before the others are cleared, so that none is cleared
        // while it is the current one. The loop starts at 1 to leave the town to the base class.
        d3_SelectUniverse(0, 1);
        for (int i = 1; i < D3_UNIVERSES; ++i)
            if (d3_Universes[i].inUse || d3_Universes[i].loaded)
                d3_ModelHooks.clearUniverse(i);
        main_ResetFrameState();
        main_Spine = SpineState{};
        sv_ClearLocation();
        sv_Frame.locationChange = 0;
        hud_Location = HudLocationRequest{};
        // The visitor test sets this mode bit, and the bit would keep doors open for the tests
        // after it.
        init_Spiel.gameMode = uint8_t(init_Spiel.gameMode & ~INIT_MODE_TUTORIAL);
        WeatherTest::TearDown();
    }
    // A loaded interior universe whose camera's start view is given.
    static int sceneUniverse(const D3Vector& start, const D3Vector& turn)
    {
        const int u = d3_ModelHooks.freeUniverse();
        EXPECT_GT(u, 0);
        d3_SelectUniverse(u, 1);
        d3_Universe->loaded = 1;
        d3_Universe->inUse = 1;
        D3SceneObject* cam = spawn(D3_CAMERA, "RoomCam");
        cam->pairs[SV_VIEW_HOME][0] = start;
        cam->pairs[SV_VIEW_HOME][1] = turn;
        d3_Work.megaCam = cam;
        d3_SelectUniverse(0, 1);
        return u;
    }
    // A second room (kind 2) of a prototype no handler claims.
    static ObjektInst* secondRoom(GebaeudeInst* b, int prot)
    {
        ObjektProt* p = &lpObjektePROT[prot];
        p->art = 2;
        std::snprintf(p->name, sizeof p->name, "KAMMER");
        return gm_NewObjekt(b->id, prot, 1);
    }
    static int framesWith(uint32_t flags)
    {
        int n = 0;
        for (const Frame& f : s_frames)
            n += f.flags == flags;
        return n;
    }
};

TEST_F(LocationDispatch, ARoomVisitShowsTheRoomsSceneAndLeavingRestoresCameraUniverseAndSeason)
{
    GebaeudeInst* b = town.werkstatt;
    ObjektInst* room = gm_GetHauptraum(b);
    ASSERT_NE(room, nullptr);
    const D3Vector start{10.0f, 20.0f, 30.0f}, turn{0.1f, 0.2f, 0.0f};
    const int u = sceneUniverse(start, turn);
    // The room's prototype is the index to its scene's universe; with a loaded one entered here,
    // the visit must not load anything.
    init_ObjektSzene[room->prot] = int8_t(u);
    D3SceneObject* townCam = d3_ActiveCamera;
    const D3Vector townPos{5.0f, 6.0f, 7.0f}, townRot{0.0f, 0.5f, 0.0f};
    d3_SetPosition(townCam, &townPos);
    d3_SetRotation(townCam, &townRot);
    // The camera and the stored view get the same values, and the two are checked separately after
    // the visit.
    sv_SetStoredView(townPos, townRot);

    // The values are copied during the visit, since leaving puts the globals back. A universe of
    // -1 means nothing has been seen yet.
    struct Seen {
        int universe = -1;
        D3Vector camera{}, stored{}, storedRot{};
        GebaeudeInst* building = nullptr;
        ObjektInst* room = nullptr;
        int32_t ort = 0;
        std::string sample;
    } seen;
    // Acts once, at the first frame in which the idle handler is on top of the stack; the room
    // loop's own frames pass untouched.
    s_onFrame = [&](const void*, uint32_t) {
        if (!onStack(kIdle) || seen.universe != -1)
            return;
        seen.universe = d3_CurrentUniverse;
        seen.camera = d3_ActiveCamera ? d3_ActiveCamera->position : D3Vector{};
        sv_GetStoredView(&seen.stored, &seen.storedRot);
        seen.building = sv_CurBuilding;
        seen.room = sv_CurRoom;
        seen.ort = init_OrtObjekt;
        seen.sample = sv_LastSample ? sv_LastSample : "";
        // Day 1 becomes day 2 during the visit, so on return the town's season index must follow
        // the new date and not the one at entry.
        Jetzt.tag += 1;     // the season turns while the player is inside
        leave();
    };
    lc_LocationDispatchRoom(b, room->prot);

    ASSERT_FALSE(s_frames.empty());
    EXPECT_EQ(s_frames[0].loop, kRoomLoop);
    EXPECT_EQ(s_frames[0].flags, uint32_t(LC_FIRST_FLAGS));
    EXPECT_EQ(framesWith(LC_LOADING_FLAGS), 0) << "a loaded scene is not loaded again";
    EXPECT_EQ(seen.universe, u);
    EXPECT_TRUE(same(seen.camera, start));
    EXPECT_TRUE(same(seen.stored, start)) << "the room's view becomes the stored view";
    EXPECT_EQ(seen.building, b);
    EXPECT_EQ(seen.room, room);
    // The unary plus hands the macro plain values instead of references to the members.
    EXPECT_EQ(+seen.ort, +room->id);
    EXPECT_EQ(seen.sample, "EigenesGebaeudeBetreten_s");

    // From here on everything belongs to the town again: universe, camera, stored view, season and
    // the empty place.
    EXPECT_EQ(d3_CurrentUniverse, 0);
    EXPECT_EQ(d3_ActiveCamera, townCam);
    D3Vector pos, rot;
    sv_GetStoredView(&pos, &rot);
    EXPECT_TRUE(same(pos, townPos) && same(rot, townRot));
    EXPECT_TRUE(same(townCam->position, townPos) && same(townCam->rotation, townRot));
    EXPECT_EQ(init_SeasonIndex(), gm_GetJahreszeit(&Jetzt));
    EXPECT_EQ(sv_CurBuilding, nullptr);
    EXPECT_EQ(sv_CurRoom, nullptr);
    EXPECT_EQ(init_OrtGebaeude, -1);
    EXPECT_EQ(std::string(sv_LastSample), "GebaeudeVerlassen_s");
    EXPECT_EQ(main_Master.depth, 0) << "every loop of the visit has left the stack";
    EXPECT_EQ(sv_Frame.locationChange, 0) << "frames present again in the town";
}

TEST_F(LocationDispatch, AVisitorOfAShopOrTownBuildingGetsTheVisitorViewWhenTheSceneHasOne)
{
    const D3Vector start{10, 20, 30}, visitor{-40, 50, 60}, turn{0.3f, 0.4f, 0.0f}, none{0, 0, 0};
    struct Case {
        const char* name;
        bool own;
        int category;
        D3Vector position, angles;
        bool expectVisitor;
    } cases[] = {
        {"visitor, group 1", false, 8, visitor, turn, true},
        {"visitor, group 8", false, 4, visitor, turn, true},
        {"visitor, no visitor angles", false, 8, visitor, none, false},
        {"visitor, no visitor view", false, 8, none, none, false},
        {"visitor, group 3", false, 15, visitor, turn, false},
        {"owner", true, 8, visitor, turn, false},
    };
    init_Spiel.gameMode |= INIT_MODE_TUTORIAL;     // every door opens
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GebaeudeInst* b = c.own ? town.werkstatt : town.schmiede;
        // The smithy is used in several passes, so a room made by an earlier pass is found again
        // and not added twice.
        ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(b), 501);
        if (!room)
            room = secondRoom(b, 501);
        ASSERT_NE(room, nullptr);
        const int u = sceneUniverse(start, none);
        // The new universe is selected so that megaCam is the room's camera and not the town's.
        // Pair 5 is the visitor's view, its position first and its angles second.
        d3_SelectUniverse(u, 1);
        d3_Work.megaCam->pairs[5][0] = c.position;
        d3_Work.megaCam->pairs[5][1] = c.angles;
        d3_SelectUniverse(0, 1);
        init_ObjektSzene[501] = int8_t(u);
        // The category sits in the prototype table, which all buildings of the kind share, so it
        // is put back right after the dispatch.
        const int category = lpGebaeudePROT[b->prot].kategorie;
        lpGebaeudePROT[b->prot].kategorie = c.category;
        D3Vector seen{};
        s_onFrame = [&](const void*, uint32_t) {
            if (!onStack(kIdle))
                return;
            seen = d3_ActiveCamera ? d3_ActiveCamera->position : D3Vector{};
            leave();
        };
        lc_LocationDispatchRoom(b, 501);
        lpGebaeudePROT[b->prot].kategorie = category;
        EXPECT_TRUE(same(seen, c.expectVisitor ? visitor : start))
            << seen.x << " " << seen.y << " " << seen.z;
        // The scene is freed in each pass, so the universes do not run out over the six cases.
        d3_ModelHooks.clearUniverse(u);
    }
}

TEST_F(LocationDispatch, ARoomChangeEndsTheHandlerAndEntersTheNextRoomInTheSameLoop)
{
    GebaeudeInst* b = town.werkstatt;
    ObjektInst* first = gm_GetHauptraum(b);
    ObjektInst* second = secondRoom(b, 500);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    init_ObjektSzene[first->prot] = int8_t(sceneUniverse({1, 1, 1}, {0, 0, 0}));
    // The second room is marked as having no scene, so entering it calls for no load and no
    // loading frames.
    init_ObjektSzene[second->prot] = int8_t(LC_NO_SCENE);
    std::vector<ObjektInst*> rooms;
    std::vector<int32_t> changeInRoom, changeBetween;
    s_onFrame = [&](const void* loop, uint32_t) {
        // The room loop's very first frame is skipped: only the frames after a handler has ended
        // are of interest.
        if (loop == kRoomLoop && s_frames.size() > 1)
            changeBetween.push_back(sv_Frame.locationChange);
        if (!onStack(kIdle))
            return;
        rooms.push_back(sv_CurRoom);
        changeInRoom.push_back(sv_Frame.locationChange);
        // The change is asked for from within the first room's handler, by prototype; the second
        // room then leaves in the ordinary way.
        if (sv_CurRoom == first)
            lc_ChangeRoom(-1, second->prot);
        else
            leave();
    };
    lc_LocationDispatchRoom(b, first->prot);

    // Each room gets event 25 and then 26, and the first room's 26 comes before the second room's
    // 25, so two rooms are never open at once.
    const std::vector<std::pair<int, const void*>> expected = {
        {25, first}, {26, first}, {25, second}, {26, second}};
    EXPECT_EQ(s_events, expected);
    EXPECT_EQ(rooms, (std::vector<ObjektInst*>{first, second}));
    std::vector<uint32_t> roomFrames;
    // Only the room loop's frames are kept; those of the handlers in between would make the count
    // depend on how long a room is open.
    for (const Frame& f : s_frames)
        if (f.loop == kRoomLoop)
            roomFrames.push_back(f.flags);
    // The first frame, the one between the rooms, and the one that ends the loop.
    EXPECT_EQ(roomFrames, (std::vector<uint32_t>{LC_FIRST_FLAGS, LC_CONTACT_FLAGS, LC_CONTACT_FLAGS}));
    EXPECT_EQ(lc_LastRoom, second);
    // Between the rooms the frame presents nothing; inside a room it does.
    EXPECT_EQ(changeInRoom, (std::vector<int32_t>{0, 0}));
    // Two entries, one for the frame between the rooms and one for the frame that ends the loop.
    EXPECT_EQ(changeBetween, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(d3_CurrentUniverse, 0);
}

TEST_F(LocationDispatch, AReservedOrMissingRoomSceneTakesTwoLoadingFramesAndTheRoomOpensWithoutIt)
{
    GebaeudeInst* b = town.werkstatt;
    ObjektInst* room = gm_GetHauptraum(b);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(d3_ModelHooks.reserveUniverse, nullptr);
    // Both ways of having no scene must end alike: a universe that is only reserved, and the index
    // -1 that names none.
    for (const bool reservedSlot : {true, false}) {
        SCOPED_TRACE(reservedSlot ? "reserved" : "not loaded");
        int slot = -1;
        if (reservedSlot) {
            slot = d3_ModelHooks.freeUniverse();
            d3_ModelHooks.reserveUniverse(slot, "KAMMER");
        }
        init_ObjektSzene[room->prot] = int8_t(slot);
        s_frames.clear();
        s_events.clear();
        s_loaded.clear();
        // The old log is thrown away, so the message of the first pass cannot satisfy the check of
        // the second.
        cmt_TakeLog();
        std::vector<int32_t> loadingFlag;
        int handlerUniverse = -1;
        GebaeudeInst* handlerBuilding = nullptr;
        s_onFrame = [&](const void*, uint32_t flags) {
            // The loading mark is read inside the loading frames, because it is back at 0 once the
            // dispatch returns.
            if (flags == LC_LOADING_FLAGS)
                loadingFlag.push_back(lc_LoadingScene);
            if (onStack(kIdle)) {
                handlerUniverse = d3_CurrentUniverse;
                handlerBuilding = sv_CurBuilding;
                leave();
            }
        };
        lc_LocationDispatchRoom(b, room->prot);

        // The entries below are read by index: frame 0 is the room loop's first, frames 1 and 2
        // are the loading frames, which belong to no loop.
        ASSERT_GE(s_frames.size(), 3u);
        EXPECT_EQ(s_frames[1].loop, nullptr);
        EXPECT_EQ(s_frames[1].flags, uint32_t(LC_LOADING_FLAGS));
        EXPECT_EQ(s_frames[2].flags, uint32_t(LC_LOADING_FLAGS));
        EXPECT_EQ(loadingFlag, (std::vector<int32_t>{1, 1}));
        EXPECT_EQ(lc_LoadingScene, 0);
        ASSERT_EQ(s_loaded.size(), 1u) << "one fresh load after the frames";
        EXPECT_NE(s_loaded[0].find("ob_"), std::string::npos);
        EXPECT_TRUE(cmt_LogHas("no scene for room"));
        // Play goes on in the universe it was in, the room is the place.
        EXPECT_EQ(handlerUniverse, 0);
        EXPECT_EQ(handlerBuilding, b);
        // The room without its scene is still entered and left, so both events come.
        EXPECT_EQ(s_events.size(), 2u);
        EXPECT_EQ(d3_CurrentUniverse, 0);
    }
}

TEST_F(LocationDispatch, AnObjectWithoutASceneOpensInTheSiteAndTheSiteViewReturns)
{
    GebaeudeInst* site = town.werkstatt;
    const int category = gm_GebKategorie(site->prot);
    // The category is used as an index into init_GebaeudeSzene below, so a value out of range ends
    // the test.
    ASSERT_GE(category, 0);
    ASSERT_LT(category, int(INIT_GEB_SZENEN));
    // The master letter has a handler; prototype 600 none (an idle loop inside the idle site).
    for (const int prot : {45, 600}) {
        SCOPED_TRACE(prot);
        const int u = sceneUniverse({3, 4, 5}, {0, 0, 0});
        init_GebaeudeSzene[category] = int8_t(u);
        ObjektInst* object = gm_NewObjekt(site->id, prot, 1);
        ASSERT_NE(object, nullptr);
        init_ObjektSzene[prot] = int8_t(LC_NO_SCENE);
        s_frames.clear();
        int siteFrames = 0;
        const void* siteLoop = nullptr;
        struct Seen {
            int universe = -1, frames = 0;
            GebaeudeInst* site = nullptr;
            int after = -1, pendingAfter = -1, hauptraumAfter = -1;
            ObjektInst* roomAfter = nullptr;
        } seen;
        s_onFrame = [&](const void* loop, uint32_t) {
            if (sv_CurRoom == object) {
                // The object's handler, once its loop is on the stack above the site's.
                if (onStack(loop) && loop != siteLoop) {
                    ++seen.frames;
                    seen.universe = d3_CurrentUniverse;
                    seen.site = sv_CurSite;
                    // The count of 1 ends the object's loop only; the site's loop below it must go
                    // on.
                    main_Master.unwindCount = 1;
                }
                return;
            }
            if (!onStack(kIdle))
                return;
            siteLoop = loop;
            // The first site frame posts the jump and calls the contact update by hand. The
            // object's scene runs inside that call and its frames come back into this same step,
            // so the values read after the call show the site as the object's scene left it.
            if (++siteFrames == 1) {
                // A jump to the object arrives while the site is shown.
                hud_Location = HudLocationRequest{1, site, object, {}};
                lc_UpdateSiteContacts();
                seen.after = d3_CurrentUniverse;
                seen.pendingAfter = hud_Location.pending;
                seen.roomAfter = sv_CurRoom;
                seen.hauptraumAfter = site->hauptraum;
            } else {
                // The second site frame ends the site, which shows that the loop was still alive
                // after the object.
                main_Master.unwindCount = 1;
            }
        };
        cmt_TakeLog();
        lc_LocationDispatchSite(site);

        EXPECT_EQ(seen.frames, 1);
        EXPECT_EQ(seen.universe, u) << "the object's handler runs in the site's universe";
        EXPECT_EQ(seen.site, site);
        EXPECT_EQ(seen.after, u);
        EXPECT_EQ(seen.pendingAfter, 0) << "the jump is taken once";
        EXPECT_EQ(seen.roomAfter, nullptr);
        EXPECT_EQ(seen.hauptraumAfter, int(LC_MAIN_ROOM));
        EXPECT_EQ(siteFrames, 2) << "the site goes on after the object scene";
        EXPECT_EQ(d3_CurrentUniverse, 0);
        EXPECT_EQ(sv_CurSite, nullptr);
        EXPECT_FALSE(cmt_LogHas("already registrated"));
        // The universe and the scene tables are cleared so that the second prototype starts from
        // the same state as the first.
        d3_ModelHooks.clearUniverse(u);
        init_ResetUniverses();
    }
}

TEST_F(LocationDispatch, OnlyTheFirstPurchaseDummyIsAContactAndNoneForTheOwner)
{
    // Both dummies hang on one group and both names begin with contact_EINKAUF, yet only a single
    // contact may come of them.
    D3SceneObject* shop = spawn(D3_GROUP, "Laden");
    D3SceneObject* wood = d3_SpawnObject(D3_POINT, "contact_EINKAUF_HOLZ");
    D3SceneObject* first = d3_SpawnObject(D3_POINT, "contact_EINKAUF");
    d3_AttachObject(shop, wood);
    d3_AttachObject(shop, first);
    ASSERT_NE(lc_ScreenHooks.transportScreen, nullptr) << "the program fills the transport screen";
    // A recorder takes the place of the screen, so the test can see for which building it would
    // open.
    lc_ScreenHooks.transportScreen = [](GebaeudeInst* b) { s_transport = b; };
    s_transport = nullptr;
    // Turns the used entries into "name/symbol" strings; an entry without an object is a free slot
    // and is skipped.
    auto registered = [] {
        std::vector<std::string> names;
        for (const StatusObject& e : sv_StatusObjects)
            if (e.object)
                names.push_back(std::string(e.name) + "/" + std::to_string(e.symbol));
        return names;
    };

    sv_ClearStatusObjects();
    lc_ContactEinkauf(town.werkstatt);
    EXPECT_TRUE(registered().empty()) << "the owner buys nothing from himself";

    lc_ContactEinkauf(town.schmiede);
    EXPECT_EQ(registered(), (std::vector<std::string>{"contact_EINKAUF/16"}));
    EXPECT_EQ(s_transport, nullptr);
    // The same call has two outcomes: without a click it only registers the contact, and with the
    // registered dummy as the clicked object it opens the transport screen for that building.
    sv_ClickedObject = first;
    lc_ContactEinkauf(town.schmiede);
    EXPECT_EQ(s_transport, town.schmiede);
    sv_ClearStatusObjects();
}

TEST_F(LocationDispatch, ARefusedOrFreedBuildingDropsThePendingJumpAndLoadsNothing)
{
    struct Case {
        const char* name;
        bool freed;
        const char* log;
    } cases[] = {
        {"shut", false, nullptr},
        {"freed", true, "no longer exists"},
    };
    GebaeudeInst* b = town.schmiede;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case goes through both entries, first the room loop and then the site loop.
        for (int site = 0; site < 2; ++site) {
            // The building is changed in place, with prototype 0 for a freed one and flag 0x4 for
            // a shut one. Both values are put back before the checks, so the next pass starts with
            // a whole building.
            const uint8_t prot = b->prot, flags = b->flags;
            if (c.freed)
                b->prot = 0;
            else
                b->flags |= 0x4;
            // A jump to the building is still waiting. Were it left after the refusal, it would
            // keep pointing at a building that cannot be entered.
            hud_Location = HudLocationRequest{1, b, nullptr, {}};
            s_frames.clear();
            cmt_TakeLog();
            if (site)
                lc_LocationDispatchSite(b);
            else
                lc_LocationDispatchRoom(b, 116);
            b->prot = prot;
            b->flags = flags;
            EXPECT_EQ(hud_Location.pending, 0);
            EXPECT_EQ(hud_Location.building, nullptr);
            // The refusal comes before the loop's first frame, so not even one frame is noted.
            EXPECT_TRUE(s_frames.empty());
            EXPECT_EQ(sv_CurBuilding, nullptr);
            EXPECT_EQ(sv_CurSite, nullptr);
            // The shut building has no message listed, so the log is checked for the freed one
            // alone.
            if (c.log) {
                EXPECT_TRUE(cmt_LogHas(c.log));
            }
        }
    }
}

}  // namespace

}  // namespace location_dispatch
