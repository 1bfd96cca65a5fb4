// The scene view's place: the rights follow it a frame late and empty the contact
// table; leaving a place releases its carts; the frame's scene-view steps by flag
// word; going back, gates and the side room; the carts' flags and the selection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/spine.h"
#include "base/input.h"
#include "hud/lc_hud_hooks.h"
#include "sound/game/sv_sound_hooks.h"
#include "town/sv_camera.h"
#include "town/lc_entry.h"
#include "town/sv_frame_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/cm_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_time.h"

#include "tests/townview/townview_wiring_fixture.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"
#include "world/hooks/sv_model_hooks.h"

namespace {

using SceneViewStep = WeatherTest;

// The frame's scene-view steps as the frame step names them when they run.
const char* const kSteps[] = {"5", "11:daylight", "12:collect", "12:location", "17:drag", "19:cursor",
                              "19:objects", "19:mouse", "21:labels", "21:arrows", "21:cursor text",
                              "21:status"};
// Filled by noteStep while a frame runs, read by sceneSteps, and emptied before each row's frame.
std::vector<std::string> s_notes;

// Writes a step in the form used by kSteps: 12 with "collect" becomes "12:collect", and 5 with a
// null or empty detail becomes plain "5". A step whose note matches no entry there is left out of
// the result.
void noteStep(int step, const char* detail)
{
    s_notes.push_back(std::to_string(step) + (detail && *detail ? std::string(":") + detail : ""));
}

// The numbers (1-12) of the scene-view steps among the notes, in step order.
std::string sceneSteps()
{
    // The outer loop goes over kSteps, so the result tells which steps ran, not in which order
    // they ran. The break lists a step once even if it was noted several times.
    std::ostringstream out;
    for (int i = 0; i < 12; ++i)
        for (const std::string& n : s_notes)
            if (n == kSteps[i]) {
                // The stream's position is above zero once a number is written, which puts blanks
                // between the numbers and none in front.
                out << (out.tellp() > 0 ? " " : "") << i + 1;
                break;
            }
    return out.str();
}

// A room of prototype 242 (kind 2) in the building, besides its main room.
ObjektInst* sideRoom(GebaeudeInst* b)
{
    // The prototype gets its kind and name before the object is made from it. The kind matters
    // later too: the room change test finds its rooms by asking for kind 2.
    ObjektProt* p = &lpObjektePROT[SV_SIDE_ROOM];
    p->art = 2;
    std::snprintf(p->name, sizeof p->name, "KAMMER");
    return gm_NewObjekt(b->id, SV_SIDE_ROOM, 1);
}

// A right click in this frame.
void rightClick()
{
    // The reset comes first, so the right click is the one thing the mouse reports in this frame.
    in_ResetMouse();
    in_Mouse.rclick = 1;
}

// Each row runs one whole frame through MASTER and compares the steps noted. The numbers count
// kSteps from 1: 3 is "12:collect", 5 is "17:drag", 10 is "21:arrows" and 11 is "21:cursor text".
TEST_F(SceneViewStep, TheTwelveStepsByFlagWord)
{
    AktSpieler = town.spieler;
    sv_ClearLocation();
    sv_CurBuilding = town.werkstatt;
    sv_CurRoom = gm_GetHauptraum(town.werkstatt);
    ASSERT_NE(sv_CurRoom, nullptr);
    Jetzt = GameTime{1, 10, 0, 0};
    // 0x67fff has the bits 0x8000, 0x10000, 0x80000 and 0x100000 clear, so each of the rows that
    // add one of them shows what that bit alone takes away. With 0x8000, for example, step 3 drops
    // out and the rest stays.
    struct Row {
        uint32_t flags;
        int drag, depth, base, unwind;
        const char* steps;
    } rows[] = {
        {0x67fff, 0, 0, 0, 0, "1 2 3 4 6 7 8 9 10 11 12"},     // a location's contact loop
        {0x677ff, 0, 0, 0, 0, "1 2 3 4 6 7 8 9 10 11 12"},     // the prison cell: no navigation
        {0x67fff, 1, 0, 0, 0, "1 2 3 4 5 6 7 8 9 10 12"},      // a drag frame: no cursor text
        {0x20007, 0, 0, 0, 0, "3 4 6"},                         // the round loop
        {0x24087, 0, 0, 0, 0, "3 4 6 12"},                      // message boxes, loading waits
        {0x67fff | 0x8000, 0, 0, 0, 0, "1 2 4 6 7 8 9 10 11 12"},   // combat: nobody collected
        {0x67fff | 0x80000, 0, 0, 0, 0, "1 2 3 4 6 7 8 9 11 12"},   // combat arrows instead
        {0x67fff | 0x10000, 0, 0, 0, 0, "1 3 6 7 8 9 10 11 12"},    // no side effects
        {0x67fff | 0x100000, 0, 0, 0, 0, "2 3 4 9 10 11 12"},       // no scene-view interaction
        {0x67fff, 0, 2, 1, 0, "1 2 3 4 6 7 8 10 11 12"},        // a screen above the location
        {0x67fff, 0, 0, 0, 1, "2 3 4 9 10 11 12"},              // unwinding
    };
    main_StepHook = noteStep;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.flags << std::dec << " drag " << r.drag << " depth "
                                        << r.depth << " base " << r.base << " unwind " << r.unwind);
        // Reset before the row's own values go in, so no row starts with the depth or unwind count
        // of the one before.
        main_ResetFrameState();
        main_Spine.turnActive = 1;
        main_Master.depth = r.depth;
        main_Master.baseDepth = r.base;
        main_Master.unwindCount = r.unwind;
        sv_Frame.dragFrame = r.drag;
        // Emptied right before the call, so that the notes belong to this frame alone.
        s_notes.clear();
        MASTER(nullptr, r.flags);
        EXPECT_EQ(sceneSteps(), r.steps);
    }
    // The hook is a global pointer; left set, it would go on collecting notes in the tests that
    // follow.
    main_StepHook = nullptr;
    sv_Frame.dragFrame = 0;
    main_ResetFrameState();
    main_Spine = SpineState{};
    sv_ClearLocation();
}

