// Particle systems: creation limits, the built-in behaviours' spawning, bursts,
// long pauses, and the drawing through the shared buffer.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/timebase.h"
#include "tests/d3_effects/effects_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"

namespace {

class Particles : public EffectsTest {
protected:
    struct Draw {
        uint32_t start, count;
    };
    static void onDraw(void* user, D8Device*, D8PrimitiveType type, uint32_t start, uint32_t primitives, bool)
    {
        // Other primitives of the scene are left out. In a point list each primitive is one
        // vertex, so the count is also the number of particles sent.
        if (type == D8PT_POINTLIST) static_cast<std::vector<Draw>*>(user)->push_back({start, primitives});
    }
    void record() { d3d_Device->SetDrawHook(onDraw, &draws_); }
    void TearDown() override
    {
        // The hook holds a pointer to draws_, so it is taken off while the device still exists and
        // before this object goes.
        d3d_Device->SetDrawHook(nullptr, nullptr);
        EffectsTest::TearDown();
    }
    // A spray with a life of lifeEnd ticks and full alpha from the start.
    static D3ParticleParams spray(int lifeEnd)
    {
        D3ParticleParams p;
        // Fields that a test does not set are zero, which here means no fade-in, no burst and no
        // flags.
        std::memset(&p, 0, sizeof p);
        p.kind = D3PAR_SPRAY;
        p.spawn[0] = 1.0f;
        p.spawn[1] = 5.0f;
        p.direction = {0.0f, 0.0f, 0.5f};
        p.baseAlpha = 255.0f;
        // Full alpha lasts as long as the life itself, so there is no fade-out to disturb the
        // counts.
        p.fullAlphaEnd = lifeEnd;
        p.lifeEnd = lifeEnd;
        return p;
    }
    D3ParticleSystem* kind(const D3ParticleParams& p, int count)
    {
        frame_Texture("*spark", 0xffffffffu, 0xff);
        const D3Vector at = {0.0f, 0.0f, 100.0f};
        return d3par_CreateKind(nullptr, &at, count, "*spark", 0xff, 2.0f, &p);
    }
    std::vector<Draw> draws_;
};

int refuse(D3ParticleSystem*, uint32_t) { return 0; }

TEST_F(Particles, CreationLimits)
{
    frame_Texture("*spark", 0xffffffffu, 0xff);
    struct Row {
        int count;
        float size;
        int made;       // 0: refused
    };
    // The shared buffer holds 4096 points: that count passes unchanged and 5000 is cut to it.
    // Counts and sizes of zero or less are refused.
    const Row rows[] = {{0, 1.0f, 0}, {-3, 1.0f, 0}, {10, 0.0f, 0}, {10, -1.0f, 0}, {10, 1.0f, 10},
                        {4096, 1.0f, 4096}, {5000, 1.0f, 4096}};
    for (const Row& r : rows) {
        D3ParticleSystem* ps = d3par_Create(r.count, "*spark", 0xff, r.size, nullptr, fx_StillStep);
        if (!r.made) {
            EXPECT_EQ(ps, nullptr) << r.count << " " << r.size;
            continue;
        }
        ASSERT_NE(ps, nullptr) << r.count;
        EXPECT_EQ(ps->count, r.made) << "a count above the shared buffer is clamped";
        // The last particle is checked to show that the initial values reach the end of the
        // clamped array.
        EXPECT_EQ(ps->particles[ps->count - 1].colour[3], 255);
        d3par_Dispose(ps);
    }
    D3ParticleParams p = spray(10);
    p.kind = 3;
    EXPECT_EQ(kind(p, 10), nullptr) << "an unknown kind";
    // Covers both sides: refused creations linked nothing, and the disposed systems were unlinked.
    EXPECT_EQ(d3_Work.firstSystem, nullptr);
}

TEST_F(Particles, AFirstStepThatRefusesDisposesBeforeDrawing)
{
    frame_Texture("*spark", 0xffffffffu, 0xff);
    D3ParticleSystem* a = d3par_Create(10, "*spark", 0xff, 1.0f, nullptr, refuse);
    D3ParticleSystem* b = fx_StillSystem(5, 1.0f, 255);
    ASSERT_TRUE(a && b);
    record();
    fx_DrawParticles();
    // Drawing steps each system first; a returns 0, is disposed in the middle of the walk, and the
    // walk must still reach b.
    EXPECT_EQ(d3_Work.firstSystem, b) << "the refusing system is gone, its successor drawn";
    // With a gone b heads the list, so its back link must have been cleared.
    EXPECT_EQ(b->prev, nullptr);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].count, 5u);
}

