// A small town scene drawn headless through GL and checked pixel by pixel:
// cubes and a tree with two levels of detail, a directed light, a flickering
// point light and fog. The picture is kept as d3frame_picture.bmp.
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/display.h"
#include "base/timebase.h"
#include "platform/d3dx.h"
#include "tests/d3frame/frame_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

// Turns GL on for this fixture, since the tests read real pixels back, and keeps the picture
// small.
class FramePicture : public FrameTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    uint32_t pixel(D8Surface* s, int x, int y) { return pic_Pixel(s, x, y); }
    // Screen point of a world point seen from the camera (rotation 0).
    void project(D3Vector p, int* x, int* y)
    {
        const D3Vector c = d3_ActiveCamera->position;
        // The depth in front of the camera divides both offsets. It must not be zero, and a turned
        // camera would need its rotation applied first. Screen y grows downwards, hence the minus
        // sign below.
        const float z = p.z - c.z;
        *x = int(d3_View.centreX + d3_View.distance * (p.x - c.x) / z);
        *y = int(d3_View.centreY - d3_View.distance * d3_View.aspect * (p.y - c.y) / z);
    }
};

// Adds up the differences of the three low colour bytes and ignores the top one. Between 0x6080a0
// and black that is 96 + 128 + 160 = 384.
int distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8) d += std::abs(int((a >> s) & 255) - int((b >> s) & 255));
    return d;
}

