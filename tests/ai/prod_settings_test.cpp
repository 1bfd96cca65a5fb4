// The workshops' production settings: shares at creation and after an upgrade, the
// share slider's rules, the draw, and the savegame section with hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/hp_prod_settings.h"
#include "base/random.h"
#include "base/vfs.h"
#include "tests/ai/ai_fixture.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"

namespace {

// Empty slots (goods 0) are skipped, so a position in the result counts used slots and is not a
// slot index. A product whose share is 0 still appears, as in {70, 30, 0}.
std::vector<int> shares(const HpProdSetting* p)
{
    std::vector<int> out;
    for (const HpSlot& s : p->slot)
        if (s.goods != 0)
            out.push_back(s.share);
    return out;
}

class HpProdSettings : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        // The settings live in a global list, so it is emptied before and after each test. A
        // record left from another test would upset the size checks on hp_ProdSettings.
        hp_FreeProdSettings();
    }
    void TearDown() override { hp_FreeProdSettings(); }
    // A building of the prototype with its record.
    HpProdSetting* record(int prot)
    {
        // One workshop serves for all prototypes. Its old record is removed before the new one is
        // added, so a second call starts from creation shares. Take the returned pointer anew
        // after each call, since the record behind an earlier one is gone.
        GebaeudeInst* g = town.werkstatt;
        g->prot = uint8_t(prot);
        hp_RemoveProdSetting(g->id);
        hp_AddProdSetting(g);
        return hp_GetProdSetting(g->id);
    }
};

TEST_F(HpProdSettings, SharesAtCreationAddUpToAHundred)
{
    struct Case {
        int prot;
        std::vector<int> want;
    };
    // The whole-number part of 100 / n goes to each product and the remainder is dealt out one by
    // one from slot 0. Seven products: 100 / 7 = 14, remainder 2, so two slots get 15. Three
    // products: 33, remainder 1, so one slot gets 34.
    const Case cases[] = {
        {43, {15, 15, 14, 14, 14, 14, 14}},
        {41, {34, 33, 33}},
        {32, {25, 25, 25, 25}},
    };
    for (const Case& c : cases) {
        HpProdSetting* p = record(c.prot);
        ASSERT_TRUE(p) << c.prot;
        EXPECT_EQ(shares(p), c.want) << c.prot;
        EXPECT_FLOAT_EQ(p->priceFactor, 1.0f);
    }
}

TEST_F(HpProdSettings, AnUpgradeFromTwoToFourProductsCorrectsFromSlotZero)
{
    HpProdSetting* p = record(32);
    ASSERT_TRUE(p);
    // Prototype 32 starts with four products. Its slots are wiped and two are filled by hand to
    // stand for the state before an upgrade, which hp_RefreshProducts must then complete.
    for (HpSlot& s : p->slot)
        s = HpSlot{};
    p->slot[0] = HpSlot{464, 50, 0};
    p->slot[1] = HpSlot{465, 50, 0};
    hp_RefreshProducts(town.werkstatt);
    // The two missing products come in with 7 each, and the old ones give up 7 each: 50 - 7 = 43.
    // The sum stays 43 + 43 + 7 + 7 = 100.
    EXPECT_EQ(shares(p), (std::vector<int>{43, 43, 7, 7}));
}

TEST_F(HpProdSettings, AnEmptyRowOrARecordWithoutProductsEnds)
{
    HpProdSetting* p = record(41);
    ASSERT_TRUE(p);
    for (HpSlot& s : p->slot)
        s = HpSlot{};
    town.werkstatt->prot = 75;      // no row: nothing to add and no slot used
    hp_RefreshProducts(town.werkstatt);
    EXPECT_TRUE(shares(p).empty());
    // Setting a share for goods that no slot holds must leave the record empty, not create a slot.
    hp_SetProdAnteil(town.werkstatt, 468, 50);
    EXPECT_TRUE(shares(p).empty());
}

