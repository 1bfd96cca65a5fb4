// The sky: fades, the layers an opaque layer hides, the grid below the
// horizon, scrolling and the phase colours.
#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/timebase.h"
#include "tests/d3_effects/effects_fixture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

// The tests stack textured layers in a sky and learn what it shows from a draw hook that notes the
// texture of each indexed draw call. They move the tick counter by hand and then call draw(),
// because fades, scrolling and the grid advance inside the sky's drawing; a layer's fields are
// therefore read after a draw. The ticks count from 1000, where the clock stands when a test
// begins.
class Sky : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        sky_ = d3sky_Create(0.0f, 0.0f, 2000.0f);
        ASSERT_NE(sky_, nullptr);
        d3_Work.sky = sky_;   // the universe disposes it
        for (const char* n : {"*a", "*b", "*c", "*d"}) frame_Texture(n, 0xff8090a0u, 0xff);
    }
    void TearDown() override
    {
        d3d_Device->SetDrawHook(nullptr, nullptr);
        EffectsTest::TearDown();
    }
    static void onDraw(void* user, D8Device* dev, D8PrimitiveType, uint32_t, uint32_t, bool indexed)
    {
        if (indexed) static_cast<std::vector<D8Texture*>*>(user)->push_back(dev->BoundTexture(0));
    }
    // The textures of the layers drawn by one sky pass.
    std::vector<D8Texture*> draw()
    {
        std::vector<D8Texture*> drawn;
        d3d_Device->SetDrawHook(onDraw, &drawn);
        d3d_BeginScene(0, 0, 1);
        EXPECT_TRUE(d3sky_Draw(sky_));
        d3d_EndScene();
        // The hook holds a pointer to the local vector, so it has to be taken out before the
        // function returns.
        d3d_Device->SetDrawHook(nullptr, nullptr);
        return drawn;
    }
    D3SkyLayer* layer(const char* name, int first, uint32_t key)
    {
        // With first at 0 the layer goes on top of the others, with 1 beneath them. A key of 0xff
        // makes it opaque, 0x80 translucent.
        return d3sky_CreateLayer(sky_, first, name, key, 2.0f, 0.0f, 1.0f, 0.0f);
    }
    static D8Texture* tex(const D3SkyLayer* l) { return l->texture->texture; }
    D3Sky* sky_ = nullptr;
};

TEST_F(Sky, AFadeHalfWayAndAfter)
{
    D3SkyLayer* l = layer("*a", 0, 0xff);
    ASSERT_NE(l, nullptr);
    d3sky_FadeLayer(sky_, l, 0, 100);
    tb_Tick.store(1050);
    EXPECT_EQ(draw().size(), 1u);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_TRUE(l->alpha == 127 || l->alpha == 128) << int(l->alpha);
    tb_Tick.store(1100);
    // This draw brings the alpha down to 0. Only the later one is checked for skipping the layer.
    draw();
    EXPECT_EQ(l->alpha, 0);
    tb_Tick.store(1300);
    EXPECT_TRUE(draw().empty()) << "a layer at alpha 0 is skipped";
    EXPECT_EQ(l->alpha, 0);
    EXPECT_FLOAT_EQ(l->rate, 0.0f);
}

TEST_F(Sky, AFadeOfNoTimeStaysWhereItIs)
{
    D3SkyLayer* l = layer("*a", 0, 0xff);
    d3sky_FadeLayer(sky_, l, 40, 100);
    tb_Tick.store(1050);
    draw();
    const uint8_t now = l->alpha;
    // With no duration the current alpha becomes the target, not the 0 passed in. The first fade
    // would have ended at tick 1100, so the unchanged alpha at 1500 also shows that it has
    // stopped.
    d3sky_FadeLayer(sky_, l, 0, 0);
    tb_Tick.store(1500);
    draw();
    EXPECT_EQ(l->alpha, now);
    EXPECT_EQ(l->fadeTarget, now);
}

