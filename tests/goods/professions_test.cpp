// Professions: codes and grades, a player's best codes, effective attributes with
// ailments, items and flags, the contest value and the work towards the next grade.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/goods/goods_fixture.h"
#include "world/gm_beruf.h"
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
    s.flags = 0;
    EXPECT_NEAR(gm_GetAttribut(&s, 0), 1.0f - 15 * 0.0333333343f, 1e-5f);
    EXPECT_NEAR(gm_GetAttribut(&s, 4), 0.5f, 1e-5f);
    EXPECT_NEAR(gm_GetAttribut(&s, 1), 1.0f, 1e-5f);
    s.flags = 1u << 10;         // attribute 4 +0.5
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

}  // namespace
