// The town hall's views: the agenda's texts of a quiet council, of the high offices and
// of an open office with five applicants; the law books' pages and law descriptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "politics/core/amt_table.h"
#include "politics/hmt_state.h"
#include "politics/offices/office_townhall.h"
#include "tests/politics/pol_fixture.h"
#include "world/gm_spieler.h"

namespace {

// Fills in short bracketed texts for the agenda's identifiers, so the resulting strings show which
// text was used and in what order.
class TownHallViews : public PolTest {
protected:
    void SetUp() override
    {
        PolTest::SetUp();
        pol_Text(5021, "[none]");
        pol_Text(5022, "[motions]");
        pol_Text(5023, "[%1N2 against %1N2 as %s]");
        pol_Text(5024, "[elections]");
        pol_Text(5025, "[open %s]");
        pol_Text(5026, "[high]");
        pol_Text(5027, "[special %s]");
        // An office's name sits at 595 plus its office number, here 596 and 630.
        pol_Text(595 + 1, "Ratsherr");
        pol_Text(595 + 35, "Kaemmerer");
        // The index is global state; it is kept here and put back before the base class takes the
        // town down.
        saved = hmt_State[HMT_SPECIAL_INDEX];
        // With -1 there is no special office, which is the starting point the tests rely on.
        hmt_State[HMT_SPECIAL_INDEX] = -1;
    }
    void TearDown() override
    {
        hmt_State[HMT_SPECIAL_INDEX] = saved;
        PolTest::TearDown();
    }
    // Runs the agenda for one council and copies both buffers into strings, so each call replaces
    // the results of the last.
    void agenda(int council)
    {
        char m[4096], e[4096];
        office_AgendaTexts(council, m, sizeof m, e, sizeof e);
        motions = m;
        elections = e;
    }
    static size_t count(const std::string& s, const std::string& part)
    {
        size_t n = 0;
        // The search goes on one character after each hit, so overlapping matches would count too.
        for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
            ++n;
        return n;
    }
    std::string motions, elections;
    int32_t saved = -1;
};

TEST_F(TownHallViews, AQuietCouncilShowsNothingUnderBothHeadings)
{
    // With each seat held there is neither an open office nor a challenge, and both lists fall
    // back to the text for nothing.
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r)
        amt_Aemter[r].state = AMT_HELD;
    agenda(1);
    EXPECT_EQ(motions, "[motions][none]");
    EXPECT_EQ(elections, "[elections][none]");
}

TEST_F(TownHallViews, TheHighOfficesWithoutASpecialOfficeShowTheHeadingThenNothing)
{
    agenda(8);
    EXPECT_EQ(elections, "[high][none]");
    // This year's office with two nominees, in table order.
    hmt_State[HMT_SPECIAL_INDEX] = 0;
    EXPECT_EQ(hmt_GetSonderAmt(), 35);
    Spieler* a = Person(3);
    Spieler* b = Person(3);
    // The flag 0x4000 makes a person a nominee for the special office.
    a->officeFlags |= 0x4000;
    b->officeFlags |= 0x4000;
    agenda(8);
    // rfind with position 0 looks only at the start, so this asks whether the text begins with the
    // heading and the office.
    EXPECT_EQ(elections.rfind("[high][special Kaemmerer]", 0), 0u) << elections;
    EXPECT_EQ(count(elections, "[none]"), 0u);
    // Index 3 names no special office, and the query answers 0.
    hmt_State[HMT_SPECIAL_INDEX] = 3;
    EXPECT_EQ(hmt_GetSonderAmt(), 0);
}

TEST_F(TownHallViews, AMotionAndAnOpenOfficeWithFiveApplicantsListFour)
{
    // All seats are held first, so the one opened and the one challenged below are the only
    // entries to expect.
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r)
        amt_Aemter[r].state = AMT_HELD;
    pol_Open(0);
    Spieler* names[5];
    for (int i = 0; i < 5; ++i) {
        names[i] = Person(3);
        // Seat record 0 belongs to office 1, the one named Ratsherr above.
        names[i]->appliedOffice = 1;
        // The names end in A to E in the order of creation, which shows below who was left out: D
        // is listed and E is not.
        std::snprintf(names[i]->vorname, sizeof names[i]->vorname, "Anwaerter%c", 'A' + i);
    }
    // A motion in the same council.
    Spieler* h = Person(3, 2);
    Spieler* c = Person(3, 3);
    // Holder and challenger are stored as person ids, not as table indices.
    amt_Aemter[2].holder = h->id;
    amt_Aemter[2].state = AMT_CHALLENGED;
    amt_Aemter[2].challenger = c->id;
    agenda(1);
    EXPECT_EQ(count(motions, " against "), 1u) << motions;
    EXPECT_EQ(count(elections, "[open Ratsherr]"), 1u) << elections;
    // The marker counts the name lines: five have applied, four are listed.
    EXPECT_EQ(count(elections, "$A$Z"), 4u) << "one line a name";
    // Four names after the office line, then no placeholder.
    EXPECT_EQ(count(elections, "[none]"), 0u) << elections;
    EXPECT_NE(elections.find("AnwaerterD"), std::string::npos) << elections;
    EXPECT_EQ(elections.find("AnwaerterE"), std::string::npos) << "the fifth applicant is not listed";
}

TEST_F(TownHallViews, TheBooksPagesAndTheirLawsDescriptions)
{
    // The three books share the laws without a gap: 0 to 8, 9 to 16 and 17 to 28. The longest has
    // 12 rows, which fits the array of 16.
    struct Case {
        int book, first, count, firstPage;
    } cases[] = {{275, 0, 9, 5}, {274, 9, 8, 4}, {273, 17, 12, 6}};
    for (const Case& k : cases) {
        OfficeBookRow rows[16];
        ASSERT_EQ(office_BookRows(k.book, rows), k.count) << k.book;
        int onFirst = 0;
        for (int i = 0; i < k.count; ++i) {
            EXPECT_EQ(rows[i].law, k.first + i);
            // Pages count from 0; the first book, for example, puts 5 of its 9 laws on page 0 and
            // the other 4 later.
            onFirst += rows[i].page == 0;
        }
        EXPECT_EQ(onFirst, k.firstPage) << k.book;
    }
    OfficeBookRow rows[16];
    // A number that is no law book yields no rows.
    EXPECT_EQ(office_BookRows(276, rows), 0);
    int block = 0, value = 0;
    office_GesetzInfoArgs(0, &block, &value);
    EXPECT_EQ(block, 5117);
    office_GesetzInfoArgs(28, &block, &value);
    // Each law has a block of five texts, so law 28 starts at 5117 + 140 = 5257.
    EXPECT_EQ(block, 5117 + 5 * 28);
}

}  // namespace
