/*
 * Loads meshes from packed test files into shared stock entries and checks how they are counted,
 * found by name, given textures and attached to scene objects. Each case writes its files with the
 * fixture's put, loads them through the d3io calls and reads the fields of the stock mesh, its
 * textures or the object's instances. Reference counts run through several cases: a first load or
 * an attach takes one, a release or the removal of the object gives it back, and the entry can no
 * longer be found once none is left. The detail mode is a global that decides which file a name
 * leads to, so it is set before the load.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "platform/d3dx_mesh.h"
#include "tests/d3mesh/mesh_fixture.h"
#include "tests/support/txs_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_texset.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

namespace {

// Builds one triangle per material over the same three points, with face i using material i, so
// that each material is in use. For a count of 4 the base textures are tex0.bmp to tex3.bmp.
BgfDesc withMaterials(int count)
{
    BgfDesc s;
    BgfMesh m;
    m.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < count; i++) {
        BgfMaterial mat;
        mat.base = "tex" + std::to_string(i) + ".bmp";
        s.materials.push_back(mat);
        m.faces.push_back({{0, 1, 2}, {}, {}, i});
    }
    s.meshes = {m};
    return s;
}

}  // namespace

using D3Stock = D3Mesh;

TEST_F(D3Stock, LoadsOnceCountingOneReferenceAndFindsByName)
{
    put("town/House.bgf", bgfw_Build(bgfw_Cube(2.0f)));
    D3StockMesh* s = d3io_LoadStock("house", "house");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->references, 1);
    // Loading a name that is already in stock gives the same entry and leaves the count at 1.
    // Releases therefore have to match the first load and the attaches, not the number of load
    // calls.
    EXPECT_EQ(d3io_LoadStock("house", "house"), s);
    EXPECT_EQ(d3io_LoadStockNoRef("HOUSE", "HOUSE"), s);
    EXPECT_EQ(s->references, 1);
    EXPECT_EQ(d3io_FindStock("hOuSe"), s);
    EXPECT_EQ(s->vertexCount, 8);
    EXPECT_EQ(s->faceCount, 12);
    EXPECT_EQ(s->materialCount, 1);
    // The values fit corners at plus and minus 2 on each axis: the centre is sqrt(3 * 2 * 2) from
    // a corner, and opposite corners are sqrt(3 * 4 * 4) apart.
    EXPECT_FLOAT_EQ(s->radius, std::sqrt(12.0f));
    EXPECT_FLOAT_EQ(s->diagonal, std::sqrt(48.0f));
    // After this load the faces are held by deviceMesh and the points by positions. Code that
    // works on the loaded mesh cannot count on vertices or faces.
    EXPECT_EQ(s->vertices, nullptr);
    EXPECT_EQ(s->faces, nullptr);
    ASSERT_NE(s->deviceMesh, nullptr);
    EXPECT_EQ(s->deviceMesh->GetNumFaces(), 12u);
    EXPECT_FALSE(s->deviceMesh->AttributeTable().empty());
    ASSERT_NE(s->positions, nullptr);
    ASSERT_NE(s->textures, nullptr);
    ASSERT_NE(s->textures[0], nullptr);
    EXPECT_STREQ(s->textures[0]->name, "wall");
    EXPECT_STREQ(s->setNames[0], "wall");
    EXPECT_EQ(s->setCount, 1);
    EXPECT_EQ(s->faceMaterials[11], 0);
    EXPECT_EQ(d3io_LoadStock("nothing", "nothing"), nullptr);

    // Only the first 63 characters of a name count.
    std::strcpy(s->name, (std::string(63, 'n')).c_str());
    // The entry was renamed in place, so the lookup has to read the name field itself. The 67
    // characters asked for are cut to 63 and then match without regard to case.
    EXPECT_EQ(d3io_FindStock((std::string(63, 'N') + "tail").c_str()), s);

    // Loaded and attached once: two releases free it.
    D3SceneObject* o = d3test_Root(D3_MESH, "o");
    d3io_AttachStockToObject(o, nullptr, s->name);
    EXPECT_EQ(s->references, 2);
    // Takes the count from 2 to 1, so the entry must still be found. Removing the object gives
    // back the last reference.
    d3io_ReleaseStock(s);
    EXPECT_EQ(d3io_FindStock(s->name), s);
    d3_RemoveObject(o);
    // s is freed by now, so the name is built again instead of being read from s->name.
    EXPECT_EQ(d3io_FindStock(std::string(63, 'n').c_str()), nullptr);
}

TEST_F(D3Stock, LowDetailModeTakesTheFirstLevelThatExists)
{
    put("town/tree.bgf", bgfw_Build(bgfw_Tree(false)));
    put("town/tree_0.bgf", bgfw_Build(bgfw_Tree(true)));
    struct Case {
        int mode;
        const char* name;
        int faces;
    } cases[] = {{d3io_LOD_LOW, "tree_0", 3}, {d3io_LOD_HIGH, "tree", 4}, {0, "tree", 4}};
    // The face counts tell the files apart: low mode must arrive at tree_0 with 3 faces, while
    // high mode and mode 0 take the plain name with 4.
    for (const Case& c : cases) {
        d3io_LODMode = c.mode;
        char file[128], stock[128];
        ASSERT_TRUE(d3io_LodName("tree", "tree", file, stock));
        EXPECT_STREQ(file, c.name);
        EXPECT_STREQ(stock, c.name);
        D3StockMesh* s = d3io_LoadStock("tree", "tree");
        ASSERT_NE(s, nullptr) << c.mode;
        EXPECT_STREQ(s->name, c.name);
        EXPECT_EQ(s->faceCount, c.faces);
        EXPECT_EQ(s->materialCount, 2);
        // Drops the single reference of this round. The third case wants tree just as the second
        // does, and so loads it afresh instead of meeting the old entry.
        d3io_ReleaseStock(s);
    }
    d3io_LODMode = d3io_LOD_LOW;
    char file[128];
    EXPECT_FALSE(d3io_LodName("bush", nullptr, file, nullptr));
    EXPECT_EQ(d3io_LoadStock("bush", "bush"), nullptr);
}

TEST_F(D3Stock, TextureSetIsTakenWhenItsMaterialCountFits)
{
    const std::vector<std::string> names = {"a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3"};
    put("town/four.bgf", bgfw_Build(withMaterials(4)));
    put("town/three.bgf", bgfw_Build(withMaterials(3)));
    // This set file lies in another folder than its mesh and is still picked up by name.
    put("four.TXS", txsw_Build(2, 4, names));
    put("town/three.TXS", txsw_Build(2, 4, names));
    D3StockMesh* four = d3io_LoadStock("four", "four");
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->setCount, 2);
    EXPECT_STREQ(four->setNames[0], "a0");
    // Names are stored set after set, so index 5 is set 1, material 1 (1 * 4 + 1). The file made
    // for three has rows of four, does not fit its three materials, and the mesh keeps its own
    // names as a single set.
    EXPECT_STREQ(four->setNames[5], "b1");
    EXPECT_STREQ(four->textures[3]->name, "a3");
    D3StockMesh* three = d3io_LoadStock("three", "three");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->setCount, 1);
    EXPECT_STREQ(three->setNames[2], "tex2");
}

TEST_F(D3Stock, TextureSetFiles)
{
    // The last three files each break one rule: the magic word differs, 2 * 3 = 6 names are
    // announced but two follow, and a name of 64 characters leaves no room for its ending zero in
    // a 64-byte slot.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int sets;
    } cases[] = {
        {"two sets of three", txsw_Build(2, 3, {"x0", "x1", "x2", "y0", "y1", "y2"}), 2},
        {"no sets", txsw_Build(0, 3, {}), 0},
        {"wrong magic", txsw_Build(1, 1, {"x"}, 0x12345678), 0},
        {"cut short", txsw_Build(2, 3, {"x0", "x1"}), 0},
        {"long name", txsw_Build(1, 1, {std::string(64, 'x')}), 0},
    };
    for (const Case& c : cases) {
        put("set.TXS", c.bytes);
        // The outputs start at null and zero, so the checks also hold if a refused file leaves
        // them untouched.
        char (*table)[64] = nullptr;
        int32_t sets = 0, materials = 0;
        d3io_LoadTextureSet("set", &table, &sets, &materials);
        EXPECT_EQ(sets, c.sets) << c.what;
        EXPECT_EQ(table != nullptr, c.sets > 0) << c.what;
        if (table) {
            // Just the first case yields a table, so these checks can name its contents. With
            // three materials to a set, y0 opens the second set at index 3.
            EXPECT_EQ(materials, 3);
            EXPECT_STREQ(table[2], "x2");
            EXPECT_STREQ(table[3], "y0");
        }
        // The table belongs to the caller. For the refused files this is reached with null.
        m_free(table);
    }
}

TEST_F(D3Stock, AnimatedBodyKeepsItsVerticesAndExpandsTextureSeams)
{
    put("body.bgf", bgfw_Build(bgfw_Body()));
    D3StockMesh* s = d3io_LoadStock("body", "body");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flags & D3IO_ANIMATED);
    EXPECT_EQ(s->vertexCount, 6);
    ASSERT_EQ(s->pointCount, 3);
    EXPECT_STREQ(s->points[0].name, "hand_r");
    EXPECT_FLOAT_EQ(s->points[2].position.z, 2.2f);
    EXPECT_FLOAT_EQ(s->points[2].rotation.y, 0.5f);
    // A vertex that needs several texture coordinates is written several times. The repeats must
    // add up to expandedCount: six vertices of which one is doubled would give 7.
    ASSERT_NE(s->vertexRepeat, nullptr);
    EXPECT_GE(s->expandedCount, s->vertexCount);
    int repeats = 0;
    for (int i = 0; i < s->vertexCount; i++) repeats += s->vertexRepeat[i];
    EXPECT_EQ(repeats, s->expandedCount);
    // There are three expanded indices to a face, and each points into the expanded vertices, not
    // into the original six.
    for (int k = 0; k < s->faceCount * 3; k++) EXPECT_LT(s->expandedIndices[k], s->expandedCount);

    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    D3StockMesh* c = d3io_LoadStock("cube", "cube");
    ASSERT_NE(c, nullptr);
    // A mesh that is not animated has no repeat table, so code that expands vertices must not
    // assume one.
    EXPECT_FALSE(c->flags & D3IO_ANIMATED);
    EXPECT_EQ(c->vertexRepeat, nullptr);
}

TEST_F(D3Stock, AttachCopiesTexturesAndPicksTheInstance)
{
    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    // The entry stays in stock with no reference at all. The first attach then takes the count to
    // 1.
    D3StockMesh* s = d3io_LoadStockNoRef("cube", "cube");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->references, 0);
    D3TextureEntry* t = s->textures[0];
    const int before = t->refs;
    D3SceneObject* o = d3test_Root(D3_MESH, "o");
    d3io_AttachStockToObject(o, nullptr, "cube");
    ASSERT_NE(o->draw, nullptr);
    EXPECT_EQ(o->draw->lod[0].stock, s);
    EXPECT_EQ(o->chosen, &o->draw->lod[0]);
    EXPECT_EQ(o->draw->lod[0].textures[0], t);
    EXPECT_EQ(o->draw->lod[0].textures[1], t);
    // Two slots of the instance's row show t, yet refs rises by one. Giving the row back must
    // therefore release one reference and not one for each slot.
    EXPECT_EQ(t->refs, before + 1);
    EXPECT_EQ(s->references, 1);
    // The shadow instance takes a stock reference like any other, but it is not a detail level, so
    // levels stays at 1.
    d3io_AttachStockToObject(o, &o->draw->shadow, "cube");
    EXPECT_EQ(o->draw->levels, 1);
    EXPECT_EQ(s->references, 2);
    EXPECT_FLOAT_EQ(d3io_GetStockRadius(nullptr, &o->draw->lod[0]), s->radius);
    // An instance without a mesh has radius 0, and a mesh that cannot be found leaves the instance
    // empty.
    EXPECT_FLOAT_EQ(d3io_GetStockRadius(nullptr, &o->draw->lod[1]), 0.0f);
    d3io_AttachStockToObject(o, &o->draw->lod[1], "missing");
    EXPECT_EQ(o->draw->lod[1].stock, nullptr);
    // Gives back the references of both the first level and the shadow, 2 to 0, and the entry goes
    // with them.
    d3_RemoveObject(o);
    EXPECT_EQ(d3io_FindStock("cube"), nullptr);
}

TEST_F(D3Stock, MaterialBytesBecomeTheTextureKeyAndAMirrorPlane)
{
    BgfDesc desc = withMaterials(1);
    BgfMaterial& m = desc.materials[0];
    // The environment texture is the one that ends up in the slot: the name expected below is
    // glass, not tex0.
    m.env = "glass.bmp";
    m.alphaType = 2;
    m.alphaValue = 100;
    m.colorKey = 0x41;      // colour keying and the mirror bit
    m.noMipmap = 0x05;
    m.scrollX = 3;
    m.scrollY = 2;
    put("pane.bgf", bgfw_Build(desc));
    const std::string path = d3io_FindFile("pane", ".bgf");
    struct Case {
        bool fast;
        uint32_t mipBits;
    } cases[] = {{false, 0x0400}, {true, 0}};
    // The same file goes through both loaders. The keys differ in the mip bits alone: the load
    // from a path gives 0x0400, the load by name gives none.
    for (const Case& c : cases) {
        D3StockMesh* s = c.fast ? d3io_LoadStock("pane", "pane") : d3io_LoadBGIStock(path.c_str(), "pane", nullptr, 0, 0, 1);
        ASSERT_NE(s, nullptr);
        D3TextureEntry* t = s->textures[0];
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name, "glass");
        EXPECT_EQ(t->key, 100u | c.mipBits | TS_ADDITIVE | TS_ALPHATEST) << c.fast;
        EXPECT_TRUE(t->flags & TS_ENV);
        EXPECT_TRUE(t->flags & TS_MIRROR);
        EXPECT_EQ(t->uScroll, 3);
        EXPECT_EQ(t->vScroll, 2);
        ASSERT_TRUE(s->flags & D3IO_MIRROR);
        // The face (0,0,0), (1,0,0), (0,1,0) of the file lies in the engine's plane y = 0.
        EXPECT_NEAR(std::fabs(s->mirrorPlane[1]), 1.0f, 1e-6f);
        // One corner of the triangle is the origin, so the constant term of the plane is 0
        // whichever way the normal points.
        EXPECT_NEAR(s->mirrorPlane[3], 0.0f, 1e-6f);
        // Each loader has its own ending: the mesh loaded by name is released, the one read from a
        // path is deleted directly. Either way it must be gone before the next round uses the name
        // pane again.
        if (c.fast) d3io_ReleaseStock(s);
        else d3io_DeleteStockObject(s);
    }
}

// Attaching onto a filled instance replaces its mesh: the level is counted once, the
// old texture row and stock reference are given back, and the farthest level still
// finds the mesh to draw.
using StockAttach = D3Mesh;

TEST_F(StockAttach, AgainOntoOneInstanceKeepsReferencesAndTheMeshDrawn)
{
    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    D3StockMesh* s = d3io_LoadStock("cube", "cube");
    ASSERT_NE(s, nullptr);
    // The reference taken by the load keeps s and its texture alive through the loop, so their
    // counts can still be read after an object is removed.
    const int stockBefore = s->references;
    D3TextureEntry* t = s->textures[0];
    const int texBefore = t->refs;
    for (int attaches : {2, 4}) {
        D3SceneObject* o = d3test_Root(D3_MESH, "o");
        o->flagsD |= D3D_FIXEDLOD;   // asks for the farthest level there is
        // The counts are checked after each attach, so a fault shows at the attach that caused it.
        // After the fourth, levels must still read 1 and both reference counts must be one above
        // the start.
        for (int i = 1; i <= attaches; i++) {
            d3io_AttachStockToObject(o, nullptr, "cube");
            ASSERT_NE(o->draw, nullptr);
            EXPECT_EQ(o->draw->levels, 1) << attaches << " attaches, after " << i;
            EXPECT_EQ(d3_SelectLod(o), &o->draw->lod[0]) << attaches << " attaches, after " << i;
            EXPECT_EQ(o->chosen, &o->draw->lod[0]);
            EXPECT_EQ(s->references, stockBefore + 1) << attaches << " attaches, after " << i;
            EXPECT_EQ(t->refs, texBefore + 1) << attaches << " attaches, after " << i;
        }
        d3_RemoveObject(o);
        EXPECT_EQ(s->references, stockBefore) << attaches << " attaches";
        EXPECT_EQ(t->refs, texBefore) << attaches << " attaches";
        ASSERT_EQ(d3io_FindStock("cube"), s);
    }
}
