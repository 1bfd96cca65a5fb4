// The master letter: which screen a building shows, the hiring offer, the switches
// and the wage on leaving.
#include <gtest/gtest.h>

#include <vector>

#include "ai/hp_prod_settings.h"
#include "politics/office_meisterbrief.h"
#include "tests/support/proto_writer.h"
#include "tests/workshop/ws_env.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

namespace {

using MasterLetter = WsEnv;

// Exercises the master letter's functions on the workshop town: the kind of screen, the hiring
// request, the switches, the wage and the product settings. The request functions return a
// negative value when they send nothing. Otherwise the test calls step() and only then looks at
// the model or at the number of events. The price and share functions act at once and need no
// step.
TEST_F(MasterLetter, CategoryNineHasNoMaster)
{
    GebaeudeInst* g = gm_NewGebaeude(WS_KAT9, town.spieler);
    ASSERT_TRUE(g);
    EXPECT_EQ(office_MeisterbriefKind(g, nullptr), OFFICE_MB_KEINER);
    EXPECT_EQ(office_MeisterbriefKind(town.schmiede, nullptr), OFFICE_MB_NONE) << "not the player's";
}

TEST_F(MasterLetter, AnOwnerOfTheTradeMayRunItAndOneHiringIsSent)
{
    const GebaeudeProt* p = gm_GebProt(town.werkstatt->prot);
    ASSERT_TRUE(p && p->meisterCode[0]);
    Spieler* master = nullptr;
    // With profession 0 the player does not match the workshop's master code, so the letter offers
    // a hiring. With the first master code it offers the player's own mastership, and no master is
    // handed back.
    SpielerTab[town.spieler].beruf = 0;
    EXPECT_EQ(office_MeisterbriefKind(town.werkstatt, &master), OFFICE_MB_HIRE);
    SpielerTab[town.spieler].beruf = p->meisterCode[0];
    EXPECT_EQ(office_MeisterbriefKind(town.werkstatt, &master), OFFICE_MB_SELF);
    EXPECT_FALSE(master);
    ASSERT_GE(office_RequestMeister(town.werkstatt, -1), 0);
    step();
    EXPECT_EQ(count(7), 1);
    // The pending search blocks the second request, so the count of 7 stays at one even after
    // another step.
    EXPECT_EQ(office_RequestMeister(town.werkstatt, -1), -1) << "a second click while one is pending sends none";
    step();
    EXPECT_EQ(count(7), 1);
    // The player still has the matching profession here, so a running search takes precedence over
    // the player's own mastership.
    EXPECT_EQ(office_MeisterbriefKind(town.werkstatt, nullptr), OFFICE_MB_SUCHE);
}

TEST_F(MasterLetter, SwitchesAndTheWageOnLeaving)
{
    GebaeudeInst* five = gm_NewGebaeude(WS_KAT5, town.spieler);
    ASSERT_TRUE(five);
    // The number of switches depends on the building: one in category five, four in this workshop.
    EXPECT_EQ(office_MeisterSwitchCount(five), 1);
    EXPECT_EQ(office_MeisterSwitchCount(town.werkstatt), 4);
    Spieler& m = SpielerTab[town.meister];
    m.status = 0;
    GebaeudeInst* b = town.werkstatt;
    // Bit 0x10 lies just above the four switch bits and shows whether a switch disturbs its
    // neighbours.
    b->flagWort = 0x10;
    // Each switch goes to the master's word and the building's copy alike.
    const struct {
        // Switch i is bit 1 << i, and the cases build on each other in this order: 0 on gives 0x1,
        // 3 on gives 0x9, 0 off leaves 0x8, 3 off leaves 0x0.
        int i;
        bool on;
        uint32_t want;
    } cases[] = {{0, true, 0x1}, {3, true, 0x9}, {0, false, 0x8}, {3, false, 0x0}};
    for (const auto& c : cases) {
        ASSERT_GE(office_SetMeisterSwitch(b, &m, c.i, c.on), 0);
        step();
        EXPECT_EQ(m.status & 0xF, c.want) << c.i << " " << c.on;
        EXPECT_EQ(b->flagWort & 0xF, c.want) << "the building's copy";
        EXPECT_EQ(b->flagWort & 0x10, 0x10u) << "the other bits stay";
    }
    EXPECT_EQ(office_SetMeisterSwitch(nullptr, &m, 0, true), -1);
    // Valid switches run from 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(office_SetMeisterSwitch(b, &m, 4, true), -1) << "four switches";
    // Leaving without touching the wage changes the account by 0.
    const int32_t credits = office_MeisterWageCredits(town.werkstatt);
    // The stored wage is set to the converted credits, so that leaving with the same credits finds
    // no difference.
    town.werkstatt->wert57 = eval_Credits2Geld(credits, init_StadtIndex);
    const int32_t account = m.plan[1];
    ASSERT_GE(office_LeaveMeisterSettings(town.werkstatt, &m, credits), 0);
    step();
    // The unary plus hands the macro a plain value instead of a reference to the field.
    EXPECT_EQ(+m.plan[1], account);
    ASSERT_GE(office_LeaveMeisterSettings(town.werkstatt, &m, credits + 1000), 0);
    step();
    // Only the difference between the new and the old wage is booked on the account, not the whole
    // new wage.
    EXPECT_EQ(m.plan[1] - account, town.werkstatt->wert57 - eval_Credits2Geld(credits, init_StadtIndex));
}

// The price slider's per cent become the factor; a share moved keeps the total at 100
// and leaves a locked product's share alone.
TEST_F(MasterLetter, ThePriceSliderAndTheProductShares)
{
    GebaeudeInst* b = town.werkstatt;
    ASSERT_TRUE(hp_AddProdSetting(b)) << "the joinery's prototype has a product row";
    hp_RefreshProducts(b);
    office_SetMeisterPrice(b, 120);
    EXPECT_FLOAT_EQ(hp_GetPriceFactor(b), 1.2f);
    office_SetMeisterPrice(b, 151);
    // The value is ignored, not clamped: 151 leaves the factor at 1.2 and does not make it 1.5.
    EXPECT_FLOAT_EQ(hp_GetPriceFactor(b), 1.2f) << "outside 50..150";
    const HpSlot* slots = hp_FindProdSetting(b->id);
    std::vector<int> goods;
    // Slots with goods 0 are empty and are skipped.
    for (int i = 0; i < HP_SLOTS; ++i)
        if (slots[i].goods != 0)
            goods.push_back(slots[i].goods);
    // Three products are needed: one to move, one to lock and at least one free to even out the
    // total.
    ASSERT_GE(goods.size(), 3u);
    auto total = [&] {
        int t = 0;
        for (int g : goods)
            t += office_ProductShare(b, g);
        return t;
    };
    EXPECT_EQ(total(), 100);
    // Setting the share it already has reports false, so a caller can tell that nothing changed.
    EXPECT_FALSE(office_SetProductShare(b, goods[0], office_ProductShare(b, goods[0]))) << "unchanged";
    office_ToggleProductLock(b, goods[2]);
    const int locked = office_ProductShare(b, goods[2]);
    // Whatever goods[0] gains must come from products other than goods[2], which is locked; the
    // total stays at 100.
    EXPECT_TRUE(office_SetProductShare(b, goods[0], office_ProductShare(b, goods[0]) + 10));
    EXPECT_EQ(total(), 100);
    EXPECT_EQ(office_ProductShare(b, goods[2]), locked);
    hp_FreeProdSettings();
}

}  // namespace
