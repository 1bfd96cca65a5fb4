// Setting buildings down: on the part of the floor under them, onto a bridge
// deck or the lowest point found, the ground plan at the foot, the terrain
// height at the super map's edge, tint and the universe lookups.
#include <cmath>
#include <vector>

#include "base/memory.h"
#include "tests/d3anim/anim_fixture.h"
#include "tests/support/anim_stream_builder.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3_tools/d3t_anim.h"
#include "units/d3_tools/d3t_place.h"

namespace {

// floor_ and map_ belong to the test that sets them, while the engine's globals merely point at
// them.
class Placement : public AnimTest {
protected:
    // The globals are cleared before the blocks are freed, and both happen before the base
    // teardown, so that the engine does not meet a pointer to freed memory while it shuts down.
    void TearDown() override
    {
        if (floor_) {
            d3_Work.floor = nullptr;
            // The heights are a block of their own and must go first, since the pointer to them is
            // inside the struct freed next.
            m_free(floor_->heights);
            m_free(floor_);
        }
        if (map_) {
            d3_Universe->superMap = nullptr;
            m_free(map_->heights);
            m_free(map_);
        }
        AnimTest::TearDown();
    }
    // A 16 x 16 floor of cells of 10 from (0, 0, 0) towards -z, all at height 20.
    D3Floor* floor()
    {
        floor_ = static_cast<D3Floor*>(m_alloc_debug(sizeof(D3Floor), "test:floor"));
        floor_->size = 16;
        floor_->heights = static_cast<uint8_t*>(m_alloc_debug(256, "test:heights"));
        for (int i = 0; i < 256; i++) floor_->heights[i] = 20;
        floor_->xAxis = {10, 0, 0};
        floor_->zAxis = {0, 0, -10};
        floor_->yAxis = {0, 1, 0};
        d3_Work.floor = floor_;
        return floor_;
    }
    D3Floor* floor_ = nullptr;
    D3SuperMap* map_ = nullptr;
};

TEST_F(Placement, APartlyOffFloorBuildingStandsOnThePartOnTheFloor)
{
    D3Floor* f = floor();
    // Cells are stored row by row, so the index is row * 16 + column.
    f->heights[1 * 16 + 1] = 30;      // column 1, row 1
    anim_Box("house", {-10, 0, -10}, {10, 30, 10});
    // Columns -1 to 1 and rows -1 to 1: only columns and rows 0 and 1 lie on the floor.
    D3SceneObject* h = anim_Mesh("house", "house", {0, 0, 0});
    // With 1 as the second argument only the floor is considered. The third picks the lowest (0)
    // or the highest point (1), and a result of 0 means the object was placed.
    EXPECT_EQ(d3t_PlaceOnGround(h, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(h->position.y, 20.0f) << "the lowest cell under it";
    EXPECT_EQ(d3t_PlaceOnGround(h, 1, 1, 0), 0);
    EXPECT_FLOAT_EQ(h->position.y, 30.0f) << "the highest";
    float lo = 0, hi = 0;
    // In cells of 10 these corners are columns -20 to -18 and rows -1 to -3, so the whole quad
    // misses the floor and the range call reports 1.
    const D3Vector off[4] = {{-200, 0, 10}, {-180, 0, 10}, {-180, 0, 30}, {-200, 0, 30}};
    EXPECT_EQ(d3t_QuadHeightRange(f, &lo, &hi, &off[0], &off[1], &off[2], &off[3]), 1);
    // The height of 5 is a marker: a failed placement must leave it as it is.
    d3_SetPosition3f(h, -300, 5, 0);
    EXPECT_EQ(d3t_PlaceOnGround(h, 1, 0, 0), 1) << "wholly off the floor";
    EXPECT_FLOAT_EQ(h->position.y, 5.0f);
}

TEST_F(Placement, OverABridgeTheHighestIsTheDeckTheLowestItsFoot)
{
    anim_Box("bridge", {-30, 0, -30}, {30, 12, 30});
    anim_Box("house", {-10, 0, -10}, {10, 30, 10});
    anim_Mesh("bridge", "bridge", {0, 0, 0});
    // The house starts at 50, clear of the deck at 12, so the bridge lies below its box.
    D3SceneObject* h = anim_Mesh("house", "house", {0, 50, 0});
    EXPECT_EQ(d3t_PlaceOnGround(h, 0, 1, 0), 0);
    EXPECT_FLOAT_EQ(h->position.y, 12.0f) << "on the deck";
    // The placement before left the house on the deck, so it is lifted again to give the second
    // search the same start.
    d3_SetPosition3f(h, 0, 50, 0);
    EXPECT_EQ(d3t_PlaceOnGround(h, 0, 0, 0), 0);
    EXPECT_FLOAT_EQ(h->position.y, 0.0f) << "the lowest point found: the bridge's foot below the box";
    d3_SetPosition3f(h, 500, 50, 0);
    EXPECT_EQ(d3t_PlaceOnGround(h, 0, 1, 0), 1) << "nothing under it";
    EXPECT_EQ(d3t_PlaceOnGround(h, 1, 1, 0), 1) << "floor only, and no floor";
}

TEST_F(Placement, TheGroundPlanIsCutAtTheFoot)
{
    // A narrow foot of 10 under a roof of 40.
    std::vector<D3Vector> v;
    // The bits of i choose the corner: i = 5 is binary 101 and gives (5, 0, 5). The foot is thus a
    // box from y 0 to y 3.
    for (int i = 0; i < 8; i++) v.push_back({(i & 1) ? 5.0f : -5.0f, (i & 2) ? 3.0f : 0.0f, (i & 4) ? 5.0f : -5.0f});
    for (int i = 0; i < 4; i++) v.push_back({(i & 1) ? 20.0f : -20.0f, 30.0f, (i & 2) ? 20.0f : -20.0f});
    // The one triangle uses foot vertices alone. The height of 30 found below shows that the
    // vertices are measured, not the faces.
    anim_Stock("tower", v, {0, 1, 2}, {}, nullptr);
    D3SceneObject* t = anim_Mesh("tower", "tower", {100, 0, 0});
    float lo = 0, hi = 0;
    ASSERT_EQ(d3t_GetObjectHeightRange(t, &lo, &hi), 0);
    EXPECT_FLOAT_EQ(hi, 30.0f);
    D3Vector c[4];
    // The cut lies at 0 + 0.1 * 30 = 3, which takes in both rings of the foot and leaves out the
    // roof. Corners 0 and 2 are opposite each other, in world coordinates around x 100.
    ASSERT_EQ(d3t_GetFootprint(t, lo + 0.1f * (hi - lo), &c[0], &c[1], &c[2], &c[3]), 0);
    EXPECT_FLOAT_EQ(c[0].x, 95.0f);
    EXPECT_FLOAT_EQ(c[2].x, 105.0f);
    EXPECT_FLOAT_EQ(c[2].z, 5.0f);
    EXPECT_EQ(d3t_GetFootprint(t, -1.0f, &c[0], &c[1], &c[2], &c[3]), 1) << "below every vertex";
    D3Vector centre;
    float radius = 0;
    // Here 1 means success, unlike the two calls above, which return 0. The radius reaches from
    // the middle at y 15 to a roof corner: the root of 400 + 400 + 225, about 32.
    ASSERT_EQ(d3t_GetBoundingSphere(t, nullptr, &centre, &radius), 1);
    EXPECT_FLOAT_EQ(centre.y, 15.0f);
    EXPECT_NEAR(radius, std::sqrt(20.0f * 20 * 2 + 15.0f * 15), 1e-3f);
}

TEST_F(Placement, TerrainHeightAtTheEdgeAveragesInTheHeightAtThePoint)
{
    map_ = static_cast<D3SuperMap*>(m_alloc_debug(sizeof(D3SuperMap), "test:map"));
    map_->size = 16;
    map_->stepX = 10;
    // Rows run towards -z, so z -85 is row 8.5, just as x 85 is column 8.5.
    map_->stepZ = -10;
    map_->heightStep = 1;
    map_->heights = static_cast<uint8_t*>(m_alloc_debug(256, "test:mapheights"));
    for (int i = 0; i < 256; i++) map_->heights[i] = 10;
    d3_Universe->superMap = map_;
    // Around the middle point the 8 x 8 cells averaged stay inside the map. At x 15 half of them
    // reach the border, which gives 10.25 in all.
    const D3Vector middle = {85, 0, -85}, edge = {15, 0, -85}, outside = {-15, 0, -85};
    EXPECT_FLOAT_EQ(d3t_GetTerrainHeight(&middle), 10.0f);
    // Columns -3 to 0 of the 8 lie on or beyond the border: they count with the point's 10.5.
    EXPECT_FLOAT_EQ(d3t_GetTerrainHeight(&edge), (32 * 10.5f + 32 * 10.0f) / 64.0f);
    EXPECT_FLOAT_EQ(d3t_GetTerrainHeight(&outside), 0.0f);
}

TEST_F(Placement, TintHighlightAndUniverseLookups)
{
    anim_Box("crate", {-1, 0, -1}, {1, 2, 1});
    D3SceneObject* a = anim_Mesh("a", "crate", {0, 0, 0});
    // The tree is a with the children b and after, and c below b. Colouring from b must go down to
    // c without following b's sibling link.
    D3SceneObject* b = anim_Mesh("b", "crate", {0, 0, 0}, a);
    D3SceneObject* after = anim_Mesh("after", "crate", {0, 0, 0}, a);
    D3SceneObject* c = anim_Mesh("c", "crate", {0, 0, 0}, b);
    d3t_HighlightObject(a, 1);
    EXPECT_EQ(a->draw->lod[0].tint, 0xff808080u);
    d3t_HighlightObject(a, 0);
    // Switching the highlight off gives opaque black, not the 0 of a mesh that was never tinted.
    EXPECT_EQ(a->draw->lod[0].tint, 0xff000000u);
    d3t_SetObjectTreeColor(b, 1, 2, 3);
    // The three arguments are packed as red, green and blue below a full alpha byte.
    EXPECT_EQ(b->draw->lod[0].tint, 0xff010203u);
    EXPECT_EQ(c->draw->lod[0].tint, 0xff010203u);
    EXPECT_EQ(after->draw->lod[0].tint, 0u) << "the following sibling stays out";
    EXPECT_EQ(d3t_UniverseIndex(&d3_Universes[5]), 5);
    // This universe is not an element of d3_Universes, so there is no index to give.
    D3Universe stray{};
    EXPECT_EQ(d3t_UniverseIndex(&stray), -1);
    const int free = d3t_FindFreeUniverse();
    ASSERT_GE(free, 0);
    EXPECT_FALSE(d3_Universes[free].inUse || d3_Universes[free].loaded);
}

}  // namespace

namespace {

class Detaching : public AnimTest {};

TEST_F(Detaching, AStreamIsStoppedByItsOwnNameWhateverTheCaseAsked)
{
    D3StockMesh* s = anim_Box("crate", {-1, 0, -1}, {1, 2, 1});
    D3SceneObject* o = anim_Mesh("crate", "crate", {0, 0, 0});
    // The streams take slots 0 and 1 in this order, which the checks on the slots rely on.
    for (const char* name : {"Walk", "idle"}) {
        AsbDesc d;
        d.name = name;
        // The stream gets the vertex count of the mesh it is to animate.
        d.vertexCount = s->vertexCount;
        d3_AppendAnimStream(asb_Build(d));
        ASSERT_NE(d3_StartAnim(&o->draw->lod[0], name, 0, 0, D3AS_ACTIVE), nullptr);
    }
    EXPECT_EQ(d3t_DetachObjectAnim(o, "walk"), 1);
    EXPECT_EQ(o->draw->lod[0].slots[0].stream, nullptr) << "\"walk\" stops \"Walk\"";
    ASSERT_NE(o->draw->lod[0].slots[1].stream, nullptr);
    // The idle stream is the last one left. Stopping it also clears the mark that the mesh is
    // animated.
    EXPECT_EQ(d3t_DetachAllObjectAnims(o), 1);
    EXPECT_EQ(o->draw->lod[0].slots[1].stream, nullptr);
    EXPECT_EQ(o->draw->lod[0].animated, 0);
}

}  // namespace
