// The town camera through the program's install: the frame's town camera writes the
// player's saved camera only while scrolling in the town at the view's own depth, and
// the scene-view step turns a room's camera for the player with the place's rights.
#include <gtest/gtest.h>

#include <cstring>

#include "app/spine.h"
#include "base/input.h"
#include "base/timebase.h"
#include "tests/townview/townview_wiring_fixture.h"
#include "town/sv_camera.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

using TownCameraWiring = WeatherTest;

// The save needs both conditions, no current building and the depth equal to the base depth, so
// each of the other rows breaks one of them. The scroll itself and the stored view work in all
// three.
TEST_F(TownCameraWiring, ScrollingInTheTownSavesThePlayersCameraOnlyThere)
{
    ASSERT_NE(sv_FrameHooks.baseDepth, nullptr) << "the program's install";
    AktSpieler = town.spieler;
    SpielerExtra* x = gm_GetSpielerExtra(gm_SpielerAt(AktSpieler));
    ASSERT_NE(x, nullptr);
    d3_SetActiveCamera(d3_Work.megaCam);
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    sv_ClearLocation();
    in_MouseLimits = {0, 0, 632, 480};
    // The depth is changed in the program's own main_Master, so it is kept here and put back at
    // the end; the base depth is only read.
    const int32_t depth = main_Master.depth, base = main_Master.baseDepth;
    static GebaeudeInst inside{};
    const struct {
        bool building;
        int32_t depth;
        bool saved;
    } cases[] = {{false, base, true}, {true, base, false}, {false, base + 1, false}};
    for (const auto& c : cases) {
        sv_ResetTownCamera();
        sv_CurBuilding = c.building ? &inside : nullptr;
        main_Master.depth = c.depth;
        // Marks that show a write: -1 lies outside the zoom's 0 to 1, and the cleared position
        // differs from the camera's x, which is above 300 after the scroll.
        x->kameraZoom = -1.0f;
        std::memset(x->kamera1, 0, sizeof x->kamera1);
        d3_SetPosition3f(cam, 300.0f, 450.0f, 300.0f);
        // Taken after the marks are set, so a difference could only come from the scroll and its
        // save.
        const uint64_t before = gm_Digest();
        in_Mouse.x = 632;
        in_Mouse.y = 200;
        EXPECT_EQ(sv_UpdateTownCamera(), 1) << "the right edge scrolls";
        D3Vector saved;
        // The saved camera begins with the position, so its first bytes are read as a vector.
        std::memcpy(&saved, x->kamera1, sizeof saved);
        EXPECT_EQ(saved.x == cam->position.x && x->kameraZoom == sv_GetCameraZoom(), c.saved)
            << "building " << c.building << " depth " << c.depth;
        EXPECT_EQ(gm_Digest(), before) << "the saved camera is this machine's own";
        D3Vector p;
        sv_GetStoredView(&p, nullptr);
        EXPECT_FLOAT_EQ(p.x, cam->position.x) << "the stored view follows the camera";
    }
    main_Master.depth = depth;
    sv_ClearLocation();
}