// In all three cases the click ends one loop. What differs is the place: from the side room the
// building is kept and its main room is put in, otherwise room and building are both forgotten.
TEST_F(SceneViewStep, RightClickInTheSideRoomReturnsToTheMainRoomUnlessInPrison)
{
    AktSpieler = town.spieler;
    GebaeudeInst* b = town.werkstatt;
    ObjektInst* main = gm_GetHauptraum(b);
    ObjektInst* side = sideRoom(b);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(side, nullptr);
    ASSERT_NE(main, side);
    // The prison mark is reached as a raw byte at its offset in the player's record. It outlives
    // the loop, so it is set back to 0 at the end.
    uint8_t* prison = reinterpret_cast<uint8_t*>(&SpielerTab[town.spieler]) + SP_GEFANGEN;
    const struct {
        ObjektInst* room;
        uint8_t prison;
        bool toMain;
    } cases[] = {
        {side, 0, true},
        {side, 1, false},   // a prisoner leaves as from any room
        {main, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << +c.room->prot << " prison " << int(c.prison));
        main_ResetFrameState();
        // The place and the selection are emptied before the case's building and room are set; in
        // the other order the clearing would undo them.
        sv_ClearLocation();
        sv_ClearSelection();
        sv_CurBuilding = b;
        sv_CurRoom = c.room;
        // The building starts with the case's own room as its current one, so the change to the
        // main room shows in the first case and the lack of a change in the second.
        b->hauptraum = uint16_t(c.room->prot);
        *prison = c.prison;
        // With the camera at its stored view, no flight home takes part in what the click does.
        sv_PutCameraAtStoredView();
        // Emptied so that the name compared below can only come from this click.
        sv_LastSample = nullptr;
        rightClick();
        sv_Update(0x67fff);
        EXPECT_EQ(main_Master.unwindCount, 1) << "the room's loop ends";
        if (c.toMain) {
            // The unary plus makes a plain integer copy of the field, which the check can bind to
            // and print as a number.
            EXPECT_EQ(+b->hauptraum, +main->prot) << "the dispatcher enters the main room";
            EXPECT_EQ(sv_CurBuilding, b);
            // The sample also tells the two ways apart: changing rooms has a sound of its own,
            // leaving has the right click's.
            EXPECT_STREQ(sv_LastSample, "RaumWechseln_s");
        } else {
            EXPECT_EQ(+b->hauptraum, +c.room->prot);
            EXPECT_EQ(sv_CurRoom, nullptr) << "the room is forgotten";
            EXPECT_EQ(sv_CurBuilding, nullptr) << "and the building without a room";
            EXPECT_STREQ(sv_LastSample, "MausclickRechts_s_01");
        }
    }
    *prison = 0;
    in_ResetMouse();
    main_ResetFrameState();
    sv_ClearLocation();
}

