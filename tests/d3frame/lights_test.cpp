// Lights: collection, flicker and the choice of the device slots per object.
#include <vector>

#include "base/display.h"
#include "base/timebase.h"
#include "tests/d3frame/frame_fixture.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

// The fixture keeps nine view-space sample points in s, the eight corners of a box and then its
// centre, which samplesAt fills and d3l_SelectLights reads. A test collects the lights, sets the
// samples, selects, and then asks chosen for the outcome.
class FrameLights : public FrameTest {
protected:
    // Samples of a 20-unit box around a view-space centre.
    void samplesAt(D3Vector c)
    {
        // Bits 0, 1 and 2 of the index pick the side in x, y and z: i = 5 gives +10, -10, +10.
        for (int i = 0; i < 8; i++)
            s[i] = {c.x + ((i & 1) ? 10.f : -10.f), c.y + ((i & 2) ? 10.f : -10.f), c.z + ((i & 4) ? 10.f : -10.f)};
        // The centre must come last, because the selection measures it differently from the
        // corners.
        s[8] = c;
    }
    // Returns the lights in slot order, so that callers can check the ranking too. On the way it
    // holds the enable state of the device against d3l_Slots, which catches a slot switched off in
    // only one of the two.
    std::vector<D3SceneObject*> chosen() const
    {
        std::vector<D3SceneObject*> v;
        for (int i = 0; i < d3l_SlotCount; i++) {
            int32_t on = 0;
            d3d_Device->GetLightEnable(uint32_t(i), &on);
            EXPECT_EQ(on, d3l_Slots[i].on) << "slot " << i;
            if (d3l_Slots[i].on) v.push_back(d3l_Slots[i].light);
        }
        return v;
    }
    D3Vector s[9];
};

TEST_F(FrameLights, NearestPointLightsAfterEveryDirectedLight)
{
    placeCamera({0, 0, 0});
    ASSERT_EQ(d3l_SlotCount, 8);
    // Nine equal point lights at growing distances from a box at depth 500.
    std::vector<D3SceneObject*> points;
    // The lamps stand at depths 470 down to 310, which is 30 to 190 from the centre. All lie well
    // within their radius of 1000, so only the number of slots can drop one.
    for (int i = 0; i < 9; i++)
        points.push_back(frame_Light("lamp", {255, 255, 255}, 1.0f, 1000.0f, 1.0f, {0, 0, 500.0f - 30.0f - 20.0f * i}));
    d3l_CollectLights(d3_ActiveCamera, 0);
    ASSERT_EQ(d3l_Frame.pointCount, 9);
    samplesAt({0, 0, 500});
    d3l_SelectLights(20.0f, 1.0f, s, nullptr, nullptr);
    EXPECT_EQ(chosen(), std::vector<D3SceneObject*>(points.begin(), points.begin() + 8)) << "the farthest is left out";

    // A directed light far away ranks first and pushes the weakest two out.
    D3SceneObject* sun = frame_Light("pSun", {255, 255, 255}, 1.0f, 0.0f, 0.0f, {0, 100000, 0});
    D3SceneObject* moon = frame_Light("pMoon", {0, 0, 255}, 1.0f, 0.0f, 0.0f, {0, 100000, 0});
    // The new lights are unknown to the selection until they are collected again.
    d3l_CollectLights(d3_ActiveCamera, 0);
    d3l_SelectLights(20.0f, 1.0f, s, nullptr, nullptr);
    std::vector<D3SceneObject*> got = chosen();
    ASSERT_EQ(got.size(), 8u);
    // The order between the two directed lights is left open.
    EXPECT_TRUE((got[0] == sun && got[1] == moon) || (got[0] == moon && got[1] == sun));
    // Two of the eight slots are taken, so six lamps remain: points[6] and points[7] go as well as
    // points[8].
    EXPECT_EQ(std::vector<D3SceneObject*>(got.begin() + 2, got.end()),
              std::vector<D3SceneObject*>(points.begin(), points.begin() + 6));

    // An object out of reach of every point light keeps only the directed lights: the
    // slots left over from the previous object are switched off.
    samplesAt({0, 0, 5000});
    // Only the samples change here. The nearest lamp is about 4520 from the closest corners, far
    // beyond its radius of 1000.
    d3l_SelectLights(20.0f, 1.0f, s, nullptr, nullptr);
    EXPECT_EQ(chosen().size(), 2u);
}