TEST_F(Particles, AFiniteBurstSpawnsOnceAndEnds)
{
    D3ParticleParams p = spray(10);
    p.flags = D3PAR_BURST;
    p.burstFraction = 0.25f;
    p.flags2 = D3PAR_FINITE;
    D3ParticleSystem* ps = kind(p, 100);
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->params.flags2 & D3PAR_BURSTOK);
    ASSERT_TRUE(ps->step(ps, 1000));
    // A quarter of 100 particles.
    EXPECT_EQ(fx_Alive(ps), 25) << "the burst fraction of the particles";
    for (uint32_t t = 1001; t < 1010; t++) ASSERT_TRUE(ps->step(ps, t));
    EXPECT_EQ(fx_Alive(ps), 25) << "no spawn after the first step";
    // Born at 1000 with a life of 10, they live through 1009 and die at 1010.
    EXPECT_FALSE(ps->step(ps, 1010)) << "all 25 died at the end of their life";
    // Only particles that lived and died are counted, not the 75 that were never born.
    EXPECT_EQ(ps->dead, 25);
}

TEST_F(Particles, ABurstWithoutFiniteSpawnsNothing)
{
    D3ParticleParams p = spray(10);
    p.flags = D3PAR_BURST;
    p.burstFraction = 1.0f;
    D3ParticleSystem* ps = kind(p, 50);
    ASSERT_NE(ps, nullptr);
    // Nothing is ever born, yet the step keeps returning true: only a finite system ends for lack
    // of particles.
    for (uint32_t t = 1000; t < 1020; t++) ASSERT_TRUE(ps->step(ps, t));
    EXPECT_EQ(fx_Alive(ps), 0);
    // Without burst mode the same system keeps its count alive.
    ps->params.flags = 0;
    ASSERT_TRUE(ps->step(ps, 1020));
    // All 50 are born in a single step, as the spawning fills every dead slot.
    EXPECT_EQ(fx_Alive(ps), 50);
}

TEST_F(Particles, ALongPauseNeitherAgesNorMoves)
{
    D3ParticleParams p = spray(100);
    p.fadeInEnd = 10;
    p.fullAlphaEnd = 20;
    D3ParticleSystem* ps = kind(p, 4);
    ASSERT_NE(ps, nullptr);
    ASSERT_TRUE(ps->step(ps, 1000));
    ASSERT_TRUE(ps->step(ps, 1005));
    // A copy, because the step changes the particle in place; the later view is a reference.
    const D3Particle before = ps->particles[0];
    // At age 5 of a fade-in of 10 the alpha is 255 * 5 / 10 = 127.5, cut to 127.
    EXPECT_EQ(before.colour[3], 127) << "half way through the fade-in";
    ASSERT_TRUE(ps->step(ps, 1300));
    const D3Particle& after = ps->particles[0];
    EXPECT_FLOAT_EQ(after.base.x, before.base.x);
    EXPECT_FLOAT_EQ(after.base.z, before.base.z);
    // The gap of 295 ticks is added to the birth tick, so the age is still 5 and the alpha stays
    // the same.
    EXPECT_EQ(1300 - after.birth, 1005 - before.birth) << "the remaining life is unchanged";
    EXPECT_EQ(after.colour[3], 127);
    // A short gap moves it on.
    ASSERT_TRUE(ps->step(ps, 1310));
    EXPECT_NE(ps->particles[0].base.z, before.base.z);
}

TEST_F(Particles, StreamAndBoxStartWhereTheirKindSays)
{
    D3ParticleParams p = spray(1000);
    p.kind = D3PAR_STREAM;
    p.spawn[0] = 0.0f;      // from the origin
    p.spawn[1] = 10.0f;
    p.spawn[2] = 40.0f;
    D3ParticleSystem* stream = kind(p, 20);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->step(stream, 1000));
    for (int i = 0; i < 20; i++) {
        const D3Particle& q = stream->particles[i];
        EXPECT_FLOAT_EQ(q.base.x, 0.0f);
        EXPECT_GT(q.velocity.z, 0.0f) << "up the stream's height";
    }
    p.kind = D3PAR_BOX;
    p.spawn[0] = 3.0f;
    p.spawn[1] = 4.0f;
    p.spawn[2] = 5.0f;
    D3ParticleSystem* box = kind(p, 200);
    ASSERT_TRUE(box->step(box, 1000));
    for (int i = 0; i < 200; i++) {
        const D3Particle& q = box->particles[i];
        // For a box the spawn values are half extents: 3 allows x from -3 to 3.
        EXPECT_LE(std::fabs(q.base.x), 3.0f);
        EXPECT_LE(std::fabs(q.base.y), 4.0f);
        EXPECT_LE(std::fabs(q.base.z), 5.0f);
        EXPECT_EQ(q.colour[3], 0) << "drawn from its next step on";
    }
}

