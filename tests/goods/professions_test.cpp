// Professions: codes and grades, a player's best codes, effective attributes with
// ailments, items and flags, the contest value, the work towards the next grade,
// promotion, office levels, ailments given and cured, and life changes by command.
#include <gtest/gtest.h>

#include "world/hooks/he_model_hooks.h"

#include <cstring>

#include <climits>

#include "base/random.h"
#include "tests/goods/goods_fixture.h"
#include "tests/support/command_layer.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

class Professions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gf_Build(&town)); }
    void TearDown() override { gm_Exit(); }
    TinyTown town;
};

TEST(ProfessionCodes, GradesAndTables)
{
    struct Case {
        int code, line, grad;
    } cases[] = {{1, 11, 6}, {6, 11, 1}, {82, 0, 0}, {32, 16, 0}, {46, 1, 6}, {51, 1, 1}, {94, 15, 1}, {95, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(gm_GetBeruf(c.code), c.line) << c.code;
        EXPECT_EQ(gm_GetGrad(c.code), c.grad) << c.code;
    }
    EXPECT_EQ(gm_GetBerufCode(11, 1), 6);
    EXPECT_EQ(gm_GetBerufCode(1, 6), 46);
    EXPECT_EQ(gm_GetBerufCode(16, 1), 0);
    EXPECT_EQ(gm_GetBerufOfAmt(2), 11);
    EXPECT_EQ(gm_GetBerufOfAmt(34), 15);
    EXPECT_EQ(gm_GetBerufOfAmt(9), 0);
    EXPECT_EQ(gm_GetBerufOfGebaeude(18), 1);
    EXPECT_EQ(gm_GetBerufOfGebaeude(32), 15);
    EXPECT_EQ(gm_GetBerufsGebaeude(5), 4);
    EXPECT_EQ(gm_GetBerufNummer(90), 81);
    int a = -1, b = -1;
    EXPECT_EQ(gm_GetBerufsTalente(7, &a, &b), 1);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(gm_GetStadtGebaeudeOfBeruf(42), 7);
    EXPECT_NEAR(gm_CalcMischWert(0.5f, 0.5f), (0.6f * 0.25f + 0.4f + 0.4f * -0.25f + 0.6f) * 0.5f, 1e-6f);
}

TEST_F(Professions, BestCodesOfAPlayer)
{
    Spieler& s = SpielerTab[town.spieler];
    s.arbeitsTag = 9;
    gm_SetBeruf(town.spieler, 47);      // line 1, grade 5
    EXPECT_EQ(+s.arbeitsTag, 0);
    gm_SetBeruf(town.spieler, 60);      // line 2: 47 stays the best of line 1
    EXPECT_EQ(gm_GetSpielerGrad(town.spieler, 1), 47);
    EXPECT_EQ(gm_GetSpielerGrad(town.spieler, 2), 60);
    EXPECT_EQ(gm_GetSpielerGrad(town.spieler, 3), 0);
    EXPECT_EQ(gm_GetSpielerGrad(town.meister, 1), 0);
}

TEST_F(Professions, EffectiveAttributes)
{
    Spieler& s = SpielerTab[town.meister];
    std::memset(s.attribut, 252, sizeof s.attribut);
    s.krankheit = 15u << 4;     // field 2 at 15 levels: attributes 0 and 4 by 0.5
    s.officeFlags = 0;
    EXPECT_NEAR(gm_GetAttribut(&s, 0), 1.0f - 15 * 0.0333333343f, 1e-5f);
    EXPECT_NEAR(gm_GetAttribut(&s, 4), 0.5f, 1e-5f);
    EXPECT_NEAR(gm_GetAttribut(&s, 1), 1.0f, 1e-5f);
    s.officeFlags = 1u << 10;         // attribute 4 +0.5
    EXPECT_NEAR(gm_GetAttribut(&s, 4), 1.0f, 1e-5f);
    s.attribut[3] = 0;
    s.krankheit = 0;
    EXPECT_EQ(gm_GetAttribut(&s, 3), 0.0f);
    ObjektInst* item = gm_NewObjekt(s.id, 346, 1);
    ASSERT_NE(item, nullptr);
    gm_SetU8(item, 33, 1);      // active
    EXPECT_NEAR(gm_GetAttribut(&s, 3), 1.0f / 6.0f, 1e-6f);
    EXPECT_EQ(gm_GetAttribut252(&s, 3), 42);
    EXPECT_EQ(gm_GetAttribut(&s, 5), -1.0f);
    EXPECT_EQ(gm_GetAttribut(nullptr, 0), -1.0f);
}

// Running events add their bonuses (half with item 708) and a type-155 event
// scales the clamped result; attribute 1 takes no bonus.
TEST_F(Professions, EventBonusesAndTakingPart)
{
    Spieler& s = SpielerTab[town.meister];
    std::memset(s.attribut, 126, sizeof s.attribut);   // 0.5 each
    s.krankheit = 0;
    s.officeFlags = 0;
    static bool teil;
    teil = false;
    he_ModelHooks.attributBonus = [](int, int n) { return n == 2 ? 0.2f : 0.0f; };
    he_ModelHooks.nimmtTeil = [](int, int type) { return teil && type == 155; };
    EXPECT_NEAR(gm_GetAttribut(&s, 2), 0.7f, 1e-5f);
    EXPECT_NEAR(gm_GetAttribut(&s, 1), 0.5f, 1e-5f);
    teil = true;
    EXPECT_NEAR(gm_GetAttribut(&s, 2), 0.35f, 1e-5f);
    ObjektInst* item = gm_NewObjekt(s.id, 708, 1);
    ASSERT_NE(item, nullptr);
    gm_SetU8(item, 33, 1);
    EXPECT_NEAR(gm_GetAttribut(&s, 2), 0.6f * 0.75f, 1e-5f);
    he_ModelHooks = HeModelHooks{};
}

TEST_F(Professions, WorkTowardsTheNextGrade)
{
    Spieler& s = SpielerTab[town.meister];
    s.beruf = 51;                   // line 1 grade 1: attribute 1 speeds the work
    s.attribut[1] = 0;              // at least 0.25: H = 88 / 1.25 = 70 hours
    s.krankheit = 0;
    s.arbeitsTag = 1;
    Jetzt = GameTime{10, 8, 0, 0};
    GameTime end{};
    // D = 3 days 8 hours; elapsed 1 day 8 hours.
    EXPECT_NEAR(gm_GetArbeitsFortschritt(town.meister, &end), float(32 * 60) / float(80 * 60), 1e-6f);
    EXPECT_EQ(+end.tag, 12);
    EXPECT_EQ(+end.stunde, 8);
    s.arbeitsTag = 4;
    EXPECT_EQ(gm_GetArbeitsFortschritt(town.meister, nullptr), 1.0f);
    s.beruf = 46;                   // grade 6: nothing further
    EXPECT_EQ(gm_GetArbeitsFortschritt(town.meister, nullptr), 0.0f);
}

// Runs what the requests put.
void run()
{
    for (int i = 0; i < 3; i++)
        cmt_Step();
}

// The first seed whose draws satisfy ok (ok draws what the function under test draws).
template <class F> uint32_t seedWhere(F ok)
{
    for (uint32_t seed = 1; seed < 2000; seed++) {
        rnd_Seed(seed);
        if (ok())
            return seed;
    }
    return 0;
}

TEST_F(Professions, PromotionIsRequested)
{
    Spieler& m = SpielerTab[town.meister];
    GebaeudeInst* forst = gm_NewGebaeude(31, town.stadt);
    GebaeudeInst* forst2 = gm_NewGebaeude(32, town.stadt);
    ASSERT_TRUE(forst && forst2);
    struct Case {
        GebaeudeInst* work;
        int diener, want;
    } cases[] = {{town.schmiede, 9, 8}, {forst, 9, 11}, {forst2, 3, 12}, {town.schmiede, 0, 0}, {nullptr, 5, 4}};
    for (const Case& c : cases) {
        m.hArbeit = gm_HandleOfGebaeude(c.work);
        m.dienerArt = uint8_t(c.diener);
        m.arbeitsTag = 7;
        EXPECT_EQ(gm_BefoerdereSpieler(&m), -1);
        EXPECT_EQ(+m.dienerArt, c.diener);     // a request: nothing changed yet
        run();
        EXPECT_EQ(+m.dienerArt, c.want) << "servant kind " << c.diener;
        EXPECT_EQ(+m.arbeitsTag, 0);
    }
    EXPECT_EQ(gm_BefoerdereSpieler(nullptr), -1);
}

TEST_F(Professions, OfficeLevels)
{
    gm_Hooks.amtStufe = [](int t) { return t == 5 ? 3 : t == 9 ? 10 : t == 7 ? 1 : 0; };
    Spieler& m = SpielerTab[town.meister];
    Spieler& v = SpielerTab[town.rivale];
    m.vater = v.id;
    v.vater = m.id;         // a loop in the records stops at the father
    struct Case {
        int amt, vaterAmt, stop, want;
    } cases[] = {{0, 0, 0, 1}, {5, 0, 0, 4}, {9, 0, 0, 11}, {9, 9, 0, 11}, {0, 5, 0, 4},
                 {0, 5, 1, 1}, {7, 5, 0, 4}, {5, 7, 0, 4}, {0, 9, 0, 11}};
    for (const Case& c : cases) {
        m.officeType = uint8_t(c.amt);
        v.officeType = uint8_t(c.vaterAmt);
        m.highestOffice = v.highestOffice = 0;
        EXPECT_EQ(gm_GetAmtStufe(town.meister, c.stop), c.want) << c.amt << " father " << c.vaterAmt;
        // The partner form reads the second office type alone.
        m.highestOffice = uint8_t(c.amt);
        v.highestOffice = uint8_t(c.vaterAmt);
        m.officeType = v.officeType = 0;
        EXPECT_EQ(gm_GetAmtStufeMitPartner(town.meister, c.stop), c.want);
        EXPECT_EQ(gm_GetAmtStufe(town.meister, 1), 1);
    }
    m.lebt = 0;
    EXPECT_EQ(gm_GetAmtStufe(town.meister, 0), 0);
    EXPECT_EQ(gm_GetAmtStufe(700, 0), 0);
    EXPECT_EQ(gm_GetAmtStufe(-1, 0), 0);
}

TEST_F(Professions, AilmentsGivenByDelta)
{
    Spieler& m = SpielerTab[town.meister];
    m.lebenMod = 1000;
    m.krankheit = 0;
    // The plague: a level below 16, 40 life per level.
    int level = 0;
    uint32_t seed = seedWhere([&] { return (level = rnd_Int(16)) > 0; });
    ASSERT_NE(seed, 0u);
    rnd_Seed(seed);
    float before = gm_GetLeben(&m);
    EXPECT_FLOAT_EQ(gm_PestInfect(&m), before - 40.0f * level);
    EXPECT_EQ(+m.krankheit, 0u);
    run();
    EXPECT_EQ(gm_GetKrankheit(&m, 1), level);
    EXPECT_EQ(+m.lebenMod, 1000 - 40 * level);
    EXPECT_EQ(gm_PestInfect(&m), 0.0f);     // already ill: nothing
    run();
    EXPECT_EQ(gm_GetKrankheit(&m, 1), level);
    EXPECT_EQ(+m.lebenMod, 1000 - 40 * level);

    // Type B with only field 5 free writes field 5's own bits.
    m.krankheit = (1u << 17) | (1u << 20) | (1u << 23);
    seed = seedWhere([&] { rnd_Int(4); return (level = rnd_Int(4)) > 0; });
    rnd_Seed(seed);
    EXPECT_EQ(gm_GainFaehigkeitB(&m), 5);
    run();
    EXPECT_EQ(gm_GetKrankheit(&m, 5), level);
    EXPECT_EQ(gm_GetKrankheit(&m, 8), 1);
    EXPECT_EQ(gm_GetKrankheit(&m, 6), 1);

    // Any new ailment: only field 9 free; 12 life per level.
    m.krankheit = 0x01FFFFF0u & ~(0xFu << 25);
    for (int f = 2; f <= 8; f++)
        ASSERT_NE(gm_GetKrankheit(&m, f), 0);
    m.lebenMod = 500;
    seed = seedWhere([&] { rnd_Int(8); return (level = rnd_Int(16)) > 0; });
    rnd_Seed(seed);
    int field = -1;
    float leben = -1;
    EXPECT_EQ(gm_PickNeueFaehigkeit(&m, &field, &leben), 1);
    EXPECT_EQ(field, 9);
    run();
    EXPECT_EQ(gm_GetKrankheit(&m, 9), level);
    EXPECT_EQ(+m.lebenMod, 500 - 12 * level);
    EXPECT_FLOAT_EQ(leben, gm_GetLeben(&m));
    // Every field taken: nothing.
    EXPECT_EQ(gm_PickNeueFaehigkeit(&m, &field, &leben), 0);
    EXPECT_EQ(field, 0);
    EXPECT_EQ(gm_GainFaehigkeitA(&m), 0);
}

TEST_F(Professions, AilmentsCuredByDelta)
{
    Spieler& m = SpielerTab[town.meister];
    m.krankheit = 3u | (2u << 4) | (4u << 25);      // plague 3, field 2, field 9
    int32_t mod = m.lebenMod;
    int first = gm_MedicusHeilung(&m);
    EXPECT_TRUE(first == 2 || first == 9) << first;
    run();
    EXPECT_EQ(gm_GetKrankheit(&m, first), 0);
    int second = gm_MedicusHeilung(&m);
    EXPECT_EQ(second, first == 2 ? 9 : 2);
    run();
    EXPECT_EQ(gm_MedicusHeilung(&m), 0);        // the plague is never cured here
    EXPECT_EQ(gm_GetKrankheit(&m, 1), 3);
    EXPECT_EQ(+m.lebenMod, mod);
    m.krankheit = 5u << 8;                       // field 3 alone
    EXPECT_EQ(gm_LoseFaehigkeitB(&m), 3);
    run();
    EXPECT_EQ(+m.krankheit, 0u);
    m.krankheit = 1u << 17;                      // field 6: not among fields 2-5
    EXPECT_EQ(gm_LoseFaehigkeitA(&m), 0);
    EXPECT_EQ(gm_LoseFaehigkeitB(&m), 6);
}

TEST_F(Professions, LifeChangesByCommand)
{
    static int32_t died;
    died = -1;
    gm_Hooks.todesEvent = [](int32_t id) { died = id; };
    Spieler& m = SpielerTab[town.meister];
    m.lebenMod = 0;
    float leben = gm_GetLeben(&m);
    EXPECT_FLOAT_EQ(gm_AddLeben(town.meister, -10), leben - 10.0f);
    run();
    EXPECT_EQ(+m.lebenMod, -10);
    // Running out is a death: the alive byte and the death event, the modifier kept.
    EXPECT_EQ(gm_AddLeben(town.meister, -100000), 0.0f);
    EXPECT_EQ(died, +m.id);
    run();
    EXPECT_EQ(+m.lebt, 0);
    EXPECT_EQ(+m.lebenMod, -10);
    EXPECT_EQ(gm_AddLeben(town.meister, 5), -1.0f);     // dead
    EXPECT_EQ(gm_AddLeben(town.stadt, 5), -1.0f);       // the town person
    EXPECT_EQ(gm_AddLeben(700, 5), -1.0f);              // a free slot
    EXPECT_EQ(gm_AddLeben(-1, 5), -1.0f);

    // An undead's end life.
    Spieler& u = SpielerTab[town.rivale];
    u.art = 20;
    u.endLeben = 50.0f;
    EXPECT_FLOAT_EQ(gm_AddLeben(town.rivale, -20), 30.0f);
    run();
    EXPECT_FLOAT_EQ(+u.endLeben, 30.0f);
    EXPECT_EQ(gm_AddLeben(town.rivale, -30), 0.0f);
    EXPECT_EQ(died, +u.id);

    // A change past 32 bits stays at the limit.
    Spieler& p = SpielerTab[town.spieler];
    p.lebenMod = INT_MAX - 5;
    gm_AddLeben(town.spieler, 100);
    run();
    EXPECT_EQ(+p.lebenMod, INT_MAX);
}

}  // namespace
