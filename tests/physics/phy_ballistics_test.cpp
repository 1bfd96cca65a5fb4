// Ball bodies, launch, scatter, the flight step on a small ground, aiming, and
// received shots that carry bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "cutscenes/phy_ballistics.h"
#include "cutscenes/phy_wind.h"
#include "cutscenes/phy_wind_state.h"
#include "tests/physics/phy_fixture.h"
#include "world/gm_time.h"

namespace {

BallisticShot launched(D3Vector at = {1600.0f, 1500.0f, 1600.0f}, D3Vector dir = {1.0f, 0.0f, 0.0f},
                       float force = 2000.0f)
{
    BallisticShot s;
    std::memset(&s, 0xAB, sizeof s);
    phy_LaunchProjectile(&s, &at, &dir, force, 0.06f, 7874.0f);
    return s;
}

// Sets the current wind's speed through the tables: one hour, no swing.
void windOf(float speed)
{
    phy_ResetWind();
    Jetzt = GameTime{0, 6, 0, 0};
    phy_Wind.hour = 6;
    phy_Wind.dirX[6] = 1.0f;
    phy_Wind.base[6] = speed;
    phy_UpdateWind();
}

}  // namespace

TEST(PhyBallistics, BodyLaunchAndWind)
{
    BallisticBody b{};
    ASSERT_EQ(phy_InitBall(7874.0f, 0.06f, &b), 1);
    EXPECT_NEAR(b.mass, 7.1242f, 1e-3f);
    EXPECT_NEAR(b.area, 0.022619f, 1e-6f);
    float v[2];
    phy_AccelFromForce(2000.0f, 4000.0f, &b, v);
    EXPECT_NEAR(v[0], 28.073f, 1e-3f);
    EXPECT_NEAR(v[1], 2.0f * v[0], 1e-3f);
    const BallisticBody kept = b;
    EXPECT_EQ(phy_InitBall(-1.0f, 0.06f, &b), 0);
    EXPECT_EQ(phy_InitBall(7874.0f, -0.06f, &b), 0);
    EXPECT_EQ(std::memcmp(&b, &kept, sizeof b), 0);

    // Wind above 60 is taken as 60, a negative speed as none.
    const struct {
        float speed, used;
    } winds[] = {{75.0f, 60.0f}, {-4.0f, 0.0f}, {20.0f, 20.0f}};
    for (const auto& w : winds) {
        windOf(w.speed);
        phy_SetTick(500);
        const BallisticShot s = launched();
        EXPECT_EQ(s.windSpeed, w.used);
        EXPECT_EQ(s.wind.x, w.used);
        EXPECT_EQ(s.wind.z, 0.0f);
        EXPECT_NEAR(s.launchSpeed, 28.073f, 1e-3f);
        EXPECT_EQ(s.speed, s.launchSpeed);
        EXPECT_EQ(s.velocity.x, s.launchSpeed);
        EXPECT_EQ(s.state, PHY_SHOT_FLYING);
        EXPECT_EQ(s.stepTick, 500);
        EXPECT_EQ(s.steps, 0u);
        EXPECT_EQ(s.reserved44 | s.reserved60, 0u);
        EXPECT_EQ(s.position.y, 1500.0f);
    }
    phy_ResetWind();
}

TEST(PhyBallistics, ScatterOnlyBeforeTheFirstStep)
{
    PhyGround g;
    phy_SetTick(10);
    BallisticShot s = launched();
    const D3Vector u = {0.0f, 0.0f, 1.0f}, w = {0.0f, 1.0f, 0.0f};
    ASSERT_EQ(phy_ScatterProjectile(&s, 0.01f, &u, 0.0f, &w, 0.1f), 1);
    // The up axis carries its 1 even without spread; the speed factor lies in 0.9..1.05.
    EXPECT_GE(s.launchVelocity.y, 1.0f);
    EXPECT_EQ(s.velocity.y, s.launchVelocity.y);
    EXPECT_EQ(s.speed, s.launchSpeed);
    EXPECT_GE(s.launchSpeed, 0.9f * 28.07f);
    EXPECT_LE(s.launchSpeed, 1.05f * 28.08f);

    phy_SetTick(11);
    ASSERT_EQ(phy_StepProjectileA(&s), 1);
    const BallisticShot stepped = s;
    EXPECT_EQ(phy_ScatterProjectile(&s, 0.5f, &u, 0.5f, &w, 0.5f), 0);
    EXPECT_EQ(std::memcmp(&s, &stepped, sizeof s), 0);
}

