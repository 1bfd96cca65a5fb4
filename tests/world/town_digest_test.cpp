// Two models that run the round update of the markets end with equal digests, also when
// one of them priced goods for display first; a changed market row shows in the digest.
#include "tests/world/town_fixture.h"

#include "base/random.h"
#include "world/cm_exec.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_modell.h"

namespace {

class TownDigest : public TownTest {};

void stadt(TinyTown* t)
{
    ASSERT_TRUE(tt_Build(t, 4321));
    std::memset(CityTab, 0, sizeof CityTab);
    std::snprintf(CityTab[0].name, 32, "Hafen");
    std::snprintf(CityTab[1].name, 32, "Nord");
    CityTab[0].waehrung = PW_GELD;
    for (int i = 0; i < 10; i++) {
        CityTab[1].einwohner[i][0] = 1400 + 5 * i;
        CityTab[1].einwohner[i][1] = 1000 + 300 * i;
    }
    gm_InitMaerkte();
    gm_InitStadtMarkt(0);
    gm_InitStadtMarkt(1);
    for (MarktZeile& z : Maerkte[0].zeile)
        z.aktiv = 1;
}

void runde()
{
    rnd_Seed(99);
    for (int d = 0; d < 3; d++) {
        Jetzt.tag = 4 + d;
        gm_UpdateAlleMaerkte();
        for (int i = 0; i < 8; i++)
            cmt_Step();
    }
}

TEST_F(TownDigest, RoundUpdateEndsEqualAlsoAfterDisplayPricing)
{
    stadt(&town);
    uint64_t start = gm_Digest();
    // The command layer is one per process: the second model starts from its state at start.
    int32_t holders[3];
    cm_GetPlaceholders(holders);
    runde();
    uint64_t a = gm_Digest();
    EXPECT_NE(a, start);

    GmModell* zweites = gm_NewModell();
    ASSERT_NE(zweites, nullptr);
    gm_SwapModell(zweites);
    TinyTown t2;
    cm_SetPlaceholders(holders);
    stadt(&t2);
    EXPECT_EQ(gm_Digest(), start);
    // Tooltips and screens price goods at any percentage before the round ends.
    for (int p = 0; p < GM_MAX_OBJPROT; p++) {
        eval_ObjektPreis2Credits(p, 37);
        eval_GetPreis(p, 0);
        eval_GetPreis(p, 1);
    }
    eval_MarktAngebot(468);
    runde();
    EXPECT_EQ(gm_Digest(), a);
    Maerkte[1].zeile[5].preis += 1.0f;
    EXPECT_NE(gm_Digest(), a);
    Maerkte[1].zeile[5].preis -= 1.0f;
    gm_SwapModell(zweites);
    EXPECT_EQ(gm_Digest(), a);
    EXPECT_STREQ(CityTab[1].name, "Nord");
    gm_FreeModell(zweites);
}

} // namespace
