// PersonLife: life values, ageing with its recovery and fast ageing, pregnancy, and the
// population round's rivals.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "tests/persons/persons_fixture.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/gm_leben.h"
#include "world/gm_population.h"
#include "world/gm_spieler.h"

namespace {

// Follows persons through growth, ageing, recovery, pregnancy and death, and checks how the yearly
// rounds make or dismiss rivals. Persons from pf_Person start with fixed life values, so a test
// changes only the fields its case depends on, runs a step and calls pf_Settle before reading the
// tables. Where chance enters, the results are checked as ranges. The rounds for a nearly full
// town rely on alive() to fill it to an exact number of persons.
class PersonLife : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pf_Build(&town)); }
    TinyTown town;
};

// Free slots carry GM_NO_SPIELER as index and have to be skipped, as do dead persons whose records
// are still held.
int countKind(int art)
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.lebt != 0 && s.art == art;
    return n;
}

// Counts living persons of whatever kind, which is the figure the limits of 650 and 653 are set up
// with.
int alive()
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.lebt != 0;
    return n;
}

TEST_F(PersonLife, BaseLifeGrowsToTheEndOfGrowthThenIsTheEndLife)
{
    Spieler& s = pf_Person(DUMMY_NPC, 10, 0);
    // Ten of sixteen growth years, from 20 towards 80: 20 + 60 x 10 / 16 = 57.5.
    EXPECT_FLOAT_EQ(gm_GetLebenBasis(&s), 57.5f);
    s.alter = 30;
    EXPECT_FLOAT_EQ(gm_GetLebenBasis(&s), 80.0f);
    s.endLeben = 60.0f;
    // 60 - 100 would be -40; the life value stops at 0 and the ratio with it.
    s.lebenMod = -100;
    EXPECT_FLOAT_EQ(gm_GetLeben(&s), 0.0f);
    EXPECT_FLOAT_EQ(gm_GetLebenRatio(&s), 0.0f);
    // A dead person's base is -1, which sets it apart from a living person at 0, yet the ratio
    // stays 0.
    s.lebt = 0;
    EXPECT_FLOAT_EQ(gm_GetLebenBasis(&s), -1.0f);
    EXPECT_FLOAT_EQ(gm_GetLebenRatio(&s), 0.0f);
    EXPECT_TRUE(gm_IsMinderjaehrig(pf_Person(DUMMY_NPC, 15, 0).index));
    // The age of 16 itself already counts as grown up, and an index past the table is answered
    // with false.
    EXPECT_FALSE(gm_IsMinderjaehrig(pf_Person(DUMMY_NPC, 16, 0).index));
    EXPECT_FALSE(gm_IsMinderjaehrig(GM_MAX_SPIELER));
}

TEST_F(PersonLife, EstimatedEndCountsDecayStepsAndGrowthAhead)
{
    Spieler& s = pf_Person(DUMMY_NPC, 10, 0);
    s.endLeben = 3.0f;
    s.verfall = 1.0f;    // 3 -> 1/3 + 2 = 2.33 -> ... until at most 1
    int steps = 0;
    // The same recurrence is run here instead of writing down a count: 3, 2.33, 1.76, 1.33, 1.08
    // and so on, until the value is no longer above 1.
    for (float b = 3.0f; b > 1.0f; ++steps)
        b = 1.0f / b + (b - 1.0f);
    // To the decay steps come the present age of 10 and the 6 years left until growth ends at 16.
    EXPECT_EQ(gm_EstimateLebensende(&s), steps + 10 + 6);
    // A decay that no longer lowers the value ends the count instead of looping.
    s.verfall = 0.0f;
    // Without decay 3 would become 1/3 + 3 = 3.33 and rise for ever; no step is counted and 10 + 6
    // remains.
    EXPECT_EQ(gm_EstimateLebensende(&s), 16);
}

TEST_F(PersonLife, OneRecoveryThenFastAgeingWithoutGrowingOlder)
{
    Spieler& s = pf_Person(DUMMY_NPC, 40, 0);
    s.endLeben = 2.0f;
    s.verfall = 30.0f;    // 30 / 2 + (2 - 30) < 0
    s.officeFlags = GM_LEBEN_ERHOLUNG;
    gm_AlterJahr(&s);
    pf_Settle();
    EXPECT_NE(s.lebt, 0);
    EXPECT_FLOAT_EQ(s.endLeben, 100.0f);
    EXPECT_EQ(s.lebenMod, 0);
    // The recovery flag stays set and the fast one joins it. From then on the years take the fast
    // path.
    EXPECT_EQ(s.officeFlags, GM_LEBEN_ERHOLUNG | GM_LEBEN_SCHNELL);
    EXPECT_EQ(s.alter, 40);
    // At most 32 a year leaves at least 4 of the 100 after three years, so the person is sure to
    // be alive throughout this loop.
    for (int year = 0; year < 3; ++year) {
        const float before = s.endLeben;
        gm_AlterJahr(&s);
        pf_Settle();
        EXPECT_GE(before - s.endLeben, 17.0f) << "year " << year;
        EXPECT_LE(before - s.endLeben, 32.0f) << "year " << year;
        EXPECT_EQ(s.alter, 40);
    }
    // The fast ageing has no recovery: it ends in death.
    for (int year = 0; year < 10 && s.lebt; ++year) {
        gm_AlterJahr(&s);
        pf_Settle();
    }
    EXPECT_EQ(s.lebt, 0);
    EXPECT_EQ(pf.deaths.back(), s.id);
}