TEST(PhyBallistics, FlightStepsOncePerTickAndLandsAfterFiftySteps)
{
    PhyGround g;
    phy_SetTick(100);
    BallisticShot s = launched();
    s.wind = {0.0f, 0.0f, 0.0f};
    s.velocity = {40.0f, 0.0f, 0.0f};
    phy_SetTick(101);
    ASSERT_EQ(phy_StepProjectileA(&s), 1);
    // The velocity term points along the motion.
    EXPECT_GT(s.velocity.x, 40.0f);
    EXPECT_EQ(s.steps, 1u);
    EXPECT_EQ(s.stepTick, 101);
    // A second call in the same tick makes no step.
    const BallisticShot once = s;
    ASSERT_EQ(phy_StepProjectileA(&s), 1);
    EXPECT_EQ(std::memcmp(&s, &once, sizeof s), 0);
    // A step tick ahead of the local tick waits.
    s.stepTick = 200;
    EXPECT_EQ(phy_StepProjectileB(&s), 1);
    EXPECT_EQ(s.steps, 1u);

    // Under the ground from the start: the first 50 steps fly on, the 51st lands.
    BallisticShot low = launched({1600.0f, -400.0f, 1600.0f}, {0.0f, 1.0f, 0.0f}, 10.0f);
    low.wind = {0.0f, 0.0f, 0.0f};
    phy_SetTick(uint32_t(low.stepTick) + 50);
    EXPECT_EQ(phy_StepProjectileA(&low), 1);
    EXPECT_EQ(low.state, PHY_SHOT_FLYING);
    EXPECT_EQ(low.steps, 50u);
    phy_SetTick(uint32_t(low.stepTick) + 5);
    EXPECT_EQ(phy_StepProjectileA(&low), 0);
    EXPECT_EQ(low.state, PHY_SHOT_LANDED);
    EXPECT_EQ(low.steps, 51u);
    const D3Vector v = low.velocity;
    EXPECT_EQ(low.energy, 0.5f * low.mass * (v.x * v.x + v.y * v.y + v.z * v.z));
    EXPECT_EQ(phy_StepProjectileA(&low), 0);

    // The slow step goes half the way of the normal one.
    BallisticShot a = launched(), b = launched();
    a.wind = b.wind = {0.0f, 0.0f, 0.0f};
    phy_SetTick(uint32_t(a.stepTick) + 1);
    phy_StepProjectileA(&a);
    phy_StepProjectileB(&b);
    EXPECT_NEAR(b.position.x - 1600.0f, 0.5f * (a.position.x - 1600.0f), 0.05f);
}

TEST(PhyBallistics, ShotsOffTheMapOrWithBadValuesAreLost)
{
    PhyGround g;
    phy_SetTick(1000);
    // Off the map at the start of a call, and flying off it within one call.
    BallisticShot off = launched({-250.0f, 1500.0f, 1600.0f});
    off.energy = 5.0f;
    EXPECT_EQ(phy_StepProjectileA(&off), 0);
    EXPECT_EQ(off.state, PHY_SHOT_LOST);
    EXPECT_EQ(off.energy, 0.0f);
    BallisticShot away = launched({3150.0f, 3000.0f, 1600.0f}, {1.0f, 0.0f, 0.0f}, 20000.0f);
    phy_SetTick(uint32_t(away.stepTick) + 40);
    EXPECT_EQ(phy_StepProjectileA(&away), 0);
    EXPECT_EQ(away.state, PHY_SHOT_LOST);
    EXPECT_LT(away.steps, 40u);

    // Received shots: NaN, infinities, an unknown state are lost; a step tick far
    // behind is re-based to the local tick and the shot flies on.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        size_t at;
        float value;
    } bad[] = {{"velocity", 16, nan}, {"position", 48, inf}, {"position", 52, -inf}, {"wind", 64, nan},
               {"mass", 84, nan}, {"mass", 84, 0.0f}, {"area", 80, inf}};
    for (const auto& c : bad) {
        BallisticShot s = launched();
        std::memcpy(reinterpret_cast<uint8_t*>(&s) + c.at, &c.value, 4);
        EXPECT_EQ(phy_ReceiveShot(&s), 0) << c.what;
        EXPECT_EQ(s.state, PHY_SHOT_LOST) << c.what;
        EXPECT_EQ(s.energy, 0.0f) << c.what;
    }
    BallisticShot seven = launched();
    seven.state = 7;
    EXPECT_EQ(phy_ReceiveShot(&seven), 0);
    EXPECT_EQ(seven.state, PHY_SHOT_LOST);
    BallisticShot landed = launched();
    landed.state = PHY_SHOT_LANDED;
    EXPECT_EQ(phy_ReceiveShot(&landed), 0);
    EXPECT_EQ(landed.state, PHY_SHOT_LANDED);

    phy_SetTick(0x80000010u);
    BallisticShot behind = launched();
    behind.stepTick = 0x10;
    ASSERT_EQ(phy_ReceiveShot(&behind), 1);
    EXPECT_EQ(behind.stepTick, int32_t(0x80000010u));
    phy_SetTick(0x80000013u);
    EXPECT_EQ(phy_StepProjectileA(&behind), 1);
    EXPECT_EQ(behind.steps, 3u);

    // Not through the receiver: a shot at infinity is lost at its first step, without
    // reaching the grid's arithmetic.
    BallisticShot far = launched();
    far.position.x = inf;
    EXPECT_EQ(phy_StepProjectileA(&far), 0);
    EXPECT_EQ(far.state, PHY_SHOT_LOST);
}