TEST_F(Particles, TwoSystemsOf3000WrapTheBuffer)
{
    D3ParticleSystem* a = fx_StillSystem(3000, 1.0f, 255);
    D3ParticleSystem* b = fx_StillSystem(3000, 1.0f, 255);
    ASSERT_TRUE(a && b);
    // Particles with alpha 0 are not written to the buffer, so the second batch has 2900 points.
    for (int i = 0; i < 100; i++) b->particles[i].colour[3] = 0;   // not sent
    record();
    fx_DrawParticles();
    ASSERT_EQ(draws_.size(), 2u);
    EXPECT_EQ(draws_[0].start, 0u);
    EXPECT_EQ(draws_[0].count, 3000u);
    // After the first 3000 only 1096 places are left of 4096, too few for 2900, so the batch
    // begins at 0 again instead of being split.
    EXPECT_EQ(draws_[1].start, 0u) << "the second batch starts the buffer again";
    EXPECT_EQ(draws_[1].count, 2900u);
    EXPECT_EQ(d3par_WritePosition(), 2900);
    EXPECT_EQ(d3par_Stats.points, 5900u);
}

TEST_F(Particles, BatchesBySizeAndColour)
{
    D3ParticleSystem* ps = fx_StillSystem(3, 2.0f, 200);
    ASSERT_NE(ps, nullptr);
    ps->particles[1].size = 4.0f;
    ps->particles[2].size = 9.0f;
    record();
    fx_DrawParticles();
    ASSERT_EQ(draws_.size(), 1u);
    uint32_t v = 0;
    d3d_Device->GetRenderState(D8RS_PointSize, &v);
    // (2 + 4 + 9) / 3 = 5.
    EXPECT_FLOAT_EQ(d8_U2F(v), 5.0f) << "without a size per vertex the batch takes the average";
    // With a size per vertex each point carries its own, 20-byte vertices.
    dd_Caps.FVFCaps |= D8FVFCAPS_PSIZE;
    // The vertex layout is chosen when the buffer is made, so a changed capability takes effect
    // only after this call.
    d3par_RestoreBuffer();
    D8VertexBuffer* vb = d3par_Buffer();
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->Fvf(), 0x62u);
    fx_DrawParticles();
    float size;
    // Position takes 12 bytes, then come size and colour with 4 each; this reads the size of the
    // third particle. The colour of the first sits at byte 16.
    std::memcpy(&size, vb->Data() + 20 * 2 + 12, 4);
    EXPECT_FLOAT_EQ(size, 9.0f);
    uint32_t colour;
    std::memcpy(&colour, vb->Data() + 16, 4);
    EXPECT_EQ(colour, 0xC8FFFFFFu) << "the particle's colour with its alpha byte";
    // Puts the capability and the buffer's layout back, so that the change does not reach beyond
    // this test.
    dd_Caps.FVFCaps &= ~D8FVFCAPS_PSIZE;
    d3par_RestoreBuffer();
}

TEST_F(Particles, AdditiveTexturesScaleTheColourByAlpha)
{
    frame_Texture("*glow", 0xffffffffu, 0x100ff);
    D3ParticleSystem* ps = d3par_Create(1, "*glow", 0x100ff, 1.0f, nullptr, fx_StillStep);
    ASSERT_NE(ps, nullptr);
    D3Particle& p = ps->particles[0];
    p.flags |= D3PAR_ALIVE;
    const uint8_t colour[4] = {200, 100, 50, 128};
    std::memcpy(p.colour, colour, 4);
    fx_DrawParticles();
    uint32_t c;
    // Without a size in the vertex the colour follows the position directly, at byte 12.
    std::memcpy(&c, d3par_Buffer()->Data() + 12, 4);
    // Alpha 128 is about half, so 200, 100 and 50 become 100, 50 and 25, while the alpha itself
    // stays. Byte 0 of the particle's colour ends up lowest in the word.
    EXPECT_EQ(c, (128u << 24) | (25u << 16) | (50u << 8) | 100u);
}

}  // namespace
