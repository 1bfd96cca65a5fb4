// The engine on a recording device (or a GL one) with the weather buffers open,
// a fixed random seed and the tick at 1000; helpers for particle systems whose
// particles stay as a test sets them.
#pragma once
#include <cstdint>

#include "tests/d3frame/frame_fixture.h"
#include "units/d3/d3_particles.h"

// Before and after the suites' own set-up: the device's present parameters for a
// reset, the weather buffers, the display font a reset makes (released again).
void fx_Prepare();
void fx_Finish();

class EffectsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        fx_Prepare();
    }
    void TearDown() override
    {
        fx_Finish();
        FrameTest::TearDown();
    }
};

// A system of n particles, each alive with the size and alpha given, kept so by its step.
D3ParticleSystem* fx_StillSystem(int n, float size, uint8_t alpha, const char* texture = "*spark");
// Sizes and alphas may be set per particle after creation; the step keeps them.
int fx_StillStep(D3ParticleSystem* system, uint32_t tick);
// Draws every particle system of the current universe in a device scene of its own.
void fx_DrawParticles();
// Alive particles of a system.
int fx_Alive(const D3ParticleSystem* system);