TEST_F(HpProdSettings, TheShareSliderMovesTheDifferenceAcrossUnlocked)
{
    HpProdSetting* p = record(41);      // 34, 33, 33
    // Goods 468 sits in slot 0. Going from 34 to 40 takes 6 from the others, split evenly: 33 - 3
    // = 30 each.
    hp_SetProdAnteil(town.werkstatt, 468, 40);
    EXPECT_EQ(shares(p), (std::vector<int>{40, 30, 30}));
    p->slot[1].locked = 1;
    // A request above the limit is refused whole, not cut down to 70, so the earlier shares stay.
    hp_SetProdAnteil(town.werkstatt, 468, 71);    // above 100 - 30 locked
    EXPECT_EQ(shares(p), (std::vector<int>{40, 30, 30}));
    // Exactly at the limit the request passes. The locked slot 1 keeps its 30 and slot 2 alone
    // pays the difference of 30, which brings it to 0.
    hp_SetProdAnteil(town.werkstatt, 468, 70);
    EXPECT_EQ(shares(p), (std::vector<int>{70, 30, 0}));
    p->slot[2].locked = 1;
    hp_SetProdAnteil(town.werkstatt, 468, 10);    // one unlocked product: no change
    EXPECT_EQ(shares(p), (std::vector<int>{70, 30, 0}));
}

TEST_F(HpProdSettings, AHundredZeroZeroAlwaysDrawsTheFirst)
{
    HpProdSetting* p = record(41);
    // The shares still add up to 100, but two products hold nothing. The 200 draws check that no
    // generator value lets a product with share 0 through.
    p->slot[0].share = 100;
    p->slot[1].share = 0;
    p->slot[2].share = 0;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(hp_ChooseProduct(town.werkstatt), 468);
    // A building without a record gives the neutral answers: goods 0 from the draw and price
    // factor 1.
    EXPECT_EQ(hp_ChooseProduct(town.rathaus), 0) << "no record";
    EXPECT_FLOAT_EQ(hp_GetPriceFactor(town.rathaus), 1.0f);
}

TEST_F(HpProdSettings, TheGeneratorFollowsItsRecurrence)
{
    HpProdSetting p{};
    p.generator = 1;
    // The unsigned constants keep the arithmetic modulo 2^32. From 1 the next state is 1103527590,
    // whose upper half is 16838, so the value is 16838 * 3.0518509e-05, about 0.514. The remainder
    // is at most 32766, which keeps the result below 1.
    const uint32_t next = 1u * 1103515245u + 12345u;
    const float v = hp_NextRandom(&p);
    EXPECT_EQ(p.generator, next);
    EXPECT_FLOAT_EQ(v, float(uint16_t(next >> 16) % 32767) * 3.0518509e-05f);
}

TEST_F(HpProdSettings, TheSeedComesFromTheBuildingNotTheSharedGenerator)
{
    rnd_Seed(1);
    // The state is copied out at once, because the next record() call removes this record. Equal
    // values under two different shared seeds show that creation does not draw from the shared
    // generator.
    const uint32_t a = record(41)->generator;
    rnd_Seed(999);
    const uint32_t b = record(41)->generator;
    EXPECT_EQ(a, b);
}

// ---- The section ---------------------------------------------------------------------

class HpProdSave : public HpProdSettings {
protected:
    std::vector<uint8_t> save()
    {
        std::vector<uint8_t> bytes(64 * 1024, 0);
        VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "wbn");
        // EXPECT is used because gtest's ASSERT macros return without a value and can't stand in a
        // function that returns one. The write position afterwards is the section's length and
        // trims the oversized buffer.
        EXPECT_EQ(hp_SaveProdSettings(f), 1);
        bytes.resize(size_t(vfs_ftell(f)));
        vfs_fclose(f);
        return bytes;
    }
    // The vector is taken by value, so the stream works on a copy and the caller's bytes can be
    // loaded again.
    int load(std::vector<uint8_t> b)
    {
        VfsFile* f = vfs_MemOpen(b.data(), b.size(), "rbn");
        const int rc = hp_LoadProdSetting(f);
        vfs_fclose(f);
        return rc;
    }
    static void put(std::vector<uint8_t>& b, int32_t v)
    {
        uint8_t x[4];
        std::memcpy(x, &v, 4);
        b.insert(b.end(), x, x + 4);
    }
    // Writes one record by hand: building id, the number 7, the bits of 1.0f, then HP_SLOTS
    // entries of four bytes goods and one byte share. Shorter lists are filled up with empty
    // slots, so each record has the full length.
    static void rec(std::vector<uint8_t>& b, int32_t id, std::vector<std::pair<int32_t, uint8_t>> slots)
    {
        put(b, id);
        put(b, 7);
        const float one = 1.0f;
        int32_t f;
        std::memcpy(&f, &one, 4);
        put(b, f);
        slots.resize(HP_SLOTS, {0, 0});
        for (auto [g, s] : slots) {
            put(b, g);
            b.push_back(s);
        }
    }
};