// Both ways out share sv_Update but count differently: a gate ends every loop down to and
// including the location's own, a right click on a screen above the location ends just one.
TEST_F(SceneViewStep, GatesAndGoingBackUnwindFromTheDepth)
{
    AktSpieler = town.spieler;
    GebaeudeInst* b = town.werkstatt;
    ObjektInst* side = sideRoom(b);
    ASSERT_NE(side, nullptr);
    // A gate clicked in a room four loops above the location's own: all five end.
    main_ResetFrameState();
    sv_ClearLocation();
    sv_ClearSelection();
    in_ResetMouse();
    sv_CurBuilding = b;
    sv_CurRoom = gm_GetHauptraum(b);
    // The depth is 6 and the location's own loop lies at 2, so the loops 6, 5, 4, 3 and 2 have to
    // end.
    main_Master.depth = 6;
    main_Master.baseDepth = 2;
    sv_ClickedGateRoom = side;
    sv_LastSample = nullptr;
    sv_Update(0x67fff);
    EXPECT_EQ(main_Master.unwindCount, 6 - 2 + 1);
    EXPECT_EQ(+b->hauptraum, +SV_SIDE_ROOM);
    EXPECT_STREQ(sv_LastSample, "RaumWechseln_s");
    EXPECT_EQ(sv_ClickedGateRoom, nullptr) << "one click, one room change";
    // With a person selected the gate does nothing.
    main_Master.unwindCount = 0;
    // Set to 0 so that a room change made in spite of the selection would show.
    b->hauptraum = 0;
    // The selection is held twice, as a mark for each person and as a count; a test that sets it
    // by hand has to set both. The HUD's clearMouseState below empties both again.
    sv_Selected[town.meister] = 1;
    sv_SelectedCount = 1;
    // Set anew, because the update before took the clicked gate and left the pointer null.
    sv_ClickedGateRoom = side;
    sv_Update(0x67fff);
    EXPECT_EQ(main_Master.unwindCount, 0);
    EXPECT_EQ(+b->hauptraum, 0);
    EXPECT_TRUE(sv_SoundHooks.selected(town.meister)) << "the sound reads the selection";
    lc_HudHooks.clearMouseState();
    EXPECT_FALSE(sv_SoundHooks.selected(town.meister));
    EXPECT_EQ(sv_SelectedCount, 0);
    sv_ClickedGateRoom = nullptr;

    // A right click on a screen above the location ends that screen only.
    main_Master.depth = 3;
    main_Master.baseDepth = 2;
    main_Master.unwindCount = 0;
    sv_PutCameraAtStoredView();
    rightClick();
    sv_Update(0x67fff);
    EXPECT_EQ(main_Master.unwindCount, 1);
    EXPECT_EQ(sv_CurBuilding, b) << "the place stays";
    // The same while the camera flies home: the flight stops and the camera snaps.
    D3Vector home, turn;
    sv_GetStoredView(&home, &turn);
    // Moved 500 away first, so that there is a way to fly and the flight is still running when the
    // click comes.
    d3_SetPosition3f(d3_ActiveCamera, home.x + 500.0f, home.y, home.z);
    sv_FlyCameraBack();
    ASSERT_TRUE(d3t_CameraFlight);
    main_Master.unwindCount = 0;
    rightClick();
    sv_Update(0x67fff);
    EXPECT_FALSE(d3t_CameraFlight);
    // The position is the stored one within the same update; a flight merely stopped would have
    // left the camera somewhere on the way.
    EXPECT_FLOAT_EQ(d3_ActiveCamera->position.x, home.x) << "snapped to the stored view";
    in_ResetMouse();
    main_ResetFrameState();
    sv_ClearLocation();
}

