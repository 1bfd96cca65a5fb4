// Memory statistics: a shared stock mesh counted once a pass, variants and
// their base, and the floor clearing the texture marks.
#include "tests/d3anim/anim_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_memstats.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"

namespace {

// Sizing an item returns its bytes once and marks it, after which it counts as 0 until the marks
// are cleared. d3_MemStats clears them itself when its last argument is 0, while direct calls need
// d3_ClearMemMarks first.
class MemStats : public AnimTest {};

TEST_F(MemStats, ASharedMeshIsCountedOncePerPass)
{
    D3TextureEntry* t = frame_Texture("*wood", 0xff806040u, 0xff);
    ts_IncRef(t, 0);
    D3StockMesh* s = anim_Box("crate", {-1, 0, -1}, {1, 2, 1}, t);
    anim_Mesh("a", "crate", {0, 0, 0});
    const int one = d3_MemStats(D3M_MESH, D3MEM_STOCK | D3MEM_TEXTURES, 0);
    // The pass above left the mesh marked; without this the next line would read 0.
    d3_ClearMemMarks(0);
    const int stock = d3_StockMemSize(s);
    EXPECT_EQ(one, stock + int(sizeof(D3TextureEntry)));
    EXPECT_EQ(d3_StockMemSize(s), 0) << "already counted";
    anim_Mesh("b", "crate", {5, 0, 0});
    EXPECT_EQ(d3_MemStats(D3M_MESH, D3MEM_STOCK | D3MEM_TEXTURES, 0), one) << "the second object shares it";
    EXPECT_EQ(d3_MemStats(D3M_MESH, D3MEM_STOCK, 1), 0) << "marks kept: nothing new";
    const int records = d3_MemStats(D3M_MESH, D3MEM_OBJECTS, 0);
    // Stock and textures are not asked for, so this is two objects, each with its record, draw
    // data and one texture pointer.
    EXPECT_EQ(records, 2 * int(sizeof(D3SceneObject) + sizeof(D3DrawData) + sizeof(D3TextureEntry*)));
}

TEST_F(MemStats, AVariantCountsOneEntryAndMarksItsBase)
{
    D3TextureEntry* base = frame_Texture("*glass", 0xff8080ffu, 0xff);
    D3TextureEntry* variant = ts_MakeVariant(base, 0x80, 0);
    ASSERT_NE(variant, nullptr);
    ASSERT_NE(variant, base);
    d3_ClearMemMarks(0);
    EXPECT_EQ(ts_MemSize(variant), int(sizeof(D3TextureEntry)));
    EXPECT_EQ(ts_MemSize(base), 0) << "marked by its variant";
    d3_ClearMemMarks(0);
    EXPECT_EQ(ts_MemSize(base), int(sizeof(D3TextureEntry)));
    // The order matters: variant first gives one entry for the pair, base first gives two.
    EXPECT_EQ(ts_MemSize(variant), int(sizeof(D3TextureEntry))) << "the base first still lets the variant count";
    EXPECT_EQ(ts_MemSize(nullptr), 0);
    // The flag leaves the marks set by the calls above, so the base still reads 0.
    d3_ClearMemMarks(D3MEM_KEEPTEXTURES);
    EXPECT_EQ(ts_MemSize(base), 0) << "kept marks";
}

}  // namespace