TEST_F(HpProdSave, ARoundTripKeepsOrderAndTheDrawSequence)
{
    record(41);
    town.rathaus->prot = 43;
    // The town hall is added second but expected at index 0 after loading, so the newest record
    // stands at the head and the section must keep that order.
    hp_AddProdSetting(town.rathaus);
    hp_SetPriceFactor(town.rathaus, 1.5f);
    const std::vector<uint8_t> bytes = save();
    EXPECT_EQ(bytes.size(), size_t(4 + 2 * HP_RECORD_BYTES));
    std::vector<int> before;
    // These draws come after the save and move the live generator on. The same 20 products can
    // only be expected after loading because the generator state is part of the section.
    for (int i = 0; i < 20; ++i)
        before.push_back(hp_ChooseProduct(town.rathaus));
    ASSERT_EQ(load(bytes), 1);
    ASSERT_EQ(hp_ProdSettings.size(), 2u);
    EXPECT_EQ(hp_ProdSettings[0].building, +town.rathaus->id) << "head first";
    EXPECT_FLOAT_EQ(hp_GetPriceFactor(town.rathaus), 1.5f);
    std::vector<int> after;
    for (int i = 0; i < 20; ++i)
        after.push_back(hp_ChooseProduct(town.rathaus));
    EXPECT_EQ(before, after);
}

TEST_F(HpProdSave, HostileSectionsAreMendedOrRefused)
{
    // Duplicate and unknown buildings, a share of 250 and a repeated goods.
    std::vector<uint8_t> b;
    put(b, 4);
    rec(b, town.werkstatt->id, {{468, 250}, {341, 10}, {468, 5}});
    rec(b, town.werkstatt->id, {{341, 100}});
    rec(b, 999999, {{341, 100}});
    rec(b, town.rathaus->id, {{-5, 100}, {342, 20}});
    ASSERT_EQ(load(b), 1);
    // Four records go in and two remain: the second one for the workshop and the one for building
    // 999999 are dropped without failing the load. The first workshop record wins, so slot 0 still
    // holds 468.
    ASSERT_EQ(hp_ProdSettings.size(), 2u);
    const HpProdSetting* w = hp_GetProdSetting(town.werkstatt->id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->slot[0].goods, 468);
    EXPECT_EQ(w->slot[2].goods, 0) << "the repeat is emptied";
    int sum = 0;
    for (const HpSlot& s : w->slot)
        sum += s.goods ? s.share : 0;
    EXPECT_EQ(sum, 100);
    // Goods -5 is emptied, which leaves 342 with a share of 20. As the only product it is raised
    // to 100.
    EXPECT_EQ(shares(hp_GetProdSetting(town.rathaus->id)), std::vector<int>{100});
    // A count beyond the records: the read ends early, the list is empty.
    std::vector<uint8_t> big;
    // The one whole record at the start doesn't save the section. A failed load returns 0 and
    // keeps nothing.
    put(big, 100000);
    rec(big, town.werkstatt->id, {{468, 100}});
    EXPECT_EQ(load(big), 0);
    EXPECT_TRUE(hp_ProdSettings.empty());
    // A truncated record.
    std::vector<uint8_t> cut = save();
    record(41);
    cut = save();
    // A slot takes five bytes, so cutting three ends the data inside the last slot's goods number.
    // The list held the record made above, and the failed load must empty it too.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(load(cut), 0);
    EXPECT_TRUE(hp_ProdSettings.empty());
}

}  // namespace
