// The office table: eligibility, the lists of open offices, votes, favour, the lists
// by council and the offices section of old and new savegames.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/vfs.h"
#include "platform/bytes.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "tests/politics/pol_fixture.h"
#include "tests/support/command_layer.h"
#include "world/gm_beruf.h"

namespace {

using OfficeTable = PolTest;

// The set for each case is gathered by asking about types 0 to 27 one by one, so a type wrongly
// granted fails the test just as one wrongly refused does.
TEST_F(OfficeTable, EligibilityClimbsOneRankAboveTheHighestOffice)
{
    const struct {
        int officeType, highest;
        std::set<int> types;
        float preference;   // of the first type
    } cases[] = {
        {0, 0, {1, 4, 7}, -2.5f},
        {3, 3, {10, 11, 12, 16, 17, 18}, -2.5f},
        {27, 27, {}, 0.0f},
        {0, 27, {}, 0.0f},   // every council type but none above 29: checked below
    };
    for (const auto& c : cases) {
        Spieler* p = Person(4, c.officeType, c.highest);
        std::set<int> got;
        for (int t = 0; t <= 27; ++t)
            if (amt_IsBewerbbar(p, t, nullptr))
                got.insert(t);
        // The last table row leaves its set empty as a placeholder and is judged by count instead:
        // of the 28 numbers tried, exactly one must be refused.
        if (c.highest == 27 && c.officeType == 0) {
            EXPECT_EQ(got.size(), 27u) << "a former top office may apply for any council office";
            continue;
        }
        EXPECT_EQ(got, c.types) << "office " << c.officeType;
        float pref = 0.0f;
        if (!c.types.empty()) {
            // A std::set iterates in ascending order, so the preference is read for the smallest
            // type, 1 in the first case and 10 in the second.
            ASSERT_TRUE(amt_IsBewerbbar(p, *c.types.begin(), &pref));
            EXPECT_FLOAT_EQ(pref, c.preference);
        }
    }
    Spieler* p = Person(6, 3);
    float pref = 0.0f;
    ASSERT_TRUE(amt_IsBewerbbar(p, 16, &pref));
    EXPECT_FLOAT_EQ(pref, -7.0f);
    EXPECT_FALSE(amt_IsBewerbbar(nullptr, 1, &pref));
}

TEST_F(OfficeTable, ListsKeepTheBestByRankThenPreferenceAndATypeOnce)
{
    // Rows and types are numbered differently: two seats share each of types 1, 4 and 7, so from
    // row 10 on the type is the row minus 2. Rows 4 and 5 are both type 4, row 12 is type 10 and
    // row 29 is type 27.
    Spieler* p = Person(6, 0, 27);
    // Types 1, 4 (both seats), 10, 16, 22, 25, 26, 27 open: eight eligible types.
    for (int r : {0, 4, 5, 12, 18, 24, 27, 28, 29})
        pol_Open(r);
    // Eight types qualify but six fit, so the list has to drop the lowest, 4 and 1, and not simply
    // stop at the first six it meets.
    AmtOffen list[6];
    ASSERT_EQ(amt_GetBewerbbareAemterOffen(p, 6, list), 6);
    const int want[6] = {27, 26, 25, 22, 16, 10};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[i].type, want[i]) << "entry " << i;
    AmtOffen all[10];
    ASSERT_EQ(amt_GetBewerbbareAemterOffen(p, 10, all), 8);
    int fours = 0;
    for (const AmtOffen& e : all)
        fours += e.type == 4;
    EXPECT_EQ(fours, 1) << "both seats of type 4 open: listed once";
    // Entries past the eight found are still written, with type 0 and preference -100, so a caller
    // can tell an unused entry without the count.
    EXPECT_EQ(all[9].type, 0);
    EXPECT_FLOAT_EQ(all[9].preference, -100.0f);

    // Row 29 is the single seat of type 27. Four applicants fill it, so the result falls from 8 to
    // 7; the first function reports the full type through its last argument, the second just
    // leaves it out.
    amt_Aemter[29].applicants = 4;
    int full = 0;
    EXPECT_EQ(amt_GetBewerbbareAemter(p, 10, all, &full), 7);
    EXPECT_EQ(full, 1) << "a type with four applicants";
    EXPECT_EQ(amt_GetBewerbbareAemterOffen(p, 10, all), 7);
}