// sv_RestoreCamera starts a flight only if the camera is away from its stored view and, on a
// screen above the location, the return depth fits. The location object is let go in every case,
// with or without a flight.
TEST_F(SceneViewStep, AScreenEndsWithTheCameraBackAtTheStoredView)
{
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    D3Vector home, turn;
    sv_GetStoredView(&home, &turn);
    // The last two rows differ only in the return depth: with 1 the camera stays where it is, with
    // 2 it flies. In each row returnAfter equals returnDepth, so the call leaves that value as it
    // was.
    const struct {
        int depth, base, unwind, returnDepth;
        bool away, flies;
        int returnAfter;
    } cases[] = {
        {0, 0, 1, 0, true, true, 0},     // the location's own screen: back from anywhere
        {0, 0, 1, 0, false, false, 0},   // already there
        {3, 1, 1, 1, true, false, 1},    // a screen above: only from the depth it was sent from
        {3, 1, 1, 2, true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " base " << c.base << " return " << c.returnDepth
                                        << (c.away ? " away" : " home"));
        // A flight left from the row before has to end first: it would be taken for this row's,
        // and a running flight is snapped home instead of started, as the end of this test shows.
        d3t_EndCameraMotion();
        main_ResetFrameState();
        main_Master.depth = c.depth;
        main_Master.baseDepth = c.base;
        main_Master.unwindCount = c.unwind;
        sv_CameraReturnDepth = c.returnDepth;
        // Given a value so that its clearing can be seen; that is checked only in the rows that
        // fly.
        sv_ClickedAnimated = cam;
        sv_LocationObject = town.karren;
        // Each row starts from the stored view, and only the rows marked away then lift the camera
        // by 250.
        sv_PutCameraAtStoredView();
        if (c.away)
            d3_SetPosition3f(cam, home.x, home.y + 250.0f, home.z);
        sv_RestoreCamera();
        EXPECT_EQ(d3t_CameraFlight != 0, c.flies);
        if (c.flies) {
            EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.y, home.y) << "bound for the stored view";
            EXPECT_EQ(sv_ClickedAnimated, nullptr);
        }
        EXPECT_EQ(sv_CameraReturnDepth, c.returnAfter);
        EXPECT_EQ(sv_LocationObject, nullptr) << "the remembered object is left";
    }
    // A flight home that still runs stops and the camera snaps there.
    d3t_EndCameraMotion();
    // No unwind count is set after this reset: a flight that is already running is finished even
    // so.
    main_ResetFrameState();
    d3_SetPosition3f(cam, home.x, home.y + 250.0f, home.z);
    sv_FlyCameraBack();
    ASSERT_TRUE(d3t_CameraFlight);
    sv_RestoreCamera();
    EXPECT_FALSE(d3t_CameraFlight);
    EXPECT_TRUE(sv_CameraAtStoredView());
    sv_ClickedAnimated = nullptr;
    sv_CameraReturnDepth = 0;
    main_ResetFrameState();
    sv_ClearLocation();
}

using RoomChange = WeatherTest;

