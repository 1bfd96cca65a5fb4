// Wealth: solvency (with the debt collection of humans), credit lists, credit offers
// and the share of a clamped sale price.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "base/random.h"
#include "tests/persons/persons_fixture.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"
#include "world/gm_wealth.h"

namespace {

class Wealth : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pf_Build(&town)); }
    TinyTown town;
};

TEST_F(Wealth, SolvencyWeighsTheDebtAgainstTheWealth)
{
    // With c = cash + amount below zero, the share weighed is -c / (-c + wealth). For 2000 and
    // -2600 this is 600 / 2600 = 0.23. For -500 and 0 the divisor is 500 - 500 = 0, which counts
    // as unable to pay.
    struct Case {
        int32_t cash, amount;
        int expected;
        const char* what;
    } cases[] = {
        {2000, -1500, 0, "money left"},
        {2000, -2500, 0, "c = -500 at wealth 2000: 500 / 2500 = 0.2 is not above 0.2"},
        {2000, -2600, 1, "600 / 2600 is above 0.2"},
        {0, 0, 0, "nothing owed and nothing owned"},
        {-500, 0, 1, "a debt with wealth equal to it cannot be weighed: unable to pay"},
    };
    for (const Case& c : cases) {
        Spieler& s = pf_Person(AI_NPC, 30, 0);
        if (c.cash)
            pf_Geld(s.id, c.cash);
        ASSERT_EQ(gm_GetPersonWealth(s.index), c.cash) << c.what;
        EXPECT_EQ(gm_CheckPleite(s.index, c.amount), c.expected) << c.what;
    }
    EXPECT_EQ(gm_GetPersonWealth(GM_MAX_SPIELER), -1);
    // Records are handed out in order here, so the one after the newest person is still free.
    EXPECT_EQ(gm_GetPersonWealth(pf_Person(DUMMY_NPC, 20, 0).index + 1), -1) << "a free record";
}

TEST_F(Wealth, AHumanInDebtHasAShareCollectedFirst)
{
    Spieler& p = SpielerTab[town.spieler];
    const int32_t w = gm_GetPersonWealth(p.index);
    const int32_t cash = pf_Menge(p.id, PW_GELD);
    // c = cash - (cash + w) = -w: r = w / 2w = 0.5; h = 2w x 0.07.
    const int32_t amount = -(cash + w);
    pf.collectGives = 0;
    // The collection yields nothing, so the person stays unable to pay, though one collection and
    // one notice have been recorded.
    EXPECT_EQ(gm_CheckPleite(p.index, amount), 1);
    ASSERT_EQ(pf.collected.size(), 1u);
    ASSERT_EQ(pf.notices.size(), 1u);
    EXPECT_EQ(pf.notices[0].textId, 17092);
    EXPECT_EQ(pf.notices[0].picture, 1535);
    // Yields the full h. For a wealth of 1000, h is 140 and anything above 70 is enough.
    pf.collectGives = int32_t(2.0 * w * 0.07);
    EXPECT_EQ(gm_CheckPleite(p.index, amount), 0) << "collected more than half of h";
    // A small debt is not collected.
    pf.collected.clear();
    // Here c is -1, a tiny share of the wealth. The list was cleared first, since the calls above
    // had filled it.
    EXPECT_EQ(gm_CheckPleite(p.index, -cash - 1), 0);
    EXPECT_TRUE(pf.collected.empty());
}

// Registers credit n, counted from 1, with its data in slot n - 1: the bank at offset 0, the
// borrower at 4. n may be at most 16, the number of slots.
void credit(int n, int32_t bank, int32_t borrower)
{
    pf.credits.push_back(uint32_t(n));
    by_PutI32(pf.creditData[n - 1], bank);
    by_PutI32(pf.creditData[n - 1] + 4, borrower);
}

TEST_F(Wealth, CreditListsMatchBorrowerBankAndUser)
{
    GebaeudeInst* bank = gm_NewGebaeude(PF_G_BANK, town.rivale);
    GebaeudeInst* other = gm_NewGebaeude(PF_G_BANK, town.stadt);
    const int32_t p = SpielerTab[town.spieler].id, m = SpielerTab[town.meister].id;
    // Odd credits go to `bank` (1, 3, 5, 7, 9, 11) and even ones to `other`; 1 to 9 are the
    // player's, 10 and 11 the master's. So the player has 5 at `bank`, and the master's one credit
    // there is number 11.
    for (int i = 1; i <= 11; ++i)
        credit(i, i % 2 ? bank->id : other->id, i < 10 ? p : m);
    uint32_t out[GM_CREDITS_MAX];
    EXPECT_EQ(gm_ListCredits(town.spieler, nullptr, out), 9);
    EXPECT_EQ(gm_ListCredits(town.spieler, bank, out), 5);
    EXPECT_EQ(gm_ListCredits(town.meister, nullptr, out), 2);
    EXPECT_EQ(gm_ListCreditsOf(town.rivale, nullptr, GM_NO_SPIELER, out), 6);
    EXPECT_EQ(gm_ListCreditsOf(town.rivale, bank, town.meister, out), 1);
    EXPECT_EQ(out[0], 11u);
    // The bank is the rival's, and both the user and the bank must match, so nothing is left.
    EXPECT_EQ(gm_ListCreditsOf(town.stadt, bank, GM_NO_SPIELER, out), 0);
}

