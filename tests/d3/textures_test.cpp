/*
 * Exercises the texture table from load to release, using small BMP files in a temporary folder
 * and the null device of the display fixture. Loads give reference-counted entries; entries with
 * the same picture but another spelling, transparency or set of flags become variants that share
 * the base entry's device picture. Further tests cover animated sets, which load and release as
 * one, the clocks that drive frames and scrolling, and what happens with bad files, a full table
 * and oversized pictures. Many checks rest on exact entry counts, so an extra load in a test
 * shifts the numbers after it.
 */
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/display.h"
#include "base/vfs.h"
#include "platform/regstore.h"
#include "units/d3/d3_device.h"
#include "tests/d3/d3_fixture.h"
#include "tests/support/bmp_writer.h"
#include "base/memory.h"
#include "base/random.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include <cmath>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// The engine over a small texture folder: square pictures, an animated set of three frames,
// a picture that is not square and a file that is no BMP.
class D3Textures : public D3DisplayTest {
protected:
    D3Textures() : D3DisplayTest("d3tex") {}
    std::string root;

    void SetUp() override
    {
        D3Test::SetUp();
        // The closing slash lets file names be appended directly, here and in the tests. The
        // process id gives each running process its own folder.
        root = (fs::temp_directory_path() / ("d3tex_" + std::to_string(getpid()))).string() + "/";
        fs::remove_all(root);
        fs::create_directories(root + "textures/stone");
        fs::create_directories(root + "textures/fx");
        square("textures/stone/WALL.BMP", 16);
        square("textures/stone/FLOOR_NM.BMP", 8);
        square("textures/stone/GLASS_NS.BMP", 16);
        square("textures/fx/WAVE_AN0.BMP", 4);
        square("textures/fx/WAVE_AN1.BMP", 4);
        square("textures/fx/WAVE_AN2.BMP", 4);
        picture("textures/fx/WIDE.BMP", 8, 4);
        ASSERT_TRUE(bmpw_WriteFile(root + "textures/fx/BROKEN.BMP", std::vector<uint8_t>(40, 'x')));
        // Opened once the pictures are on disk; the test that adds a file later closes and opens
        // the file system again before loading it.
        ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        ASSERT_NE(ts_Table.dir, nullptr);
    }

    void TearDown() override
    {
        vfs_exit(0);
        D3Test::TearDown();
        fs::remove_all(root);
    }

    // Fills the picture with bytes of 0x80, so a 16 x 16 one is 768 bytes of plain grey. The tests
    // look at size, format and sharing, not at pixels.
    void picture(const std::string& name, int w, int h)
    {
        BmpSpec s;
        s.width = w;
        s.height = h;
        s.bpp = 24;
        s.data = bmpw_Rows(std::vector<uint8_t>(size_t(w) * size_t(h) * 3, 0x80), w, h, 3, false, true);
        ASSERT_TRUE(bmpw_WriteFile(root + name, bmpw_Build(s)));
    }
    void square(const std::string& name, int s) { picture(name, s, s); }
};

// Full alpha in the low byte of the key; tests add further bits to it, such as 0x2000 or
// TS_ALPHATEST.
constexpr uint32_t OPAQUE = 0xff;

}  // namespace

