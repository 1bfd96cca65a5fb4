// Rain and snow: count and wind commands and fades, growth, the wrap at the
// box's faces, camera motion, the drawing in batches and the drop colour.
#include <cstring>

#include "base/display.h"
#include "base/timebase.h"
#include "tests/d3_effects/effects_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

// Rain and snow are controlled by command lists, stepped by one update call at a chosen tick, and
// then checked through their drops, flakes and the device's call counter. An update advances
// fades, moves the particles and draws them. The clock stands at 1000 when a test begins, and a
// test that leaves it there sees no progress of time. The vertex and drawing buffers are shared
// and not owned by a rain or snow, so a test that releases them creates them again.
class Weather : public EffectsTest {
protected:
    void TearDown() override
    {
        d3t_DeleteRain(rain_);
        d3t_DeleteSnow(snow_);
        EffectsTest::TearDown();
    }
    uint32_t vertexColour(int vertex) const
    {
        uint32_t c;
        // A vertex takes 20 bytes and its colour is the last four.
        std::memcpy(&c, d3t_RainBuffer()->Data() + vertex * 20 + 16, 4);
        return c;
    }
    D3RainInfo* rain_ = nullptr;
    D3SnowInfo* snow_ = nullptr;
};

TEST_F(Weather, ACountFadeFromNoneTo500)
{
    rain_ = d3t_CreateRain(0);
    ASSERT_NE(rain_, nullptr);
    EXPECT_EQ(rain_->capacity, 0);
    // The second argument is the number of commands that follow. Each is a kind and then its own
    // values, here the target count and the duration in ticks.
    d3t_SetRainParams(rain_, 1, D3T_FADE, 500, 1000);
    // The room is made when the command is given, while the count itself is still 0.
    EXPECT_GE(rain_->capacity, 600) << "grown to the count and 100 more";
    const struct {
        uint32_t tick;
        int count;
    } rows[] = {{1000, 0}, {1500, 250}, {1750, 375}, {2000, 500}, {2600, 500}};
    for (const auto& r : rows) {
        tb_Tick.store(r.tick);
        d3t_UpdateRain(rain_);
        EXPECT_EQ(rain_->count, r.count) << r.tick;
    }
    // The count at once, also after a fade has ended.
    d3t_SetRainParams(rain_, 1, D3T_COUNT, 20);
    d3t_UpdateRain(rain_);
    EXPECT_EQ(rain_->count, 20);
}

TEST_F(Weather, CommandsAndTheirArguments)
{
    rain_ = d3t_CreateRain(5);
    snow_ = d3t_CreateSnow(5);
    // An unknown kind takes no argument; kind 3 is snow's only.
    d3t_SetRainParams(rain_, 3, 9, 3, D3T_COUNT, 40);
    EXPECT_EQ(rain_->count, 40);
    // Wind is given in thousandths and reached over the last value, 100 ticks. At tick 1050 the
    // second component is half way from 0 to -0.25.
    d3t_SetSnowParams(snow_, 2, D3T_COVER, 2, D3T_WIND, 500, -250, 100);
    EXPECT_FLOAT_EQ(snow_->cover, 5000.0f);
    d3t_SetSnowParams(snow_, 1, D3T_COVER, 1);
    EXPECT_FLOAT_EQ(snow_->cover, 5000.0f) << "the larger stays";
    tb_Tick.store(1050);
    d3t_UpdateSnow(snow_);
    EXPECT_FLOAT_EQ(snow_->wind[0], 0.75f) << "half way from 1 to 0.5";
    EXPECT_FLOAT_EQ(snow_->wind[1], -0.125f);
}

TEST_F(Weather, GrowingKeepsTheDrops)
{
    rain_ = d3t_CreateRain(10);
    D3RainDrop kept[10];
    std::memcpy(kept, rain_->drops, sizeof kept);
    d3t_SetRainParams(rain_, 1, D3T_COUNT, 50);
    EXPECT_EQ(rain_->capacity, 150);
    EXPECT_EQ(std::memcmp(kept, rain_->drops, sizeof kept), 0);
    // Drops are set up to the full capacity, not just to the count of 50, so a later rise within
    // it shows valid ones.
    for (int i = 10; i < 150; i++) {
        const D3RainDrop& d = rain_->drops[i];
        EXPECT_TRUE(d.x >= -1 && d.x <= 1 && d.length >= 0.25f && d.length <= 0.5f) << i;
    }
}

