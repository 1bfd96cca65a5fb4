/*
 * Checks the mesh file reader and the conversion that follows it. A test describes a file as a
 * BgfDesc, turns it into bytes with bgfw_Build and parses them with meshtest_Read. The conversion
 * tests hand the resulting buffer on to d3io_Convert, or call the merge, bounds and normal steps
 * directly on small hand-made arrays. Holder structs release the buffers at the end of each scope.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "tests/d3mesh/mesh_fixture.h"
#include "units/d3/d3_meshconvert.h"

namespace {

// Vertex i sits at (i, i % 2, 0), so no two coincide and x tells which one it is. The single face
// uses vertices 0, 1 and 2, so the count must be at least 3; further vertices belong to no face.
BgfMesh triangleMesh(int vertices)
{
    BgfMesh m;
    for (int i = 0; i < vertices; i++) {
        m.xyz.push_back(float(i));
        m.xyz.push_back(float(i % 2));
        m.xyz.push_back(0.0f);
    }
    m.faces.push_back({{0, 1, 2}, {0, 1, 0}, {0, 0, 1}, 0});
    return m;
}

// Frees the buffer even when an ASSERT returns from the test early. meshtest_Read clears the
// buffer without freeing it first, so each holder serves one read.
struct Freed {
    D3MeshReadBuffer b{};
    ~Freed() { d3io_FreeReadBuffer(&b); }
};

}  // namespace

class D3MeshFile : public D3Test {};

TEST_F(D3MeshFile, SecondMeshChunkIndicesFollowTheFirstMeshesVertices)
{
    BgfDesc s;
    s.materials.resize(1);
    s.meshes = {triangleMesh(4), triangleMesh(3)};
    Freed r;
    ASSERT_TRUE(meshtest_Read(bgfw_Build(s), &r.b));
    // Both meshes share one vertex array: 4 + 3 = 7. The second mesh's own indices 0, 1, 2 are
    // moved up by the 4 vertices before them and become 4, 5, 6.
    EXPECT_EQ(r.b.vertexBase, 7);
    EXPECT_EQ(r.b.faceTotal, 2);
    EXPECT_EQ(r.b.faces[1].v[0], 4);
    EXPECT_EQ(r.b.faces[1].v[1], 5);
    EXPECT_EQ(r.b.faces[1].v[2], 6);
    EXPECT_FLOAT_EQ(r.b.vertices[6].x, 2.0f);
}

TEST_F(D3MeshFile, MaterialReferenceIsAByteUpTo254Materials)
{
    struct Case {
        int materials;
        int ref;
        int expected;
    } cases[] = {{254, 253, 253}, {255, 254, 254}, {300, 299, 299}, {3, -1, -1}, {300, -1, -1}};
    for (const Case& c : cases) {
        BgfDesc s;
        s.materials.resize(size_t(c.materials));
        s.meshes = {triangleMesh(3)};
        s.meshes[0].faces[0].material = c.ref;
        std::vector<uint8_t> bytes = bgfw_Build(s);
        Freed r;
        ASSERT_TRUE(meshtest_Read(bytes, &r.b)) << c.materials;
        EXPECT_EQ(r.b.materialCount, c.materials);
        EXPECT_EQ(r.b.faces[0].material, c.expected) << c.materials;
        EXPECT_EQ(r.b.faces[0].texture, -1);
    }
}

TEST_F(D3MeshFile, TextureNamesLoseTheirExtensionAndUnknownCodesAreSkipped)
{
    BgfDesc s;
    BgfMaterial a, b;
    a.base = "wall.tga";
    a.env = "sky";
    b.base = "a.b.bmp";
    b.bump = "bump.x.bmp";
    b.colorKey = 0x47;      // bits 0, 1, 2 and 6
    b.noMipmap = 0x0b;
    s.materials = {a, b};
    s.meshes = {triangleMesh(3)};
    s.extraTop = {50, 57};  // codes the top level does not know
    Freed r;
    ASSERT_TRUE(meshtest_Read(bgfw_Build(s), &r.b));
    ASSERT_EQ(r.b.materialCount, 2);
    EXPECT_STREQ(r.b.materials[0].baseMap, "wall");
    EXPECT_STREQ(r.b.materials[0].envMap, "sky");
    // Only the part after the last dot goes, so "a.b.bmp" becomes "a.b"; "sky" has no dot and
    // stays whole.
    EXPECT_STREQ(r.b.materials[1].baseMap, "a.b");
    EXPECT_STREQ(r.b.materials[1].bumpMap, "bump.x");
    const D3IoMaterial& m = r.b.materials[1];
    EXPECT_EQ(m.colorKey, 1);
    EXPECT_EQ(m.keyBit1, 1);
    // This field is shifted down: (0x47 >> 2) & 0x0f is 1, not the mask value 4.
    EXPECT_EQ(m.keyBits2to5, 1);
    EXPECT_EQ(m.keyBit6, 1);
    EXPECT_EQ(m.noMipmap, 1);
    // 0x0b is 1011 in binary. Bit 0 goes to noMipmap and the rest keeps its place, so 1010 stays
    // 0x0a instead of being shifted down to 5.
    EXPECT_EQ(m.noMipmapRest, 0x0a);
    EXPECT_EQ(r.b.vertexBase, 3);
}

// Each row breaks one thing in a description that is otherwise valid, with 3 vertices and 2
// materials. Index 3 and material 2 are therefore the first values out of range.
TEST_F(D3MeshFile, OutOfRangeDataAndShortFilesAreRefused)
{
    struct Case {
        const char* what;
        void (*edit)(BgfDesc&);
        size_t cut;     // bytes cut from the end
    } cases[] = {
        {"vertex index", [](BgfDesc& s) { s.meshes[0].faces[0].v[2] = 3; }, 0},
        {"negative index", [](BgfDesc& s) { s.meshes[0].faces[0].v[0] = -1; }, 0},
        {"material index", [](BgfDesc& s) { s.meshes[0].faces[0].material = 2; }, 0},
        {"five points", [](BgfDesc& s) { s.points.resize(5); }, 0},
        {"long point name", [](BgfDesc& s) { s.points = {BgfPoint{std::string(64, 'p'), {}, {}}}; }, 0},
        {"long texture name", [](BgfDesc& s) { s.materials[0].base = std::string(64, 't') + ".bmp"; }, 0},
        {"too many vertices", [](BgfDesc& s) {
             // Three floats make one vertex, so this is exactly one vertex over the limit.
             s.meshes[0].xyz.resize(size_t(D3IO_MAX_ELEMENTS + 1) * 3, 0.0f);
         }, 0},
        {"truncated", [](BgfDesc&) {}, 9},
        {"length past the end", [](BgfDesc& s) { s.lengthDelta = 4; }, 0},
        // Counts that claim more (or fewer) than the mesh holds.
        {"65535 faces declared, 1 present", [](BgfDesc& s) { s.meshes[0].declaredFaces = 65535; }, 0},
        {"no face declared, 1 present", [](BgfDesc& s) { s.meshes[0].declaredFaces = 0; }, 0},
    };
    for (const Case& c : cases) {
        BgfDesc s;
        s.materials.resize(2);
        s.materials[0].base = "wall.bmp";
        s.meshes = {triangleMesh(3)};
        c.edit(s);
        std::vector<uint8_t> bytes = bgfw_Build(s);
        // Cut after building, so what the bytes declare about the file still counts the missing
        // end.
        bytes.resize(bytes.size() - c.cut);
        Freed r;
        EXPECT_FALSE(meshtest_Read(bytes, &r.b)) << c.what;
    }
    // Four points and names of 63 characters are fine.
    BgfDesc s;
    s.materials.resize(1);
    // The limit applies to the name without its extension: 67 characters go in and 63 are left
    // once ".bmp" is cut.
    s.materials[0].base = std::string(63, 't') + ".bmp";
    s.meshes = {triangleMesh(3)};
    s.points.resize(4);
    s.points[3].name = std::string(63, 'p');
    Freed r;
    ASSERT_TRUE(meshtest_Read(bgfw_Build(s), &r.b));
    EXPECT_EQ(r.b.pointCount, 4);
    EXPECT_EQ(std::strlen(r.b.points[3].name), 63u);
}

TEST_F(D3MeshFile, FileWithoutMeshChunkGivesAnEmptyBuffer)
{
    std::vector<uint8_t> bytes = bgfw_Build(bgfw_Cube());
    bytes[4] = 45;
    Freed r;
    // The result is not checked, so the test holds whether the reader accepts or refuses such a
    // file; only the counts must be zero.
    meshtest_Read(bytes, &r.b);
    EXPECT_EQ(r.b.faceTotal, 0);
    EXPECT_EQ(r.b.vertexBase, 0);
}

// ---- conversion rules

namespace {

// Releases the converted mesh first, then the read buffer it was made from.
struct Converted {
    D3MeshReadBuffer b{};
    D3IoConverted c{};
    ~Converted()
    {
        d3io_FreeConverted(&c);
        d3io_FreeReadBuffer(&b);
    }
};

}  // namespace

class D3MeshConvert : public D3Test {};

TEST_F(D3MeshConvert, VerticesWithin0001MergeExceptInAnimatedMeshes)
{
    struct Case {
        float apart;
        bool animated;
        int vertices;
    } cases[] = {{0.0005f, false, 3}, {0.0009f, false, 3}, {0.002f, false, 4}, {0.0005f, true, 4}, {0.0f, true, 4}};
    for (const Case& c : cases) {
        BgfDesc s;
        s.materials.resize(1);
        BgfMesh m;
        // Vertex 3 lies next to vertex 1, off by the tested distance along x. The two faces share
        // an edge but name that corner differently, one as 1 and the other as 3.
        m.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1.0f + c.apart, 0, 0};
        m.faces = {{{0, 1, 2}, {}, {}, 0}, {{2, 3, 0}, {}, {}, 0}};
        s.meshes = {m};
        Converted r;
        ASSERT_TRUE(meshtest_Read(bgfw_Build(s), &r.b));
        // The second argument allows merging, so animated meshes pass 0 and keep all four vertices
        // even at distance 0.
        ASSERT_TRUE(d3io_Convert(&r.b, !c.animated, 0, &r.c));
        EXPECT_EQ(r.c.vertexCount, c.vertices) << c.apart << " " << c.animated;
        // After a merge the second face 2, 3, 0 must point at the kept vertex 1; without one it
        // still says 3.
        EXPECT_EQ(r.c.faces[1].v[1], c.vertices == 3 ? 1 : 3);
        EXPECT_EQ(r.c.faces[1].v[2], 0);
    }
}

TEST_F(D3MeshConvert, MergeFollowsTheFirstKeptVertexNotAChain)
{
    // 0 and 1 are 0.0008 apart, 1 and 2 too: 1 joins 0, 2 stays (0.0016 from 0).
    D3IoVertex v[3 + 8] = {{0, 0, 0, 0, 0, 0}, {0.0008f, 0, 0, 0, 0, 0}, {0.0016f, 0, 0, 0, 0, 0}};
    D3IoFace f{};
    f.v[0] = 2;
    f.v[1] = 1;
    f.v[2] = 0;
    // Survivors close ranks: old 0 and 1 become 0 and old 2 moves to slot 1, so the face 2, 1, 0
    // ends as 1, 0, 0.
    EXPECT_EQ(d3io_MergeVertices(v, 3, &f, 1), 2);
    EXPECT_EQ(f.v[0], 1);
    EXPECT_EQ(f.v[1], 0);
    EXPECT_EQ(f.v[2], 0);
}

TEST_F(D3MeshConvert, CoordinatesBecomeMinusXZMinusYAndTextureCoordinatesTurn)
{
    struct Case {
        float rotate;
        float u, v;
    } cases[] = {{0.0f, 0.1f, -0.55f}, {1.5707964f, -0.65f, 0.2f}};
    for (const Case& c : cases) {
        BgfDesc s;
        BgfMaterial m;
        m.uTile = 2.0f;
        m.uOffset = 0.1f;
        m.vOffset = 0.2f;
        m.rotate = c.rotate;
        s.materials = {m};
        BgfMesh mesh;
        mesh.xyz = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        mesh.faces = {{{0, 1, 2}, {0.25f, 0, 0}, {0.75f, 0, 0}, 0}};
        BgfMesh bare = mesh;
        bare.faces[0].material = -1;
        s.meshes = {mesh, bare};
        Converted r;
        ASSERT_TRUE(meshtest_Read(bgfw_Build(s), &r.b));
        ASSERT_TRUE(d3io_Convert(&r.b, 1, 0, &r.c));
        EXPECT_FLOAT_EQ(r.c.vertices[0].x, -1.0f);
        EXPECT_FLOAT_EQ(r.c.vertices[0].y, 3.0f);
        EXPECT_FLOAT_EQ(r.c.vertices[0].z, -2.0f);
        EXPECT_NEAR(r.c.faces[0].uv[0], c.u, 1e-5f) << c.rotate;
        EXPECT_NEAR(r.c.faces[0].uv[1], c.v, 1e-5f) << c.rotate;
        // A face without a material keeps its coordinates.
        EXPECT_FLOAT_EQ(r.c.faces[1].uv[0], 0.25f);
        EXPECT_FLOAT_EQ(r.c.faces[1].uv[1], 0.75f);
    }
}

TEST_F(D3MeshConvert, MaterialsAreMergedWholeDroppedWhenUnusedAndOrderedByFirstUse)
{
    BgfDesc s;
    s.materials.resize(6);
    for (int i = 0; i < 6; i++) s.materials[size_t(i)].base = "m" + std::to_string(i) + ".bmp";
    s.materials[4] = s.materials[3];        // the same record: one material
    s.materials[5] = s.materials[1];
    s.materials[5].uTile = 2.0f;            // same name, other tiling: stays apart
    BgfMesh m;
    m.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Materials 0 and 2 are never used and disappear. Reference 4 equals 3 and becomes 0, then 1
    // becomes 1 and 5 becomes 2, while -1 stays and takes no slot.
    for (int mat : {4, 3, 1, -1, 5, 1}) m.faces.push_back({{0, 1, 2}, {}, {}, mat});
    s.meshes = {m};
    Converted r;
    ASSERT_TRUE(meshtest_Read(bgfw_Build(s), &r.b));
    ASSERT_TRUE(d3io_Convert(&r.b, 1, 0, &r.c));
    ASSERT_EQ(r.c.materialCount, 3);
    EXPECT_STREQ(r.c.materials[0].baseMap, "m3");
    EXPECT_STREQ(r.c.materials[1].baseMap, "m1");
    EXPECT_STREQ(r.c.materials[2].baseMap, "m1");
    EXPECT_FLOAT_EQ(r.c.materials[2].uTile, 2.0f);
    const int expected[] = {0, 0, 1, -1, 2, 1};
    for (int k = 0; k < 6; k++) EXPECT_EQ(r.c.faces[k].material, expected[k]) << k;
}

TEST_F(D3MeshConvert, BoundsAndNormals)
{
    // The eight extra slots behind the four vertices receive the box corners from
    // d3io_ComputeBounds; v[4 + 7] below reads the last of them.
    D3IoVertex v[4 + 8] = {{0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}, {0, 0, -2, 0, 0, 0}};
    D3IoFace f[1] = {};
    f[0].v[0] = 0;
    f[0].v[1] = 1;
    f[0].v[2] = 2;
    D3IoBounds b;
    d3io_ComputeBounds(v, 4, &b);
    // Measured from the origin, where vertex 2 is 4 away. From the box centre (1, 2, -1) it would
    // be about 2.45.
    EXPECT_FLOAT_EQ(b.radius, 4.0f);
    EXPECT_FLOAT_EQ(b.diagonal, std::sqrt(4.0f + 16.0f + 4.0f));
    EXPECT_FLOAT_EQ(b.corners[0].z, -2.0f);
    EXPECT_FLOAT_EQ(b.corners[7].x, 2.0f);
    EXPECT_FLOAT_EQ(b.corners[2].y, 4.0f);
    EXPECT_FLOAT_EQ(v[4 + 7].y, 4.0f);
    EXPECT_FLOAT_EQ(b.centre.z, -1.0f);
    d3io_ComputeNormals(v, 4, f, 1);
    // The edges (2, 0, 0) and (0, 4, 0) have the cross product (0, 0, 8), which normalises to z 1.
    EXPECT_FLOAT_EQ(f[0].nz, 1.0f);
    EXPECT_FLOAT_EQ(v[1].nz, 1.0f);
    EXPECT_FLOAT_EQ(v[3].nx, 0.0f);   // used by no face: stays zero
    EXPECT_FLOAT_EQ(v[3].nz, 0.0f);
}