// A light counts when a corner lies within its radius, or when the centre does after half the
// object's radius is taken off. For depth 125 and object radius 60 that is 125 - 30 = 95, within
// 100; with 40 it is 105 and the light stays off.
TEST_F(FrameLights, ReachCountsTheCentreHalfTheRadiusCloser)
{
    placeCamera({0, 0, 0});
    D3SceneObject* l = frame_Light("lamp", {255, 255, 255}, 1.0f, 100.0f, 1.0f, {0, 0, 0});
    d3l_CollectLights(d3_ActiveCamera, 0);
    struct Case {
        float depth, objectRadius;
        bool lit;
    } cases[] = {
        {90, 0, true},        // the near corners lie 80 away
        {125, 0, false},      // corners at 115+, centre at 125
        {125, 60, true},      // the centre counts 30 closer
        {125, 40, false},     // 105 is still beyond the radius
    };
    // One collection serves all cases, since neither the light nor the camera moves.
    for (const Case& c : cases) {
        samplesAt({0, 0, c.depth});
        d3l_SelectLights(c.objectRadius, 1.0f, s, nullptr, nullptr);
        EXPECT_EQ(chosen() == std::vector<D3SceneObject*>{l}, c.lit) << c.depth << " " << c.objectRadius;
    }
}

TEST_F(FrameLights, AtMostFourShadowLightsAndOnlyLitOnes)
{
    std::vector<D3SceneObject*> shadows;
    // The second light has no intensity and must be passed over without using up one of the four
    // places; the sixth then finds the list full.
    for (int i = 0; i < 6; i++) shadows.push_back(frame_Light("sCast", {255, 255, 255}, i == 1 ? 0.0f : 1.0f, 100, 1, {}));
    // This light is bright enough to be listed, so the count of zero below shows that the flag
    // alone keeps it out.
    frame_Light("pNoDirection", {255, 255, 255}, 1.0f, 0, 0, {})->flagsB |= D3B_STORED;
    frame_Light("pDark", {255, 255, 255}, 0.0f, 0, 0, {});
    d3l_CollectLights(d3_ActiveCamera, 1);
    std::vector<D3SceneObject*> listed;
    for (D3SceneObject* o = d3l_Frame.shadow; o; o = o->frameLink) listed.push_back(o);
    EXPECT_EQ(listed, (std::vector<D3SceneObject*>{shadows[0], shadows[2], shadows[3], shadows[4]}));
    EXPECT_EQ(d3l_Frame.directedCount, 0);
    // With the second argument 0 no shadow lights are gathered, although the same lights still
    // exist.
    d3l_CollectLights(d3_ActiveCamera, 0);
    EXPECT_EQ(d3l_Frame.shadowCount, 0);
}