TEST_F(Sky, OpaqueLayersHideTheOnesBelow)
{
    D3SkyLayer* a = layer("*a", 0, 0xff);
    D3SkyLayer* b = layer("*b", 0, 0xff);
    EXPECT_EQ(draw(), (std::vector<D8Texture*>{tex(b)})) << "b, added last and opaque, hides a";
    D3SkyLayer* c = layer("*c", 0, 0x80);
    EXPECT_EQ(draw(), (std::vector<D8Texture*>{tex(b), tex(c)})) << "a translucent layer over it is drawn";
    D3SkyLayer* d = layer("*d", 1, 0xff);
    EXPECT_EQ(sky_->first, d);
    EXPECT_EQ(draw(), (std::vector<D8Texture*>{tex(b), tex(c)})) << "one added first lies below";
    // The order from below is now d, a, c: a is the topmost opaque layer and hides d.
    d3sky_RemoveLayer(sky_, b);
    EXPECT_EQ(draw(), (std::vector<D8Texture*>{tex(a), tex(c)})) << "a is the last opaque one from the second on";
    (void)a;
}

TEST_F(Sky, TheGridFollowsTheHorizon)
{
    layer("*a", 0, 0xff);
    struct Row {
        float pitch;
        bool drawn;
        int cells;      // of 35
    };
    // Level: the rows above the horizon; straight down: none; straight up: all.
    const Row rows[] = {{0.0f, true, 14}, {-D3_PI / 2, false, 0}, {D3_PI / 2, true, 35}};
    for (const Row& r : rows) {
        placeCamera({0, 0, 0}, {r.pitch, 0, 0});
        d3sky_Reset(sky_, 0);
        EXPECT_EQ(!draw().empty(), r.drawn) << r.pitch;
        // Each cell is two triangles, so 14 cells give 84 indices.
        EXPECT_EQ(sky_->indexCount, r.cells * 6) << r.pitch;
        // The grid counts as built even when no cell is visible, so an index count of 0 alone does
        // not mean a missing grid.
        EXPECT_EQ(sky_->grid, D3SKY_POINTS);
    }
    // Looking level, the top point is above the horizon and the bottom one not.
    placeCamera({0, 0, 0});
    d3sky_Reset(sky_, 0);
    draw();
    EXPECT_TRUE(sky_->above[0]);
    EXPECT_FALSE(sky_->above[D3SKY_POINTS - 1]);
    EXPECT_GT(sky_->world[0].y, 0.0f);
}

TEST_F(Sky, LayersScrollAndTakeThePhaseColours)
{
    D3SkyLayer* l = layer("*a", 0, 0xff);
    d3sky_SetLayerSpeed(sky_, l, 1000.0f);
    // The speed is stored negated and per tick: 1000 becomes -0.001. After 100 ticks the offset is
    // -0.1, which wraps to 0.9.
    EXPECT_FLOAT_EQ(l->speed, -0.001f);
    tb_Tick.store(1100);
    draw();
    EXPECT_NEAR(l->uOffset, 0.9f, 1e-5f) << "scrolled backwards and wrapped into 0..1";
    d3sky_SetDefaultColors();
    d3sky_BlendPhaseColours(sky_, 0, 3, 0.5f);
    // Between 0xFF000040 and 0xFFFFFFFF.
    EXPECT_EQ(sky_->colour, 0xFF7F7F9Fu);
    // The layer's vertices carry the sky colour with the layer's alpha.
    draw();
    uint32_t diffuse;
    std::memcpy(&diffuse, sky_->vertices->Data() + 16, 4);
    EXPECT_EQ(diffuse, 0xFF7F7F9Fu);
}

TEST_F(Sky, ADeviceResetReleasesAndRestoresTheBuffers)
{
    layer("*a", 0, 0xff);
    draw();
    d3sky_ReleaseBuffers(sky_);
    EXPECT_EQ(sky_->vertices, nullptr);
    EXPECT_EQ(sky_->grid, -1);
    // Without buffers the sky's draw call still reports success, as draw() expects, but issues no
    // indexed call.
    EXPECT_TRUE(draw().empty());
    d3sky_RestoreBuffers(sky_);
    EXPECT_EQ(draw().size(), 1u) << "the grid is built again at the next draw";
}

}  // namespace