TEST_F(D3Textures, LoadsOnceAndSharesByExactName)
{
    D3TextureEntry* a = ts_LoadTexture("Wall", OPAQUE, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, 16u);
    // In an entry that owns its picture this field is size * size - 1, here 255. In a variant the
    // same field is the table index of the entry it shares with, so it has to be read together
    // with TS_VARIANT.
    EXPECT_EQ(a->base, 16 * 16 - 1);
    EXPECT_EQ(a->format, TS_DXT1);
    EXPECT_EQ(a->set, -1);
    EXPECT_EQ(ts_Index(a), 0);
    EXPECT_EQ(ts_LoadTexture("Wall", OPAQUE, 0, 0), a);
    EXPECT_EQ(a->refs, 2);

    // Other case: a variant of the first, sharing its picture.
    D3TextureEntry* b = ts_LoadTexture("WALL", OPAQUE, 0, 0);
    ASSERT_NE(b, a);
    EXPECT_TRUE(b->flags & TS_VARIANT);
    EXPECT_EQ(b->base, ts_Index(a));
    EXPECT_EQ(b->size, 16u);
    // The search ignores case and gives the base, although neither entry is spelled this way.
    EXPECT_EQ(ts_FindTexture("wALL"), a);
    EXPECT_EQ(a->texture, nullptr);   // made on first use
    // Asking through the variant makes the picture on the base, and both entries then point to the
    // same one.
    ts_EnsureTexture(b);
    ASSERT_NE(a->texture, nullptr);
    EXPECT_EQ(b->texture, a->texture);
    EXPECT_EQ(a->texture->Format(), TS_DXT1);

    // Other alpha: a variant at the end of the table; other flags: another variant.
    D3TextureEntry* faded = ts_LoadTexture("Wall", 0x80, 0, 0);
    EXPECT_EQ(ts_Index(faded), int(ts_Table.capacity) - 1);
    EXPECT_EQ(faded->base, ts_Index(a));
    D3TextureEntry* scrolled = ts_LoadTexture("Wall", OPAQUE, 0x01 | 0x02 | (3 << 2), 0x51);
    EXPECT_NE(scrolled, a);
    uint8_t flags = 0, scroll = 0;
    ts_GetSelectBytes(scrolled, &flags, &scroll);
    // The flag bits are 1 + 2 + 12 = 0x0f and have to come back unchanged, as does the scroll
    // byte.
    EXPECT_EQ(flags, 0x01 | 0x02 | (3 << 2));
    EXPECT_EQ(scroll, 0x51);
    // The four are a, b, faded and scrolled; the repeated load of "Wall" only raised a count.
    EXPECT_EQ(ts_Table.used, 4);

    // "_NM" names load as DXT3; a grey level gives the emissive colour.
    D3TextureEntry* nm = ts_LoadTexture("floor_nm", OPAQUE | 0x2000, 0, 0);
    EXPECT_EQ(nm->format, TS_DXT3);
    EXPECT_TRUE(nm->flags & TS_NM);
    // The key is 0x20ff: its second byte, 0x20, is repeated in the three colour channels.
    EXPECT_EQ(nm->emissive, 0x202020);
}

TEST_F(D3Textures, ReleasingTheBaseHandsItToTheFirstVariant)
{
    D3TextureEntry* a = ts_LoadTexture("Wall", OPAQUE, 0, 0);
    D3TextureEntry* v1 = ts_LoadTexture("wall", OPAQUE, 0, 0);
    D3TextureEntry* v2 = ts_LoadTexture("Wall", 0x40, 0, 0);
    const int ia = ts_Index(a), i1 = ts_Index(v1);
    ts_EnsureTexture(a);
    D8Texture* shared = a->texture;
    ASSERT_NE(shared, nullptr);
    // Only the base was asked for its picture, yet the variant already points to it.
    EXPECT_EQ(v2->texture, shared);
    // The test's own reference keeps the picture alive after the table lets go, so the count can
    // still be read at the end.
    shared->AddRef();
    ts_ReleaseTexture(a);
    EXPECT_EQ(a->refs, 0);
    EXPECT_FALSE(v1->flags & TS_VARIANT);
    EXPECT_EQ(v1->base, 16 * 16 - 1);
    // The remaining variant has to follow the handover: the index it held before belongs to a
    // freed entry.
    EXPECT_EQ(v2->base, i1);
    EXPECT_EQ(ts_Table.used, 2);
    EXPECT_EQ(ts_FindTexture("WALL"), v1);
    EXPECT_EQ(v1->texture, shared);
    ts_ReleaseTexture(v2);
    ts_ReleaseTexture(v1);
    // Release returns the references left. Zero means the test's was the last, so the entries had
    // given back theirs.
    EXPECT_EQ(shared->Release(), 0u) << "the last holder gave the picture back";
    // A freed entry is taken again from the start.
    D3TextureEntry* n = ts_LoadTexture("floor_nm", OPAQUE, 0, 0);
    EXPECT_EQ(ts_Index(n), ia);
    ts_ReleaseTexture(nullptr);
    // Releasing null changes nothing: the one entry is the texture just loaded.
    EXPECT_EQ(ts_Table.used, 1);
}

