// Light phases of the day and fog mixing.
#include "tests/d3frame/frame_fixture.h"
#include "units/d3/d3_lightphase.h"
#include "units/d3/d3_view.h"

namespace {

// The presets grow evenly with the phase, so a blend can be read off directly: phase 2 and a
// quarter has radius 225.
class FramePhases : public FrameTest {
protected:
    bool withDevice() const override { return false; }
    // Phase p: intensity 10 (p + 1), radius 100 p, colour (p, 2p, 3p), position (p, 0, 0).
    D3SceneObject* light(const char* name)
    {
        // The light starts with zeros, so whatever a test finds in it later was put there by a
        // blend.
        D3SceneObject* l = frame_Light(name, {0, 0, 0}, 0, 0, 0, {});
        for (int p = 0; p < 7; p++) {
            D3LightPresetSlot& s = l->light->presets[p];
            s.intensity = 10.0f * float(p + 1);
            s.radius = 100.0f * float(p);
            s.falloff = 1.0f;
            s.colour = {float(p), 2.0f * float(p), 3.0f * float(p)};
            s.position = {float(p), 0, 0};
        }
        return l;
    }
};

TEST_F(FramePhases, BlendsBetweenAPhaseAndTheNext)
{
    D3SceneObject* l = light("lamp");
    for (int p = 0; p < 7; p++) {
        for (int c = 0; c < 3; c++) {
            d3_Work.presets[p].ambient[c] = 10.0f * float(p);
            d3_Work.presets[p].second[c] = float(p);
        }
        // Red is 10p and blue is p, with the fourth byte left at 0 in every preset.
        for (int e = 0; e < 6; e++) d3_Work.presets[p].fog[e] = {0x000a0000u * uint32_t(p) + uint32_t(p), 100.0f * float(p), 1000.0f * float(p)};
    }
    // Only the fourth byte is set, so the check at the end can tell whether blending keeps it.
    d3_Work.fog[0].colour = 0xab000000u;
    struct Case {
        int phase;
        float fraction, scale;
        float intensity, radius, x, ambient, fogEnd;
    } cases[] = {
        {2, 0.0f, 1.0f, 30.0f, 200.0f, 2.0f, 20.0f, 2000.0f},    // exactly the phase's preset
        {2, 0.0f, 0.5f, 30.0f, 200.0f, 2.0f, 10.0f, 2000.0f},    // scaled ambient
        {2, 0.25f, 1.0f, 32.5f, 225.0f, 2.25f, 22.5f, 2250.0f},
        {2, 1.0f, 1.0f, 40.0f, 300.0f, 3.0f, 30.0f, 3000.0f},    // the start of the next phase
        {6, 0.5f, 1.0f, 40.0f, 300.0f, 3.0f, 30.0f, 3000.0f},    // towards phase 0 (the lamp: 6 + 0.5)
    };
    for (const Case& c : cases) {
        ASSERT_EQ(d3_BlendLightPreset(c.phase, c.fraction, c.scale, 0), 1);
        if (c.phase != 6) {
            EXPECT_FLOAT_EQ(l->extra2.y, c.intensity) << c.phase << " " << c.fraction;
            EXPECT_FLOAT_EQ(l->extra2.x, c.radius);
            EXPECT_FLOAT_EQ(l->position.x, c.x);
            EXPECT_FLOAT_EQ(d3_Work.ambient[1], c.ambient);
            EXPECT_FLOAT_EQ(d3_Work.fog[3].end, c.fogEnd);
        } else {
            // Phase 6 is followed by phase 0, so half way the lamp's intensity lies between 70 and
            // 10, which is 40. Ambient goes from 60 to 0 in the same way and gives 30.
            EXPECT_FLOAT_EQ(l->extra2.y, 0.5f * 70.0f + 0.5f * 10.0f);
            EXPECT_FLOAT_EQ(d3_Work.ambient[0], 30.0f);
        }
        // The phase passed in is remembered, even at fraction 1, where the values are already
        // those of the next one.
        EXPECT_EQ(d3_LastLightPhase, c.phase);
    }
    // Fog colours blend per channel and keep their fourth byte.
    d3_BlendLightPreset(1, 0.5f, 1.0f, 0);
    // Half way from phase 1 to 2, red is (10 + 20) / 2 = 15, or 0x0f, and blue is 1.5, cut to 1.
    EXPECT_EQ(d3_Work.fog[0].colour, 0xab000000u | 0x000f0000u | 1u);
}

TEST_F(FramePhases, DarkPhasesSwitchHalfWayUnlessItCastsShadows)
{
    D3SceneObject* lamp = light("lamp");
    D3SceneObject* caster = light("sCaster");
    // Phase 3 is made dark for both lights, while phase 2 keeps its intensity of 30.
    lamp->light->presets[3].intensity = caster->light->presets[3].intensity = 0.0f;
    struct Case {
        // The lamp holds 30 until the fraction reaches 0.5 and is then 0. The caster fades
        // steadily: at 0.49 it has 30 * 0.51 = 15.3 and at 0.9 it has 3.
        float fraction, lamp, caster;
    } cases[] = {{0.0f, 30.0f, 30.0f}, {0.49f, 30.0f, 30.0f * 0.51f}, {0.5f, 0.0f, 15.0f}, {0.9f, 0.0f, 3.0f}};
    for (const Case& c : cases) {
        ASSERT_EQ(d3_BlendLightPreset(2, c.fraction, 1.0f, 0), 1);
        EXPECT_FLOAT_EQ(lamp->extra2.y, c.lamp) << c.fraction;
        EXPECT_NEAR(caster->extra2.y, c.caster, 1e-4) << c.fraction;
    }
    // A phase offset of -1.5 at phase 0 and fraction 0.2 blends from phase 6 on.
    lamp->light->phaseOffset = -1.5f;
    ASSERT_EQ(d3_BlendLight(lamp, 0, 0.2f), 1);
    EXPECT_FLOAT_EQ(lamp->extra2.x, 1.3f * 600.0f - 0.3f * 0.0f);
    lamp->light->phaseOffset = 0.5f;
    ASSERT_EQ(d3_BlendLight(lamp, 4, 0.75f), 1);   // 1.25: phase 5 a quarter on
    // The offset is counted in phases: a quarter of the way from radius 500 to 600 is 525.
    EXPECT_FLOAT_EQ(lamp->extra2.x, 525.0f);
}

TEST_F(FramePhases, RefusalsChangeNothing)
{
    D3SceneObject* l = light("lamp");
    // A valid blend first, so there are a known intensity and last phase which the refused calls
    // must leave as they are.
    ASSERT_EQ(d3_BlendLightPreset(1, 0.0f, 1.0f, 0), 1);
    D3SceneObject* cam = d3_ActiveCamera;
    const float before = l->extra2.y;
    // Phases run from 0 to 6 and fractions from 0 to 1, both ends included; each row steps just
    // outside one of these limits.
    struct Case {
        int phase;
        float fraction;
    } cases[] = {{7, 0.0f}, {-1, 0.0f}, {2, -0.1f}, {2, 1.1f}};
    for (const Case& c : cases) {
        EXPECT_EQ(d3_BlendLightPreset(c.phase, c.fraction, 1.0f, 0), 0) << c.phase << " " << c.fraction;
        EXPECT_EQ(d3_BlendLight(l, c.phase, c.fraction), 0);
    }
    EXPECT_EQ(d3_BlendLight(nullptr, 1, 0.0f), 0);
    EXPECT_EQ(d3_BlendLight(cam, 1, 0.0f), 0) << "not a light";
    EXPECT_FLOAT_EQ(l->extra2.y, before);
    EXPECT_EQ(d3_LastLightPhase, 1);
    // These arguments are fog entries, not phases, and there are six of them, so 6 is already out
    // of range.
    EXPECT_EQ(d3_MixLightPresets(6, 0, 0.5f), 0);
    EXPECT_EQ(d3_MixLightPresets(0, 1, 1.5f), 0);
}

TEST_F(FramePhases, FogMixedFromTwoEntries)
{
    d3_Work.fog[1] = {0x00102030u, 1000.0f, 3000.0f};
    d3_Work.fog[4] = {0x00305070u, 2000.0f, 5000.0f};
    // Scales both fog distances. It is global, hence the reset to 1 at the end of the test.
    d3_FogScale = 0.5f;
    ASSERT_EQ(d3_MixLightPresets(1, 4, 0.5f), 1);
    // Each channel is averaged by itself: 0x10 and 0x30 give 0x20, 0x20 and 0x50 give 0x38, 0x30
    // and 0x70 give 0x50.
    EXPECT_EQ(d3_Work.fogColour & 0xffffffu, 0x00203850u);
    // The start is the mean of 1000 and 2000, halved by the scale; the end is 4000 halved.
    EXPECT_FLOAT_EQ(d3_Work.fogStart, 750.0f);
    EXPECT_FLOAT_EQ(d3_Work.fogEnd, 2000.0f);
    EXPECT_TRUE(d3_FogState.on);
    EXPECT_FLOAT_EQ(d3_View.farZ, 2000.0f) << "the far plane follows the fog end";
    EXPECT_EQ(d3_LastFogEntry, 1);
    // An entry whose start equals its end switches fog off and gives the far plane back.
    d3_Work.fog[2] = {0, 800.0f, 800.0f};
    // Mixing an entry with itself keeps its distances equal; after scaling, both are 400.
    ASSERT_EQ(d3_MixLightPresets(2, 2, 0.0f), 1);
    EXPECT_FALSE(d3_FogState.on);
    EXPECT_FLOAT_EQ(d3_View.farZ, 12000.0f);
    d3_FogScale = 1.0f;
}

}  // namespace
