// Mutated mesh files (chunk stream and fast-load chunk) and texture sets: the
// readers refuse them or load them, never reading past what is there.
#include <gtest/gtest.h>

#include <vector>

#include "base/memory.h"
#include "tests/d3mesh/mesh_fixture.h"
#include "tests/support/bgf_writer.h"
#include "tests/support/mutator.h"
#include "tests/support/txs_writer.h"
#include "units/d3/d3_fastload.h"
#include "units/d3/d3_meshfile.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_texset.h"

using FuzzMesh = D3Mesh;

TEST_F(FuzzMesh, MutatedChunkStreamsAreReadOrRefused)
{
    const BgfDesc descs[] = {bgfw_Cube(), bgfw_Tree(false), bgfw_Body(), bgfw_Grid(3, 2)};
    uint32_t seed = 600;
    // Each mesh gets its own seed, 600 to 603, and 1500 mutants, so a failing round can be
    // repeated from its number.
    for (const BgfDesc& d : descs) {
        mut_Run(bgfw_Build(d), seed++, 1500, [](const MutBytes& b) {
            D3MeshReadBuffer buf;
            meshtest_Read(b, &buf);
            // The read's result is ignored: the buffer has to be fit for freeing after a refused
            // or half-finished read as well.
            d3io_FreeReadBuffer(&buf);
        });
    }
}

TEST_F(FuzzMesh, MutatedMeshFilesAndFastChunksLoadOrAreRefused)
{
    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    ASSERT_TRUE(d3io_AddFLChunk(d3io_FindFile("cube", ".bgf"), 1));
    const MutBytes withChunk = bytesOf("cube.bgf");
    // Length of the mesh before the fast-load chunk was added. Passed to mut_Run as the count of
    // leading bytes to leave alone, it steers the first run's changes into the chunk.
    const size_t stream = bgfw_Build(bgfw_Cube()).size();
    auto load = [&](const MutBytes& b) {
        put("m.bgf", b);
        D3StockMesh* s = d3io_LoadStock("m", "m");
        // Released without a check, so this call also takes whatever a refused load returns. It
        // comes before the next mutant overwrites m.bgf.
        d3io_ReleaseStock(s);
    };
    mut_Run(withChunk, 700, 150, load, stream);  // the fast-load chunk only
    mut_Run(withChunk, 701, 150, load);          // anywhere
}

TEST_F(FuzzMesh, MutatedTextureSetsAreReadOrRefused)
{
    const MutBytes good = txsw_Build(2, 3, {"x0", "x1", "x2", "y0", "y1", "y2"});
    mut_Run(good, 800, 300, [&](const MutBytes& b) {
        put("set.TXS", b);
        char (*table)[64] = nullptr;
        int32_t sets = 0, materials = 0;
        d3io_LoadTextureSet("set", &table, &sets, &materials);
        // A table left null counts as a refusal. Otherwise both counts must be positive, and the 2
        // x 3 seed gives six names to check.
        if (table) {
            ASSERT_GT(sets, 0);
            ASSERT_GT(materials, 0);
            for (int32_t i = 0; i < sets * materials; ++i)
                ASSERT_LT(strnlen(table[i], 64), 64u);
        }
        m_free(table);
    });
}
