// The packed graphics file: opening, lookups, sub-entries and variants, the
// cache budget, the no-compression list and broken files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/timebase.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

namespace {

const char* FILE_NAME = "zelme_add_on_de.gfx";

// Keeps one packed file in the gfx folder under the test's folder. Tests build its bytes, write
// them, then open the file; the results are read from the global d2_State.
class D2GfxFile : public D2Env {
protected:
    void SetUp() override {
        D2Env::SetUp();
        path_MakeDir((dir + "gfx").c_str());
        tb_Tick.store(1);
    }
    void TearDown() override {
        // Closed before the base fixture takes the device down, since the open file holds
        // surfaces. This also runs when a test stops early at a failed ASSERT.
        d2_Close();
        D2Env::TearDown();
    }
    std::string filePath() const { return dir + "gfx/" + FILE_NAME; }
    bool write(const std::vector<uint8_t>& bytes) { return d2t_WriteFile(filePath(), bytes); }
    // The width can vary because it selects the size variant when the file is opened.
    int open(int width = 1024) { return d2_Open(nullptr, width, 768, dir.c_str(), FILE_NAME); }
};

std::vector<uint8_t> smallBank(const char* name, int shapes = 1) {
    std::vector<std::vector<uint8_t>> s;
    // The shapes are 8, 9, 10 and so on pixels wide, all 8 high.
    for (int i = 0; i < shapes; i++) s.push_back(shpw_Solid((uint16_t)(8 + i), 8, 50, 60, 70));
    return shpw_Bank(s, name);
}

GfxwEntry entry(const char* name, int32_t type, std::vector<uint8_t> data, uint32_t flags = 0) {
    GfxwEntry e;
    e.name = name;
    e.type = type;
    e.flags = flags;
    e.data = std::move(data);
    return e;
}
// A sub-entry has no data of its own; parent is the index of the shape bank it belongs to, which
// must come earlier in the file.
GfxwEntry sub(const char* name, int32_t parent) {
    GfxwEntry e;
    e.name = name;
    e.type = 5;
    e.sub = true;
    e.parent = parent;
    return e;
}

TEST_F(D2GfxFile, OpenLookupsSubEntriesAndVariants) {
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 20;
    raw[14] = 10;
    // The order matters, since entries are addressed by index. The two sub-entries name entry 1 as
    // their parent, and the size variants of entry 5 stand directly behind it as 6 and 7.
    std::vector<GfxwEntry> es = {
        entry("_FONT", 7, smallBank("font"), GFX_KEEP),
        entry("BANK", 5, smallBank("bank", 3)),
        sub("BANK_1", 1),
        sub("BANK_2", 1),
        entry("RAW", 17, raw),
        entry("VAR", 1, smallBank("v0"), GFX_VARIANTS),
        entry("VAR_1024", 1, smallBank("v1")),
        entry("VAR_1152", 1, smallBank("v2")),
    };
    ASSERT_TRUE(write(gfxw_Build(es)));
    ASSERT_EQ(open(1024), 1);
    EXPECT_EQ(d2_State.count, 8);
    EXPECT_NE(d2_State.entries[0].data, nullptr) << "flag 1 loads at open";
    // Nothing but entry 0 has been loaded yet, so the total equals its size.
    EXPECT_EQ(d2_State.loadedBytes, (int32_t)es[0].data.size());
    EXPECT_EQ(d2_State.named[D2G_FONT], 0);
    EXPECT_EQ(d2_State.named[D2G_MISC], -1);
    EXPECT_EQ(d2_State.variant, 1);
    EXPECT_FLOAT_EQ(d2_State.scale, 1.28f);
    EXPECT_NE(d2_State.screen, nullptr);
    EXPECT_NE(d2_State.white, nullptr);
    EXPECT_EQ(d2_FindObject("BANK"), 1);
    EXPECT_EQ(d2_FindObject("bank"), -1) << "case counts";
    // The refused second open must leave the first one as it was.
    EXPECT_EQ(d2_Open(nullptr, 1024, 768, dir.c_str(), FILE_NAME), 0) << "already open";
    EXPECT_EQ(d2_State.count, 8);

    // A sub-entry loads its parent and names its shape.
    void* bank = d2_GetGraphic(3);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank, d2_State.entries[1].data);
    // The shape index is left in d2_State beside the returned bank, and the next lookup overwrites
    // it. BANK_2 is the second sub-entry, so it means shape 2; asking for the bank itself gives
    // shape 0 again.
    EXPECT_EQ(d2_State.shapeIndex, 2);
    EXPECT_EQ(((PlyBank*)bank)->count, 3);
    d2_GetGraphic(1);
    EXPECT_EQ(d2_State.shapeIndex, 0);
    void* data = nullptr;
    int used = -1;
    // Variant 1 is added to the index: 5 + 1 = 6. The entry really used comes back through the
    // last argument.
    EXPECT_EQ(d2_ResolveGraphic(5, &data, &used), 1);
    EXPECT_EQ(used, 6) << "width 1024 takes the next entry";
    EXPECT_EQ(data, d2_State.entries[6].data);
    // Loaded data is served without the file.
    std::remove(filePath().c_str());
    // Entry 3 has its parent in memory already, so the missing file does not matter. Entry 4 was
    // never loaded and fails.
    EXPECT_EQ(d2_Show(3, nullptr), 1);
    EXPECT_EQ(d2_Show(4, nullptr), 0) << "not loaded and no file";
    ASSERT_TRUE(write(gfxw_Build(es)));
    // The returned block belongs to the caller, who frees it with m_free.
    uint8_t* copy = d2_ReadGraphicData(4, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, raw.data(), raw.size()), 0);
    m_free(copy);
    // References act on the parent; one too many is reported.
    d2_AddRefcount(2);
    EXPECT_EQ(d2_State.entries[1].refs, 1);
    d2_SubRefcount(3);
    // Empties the log, so that the message checked below can come only from the call that follows.
    logcap_Take();
    d2_SubRefcount(1);
    EXPECT_TRUE(logcap_Has("d2_SubRefcount: invalid refcount!"));
    EXPECT_EQ(d2_State.entries[1].refs, 0);
    d2_Close();
    EXPECT_EQ(d2_State.open, 0);

    // The variant is settled when the file is opened, so a new width needs a close and another
    // open.
    ASSERT_EQ(open(1280), 1);
    d2_ResolveGraphic(5, &data, &used);
    EXPECT_EQ(used, 5) << "width 1280 keeps the entry";
}

