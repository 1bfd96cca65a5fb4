/*
 * Checks how the shadow entries of an object are filled, cached, built and drawn. Most tests make
 * a box that casts and one or more shadow lights, call d3s_UpdateShadow or a full render, and then
 * read the entries in the object's draw->shadows. The cache and receiver tests instead hand
 * entries of their own to the lower functions. The shadow size and the slots of d3s_Cache are
 * global state, so the fixture sets the size before each test and the cache test clears sizes it
 * wrote. The last test renders a scene and compares floor pixels inside and outside the shadows.
 */
#include <cmath>
#include <cstring>
#include <sstream>

#include "base/display.h"
#include "base/memory.h"
#include "platform/d3dx.h"
#include "tests/d3floor/floor_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

class Shadows : public FloorTest {
protected:
    // The texture is written before the remount, so that the mounted files can include it; the
    // fixed shadow test expects it under the name Schatten. The size of 32 is the base edge from
    // which the expected slot sizes are reckoned.
    void SetUp() override
    {
        FloorTest::SetUp();
        ASSERT_TRUE(flw_WriteTexture(root + "textures/Schatten.BMP", 8, 255, 255, 255));
        remount();
        d3s_SetShadowSize(32);
    }
    // The box stands on its origin: with half 10 it runs from -10 to 10 in x and z and from 0 to
    // 20 in y. The mesh name is built from the object name, so a new name also gives a mesh name
    // of its own.
    D3SceneObject* caster(const char* name, D3Vector at, float half = 10.0f)
    {
        D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
        const FrameBox box = {{-half, 0, -half}, {half, 2 * half, half}, 0};
        const std::string mesh = std::string("box_") + name;
        frame_BoxMesh(mesh.c_str(), &box, 1, &grey, 1);
        const char* levels[] = {mesh.c_str()};
        D3SceneObject* o = frame_Mesh(name, levels, 1, at);
        o->flagsB |= D3B_SHADOW;
        return o;
    }
    // The type check matters because a light of another type could leave a box without shadow, and
    // the tests that expect none would then pass for the wrong reason.
    static D3SceneObject* light(const char* name, D3Vector at)
    {
        D3SceneObject* l = frame_Light(name, {0, 0, 0}, 200.0f, 1000.0f, 1.0f, at);
        EXPECT_EQ(l->type, D3_SHADOWLIGHT);
        return l;
    }
    // Counts entries by their texture, not by light or triangles, so an entry that stays in the
    // array after losing its texture is not counted.
    static int used(const D3SceneObject* o)
    {
        int n = 0;
        for (const D3ShadowEntry& e : o->draw->shadows)
            if (e.texture) n++;
        return n;
    }
};

TEST_F(Shadows, FourLightsAtMostAndTextureSizesByRadius)
{
    D3SceneObject* o = caster("box", {0, 0, 0});
    D3SceneObject* lights[5];
    // The lights stand at x 0, 5, 10, 15 and 20. The fifth finds the four entries taken and is
    // turned away; it replaces none of the earlier ones.
    for (int i = 0; i < 5; i++) {
        const std::string name = "s" + std::to_string(i);
        lights[i] = light(name.c_str(), {float(i) * 5.0f, 200.0f, 0.0f});
        d3s_UpdateShadow(o, lights[i], nullptr, 0.0f);
    }
    EXPECT_EQ(used(o), 4);
    for (const D3ShadowEntry& e : o->draw->shadows) EXPECT_NE(e.light, lights[4]);
    for (const D3ShadowEntry& e : o->draw->shadows) {
        ASSERT_NE(e.slot, nullptr);
        EXPECT_EQ(e.slot->size, 32);
        EXPECT_LT(e.extent[0], e.extent[1]);
        EXPECT_LT(e.extent[2], e.extent[3]);
    }
    // Radius 60 doubles the edge, 200 doubles it again; the maximum is 128 texels.
    const struct {
        float half;
        int base, expected;
    } cases[] = {{20.0f, 32, 32}, {40.0f, 32, 64}, {150.0f, 32, 128}, {150.0f, 64, 128}};
    int k = 0;
    // With half 40 the corners lie about 69 from the box's centre, between 60 and 200, so 32
    // becomes 64. With half 150 they lie about 260 away: 32 is doubled twice to 128, while 64
    // would reach 256 and is held at 128.
    for (const auto& c : cases) {
        d3s_SetShadowSize(c.base);
        const std::string name = "big" + std::to_string(k++);
        D3SceneObject* big = caster(name.c_str(), {500, 0, 500}, c.half);
        d3s_UpdateShadow(big, lights[0], nullptr, 0.0f);
        ASSERT_NE(big->draw->shadows[0].slot, nullptr) << c.half;
        EXPECT_EQ(big->draw->shadows[0].slot->size, c.expected) << c.half << " at S " << c.base;
    }
}

