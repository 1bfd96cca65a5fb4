// The town camera's zoom: height over the ground and pitch follow it linearly,
// only in the town universe, and the view becomes the stored view.
#include <gtest/gtest.h>

#include "tests/d3/d3_fixture.h"
#include "town/sv_camera.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

// Sets the zoom with a camera active and reads back its height, pitch and the stored view. One
// test runs in the town universe, the other in universe 1, where the call must change nothing.
class CameraZoom : public D3Test {};

TEST_F(CameraZoom, HeightAndPitchFollowTheZoomInTheTown)
{
    D3SceneObject* cam = d3test_Root(D3_CAMERA, "MegaCam");
    ASSERT_NE(cam, nullptr);
    d3_SetActiveCamera(cam);
    d3_SetPosition3f(cam, 120.0f, 5.0f, -300.0f);
    // The ends fix the line and 0.5 shows it is straight: 450 + 0.5 * 1150 = 1025, and the pitch
    // lies midway too.
    const struct {
        float zoom, height, pitch;
    } cases[] = {{0.0f, 450.0f, -0.4712389f}, {1.0f, 1600.0f, -1.0821041f}, {0.5f, 1025.0f, -0.7766715f}};
    for (const auto& c : cases) {
        sv_SetCameraZoom(c.zoom);
        EXPECT_FLOAT_EQ(sv_GetCameraZoom(), c.zoom);
        EXPECT_NEAR(cam->position.y, c.height, 1e-3) << "no floor: the ground is at 0; zoom " << c.zoom;
        EXPECT_NEAR(cam->rotation.x, c.pitch, 1e-6) << c.zoom;
        EXPECT_FLOAT_EQ(cam->position.x, 120.0f) << "the camera keeps its place";
        EXPECT_FLOAT_EQ(cam->position.z, -300.0f);
        D3Vector p, r;
        sv_GetStoredView(&p, &r);
        EXPECT_FLOAT_EQ(p.y, cam->position.y) << "the stored view follows";
        EXPECT_FLOAT_EQ(r.x, cam->rotation.x);
    }
}

TEST_F(CameraZoom, OutsideTheTownNothingMoves)
{
    d3_SelectUniverse(1, 1);
    D3SceneObject* cam = d3test_Root(D3_CAMERA, "RoomCam");
    ASSERT_NE(cam, nullptr);
    d3_SetActiveCamera(cam);
    d3_SetPosition3f(cam, 1.0f, 2.0f, 3.0f);
    // Read, not assumed, so the check holds whatever zoom was in force.
    const float before = sv_GetCameraZoom();
    sv_SetCameraZoom(0.9f);
    EXPECT_FLOAT_EQ(cam->position.y, 2.0f);
    EXPECT_FLOAT_EQ(cam->rotation.x, 0.0f);
    EXPECT_FLOAT_EQ(sv_GetCameraZoom(), before);
    // Cleared while universe 1 is still selected, since the call names no universe; then back to 0
    // for the tests that follow.
    d3_ClearUniverse();
    d3_SelectUniverse(0, 1);
}

}  // namespace
