// A 64 x 64 floor of three layers with a sun and a pond, drawn headless through
// GL and read back: each layer's colour on its full cells, a blend between,
// water over the ground, the clear colour past the drawn area. The picture is
// kept as floor_picture.bmp.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/display.h"
#include "platform/d3dx.h"
#include "tests/d3floor/floor_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

class FloorPicture : public FloorTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    static uint32_t pixel(D8Surface* s, int x, int y) { return pic_Pixel(s, x, y); }
    // Screen point of a world point.
    static void project(D3Vector p, int* x, int* y)
    {
        const D3SceneObject* cam = d3_ActiveCamera;
        const D3Vector d = {p.x - cam->position.x, p.y - cam->position.y, p.z - cam->position.z};
        D3Vector v;
        d3_RotateVector(&d, &cam->matrix, &v);
        *x = int(d3_View.centreX + d3_View.distance * v.x / v.z);
        *y = int(d3_View.centreY - d3_View.distance * d3_View.aspect * v.y / v.z);
    }
    static std::string hex(uint32_t c)
    {
        std::ostringstream o;
        o << std::hex << c;
        return o.str();
    }
};

int channel(uint32_t c, int k) { return int((c >> (16 - 8 * k)) & 255); }

TEST_F(FloorPicture, LayersBlendsWaterAndTheUndrawnEdge)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->regionCount, 1);
    d3_Work.floor = f;   // the universe owns it from here
    D3SceneObject* sun = frame_Light("pSun", {255, 255, 255}, 100.0f, 0, 0, {0, 0, 0});
    d3_SetRotation3f(sun, -D3_PI / 2, 0, 0);
    d3fl_Refresh(1);
    const uint32_t clear = 0x203040u;
    d3_SetFog(0, 0, clear);
    placeCamera({150, 420, -150}, {-D3_PI / 2, 0, 0});
    d3_Render();

    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "floor_picture.bmp"));
    // World point of grid position (x, z) on the flat ground.
    auto at = [&](float x, float z) {
        int sx, sy;
        project({f->origin.x + x * 10.0f, 0.0f, f->origin.z - z * 10.0f}, &sx, &sy);
        EXPECT_TRUE(sx >= 0 && sy >= 0 && sx < 320 && sy < 240) << x << "," << z << " off the screen";
        return pixel(bb, sx < 0 ? 0 : sx > 319 ? 319 : sx, sy < 0 ? 0 : sy > 239 ? 239 : sy);
    };
    const uint32_t sand = at(27.5f, 50.5f), meadow = at(36.5f, 50.5f), blend = at(31.5f, 50.5f);
    const uint32_t pond = at(47.5f, 30.5f), beyondColumn = at(62.0f, 50.0f), beyondRow = at(40.0f, 62.0f);
    // Sand is red, meadow green, each lit by the sun.
    EXPECT_GT(channel(sand, 0), channel(sand, 1) + 60) << "sand " << hex(sand);
    EXPECT_GT(channel(meadow, 1), channel(meadow, 0) + 60) << "meadow " << hex(meadow);
    // Between them, both colours mix.
    EXPECT_GT(channel(blend, 0), channel(meadow, 0) + 20) << "blend " << hex(blend);
    EXPECT_GT(channel(blend, 1), channel(sand, 1) + 20) << "blend " << hex(blend);
    EXPECT_LT(channel(blend, 0), channel(sand, 0) - 20) << "blend " << hex(blend);
    // The pond's brown ground shows blue through the water over it.
    EXPECT_GT(channel(pond, 2), channel(pond, 0)) << "pond " << hex(pond);
    EXPECT_GT(channel(pond, 0), 20) << "the ground still shows " << hex(pond);
    // Past the last four columns and rows nothing is drawn.
    EXPECT_EQ(beyondColumn, clear) << hex(beyondColumn);
    EXPECT_EQ(beyondRow, clear) << hex(beyondRow);
    EXPECT_NE(at(58.5f, 50.5f), clear) << "the last drawn cells";
    bb->Release();
}

}  // namespace

// A cell where two layers meet is the blend of those layers alone: the clear
// colour under the floor must not show through, however bright it is.
TEST_F(FloorPicture, BlendCellsHideWhatLiesUnderTheFloor)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    d3_Work.floor = f;
    D3SceneObject* sun = frame_Light("pSun", {255, 255, 255}, 100.0f, 0, 0, {0, 0, 0});
    d3_SetRotation3f(sun, -D3_PI / 2, 0, 0);
    d3fl_Refresh(1);
    placeCamera({150, 420, -150}, {-D3_PI / 2, 0, 0});
    // Points across the sand/meadow edge (columns 31 and 32), away from hill and pond.
    const float columns[] = {31.2f, 31.5f, 31.8f};
    uint32_t seen[2][3] = {};
    const uint32_t clears[2] = {0x000000u, 0xffffffu};
    for (int c = 0; c < 2; c++) {
        d3_SetFog(0, 0, clears[c]);
        d3_Render();
        D8Surface* bb = nullptr;
        ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
        for (int i = 0; i < 3; i++) {
            int sx, sy;
            project({f->origin.x + columns[i] * 10.0f, 0.0f, f->origin.z - 50.5f * 10.0f}, &sx, &sy);
            ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < 320 && sy < 240);
            seen[c][i] = pixel(bb, sx, sy);
        }
        bb->Release();
    }
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(channel(seen[1][i], k), channel(seen[0][i], k), 2)
                << "column " << columns[i] << " channel " << k << ": over black " << hex(seen[0][i])
                << ", over white " << hex(seen[1][i]);
}