// Moves the tick by hand and follows which of three large entries stay loaded.
TEST_F(D2GfxFile, CacheDropsLeastRecentlyUsedButSparesTheCurrentTick) {
    // Two of them take 7000000 bytes and fit; the third brings the total to 10500000.
    const size_t big = 3500000; // three of them exceed the budget of 10000000
    std::vector<GfxwEntry> es = {entry("KEEP", 17, std::vector<uint8_t>(16, 1)), entry("A", 17, std::vector<uint8_t>(big, 2)),
                                 entry("B", 17, std::vector<uint8_t>(big, 3)), entry("C", 17, std::vector<uint8_t>(big, 4))};
    ASSERT_TRUE(write(gfxw_Build(es)));
    ASSERT_EQ(open(), 1);
    auto loaded = [](int i) { return d2_State.entries[i].data != nullptr; };
    tb_Tick.store(5);
    ASSERT_EQ(d2_Show(1, nullptr), 1);
    // The pair leaves no reference behind but marks the entry as used in tick 5.
    d2_AddRefcount(1);
    d2_SubRefcount(1);
    tb_Tick.store(6);
    ASSERT_EQ(d2_Show(2, nullptr), 1);
    d2_AddRefcount(2);
    d2_SubRefcount(2);
    ASSERT_EQ(d2_Show(3, nullptr), 1);
    EXPECT_FALSE(loaded(1)) << "A, last used at tick 5, made room";
    EXPECT_TRUE(loaded(2)) << "B was used in the current tick";
    EXPECT_TRUE(loaded(3));
    // A reference keeps an entry; an entry stamped now is spared: over the budget.
    d2_AddRefcount(2);
    d2_AddRefcount(3);
    tb_Tick.store(7);
    // Drops the reference on C and marks it as used in tick 7. B still has its reference and C is
    // of the current tick, so loading A finds nothing to drop and the total goes over the budget.
    d2_SubRefcount(3);
    d2_AddRefcount(3);
    d2_SubRefcount(3);
    ASSERT_EQ(d2_Show(1, nullptr), 1);
    EXPECT_TRUE(loaded(1) && loaded(2) && loaded(3));
    EXPECT_GT(d2_State.loadedBytes, D2_BUDGET);
    // A tick later the oldest stamp goes first: A, used at tick 5.
    d2_SubRefcount(2);
    // In tick 7 the entries marked then would still be spared; moving on makes them candidates.
    tb_Tick.store(8);
    EXPECT_EQ(d2_EvictObject(), 1);
    EXPECT_FALSE(loaded(1));
    EXPECT_TRUE(loaded(2) && loaded(3));
    // Entry 0 has not been loaded so far, so B and C make up the whole 7000000 bytes.
    EXPECT_EQ(d2_State.loadedBytes, (int32_t)(2 * big));
    ASSERT_EQ(d2_Show(0, nullptr), 1);
    // References hold B and C, and A is already gone, which leaves entry 0 as the one loaded entry
    // without a reference.
    d2_AddRefcount(2);
    d2_AddRefcount(3);
    tb_Tick.store(9);
    EXPECT_EQ(d2_EvictObject(), 0) << "only entry 0 is free to go, and it is never dropped";
}