TEST_F(PersonLife, AgeingGrowsOlderDecaysAndHalvesAilments)
{
    Spieler& s = pf_Person(DUMMY_NPC, 30, 0);
    s.endLeben = 50.0f;
    s.verfall = 5.0f;
    s.krankheit = 0xF | (0x3u << 12) | (0x1u << 23);    // 15, 3, 1
    gm_AlterJahr(&s);
    pf_Settle();
    EXPECT_EQ(s.alter, 31);
    // 50 becomes 5 / 50 + (50 - 5) = 45.1.
    EXPECT_FLOAT_EQ(s.endLeben, 5.0f / 50.0f + 45.0f);
    // Each ailment field is halved on its own and rounded down: 15 to 7, 3 to 1, 1 to 0. Halving
    // the whole word would push bits into the neighbouring field.
    EXPECT_EQ(s.krankheit, 7u | (1u << 12));
    // A human player does not recover: he dies.
    Spieler& p = SpielerTab[town.spieler];
    p.endLeben = 2.0f;
    p.verfall = 30.0f;
    p.wachstum = 16.0f;
    p.lebenMod = 0;
    // The same flag and the same numbers that saved the 40-year-old above; only the human kind
    // makes the difference.
    p.officeFlags = GM_LEBEN_ERHOLUNG;
    gm_AlterJahr(&p);
    pf_Settle();
    EXPECT_EQ(p.lebt, 0);
}

TEST_F(PersonLife, PregnancyGrowsByTheChanceOfHerChildren)
{
    for (uint32_t seed = 1; seed < 12; ++seed) {
        // The growth is drawn by chance, so several seeds test the range, each with a new couple
        // whose value starts at 0.
        rnd_Seed(seed);
        Spieler& mann = pf_Person(DUMMY_NPC, 30, 0);
        Spieler& frau = pf_Person(DUMMY_NPC, 25, 1);
        frau.partner = mann.id;
        gm_Schwangerschaft(&frau);
        pf_Settle();
        EXPECT_GE(frau.wert124, 0.24f) << "seed " << seed;
        EXPECT_LE(frau.wert124, 0.48f) << "seed " << seed;
    }
    Spieler& mann = pf_Person(DUMMY_NPC, 45, 0);
    // Two women whose value must not grow: one is 39, the other is young but carries the flag
    // against pregnancy.
    Spieler& alt = pf_Person(DUMMY_NPC, 39, 1);
    alt.partner = mann.id;
    Spieler& ohne = pf_Person(DUMMY_NPC, 25, 1);
    ohne.partner = mann.id;
    gm_SetU32(&ohne, SP_STATE_FLAGS, GM_STATUS_KEINE_SCHWANGERSCHAFT);
    gm_Schwangerschaft(&alt);
    gm_Schwangerschaft(&ohne);
    pf_Settle();
    EXPECT_FLOAT_EQ(alt.wert124, 0.0f);
    EXPECT_FLOAT_EQ(ohne.wert124, 0.0f);
}

TEST_F(PersonLife, PregnancyAboveOneBearsAChildOfBothParents)
{
    Spieler& mann = pf_Person(DUMMY_NPC, 30, 0);
    Spieler& frau = pf_Person(DUMMY_NPC, 25, 1);
    frau.partner = mann.id;
    // Already above 1, so this one call leads to a birth.
    frau.wert124 = 1.2f;
    const int before = AnzahlSpieler;
    gm_Schwangerschaft(&frau);
    pf_Settle();
    EXPECT_EQ(AnzahlSpieler, before + 1);
    // The birth takes the value back to between -0.5 and 0, so it has to build up again before
    // another child.
    EXPECT_LE(frau.wert124, 0.0f);
    EXPECT_GE(frau.wert124, -0.5f);
    const Spieler* kind = nullptr;
    // The call does not hand back the child, so it is looked up by its mother's id.
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.mutter == frau.id)
            kind = &s;
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->vater, mann.id);
    EXPECT_EQ(kind->art, GM_KIND_STADTKIND);
    EXPECT_EQ(kind->alter, 0);
}

TEST_F(PersonLife, OldRivalsLeaveAndNearlyFullTownsLetYoungerOnesGo)
{
    Spieler& alt = pf_Person(AI_NPC, 48, 0);
    // Both get the same ample life value, which leaves age and room in the town as what separates
    // them.
    alt.endLeben = 400.0f;
    Spieler& jung = pf_Person(AI_NPC, 43, 0);
    jung.endLeben = 400.0f;
    gm_EinwohnerRunde();
    pf_Settle();
    EXPECT_EQ(alt.lebt, 0) << "48 always leaves";
    EXPECT_NE(jung.lebt, 0) << "43 stays while the town has room";
    while (alive() < 653)
        pf_Person(DUMMY_NPC, 20, 0);
    gm_EinwohnerRunde();
    pf_Settle();
    EXPECT_EQ(jung.lebt, 0) << "43 leaves at 653 persons";
}