TEST_F(D3Textures, FramesLoadAsOneSet)
{
    D3TextureEntry* f0 = ts_LoadTexture("wave_an0", OPAQUE, 2 << 2, 0);
    ASSERT_NE(f0, nullptr);
    // A single load of frame 0 takes three entries, one for each WAVE_AN file in the folder.
    EXPECT_EQ(ts_Table.used, 3);
    EXPECT_EQ(f0->frame, 0);
    EXPECT_EQ(f0->frameCount, 3);
    D3TextureEntry* f2 = ts_FindVariant(ts_Index(f0), 2);
    ASSERT_NE(f2, nullptr);
    EXPECT_STREQ(f2->name, "wave_an2");
    EXPECT_EQ(f2->set, f0->set);
    EXPECT_EQ(f2->frameCount, 3);
    EXPECT_EQ(f2->key, OPAQUE);
    EXPECT_EQ(ts_FindVariant(ts_Index(f0), 0), f0);
    EXPECT_EQ(ts_FindVariant(ts_Index(f0), 3), nullptr);

    // References count the set whole.
    ts_IncRef(f0, 1);
    // Counted through frame 0 but read on frame 2, which shows that the frames move together.
    EXPECT_EQ(f2->refs, 2);
    ts_ReleaseTexture(f0);
    EXPECT_EQ(f2->refs, 1);

    // A later frame loaded on its own is a plain texture.
    D3TextureEntry* alone = ts_LoadTexture("WAVE_AN1x", OPAQUE, 0, 0);
    EXPECT_EQ(alone->set, -1);
    ts_ReleaseTexture(f0);
    // The second release drops the set's last reference and frees its three entries; what is left
    // is the entry loaded on its own.
    EXPECT_EQ(ts_Table.used, 1);
    D3TextureEntry* f1 = ts_LoadTexture("Wave_An1", OPAQUE, 0, 0);
    // This name is a real frame file, but only a load of frame 0 brings in the set, so it stays
    // outside any set (-1) and has no frame count.
    EXPECT_EQ(f1->set, -1);
    EXPECT_EQ(f1->frameCount, 0);
}

TEST_F(D3Textures, TransparencyVariantsOfAWholeSet)
{
    D3TextureEntry* f0 = ts_LoadTexture("wave_an0", OPAQUE, 1 << 2, 0);
    // The set already has this transparency, so no variant is made.
    EXPECT_EQ(ts_VariantFor(f0, OPAQUE, 1), f0);
    D3TextureEntry* v = ts_VariantFor(f0, 0x60, 1);
    ASSERT_NE(v, f0);
    EXPECT_EQ(v->source, f0);
    EXPECT_NE(v->set, f0->set);
    // Three original frames plus three variant frames.
    EXPECT_EQ(ts_Table.used, 6);
    D3TextureEntry* v2 = ts_FindVariant(ts_Index(v), 2);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->key, 0x60u);
    // Each variant frame shares the picture of its own counterpart: frame 2 points to the original
    // frame 2, not to frame 0.
    EXPECT_EQ(v2->base, ts_Index(ts_FindVariant(ts_Index(f0), 2)));
    // A variant's own transparency is kept.
    EXPECT_EQ(ts_VariantFor(v, 0x10, 1), v);

    EXPECT_EQ(ts_RevertVariant(v, 1), f0);
    // Going back frees the three variant entries, 6 - 3 = 3, and v must not be used after this.
    EXPECT_EQ(ts_Table.used, 3);
    // An entry that is no transparency variant stays and keeps its reference.
    EXPECT_EQ(ts_RevertVariant(f0, 1), f0);
    EXPECT_EQ(f0->refs, 1);
}

