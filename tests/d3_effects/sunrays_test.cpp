// The sun rays: where the camera looks and how far it tilts, the fades, the
// turn towards the sun light, and creation without that light.
#include "base/display.h"
#include "base/timebase.h"
#include "tests/d3_effects/effects_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

// The rays are stepped through d3t_UpdateCamera, and their strength is read from the alpha
// override of their first detail level. SetUp registers the mesh they are made from, sun() adds
// the light that gives their heading, and alphaAt() sets clock and camera before each step. The
// rays live in the global d3t_SunRays, which becomes null once they are removed. They are created
// at tick 1000, so the fade in runs until 1500.
class SunRays : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        D3TextureEntry* t = frame_Texture("*rays", 0xffffe0a0u, 0xff);
        const FrameBox box = {{-50, -50, -50}, {50, 50, 50}, 0};
        frame_BoxMesh("sonnenstrahlen", &box, 1, &t, 1);
    }
    D3SceneObject* sun(float heading)
    {
        D3SceneObject* l = frame_Light("pLicht", {255, 255, 255}, 100, 0, 0, {});
        d3_SetRotation3f(l, -0.5f, heading, 0);
        return l;
    }
    // Steps the rays at a tick with the camera turned so, and gives their alpha.
    int alphaAt(uint32_t tick, float pitch, float heading)
    {
        tb_Tick.store(tick);
        placeCamera(d3_ActiveCamera->position, {pitch, heading, 0});
        d3t_UpdateCamera();
        // Rays that this very update removed give -1, which keeps them apart from rays still
        // present at alpha 0.
        if (!d3t_SunRays) return -1;
        // The low byte is the alpha; bit 0x10000 above it marks the additive override.
        const uint32_t a = d3t_SunRays->draw->lod[0].alpha;
        EXPECT_TRUE(a & 0x10000) << "an additive override";
        return int(a & 0xff);
    }
};

TEST_F(SunRays, FacingAndAwayFromTheirHeading)
{
    sun(0.0f);
    ASSERT_NE(d3t_CreateSunRays(), nullptr);
    EXPECT_EQ(d3t_SunRays->ownerKind, 5);
    EXPECT_EQ(d3t_SunRays->flagsA & D3A_SAVED, 0) << "not saved with the scene";
    EXPECT_EQ(d3t_SunRays->flagsC & 0x03, 0x03);
    struct Row {
        float pitch, heading;
        int lo, hi;
    };
    const Row rows[] = {
        {0.0f, 0.0f, 0, 0},             // looking along the rays
        {0.0f, D3_PI, 128, 128},         // facing away
        {0.0f, -D3_PI, 128, 128},
        {0.0f, 1.0f, 0, 0},              // within 63 degrees
        {0.0f, 2.0f, 1, 127},
        {-1.3f, D3_PI, 0, 0},            // pitched steeply down
        {-0.6f, D3_PI, 1, 127},
        {0.4f, D3_PI, 128, 128},         // looking up
    };
    for (const Row& r : rows) {
        // Tick 2000 lies past the fade in, so the angles alone decide the alpha, up to its full
        // value of 128.
        const int a = alphaAt(2000, r.pitch, r.heading);
        EXPECT_GE(a, r.lo) << r.pitch << " " << r.heading;
        EXPECT_LE(a, r.hi) << r.pitch << " " << r.heading;
    }
}

TEST_F(SunRays, FadesTakeFiveHundredTicks)
{
    sun(0.0f);
    ASSERT_NE(d3t_CreateSunRays(), nullptr);
    EXPECT_EQ(d3t_SunRayFade(), D3T_RAYS_IN);
    // 250 of 500 ticks give half of 128.
    EXPECT_EQ(alphaAt(1250, 0, D3_PI), 64);
    EXPECT_EQ(alphaAt(1500, 0, D3_PI), 128);
    EXPECT_EQ(d3t_SunRayFade(), D3T_RAYS_STEADY);
    d3t_FadeOutSunRays(d3t_SunRays, 1);
    EXPECT_EQ(alphaAt(1750, 0, D3_PI), 64);
    // One tick before the end 128 / 500 is left, which is cut to 0, yet the object still exists.
    // Removal depends on the time, not on the alpha.
    EXPECT_EQ(alphaAt(1999, 0, D3_PI), 0);
    EXPECT_NE(d3t_SunRays, nullptr);
    EXPECT_EQ(alphaAt(2000, 0, D3_PI), -1) << "removed at the end of the fade";
    EXPECT_EQ(d3_FindObject(nullptr, D3M_MESH, nullptr, "sonnenstrahlen"), nullptr);
    EXPECT_EQ(d3t_SunRayFade(), D3T_RAYS_STEADY);
}

TEST_F(SunRays, AFadeOutDuringTheFadeInStartsFromFull)
{
    sun(0.0f);
    ASSERT_NE(d3t_CreateSunRays(), nullptr);
    // 100 of 500 ticks give 25.6, cut to 25.
    EXPECT_EQ(alphaAt(1100, 0, D3_PI), 25);
    d3t_FadeOutSunRays(d3t_SunRays, 1);
    // The fade out counts down from 128 whatever the fade in had reached, so the alpha jumps from
    // 25 to 128 within the same tick.
    EXPECT_EQ(alphaAt(1100, 0, D3_PI), 128);
}

TEST_F(SunRays, TheyFollowTheCameraAndTurnTowardsTheSun)
{
    D3SceneObject* light = sun(0.0f);
    D3SceneObject* rays = d3t_CreateSunRays();
    ASSERT_NE(rays, nullptr);
    placeCamera({30, 40, 50});
    // The light turns after the rays were created at heading 0, which leaves them one radian
    // behind. A single update closes only 0.0002 of that, and the light's pitch of -0.5 is not
    // taken over.
    d3_SetRotation3f(light, -0.5f, 1.0f, 0);
    d3t_UpdateCamera();
    EXPECT_FLOAT_EQ(rays->position.x, 30.0f);
    EXPECT_FLOAT_EQ(rays->position.z, 50.0f);
    EXPECT_FLOAT_EQ(rays->rotation.y, 0.0002f) << "a slow turn";
    EXPECT_FLOAT_EQ(rays->rotation.x, 0.0f);
}

TEST_F(SunRays, WithoutTheSunLightTheyStartAtHeadingZero)
{
    // The camera's heading differs from 0, so a heading copied from the camera would show.
    placeCamera({0, 10, 0}, {0, 2.0f, 0});
    D3SceneObject* rays = d3t_CreateSunRays();
    ASSERT_NE(rays, nullptr);
    EXPECT_FLOAT_EQ(rays->rotation.y, 0.0f);
    EXPECT_FLOAT_EQ(rays->position.y, 10.0f);
    d3t_RemoveSunRays(rays);
    EXPECT_EQ(d3t_SunRays, nullptr);
}

TEST_F(SunRays, SmoothStep)
{
    const struct {
        // Values outside the range are clamped to its ends. For 0.25 the curve gives 3 * 0.0625 -
        // 2 * 0.015625 = 0.15625.
        float x, y;
    } rows[] = {{-1, 0}, {0, 0}, {0.5f, 0.5f}, {0.25f, 0.15625f}, {1, 1}, {2, 1}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(d3t_SmoothStep(0, 1, r.x), r.y) << r.x;
}

}  // namespace