TEST_F(D2GfxFile, NoCompressionListIgnoresCase) {
    std::vector<GfxwEntry> es = {entry("first", 17, std::vector<uint8_t>(16, 0)), entry("Plain_Pic", 1, smallBank("p")),
                                 entry("Packed_Pic", 1, smallBank("q"))};
    ASSERT_TRUE(write(gfxw_Build(es)));
    // Of the three lines one counts: the comment and the name without a closing quote add nothing
    // to the list. The listed name is in lower case, unlike the entry's.
    ASSERT_TRUE(d2t_WriteFile(dir + "gfx/no_compression.ini",
                              {'#', ' ', 'l', 'i', 's', 't', '\n', '"', 'p', 'l', 'a', 'i', 'n', '_', 'p', 'i', 'c', '"', '\n',
                               '"', 'o', 'p', 'e', 'n', '\n'}));
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(d2_State.noCompressCount, 1);
    PlyBank* plain = (PlyBank*)d2_GetGraphic(1);
    PlyBank* packed = (PlyBank*)d2_GetGraphic(2);
    ASSERT_TRUE(plain && packed);
    EXPECT_EQ(plain->shapes[0]->tiles[0]->format, (uint32_t)D8FMT_A1R5G5B5);
    EXPECT_EQ(packed->shapes[0]->tiles[0]->format, (uint32_t)D8FMT_DXT5);
    // The switch is global, so loading a listed bank must not leave compression off for the banks
    // after it.
    EXPECT_EQ(plyshp_Compress, 1);
}