TEST_F(FrameLights, DeviceLightsFromScaleAndParameters)
{
    // The turned camera makes view-space directions and positions differ from those in the world.
    placeCamera({0, 0, 0}, {0, 0.5f, 0});
    D3SceneObject* sun = frame_Light("pSun", {200, 100, 50}, 1000.0f, 0, 0, {});
    D3SceneObject* lamp = frame_Light("lamp", {255, 0, 0}, 2.0f, 300.0f, 4.0f, {10, 20, 30});
    d3l_CollectLights(d3_ActiveCamera, 0);
    // The intensity 1000 and the scale 2 give v = 0.00784, about 2 / 255.
    const float v = 3.921569e-06f * 1000.0f * 2.0f;
    // D3L_AMBIENT is combined with the slot number and splits the light into 0.6 ambient and 0.4
    // diffuse. Without it, as in slot 1 below, all of it is diffuse and the ambient part is zero.
    d3l_SetLight(0 | D3L_AMBIENT, sun, 2.0f, nullptr, nullptr);
    D8Light dl;
    d3d_Device->GetLight(0, &dl);
    EXPECT_EQ(dl.Type, uint32_t(D8LIGHT_DIRECTIONAL));
    EXPECT_FLOAT_EQ(dl.Ambient.r, v * 0.6f * 200.0f);
    EXPECT_FLOAT_EQ(dl.Diffuse.g, v * 0.4f * 100.0f);
    EXPECT_NEAR(dl.Direction.x, sun->lightView[0], 1e-6);
    d3l_SetLight(1, sun, 2.0f, nullptr, nullptr);
    d3d_Device->GetLight(1, &dl);
    EXPECT_FLOAT_EQ(dl.Diffuse.b, v * 50.0f);
    EXPECT_FLOAT_EQ(dl.Ambient.r, 0.0f);

    d3l_Params = {{0, 0.001f, 1.0f}, {0.001f, 0.001f, 1.0f}, 1.2e-05f, 0.065f};
    lamp->light->flickerFactor = 0.5f;
    d3l_SetLight(2, lamp, 1.0f, nullptr, nullptr);
    d3d_Device->GetLight(2, &dl);
    EXPECT_EQ(dl.Type, uint32_t(D8LIGHT_POINT));
    // The flicker factor scales the colour directly: 0.065 x 2 x 0.5 x 255 = 16.6.
    EXPECT_FLOAT_EQ(dl.Diffuse.r, 0.065f * 2.0f * 0.5f * 255.0f);
    EXPECT_FLOAT_EQ(dl.Range, 300.0f);
    // Each attenuation is the first triple of the parameters plus the second times the lamp's 4,
    // and a tiny constant on top: 0 + 4 x 0.001 here, 1 + 4 x 1 = 5 for the last.
    EXPECT_FLOAT_EQ(dl.Attenuation0, 0.004f + 1.1920929e-07f);
    EXPECT_FLOAT_EQ(dl.Attenuation1, 0.004f + 0.001f + 1.1920929e-07f);
    EXPECT_FLOAT_EQ(dl.Attenuation2, 5.0f + 1.1920929e-07f);
    EXPECT_FLOAT_EQ(dl.Position.x, lamp->lightView[0]);
    // The parameters are global and would carry over into later tests.
    d3l_ResetParams();
}

TEST_F(FrameLights, FlickerStaysInItsBoundsAndTurnsEveryPeriod)
{
    D3SceneObject* l = frame_Light("rFire", {255, 200, 0}, 1.0f, 100.0f, 1.0f, {});
    ASSERT_EQ(l->type, D3_FLICKER);
    l->light->presets[2].intensity = 400.0f;   // the largest: d = 0.3 x 200 / 400
    // With these figures d = 0.15, so the factor may move between 0.85 and 1.15.
    const float d = 0.3f * 200.0f / 400.0f;
    // The clock starts above zero because a lastFlicker of 0 stands for a light that has not
    // flickered yet.
    const uint32_t start = 1000;
    float lastTarget = 0.0f;
    int turns = 0;
    for (uint32_t t = start; t < start + 15 * 20; t++) {
        tb_Tick.store(t);
        const int before = l->light->lastFlicker;
        d3l_Flicker(l, l->light);
        const float f = l->light->flickerFactor;
        EXPECT_GE(f, 1.0f - d - 1e-6f);
        EXPECT_LE(f, 1.0f + d + 1e-6f);
        if (l->light->lastFlicker != before) {
            EXPECT_TRUE(before == 0 || t - uint32_t(before) == 15u) << t;
            // The first turn has no earlier period to continue from.
            if (turns) {
                EXPECT_FLOAT_EQ(f, lastTarget) << "a period starts where the last one ended";
            }
            turns++;
        }
        // The scene object's radius holds the value the current period is heading for. It is noted
        // on every tick, so at a turn lastTarget is still the goal of the period just ended.
        lastTarget = l->radius;
    }
    // Turns fall on ticks 1000, 1015 and so on up to 1285, which makes 20.
    EXPECT_EQ(turns, 20);
    tb_Tick.store(0);
}

}  // namespace