TEST_F(Wealth, OffersStayWithinTheirCaps)
{
    GebaeudeInst* bank = gm_NewGebaeude(PF_G_BANK, town.rivale);
    gm_SetI32(bank, GEB_EXT, 10);
    pf_Geld(bank->id, 100000);
    Spieler& b = pf_Person(AI_NPC, 30, 0);
    pf_Geld(b.id, 40000);
    // 12000, so the caps are 3000, 6000 and 12000, and the first offer is at least about 2100.
    const double m = 0.3 * 40000.0;    // below half the bank's cash
    // Amounts and terms are drawn at random; the bounds are tried with 19 seeds.
    for (uint32_t seed = 1; seed < 20; ++seed) {
        rnd_Seed(seed);
        GmKreditAngebot o[3];
        ASSERT_EQ(gm_CreditOffers(b.index, bank, o, 3), 3);
        EXPECT_LE(o[0].betrag, m * 0.25);
        EXPECT_GE(o[0].betrag, int32_t(m * 0.25 * 0.7) - 1);
        EXPECT_LE(o[1].betrag, m * 0.5);
        EXPECT_LE(o[2].betrag, m);
        for (const GmKreditAngebot& a : o) {
            EXPECT_GE(a.laufzeit, 2);
            EXPECT_LE(a.laufzeit, 7);
            // The rate grows with the term from a base of 10: 7 + 8 * term / 6, cut to a whole
            // number. A term of 2 gives 9 and a term of 7 gives 16.
            EXPECT_EQ(a.zins, int32_t(10 * 0.7 + (10 * 1.5 - 10 * 0.7) * a.laufzeit / 6.0));
        }
    }
    GmKreditAngebot o[3];
    EXPECT_EQ(gm_CreditOffers(b.index, nullptr, o, 3), 0);
    EXPECT_EQ(gm_CreditOffers(b.index, bank, o, 0), 0);
    bank->nutzer = GM_NO_SPIELER;
    EXPECT_EQ(gm_CreditOffers(b.index, bank, o, 3), 0);
}

TEST_F(Wealth, TheLocalPlayersOffersTravelAsADeltaAndAreOfferedAgain)
{
    GebaeudeInst* bank = gm_NewGebaeude(PF_G_BANK, town.rivale);
    gm_SetI32(bank, GEB_EXT, 10);
    pf_Geld(bank->id, 100000);
    pf_Geld(SpielerTab[town.spieler].id, 50000);
    Jetzt.tag = 10;
    GmKreditAngebot first[3];
    ASSERT_EQ(gm_CreditOffers(town.spieler, bank, first, 3), 3);
    EXPECT_EQ(gm_GetI32(bank, GEB_EXT + 12), 0) << "not written on this machine alone";
    pf_Settle();
    EXPECT_EQ(gm_GetI32(bank, GEB_EXT + 12), first[0].betrag);
    GmKreditAngebot again[3];
    // A different seed would change newly drawn offers; equal amounts show that the stored ones
    // are returned.
    rnd_Seed(777);
    ASSERT_EQ(gm_CreditOffers(town.spieler, bank, again, 3), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again[i].betrag, first[i].betrag) << "entry " << i;
    // A taken entry marks that offers exist without being offered.
    gm_SetI32(bank, GEB_EXT + 12, -1);
    ASSERT_EQ(gm_CreditOffers(town.spieler, bank, again, 3), 3);
    EXPECT_EQ(again[0].betrag, -1);
    EXPECT_EQ(again[1].betrag, first[1].betrag);
}

TEST_F(Wealth, SalePriceShareOfTheClampedPrice)
{
    struct Case {
        int32_t price;
        int type;
        // Each result carries an extra 0.5: 10000 of type 2 gives 3200 plus that half. A price of
        // 0, or type 4, leaves the half alone.
        float expected;
    } cases[] = {
        {10000, 2, 3200.5f}, {100000, 1, 5000.5f}, {300000, 3, 38400.5f}, {50000, 4, 0.5f}, {0, 2, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gm_ClampSalePrice(c.price, c.type), c.expected) << c.price << " of type " << c.type;
}

}  // namespace