TEST_F(Shadows, CacheGivesNothingWhileEverySlotIsBusy)
{
    ASSERT_EQ(d3s_CacheSlots, 256);
    const uint32_t frame = 100;
    // Even slots were used in this frame and odd ones in the frame before. Ages of 0 and 1 both
    // count as busy, so neither the matching size 32 nor the other size 64 gets a slot.
    for (int i = 0; i < d3s_CacheSlots; i++) {
        d3s_Cache[i].size = 32;
        d3s_Cache[i].lastUse = frame - uint32_t(i % 2);
    }
    D3ShadowEntry e;
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(d3s_GetCachedTexture(&e, 0, 32, frame), nullptr);
    EXPECT_EQ(d3s_GetCachedTexture(&e, 0, 64, frame), nullptr);
    // A slot of the size unused for more than 32 frames is taken; so is any slot two frames old.
    d3s_Cache[7].lastUse = frame - 33;
    EXPECT_NE(d3s_GetCachedTexture(&e, 0, 32, frame), nullptr);
    EXPECT_EQ(e.slot, &d3s_Cache[7]);
    D3ShadowEntry f;
    std::memset(&f, 0, sizeof f);
    d3s_Cache[9].lastUse = frame - 2;
    // Slot 9 is only two frames old and has size 32, so it is taken by the second rule and its
    // size changes to 64.
    EXPECT_NE(d3s_GetCachedTexture(&f, 0, 64, frame), nullptr);
    EXPECT_EQ(f.slot, &d3s_Cache[9]);
    EXPECT_EQ(d3s_Cache[9].size, 64);
    // Taking the slot of another entry leaves that entry without texture.
    d3s_Cache[9].lastUse = frame - 40;
    d3s_Cache[7].lastUse = frame - 3;
    // At frame 101 slot 9 has the wanted size 64 and an age of 41, while slot 7 has size 32 and an
    // age of 4. Both could be taken, and the old slot of the right size wins.
    EXPECT_NE(d3s_GetCachedTexture(&e, 0, 64, frame + 1), nullptr);
    EXPECT_EQ(e.slot, &d3s_Cache[9]);
    EXPECT_EQ(f.texture, nullptr);
    // The cache outlives the test, so the sizes written above are cleared again in slots that
    // never got a texture.
    for (int i = 0; i < d3s_CacheSlots; i++)
        if (!d3s_Cache[i].texture) d3s_Cache[i].size = 0;
}

TEST_F(Shadows, FixedShadowIsAQuadAboveTheGround)
{
    D3SceneObject* o = caster("crate", {40, 3, -20});
    o->flagsB |= D3B_FIXEDSHADOW;
    D3SceneObject* sun = light("sun", {300, 200, 0});
    d3s_UpdateShadow(o, sun, nullptr, 3.0f);
    const D3ShadowEntry& e = o->draw->shadows[0];
    ASSERT_NE(e.texture, nullptr);
    EXPECT_EQ(e.fixed, 1);
    EXPECT_STREQ(e.texture->name, "Schatten");
    EXPECT_EQ(e.slot, nullptr);
    // The extents are the position plus and minus 16: 40 gives 24 and 56, -20 gives -36 and -4.
    // The box itself reaches only 10 to each side, so the quad is wider than its base.
    EXPECT_FLOAT_EQ(e.extent[0], 24);
    EXPECT_FLOAT_EQ(e.extent[1], 56);
    EXPECT_FLOAT_EQ(e.extent[2], -36);
    EXPECT_FLOAT_EQ(e.extent[3], -4);
    // The quad lies 5 above 3, which is both the object's y and the height passed to the update;
    // these numbers don't tell the two apart.
    EXPECT_FLOAT_EQ(e.planeHeight, 8);
    ASSERT_EQ(e.triangleCount, 2);
    ASSERT_EQ(e.vertexCount, 4);
    const auto* v = static_cast<const D3ShadowVertex*>(e.vertexBuffer);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v[i].y, 8) << i;
    // Another light direction changes nothing of it.
    d3_SetPosition3f(sun, -300, 100, 50);
    d3s_InvalidateObjectShadows(o);
    d3s_UpdateShadow(o, sun, nullptr, 3.0f);
    EXPECT_FLOAT_EQ(o->draw->shadows[0].extent[0], 24);
    d3s_ReleaseObjectShadows(o);
    EXPECT_EQ(used(o), 0);
}

