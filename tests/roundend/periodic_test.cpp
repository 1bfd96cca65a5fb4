// The standing events and the round-end upkeep: church services per church, the lease
// offer from day 8, the regulars' tables and the taverns' round accounts.
#include <cstring>
#include <string>

#include "base/random.h"
#include "base/texts.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/proto_writer.h"
#include "tests/support/command_layer.h"
#include "world/cm_building.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

class PeriodicEvents : public RoundEndTest {};

// A seed whose first rnd_Int(4) gives the wanted value.
uint32_t seedFor(int want)
{
    // The search starts at 1, so a result of 0 can only mean that no seed was found. The draw that
    // tested the seed has already been used up, so callers must seed again with the result before
    // the call under test.
    for (uint32_t s = 1; s < 1000; ++s) {
        rnd_Seed(s);
        if (rnd_Int(4) == want)
            return s;
    }
    return 0;
}

TEST_F(PeriodicEvents, EveryChurchWithoutAServiceGetsOneInTheSameCall)
{
    // Gives type 43 handlers that do nothing if it has none, so the requested events stay in the
    // pool and can be counted.
    re_KeepType(43);
    // The tiny town's smithy (category 7) is the first church; a second stands beside it.
    GebaeudeInst* second = gm_NewGebaeude(PW_G_SCHMIEDE, town.rivale);
    ASSERT_NE(second, nullptr);
    he_EnsureServices();
    re_Drain();
    ASSERT_EQ(re_Events(43).size(), 2u);
    // Both have one now: a second call asks for nothing.
    he_EnsureServices();
    re_Drain();
    // Fetched again after the second call, because re_Events returns a fresh list of pointers into
    // the pool. The list is in slot order, so the smithy's service is expected before that of the
    // second church.
    auto services = re_Events(43);
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0]->value, int32_t(town.schmiede->id));
    EXPECT_EQ(services[1]->value, int32_t(second->id));
    EXPECT_EQ(services[0]->personIndex, town.stadt);
    EXPECT_TRUE(services[0]->flags & HE_F_NETWORK);
}

TEST_F(PeriodicEvents, ATownWithoutAChurchAsksForNoService)
{
    re_KeepType(43);
    // The smithy is the town's only building of category 7, so freeing it leaves nothing that
    // wants a service.
    gm_FreeGebaeude(town.schmiede);
    he_EnsureServices();
    re_Drain();
    EXPECT_TRUE(re_Events(43).empty());
}

TEST_F(PeriodicEvents, TheLeaseIsOfferedFromDayEightForATownBuilding)
{
    re_KeepType(103);
    GebaeudeInst* plantage = gm_NewGebaeude(30, town.stadt);
    ASSERT_NE(plantage, nullptr);
    // The lease adds both fields: 1000 + 200 = 1200. With law value 2 the factor is 0.5, giving
    // 600, and the 200 is added once more to reach 800.
    gm_SetI32(plantage, HE_WIRT_EINNAHMEN, 1000);
    gm_SetI32(plantage, HE_WIRT_GAESTE, 200);
    const uint32_t seed = seedFor(0);
    ASSERT_NE(seed, 0u);

    Jetzt.tag = 7;
    // The same seed is set before each call, so the draw is 0 every time and only the day, or an
    // offer already standing, can decide the outcome.
    rnd_Seed(seed);
    he_OfferLease();
    re_Drain();
    EXPECT_TRUE(re_Events(103).empty()) << "nothing before day 8";

    Jetzt.tag = 8;
    rnd_Seed(seed);
    he_OfferLease();
    re_Drain();
    auto offers = re_Events(103);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0]->value, int32_t(plantage->id));
    EXPECT_EQ(he_DataWord(offers[0], 0), int32_t(plantage->id));
    // Law value 2: 200 + trunc(((5 - 2) x 0.1 + 0.7) x 0.5 x 1200).
    EXPECT_EQ(he_DataWord(offers[0], 1), 800);

    // One lives: no second offer.
    rnd_Seed(seed);
    he_OfferLease();
    re_Drain();
    EXPECT_EQ(re_Events(103).size(), 1u);
}