TEST_F(D3Textures, ObjectFramesFollowTheClockWithAPerObjectPhase)
{
    D3TextureEntry* f0 = ts_LoadTexture("wave_an0", OPAQUE, 1 << 2, 0);   // speed 1: every 15 ticks
    D3StockMesh* stock = static_cast<D3StockMesh*>(m_alloc_debug(sizeof(D3StockMesh), "d3io:test"));
    std::strcpy(stock->name, "pool");
    stock->materialCount = 1;
    stock->vertexCount = stock->faceCount = 3;
    stock->textures = static_cast<D3TextureEntry**>(m_alloc_debug(sizeof(D3TextureEntry*), "d3io:test"));
    stock->textures[0] = f0;
    // This reference belongs to the mesh and stands beside the one the test got from the load.
    ts_IncRef(f0, 1);
    // The test never frees the mesh itself. Its blocks were taken after the baseline count, so the
    // engine has to give them back or TearDown reports them.
    d3io_AppendStock(stock);

    D3SceneObject* objs[2];
    for (D3SceneObject*& o : objs) {
        o = d3test_Root(D3_MESH, "pool");
        d3io_AttachStockToObject(o, nullptr, "pool");
        ASSERT_NE(o->chosen, nullptr);
    }
    // Animates the object for the given clock and returns the frame now shown in the first texture
    // row.
    auto frameAt = [&](D3SceneObject* o, uint32_t clock) {
        ts_AnimateObjectTextures(o, clock);
        return int(o->chosen->textures[0]->frame);
    };
    for (D3SceneObject* o : objs) {
        // The frame at clock 0 is the object's phase. From there 14 ticks make no step, 15 make
        // one, and 45 make three, which is a full round of the three frames.
        int f = frameAt(o, 0);
        EXPECT_EQ(frameAt(o, 14), f);
        EXPECT_EQ(frameAt(o, 15), (f + 1) % 3);
        EXPECT_EQ(frameAt(o, 45), f);
        EXPECT_EQ(o->chosen->textures[1], f0);   // the second row keeps frame 0
    }
    // The phase is the CRC of the object's serial: the same on every run and machine.
    for (D3SceneObject* o : objs) {
        // The serial is split into bytes, lowest first, by shifts, so the CRC does not depend on
        // the machine's byte order.
        const uint8_t bytes[4] = {uint8_t(o->serial), uint8_t(o->serial >> 8), uint8_t(o->serial >> 16),
                                  uint8_t(o->serial >> 24)};
        // Clock 150 is 150 / 15 = 10 steps; the CRC is added to them before the remainder by 3
        // picks the frame.
        EXPECT_EQ(frameAt(o, 150), int((150 / 15 + crc32_Compute(bytes, 4)) % 3));
    }
    // This depends on the two serials giving different remainders by 3. Serials restart with the
    // engine, so the result is stable, but spawning another object earlier in the test would shift
    // them and could make the frames equal.
    EXPECT_NE(frameAt(objs[0], 0), frameAt(objs[1], 0));

    // A clone shows the same stock mesh and holds its own texture references.
    const int refs = f0->refs;
    D3SceneObject* copy = d3_CloneObject(objs[0]);
    ASSERT_NE(copy->draw, nullptr);
    EXPECT_EQ(copy->draw->lod[0].stock, stock);
    EXPECT_EQ(f0->refs, refs + 1);
    // Two objects and the clone.
    EXPECT_EQ(stock->references, 3);
    d3_DisposeObject(copy);
    EXPECT_EQ(f0->refs, refs);
    d3_DisposeObject(objs[0]);
    d3_DisposeObject(objs[1]);
    // The references of the objects and of the mesh are gone with the last object; the one from
    // the load remains.
    EXPECT_EQ(f0->refs, 1);
}