// The right is not mutual. Among types 1 to 3, the holder of 1 votes on 3 alone, 2 votes on 1 and
// 3, and 3 votes on 2. Type 6 belongs to another council, so 3 has no vote there.
TEST_F(OfficeTable, VotesFollowTheRanksWithinACouncil)
{
    const struct {
        int voter, type;
        bool votes;
    } cases[] = {
        {1, 3, true}, {1, 2, false}, {1, 1, false}, {2, 3, true}, {2, 1, true}, {2, 2, false},
        {3, 2, true}, {3, 1, false}, {3, 3, false}, {27, 25, true}, {25, 22, true}, {3, 6, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(amt_HasStimmrecht(Person(4, c.voter), c.type), c.votes) << c.voter << " on " << c.type;
    EXPECT_FALSE(amt_HasStimmrecht(Person(6, 0), 1));
}

// The bonus is what person a grants person b: a brings the profession and b the office and the
// flags. Standing softens a malus, as -8 becomes 0 at standing 2, and raises a bonus, as 10
// becomes 20.
TEST_F(OfficeTable, FavourByProfessionHighOfficeAndFaith)
{
    const struct {
        int line, bType;
        uint32_t bFlags;
        int aType, standing, weight;
        bool sameFaith;
        float want;
    } cases[] = {
        {11, 10, 0, 0, 0, 0, true, -8.0f},      // profession table, council 4
        {11, 10, 0, 0, 2, 0, true, 0.0f},       // a negative bonus vanishes at standing 2
        {10, 4, 0, 0, 2, 0, true, 20.0f},       // a positive one doubles
        {16, 0, SP_OFFICE_HIGH38, 16, 0, 0, true, -10.0f}, // high office 38, council 5
        {16, 0, SP_OFFICE_HIGH38, 16, 3, 0, true, 0.0f},   // standing 3 adds 10
        {16, 0, SP_OFFICE_HIGH38 | SP_OFFICE_HIGH35, 0, 0, 0, true, -20.0f},
        {16, 26, 0, 0, 0, 1, true, 12.0f},      // weight of office 26, same faith
        {16, 26, 0, 0, 0, 1, false, -12.0f},    // other faith at standing 0
        {16, 26, 0, 0, 1, 1, false, 0.0f},
    };
    for (const auto& c : cases) {
        Spieler* a = Person(4, c.aType);
        Spieler* b = Person(4, c.bType);
        a->beruf = uint8_t(gm_GetBerufCode(c.line, 3));
        b->officeFlags = c.bFlags;
        // With faiths 0 and 1, one minus a's faith gives the other one, so the pair differs
        // whichever faith a was created with.
        b->glaube = c.sameFaith ? a->glaube : uint8_t(1 - a->glaube);
        EXPECT_FLOAT_EQ(amt_GetGunstBonus(a, b, c.standing, c.weight), c.want)
            << "line " << c.line << " office " << c.bType << " standing " << c.standing;
    }
}

TEST_F(OfficeTable, CouncilListsAndTheHighOffices)
{
    Amt seats[8];
    EXPECT_EQ(amt_GetAemterOfLevel(7, 8, seats), 0);
    EXPECT_EQ(amt_GetAemterOfLevel(0, 8, seats), 0);
    ASSERT_EQ(amt_GetAemterOfLevel(8, 8, seats), 5);
    EXPECT_EQ(seats[0].type, 39);
    EXPECT_EQ(seats[4].type, 35);
    ASSERT_EQ(amt_GetAemterOfLevel(1, 8, seats), 4) << "two seats of type 1, types 2 and 3";
    EXPECT_EQ(amt_GetBesetzteAemterOfLevel(1, 8, seats), 0);
    // The seat is filled by writing the holder's id straight into row 2, which is type 2 of
    // council 1. The list of held seats then grows from 0 to 1.
    amt_Aemter[2].holder = Person(6, 2)->id;
    EXPECT_EQ(amt_GetBesetzteAemterOfLevel(1, 8, seats), 1);
    EXPECT_EQ(amt_GetZunftAemter(1, 8, seats), 7);
    EXPECT_EQ(amt_GetZunftAemter(0, 8, seats), 0);
    EXPECT_EQ(amt_GetAmtRang(38), 12);
    EXPECT_EQ(amt_GetAmtTypGruppe(40), 0);
    AmtTyp row;
    EXPECT_EQ(amt_GetAmtTyp(40, &row), 0);
    EXPECT_EQ(row.type, 0);
    // Type 38 sits in row 40 by the same shift of two, which is why the next line looks there.
    amt_SetInhaberAmt38(777);
    EXPECT_EQ(amt_Aemter[40].holder, 777);
    // Rows 5 and 6 are types 4 and 5. The search meets type 5 first, so the 5 returned is a type
    // and not the row number.
    pol_Open(5);
    pol_Open(6);
    EXPECT_EQ(amt_FindOffenesAmt(40), 5) << "from 27 down, the first open type";
    EXPECT_EQ(amt_FindOffenesAmt(0), 0);
}

// Builds the bytes of an offices section: a 32-bit count, then one record per seat with the row at
// byte 0, the holder at 1, the type at 5 and the state at 10. Holders are 1000 plus the row, so a
// loaded seat shows which record it came from.
std::vector<uint8_t> section(int count, int32_t version = AMT_VERSION_42)
{
    (void)version;
    std::vector<uint8_t> b(4 + size_t(count) * AMT_SEAT_BYTES, 0);
    by_PutI32(b.data(), count);
    for (int i = 0; i < count; ++i) {
        uint8_t* r = b.data() + 4 + i * AMT_SEAT_BYTES;
        r[0] = uint8_t(i);
        by_PutI32(r + 1, 1000 + i);
        r[5] = uint8_t(i < 2 ? 1 : i == 2 ? 2 : i == 3 ? 3 : i < 6 ? 4 : i == 6 ? 5 : i == 7 ? 6 : i < 10 ? 7 : i - 2);
        r[10] = AMT_HELD;
        by_PutI32(r + 11, -1);
    }
    return b;
}

// The vector is taken by value, so the bytes behind the memory file last until it is closed.
int load(std::vector<uint8_t> b, int32_t version)
{
    VfsFile* f = vfs_MemOpen(b.data(), b.size(), "BRN");
    const int ok = amt_fio_LoadAemter(f, version);
    vfs_fclose(f);
    return ok;
}

TEST_F(OfficeTable, OldSavegamesHold37OfficesAndBadSectionsChangeNothing)
{
    ASSERT_EQ(load(section(37), 65616), 1);
    EXPECT_EQ(amt_Aemter[36].holder, 1036);
    // The short section says nothing about rows 37 to 41, so the loader must give them their
    // types, 35 to 39, with no holder and the unset state.
    for (int r = 37; r < 42; ++r) {
        EXPECT_EQ(amt_Aemter[r].type, r - 2);
        EXPECT_EQ(amt_Aemter[r].holder, -1);
        EXPECT_EQ(amt_Aemter[r].state, AMT_UNSET);
    }
    ASSERT_EQ(load(section(42), 65617), 1);
    EXPECT_EQ(amt_Aemter[41].holder, 1041);
    std::vector<uint8_t> cut = section(42);
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> badType = section(42);
    // Skips the count and seven whole records, then hits the type byte of row 7. It turns 6 into
    // 40, one past the highest type, 39.
    badType[4 + 7 * AMT_SEAT_BYTES + 5] = 40;
    // The 37-seat section that loaded under version 65616 is refused under 65617: the version
    // decides which count is right.
    for (const auto& bad : {section(0), section(41), section(255), section(37), cut, badType}) {
        // The log is taken before each load so that a line from the previous bad section cannot
        // satisfy the check below.
        cmt_TakeLog();
        EXPECT_EQ(load(bad, 65617), 0) << bad.size() << " bytes";
        EXPECT_TRUE(cmt_LogHas("amt_fio_LoadAemter")) << "a log line";
        EXPECT_EQ(amt_Aemter[41].holder, 1041) << "the seats stay as they were";
    }
}

}  // namespace