// lc_ChangeRoom takes either the number of a room, counted from 1, or -1 and a prototype. A number
// past the last room must leave the building's room, the loops, the sound and the camera alone.
TEST_F(RoomChange, TheNthRoomOrThePrototypeEndsTheLoopsAboveTheDispatcher)
{
    AktSpieler = town.spieler;
    GebaeudeInst* b = town.werkstatt;
    ObjektInst* side = sideRoom(b);
    ASSERT_NE(side, nullptr);
    // The rooms directly below the building's root, counted from 1.
    std::vector<int> rooms;
    // Follows the chain of siblings from the building's first object until a handle gives none. It
    // does not go down into the objects, so rooms nested deeper are not counted, and the chain's
    // order is the order of the numbers.
    for (ObjektInst* o = gm_ObjektOfHandle(b->hObjekte); o; o = gm_ObjektOfHandle(o->hNext))
        if (gm_ObjArt(o->prot) == 2)
            rooms.push_back(o->prot);
    // With fewer than two rooms the first and the last would be the same, and the cases could not
    // tell them apart.
    ASSERT_GE(rooms.size(), 2u);
    sv_ClearLocation();
    sv_CurBuilding = b;
    sv_CurRoom = gm_GetHauptraum(b);
    D3Vector home, turn;
    sv_GetStoredView(&home, &turn);
    const struct {
        int n, prot;
        int shown;      // the building's room afterwards
    } cases[] = {
        {1, 0, rooms[0]},
        {int(rooms.size()), 0, rooms.back()},
        {int(rooms.size()) + 1, 0, 0},      // no such room: nothing happens
        {-1, SV_SIDE_ROOM, SV_SIDE_ROOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n);
        main_ResetFrameState();
        // Loops 5, 4 and 3 have to end, which makes 3.
        main_Master.depth = 5;
        main_Master.baseDepth = 3;
        // Starts at 0, so that 0 afterwards means that no room was set.
        b->hauptraum = 0;
        sv_LastSample = nullptr;
        // The camera starts 300 off its view: a room change puts it back, a refused one leaves it
        // there, so both outcomes can be seen.
        d3_SetPosition3f(d3_ActiveCamera, home.x + 300.0f, home.y, home.z);
        lc_ChangeRoom(c.n, c.prot);
        EXPECT_EQ(+b->hauptraum, c.shown);
        if (c.shown) {
            EXPECT_EQ(main_Master.unwindCount, 5 - 3 + 1);
            EXPECT_STREQ(sv_LastSample, "RaumWechseln_s");
            EXPECT_TRUE(sv_CameraAtStoredView());
        } else {
            EXPECT_EQ(main_Master.unwindCount, 0);
            EXPECT_EQ(sv_LastSample, nullptr);
            EXPECT_FALSE(sv_CameraAtStoredView());
        }
    }
    // The top panel's room list changes the room the same way.
    main_ResetFrameState();
    b->hauptraum = 0;
    ASSERT_NE(lc_HudHooks.changeRoom, nullptr) << "the program's install";
    lc_HudHooks.changeRoom(side);
    EXPECT_EQ(+b->hauptraum, +SV_SIDE_ROOM);
    // The same sum as above gives 1 when no screen lies above the location.
    EXPECT_EQ(main_Master.unwindCount, 1);
    main_ResetFrameState();
    sv_ClearLocation();
}

// The flag 0x1 needs three things at once: the owner's kind is 1, the lowest bit of the status is
// set, and the workplace is the cart's home building. Each later row breaks one of them and
// expects 0.
TEST_F(SceneViewStep, CartsShowWhetherTheirMasterIsAtWorkEachClockStep)
{
    ASSERT_EQ(cm_Hook.updateCartFlags, &sv_UpdateCartFlags) << "the program's install";
    ObjektInst* cart = town.karren;
    ASSERT_NE(cart, nullptr);
    Spieler& m = SpielerTab[town.meister];
    // The cart names its home by a building's number, while the master's workplace is a handle, so
    // the building is looked up and turned into a handle for the comparison.
    const int32_t home = gm_GetI32(cart, OBJ_KARREN_GEB);
    const uint32_t work = m.hArbeit;
    const uint8_t art = m.art;
    GebaeudeInst* homeBuilding = gm_GetGebaeude(home);
    ASSERT_NE(homeBuilding, nullptr);
    const struct {
        uint8_t art;
        uint32_t status;
        bool atHome;
        uint8_t flags;
    } cases[] = {
        {1, 0x1, true, 1},
        {1, 0x0, true, 0},
        {1, 0x1, false, 0},
        {5, 0x1, true, 0},      // not a master
    };
    for (const auto& c : cases) {
        m.art = c.art;
        m.status = c.status;
        m.hArbeit = c.atHome ? gm_HandleOfGebaeude(homeBuilding) : 0;
        // Both bits are set beforehand. The expected 1 or 0 then shows that 0x2 is cleared in each
        // row and that an old 0x1 does not survive.
        cart->flags = 0x2 | 0x1;
        cm_Hook.updateCartFlags();
        EXPECT_EQ(+cart->flags, +c.flags) << int(c.art) << " " << c.status << " " << c.atHome;
    }
    // These fields belong to the shared player table, so the saved values go back in.
    m.art = art;
    m.hArbeit = work;
    m.status = 0;
}