TEST_F(Shadows, SuperMapReceiverLeavesWallTrianglesOut)
{
    // Columns 0 and 1 at height 0, columns 2 and 3 a wall of 100 (height step 1: the limit is 25).
    uint8_t heights[16];
    for (int z = 0; z < 4; z++)
        for (int x = 0; x < 4; x++) heights[z * 4 + x] = x < 2 ? 0 : 100;
    D3ShadowEntry e;
    std::memset(&e, 0, sizeof e);
    e.heights = heights;
    e.limit = 4;
    e.gridStep = {10, 1, -10};
    e.cells[0] = 0;
    e.cells[1] = 3;
    e.cells[2] = 0;
    e.cells[3] = 3;
    e.extent[0] = 0;
    e.extent[1] = 30;
    e.extent[2] = -30;
    e.extent[3] = 0;
    // Four by four points give 3 * 3 cells of two triangles, 18 in all. The cells between columns
    // 1 and 2 climb from 0 to 100, over the limit of 25, and lose their 6 triangles; their
    // vertices stay, so the count is still 16.
    EXPECT_TRUE(d3s_BuildReceiver(&e, nullptr));
    EXPECT_EQ(e.vertexCount, 16);
    EXPECT_EQ(e.triangleCount, 18 - 6);     // the three cells across the wall give none
    const auto* v = static_cast<const D3ShadowVertex*>(e.vertexBuffer);
    const uint16_t* idx = static_cast<const uint16_t*>(e.indexBuffer);
    for (int t = 0; t < e.triangleCount; t++) {
        float lo = 1e9f, hi = -1e9f;
        for (int c = 0; c < 3; c++) {
            lo = std::fmin(lo, v[idx[t * 3 + c]].y);
            hi = std::fmax(hi, v[idx[t * 3 + c]].y);
        }
        EXPECT_LT(hi - lo, 26.0f) << t;
    }
    // Texture coordinates run over the cell range, half a texel inside.
    EXPECT_NEAR(v[0].u, 0.5f / 64, 1e-6f);
    EXPECT_NEAR(v[15].u, 1 - 0.5f / 64, 1e-6f);
    // This entry belongs to no object, so the test itself has to free the buffers the receiver
    // allocated.
    m_free(e.vertexBuffer);
    m_free(e.indexBuffer);
}

TEST_F(Shadows, BadLightGeometryAndLevelZeroGiveNoShadow)
{
    D3SceneObject* o = caster("box", {0, 0, 0});
    // A directed light along the ground, and a point light level with the box's top corners.
    D3SceneObject* flat = light("sflat", {0, 100, 0});
    flat->flagsB |= D3B_STORED;
    d3_SetRotation3f(flat, 0, 0, 0);
    d3s_UpdateShadow(o, flat, nullptr, 0.0f);
    // The box's top is at y 20, the same as this light. A ray through a top corner runs level and
    // never meets the ground, so a plain projection would divide by zero; hence the check for
    // finite extents below.
    D3SceneObject* level = light("slevel", {50, 20, 0});
    d3s_UpdateShadow(o, level, nullptr, 0.0f);
    for (const D3ShadowEntry& e : o->draw->shadows) {
        EXPECT_EQ(e.triangleCount, 0) << (e.light ? e.light->name : "none");
        for (float x : e.extent) EXPECT_TRUE(std::isfinite(x));
    }
    // Frames with shadows, then the shadow level 0: every shadow goes and none is drawn.
    d3s_ReleaseObjectShadows(o);
    light("sTop", {0, 300, 0});
    // The camera is 300 up and 300 back, pitched down by 45 degrees, so it looks straight at the
    // box at the origin.
    placeCamera({0, 300, -300}, {-D3_PI / 4, 0, 0});
    d3_Render();
    EXPECT_GE(used(o), 1);
    EXPECT_TRUE(o->flagsC & D3C_SHADOWDRAWN);
    // The entries must be empty right after this call, before another frame is drawn; the second
    // render then checks that they aren't filled again.
    d3s_SetShadowSize(0);
    EXPECT_EQ(used(o), 0);
    d3_Render();
    EXPECT_EQ(used(o), 0);
}

