// The mirror pass: clockwise culling while reflections draw and
// counter-clockwise after, the reflection matrix, translucent parts queued
// with bit 31, and a headless picture of a cube before a mirror.
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/display.h"
#include "platform/d3dx.h"
#include "tests/d3anim/anim_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_mirror.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

namespace {

// A glass pane from x -150 to 150 and y -100 to 200 whose mirror plane is its local z = 0.
D3SceneObject* glass(D3TextureEntry* texture, D3Vector at, float planeSign = 1.0f)
{
    const FrameBox pane = {{-150, -100, 0}, {150, 200, 2}, 0};
    // Stock meshes are looked up by name, so the pane with the opposite normal needs a name of its
    // own to be shown with its own plane.
    const char* name = planeSign > 0 ? "glass" : "glass_back";
    D3StockMesh* s = frame_BoxMesh(name, &pane, 1, &texture, 1);
    // This flag makes the frame treat the mesh as a mirror; the picture test clears it and the
    // reflection goes.
    s->flags |= D3IO_MIRROR;
    s->mirrorPlane[0] = 0;
    s->mirrorPlane[1] = 0;
    // The four numbers are the normal and the distance. With distance 0, signs 1 and -1 describe
    // the same plane facing opposite ways.
    s->mirrorPlane[2] = planeSign;
    s->mirrorPlane[3] = 0;
    const char* levels[] = {name};
    return frame_Mesh(name, levels, 1, at);
}

class Mirror : public AnimTest {};

TEST_F(Mirror, ReflectionsDrawWithClockwiseCullingAndTheCullOrderComesBack)
{
    D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
    // One-sided, since the test is about which side is culled.
    grey->flags &= uint8_t(~TS_TWOSIDED);
    const FrameBox box = {{-30, -30, -30}, {30, 30, 30}, 0};
    frame_BoxMesh("cube", &box, 1, &grey, 1);
    const char* levels[] = {"cube"};
    D3SceneObject* cube = frame_Mesh("cube", levels, 1, {0, 0, 0});
    D3TextureEntry* pane = frame_Texture("*pane", 0xff4060c0u, 0x80);
    for (float sign : {1.0f, -1.0f}) {
        D3SceneObject* m = glass(pane, {0, 0, 200}, sign);
        // The frame has to come first: its opaque pass finds the mirror that the pass below is
        // given.
        d3_DrawFrame(0);
        ASSERT_EQ(d3_MirrorObject, m) << "found by the opaque pass";
        // Forgets the frame's own calls, so that the counts below belong to the mirror pass alone.
        d3d_Device->ResetCalls();
        d3_EmptyTranslucentPool();
        d3_DrawMirror(m);
        EXPECT_EQ(d3d_Device->StateSets(D8RS_CullMode), 2u) << "clockwise, then counter-clockwise";
        uint32_t cull = 0;
        d3d_Device->GetRenderState(D8RS_CullMode, &cull);
        EXPECT_EQ(cull, uint32_t(D8CULL_CCW));
        EXPECT_EQ(d3d_StateCache.mirrored, 0);
        EXPECT_EQ(d3_MirrorStats.meshes, 1) << "the cube; the mirror is not reflected in itself";
        EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 1u) << "the reflected cube";
        // The cube at z 0 reflected in the plane z 200 lies at 400, 656 before the camera.
        EXPECT_NEAR(cube->draw->mirror.m[3][2], 400.0f + 256.0f, 1e-2f) << "plane sign " << sign;
        // Reflection in the plane z = 200 maps z to 2 * 200 - z, hence the factor -1 and, for the
        // cube at 0, the 400. The normal enters twice, so its sign cancels out and both panes give
        // the same matrix.
        EXPECT_NEAR(cube->draw->mirror.m[2][2], -1.0f, 1e-5f) << "z mirrored";
        d3_EmptyTranslucentPool();
        // The mirror of this pass has to go, so that the next frame finds the one with the other
        // sign.
        d3_RemoveObject(m);
    }
}

TEST_F(Mirror, TranslucentPartsOfReflectionsJoinTheListWithBit31)
{
    D3TextureEntry* smoke = frame_Texture("*smoke", 0x80ffffffu, 0x80);
    const FrameBox box = {{-30, -30, -30}, {30, 30, 30}, 0};
    frame_BoxMesh("cloud", &box, 1, &smoke, 1);
    const char* levels[] = {"cloud"};
    D3SceneObject* cloud = frame_Mesh("cloud", levels, 1, {0, 0, 0});
    D3TextureEntry* pane = frame_Texture("*pane", 0xff4060c0u, 0xff);
    D3SceneObject* m = glass(pane, {0, 0, 200});
    d3_DrawFrame(0);
    // Removes what the frame queued itself; the entries counted below then all come from
    // d3_DrawMirror.
    d3_EmptyTranslucentPool();
    d3_DrawMirror(m);
    int mirrored = 0;
    for (D3Translucent* e = d3_TranslucentList; e; e = e->next) {
        EXPECT_EQ(e->object, cloud);
        EXPECT_TRUE(e->material & 0x80000000u);
        // The entry points to the object's mirror matrix and holds no copy, so that matrix must
        // stay unchanged until the list has been drawn.
        EXPECT_EQ(e->matrix, &cloud->draw->mirror);
        // The key equals the 0x80 alpha given to the smoke texture.
        EXPECT_EQ(e->key, 0x80u);
        mirrored++;
    }
    EXPECT_EQ(mirrored, 1);
    d3_EmptyTranslucentPool();
    // This points into the stock mesh, so a change holds for each object that shows it.
    float* plane = m->draw->lod[0].stock->mirrorPlane;
    plane[2] = 0.0f;
    d3_DrawMirror(m);
    EXPECT_EQ(d3_TranslucentList, nullptr) << "a plane without a normal reflects nothing";
    // The plane is made valid again, so the two calls below draw nothing because of the object
    // passed and not because of the plane.
    plane[2] = 1.0f;
    d3_DrawMirror(nullptr);
    d3_DrawMirror(cloud);
    EXPECT_EQ(d3_TranslucentList, nullptr) << "no mirror, no pass";
}