TEST_F(Weather, ADropLeavingOneFaceEntersOnTheOther)
{
    rain_ = d3t_CreateRain(1);
    // The reference points into the drop array and holds only while no command makes it grow.
    D3RainDrop& d = rain_->drops[0];
    d.x = 0.99f;
    d.y = -0.99f;
    d.z = 0.0f;
    tb_Tick.store(1001);
    d3t_UpdateRain(rain_);
    EXPECT_LT(d.x, -0.95f) << "wind to the right";
    EXPECT_GT(d.y, 0.95f) << "falling out below";
    EXPECT_GE(d.x, -1.0f);
    EXPECT_LT(d.y, 1.0f);
    // A drop this far out is put at 0 and not wrapped to the other face.
    d.z = 5000.0f;
    d3t_UpdateRain(rain_);
    EXPECT_FLOAT_EQ(d.z, 0.0f) << "far out of the box";
}

TEST_F(Weather, CameraMotionMovesTheDrops)
{
    placeCamera({0, 0, 0});
    rain_ = d3t_CreateRain(1);
    // With the wind off and the clock standing still, the camera alone moves the drop.
    d3t_SetRainParams(rain_, 1, D3T_WIND, 0, 0, 0);
    D3RainDrop& d = rain_->drops[0];
    d.x = d.y = d.z = 0.0f;
    // Turning left (a positive y angle) moves the drops right on the screen.
    placeCamera({0, 0, 0}, {0, 0.1f, 0});
    d3t_UpdateRain(rain_);
    EXPECT_GT(d.x, 0.2f);
    EXPECT_GT(d.headX, d3_View.centreX);
    d.x = 0.0f;
    placeCamera({0, 0, 0}, {0, 0, 0});
    d3t_UpdateRain(rain_);
    EXPECT_LT(d.x, -0.2f) << "and turning back the other way";
    // Going forward pulls them towards the viewer.
    const float z = d.z;
    placeCamera({0, 0, 40}, {0, 0, 0});
    d3t_UpdateRain(rain_);
    // 40 units forward take 2 * 40 * 0.0025 = 0.2 off the depth.
    EXPECT_NEAR(d.z, z - 2 * 40 * 0.0025f, 1e-5f);
}

TEST_F(Weather, RainDrawsDarkerStreaksInBatches)
{
    struct Row {
        int count;
        uint32_t colour;
        uint32_t batches;
    };
    // c = 1 - count / 2000, not below 0.
    const Row rows[] = {{130, (128u << 24) | (89u << 16) | (119u << 8) | 119u, 3},
                        {1000, (128u << 24) | (48u << 16) | (64u << 8) | 64u, 16},
                        {2500, 128u << 24, 40}};
    for (const Row& r : rows) {
        d3t_DeleteRain(rain_);
        rain_ = d3t_CreateRain(r.count);
        // Reset after the creation, so that only the update's own draw calls are counted.
        d3d_Device->ResetCalls();
        d3t_UpdateRain(rain_);
        EXPECT_EQ(d3d_Device->Calls(D8C_DrawPrimitive), r.batches) << r.count;
        EXPECT_EQ(vertexColour(0), r.colour) << r.count;
        EXPECT_EQ(d3d_Device->InScene(), false);
    }
    // Without its buffer rain does nothing at all.
    d3t_SetRainParams(rain_, 1, D3T_FADE, 10, 100);
    d3t_ReleaseBuffers();
    tb_Tick.store(1100);
    d3t_UpdateRain(rain_);
    EXPECT_EQ(rain_->count, 2500);
    d3t_CreateBuffers();
}

TEST_F(Weather, SnowDrawsTexturedFlakes)
{
    // The texture has to exist before the snow is created, which is when it is looked up.
    frame_Texture("Schneeflocke", 0xffffffffu, 0x20000);
    snow_ = d3t_CreateSnow(100);
    ASSERT_NE(snow_->texture, nullptr);
    d3d_Device->ResetCalls();
    d3t_UpdateSnow(snow_);
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawPrimitive), 2u) << "64 flakes a batch";
    const D3SnowFlake& f = snow_->flakes[0];
    // Flakes grow as the depth falls: at z = 0 the factor is 14.5, at z = 1 it is 1.
    EXPECT_FLOAT_EQ(f.cornerX - f.topX, ((1.0f - f.z) * 13.5f + 1.0f) * f.size);
    // Without buffers snow still moves.
    d3t_ReleaseBuffers();
    const float y = f.y;
    tb_Tick.store(1010);
    d3t_UpdateSnow(snow_);
    EXPECT_NE(f.y, y);
    d3t_CreateBuffers();
}

}  // namespace
