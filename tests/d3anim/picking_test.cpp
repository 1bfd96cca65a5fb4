// Picking: the nearest object by type and owner state, the screen radius, and
// texture points on a quad facing the screen and one seen edge-on.
#include <cmath>

#include "tests/d3anim/anim_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_view.h"

namespace {

// Each test places its objects, draws a frame and then picks, because the view values and screen
// positions it relies on come from that frame.
class Picking : public AnimTest {
protected:
    D3SceneObject* point(const char* name, D3Vector at, float radius) { return anim_Point(name, at, radius); }
    // The screen position of a world point (camera at (0, 0, -256) looking along +z).
    void screen(D3Vector p, int* x, int* y)
    {
        // The depth is measured from the camera at z -256. A point must lie in front of it, as z 0
        // would divide by zero.
        const float z = p.z + 256.0f;
        *x = int(std::lround(d3_View.centreX + d3_View.horizontalScale * p.x / z));
        *y = int(std::lround(d3_View.centreY + d3_View.verticalScale * p.y / z));
    }
    void frame() { d3_DrawFrame(0); }
};

TEST_F(Picking, TheLowerTypeWinsOnEqualDistancesAndTheFilterNeedsABit)
{
    anim_Box("crate", {-20, -20, -20}, {20, 20, 20});
    D3SceneObject* mesh = anim_Mesh("crate", "crate", {0, 0, 0});
    // Both objects sit on the origin, so their distances are equal and the type has to decide.
    D3SceneObject* p = point("spot", {0, 0, 0}, 20);
    frame();
    const int cx = int(d3_View.centreX), cy = int(d3_View.centreY);
    EXPECT_EQ(d3_PickObject(cx, cy, D3M_POINT | D3M_MESH, 0), p) << "type 0 before type 4";
    EXPECT_EQ(d3_PickObject(cx, cy, D3M_MESH, 0), mesh);
    // A filter of 0 lets any owner state through, as the picks above show. Any other filter must
    // share a bit with the state, and 0 has none to share.
    EXPECT_EQ(d3_PickObject(cx, cy, D3M_POINT | D3M_MESH, 4), nullptr) << "owner state 0 never passes a filter";
    // 6 is binary 110: it shares a bit with filter 4 but none with filter 1. The point still has
    // state 0, so the mesh now wins although the point came first before.
    mesh->ownerState = 6;
    EXPECT_EQ(d3_PickObject(cx, cy, D3M_POINT | D3M_MESH, 4), mesh);
    EXPECT_EQ(d3_PickObject(cx, cy, D3M_POINT | D3M_MESH, 1), nullptr);
}

TEST_F(Picking, JustOutsideTheScreenRadiusMissesTheOnlyObject)
{
    D3SceneObject* p = point("spot", {0, 0, 0}, 10);
    frame();
    // 10 units at depth 256 are 20 pixels.
    const float r = d3_View.horizontalScale * 10.0f / 256.0f;
    ASSERT_NEAR(r, 20.0f, 0.01f);
    const int cx = int(d3_View.centreX), cy = int(d3_View.centreY);
    EXPECT_EQ(d3_PickObject(cx + 19, cy, D3M_POINT, 0), p);
    EXPECT_EQ(d3_PickObject(cx, cy - 19, D3M_POINT, 0), p);
    EXPECT_EQ(d3_PickObject(cx + 21, cy, D3M_POINT, 0), nullptr);
    // Both offsets are below 20, yet the root of 15 * 15 + 15 * 15 is about 21.2. The area is a
    // circle, not a square.
    EXPECT_EQ(d3_PickObject(cx + 15, cy + 15, D3M_POINT, 0), nullptr) << "21 pixels along the diagonal";
}

TEST_F(Picking, AQuadFacingTheScreenGivesItsTextureCoordinates)
{
    D3TextureEntry* tex = frame_Texture("*form", 0xffffffffu, 0xff);
    D3TextureEntry* other = frame_Texture("*other", 0xffffffffu, 0xff);
    anim_Quad("panel", 50, tex);
    D3SceneObject* panel = anim_Mesh("panel", "panel", {0, 0, 0});
    // It shares the mesh and texture of the panel but stands far to the side, so a pick with it as
    // the root must fail even where the panel is under the cursor.
    D3SceneObject* elsewhere = anim_Mesh("elsewhere", "panel", {3000, 0, 0});
    frame();
    // The quad spans -50 to 50, so u is (x + 50) / 100 and v is (50 - y) / 100. The point (40, 30)
    // gives 0.9 and 0.2.
    struct Case {
        D3Vector at;
        float u, v;
    } cases[] = {{{-25, 25, 0}, 0.25f, 0.25f}, {{25, -25, 0}, 0.75f, 0.75f}, {{0, 0, 0}, 0.5f, 0.5f},
                 {{40, 30, 0}, 0.9f, 0.2f}};
    for (const Case& c : cases) {
        int x, y;
        screen(c.at, &x, &y);
        // -1 lies outside the texture range, so a pick that reports success without writing its
        // outputs is caught.
        float u = -1, v = -1;
        ASSERT_EQ(d3_PickTexturePoint(x, y, panel, tex, &u, &v), 1) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(u, c.u, 2e-3f) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(v, c.v, 2e-3f) << c.at.x << "," << c.at.y;
    }
    float u, v;
    int x, y;
    screen({-60, 0, 0}, &x, &y);
    EXPECT_EQ(d3_PickTexturePoint(x, y, panel, tex, &u, &v), 0) << "left of the quad";
    EXPECT_EQ(d3_PickTexturePoint(320, 240, panel, other, &u, &v), 0) << "a texture no face shows";
    EXPECT_EQ(d3_PickTexturePoint(320, 240, elsewhere, tex, &u, &v), 0) << "only the root's subtree";
    EXPECT_EQ(d3_PickTexturePoint(320, 240, panel, nullptr, &u, &v), 0);
}

TEST_F(Picking, ASurfaceSeenEdgeOnGivesNothing)
{
    D3TextureEntry* tex = frame_Texture("*form", 0xffffffffu, 0xff);
    anim_Quad("panel", 50, tex);
    D3SceneObject* panel = anim_Mesh("panel", "panel", {0, 0, 0});
    // A quarter turn about y lays the quad along the line of sight, where it covers no area on the
    // screen.
    d3_SetRotation3f(panel, 0, 1.5707964f, 0);
    frame();
    float u = -1, v = -1;
    EXPECT_EQ(d3_PickTexturePoint(int(d3_View.centreX), int(d3_View.centreY), panel, tex, &u, &v), 0);
    EXPECT_EQ(u, -1.0f) << "outputs left alone";
}

}  // namespace