class ShadowPicture : public Shadows {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    static uint32_t pixel(D8Surface* s, int x, int y) { return pic_Pixel(s, x, y); }
    // Takes the point relative to the camera, turns it by the camera matrix and divides by depth.
    // Screen y grows downwards, hence the minus. The point must lie in front of the camera, since
    // v.z is not checked for zero.
    static void project(D3Vector p, int* x, int* y)
    {
        const D3SceneObject* cam = d3_ActiveCamera;
        const D3Vector d = {p.x - cam->position.x, p.y - cam->position.y, p.z - cam->position.z};
        D3Vector v;
        d3_RotateVector(&d, &cam->matrix, &v);
        *x = int(d3_View.centreX + d3_View.distance * v.x / v.z);
        *y = int(d3_View.centreY - d3_View.distance * d3_View.aspect * v.y / v.z);
    }
    static int brightness(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }
    static std::string hex(uint32_t c)
    {
        std::ostringstream o;
        o << std::hex << c;
        return o.str();
    }
};

TEST_F(ShadowPicture, CubeAndFixedShadowDarkenTheFloor)
{
    FloorMaps flat = flw_Terrain(64);
    std::fill(flat.heights.begin(), flat.heights.end(), uint8_t(64));
    std::fill(flat.texture.begin(), flat.texture.end(), FLW_FIRST_INDEX);
    D3Floor* f = embedded(flat, {"SAND"});
    ASSERT_NE(f, nullptr);
    d3_Work.floor = f;
    // The pointer is cleared along with the map, so that the render can't reach the destroyed one.
    d3sm_Destroy(d3_ShadowMap);
    d3_ShadowMap = nullptr;
    d3_SetFog(0, 0, 0x203040u);
    // The ground lies at y 0; a cube of 20 at (-60, 0, 0), lit from straight above and a little to the side.
    D3SceneObject* cube = caster("cube", {-60, 0, 0});
    D3SceneObject* crate = caster("crate", {80, 0, 0}, 6.0f);
    crate->flagsB |= D3B_FIXEDSHADOW;
    light("sLamp", {140, 200, 0});
    D3SceneObject* sun = frame_Light("pSun", {255, 255, 255}, 100.0f, 0, 0, {0, 0, 0});
    d3_SetRotation3f(sun, -D3_PI / 2, 0, 0);
    d3fl_Refresh(1);
    placeCamera({0, 420, -5}, {-D3_PI / 2 + 0.01f, 0, 0});
    d3_Render();
    d3_Render();
    ASSERT_TRUE(cube->flagsC & D3C_SHADOWDRAWN);
    ASSERT_GT(cube->draw->shadows[0].triangleCount, 0);
    ASSERT_GT(crate->draw->shadows[0].triangleCount, 0);

    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "shadow_picture.bmp"));
    // The expectation doesn't end the test, so the coordinates are also clamped to the picture to
    // keep the read inside the surface.
    auto at = [&](float x, float z) {
        int sx, sy;
        project({x, 0.0f, z}, &sx, &sy);
        EXPECT_TRUE(sx >= 0 && sy >= 0 && sx < 320 && sy < 240) << x << "," << z << " off the screen";
        return pixel(bb, sx < 0 ? 0 : sx > 319 ? 319 : sx, sy < 0 ? 0 : sy > 239 ? 239 : sy);
    };
    // The lamp stands high to the cube's +x side: the shadow falls out to -x beyond the cube's
    // top (to x -93); 60 to the cube's side the floor is lit. The crate's fixed shadow spans 16.
    const uint32_t lit = at(-60, 60), shade = at(-85, 0);
    // The ray from the lamp at (140, 200) over the cube's top edge at (-70, 20) meets the floor at
    // -70 - 20 * 210 / 180, about -93, so x -85 is in shadow. At the crate, z 13 is past its side
    // at 6 but within 16, and z 40 is outside.
    const uint32_t crateLit = at(80, 40), crateShade = at(80, 13);
    EXPECT_LT(brightness(shade) + 30, brightness(lit)) << "shadow " << hex(shade) << " lit " << hex(lit);
    EXPECT_LT(brightness(crateShade) + 30, brightness(crateLit))
        << "fixed shadow " << hex(crateShade) << " lit " << hex(crateLit);
    bb->Release();
}

}  // namespace