TEST_F(PeriodicEvents, NoLeaseWithoutATownBuildingOrOnThreeDrawsInFour)
{
    re_KeepType(103);
    Jetzt.tag = 8;
    // The draw is the favourable one here, so the missing building alone explains the empty
    // result. Below it is the other way round: the building stands and the draw is 1.
    rnd_Seed(seedFor(0));
    he_OfferLease();
    re_Drain();
    EXPECT_TRUE(re_Events(103).empty()) << "the town owns none of 30, 31, 32";

    ASSERT_NE(gm_NewGebaeude(31, town.stadt), nullptr);
    rnd_Seed(seedFor(1));
    he_OfferLease();
    re_Drain();
    EXPECT_TRUE(re_Events(103).empty()) << "the draw was not 0";
}

TEST_F(PeriodicEvents, TheLeaseFallsBackToTheBuildingValue)
{
    GebaeudeInst g{};
    // A negative income is not clamped: with no guests and law value 2 the amount is 0.5 x -500 =
    // -250. Law value 5 brings the factor down to 0.7 x 0.5 = 0.35.
    gm_SetI32(&g, HE_WIRT_EINNAHMEN, -500);
    gm_SetI32(&g, HE_WIRT_GAESTE, 0);
    EXPECT_EQ(he_LeaseAmount(&g, 2), -250);
    gm_SetI32(&g, HE_WIRT_EINNAHMEN, 1001);
    EXPECT_EQ(he_LeaseAmount(&g, 5), 350) << "0.35 x 1001 truncated";
}

TEST_F(PeriodicEvents, ADeadRegularLeavesTheTableAndTheOthersStay)
{
    ObjektInst* table = nullptr;
    GebaeudeInst* tavern = re_Tavern(town.stadt, &table, nullptr);
    ASSERT_TRUE(tavern && table);
    const uint16_t dead = gm_NewSpieler(4, -1, -1, 50, nullptr, 0, 0, 0);
    const uint16_t lifeless = gm_NewSpieler(4, -1, -1, 50, nullptr, 0, 0, 0);
    // A person counts as gone in two ways, by the kind GM_KIND_TOT or by lebt being 0, and each
    // must free the seat on its own. Seat 2 keeps the -1 that re_Tavern wrote.
    SpielerTab[dead].art = GM_KIND_TOT;
    SpielerTab[lifeless].lebt = 0;
    gm_SetI32(table, cm_StammtischPlatz[0], SpielerTab[town.rivale].id);
    gm_SetI32(table, cm_StammtischPlatz[1], SpielerTab[dead].id);
    gm_SetI32(table, cm_StammtischPlatz[3], SpielerTab[lifeless].id);
    // The commands are counted as well as the seats, since a needless leave for an empty seat
    // would not show in the table's final state.
    re_StartNoting();
    he_ClearRegularsTables();
    re_Drain();
    int leaves = 0;
    for (const cm_Command& r : re_StopNoting())
        leaves += r.type == CM_STAMMTISCH;
    EXPECT_EQ(leaves, 2) << "one leave for each empty-lived seat, none for -1 or the living";
    EXPECT_EQ(gm_GetI32(table, cm_StammtischPlatz[0]), int32_t(SpielerTab[town.rivale].id));
    EXPECT_EQ(gm_GetI32(table, cm_StammtischPlatz[1]), -1);
    EXPECT_EQ(gm_GetI32(table, cm_StammtischPlatz[2]), -1);
    EXPECT_EQ(gm_GetI32(table, cm_StammtischPlatz[3]), -1);
}