TEST(PhyBallistics, GroundTestMarchesLongStepsAndFindsNoGroundOffTheMap)
{
    PhyGround g;
    int cx = -1, cz = -1;
    // Short step: the clearance over the ground decides.
    D3Vector from = {1000.0f, 500.0f, 1000.0f}, to = {1100.0f, 50.0f, 1000.0f};
    EXPECT_EQ(phy_GroundHit(&g.map, &from, &to, 5, 5, &cx, &cz), 1);
    EXPECT_EQ(cx, 5);
    to = {1100.0f, 400.0f, 1000.0f};
    EXPECT_EQ(phy_GroundHit(&g.map, &from, &to, 5, 5, &cx, &cz), 0);
    // A long step down into the ground: the march stops at the first sample under it.
    from = {300.0f, 1000.0f, 300.0f};
    to = {2900.0f, -1000.0f, 300.0f};
    ASSERT_EQ(phy_GroundHit(&g.map, &from, &to, 1, 1, &cx, &cz), 1);
    EXPECT_LT(to.x, 2900.0f);
    EXPECT_GT(to.y, -1000.0f);
    // A sample off the map gives no ground.
    to = {-5000.0f, -1000.0f, 300.0f};
    EXPECT_EQ(phy_GroundHit(&g.map, &from, &to, 1, 1, &cx, &cz), 0);
}

TEST(PhyBallistics, AimingSearch)
{
    const float g = 9.81f;
    const float limits[4] = {10.0f, 60.0f, -0.2617994f, 0.7853982f};
    float e = 0, yaw = 0, v = 0;
    D3Vector dir{}, up{}, side{};
    // Level target 40 m off along +x: the fall time is the root of 2 apex / g.
    D3Vector from = {0.0f, 100.0f, 0.0f}, to = {40.0f / 0.0254f, 100.0f, 0.0f};
    ASSERT_EQ(phy_AimSolution(&from, &to, limits, &e, &yaw, &v, &dir, &up, &side), 0);
    const float apex = v * v * std::sin(e) * std::sin(e) / (2.0f * g);
    const float t = v * std::sin(e) / g + std::sqrt(2.0f * apex / g);
    EXPECT_LE(std::fabs(v * std::cos(e) * t - 40.0f), 2.5f);
    EXPECT_NEAR(dir.x, std::cos(e), 1e-6f);
    EXPECT_NEAR(dir.y, std::sin(e), 1e-6f);
    EXPECT_NEAR(up.x * dir.x + up.y * dir.y + up.z * dir.z, 0.0f, 1e-6f);
    EXPECT_NEAR(side.z, 1.0f, 1e-5f);    // direction x up
    EXPECT_NEAR(std::fabs(yaw), 1.5707964f, 1e-5f);

    // Out of reach: -1, with the yaw written.
    yaw = 99.0f;
    to = {0.0f, 100.0f, 5000.0f / 0.0254f};
    EXPECT_EQ(phy_AimSolution(&from, &to, limits, &e, &yaw, &v, &dir, &up, &side), -1);
    EXPECT_NEAR(yaw, 0.0f, 1e-6f);

    // A target far above every apex: too short on every candidate, never a NaN range.
    to = {30.0f / 0.0254f, 100.0f + 500.0f / 0.0254f, 0.0f};
    EXPECT_EQ(phy_AimSolution(&from, &to, limits, &e, &yaw, &v, &dir, &up, &side), -1);
    // Above the first candidate's apex but within reach: the search climbs to it.
    to = {20.0f / 0.0254f, 100.0f + 5.0f / 0.0254f, 0.0f};
    const float low[4] = {10.0f, 40.0f, -0.2617994f, 0.7853982f};
    ASSERT_EQ(phy_AimSolution(&from, &to, low, &e, &yaw, &v, &dir, &up, &side), 0);
    EXPECT_GE(v * v * std::sin(e) * std::sin(e) / (2.0f * g), 5.0f);
}