// The step turns the camera when the flags hold the bit 0x8 and the player is in a building, here
// his own. The first row lacks the bit (0x100 against 0x108), the second the building, and the
// pointer waits at the left edge throughout.
TEST_F(TownCameraWiring, TheSceneViewStepTurnsTheRoomCameraForItsOwner)
{
    AktSpieler = town.spieler;
    d3_SetActiveCamera(d3_Work.megaCam);
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    cam->pairs[SV_VIEW_HOME][0] = {10.0f, 5.0f, 0.0f};
    cam->pairs[SV_VIEW_LEFT][0] = {20.0f, 5.0f, 0.0f};
    d3_SetPosition(cam, &cam->pairs[SV_VIEW_HOME][0]);
    in_MouseLimits = {0, 0, 632, 480};
    in_Mouse.x = 0;
    in_Mouse.y = 200;
    const struct {
        GebaeudeInst* place;
        uint32_t flags;
        bool turns;
    } cases[] = {
        {town.werkstatt, 0x100, false},     // no look-around bit
        {nullptr, 0x108, false},            // in the town
        {town.werkstatt, 0x108, true},      // the player's own workshop
    };
    for (const auto& c : cases) {
        d3t_EndCameraMotion();
        // Starts each row at home with no turn under way, so a turn seen afterwards comes from
        // this row's sv_Update.
        sv_ResetLookAround();
        sv_CurBuilding = c.place;
        sv_Update(c.flags);
        EXPECT_EQ(d3t_CameraFlight == 1, c.turns) << c.flags;
        EXPECT_EQ(sv_LookAround.horizontal, c.turns ? -1 : 0) << c.flags;
    }
    d3t_EndCameraMotion();
    sv_ClearLocation();
}

// Flying and placing must agree on everything but the time: the same view, location building,
// clicked object, saved camera and stored view. The building is tied to a node made for the test,
// 100 to the right and 2500 ahead.
TEST_F(TownCameraWiring, AFlightToABuildingMakesItTheLocationBuilding)
{
    AktSpieler = town.spieler;
    SpielerExtra* x = gm_GetSpielerExtra(gm_SpielerAt(AktSpieler));
    ASSERT_NE(x, nullptr);
    d3_SetActiveCamera(d3_Work.megaCam);
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    D3SceneObject* node = spawn(D3_GROUP, "werkstatt");
    d3_SetPosition3f(node, 100.0f, 0.0f, 2500.0f);
    ASSERT_NE(d3_CharacterNodeHooks.handleOf, nullptr) << "the program's install";
    GebaeudeInst* b = town.werkstatt;
    // The workshop belongs to the shared town, so its own node handle is kept and put back after
    // the loop. The new handle is checked before it is written.
    const uint32_t hNode = b->hNode;
    const uint32_t handle = d3_CharacterNodeHooks.handleOf(node);
    ASSERT_NE(handle, 0u);
    b->hNode = handle;
    for (bool fly : {true, false}) {
        d3t_EndCameraMotion();
        sv_ClearLocation();
        d3_SetPosition3f(cam, 0.0f, 450.0f, 0.0f);
        // With no pitch the view's offset has no raise, so nothing is pulled in although the node
        // lies 450 below the camera, and z comes out as 2500 - 1680 = 820.
        d3_SetRotation3f(cam, 0.0f, 0.0f, 0.0f);
        // Cleared in both passes, or the position saved by the flight would make the check pass
        // for the placing too.
        std::memset(x->kamera1, 0, sizeof x->kamera1);
        if (fly)
            sv_FlyToBuilding(b);
        else
            sv_PlaceCameraAtBuilding(b);
        // A flight has only just begun, so its goal is read from the motion's target; placing has
        // already moved the camera.
        const D3Vector at = fly ? d3t_CameraTargetPosition : cam->position;
        EXPECT_EQ(d3t_CameraFlight == 1, fly);
        EXPECT_NEAR(at.x, 100.0f, 1e-3) << fly;
        EXPECT_NEAR(at.z, 2500.0f - 1680.0f, 1e-2) << "600 x 2.8 in front of it; " << fly;
        EXPECT_EQ(sv_LocationBuilding, b) << fly;
        EXPECT_EQ(sv_ClickedObject, node) << fly;
        D3Vector saved, stored;
        std::memcpy(&saved, x->kamera1, sizeof saved);
        sv_GetStoredView(&stored, nullptr);
        EXPECT_FLOAT_EQ(saved.z, at.z) << "the player's saved camera; " << fly;
        EXPECT_FLOAT_EQ(stored.z, at.z) << "the stored view; " << fly;
    }
    d3t_EndCameraMotion();
    b->hNode = hNode;
    sv_ClearLocation();
}

}  // namespace