TEST_F(PeriodicEvents, AnOldDarkCornerIsCleared)
{
    ObjektInst* corner = nullptr;
    GebaeudeInst* tavern = re_Tavern(town.stadt, nullptr, &corner);
    ASSERT_TRUE(tavern && corner);
    gm_SetI32(corner, cm_DunkleEckeAngebot[0], 777);
    gm_SetI32(corner, CM_DUNKLE_ECKE_TAG, 5);
    Jetzt.tag = 6;
    he_ClearDarkCorners();
    re_Drain();
    EXPECT_EQ(gm_GetI32(corner, cm_DunkleEckeAngebot[0]), 777) << "a day old: kept";
    // The corner is marked with day 5, so it is now two days old, the first age at which the offer
    // is cleared.
    Jetzt.tag = 7;
    he_ClearDarkCorners();
    re_Drain();
    EXPECT_EQ(gm_GetI32(corner, cm_DunkleEckeAngebot[0]), -1);
}

struct AccountCase {
    int served;
    int text;
    bool voice;
};

TEST_F(PeriodicEvents, AHumansTavernHearsHowItsGuestsWereServed)
{
    // The text table and its ready flag are global; the old flag is kept here and put back at the
    // end, and the two texts are set to null again.
    const int ready = txt_Ready;
    txt_Ready = 1;
    txt_Text[6305] = "Schlecht bedient";
    txt_Text[6306] = "Gut bedient";
    // The two cases sit on either side of the limit with ten guests: 4 served is under half and
    // brings the bad text with a voice, while 5 served, exactly half, already counts as good.
    for (const AccountCase c : {AccountCase{4, 6305, true}, AccountCase{5, 6306, false}}) {
        SCOPED_TRACE(c.text);
        // Removes the message box of the previous case, so that exactly one is expected each time.
        he_FreeAll();
        GebaeudeInst* tavern = re_Tavern(town.spieler, nullptr, nullptr);
        ASSERT_NE(tavern, nullptr);
        gm_SetI32(tavern, HE_WIRT_EINNAHMEN, 640);
        uint8_t* b = reinterpret_cast<uint8_t*>(tavern);
        // The guest counts are written as single bytes here, while the lease tests write a 32-bit
        // value at the same offset. The 32-bit read further down therefore covers more than the
        // first count.
        b[HE_WIRT_GAESTE] = 10;
        b[HE_WIRT_BEDIENT] = uint8_t(c.served);
        he_TavernAccounts();
        re_Drain();
        auto boxes = re_Events(HE_MESSAGEBOX);
        ASSERT_EQ(boxes.size(), 1u);
        ASSERT_NE(boxes[0]->text, nullptr);
        // Built from the stored length, so the check does not depend on a terminating zero.
        const std::string text(boxes[0]->text, size_t(boxes[0]->textLen));
        EXPECT_NE(text.find(c.text == 6305 ? "Schlecht" : "Gut"), std::string::npos);
        EXPECT_EQ(text.find("_NACHRICHTEN_HS_82") != std::string::npos, c.voice);
        EXPECT_EQ(gm_GetI32(tavern, HE_WIRT_LETZTE), 640);
        EXPECT_EQ(gm_GetI32(tavern, HE_WIRT_EINNAHMEN), 0);
        EXPECT_EQ(gm_GetI32(tavern, HE_WIRT_GAESTE), 0) << "both guest counts";
        // Otherwise the next case would have two taverns to account for.
        gm_FreeGebaeude(tavern);
    }
    txt_Text[6305] = txt_Text[6306] = nullptr;
    txt_Ready = ready;
}

TEST_F(PeriodicEvents, RoundStartEventsReplaceTheirPredecessors)
{
    for (int t : {58, 59, 115, 166})
        re_KeepType(t);
    for (int round = 0; round < 2; ++round) {
        he_StartSimPersonal();
        he_StartMarktSupervisor();
        he_StartEvent166();
        he_StartEvent115();
        // Drained in each round, so the first round's events exist when the second round has to
        // replace them.
        re_Drain();
    }
    EXPECT_EQ(re_Events(58).size(), 2u) << "the staff supervisor is not replaced";
    EXPECT_EQ(re_Events(59).size(), 1u);
    EXPECT_EQ(re_Events(115).size(), 1u);
    EXPECT_EQ(re_Events(166).size(), 1u);
    EXPECT_EQ(re_Events(115)[0]->personIndex, town.stadt);
    EXPECT_TRUE(re_Events(59)[0]->flags & HE_F_LOCAL);
}

}  // namespace