// Damage to the index as a whole makes the open fail. Damage to one entry lets the file open but
// leaves that entry out of the lookups.
TEST_F(D2GfxFile, BrokenFilesAndEntriesAreRefused) {
    std::vector<GfxwEntry> es = {entry("ZERO", 17, std::vector<uint8_t>(16, 0)), entry("PIC", 1, smallBank("pic")),
                                 sub("PIC_1", 1), entry("RAW", 17, std::vector<uint8_t>(16, 5))};
    const std::vector<uint8_t> good = gfxw_Build(es);
    std::vector<uint8_t> badBank = smallBank("pic");
    // The value lies in the data of the first shape, which is 8 pixels wide, so 99 runs past its
    // edge. The index stays sound, and the fault shows when the bank is loaded.
    shp_Put32(badBank.data(), (uint32_t)BANK_HEADER + (uint32_t)SHP_DATA + 8, 99); // a run wider than the shape
    std::vector<GfxwEntry> withBadBank = es;
    withBadBank[1].data = badBank;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int opens;
        const char* name;   // the entry looked up after opening
        int found;
        const char* logged;
    };
    // Changes one 32-bit value in a fresh copy of the good file, so each patched case has a single
    // fault.
    auto patched = [&](size_t at, uint32_t v) { std::vector<uint8_t> b = good; gfxw_Put32(b, at, v); return b; };
    std::vector<uint8_t> cut = good;
    // Leaves 128 bytes, too few for the index of four entries.
    cut.resize(4 + 84 + 40);
    std::vector<uint8_t> longName = good;
    // Fills the whole 48-byte name field, leaving no room for a terminating zero.
    std::memset(&longName[gfxw_Record(3)], 'N', 48);
    const Case cases[] = {
        {"truncated index", cut, 0, "ZERO", -1, "broken index"},
        {"too many entries", patched(0, 2049), 0, "ZERO", -1, "d2_Open:Too many Objects in GFX-File..."},
        {"negative count", patched(0, 0x80000000u), 0, "ZERO", -1, "broken index"},
        {"empty file", {}, 0, "ZERO", -1, "has no index"},
        {"data beyond the file", patched(gfxw_Record(3) + 48, 1 << 20), 1, "RAW", -1, "graphic 3 skipped (data beyond the file)"},
        {"size beyond the file", patched(gfxw_Record(1) + 56, 1 << 24), 1, "PIC_1", -1, "graphic 1 skipped"},
        {"parent behind the sub-entry", patched(gfxw_Record(2) + 76, 3), 1, "PIC_1", -1, "graphic 2 skipped (bad parent)"},
        {"parent outside the table", patched(gfxw_Record(2) + 76, 0xFFFFFFF0u), 1, "PIC_1", -1, "bad parent"},
        {"unterminated name", longName, 1, "RAW", -1, "graphic 3 skipped (unterminated name)"},
        {"short raw data", patched(gfxw_Record(3) + 56, 8), 1, "RAW", -1, "graphic 3 skipped (short raw data)"},
        {"short shape bank", patched(gfxw_Record(1) + 56, 100), 1, "PIC", -1, "short shape bank"},
        {"variants past the end", patched(gfxw_Record(3) + 68, GFX_VARIANTS), 1, "RAW", -1, "missing size variants"},
        // Kinds, not only ranges: raw data is never drawn as a bank, nor a bank read as raw data.
        {"sub-entry of raw data", patched(gfxw_Record(2) + 76, 0), 1, "PIC_1", -1,
         "graphic 2 skipped (parent is no shape bank)"},
        {"raw size variant of a bank", patched(gfxw_Record(1) + 68, GFX_VARIANTS), 1, "PIC", -1,
         "graphic 1 skipped (size variant of another kind)"},
        {"bank size variants of raw data", patched(gfxw_Record(0) + 68, GFX_VARIANTS), 1, "ZERO", -1,
         "graphic 0 skipped (size variant of another kind)"},
        {"good file", good, 1, "PIC_1", 2, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write(c.bytes));
        MTotals before;
        // Counted before the open and again after the close, so a block left behind by a refused
        // open or a skipped entry shows up as a difference.
        m_GetTotals(&before);
        logcap_Take();
        EXPECT_EQ(open(), c.opens) << c.what;
        if (c.logged) {
            EXPECT_TRUE(logcap_Has(c.logged)) << c.what;
        }
        EXPECT_EQ(d2_FindObject(c.name), c.found) << c.what;
        d2_Close();
        MTotals after;
        m_GetTotals(&after);
        EXPECT_EQ(after.curBlocks, before.curBlocks) << c.what << ": nothing left allocated";
    }
    // A broken bank behind a good index is refused when it is loaded.
    ASSERT_TRUE(write(gfxw_Build(withBadBank)));
    ASSERT_EQ(open(), 1);
    logcap_Take();
    // The sub-entry loads its parent, so the refusal in the log names entry 1, not 2.
    EXPECT_EQ(d2_Show(2, nullptr), 0);
    EXPECT_EQ(d2_GetGraphic(1), nullptr);
    std::string log = logcap_Take();
    EXPECT_NE(log.find("d2_Show: broken shape bank (run beyond the width)"), std::string::npos) << log;
    EXPECT_NE(log.find("d2_Show: graphic PIC (1) refused"), std::string::npos) << log;
    // A refused bank must not stay in the total, or it would use up cache budget.
    EXPECT_EQ(d2_State.loadedBytes, 0);
    // A missing file.
    d2_Close();
    std::remove(filePath().c_str());
    EXPECT_EQ(open(), 0);
}

} // namespace
