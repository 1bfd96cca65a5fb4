// The state digest: equal for equal models, different after one changed field.
#include "tests/world/model_fixture.h"

#include "tests/support/proto_writer.h"
#include "world/gm_digest.h"
#include "world/gm_modell.h"

namespace {

class DigestTest : public ModelTest {};

// The same calls after the tiny town, as a command stream would make them.
void spiele(const TinyTown& t)
{
    gm_AddObjekt(SpielerTab[t.spieler].id, PW_GELD, 75);
    gm_SubObjekt(SpielerTab[t.rivale].id, PW_GELD, 30);
    gm_NewSpieler(USED_PLAYER, SpielerTab[t.meister].id, SpielerTab[t.rivale].id, 0, nullptr, 0, 0, 2);
    gm_NewGebaeude(PW_G_HAUS, t.stadt);
    gm_SetBesitzer(t.werkstatt, t.rivale, t.rivale);
    gm_NewObjekt(t.schmiede->id, PW_KARREN_GROSS, 1);
}

TEST_F(DigestTest, SameSeedAndCallsGiveTheSameDigest)
{
    spiele(town);
    uint64_t a = gm_Digest();
    ASSERT_TRUE(tt_Build(&town, 1234));
    spiele(town);
    EXPECT_EQ(gm_Digest(), a);

    // One changed field.
    ObjektInst* geld = gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_GELD);
    geld->menge++;
    EXPECT_NE(gm_Digest(), a);
    geld->menge--;
    EXPECT_EQ(gm_Digest(), a);
    SpielerBeziehung2[3][700] = 1;
    EXPECT_NE(gm_Digest(), a);
    SpielerBeziehung2[3][700] = 0;
    town.markt->zustand = 99;
    EXPECT_NE(gm_Digest(), a);
    town.markt->zustand = 100;

    // Presentation handles differ between machines and are left out.
    town.markt->hNode = 77;
    town.karren->hFigur = 5;
    sp(town.spieler).hFigur = 9;
    sp(town.rivale).kopfIcon = 1601;    // from this machine's figures and name list
    EXPECT_EQ(gm_Digest(), a);

    // Another seed gives another town.
    ASSERT_TRUE(tt_Build(&town, 1235));
    spiele(town);
    EXPECT_NE(gm_Digest(), a);
}

TEST_F(DigestTest, TwoModelsSideBySide)
{
    spiele(town);
    uint64_t a = gm_Digest();
    GmModell* zweites = gm_NewModell();
    ASSERT_NE(zweites, nullptr);
    gm_SwapModell(zweites);
    EXPECT_EQ(AnzahlObjekte, 0);
    EXPECT_EQ(gm_FindGebaeude(1, GM_GFIND_ANY), nullptr);
    EXPECT_EQ(gm_GetSpieler(1), nullptr);
    // The second model: the same town plus a plantation built and torn down again.
    TinyTown t2;
    ASSERT_TRUE(tt_Build(&t2, 1234));
    GebaeudeInst* plantage = gm_NewGebaeude(30, t2.stadt);
    ASSERT_NE(gm_GetPflanzenKarte(plantage), nullptr);
    spiele(t2);
    gm_FreeGebaeude(plantage);
    EXPECT_NE(gm_Digest(), a);      // the plantation took an identifier
    uint64_t b = gm_Digest();
    gm_SwapModell(zweites);
    EXPECT_EQ(gm_Digest(), a);
    gm_SwapModell(zweites);
    EXPECT_EQ(gm_Digest(), b);
    gm_SwapModell(zweites);
    gm_FreeModell(zweites);
    EXPECT_EQ(gm_Digest(), a);
}

} // namespace
