// The state digest: equal for equal models, different after one changed field.
#include "tests/world/model_fixture.h"

#include "tests/support/proto_writer.h"
#include "world/gm_digest.h"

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
    EXPECT_EQ(gm_Digest(), a);

    // Another seed gives another town.
    ASSERT_TRUE(tt_Build(&town, 1235));
    spiele(town);
    EXPECT_NE(gm_Digest(), a);
}

} // namespace