TEST_F(FramePicture, CubesTreeLightsAndFog)
{
    // The ambient colour is global, so it is saved here and put back at the end.
    const float savedAmbient[3] = {d3d_AmbientColor[0], d3d_AmbientColor[1], d3d_AmbientColor[2]};
    for (float& a : d3d_AmbientColor) a = 70.0f;
    D3TextureEntry* red = frame_Texture("*red", 0xffd03020u, 0xff);
    D3TextureEntry* blue = frame_Texture("*blue", 0xff2040e0u, 0xff);
    D3TextureEntry* bark = frame_Texture("*bark", 0xff704020u, 0xff);
    D3TextureEntry* leaves = frame_Texture("*leaves", 0xff20a030u, 0xff);
    // The coarse tree has its own texture in the same green as the fine crown, so the colour does
    // not give away the level; the checks look at the chosen level instead.
    D3TextureEntry* leaves2 = frame_Texture("*leaves2", 0xff20a030u, 0xff);
    const FrameBox cubeBox = {{-30, -30, -30}, {30, 30, 30}, 0};
    frame_BoxMesh("redcube", &cubeBox, 1, &red, 1);
    frame_BoxMesh("bluecube", &cubeBox, 1, &blue, 1);
    // The last figure of a box is its index into the mesh's textures: 0 gives the trunk bark, 1
    // gives the crown leaves.
    const FrameBox treeBoxes[2] = {{{-8, -30, -8}, {8, 20, 8}, 0}, {{-35, 20, -35}, {35, 90, 35}, 1}};
    D3TextureEntry* treeTextures[2] = {bark, leaves};
    frame_BoxMesh("tree_0", treeBoxes, 2, treeTextures, 2);
    const FrameBox coarse = {{-35, -30, -35}, {35, 90, 35}, 0};
    frame_BoxMesh("tree_1", &coarse, 1, &leaves2, 1);

    const uint32_t fog = 0x6080a0u;
    d3_SetFog(300.0f, 1100.0f, fog);
    ASSERT_FLOAT_EQ(d3_View.farZ, 1100.0f) << "the fog end pulls the far plane in";
    placeCamera({0, 40, -300});
    const char* redLevels[] = {"redcube"};
    const char* blueLevels[] = {"bluecube"};
    const char* treeLevels[] = {"tree_0", "tree_1"};
    frame_Mesh("near", redLevels, 1, {-90, 0, 100});
    // Seen from z = -300 the front of this cube lies at depth 920, over three quarters of the way
    // from fog start to fog end. The near cube's front, at 370, is hardly into the fog.
    frame_Mesh("far", blueLevels, 1, {-90, 0, 650});
    D3SceneObject* nearTree = frame_Mesh("tree", treeLevels, 2, {90, 0, 100});
    D3SceneObject* farTree = frame_Mesh("farTree", treeLevels, 2, {150, 0, 500});
    // Its nearest face is at depth 1270, behind the far plane at 1100.
    D3SceneObject* beyond = frame_Mesh("beyond", blueLevels, 1, {0, 40, 1000});
    // This one lies 300 behind the camera.
    D3SceneObject* behind = frame_Mesh("behind", redLevels, 1, {0, 40, -600});
    D3SceneObject* sun = frame_Light("pSun", {255, 240, 220}, 700.0f, 0, 0, {});
    d3_SetRotation3f(sun, 0.9f, 0.4f, 0);
    D3SceneObject* fire = frame_Light("rFire", {255, 160, 60}, 40.0f, 250.0f, 1.0f, {-40, 30, 40});
    ASSERT_EQ(fire->type, D3_FLICKER);

    // The tick must not be zero, or the check that lastFlicker has been set could not tell a
    // flicker from none.
    tb_Tick.store(100);
    d3d_Device->ResetCalls();
    d3_Render();
    tb_Tick.store(0);

    // Objects where the camera sees them, nothing for the culled ones.
    EXPECT_EQ(d3l_Frame.drawCount, 4);
    EXPECT_EQ(d3l_Frame.culledCount, 2);
    // Either order in the culled list is accepted.
    for (D3SceneObject* o = d3l_Frame.culled; o; o = o->frameLink) EXPECT_TRUE(o == beyond || o == behind);
    EXPECT_EQ(nearTree->chosen, &nearTree->draw->lod[0]);
    EXPECT_EQ(farTree->chosen, &farTree->draw->lod[1]) << "the far tree takes its coarse level";
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 5u) << "two cubes, two tree parts, one coarse tree";
    EXPECT_NE(fire->light->lastFlicker, 0);

    // The picture is read from the back buffer after the frame; the surface obtained here is
    // released once the last pixel is checked.
    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    const std::string path = "d3frame_picture.bmp";
    EXPECT_TRUE(pic_Save(bb, path));

    int x, y;
    EXPECT_EQ(pixel(bb, 2, 2), fog) << "the frame is cleared to the fog colour";
    project({-90, 0, 100}, &x, &y);
    const uint32_t nearRed = pixel(bb, x, y);
    // Lighting and fog shift the exact colour, so only a clear lead of red over green is asked
    // for.
    EXPECT_GT(int((nearRed >> 16) & 255), int((nearRed >> 8) & 255) + 40) << std::hex << nearRed;
    project({-90, 0, 650}, &x, &y);
    const uint32_t farBlue = pixel(bb, x, y);
    EXPECT_NE(farBlue, fog) << "the far cube is still drawn";
    // A height of 60 falls inside the crown, which reaches from 20 to 90.
    project({90, 60, 100}, &x, &y);
    const uint32_t crown = pixel(bb, x, y);
    EXPECT_GT(int((crown >> 8) & 255), int((crown >> 16) & 255) + 30) << std::hex << crown;
    // Fog grows towards the far plane: the far cube lies nearer the fog colour than the near ones.
    EXPECT_LT(distance(farBlue, fog), distance(nearRed, fog));
    EXPECT_LT(distance(farBlue, fog), distance(crown, fog));
    // Where the culled cube beyond the far plane would be, only fog.
    project({0, 40, 1000}, &x, &y);
    EXPECT_EQ(pixel(bb, x, y), fog);
    bb->Release();
    // Ambient colour and fog are shared by all tests in the process and go back to what they were,
    // with fog off.
    for (int i = 0; i < 3; i++) d3d_AmbientColor[i] = savedAmbient[i];
    d3_SetFog(0, 0, 0);
}

}  // namespace