TEST_F(D3Textures, ScrollPhasesAdvanceAndWrap)
{
    // Setting the stored clock to the first update's value makes that update cover zero ticks, so
    // the phases start at 0.
    ts_Table.scrollClock = 1000;
    ts_UpdateScroll(1000);
    EXPECT_EQ(ts_Table.scroll[0][15], 0.0f);
    ts_UpdateScroll(1300);   // 300 ticks at 1.6666666e-03 is half a turn
    EXPECT_NEAR(ts_Table.scroll[0][15], 0.5f, 1e-5f);
    EXPECT_NEAR(ts_Table.scroll[1][15], 0.5f, 1e-5f);
    // At half a turn, forward and backward both read 0.5, so the direction shows in the slow
    // column: 300 ticks move row 2 to 0.01 and row 3 down from 1 to 0.99.
    EXPECT_NEAR(ts_Table.scroll[2][1], 300 * 3.3333334e-05f, 1e-6f);
    EXPECT_NEAR(ts_Table.scroll[3][1], 1.0f - 300 * 3.3333334e-05f, 1e-5f);
    // Column 0 does not scroll.
    EXPECT_EQ(ts_Table.scroll[0][0], 0.0f);
    ts_UpdateScroll(1300 + 900);   // one and a half turns more
    const float p = ts_Table.scroll[0][15];
    // The phase is now 0.5 + 1.5 = 2 whole turns. Rounding may leave it just above 0 or just below
    // 1, so the distance to the nearer end is measured.
    EXPECT_NEAR(std::fmin(p, 1.0f - p), 0.0f, 1e-4f);
    ts_UpdateScroll(1300 + 900 + 6000);   // ten turns: still a phase
    EXPECT_GE(ts_Table.scroll[0][15], 0.0f);
    EXPECT_LE(ts_Table.scroll[0][15], 1.0f);
    EXPECT_GE(ts_Table.scroll[1][15], 0.0f);
    EXPECT_LE(ts_Table.scroll[1][15], 1.0f);
    EXPECT_EQ(d3_LerpSteps(10, 0, 4, 1), 3);
    EXPECT_EQ(d3_LerpSteps(0, 10, 4, 4), 10);
}

TEST_F(D3Textures, BadFilesAndAFullTable)
{
    const int used = ts_Table.used;
    EXPECT_EQ(ts_LoadTexture("broken", OPAQUE, 0, 0), nullptr);
    EXPECT_EQ(ts_LoadTexture("wide", OPAQUE, 0, 0), nullptr);
    // A file that is present but unusable takes no entry, unlike the missing file below.
    EXPECT_EQ(ts_Table.used, used);
    EXPECT_EQ(ts_FindTexture("broken"), nullptr);

    // A missing file gives an entry of size 0 that never loads a picture.
    D3TextureEntry* none = ts_LoadTexture("nowhere", OPAQUE, 0, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->size, 0u);
    EXPECT_EQ(none->base, 0);
    ts_EnsureTexture(none);
    EXPECT_EQ(none->texture, nullptr);
    EXPECT_EQ(ts_MakePath("nowhere"), nullptr);
    EXPECT_NE(ts_MakePath("wall"), nullptr);

    // The first entry is already there, so capacity - 1 more names fill the table exactly. The
    // keys alternate between 0xff and 0x20 to fill it with both opaque and faded entries.
    for (uint32_t i = 1; i < ts_Table.capacity; i++) {
        std::string name = "missing" + std::to_string(i);
        ASSERT_NE(ts_LoadTexture(name.c_str(), i % 2 ? OPAQUE : 0x20, 0, 0), nullptr);
    }
    EXPECT_EQ(ts_Table.used, int(ts_Table.capacity));
    // With no entry free, a picture that exists on disk, a variant by load and a variant made
    // directly are each refused with null, and the count stays put.
    EXPECT_EQ(ts_LoadTexture("wall", OPAQUE, 0, 0), nullptr);
    EXPECT_EQ(ts_LoadTexture("nowhere", 0x10, 0, 0), nullptr);
    EXPECT_EQ(ts_MakeVariant(none, 0x10, 1), nullptr);
    EXPECT_EQ(ts_Table.used, int(ts_Table.capacity));
    ts_ReleaseAll();
    EXPECT_EQ(ts_Table.used, 0);
    EXPECT_EQ(ts_FindTexture("nowhere"), nullptr);
}

