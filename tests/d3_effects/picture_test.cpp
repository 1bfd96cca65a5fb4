// Effects drawn headless through GL and read back: a sky of two layers over a
// small scene, a particle spray, rain and snow. The picture is kept as
// effects_picture.bmp; the same frame drawn after a device reset must match it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/display.h"
#include "base/timebase.h"
#include "tests/d3_effects/effects_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_options.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

class EffectsPicture : public EffectsTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    void TearDown() override
    {
        d3t_DeleteRain(rain_);
        d3t_DeleteSnow(snow_);
        EffectsTest::TearDown();
    }
    // The back buffer as 0xRRGGBB, row by row.
    std::vector<uint32_t> readBack()
    {
        D8Surface* bb = nullptr;
        EXPECT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
        if (!bb) return std::vector<uint32_t>(size_t(width() * height()));
        PicImage im = pic_Read(bb);
        bb->Release();
        EXPECT_EQ(im.rgb.size(), size_t(width() * height())) << "the back buffer read";
        im.rgb.resize(size_t(width() * height()));
        return im.rgb;
    }
    void frame()
    {
        d3_Render();
        d3t_UpdateRain(rain_);
        d3t_UpdateSnow(snow_);
    }
    static int channel(uint32_t c, int k) { return int((c >> (16 - 8 * k)) & 255); }
    static int distance(uint32_t a, uint32_t b)
    {
        int d = 0;
        for (int k = 0; k < 3; k++) d += std::abs(channel(a, k) - channel(b, k));
        return d;
    }
    static int brightness(uint32_t c) { return channel(c, 0) + channel(c, 1) + channel(c, 2); }
    D3RainInfo* rain_ = nullptr;
    D3SnowInfo* snow_ = nullptr;
};

TEST_F(EffectsPicture, SkySprayRainAndSnow)
{
    const uint32_t clear = 0x203040u;
    d3_SetFog(0, 0, clear);
    placeCamera({0, 40, -300});
    D3TextureEntry* red = frame_Texture("*red", 0xffd03020u, 0xff);
    const FrameBox box = {{-30, -30, -30}, {30, 30, 30}, 0};
    frame_BoxMesh("redcube", &box, 1, &red, 1);
    const char* levels[] = {"redcube"};
    frame_Mesh("house", levels, 1, {90, 0, 100});

    // The sky: an opaque blue layer and translucent white clouds over it.
    frame_Texture("*skyblue", 0xff78aae6u, 0xff);
    frame_Texture("*clouds", 0xffffffffu, 0xff);
    D3Sky* sky = d3sky_Create(0.0f, 0.0f, 2000.0f);
    ASSERT_NE(sky, nullptr);
    d3_Work.sky = sky;
    ASSERT_NE(d3sky_CreateLayer(sky, 0, "*skyblue", 0xff, 2, 0, 1, 0), nullptr);
    ASSERT_NE(d3sky_CreateLayer(sky, 0, "*clouds", 0x80, 2, 0, 1, 0), nullptr);

    // An orange spray below the horizon on the left.
    frame_Texture("*spark", 0xffffffffu, 0xff);
    D3ParticleParams p;
    std::memset(&p, 0, sizeof p);
    p.kind = D3PAR_SPRAY;
    p.spawn[1] = 25.0f;
    p.direction = {0.0f, 0.001f, 0.0f};
    p.baseAlpha = 255.0f;
    p.fullAlphaEnd = p.lifeEnd = 100000;
    p.colourBase[0] = 20;
    p.colourBase[1] = 180;
    p.colourBase[2] = 255;
    p.flags = D3PAR_FIRSTAGE;
    const D3Vector emitter = {-80, 10, 0};
    ASSERT_NE(d3par_CreateKind(nullptr, &emitter, 60, "*spark", 0xff, 12.0f, &p), nullptr);

    frame_Texture("Schneeflocke", 0xffffffffu, 0x20000);
    rain_ = d3t_CreateRain(150);
    snow_ = d3t_CreateSnow(60);
    ASSERT_TRUE(rain_ && snow_);

    d3_Render();                // the spray's first step spawns at alpha 0
    tb_Tick.store(1001);
    frame();
    const std::vector<uint32_t> first = readBack();
    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "effects_picture.bmp"));
    bb->Release();

    auto at = [&](int x, int y) { return first[size_t(y * width() + x)]; };
    // The sky colour in the top rows: blue under half-transparent white.
    const uint32_t skyColour = 0xbbd4f2u;
    int skyPixels = 0, darker = 0;
    for (int y = 0; y < 90; y++)
        for (int x = 0; x < width(); x++) {
            if (y == 4 && distance(at(x, y), skyColour) < 40) skyPixels++;
            if (brightness(at(x, y)) < brightness(skyColour) - 60) darker++;
        }
    EXPECT_GT(skyPixels, width() * 8 / 10) << "row 4 shows the two layers' colour";
    EXPECT_GT(darker, 30) << "darker rain streaks over the sky";
    // Nothing of the sky below the horizon: the clear colour where the scene leaves it.
    int skyBelow = 0;
    for (int x = 0; x < width(); x++) skyBelow += distance(at(x, 200), skyColour) < 60 ? 1 : 0;
    EXPECT_LT(skyBelow, 10) << "row 200 shows no sky";
    int clearPixels = 0;
    for (int x = 0; x < 100; x++) clearPixels += distance(at(x, 220), clear) < 40 ? 1 : 0;
    EXPECT_GT(clearPixels, 60);
    // The spray's particles around the emitter's place on the screen.
    const D3Vector c = d3_ActiveCamera->position;
    const float z = emitter.z - c.z;
    const int ex = int(d3_View.centreX + d3_View.distance * (emitter.x - c.x) / z);
    const int ey = int(d3_View.centreY - d3_View.distance * d3_View.aspect * (emitter.y - c.y) / z);
    int orange = 0;
    for (int y = ey - 25; y <= ey + 25; y++)
        for (int x = ex - 25; x <= ex + 25; x++) {
            if (x < 0 || y < 0 || x >= width() || y >= height()) continue;
            const uint32_t px = at(x, y);
            if (channel(px, 0) > 180 && channel(px, 1) > 100 && channel(px, 2) < 120) orange++;
        }
    EXPECT_GT(orange, 20) << "particles around " << ex << "," << ey;
    // The house is drawn red.
    EXPECT_GT(channel(at(width() / 2 + 60, 140), 0), 120);

    // The same frame after the engine's device reset.
    d3t_ReleaseBuffers();
    ASSERT_TRUE(d3_DeviceReleaseAll());
    d3t_CreateBuffers();
    frame();
    const std::vector<uint32_t> again = readBack();
    int differing = 0;
    std::ostringstream firstDiff;
    for (int y = 0; y < height(); y++)
        for (int x = 0; x < width(); x++) {
            const uint32_t a = first[size_t(y * width() + x)], b = again[size_t(y * width() + x)];
            if (a == b) continue;
            if (!differing)
                firstDiff << "pixel " << x << "," << y << " expected " << std::hex << a << " found " << b << std::dec;
            differing++;
        }
    EXPECT_EQ(differing, 0) << firstDiff.str();
}

}  // namespace
