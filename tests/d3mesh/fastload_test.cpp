/*
 * Checks the extra chunk that the stock loader appends to a mesh file on first load and reads back
 * on later ones. The tests build a mesh description, write its bytes to the objects folder, load
 * it by name and compare both the stock and the file's bytes before and after. Where the layout
 * matters, the chunk is decoded by hand from the end of the mesh stream. Damaged files, a folder
 * that cannot be written and a process ending in mid-write are covered too. A stock has to be
 * released before the same name is read from its file again.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/vfs.h"
#include "platform/bytes.h"
#include "base/memory.h"
#include "tests/d3mesh/mesh_fixture.h"
#include "units/d3/d3_fastload.h"
#include "units/d3/d3_stock.h"

namespace fs = std::filesystem;

namespace {

// Puts four bytes together with the lowest first, whatever the machine's own order. They are
// widened before shifting, since a high byte moved up by 24 would overflow an int. The caller must
// make sure that four bytes follow the offset.
int32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Makes one triangle per material, all on the same three vertices, so only faces and materials
// grow with the count.
BgfDesc manyMaterials(int count)
{
    BgfDesc s;
    BgfMesh m;
    m.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < count; i++) {
        BgfMaterial mat;
        mat.base = "t" + std::to_string(i);
        s.materials.push_back(mat);
        m.faces.push_back({{0, 1, 2}, {}, {}, i});
    }
    // One more face without a material, so -1 has to survive storage too; the mesh has count + 1
    // faces.
    m.faces.push_back({{0, 1, 2}, {}, {}, -1});
    s.meshes = {m};
    return s;
}

// The fields both load paths fill.
void expectSame(const D3StockMesh* a, const D3StockMesh* b)
{
    EXPECT_EQ(a->vertexCount, b->vertexCount);
    EXPECT_EQ(a->faceCount, b->faceCount);
    EXPECT_EQ(a->materialCount, b->materialCount);
    EXPECT_EQ(a->pointCount, b->pointCount);
    EXPECT_FLOAT_EQ(a->radius, b->radius);
    EXPECT_FLOAT_EQ(a->centreRadius, b->centreRadius);
    EXPECT_EQ(std::memcmp(a->corners, b->corners, sizeof a->corners), 0);
    // Compared bit by bit, without tolerance: six floats for each face, a u and a v for each of
    // its three corners.
    EXPECT_EQ(std::memcmp(a->faceUVs, b->faceUVs, sizeof(float) * 6 * size_t(a->faceCount)), 0);
    EXPECT_EQ(std::memcmp(a->faceMaterials, b->faceMaterials, sizeof(int32_t) * size_t(a->faceCount)), 0);
    EXPECT_EQ(std::memcmp(a->positions, b->positions, sizeof(float) * 3 * size_t(a->vertexCount)), 0);
    for (int i = 0; i < a->materialCount; i++) EXPECT_STREQ(a->setNames[i], b->setNames[i]);
}

}  // namespace

using D3FastLoad = D3Mesh;

// The new chunk goes between the mesh stream and whatever follows it, leaving the bytes on both
// sides as they were. Loading the grown file again must not add another.
TEST_F(D3FastLoad, FirstLoadAppendsTheChunkOnceAndLaterLoadsReadIt)
{
    BgfDesc desc = bgfw_Tree(false);
    desc.points = bgfw_Body().points;
    // One code byte, a length of 4 in little-endian order, and four bytes of content.
    desc.trailer = {60, 4, 0, 0, 0, 'k', 'e', 'e', 'p'};    // a later top-level chunk
    const std::vector<uint8_t> original = bgfw_Build(desc);
    put("tree.bgf", original);
    const std::string path = d3io_FindFile("tree", ".bgf");
    EXPECT_EQ(d3io_OpenFastChunk(path.c_str()), nullptr);

    D3StockMesh* first = d3io_LoadStock("tree", "tree");
    ASSERT_NE(first, nullptr);
    const std::vector<uint8_t> grown = bytesOf("tree.bgf");
    // The mesh stream ends where the trailer begins, and there the new chunk must start.
    const size_t streamEnd = original.size() - desc.trailer.size();
    ASSERT_GT(grown.size(), original.size());
    EXPECT_EQ(grown[streamEnd], 45);
    const int32_t length = le32(grown, streamEnd + 1);
    // The length covers the content with its leading tag. The 6 further bytes are the code, the
    // four length bytes and the closing 47.
    EXPECT_EQ(grown.size(), original.size() + size_t(length) + 6);
    EXPECT_EQ(uint32_t(le32(grown, streamEnd + 5)), D3IO_FASTCHUNK_TAG);
    EXPECT_EQ(grown[streamEnd + 5 + size_t(length)], 47);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + long(streamEnd), grown.begin()));
    EXPECT_TRUE(std::equal(desc.trailer.begin(), desc.trailer.end(), grown.end() - long(desc.trailer.size())));

    // In memory (the file stays) and from the chunk give the same mesh.
    d3io_ReleaseStock(first);
    rescan();
    D3StockMesh* again = d3io_LoadStock("tree", "tree");
    ASSERT_NE(again, nullptr);
    // Unchanged bytes show that the second load appended nothing.
    EXPECT_EQ(bytesOf("tree.bgf"), grown);
    put("copy.bgf", original);
    // A read-only folder; the temporary name taken by a folder stops a privileged user too.
    fs::create_directory(pathOf("copy.bgf.~tmp"));
    fs::permissions(root + "objects", fs::perms::owner_read | fs::perms::owner_exec);
    D3StockMesh* memory = d3io_LoadStock("copy", "copy");
    // Write access comes back before any assertion can leave the test, or the folder could not be
    // cleaned up.
    fs::permissions(root + "objects", fs::perms::owner_all);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(bytesOf("copy.bgf"), original);
    // One mesh was read from the chunk, the other built in memory because its file could not be
    // extended.
    expectSame(again, memory);
    EXPECT_STREQ(again->points[1].name, "hand_l");
}

// A face takes 49 bytes up to 254 materials and 52 from 255 on: the three extra bytes widen the
// material index from one byte to four. The cases sit on both sides of that step.
TEST_F(D3FastLoad, ChunkLengthAndMaterialIndexWidthFollowTheMaterialCount)
{
    struct Case {
        int materials;
        int faceBytes;
    } cases[] = {{200, 49}, {254, 49}, {255, 52}, {300, 52}};
    for (const Case& c : cases) {
        const std::string name = "m" + std::to_string(c.materials);
        const std::vector<uint8_t> original = bgfw_Build(manyMaterials(c.materials));
        put(name + ".bgf", original);
        D3StockMesh* s = d3io_LoadStock(name.c_str(), name.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->materialCount, c.materials);
        EXPECT_EQ(s->faceMaterials[c.materials], -1);
        EXPECT_EQ(s->faceMaterials[c.materials - 1], c.materials - 1);
        const std::vector<uint8_t> grown = bytesOf(name + ".bgf");
        // There is no trailer, so the chunk starts right at the old end of the file, and its
        // length follows the code byte.
        const int32_t length = le32(grown, original.size() + 1);
        // 3 vertices (after the merge), faces, names "tN" and their 6 bytes, no points.
        int names = 0;
        for (int i = 0; i < c.materials; i++) names += int(std::to_string(i).size()) + 1 + 3;
        // For 200 materials this gives 72 + 216 + 201 x 49 + 1200 + 1290 = 12627.
        EXPECT_EQ(length, 24 * 3 + 216 + (c.materials + 1) * c.faceBytes + 6 * c.materials + names);
        d3io_ReleaseStock(s);
    }
}

// Flag 2 makes a mesh animated only when its element stands in second place; the last case has the
// same flag up front and still counts as static.
TEST_F(D3FastLoad, SpaceFlagsCountOnlyAsTheSecondElement)
{
    struct Case {
        bool spaceFirst;
        int flags;
        int isStatic;
    } cases[] = {{false, 2, 0}, {false, 1, 1}, {false, -1, 1}, {true, 2, 1}};
    for (const Case& c : cases) {
        BgfDesc s = bgfw_Body();
        s.spaceFirst = c.spaceFirst;
        s.spaceFlags = c.flags;
        put("b.bgf", bgfw_Build(s));
        const std::string path = d3io_FindFile("b", ".bgf");
        EXPECT_EQ(d3io_IsStaticMesh(path.c_str()), c.isStatic);
    }
    // Its flag still keeps the vertices apart, but the stock from the chunk is not animated.
    BgfDesc s = bgfw_Body();
    s.spaceFirst = true;
    put("late.bgf", bgfw_Build(s));
    D3StockMesh* late = d3io_LoadStock("late", "late");
    ASSERT_NE(late, nullptr);
    // All six vertices remain, so none were merged, although the animated flag is missing.
    EXPECT_EQ(late->vertexCount, 6);
    EXPECT_FALSE(late->flags & D3IO_ANIMATED);
}

TEST_F(D3FastLoad, BadFilesGiveNoStockAndStayAsTheyWere)
{
    BgfDesc bad = bgfw_Cube();
    // The cube's vertices are numbered 0 to 7, so 8 is the first index out of range.
    bad.meshes[0].faces[3].v[1] = 8;
    std::vector<uint8_t> truncated = bgfw_Build(bgfw_Cube());
    truncated.resize(truncated.size() - 20);
    BgfDesc claimsMore = bgfw_Cube();
    claimsMore.meshes[0].declaredFaces = 65535;     // 12 present: no 65535-face chunk is written
    const std::vector<uint8_t> files[] = {bgfw_Build(bad), truncated, bgfw_Build(claimsMore)};
    for (const std::vector<uint8_t>& bytes : files) {
        put("bad.bgf", bytes);
        EXPECT_EQ(d3io_LoadStock("bad", "bad"), nullptr);
        // A file that fails to load must not have been extended either.
        EXPECT_EQ(bytesOf("bad.bgf"), bytes);
    }
    // A damaged chunk is not trusted, and no second one is appended.
    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    const std::string path = d3io_FindFile("cube", ".bgf");
    ASSERT_TRUE(d3io_AddFLChunk(path.c_str(), 1));
    std::vector<uint8_t> damaged = bytesOf("cube.bgf");
    // The length of the plain cube file is the offset at which the appended chunk begins.
    const size_t chunk = bgfw_Build(bgfw_Cube()).size();
    // Skips the code byte, the four length bytes and eight bytes of content to reach the low byte
    // of the count.
    damaged[chunk + 1 + 4 + 8] = 0xff;      // vertex count
    put("cube.bgf", damaged);
    D3StockMesh* s = d3io_LoadStock("cube", "cube");
    ASSERT_NE(s, nullptr);
    // The twelve faces come from the mesh stream, which the damage did not touch.
    EXPECT_EQ(s->faceCount, 12);
    EXPECT_EQ(bytesOf("cube.bgf"), damaged);
}

// Each case inflates one figure in an otherwise good chunk. The chunk reader must refuse it
// without first allocating what the figure asks for, and the full load must still succeed from the
// mesh stream.
TEST_F(D3FastLoad, ChunkFiguresAreHeldAgainstTheBytesPresent)
{
    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    const std::string path = d3io_FindFile("cube", ".bgf");
    ASSERT_TRUE(d3io_AddFLChunk(path.c_str(), 1));
    const std::vector<uint8_t> good = bytesOf("cube.bgf");
    const size_t chunk = bgfw_Build(bgfw_Cube()).size();
    const struct Case {
        const char* what;
        size_t at;          // offset behind the chunk's code
        uint32_t value;
    } cases[] = {
        {"length of 2 GiB", 1, 0x7fffffffu},
        {"65535 materials", 1 + 4 + 4, 65535},
        {"65535 vertices", 1 + 4 + 8, 65535},
        {"65535 faces", 1 + 4 + 12, 65535},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so only one figure is wrong.
        std::vector<uint8_t> damaged = good;
        by_SetU32(damaged, chunk + c.at, c.value);
        put("cube.bgf", damaged);
        EXPECT_EQ(d3io_LoadFastChunk(path.c_str(), "cube", nullptr, 0, 0), nullptr) << c.what;
        const MGroup* reader = m_FindGroup("d3_io_fl:");
        ASSERT_NE(reader, nullptr);
        // The peak also shows memory that was freed again. At 24 bytes each, 65535 vertices alone
        // would take about 1.5 MB, far over this limit of 64 KB.
        EXPECT_LT(reader->peakBytes, 1 << 16) << c.what << ": allocated by the figure, not by the file";
        // The mesh still loads from its chunk stream, and the file is left as it is.
        D3StockMesh* s = d3io_LoadStock("cube", "cube");
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->faceCount, 12) << c.what;
        d3io_ReleaseStock(s);
        // The name must be gone from the stock, or the next case would be handed this mesh instead
        // of reading its own file.
        EXPECT_EQ(d3io_FindStock("cube"), nullptr) << c.what;
        EXPECT_EQ(bytesOf("cube.bgf"), damaged) << c.what;
    }
}

TEST_F(D3FastLoad, CrashBeforeTheRenameLeavesTheFileWhole)
{
    const std::vector<uint8_t> original = bgfw_Build(bgfw_Cube());
    put("cube.bgf", original);
    const std::string path = d3io_FindFile("cube", ".bgf");
    // The block runs in a child process, so the hook set there does not reach this one. Exit code
    // 3 proves that the write got as far as the hook; 0 would mean it was never called.
    EXPECT_EXIT(
        {
            d3io_FastChunkWriteHook = [] { _exit(3); };
            d3io_AddFLChunk(path.c_str(), 1);
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(bytesOf("cube.bgf"), original);
    D3StockMesh* s = d3io_LoadStock("cube", "cube");
    ASSERT_NE(s, nullptr);
    // After the interrupted attempt an ordinary load still appends the chunk.
    EXPECT_GT(bytesOf("cube.bgf").size(), original.size());
}

// Reading must stop exactly at the end of the mesh stream, because that position is where a later
// chunk begins.
TEST_F(D3FastLoad, ReadingTheStreamLeavesTheFileBehindIt)
{
    BgfDesc desc = bgfw_Cube();
    // An empty chunk of five bytes: the code and a length of zero.
    desc.trailer = {60, 0, 0, 0, 0};
    const std::vector<uint8_t> bytes = bgfw_Build(desc);
    put("cube.bgf", bytes);
    VfsFile* f = vfs_Tfopen(d3io_FindFile("cube", ".bgf"), "BRN");
    ASSERT_NE(f, nullptr);
    // Starts zeroed, and what the reader puts into it is given back by the caller at the end.
    D3MeshReadBuffer b{};
    EXPECT_EQ(d3io_ReadBGI(f, &b), 1);
    EXPECT_EQ(b.faceTotal, 12);
    EXPECT_EQ(vfs_ftell(f), long(bytes.size() - desc.trailer.size()));
    vfs_fclose(f);
    d3io_FreeReadBuffer(&b);
}
