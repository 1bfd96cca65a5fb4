// What computer persons answer when others deal with them: law proposals by row, the
// dice game, the interactions, the trial decisions, the privilege choice, the votes
// and the camp's methods, on the tiny town; draws pinned by the draw record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/ai_dice.h"
#include "ai/ai_hooks.h"
#include "ai/ai_interact.h"
#include "ai/ai_law.h"
#include "ai/ai_planning.h"
#include "ai/ai_trial.h"
#include "ai/aip_hooks.h"
#include "ai/aip_private.h"
#include "base/random.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/draw_record.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/init_city.h"
#include "world/stat_city.h"

namespace ai_answers {

// The hooks are lambdas without captures, so what they answer is kept at namespace scope. Tests
// change these values to steer the answers, and SetUp resets them.
AipLawRow s_law[AI_LAW_ROWS];
int32_t s_pay = 0;
int32_t s_holder17 = -1;
std::vector<AipOffice> s_offices;
std::vector<int32_t> s_items;       // person ids carrying the tested item
int s_cutCalls = 0;

// Fixture for all the suites below, which are only other names for it. It builds the town and
// points the hooks at the variables above, so a test sets up a situation by assigning to them.
class Answers : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        for (AipLawRow& r : s_law)
            r = AipLawRow{0, 1, 0};
        s_pay = 0;
        s_holder17 = -1;
        s_offices.clear();
        s_items.clear();
        s_cutCalls = 0;
        aip_Hooks.lawRow = [](int row, AipLawRow* out) {
            // Mirrors the contract the callers rely on: a row outside the table gives false and
            // leaves the output untouched.
            if (row < 0 || row >= AI_LAW_ROWS)
                return false;
            *out = s_law[row];
            return true;
        };
        aip_Hooks.sumPay = [] { return s_pay; };
        aip_Hooks.holderOfType = [](int type) { return type == 17 ? s_holder17 : -1; };
        // The level is ignored, so s_offices stands for whatever level is asked about; never more
        // than max entries are written.
        aip_Hooks.officesOfLevel = [](int, int max, AipOffice* out) {
            int n = 0;
            for (const AipOffice& o : s_offices)
                if (n < max)
                    out[n++] = o;
            return n;
        };
        // The item number is ignored: a person in s_items carries any item that is asked for.
        ai_ScreenHooks.hasItem = [](int32_t id, int) {
            return std::find(s_items.begin(), s_items.end(), id) != s_items.end();
        };
        Jetzt = aif_Time(5, 10, 0);
    }
    // A person with plain attributes and no favour bonuses.
    Spieler& person(int art, int line = 4)
    {
        Spieler& s = aif_Person(art);
        std::memset(s.attribut, 0, sizeof s.attribut);
        s.beruf = uint8_t(gm_GetBerufCode(line, 1));
        s.partner = -1;
        // Children are ids and -1 means none, so the array cannot simply be zeroed like the
        // attributes.
        for (int32_t& k : s.kinder)
            k = -1;
        return s;
    }
    // Sets one direction only, by table index and not by id. The value is stored as a signed byte,
    // and the tests stay within -127 to 127.
    static void relation(const Spieler& a, const Spieler& b, int r) { SpielerBeziehung[a.index][b.index] = int8_t(r); }
};

// ---- Law proposals -------------------------------------------------------------------

using AiLaw = Answers;

