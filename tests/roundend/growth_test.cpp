// Town growth: the growth chance, the support days, a must of the day's group and the
// day-1 balance between categories 4, 16 and 19.
#include <vector>

#include "base/random.h"
#include "events/core/he_periodic.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/proto_writer.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

class TownGrowth : public RoundEndTest {};

struct Founder {
    int beruf;
    int32_t paid;
    int rolle;
};

// The persons the call made: each creation is followed by the payment to the new person.
std::vector<const Spieler*> made(const std::vector<cm_Command>& stream, std::vector<int32_t>* paid = nullptr)
{
    std::vector<const Spieler*> out;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i].type == CM_CREATE_CHR && stream[i + 1].type == CM_PAY_CHECKED)
            if (const Spieler* s = gm_GetSpieler(cm_I32(&stream[i + 1], 16))) {
                out.push_back(s);
                if (paid)
                    paid->push_back(cm_I32(&stream[i + 1], 29));
            }
    return out;
}

std::vector<Founder> founders(const std::vector<cm_Command>& stream)
{
    std::vector<int32_t> paid;
    std::vector<Founder> out;
    for (const Spieler* s : made(stream, &paid))
        out.push_back(Founder{s->beruf, paid[out.size()], s->wert536});
    return out;
}

TEST(TownGrowthChance, ByDifficultyAndYear)
{
    struct Case {
        int d;
        int32_t day;
        float p;
    } cases[] = {{0, 0, 0.2f}, {0, 3, 0.2f}, {4, 0, 0.5f}, {7, 2, 0.5f}, {-1, 1, 0.2f}, {2, 4, 2.0f / 4.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(he_GrowthChance(c.d, c.day), c.p) << "difficulty " << c.d << " day " << c.day;
}

TEST(TownGrowthChance, SupportPaymentsFallOnTheirDays)
{
    for (int32_t day : {0, 1, 9, 10, 12, 24, 32})
        EXPECT_TRUE(he_SupportDay(day)) << day;
    for (int32_t day : {11, 25, 31, 101})
        EXPECT_FALSE(he_SupportDay(day)) << day;
}

TEST_F(TownGrowth, SupportTopsUpComputerPersonsOnDay24NotOn25)
{
    gm_Hooks.schwierigkeit = [] { return 1; };
    const uint16_t npc = gm_NewSpieler(4, -1, -1, 40, nullptr, 0, 0, 0);
    for (int32_t day : {25, 24}) {
        Jetzt.tag = day;
        he_SupportPayments();
        re_Drain();
    }
    // Limit 1 x 8000 + 32000; the rival (kind 5) had 800.
    EXPECT_EQ(eval_GetGeld(&SpielerTab[npc]), 40000);
    EXPECT_EQ(eval_GetGeld(&SpielerTab[town.rivale]), 40000);
    EXPECT_EQ(eval_GetGeld(&SpielerTab[town.spieler]), 1000) << "humans get nothing";
}

TEST_F(TownGrowth, DayFourMustMakesAGraveyardFounderWhateverTheChance)
{
    Jetzt.tag = 29;     // 29 mod 5 = 4; no support day (29 mod 3 = 2)
    re_StartNoting();
    rnd_Seed(1);
    he_SimStadtWachstum();
    re_Drain();
    const std::vector<Founder> made = founders(re_StopNoting());
    // No building of categories 32, 31 or 29 stands: all three are musts.
    ASSERT_EQ(made.size(), 3u);
    const int code = gm_GetBerufCode(13, 1);
    bool graveyard = false;
    for (const Founder& f : made)
        if (f.beruf == code) {
            graveyard = true;
            EXPECT_EQ(f.paid, int32_t(2.0f * eval_GebaeudePrototypWert(RE_G_FRIEDHOF)));
            EXPECT_EQ(f.rolle, 2);
        }
    EXPECT_TRUE(graveyard);
}

TEST_F(TownGrowth, DayTwoWithEveryKindPresentFoundsNothing)
{
    for (int prot : {41, 50, 47, 33})
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(gm_NewGebaeude(prot, town.rivale), nullptr);
    Jetzt.tag = 27;     // 27 mod 5 = 2; no support day
    re_StartNoting();
    for (uint32_t seed = 1; seed < 20; ++seed) {
        rnd_Seed(seed);
        he_SimStadtWachstum();
    }
    re_Drain();
    EXPECT_TRUE(founders(re_StopNoting()).empty());
}

TEST_F(TownGrowth, DayOneBalancesTowardsTheKindRunLeast)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(gm_NewGebaeude(RE_G_KAT4, town.rivale), nullptr);
    ASSERT_NE(gm_NewGebaeude(RE_G_KAT16, town.rivale), nullptr);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(gm_NewGebaeude(RE_G_KAT19, town.rivale), nullptr);
    // Day 996: pGrow is near 1 and no support payments fall.
    Jetzt.tag = 996;
    ASSERT_EQ(Jetzt.tag % 5, 1);
    re_StartNoting();
    rnd_Seed(7);
    he_SimStadtWachstum();
    re_Drain();
    const std::vector<Founder> made = founders(re_StopNoting());
    // 2 + 1 < 2 x 2 and own[4] > own[16]: category 16, its fixed code 45.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].beruf, 45);
    EXPECT_EQ(made[0].paid, int32_t(2.0f * eval_GebaeudePrototypWert(RE_G_KAT16)));
}

TEST_F(TownGrowth, DayZeroFoundsAChurchOfTheMissingFaith)
{
    // Two privately owned churches of faith 0 (the smithies of category 7).
    GebaeudeInst* second = gm_NewGebaeude(PW_G_SCHMIEDE, town.rivale);
    ASSERT_NE(second, nullptr);
    SpielerTab[town.rivale].glaube = 0;
    // Category 9 and 5 stand so that only the churches are wanted.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(gm_NewGebaeude(RE_G_BANK, town.rivale), nullptr);
        ASSERT_NE(gm_NewGebaeude(RE_G_KAT9, town.rivale), nullptr);
    }
    Jetzt.tag = 995;     // 995 mod 5 = 0
    re_StartNoting();
    rnd_Seed(3);
    he_SimStadtWachstum();
    re_Drain();
    const std::vector<cm_Command> stream = re_StopNoting();
    bool church = false;
    for (const Spieler* s : made(stream))
        if (gm_GetBeruf(s->beruf) == 7) {
            church = true;
            EXPECT_EQ(s->glaube, 1);
        }
    EXPECT_TRUE(church);
}

}  // namespace