TEST_F(D3Textures, PicturesBeyondTheDeviceLimitAreNotRead)
{
    // 4096 x 4096 claimed by a run-length file of a few bytes.
    BmpSpec s;
    s.width = s.height = 4096;
    s.compression = 1;
    s.palette = bmpw_Palette({}, 256);
    // In run-length data a zero followed by a one ends the bitmap, so these two bytes stand for
    // 4096 x 4096 = 16,777,216 pixels.
    s.data = {0, 1};
    ASSERT_TRUE(bmpw_WriteFile(root + "textures/fx/HUGE.BMP", bmpw_Build(s)));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    ts_SetTextureDir("textures/");
    D3TextureEntry* huge = ts_LoadTexture("huge", OPAQUE, 0, 0);
    ASSERT_NE(huge, nullptr);
    // Loading takes the size from the file and succeeds; the refusal comes when the device picture
    // is asked for.
    EXPECT_EQ(huge->size, 4096u);
    ts_EnsureTexture(huge);
    EXPECT_EQ(huge->texture, nullptr);
    const MGroup* reader = m_FindGroup("d3d:");
    // At one byte per pixel the picture would need 16 MB, so a peak below 64 KB shows that no such
    // buffer was taken. The group may be absent, which passes too.
    EXPECT_TRUE(!reader || reader->peakBytes < (1 << 16)) << "the picture's size was read and not refused";
    ts_ReleaseTexture(huge);
}

TEST_F(D3Textures, DevicePicturesAreMadeOnDemandAndReduced)
{
    d3d_StateCache.textureReduction = 1;
    d3_TextureReduction = 1;
    D3TextureEntry* wall = ts_LoadTexture("wall", OPAQUE, 0, 0);
    D3TextureEntry* sharp = ts_LoadTexture("wall", OPAQUE | TS_ALPHATEST, 0, 0);   // a variant
    D3TextureEntry* glass = ts_LoadTexture("glass_ns", OPAQUE, 0, 0);
    EXPECT_TRUE(glass->flags & TS_NOREDUCE);
    ts_EnsureTexture(sharp);
    ASSERT_NE(wall->texture, nullptr);
    EXPECT_EQ(sharp->texture, wall->texture);
    // One reduction step halves the side, 16 to 8. The "_ns" picture below carries TS_NOREDUCE and
    // keeps its 16.
    EXPECT_EQ(wall->deviceSize, 8);
    EXPECT_EQ(wall->texture->Level(0)->Width(), 8u);
    ts_EnsureTexture(glass);
    EXPECT_EQ(glass->deviceSize, 16);
    EXPECT_EQ(glass->texture->Level(0)->Width(), 16u);

    // Frame 0 makes the pictures of the whole set.
    D3TextureEntry* f0 = ts_LoadTexture("wave_an0", OPAQUE, 0, 0);
    ts_EnsureTexture(f0);
    for (int f = 0; f < 3; f++) EXPECT_NE(ts_FindVariant(ts_Index(f0), f)->texture, nullptr) << f;

    // Created entries are never looked up as files and get their picture at once.
    D3TextureEntry* shadow = ts_CreateEntry("*shadow", 32, D8FMT_A8R8G8B8, D8USAGE_RENDERTARGET, OPAQUE, 0, 0, 0);
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->texture, nullptr);
    EXPECT_EQ(shadow->texture->GetLevelCount(), 1u);
    EXPECT_EQ(shadow->texture->Level(0)->Width(), 32u);
    // Changing the format replaces the picture at once, so no call to ts_EnsureTexture is needed
    // before it is read again.
    ts_SetFormat(shadow, D8FMT_R5G6B5);
    ASSERT_NE(shadow->texture, nullptr);
    EXPECT_EQ(shadow->texture->Format(), uint32_t(D8FMT_R5G6B5));

    int calls = 0, lastTotal = 0;
    // A lambda passed as a plain function pointer cannot capture, so it reaches the local counters
    // through static pointers. They are valid only while this test runs.
    static int* callsOut;
    static int* totalOut;
    callsOut = &calls;
    totalOut = &lastTotal;
    ts_ReloadAll([](int stage, int done, int total) {
        EXPECT_EQ(stage, 1);
        // The done value starts at 0 and rises by one with each call, so it equals the number of
        // calls made before.
        EXPECT_EQ(done, *callsOut);
        ++*callsOut;
        *totalOut = total;
    });
    EXPECT_EQ(calls, 6);   // wall, glass, three frames, the shadow: the bases
    EXPECT_EQ(lastTotal, 6);
}