// Uses the GL device, because the test reads back pixels, where the tests above look at calls and
// lists.
class MirrorPicture : public AnimTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    uint32_t pixel(D8Surface* s, int x, int y) { return pic_Pixel(s, x, y); }
    // Finds the pixel of a world point with the view's own centre and scales. It holds for an
    // unturned camera at x 0, y 0, z -300, so it must change together with placeCamera in the
    // test.
    void project(D3Vector p, int* x, int* y)
    {
        const float z = p.z + 300.0f;
        *x = int(d3_View.centreX + d3_View.horizontalScale * p.x / z);
        *y = int(d3_View.centreY + d3_View.verticalScale * p.y / z);
    }
};

// Colours are packed as 0xAARRGGBB: red in bits 16 to 23, blue in the lowest eight.
int red(uint32_t c) { return int((c >> 16) & 255); }
int blue(uint32_t c) { return int(c & 255); }

TEST_F(MirrorPicture, ACubeBeforeAMirrorIsSeenWhereThePlanePutsItsReflection)
{
    // The ambient colour is global to the device code, so it is put back at the end of the test.
    const float saved[3] = {d3d_AmbientColor[0], d3d_AmbientColor[1], d3d_AmbientColor[2]};
    for (float& a : d3d_AmbientColor) a = 140.0f;
    placeCamera({0, 0, -300});
    D3TextureEntry* redTex = frame_Texture("*red", 0xffe02010u, 0xff);
    const FrameBox box = {{-30, -30, -30}, {30, 30, 30}, 0};
    frame_BoxMesh("cube", &box, 1, &redTex, 1);
    const char* levels[] = {"cube"};
    // Off to the left, so that cube and reflection do not cover each other. The cube is 200 before
    // the camera, at -110 / 200 = -0.55 of the scale, and the reflection 800 before it, at -110 /
    // 800 = -0.1375.
    frame_Mesh("cube", levels, 1, {-110, 0, -100});
    // Alpha 0x70 keeps the pane see-through, so the reflection can show in the glass colour.
    D3TextureEntry* paneTex = frame_Texture("*pane", 0xff3050d0u, 0x70);
    D3SceneObject* m = glass(paneTex, {0, 0, 200});
    D3SceneObject* sun = frame_Light("pSun", {255, 255, 255}, 600.0f, 0, 0, {});
    d3_SetRotation3f(sun, 0.6f, 0.3f, 0);

    auto draw = [&]() {
        d3_DrawFrame(1);
        D8Surface* bb = nullptr;
        // GetBackBuffer adds a reference to the surface, which is why the caller releases it after
        // reading each picture.
        EXPECT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
        return bb;
    };
    D8Surface* bb = draw();
    ASSERT_NE(bb, nullptr);
    EXPECT_TRUE(pic_Save(bb, "mirror_picture.bmp"));
    // The reflection: the cube at z -100 mirrored in the plane z 200 lies at z 500.
    int rx, ry, gx, gy, cx, cy;
    project({-110, 0, 500}, &rx, &ry);
    // A point on the pane itself, to the right of the centre and away from the reflection on the
    // left; it gives the colour of plain glass.
    project({90, 0, 200}, &gx, &gy);
    project({-110, 0, -100}, &cx, &cy);
    const uint32_t reflection = pixel(bb, rx, ry), pane = pixel(bb, gx, gy), direct = pixel(bb, cx, cy);
    // The margins of 60 here and 30 for the reflection leave room for lighting and blending, which
    // shift the exact colours.
    EXPECT_GT(red(direct), blue(direct) + 60) << std::hex << "the cube itself: " << direct;
    EXPECT_GT(blue(pane), red(pane)) << std::hex << "the glass alone: " << pane;
    // The reflected cube shows through the glass: redder than the glass alone.
    EXPECT_GT(red(reflection) - blue(reflection), red(pane) - blue(pane) + 30)
        << std::hex << "at (" << std::dec << rx << ", " << ry << ") the reflection " << std::hex << reflection
        << " vs glass " << pane;
    // Mirrored across x = -110 at the wrong side there is only glass.
    int wx, wy;
    // The same depth of 800 on the other side. The line of sight crosses the pane at x = 110 * 500
    // / 800 = 68.75, inside its 150, so glass is what must be seen there.
    project({110, 0, 500}, &wx, &wy);
    EXPECT_EQ(pixel(bb, wx, wy), pane) << "(" << wx << ", " << wy << ") shows no reflection";
    bb->Release();
    // Without the mirror flag the same pixel is glass only.
    m->draw->lod[0].stock->flags &= uint8_t(~D3IO_MIRROR);
    // The scene is otherwise unchanged, so the difference at this pixel is due to the mirror pass.
    bb = draw();
    EXPECT_EQ(pixel(bb, rx, ry), pane) << std::hex << "no mirror: " << pixel(bb, rx, ry);
    bb->Release();
    for (int i = 0; i < 3; i++) d3d_AmbientColor[i] = saved[i];
}

}  // namespace
