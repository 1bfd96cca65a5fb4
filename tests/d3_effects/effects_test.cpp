// Particle effects: blood bursts, the explosion ball, staggered smoke, earth
// clods coming to rest, and the fountain's births.
#include <cmath>

#include "base/timebase.h"
#include "tests/d3_effects/effects_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3_tools/d3t_effects.h"

namespace {

using Effects = EffectsTest;

// Steps a system tick by tick from first until it ends; the last tick stepped, or 0 past limit.
uint32_t runOut(D3ParticleSystem* ps, uint32_t first, uint32_t limit)
{
    // A step that returns 0 has ended its system, so t is the first tick without it. Calling the
    // step directly does not free the system, and the tests go on reading its particles
    // afterwards.
    for (uint32_t t = first; t < first + limit; t++)
        if (!ps->step(ps, t)) return t;
    return 0;
}

TEST_F(Effects, ABloodBurstRenewsTheFirstDeadAndStops)
{
    D3SceneObject* fighter = cube("fighter", {0, 0, 100});
    D3ParticleSystem* ps = d3t_CreateBlood(fighter, 10, 0.25f, 0.1f, 0.14f, 55.0f);
    ASSERT_NE(ps, nullptr);
    // The system has room for 200 particles although the burst is only 10, so a renewal that went
    // on would show up in the counts below.
    EXPECT_EQ(ps->count, 200);
    ASSERT_TRUE(ps->step(ps, 1000));
    EXPECT_EQ(fx_Alive(ps), 10);
    // The burst fills the slots from the front, as each birth takes the first dead one.
    for (int i = 0; i < 10; i++) EXPECT_TRUE(ps->particles[i].flags & D3PAR_ALIVE) << i;
    EXPECT_EQ(ps->dead & 1, 0) << "emission is off after the burst";
    int everAlive = 10;
    uint32_t t = 1001;
    // Goes on tick by tick and keeps the highest number alive at once. Leaving the loop by break
    // is what holds t below 20000.
    for (; t < 20000; t++) {
        if (!ps->step(ps, t)) break;
        int alive = fx_Alive(ps);
        if (alive > everAlive) everAlive = alive;
    }
    EXPECT_LT(t, 20000u) << "the system ends once all are dead";
    EXPECT_EQ(everAlive, 10) << "nothing beyond the burst was born";
    EXPECT_EQ(fx_Alive(ps), 0);
    // A fighter's object going takes its blood with it.
    d3_DisposeObject(fighter);
    EXPECT_EQ(d3_Work.firstSystem, nullptr);
}

TEST_F(Effects, TheExplosionEndsAtItsOffsetsTransparent)
{
    const D3Vector at = {0, 0, 300};
    D3ParticleSystem* ps = d3t_CreateExplosion(nullptr, &at, 30, 120.0f, 80.0f, 20.0f, 60.0f, 60);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(fx_Alive(ps), 30);
    // Created at tick 1000 with a duration of 60, so this is half way and the alpha must lie
    // strictly between its two ends.
    ASSERT_TRUE(ps->step(ps, 1030));
    const D3Particle& p = ps->particles[7];
    EXPECT_GT(p.colour[3], 0);
    EXPECT_LT(p.colour[3], 255);
    EXPECT_FALSE(ps->step(ps, 1060)) << "its duration is over";
    EXPECT_EQ(p.colour[3], 0);
    // Positions are relative to the place of the explosion: the 300 in its z does not appear here,
    // only the particle's own offset, with the lift of 20 added to y.
    EXPECT_NEAR(p.position.x, p.wobble[0], 1e-3f);
    EXPECT_NEAR(p.position.y, p.wobble[1] + 20.0f, 1e-3f) << "lifted";
    EXPECT_NEAR(p.position.z, p.wobble[2], 1e-3f);
    // The size has grown from 60 to 84 by the end.
    EXPECT_FLOAT_EQ(p.size, 60.0f * 1.4f);
}

TEST_F(Effects, TheCoreOfASmallExplosion)
{
    struct Row {
        int count;
        int core;       // a particle of the dense core
        int outer;      // one outside it
    };
    // Particle 2 of 12 lies in the core while particle 1 does not, so the core is not simply the
    // first few. A single particle belongs to the core and leaves no outer one to look at, hence
    // the -1.
    const Row rows[] = {{3, 0, 1}, {1, 0, -1}, {12, 2, 1}};
    for (const Row& r : rows) {
        const D3Vector at = {0, 0, 300};
        D3ParticleSystem* ps = d3t_CreateExplosion(nullptr, &at, r.count, 100.0f, 10.0f, 0.0f, 10.0f, 60);
        ASSERT_NE(ps, nullptr) << r.count;
        auto horizontal = [&](int i) { return std::hypot(ps->particles[i].wobble[0], ps->particles[i].wobble[2]); };
        // The core reaches 0.4 of the radius of 100, and with the margin of 2 the limit is 42.
        // Outer particles must lie beyond 90.
        EXPECT_LT(horizontal(r.core), 0.4f * 100.0f + 2.0f) << r.count;
        if (r.outer >= 0) {
            EXPECT_GT(horizontal(r.outer), 90.0f) << r.count;
        }
        ASSERT_TRUE(ps->step(ps, 1010));
        d3par_Dispose(ps);
    }
}

TEST_F(Effects, SmokeIsBornStaggered)
{
    const D3Vector at = {0, 0, 300};
    const D3Vector drift = {0, 38, 0};
    D3ParticleSystem* ps = d3t_CreateSmoke(nullptr, &at, 5, 15.0f, 50, 100.0f, 150.0f, 140.0f, 35.0f, &drift, 400,
                                           20, 0x3FC0C0C0u);
    ASSERT_NE(ps, nullptr);
    ASSERT_TRUE(ps->step(ps, 1008)) << "particles still to be born keep it";
    EXPECT_TRUE(ps->particles[0].flags & D3PAR_ALIVE);
    EXPECT_FALSE(ps->particles[4].flags & D3PAR_ALIVE) << "not yet born";
    // Births are 20 ticks apart, so particle 4 is due at 1080; at 1008 it was still waiting, and
    // at 1088 it must be there.
    ASSERT_TRUE(ps->step(ps, 1000 + 4 * 20 + 8));
    EXPECT_TRUE(ps->particles[4].flags & D3PAR_ALIVE);
    const uint8_t grey = ps->particles[0].colour[2];
    EXPECT_GE(grey, 0xC0);
    // Read straight after the particle's first live step, while lastUpdate still gives the tick
    // its life is counted from.
    const uint32_t lastBirth = uint32_t(ps->particles[4].lastUpdate);
    // A particle is still alive at an age of exactly 400, so the step first returns 0 one tick
    // later.
    EXPECT_EQ(runOut(ps, 1089, 1000), lastBirth + 400 + 1) << "ends when the last one's time is over";
}

TEST_F(Effects, SmokeWithoutARiseKeepsItsAlphaInRange)
{
    // A start height of 0 and a rise above the height give no peak of their own.
    struct Row {
        float rise, height, spread;
    };
    const Row rows[] = {{100.0f, 0.0f, 0.0f}, {300.0f, 150.0f, 0.0f}, {-50.0f, 20.0f, 0.0f}};
    for (const Row& r : rows) {
        const D3Vector at = {0, 0, 300};
        D3ParticleSystem* ps = d3t_CreateSmoke(nullptr, &at, 2, 15.0f, 0, r.rise, r.height, 140.0f, r.spread,
                                               nullptr, 100, 0, 0);
        ASSERT_NE(ps, nullptr);
        for (uint32_t t = 1000; t < 1120; t += 5) {
            // The result is ignored on purpose: the life of 100 ticks is over before the loop
            // ends, and the values must stay in range beyond that as well.
            ps->step(ps, t);
            for (int i = 0; i < ps->count; i++) {
                EXPECT_LE(ps->particles[i].colour[3], 140) << r.rise << " " << r.height;
                // A division by a zero height would show here as an infinity or a NaN.
                EXPECT_TRUE(std::isfinite(ps->particles[i].position.y));
            }
        }
        d3par_Dispose(ps);
    }
}

TEST_F(Effects, ClodsComeToRestAndFadeOut)
{
    const D3Vector at = {0, 0, 300};
    D3ParticleSystem* ps =
        d3t_CreateEarthClods(nullptr, &at, 30, 5.0f, 2.5f, 1.0f, 3.0f, -3.0f, 4.0f, 7.0f, 8.0f, 0x3FC0C0C0u);
    ASSERT_NE(ps, nullptr);
    ASSERT_TRUE(ps->step(ps, 1000));
    EXPECT_EQ(fx_Alive(ps), 30);
    for (int i = 0; i < 30; i++) {
        const D3Particle& p = ps->particles[i];
        EXPECT_GE(p.wobble[0], 192.0f);
        // The size is 5 with a spread of 2.5 either way, which gives 2.5 to 7.5.
        EXPECT_LE(p.size, 7.5f);
        EXPECT_GE(p.size, 2.5f);
    }
    // Big steps: each clod falls, bounces and lies still before its alpha runs out.
    bool rested = false;
    uint32_t t = 1000;
    for (int k = 0; k < 80 && !rested; k++) {
        t += 3;
        ASSERT_TRUE(ps->step(ps, t));
        for (int i = 0; i < 30; i++) {
            const D3Particle& p = ps->particles[i];
            // Compared with exact zero on all three axes, so a clod that merely slows at the top
            // of a bounce does not count as resting.
            if ((p.flags & D3PAR_ALIVE) && p.velocity.x == 0.0f && p.velocity.y == 0.0f && p.velocity.z == 0.0f) {
                // A resting clod lies on the ground height of -3 passed at creation, neither sunk
                // into it nor hovering.
                EXPECT_FLOAT_EQ(p.position.y, -3.0f);
                rested = true;
            }
        }
    }
    ASSERT_TRUE(rested) << "some clod bounced below 0.2 and lies still";
    // The search starts after t because that tick has been stepped already. A result of 0 means
    // that the system outlived all 2000 ticks.
    EXPECT_NE(runOut(ps, t + 1, 2000), 0u) << "and every clod fades out";
}

TEST_F(Effects, TheFountainNeedsAMeshAndBornsTwoAStep)
{
    const D3Vector centre = {0, 20, 0};
    // The texture exists before the first call, so the null result can only come from the missing
    // object.
    frame_Texture("*drop", 0xffffffffu, 0x2007f);
    EXPECT_EQ(d3t_CreateParticleEffect(nullptr, "*drop", 0, 0, &centre, 50, 0, 5, 2, 7.5f, 0.4f, 1), nullptr);
    D3SceneObject* well = cube("well", {0, 0, 200});
    D3ParticleSystem* ps =
        d3t_CreateParticleEffect(well, "*drop", 1, 0x00204080u, &centre, 50, 0, 5.0f, 2.0f, 7.5f, 0.4f, 1.0f);
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->texture->key & 0x10000) << "flag bit 0 draws additively";
    // The stored height is the centre's y of 20 plus the radius of the parent's mesh.
    EXPECT_FLOAT_EQ(d3t_UserFloat(ps, 1), 20.0f + ps->object.parent->draw->lod[0].stock->radius);
    ASSERT_TRUE(ps->step(ps, 1000));
    EXPECT_EQ(fx_Alive(ps), 2);
    // Colour bytes are stored lowest first: 0x00204080 puts 0x80 in byte 0 and 0x20 in byte 2.
    EXPECT_EQ(ps->particles[0].colour[2], 0x20);
    EXPECT_EQ(ps->particles[0].colour[0], 0x80);
    ASSERT_TRUE(ps->step(ps, 1003));
    // Two more although three ticks have passed: births go by steps, not by elapsed ticks.
    EXPECT_EQ(fx_Alive(ps), 4);
}

}  // namespace