// Table-driven: each case prepares a new person and one law row, then compares whether a proposal
// is made, the range of its value and the number of draws.
TEST_F(AiLaw, RowsProposeByTheirRules)
{
    struct Case {
        const char* what;
        int row;
        AipLawRow law;
        void (*setup)(Spieler&);
        int proposes;       // 0 none
        // Both ends are included. A case that draws can only be pinned to a range; one without a
        // draw has lo equal to hi.
        int lo, hi;         // the proposed value's range
        // Part of the expectation, because an extra or missing draw would shift every later result
        // that comes from the same generator.
        int draws;
    };
    const Case cases[] = {
        {"row 5, rise 4: -5, dropped later", 5, {0, 4, 0}, [](Spieler& s) { s.profil[3][0] = 4.0f; }, 1, -5, -5, 0},
        {"row 2, faith 1, 0.9: the faith", 2, {0, 2, 2},
         [](Spieler& s) {
             s.glaube = 1;
             // Written as bytes at its offset, since the field is reached through an offset and
             // not a named member. Together with the 0.8 of the next case it brackets the strength
             // that is needed.
             const float v = 0.9f;
             std::memcpy(reinterpret_cast<uint8_t*>(&s) + SP_GLAUBENSSTAERKE, &v, 4);
         },
         1, 1, 1, 0},
        {"row 2, faith 1, 0.8: nothing", 2, {0, 2, 2},
         [](Spieler& s) {
             s.glaube = 1;
             const float v = 0.8f;
             std::memcpy(reinterpret_cast<uint8_t*>(&s) + SP_GLAUBENSSTAERKE, &v, 4);
         },
         0, 0, 0, 0},
        {"row 15, cur 2, target 4: 3", 15, {0, 4, 2}, [](Spieler&) { s_pay = 1000000000; }, 1, 3, 3, 0},
        {"row 15, cur 3, target 4: nothing", 15, {0, 4, 3}, [](Spieler&) { s_pay = 1000000000; }, 0, 0, 0, 0},
        {"row 6, rise 3: 4", 6, {0, 4, 0}, [](Spieler& s) { s.profil[3][0] = 3.0f; }, 1, 4, 4, 0},
        {"row 7, rise 2: 1", 7, {0, 4, 0}, [](Spieler& s) { s.profil[3][0] = 2.0f; }, 1, 1, 1, 0},
        {"row 0, many penalties, S > R: cur + 1..2", 0, {0, 4, 1},
         [](Spieler& s) {
             // This hook outlives the case, which is why the loop clears it before each setup.
             ai_PolHooks.sumPenalties = [](int32_t) { return 10.0f; };
             s.profil[11][0] = 3.0f;
             s.profil[11][2] = 10.0f;
         },
         1, 2, 3, 1},
        {"row 0, many penalties, S = R: 4 without a draw", 0, {0, 4, 1},
         [](Spieler&) { ai_PolHooks.sumPenalties = [](int32_t) { return 10.0f; }; }, 1, 4, 4, 0},
        {"row 0, no penalties, R > G, cur 3: cur - 1..3", 0, {0, 4, 3},
         [](Spieler& s) {
             s.profil[9][0] = 3.0f;
             s.profil[9][2] = 10.0f;
         },
         1, 0, 2, 1},
        {"row 12, cur low: max - 0..2", 12, {5, 11, 5}, [](Spieler&) {}, 1, 9, 11, 1},
        {"row 14, cur high: min + 0..5", 14, {10, 25, 25}, [](Spieler&) {}, 1, 10, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings of the last case are taken back before the new setup runs; the profile
        // needs no reset because each case has its own person.
        s_pay = 0;
        ai_PolHooks.sumPenalties = nullptr;
        Spieler& p = person(4);
        c.setup(p);
        s_law[c.row] = c.law;
        // Lies outside the range of each case, so a proposal that forgets to write its value fails
        // the check.
        int32_t v = 12345;
        // Started after the setup, so draws made while creating the person are not counted.
        DrawRecord rec;
        const int r = ai_ProposeLaw(&p, c.row, &v);
        EXPECT_EQ(r, c.proposes);
        if (c.proposes) {
            EXPECT_GE(v, c.lo);
            EXPECT_LE(v, c.hi);
        }
        EXPECT_EQ(rec.draws(), c.draws);
    }
}

TEST_F(AiLaw, TaxRowFollowsTheTownSize)
{
    // e = int(8 + 10 f) for lines 1-3 and 5, one less otherwise; cur 10 proposes
    // only when e passes cur by more than 3.
    const float size = gm_GetStadtGroesse();
    // The same three size classes as the rule; e is 10, 12 or 14 with the range 8 to 18.
    const float f = size < 0.33f ? 0.22f : size < 0.66f ? 0.44f : 0.66f;
    const int e = int(8.0f + 10.0f * f);
    // A range that puts e at 14 for line 1 and at 13 for line 4.
    const int shift = 14 - e;
    s_law[9] = AipLawRow{8 + shift, 18 + shift, 10};
    Spieler& near = person(4, 4);
    Spieler& far = person(4, 1);
    int32_t v = 0;
    DrawRecord rec;
    EXPECT_EQ(ai_GesetzVorschlag9(&near, 9, &v), 0);
    EXPECT_EQ(rec.draws(), 0);
    rec.restart(7);
    ASSERT_EQ(ai_GesetzVorschlag9(&far, 9, &v), 1);
    // The single draw adds 1 to 3 to the current 10.
    EXPECT_GE(v, 11);
    EXPECT_LE(v, 13);
    EXPECT_EQ(rec.draws(), 1);
    // A poor treasury draws once more before the comparison.
    s_pay = 1000000000;
    // Restarted with the same number so that the count covers this call alone.
    rec.restart(7);
    ai_GesetzVorschlag9(&far, 9, &v);
    EXPECT_EQ(rec.draws(), 2);
    // None before day 4.
    Jetzt = aif_Time(3, 10, 0);
    EXPECT_EQ(ai_GesetzVorschlag9(&far, 9, &v), 0);
}

TEST_F(AiLaw, FavourOfTheOfficeHolderCountsAsAPercentage)
{
    Spieler& p = person(4);
    Spieler& holder = person(4);
    s_holder17 = holder.id;
    // A relation of 0 is a middling favour; read as a fraction instead of a percentage it would
    // fall on the other side of the rule's comparison.
    relation(holder, p, 0);     // about 50 per cent
    s_law[1] = AipLawRow{0, 1, 1};
    int32_t v = -1;
    ASSERT_EQ(ai_GesetzVorschlag1(&p, 1, &v), 1);
    EXPECT_EQ(v, 0);
    // With nobody in office 17 there is no favour to weigh, so the same person proposes nothing.
    s_holder17 = -1;
    EXPECT_EQ(ai_GesetzVorschlag1(&p, 1, &v), 0);
}

TEST_F(AiLaw, NoLaboratoryNoProposalAndBadRowsNone)
{
    // Makes sure of the precondition: if any slot of the building table held one of the prototypes
    // 75 to 77, the zeros below would prove nothing.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        ASSERT_TRUE(lpGebaeudeINST[i].prot < 75 || lpGebaeudeINST[i].prot > 77);
    for (int art : {3, 4, 5})
        for (int cur : {0, 1}) {
            Spieler& p = person(art);
            s_law[8] = AipLawRow{0, 1, cur};
            int32_t v = -1;
            EXPECT_EQ(ai_GesetzVorschlag8(&p, 8, &v), 0);
        }
    Spieler& p = person(4);
    int32_t v = 0;
    // Valid rows run from 0 to AI_LAW_ROWS - 1, so these two are the nearest numbers outside.
    EXPECT_EQ(ai_ProposeLaw(&p, -1, &v), 0);
    EXPECT_EQ(ai_ProposeLaw(&p, AI_LAW_ROWS, &v), 0);
    EXPECT_EQ(ai_ProposeLaw(nullptr, 3, &v), 0);
    // Without the hook no row can be read, and the answer must be no proposal instead of a call
    // through null. SetUp installs the hook again.
    aip_Hooks.lawRow = nullptr;
    EXPECT_EQ(ai_ProposeLaw(&p, 5, &v), 0);
}

// ---- Dice ------------------------------------------------------------------------------

using AiDice = Answers;

// Sets only the stakes, the state and the two persons; pot, dice and side states start at zero.
AiDiceGame game(Spieler* one, Spieler* two, int state)
{
    AiDiceGame g{};
    g.stake = 100;
    g.smallStake = 10;
    g.state = state;
    g.side[0].person = one;
    g.side[1].person = two;
    return g;
}

// Replaces the throw of one side. The count serves as the write index, so the caller must not pass
// more faces than the side has room for; six is the most used here.
void dice(AiDiceSide& s, std::initializer_list<int> faces, int state)
{
    s.count = 0;
    for (int f : faces)
        s.dice[s.count++] = uint8_t(f);
    s.state = state;
}

TEST_F(AiDice, TypeFourPlaysRowTwoOrOne)
{
    Spieler& human = SpielerTab[town.spieler];
    // Cumulative chances of the five levels. The level is the first column that reaches the drawn
    // number: for 0.3 row 1 gives level 2, because 0.4 is the first to reach it, and row 2 gives
    // level 3 at 0.55.
    const float rows[3][5] = {
        {0.2f, 0.55f, 0.85f, 0.95f, 1.0f}, {0.1f, 0.4f, 0.7f, 0.9f, 1.0f}, {0.05f, 0.25f, 0.55f, 0.8f, 1.0f}};
    auto level = [&](int row, float d) {
        for (int i = 0; i < 5; ++i)
            if (rows[row][i] >= d)
                return i + 1;
        return 5;
    };
    for (uint32_t seed = 1; seed < 40; ++seed) {
        rnd_Seed(seed);
        // This draw is not looked at, but it must be made, since the row and the level come from
        // the second and third draws of the setup.
        rnd_Float();
        const int row = 2 - rnd_Int(2);
        const float d = rnd_Float();
        AiDiceGame g{};
        rnd_Seed(seed);
        ASSERT_EQ(ai_DiceSetup(&human, &g, 4), 1);
        // The stranger may be seated on either side, so he is found by his address.
        const AiDiceSide& stranger = g.side[0].person == &ai_DiceStranger ? g.side[0] : g.side[1];
        EXPECT_TRUE(row == 1 || row == 2);
        // The level is kept shifted up by eight bits; level 3 is stored as 3 * 256.
        EXPECT_EQ(stranger.level >> 8, level(row, d));
        EXPECT_EQ(ai_DiceStranger.art, 10);
        EXPECT_EQ(g.state, 1);
    }
    AiDiceGame g{};
    // Type 3 is refused, and so is a person other than the town's player, even with a type that
    // needs no luck to test.
    EXPECT_EQ(ai_DiceSetup(&human, &g, 3), 0);
    Spieler& other = person(4);
    EXPECT_EQ(ai_DiceSetup(&other, &g, 1), 0);
}

TEST_F(AiDice, StrangerStandsOnSeventeenAndThrowsOnEleven)
{
    Spieler& human = SpielerTab[town.spieler];
    ai_DiceStranger.art = 10;
    AiDiceGame g = game(&human, &ai_DiceStranger, 3);
    // Here 6 + 6 + 5 is 17 and he stands, move 3; below, 4 + 4 + 3 is 11 and he throws, move 2.
    // Neither needs a draw.
    dice(g.side[1], {6, 6, 5}, 2);
    DrawRecord rec;
    EXPECT_EQ(ai_DiceOpponentMove(&g, 2), 3);
    dice(g.side[1], {4, 4, 3}, 1);
    EXPECT_EQ(ai_DiceOpponentMove(&g, 2), 2);
    EXPECT_EQ(rec.draws(), 0);
    // A sum of 14 lies between the two fixed answers, so chance decides; only the draw is checked,
    // not the move.
    dice(g.side[1], {5, 5, 4}, 2);
    ai_DiceOpponentMove(&g, 2);
    EXPECT_EQ(rec.draws(), 1);
    EXPECT_EQ(ai_DiceOpponentMove(&g, 1), 0);   // the human's side
}

// Runs a single advance from each prepared position. States 5 and 6 are the ends, won by side 1
// and side 2; ties go to side 2, as with 5 + 5 + 4 against 6 + 4 + 4, both 14.
TEST_F(AiDice, CourseOfTheGame)
{
    Spieler& a = person(4);
    Spieler& b = person(4);
    struct Case {
        const char* what;
        int state;
        std::initializer_list<int> one, two;
        // The states of the two sides: in these cases 3 means standing and 4 means having given
        // up.
        int s1, s2;
        int next;
    };
    const Case cases[] = {
        {"equal sums standing: side 2", 3, {5, 5, 4}, {6, 4, 4}, 3, 3, 6},
        {"side 1 higher standing", 4, {6, 5, 4}, {6, 4, 4}, 3, 3, 5},
        {"side 1 busts", 3, {6, 6, 6, 1}, {1, 2, 3}, 2, 1, 6},
        {"side 2 gives up", 4, {1, 2, 3}, {1, 2, 3}, 3, 4, 5},
        {"side 1 to side 2", 3, {1, 2, 3}, {1, 2, 4}, 2, 2, 4},
        {"triple of side 1 wins", 2, {5, 5, 5}, {4, 4, 4}, 1, 1, 5},
        {"equal triples: side 2", 2, {4, 4, 4}, {4, 4, 4}, 1, 1, 6},
        {"no triples: play on", 2, {1, 2, 3}, {2, 3, 4}, 1, 1, 3},
        {"set up: thrown", 1, {}, {}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiDiceGame g = game(&a, &b, c.state);
        dice(g.side[0], c.one, c.s1);
        dice(g.side[1], c.two, c.s2);
        ai_DiceAdvance(&g);
        EXPECT_EQ(g.state, c.next);
    }
}

TEST_F(AiDice, MovesPayAndHumansOnlyWhatTheyHave)
{
    Spieler& human = SpielerTab[town.spieler];
    Spieler& npc = person(4);
    AiDiceGame g = game(&human, &npc, 1);
    ASSERT_TRUE(aif_SetCash(human, 1000));
    // Read back instead of assuming the 1000, because the stake just below must be exactly one
    // more than what the person really has.
    const int32_t cash = gm_GetStadtObjektMenge(&human, eval_CurrentMarket());
    ASSERT_GE(cash, 100);
    g.stake = cash + 1;
    EXPECT_EQ(ai_DiceMoveAllowed(&g, 1, 1), 0);
    EXPECT_EQ(ai_DiceMove(&g, 1, 1), 0);
    // A refused move must leave the game as it was, so no dice have been thrown.
    EXPECT_EQ(+g.side[0].count, 0);
    // At least 100 is in hand, so this is 50 and the move can be paid.
    g.stake = std::min<int32_t>(cash, 50);
    aif_Record(true);
    ASSERT_EQ(ai_DiceMove(&g, 1, 1), 1);
    EXPECT_EQ(+g.side[0].count, 3);
    EXPECT_EQ(+g.side[0].state, 1);
    EXPECT_EQ(g.pot, g.stake);
    ASSERT_EQ(ai_DiceMove(&g, 2, 1), 1);    // the computer side pays nothing through commands
    aif_Settle();
    // Two moves were made but only one payment is among the executed commands, the human's, and it
    // is the checked kind.
    EXPECT_EQ(std::count(aif_Executed().begin(), aif_Executed().end(), int(CM_PAY_CHECKED)), g.stake > 0 ? 1 : 0);
    EXPECT_EQ(std::count(aif_Executed().begin(), aif_Executed().end(), int(CM_PAY)), 0);
    aif_Record(false);
    for (const AiDiceSide& s : g.side)
        for (int i = 0; i < s.count; ++i) {
            EXPECT_GE(s.dice[i], 1);
            EXPECT_LE(s.dice[i], 6);
        }
    // No state allows a move outside 1..4 or a seventh die.
    dice(g.side[0], {1, 1, 1, 1, 1, 1}, 2);
    EXPECT_EQ(ai_DiceMoveAllowed(&g, 1, 2), 0);
    EXPECT_EQ(ai_DiceMoveAllowed(&g, 1, 5), 0);
    // There are only sides 1 and 2; a third is refused before it could be used as an index.
    EXPECT_EQ(ai_DiceMoveAllowed(&g, 3, 1), 0);
}

TEST_F(AiDice, StrangersNameComesFromTheList)
{
    Spieler& human = SpielerTab[town.spieler];
    static const char* s_only = "Hanna";
    // The list has one entry, at index 0 of either name group, so any seed must arrive at the same
    // name; null marks the end of the list.
    gm_Hooks.text = [](int group, int index) -> const char* {
        return (group == GM_TXT_VORNAME_W || group == GM_TXT_VORNAME_M) && index == 0 ? s_only : nullptr;
    };
    AiDiceGame g{};
    for (uint32_t seed = 1; seed < 6; ++seed) {
        rnd_Seed(seed);
        ASSERT_EQ(ai_DiceSetup(&human, &g, 2), 1);
        EXPECT_STREQ(ai_DiceStranger.vorname, "Hanna");
    }
    // With no list at all the name must become empty and not keep the one from the setup before.
    gm_Hooks.text = [](int, int) -> const char* { return nullptr; };
    ai_DiceSetup(&human, &g, 2);
    EXPECT_STREQ(ai_DiceStranger.vorname, "");
    // The text hook is global and the fixture's own SetUp does not assign it, so it is put back
    // here.
    gm_Hooks.text = tt_Text;
}

// ---- Interactions -----------------------------------------------------------------------

using AiInteract = Answers;

// Each fault is repaired before the next one is made, so each code is seen with a single cause:
// too many guests, music, meal, an unknown guest, no record, an unknown host.
TEST_F(AiInteract, FeastRefusesBadRecordsAndPaysWithApply)
{
    Spieler& host = person(4);
    Spieler& guest = person(4);
    AiFeast f{};
    f.host = host.id;
    f.guestCount = 5;
    EXPECT_EQ(ai_CalcFeast(&f, 0), -5);
    f.guestCount = 1;
    f.guests[0] = guest.id;
    f.music = 6;
    EXPECT_EQ(ai_CalcFeast(&f, 0), -4);
    f.music = 0;
    f.meal = 6;
    EXPECT_EQ(ai_CalcFeast(&f, 0), -3);
    f.meal = 0;
    f.guests[0] = -1;
    EXPECT_EQ(ai_CalcFeast(&f, 0), -6);
    EXPECT_EQ(ai_CalcFeast(nullptr, 0), -1);
    f.guests[0] = guest.id;
    f.host = -1;
    EXPECT_EQ(ai_CalcFeast(&f, 0), -2);
    f.host = host.id;
    DrawRecord rec;
    ASSERT_EQ(ai_CalcFeast(&f, 0), 0);
    // The one draw accounts for the spread of 16 values.
    EXPECT_EQ(rec.draws(), 1);
    // level 1 host and guest: mood 10 - 1 ... clamped to 2: 24..39.
    EXPECT_GE(f.change[0], 24);
    EXPECT_LE(f.change[0], 39);
}

TEST_F(AiInteract, SuccessorAndLinks)
{
    Spieler& lone = person(5);
    aif_Record(true);
    EXPECT_EQ(ai_ChooseRelative(&lone), nullptr);
    aif_Settle();
    // No recorded command shows that the links were left alone, which the null result by itself
    // would not.
    EXPECT_TRUE(aif_Executed().empty()) << "no children: nothing changes";
    // A kind-5 person whose only child is too young loses his links.
    Spieler& parent = person(5);
    Spieler& spouse = person(4);
    Spieler& child = person(4);
    // Too young to succeed, yet still linked to the father, so the loss of the link can be seen.
    child.alter = 5;
    child.vater = parent.id;
    // The links are entered on both sides, as the function has to undo them at the spouse and at
    // the child and not only at the parent.
    parent.kinder[0] = child.id;
    parent.partner = spouse.id;
    spouse.partner = parent.id;
    EXPECT_EQ(ai_ChooseRelative(&parent), nullptr);
    aif_Settle();
    aif_Record(false);
    // Read only after aif_Settle, because the links are changed through the recorded commands.
    EXPECT_EQ(+spouse.partner, -1);
    EXPECT_EQ(+child.vater, -1);
    // Others take the spouse first, then an adult child.
    Spieler& other = person(4);
    Spieler& wife = person(3);
    Spieler& son = person(4);
    wife.stateFlags = 0;
    son.alter = 20;
    other.partner = wife.id;
    other.kinder[0] = son.id;
    EXPECT_EQ(ai_ChooseRelative(&other), &wife);
    // Without a spouse the search moves on to the children, and at 20 the son is old enough.
    other.partner = -1;
    EXPECT_EQ(ai_ChooseRelative(&other), &son);
}

TEST_F(AiInteract, ExamUniversityCharmAndBrawl)
{
    Spieler& cand = person(4);
    Spieler& exam = person(4);
    // A rival is refused outright, before the draw that decides for other candidates.
    gm_SetI32(&exam, AI_SP_RIVALE, cand.id);
    DrawRecord rec;
    EXPECT_EQ(ai_CalcExam(&cand, &exam), 0);
    EXPECT_EQ(rec.draws(), 0);
    gm_SetI32(&exam, AI_SP_RIVALE, -1);
    relation(cand, exam, 127);      // favour 100: always passes
    EXPECT_EQ(ai_CalcExam(&cand, &exam), 1);
    EXPECT_EQ(rec.draws(), 1);

    CityRecord saved[INIT_STAEDTE];
    // The city table is global; the copy is put back after the check so that later distances are
    // right again.
    std::memcpy(saved, CityTab, sizeof saved);
    // Placing the first four cities on one spot makes the distances between them 0, the case in
    // which a price derived from distance could end in a division by zero.
    for (int i = 0; i < 4; ++i)
        CityTab[i].kartenPos[0] = CityTab[i].kartenPos[1] = 7;
    AiUniOffer offers[3];
    rec.restart(3);
    EXPECT_EQ(ai_CalcUniversity(&cand, offers), 0) << "no distance: price 0, no division";
    // One draw for each of the three offers, made even though the result is 0.
    EXPECT_EQ(rec.draws(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(offers[i].kind, 4 - i);
        EXPECT_EQ(offers[i].price, 0);
    }
    std::memcpy(CityTab, saved, sizeof saved);
    // The favour of 127 set above is still in force and takes the chance to its full 100.
    EXPECT_EQ(ai_CalcCharmChance(&cand, &exam, 10), 100);

    // Holding privilege 10 brings the result down to 10; without the hook the same two persons
    // give 59.
    pol_PersonsHooks.privileg = [](int privilege, int32_t) { return privilege == 10 ? 2 : 0; };
    int out = 0;
    ai_CalcBrawl(&cand, &exam, &out);
    EXPECT_EQ(out, 10);
    pol_PersonsHooks.privileg = nullptr;
    ai_CalcBrawl(&cand, &exam, &out);
    EXPECT_EQ(out, 59);
}

TEST_F(AiInteract, CompanionByCareer)
{
    Spieler& p = person(4);
    AiCompanion c{};
    DrawRecord rec;
    EXPECT_EQ(ai_ChoosePartner(&p, &c), 0) << "career 0";
    // The draw comes before the career is looked at, so it is spent even when there is no
    // companion.
    EXPECT_EQ(rec.draws(), 1);
    gm_SetU8(&p, AIP_SP_KARRIERE, 3);
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 1);
    EXPECT_EQ(ai_ChoosePartner(&p, &c), 0) << "too few action points";
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 5);
    ASSERT_EQ(ai_ChoosePartner(&p, &c), 1);
    // An id of -1 together with 255 means a companion who is no particular person of the town.
    EXPECT_EQ(c.id, -1);
    EXPECT_EQ(c.a, 255);
    // Career 7 in a council: the fellow holder he dislikes.
    Spieler& fellow = person(4);
    relation(p, fellow, -127);
    p.officeType = 12;
    gm_SetU8(&p, AIP_SP_KARRIERE, 7);
    // Puts any office into council 1, so p and the fellow count as members of the same council.
    ai_PolHooks.officeType = [](int, int* council, int* rank) {
        *council = 1;
        *rank = 2;
        return true;
    };
    // The person himself is in the list as well, in first place; the search has to pass over him
    // to reach the fellow.
    s_offices = {AipOffice{1, p.id, 12, 0, 1}, AipOffice{2, fellow.id, 13, 0, 1}};
    ASSERT_EQ(ai_ChoosePartner(&p, &c), 1);
    EXPECT_EQ(c.id, fellow.id);
    EXPECT_EQ(c.flag, 1);
    EXPECT_LT(c.a, 8);
    s_offices.clear();
    EXPECT_EQ(ai_ChoosePartner(&p, &c), 0) << "a level without offices";
}

// ---- Trials --------------------------------------------------------------------------------

using AiTrialTest = Answers;

// Ids are stored unsigned here, so the missing third party is 0xFFFFFFFF, the unsigned form of -1;
// the judges' seats are signed and use -1 itself.
AiTrial trial(const Spieler& accuser, const Spieler& accused, float severity)
{
    AiTrial t{};
    t.severity = severity;
    t.accuser = uint32_t(accuser.id);
    t.accused = uint32_t(accused.id);
    t.judges[0] = t.judges[1] = t.judges[2] = -1;
    t.thirdParty = 0xFFFFFFFFu;
    return t;
}

TEST_F(AiTrialTest, VotesSentenceAndVerdict)
{
    Spieler& accuser = person(4);
    Spieler& accused = person(4);
    Spieler& judge = person(4);
    DrawRecord rec;
    AiTrial t = trial(accuser, accused, 3.0f);
    EXPECT_EQ(ai_TrialVote(&t), 0);
    t.severity = 18.0f;
    EXPECT_EQ(ai_TrialVote(&t), 1);
    // Both severities lie so far from the middle that the votes are settled without a draw.
    EXPECT_EQ(rec.draws(), 0);
    EXPECT_EQ(ai_TrialVote3(&t), 1) << "no third party";

    t.severity = 4.5f;
    EXPECT_EQ(ai_TrialSentence(&t), 1);
    t.severity = 4.4f;
    s_items = {accused.id};
    EXPECT_EQ(ai_TrialSentence(&t), 0);
    // The same 4.5 gave 1 a moment ago, so the 0 is due to the carried item alone.
    t.severity = 4.5f;
    EXPECT_EQ(ai_TrialSentence(&t), 0) << "item 558 takes one off";
    s_items.clear();
    EXPECT_EQ(ai_TrialScore(&t), 2);

    // The judge dislikes the accused: the sentence rises by two, but never to 5
    // without an office nor to 7 below title 2.
    relation(accused, judge, -127);
    // The highest value of row 0 is raised to 4 for the verdicts that follow.
    s_law[0] = AipLawRow{0, 4, 0};
    t.severity = 10.0f;     // n 9: 3, +2 = 5
    // The sum of 5 is lowered to 4 for a person without an office; with an office the same trial
    // gives the full 5.
    accused.officeType = 0;
    EXPECT_EQ(ai_TrialVerdict(&judge, &t), 4);
    accused.officeType = 5;
    EXPECT_EQ(ai_TrialVerdict(&judge, &t), 5);
    t.severity = 14.0f;     // n 13: 5, +2 = 7
    // The accused still has the office from above, so only the title separates 6 from 7.
    accused.stand = 1;
    EXPECT_EQ(ai_TrialVerdict(&judge, &t), 6);
    accused.stand = 2;
    EXPECT_EQ(ai_TrialVerdict(&judge, &t), 7);
}

TEST_F(AiTrialTest, JudgesAndFreedPersons)
{
    Spieler& accuser = person(4);
    Spieler& accused = person(4);
    Spieler& judge = person(4);
    AiTrial t = trial(accuser, accused, 4.0f);
    // The two relations pull the same way, for the accused and against the accuser, so that the
    // answer 1 is clear-cut; a confession or a trial already decided then turns it to 0.
    relation(accused, judge, 127);
    relation(accuser, judge, -127);
    EXPECT_EQ(ai_TrialJudge(&judge, &t), 1);
    t.confessed = 1;
    EXPECT_EQ(ai_TrialJudge(&judge, &t), 0);
    // Taken back so that the next 0 comes from the decision and not from the confession.
    t.confessed = 0;
    t.decided = 1;
    EXPECT_EQ(ai_TrialJudge(&judge, &t), 0);
    // A trial naming freed persons answers without reading them.
    AiTrial gone = trial(accuser, accused, 10.0f);
    // Ids that belong to no person of the town, as left behind when someone dies during a trial.
    gone.accused = gone.accuser = 999999u;
    gone.thirdParty = 888888u;
    EXPECT_EQ(ai_TrialJudge(&judge, &gone), 0);
    EXPECT_EQ(ai_TrialVote(&gone), 0);
    EXPECT_EQ(ai_TrialVote3(&gone), 1);
    EXPECT_GE(ai_TrialVerdict(&judge, &gone), 0);
    // With neither person given, a fixed cost is returned.
    EXPECT_EQ(ai_TrialCost(nullptr, nullptr), 6400);
}

TEST_F(AiTrialTest, TortureDrawsOnlyTheCutsceneGenerator)
{
    Spieler& accuser = person(4);
    Spieler& accused = person(4);
    aip_Hooks.cutRnd = [](uint32_t n) {
        ++s_cutCalls;
        return n ? 1u % n : 0u;
    };
    aip_Hooks.cutRndFloat = [] {
        ++s_cutCalls;
        return 0.5f;
    };
    AiTrial t = trial(accuser, accused, 4.0f);
    t.tortureOption = 0;
    t.tortureRounds = 0;
    t.endurance = 100.0f;
    DrawRecord rec;
    // With no rounds there is neither damage nor confession, whatever the endurance.
    EXPECT_EQ(ai_TrialTorture(&t), 0);
    EXPECT_EQ(t.confessed, 0);
    EXPECT_EQ(t.damage, 0.0f);
    // Rounds: 20 + 0.5 x 40 = 40 each; the endurance 100 is reached in the third
    // round (40 > 33 first: confessed at once with c = 33).
    t.tortureRounds = 5;
    EXPECT_EQ(ai_TrialTorture(&t), 1);
    EXPECT_FLOAT_EQ(t.damage, -33.0f);
    EXPECT_EQ(rec.draws(), 0);
    // One call, the one for the strength of the first round: the confession there ended the
    // torture before the other four rounds.
    EXPECT_EQ(s_cutCalls, 1);
    t.endurance = 30.0f;    // 40 reaches 30: c x 0.75 on cut_rnd(4) nonzero
    EXPECT_EQ(ai_TrialTorture(&t), 1);
    // Here 40 x 0.75 is 30, stored as a negative number.
    EXPECT_FLOAT_EQ(t.damage, -30.0f);
    // Two more calls than before: the strength of the round and the choice of the reduction.
    EXPECT_EQ(s_cutCalls, 3);
    // The table ends at row 6. An option outside it gives no confession and also clears the damage
    // of 30 from the call before.
    t.tortureOption = 7;
    EXPECT_EQ(ai_TrialTorture(&t), 0);
    EXPECT_EQ(t.damage, 0.0f);
    EXPECT_EQ(ai_TortureRow(7), nullptr);
    EXPECT_EQ(ai_TortureRow(-1), nullptr);
    ASSERT_NE(ai_TortureRow(6), nullptr);
    EXPECT_EQ(ai_TortureRow(6)->spread, 160.0f);
    // The game's own generator has not moved through any of this, so watching a scene cannot
    // change the course of the game.
    EXPECT_EQ(rec.draws(), 0);
}

}  // namespace ai_answers
