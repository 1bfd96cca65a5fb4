// Taxes, rents, office incomes and the richest person.
#include "tests/support/command_layer.h"
#include "tests/townlife/tl_fixture.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/stat_tax.h"

namespace {

class Taxes : public TownLife {};

TEST_F(Taxes, AGuildMemberPaysTheGuildTaxInsteadOfTheIncomeTax)
{
    Spieler& m = SpielerTab[town.meister];
    // The guild tax needs a profession, so the test makes sure that the master has one before it
    // switches the guild hall on.
    ASSERT_NE(gm_GetBeruf(m.beruf), 0);
    // Rates whose hundredth rounds to an exact single-precision value.
    gm_SetI32(&m, SP_RUNDEN_EINKOMMEN, 1024);
    tl().levels[9] = 25;
    tl().levels[10] = 50;
    tl().levels[11] = 25;
    tl().levels[12] = 50;
    gm_SetI32(&m, SP_STEUER4_BASIS, 30);
    gm_SetI32(&m, SP_STEUER4_BASIS + 4, 10);
    struct Case {
        bool guild;
        int first, amount;
    } cases[] = {{false, 1, 256}, {true, 2, 512}};
    for (const Case& k : cases) {
        tl().guild = k.guild;
        // The record is not initialised, so the checks on the entries after the last tax also
        // require the function to write them.
        SteuerBescheid b;
        ASSERT_EQ(stat_GetSteuer(town.meister, &b, 0), 1);
        EXPECT_EQ(b.art[0], k.first);
        EXPECT_EQ(b.betrag[0], k.amount);
        // The entries are packed in order without gaps: kind 5 follows the first tax, kind 4 comes
        // next, and a kind of 0 ends the list.
        EXPECT_EQ(b.art[1], 5);
        EXPECT_EQ(b.betrag[1], 256);
        EXPECT_EQ(b.art[2], 4) << "no base of kind 3: its slot stays unused";
        EXPECT_EQ(b.betrag[2], 20);
        EXPECT_EQ(b.art[3], 0);
        // Looks through all six entries for the tax that does not apply, since income tax and
        // guild tax exclude each other.
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(b.art[i], k.guild ? 1 : 2);
    }
}

TEST_F(Taxes, AMinorPaysNothingAndHisCountersAreStillCleared)
{
    Spieler& m = SpielerTab[town.meister];
    gm_SetI32(&m, SP_RUNDEN_EINKOMMEN, 1000);
    gm_SetI32(&m, SP_RUNDEN_ZAEHLER, 7);
    // At five he is too young to be taxed, although both counters are filled. The round must still
    // reset them, or the income would be taxed later in one sum.
    m.alter = 5;
    SteuerBescheid b;
    EXPECT_EQ(stat_GetSteuer(town.meister, &b, STAT_STEUER_HISTORIE), 0);
    stat_SteuerRunde(STAT_STEUER_HISTORIE);
    for (int k = 0; k < STAT_STEUER_ARTEN; ++k)
        EXPECT_EQ(stat_TaxHistory(k)[STAT_STEUER_RUNDEN - 1], 0) << "series " << k;
    EXPECT_EQ(gm_GetI32(&m, SP_RUNDEN_EINKOMMEN), 0);
    EXPECT_EQ(gm_GetI32(&m, SP_RUNDEN_ZAEHLER), 0);

    // Grown up, the income tax lands in the newest value and shifts a round later.
    m.alter = 30;
    tl().levels[9] = 25;
    gm_SetI32(&m, SP_RUNDEN_EINKOMMEN, 1024);
    stat_SteuerRunde(STAT_STEUER_HISTORIE);
    EXPECT_EQ(stat_TaxHistory(0)[16], 256);
    // The first round cleared the income counter, so the second one has nothing to tax. It shifts
    // 256 from index 16 to 15 and enters 0 as the newest value.
    stat_SteuerRunde(STAT_STEUER_HISTORIE);
    EXPECT_EQ(stat_TaxHistory(0)[15], 256);
    EXPECT_EQ(stat_TaxHistory(0)[16], 0);
}

TEST_F(Taxes, ADebtorWithoutWorkOrSpouseLosesLifeInsteadOfPayingRent)
{
    GebaeudeInst* haus = gm_NewGebaeude(1, town.stadt);
    ASSERT_NE(haus, nullptr);
    const int32_t rent = eval_Credits2Geld(14 - 2, eval_CurrentMarket());
    ASSERT_GT(rent, 0);
    struct Case {
        int32_t cash;
        bool loses;
    } cases[] = {{-3 * rent, true}, {-rent, false}, {-2 * rent, false}};
    // The limit lies above two rents: a debt of exactly two still costs no life, a debt of three
    // does. The resident has neither workplace nor spouse, so nobody else can provide the money.
    for (const Case& k : cases) {
        const uint16_t i = resident(haus, nullptr);
        ASSERT_NE(i, GM_NO_SPIELER);
        give(SpielerTab[i].id, k.cash);
        // Confirms that the new resident started with no money, which makes the balance exactly
        // the multiple of the rent that the case asks for.
        ASSERT_EQ(eval_GetGeld(&SpielerTab[i]), k.cash);
        const float before = gm_GetLeben(&SpielerTab[i]);
        stat_CollectMiete();
        // Collecting only issues commands, so the steps let them run before the life is read.
        for (int s = 0; s < 8; ++s)
            cmt_Step();
        // A dead person counts as 0, because the loss may be larger than the life that was left.
        // The 1.0 in the check below allows for float rounding.
        const float after = SpielerTab[i].lebt ? gm_GetLeben(&SpielerTab[i]) : 0.0f;
        if (k.loses)
            EXPECT_TRUE(after == 0.0f || after <= before - 5000.0f + 1.0f) << k.cash;
        else
            EXPECT_EQ(after, before) << k.cash;
        SpielerTab[i].art = 2;      // out of the next case
    }
}

TEST_F(Taxes, OfficeIncomeFollowsTheLawOnOfficeHolders)
{
    Spieler& m = SpielerTab[town.meister];
    tl().officeIncome = 100;
    AmtsEinkommen e;
    EXPECT_EQ(stat_PayAmtsEinkommen(town.meister, 0, &e), 0) << "no office, no title";
    m.officeType = 5;
    // Level 2 pays the plain income of 3200, level 0 pays ten percent more, 3520, and level 4 ten
    // percent less, 2880.
    struct Case {
        int level;
        int32_t income;
    } cases[] = {{2, 3200}, {0, 3520}, {4, 2880}};
    for (const Case& k : cases) {
        tl().levels[15] = k.level;
        ASSERT_EQ(stat_PayAmtsEinkommen(town.meister, 0, &e), 1);
        EXPECT_EQ(e.einkommen1, k.income) << "level " << k.level;
    }
    m.officeType = 0;
    // Without an office, the flags alone bring an income. Two bits are set, yet a single title,
    // 38, is reported and paid.
    m.officeFlags = 0x1000 | 0x200;
    tl().levels[15] = 2;
    ASSERT_EQ(stat_PayAmtsEinkommen(town.meister, 0, &e), 1);
    EXPECT_EQ(e.titel, 38);
    EXPECT_EQ(e.einkommenTitel, 3200);
    m.lebt = 0;
    EXPECT_EQ(stat_PayAmtsEinkommen(town.meister, 0, &e), 0);
}

TEST_F(Taxes, TheRichestPersonIsCachedForTheDay)
{
    int first = -1;
    int32_t w = 0;
    ASSERT_EQ(stat_GetReichsterSpieler(&first, &w), 1);
    ASSERT_GE(first, 0);
    // Picks whichever of rival and player is not the richest now, so the payment below is certain
    // to change the order.
    const int other = first == town.rivale ? town.spieler : town.rivale;
    give(SpielerTab[other].id, w + 1000000);
    ASSERT_GT(gm_GetPersonWealth(other), w) << cmt_TakeLog();
    int again = -1;
    // The wealth pointer may be null when only the person is wanted.
    stat_GetReichsterSpieler(&again, nullptr);
    EXPECT_EQ(again, first) << "same day: the cached person";
    Jetzt.tag++;
    stat_GetReichsterSpieler(&again, nullptr);
    EXPECT_EQ(again, other) << "a new day recomputes";

    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art < 10)
            s.lebt = 0;
    // The day has not changed since the last call, so the cache must not answer with a person who
    // has died. With nobody left the index is -1 and the wealth 3200.
    EXPECT_EQ(stat_GetReichsterSpieler(&again, &w), 0);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(w, 3200);
}

}  // namespace