// Setting the place changes nothing by itself. The next sv_Update notices it, works out the rights
// and empties the contact table, so a screen has to register its contacts again after that frame.
TEST_F(SceneViewStep, RightsFollowThePlaceAFrameLateAndEmptyTheContacts)
{
    AktSpieler = town.spieler;
    sv_ClearLocation();
    // The contact is looked up by name, so an object of that name has to stand in the scene before
    // it can be registered.
    D3SceneObject* room = spawn(D3_GROUP, "room");
    D3SceneObject* dummy = d3_SpawnObject(D3_POINT, "contact_LAGER");
    d3_AttachObject(room, dummy);
    ASSERT_EQ(RegisterStatusText("contact_LAGER", "Lager", 3), dummy);

    sv_CurBuilding = town.werkstatt;
    EXPECT_EQ(sv_LocationRights, 0) << "not before the frame's step";
    EXPECT_NE(sv_StatusObjects[0].object, nullptr);
    sv_Update(0x100);
    const int32_t rights = gm_GetRechte(town.spieler, town.werkstatt, nullptr, nullptr);
    // sv_LocationRights keeps the low 16 bits. If those were 0, the comparison below could not
    // tell computed rights from the value before the step.
    ASSERT_NE(rights & 0xffff, 0) << "the player's own workshop";
    EXPECT_EQ(sv_LocationRights, uint16_t(rights));
    EXPECT_EQ(sv_StatusObjects[0].object, nullptr) << "a new place: the screen registers again";

    // Registered again because the change of place emptied the table; this time the update finds
    // the same place and the entry stays.
    ASSERT_EQ(RegisterStatusText("contact_LAGER", "Lager", 3), dummy);
    sv_Update(0x100);
    EXPECT_EQ(sv_StatusObjects[0].object, dummy) << "the same place keeps its contacts";
    // Without a change of place, this mark is what makes the next update work out the rights anew,
    // and the contacts go with them.
    sv_MarkRightsDirty();
    sv_Update(0x100);
    EXPECT_EQ(sv_StatusObjects[0].object, nullptr) << "a recomputation asked for";
    sv_ClearLocation();
    sv_Update(0x100);
    EXPECT_EQ(sv_LocationRights, 0) << "in the town";
}

// Which carts are released depends on where the player stands: the site shown comes first, inside
// a building there are none, and in the town it is the yard. The second row has a yard as well,
// and being inside still wins.
TEST_F(SceneViewStep, LeavingReleasesTheCartsOfTheSiteOrTheCartYard)
{
    ASSERT_EQ(sv_ModelHooks.leaveLocation, &sv_LeaveLocation) << "the program's install";
    ObjektInst* cart = town.karren;
    ASSERT_NE(cart, nullptr);
    GebaeudeInst* home = town.werkstatt;
    const uint8_t prot = home->prot;
    const struct {
        bool site, building, yard;
        bool released;
    } cases[] = {
        {true, false, false, true},     // the site shown: its carts
        {false, true, true, false},     // inside a building: none
        {false, false, true, true},     // in the town: the first building of prototype 68
        {false, false, false, false},   // no such building
    };
    for (const auto& c : cases) {
        sv_ClearLocation();
        sv_LocationBuilding = home;
        sv_LeavePending = 1;
        // The bit 0x2 is what a release takes from a cart, so it is set before each call.
        cart->flags |= 0x2;
        sv_CurSite = c.site ? home : nullptr;
        sv_CurBuilding = c.building ? town.schmiede : nullptr;
        // The workshop plays the yard only during the call. Its own prototype is put back before
        // the checks, so nothing after them sees the changed building.
        home->prot = c.yard ? 68 : prot;
        sv_ModelHooks.leaveLocation();
        home->prot = prot;
        EXPECT_EQ(sv_LocationBuilding, nullptr);
        EXPECT_EQ((cart->flags & 0x2) == 0, c.released) << c.site << c.building << c.yard;
        // The pending mark goes only where carts were released; the location's building is
        // forgotten in every row.
        EXPECT_EQ(sv_LeavePending == 0, c.released);
    }
    sv_ClearLocation();
}

}  // namespace