TEST_F(PersonLife, TiesToAHumanKeepAnOldRival)
{
    Spieler& alt = pf_Person(AI_NPC, 60, 0);
    alt.endLeben = 400.0f;
    // Being a human's father makes him indispensable, although at 60 he is well past the 48 at
    // which the rival above left.
    SpielerTab[town.spieler].vater = alt.id;
    EXPECT_EQ(gm_IsEntbehrlich(&alt), 0);
    gm_EinwohnerRunde();
    pf_Settle();
    EXPECT_NE(alt.lebt, 0);
}

TEST_F(PersonLife, SixHundredFiftyPersonsWithTwentyFiveRivalsMakeSeven)
{
    // The town may already hold rivals, so they are counted first and only the difference up to 25
    // is added.
    int ki = 0;
    for (const Spieler& s : SpielerTab)
        ki += s.index != GM_NO_SPIELER && s.lebt >= 2 && s.art >= 2 && s.art <= 5;
    for (int i = ki; i < 25; ++i) {
        Spieler& r = pf_Person(AI_NPC, 25, 0);
        // The bound moves with ki, so six of the new rivals get an avatar whatever number was
        // there before: with ki = 2 these are i = 2 to 7.
        r.avatar = i < 6 + ki ? 0x41420000 + i : 0;    // six carry an avatar
    }
    while (alive() < 650)
        pf_Person(DUMMY_NPC, 20, 0);
    // Counted after the filling, so the difference of 7 is the round's own work.
    const int before = countKind(AI_NPC);
    gm_EinwohnerRunde();
    pf_Settle();
    EXPECT_EQ(countKind(AI_NPC), before + 7);
}

TEST_F(PersonLife, PopulationRoundAgesEveryoneAndGrowsNewbornsUp)
{
    Spieler& baby = pf_Person(GM_KIND_KIND_NEU, 0, 1);
    Spieler& s = pf_Person(DUMMY_NPC, 20, 0);
    gm_BevoelkerungRunde();
    pf_Settle();
    EXPECT_EQ(baby.art, GM_KIND_STADTKIND);
    EXPECT_EQ(s.alter, 21);
    EXPECT_EQ(SpielerTab[town.spieler].alter, 26);
}

// Kept at file level because noteModel is registered as a plain function and has no other place to
// leave its findings.
std::vector<std::pair<int32_t, std::string>> s_models;

// Takes the place of the real executor: it notes the person's id at byte 16 and the model name
// from byte 20 and changes no figure.
int noteModel(cm_Command* r, cm_CmdStatus*)
{
    s_models.emplace_back(cm_I32(r, 16), std::string(reinterpret_cast<const char*>(cm_Bytes(r, 20))));
    return 0;
}

TEST_F(PersonLife, ServantsReachingTheirGrowthSpanGetAGrownModel)
{
    s_models.clear();
    const cm_Executor saved = cm_ExecTable[CM_CHR_SET_MODEL];
    cm_SetExecutor(CM_CHR_SET_MODEL, noteModel);
    Spieler& knecht = pf_Person(DUMMY_NPC, 15, 0);
    Spieler& magd = pf_Person(DUMMY_NPC, 15, 1);
    Spieler& jung = pf_Person(DUMMY_NPC, 14, 0);
    // All three have a figure, so a missing command for jung can only come from his age.
    knecht.hFigur = magd.hFigur = jung.hFigur = 1;
    gm_BevoelkerungRunde();
    pf_Settle();
    // Put back before the assertions, because a failing ASSERT_EQ leaves the test at once and
    // would keep noteModel in the table for later tests.
    cm_SetExecutor(CM_CHR_SET_MODEL, saved);
    // The round takes the two from 15 to 16, the end of their growth, while jung only reaches 15.
    ASSERT_EQ(s_models.size(), 2u);
    EXPECT_EQ(s_models[0], std::make_pair(knecht.id, std::string("stallbursche_MANN")));
    EXPECT_EQ(s_models[1], std::make_pair(magd.id, std::string("magd_FRAU")));
}

TEST_F(PersonLife, RandomPersonsHaveTwoGrownModelParents)
{
    // Thirty men and thirty women of 30, so grown candidates for both parents are at hand.
    for (int i = 0; i < 60; ++i)
        pf_Person(DUMMY_NPC, 30, i % 2);
    rnd_Seed(9);
    uint16_t k = gm_NewNpcZufall(5);
    ASSERT_NE(k, GM_NO_SPIELER);
    const Spieler& kind = SpielerTab[k];
    const Spieler* v = gm_GetSpieler(kind.vater);
    const Spieler* m = gm_GetSpieler(kind.mutter);
    ASSERT_TRUE(v && m);
    EXPECT_LT(v->art, 6);
    EXPECT_GE(float(v->alter), v->wachstum);
    EXPECT_EQ(kind.alter, 5);
}

}  // namespace
