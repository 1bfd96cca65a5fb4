// The combat records through the program's install: the weapon lookups on a person's
// objects, free cells on a small super map, sides and rights, the damage draw, the
// order records, and commands 80 and 82 as peers send them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cutscenes/cut_random.h"
#include "cutscenes/kampf_labels.h"
#include "cutscenes/kampf_records.h"
#include "hud/kampf_hud_hooks.h"
#include "tests/cutscenes/cut_fixture.h"
#include "tests/cutscenes/kampf_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/exec/ex_events.h"
#include "world/gm_gebaeude.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/cut_command_hooks.h"

namespace {

enum : int { HOLZ = PW_HOLZ };

class KampfRecords : public CutTest {
protected:
    ProtoFiles protos() const override { return kampf_WeaponProtos(); }
    void SetUp() override
    {
        CutTest::SetUp();
        kampf_ClearRecords();
        human = &SpielerTab[town.spieler];
        other = &SpielerTab[town.rivale];
        smith = &SpielerTab[town.meister];
    }
    void TearDown() override
    {
        kampf_ClearRecords();
        kampf_FightId = -1;
        kampf_DebugSwitch = false;
        cut_Running = nullptr;
        cm_ClearSenderPersons();
        CutTest::TearDown();
    }
    // Only these objects in his list, in this order.
    static void carry(Spieler* s, std::vector<std::pair<int, int32_t>> objects)
    {
        gm_FreeObjektListe(gm_ListOf(s));
        for (auto [prot, amount] : objects)
            ASSERT_NE(gm_NewObjekt(s->id, prot, amount), nullptr);
    }
    // A fighter slot holding a copy of the person under the leader.
    static KampfFighter* enlist(int slot, const Spieler* s, Spieler* leader)
    {
        KampfFighter& f = kampf_Fighters[slot];
        f.sp = *s;
        f.leader = leader;
        return &f;
    }
    // A running fight between the player (attackers, the master) and the rival.
    Cut* startFight()
    {
        Cut c = request(3, {human->id, other->id});
        c.master = human->id;
        EXPECT_EQ(create(c), CM_SUCCESS);
        Cut* q = cut_FindCut(1);
        kampf_FightId = q->id;
        cut_Running = q;
        cut_ResetDecisions(q);
        gm_SetI32(human, SP_CUTSCENE, q->id);
        return q;
    }
    Spieler* human = nullptr;
    Spieler* other = nullptr;
    Spieler* smith = nullptr;
};

TEST_F(KampfRecords, TheFirstWeaponDecidesAndAShotWithoutChargesIsBareHands)
{
    struct Case {
        std::vector<std::pair<int, int32_t>> objects;
        uint32_t fights, any;
        bool object;
    } cases[] = {
        {{}, 0, 0, false},
        {{{350, 0}, {342, 1}}, 0, 350, false},      // never looks past the first weapon
        {{{342, 1}, {350, 0}}, 342, 342, true},
        {{{HOLZ, 3}, {372, 2}}, 372, 372, true},    // other goods are passed over
        {{{374, 0}}, 0, 374, false},
        {{{352, -1}}, 0, 352, false},
        {{{340, 0}}, 340, 340, true},               // a blade needs no charges
    };
    for (const Case& c : cases) {
        carry(human, c.objects);
        EXPECT_EQ(kampf_GetWaffe(human)->prot, c.fights) << c.any;
        EXPECT_EQ(kampf_GetAnyWaffe(human)->prot, c.any);
        EXPECT_EQ(kampf_GetWaffenObjekt(human) != nullptr, c.object) << c.any;
    }
    // Bare hands are the last row; a prototype without a row is no weapon.
    EXPECT_EQ(kampf_FindWaffe(0), &kampf_Waffen[KAMPF_WAFFEN - 1]);
    EXPECT_EQ(kampf_FindWaffe(341), nullptr);
    EXPECT_EQ(kampf_FindWaffe(366)->schadenMax, 10);
    // The tooltips read the row's kind.
    ASSERT_NE(kampf_HudHooks.weaponType, nullptr);
    for (auto [prot, kind] : {std::pair{342, 0}, {350, 1}, {374, 2}, {341, -1}, {0, -1}})
        EXPECT_EQ(kampf_HudHooks.weaponType(prot), kind) << prot;
    // Strength: life ratio x attribute 3 x the factor of the weapon he fights with.
    carry(human, {{350, 0}, {344, 1}});
    const float bare = kampf_GetStaerke(human);
    carry(human, {{344, 1}});
    EXPECT_FLOAT_EQ(kampf_GetStaerke(human), bare / 0.3f);
}

TEST_F(KampfRecords, SellingWeaponsRemovesEveryWeaponAndNothingElse)
{
    carry(human, {{340, 1}, {HOLZ, 3}, {352, 15}});
    kampf_SellWaffen(human);
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    std::vector<int> left;
    for (ObjektInst* o = gm_FirstObjekt(human); o; o = gm_NextObjekt(o))
        left.push_back(o->prot);
    EXPECT_EQ(left, std::vector<int>{HOLZ});
}

// The plunder of a won fight: a share of the loser's cash (counted up to 640,000) and
// most of each stack of his storage, moved by commands; its value is money and goods,
// and it is added to the winner's loot statistic.
TEST_F(KampfRecords, ThePlunderTakesAShareOfTheCashAndMostOfEachStack)
{
    GebaeudeInst* lost = town.schmiede;
    GebaeudeInst* won = town.werkstatt;
    auto room = [](GebaeudeInst* g, int prot) {
        ObjektInst* r = gm_FindInBaum(gm_FirstObjekt(g), prot);
        return r ? r : gm_AllocRaum(g, prot);
    };
    ObjektInst* from = room(lost, PW_LAGER);
    ObjektInst* into = room(won, PW_LAGERFLAECHE);
    ASSERT_TRUE(from && into);
    const int32_t fromId = from->id, intoId = into->id;
    into->menge = 3;    // room for 80 of each goods
    // The town's money is the standard set's coin.
    ASSERT_LT(eval_CurrentMarket(), INIT_STAEDTE);
    const int32_t coin = CityTab[eval_CurrentMarket()].waehrung;
    CityTab[eval_CurrentMarket()].waehrung = PW_GELD;
    // A winner's room without free slots takes nothing, and its value counts nothing.
    const struct {
        int32_t cash;
        bool goods;
        uint8_t slots;
    } cases[] = {{100000, true, 4}, {1000000, false, 4}, {100000, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cash << " " << int(c.slots));
        gm_SetU8(gm_GetObjekt(intoId), OBJ_LAGER_A, c.slots);
        gm_FreeObjektListe(gm_ListOf(other));
        gm_AddObjekt(other->id, PW_GELD, c.cash);
        ASSERT_EQ(eval_GetGeld(other), c.cash);
        gm_FreeObjektListe(gm_ListOf(gm_GetObjekt(fromId)));
        gm_FreeObjektListe(gm_ListOf(gm_GetObjekt(intoId)));
        const std::vector<std::pair<int, int32_t>> stacks = {{HOLZ, 50}, {PW_BRETT, 1}};
        if (c.goods) {
            for (auto [prot, amount] : stacks)
                ASSERT_NE(gm_NewObjekt(fromId, prot, amount + 1), nullptr);    // and the display unit
        }
        const int32_t mine = eval_GetGeld(human);
        const SpielerExtra* stats = gm_GetSpielerExtra(human);
        ASSERT_NE(stats, nullptr);
        const int32_t looted = gm_GetI32(stats, SPX_BEUTE);
        cut_randseed(7);
        const int32_t value = kampf_Beute(lost, won, human, other);
        // The winner's loot statistic grows by the value at once, before any command runs.
        EXPECT_EQ(gm_GetI32(stats, SPX_BEUTE) - looted, value);
        for (int i = 0; i < 6; ++i)
            cmt_Step();
        const int32_t paid = c.cash - eval_GetGeld(other);
        EXPECT_EQ(eval_GetGeld(human) - mine, paid);
        const int32_t counted = c.cash < 640000 ? c.cash : 640000;
        EXPECT_GE(paid, int32_t(0.07 * counted));
        EXPECT_LE(paid, int32_t(0.1191 * counted));
        float goods = 0;
        for (auto [prot, amount] : stacks) {
            int32_t moved = 0;
            for (ObjektInst* o = gm_FirstChild(gm_GetObjekt(intoId)); o; o = gm_NextObjekt(o))
                moved += o->prot == prot ? gm_GetUpgradeLevel(gm_GetObjekt(intoId), o) : 0;
            if (!c.goods || !c.slots) {
                EXPECT_EQ(moved, 0);
                continue;
            }
            EXPECT_GE(moved, amount * 80 / 100 > 0 ? amount * 80 / 100 : 1) << prot;
            EXPECT_LE(moved, amount * 99 / 100 > 0 ? amount * 99 / 100 : 1) << prot;
            goods += eval_GetPreis(prot, eval_CurrentMarket()) * float(moved);
        }
        EXPECT_NEAR(value, paid + int32_t(goods), 2);
    }
    CityTab[eval_CurrentMarket()].waehrung = coin;
}

// A 6 x 6 super map of the current universe: 1 walkable, 0 and 13 not.
class KampfCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        was_ = d3_Universe;
        d3_Universe = &d3_Universes[0];
        wasMap_ = d3_Universe->superMap;
        entries_.assign(6 * 6 * D3SM_WORDS, 0);
        map_ = D3SuperMap{};
        map_.size = 6;
        map_.entries = entries_.data();
        d3_Universe->superMap = &map_;
    }
    void TearDown() override
    {
        d3_Universe->superMap = wasMap_;
        d3_Universe = was_;
    }
    void set(int column, int row, int32_t k) { entries_[(row * 6 + column) * D3SM_WORDS] = k; }
    D3Universe* was_ = nullptr;
    D3SuperMap* wasMap_ = nullptr;
    D3SuperMap map_{};
    std::vector<int32_t> entries_;
};

TEST_F(KampfCells, TheFreeCellIsTheFirstOfTheNearestRingRowByRow)
{
    set(2, 2, 1);
    int c = -1, r = -1;
    ASSERT_TRUE(kampf_FindFreeCell(2, 2, &c, &r));      // a free cell is its own answer
    EXPECT_EQ(c * 10 + r, 22);
    set(2, 2, D3SM_BORDER);
    EXPECT_FALSE(kampf_IsFreeCell(2, 2));
    EXPECT_FALSE(kampf_FindFreeCell(2, 2, &c, &r));     // nothing free anywhere
    struct Case {
        std::vector<std::pair<int, int>> free;
        int found;      // column x 10 + row
    } cases[] = {
        {{{3, 2}, {2, 3}, {1, 2}}, 12},         // ring 1: the lowest row first, then the lowest column
        {{{3, 2}, {2, 3}}, 32},
        {{{2, 0}, {3, 3}}, 20},                 // ring 2, row 0 before row 3
        {{{0, 4}, {4, 4}}, 4},                  // same row: the lower column
        {{{5, 5}}, 55},                         // ring 6
    };
    for (const Case& k : cases) {
        std::fill(entries_.begin(), entries_.end(), 0);
        for (auto [x, y] : k.free)
            set(x, y, 1);
        ASSERT_TRUE(kampf_FindFreeCell(2, 2, &c, &r)) << k.found;
        EXPECT_EQ(c * 10 + r, k.found);
    }
    // Cells off the map are never free; a search from outside still finds the map.
    EXPECT_FALSE(kampf_IsFreeCell(-1, 0));
    EXPECT_FALSE(kampf_IsFreeCell(6, 5));
    ASSERT_TRUE(kampf_FindFreeCell(8, 5, &c, &r));
    EXPECT_EQ(c * 10 + r, 55);
    d3_Universe->superMap = nullptr;
    EXPECT_FALSE(kampf_FindFreeCell(5, 5, &c, &r));
}

TEST_F(KampfRecords, FightersOfOneLeaderAreNeverEnemiesAndOnlyTheirLeaderCommandsThem)
{
    Spieler guard = *smith, robber = *smith;
    guard.art = 11;
    robber.art = 5;
    KampfFighter* a = enlist(0, &guard, human);
    KampfFighter* b = enlist(1, &robber, human);
    KampfFighter* c = enlist(2, other, other);
    EXPECT_FALSE(kampf_IsEnemy(a, b));
    EXPECT_FALSE(kampf_IsEnemy(a, a));
    EXPECT_TRUE(kampf_IsEnemy(a, c));
    EXPECT_TRUE(kampf_IsEnemy(c, b));
    EXPECT_EQ(kampf_GetRechte(human->index, a), uint32_t(KAMPF_RECHT_BEFEHL));
    EXPECT_EQ(kampf_GetRechte(human->index, c), 0u);
    kampf_DebugSwitch = true;
    EXPECT_EQ(kampf_GetRechte(human->index, c), uint32_t(KAMPF_RECHT_BEFEHL));
    // Found by the real person's id; out of the fight or just poisoned: not standing.
    EXPECT_EQ(kampf_GetFighter(other->id), c);
    EXPECT_TRUE(kampf_IsStanding(c));
    for (uint8_t out : {KAMPF_AUSSER_GEFECHT, KAMPF_VERGIFTET}) {
        c->sp.lebt = out;
        EXPECT_FALSE(kampf_IsStanding(c));
    }
    c->sp.index = GM_NO_SPIELER;
    EXPECT_EQ(kampf_GetFighter(other->id), nullptr);
    // The side kind of a building: guards, robbers, thieves; anything else counts as guards.
    GebaeudeInst building{};
    for (auto [prot, kind] : {std::pair{60, 0}, {61, 1}, {62, 2}, {PW_G_SCHMIEDE, 0}}) {
        building.prot = uint8_t(prot);
        EXPECT_EQ(kampf_GetParteiTyp(&building), kind) << prot;
    }
    EXPECT_EQ(kampf_GetParteiTyp(nullptr), 0);
}

TEST_F(KampfRecords, TheDamageDrawNeverReachesTheGreatestValue)
{
    cut_randseed(7);
    for (const KampfWaffe& w : kampf_Waffen) {
        bool least = false;
        for (int i = 0; i < 400; ++i) {
            const int32_t p = kampf_DrawProzent(&w);
            ASSERT_GE(p, w.schadenMin) << w.prot;
            ASSERT_LT(p, w.schadenMax) << w.prot;
            least |= p == w.schadenMin;
        }
        EXPECT_TRUE(least) << w.prot;
    }
    KampfWaffe flat = kampf_Waffen[0];
    flat.schadenMin = flat.schadenMax = 12;
    const uint32_t state = cut_getrandseed();
    EXPECT_EQ(kampf_DrawProzent(&flat), 12);
    EXPECT_EQ(cut_getrandseed(), state);        // a range of 0 draws nothing
}

TEST_F(KampfRecords, AFighterKeepsOneOrderRecordAndASeventeenthFindsNoRoom)
{
    Cut* q = startFight();
    CutDecision* d = &cut_Decisions[1];
    for (int n = 0; n < KAMPF_BEFEHLE; ++n)     // the reset left every record free
        ASSERT_EQ(kampf_Befehl(d, n)->fighter, -1);
    std::memset(kampf_Befehl(d, 0), 0x55, sizeof(KampfBefehl));
    kampf_Befehl(d, 0)->fighter = -1;
    KampfBefehl* b = kampf_GetFighterEntry(d, 900);
    ASSERT_EQ(b, kampf_Befehl(d, 0));
    EXPECT_EQ(b->fighter, 900);
    EXPECT_EQ(b->art, 0);                       // cleared
    EXPECT_EQ(b->opferLeben, 0);
    EXPECT_EQ(kampf_GetFighterEntry(d, 900), b);
    for (int32_t id = 901; id < 916; ++id)
        ASSERT_NE(kampf_GetFighterEntry(d, id), nullptr);
    EXPECT_EQ(kampf_GetFighterEntry(d, 916), nullptr);
    // In the running request his record is found in whichever participant holds it.
    KampfFighter* f = enlist(0, other, other);
    f->sp.id = 907;
    EXPECT_EQ(kampf_FindFighterEntry(f), kampf_Befehl(d, 7));
    f->sp.id = 999;
    EXPECT_EQ(kampf_FindFighterEntry(f), nullptr);
    EXPECT_EQ(cut_CommandHooks.combatId(), int32_t(q->id));
}

// Command 80 or 82 as another machine sent it.
int receive(cm_Command r, int sender)
{
    r.sender = uint8_t(sender);
    r.slot = -1;
    cm_CmdStatus st{};
    return r.type == CM_CMB_STATE ? cm_ExCmbState(&r, &st) : cm_ExCmbDamage(&r, &st);
}

cm_Command damageRecord(int32_t fighter, int32_t damage, int32_t state)
{
    cm_Command r = cmt_Record(CM_CMB_DAMAGE);
    cm_SetI32(&r, 16, fighter);
    cm_SetI32(&r, 20, damage);
    cm_SetI32(&r, 24, state);
    return r;
}

TEST_F(KampfRecords, CombatCommandsFromPeersAreCheckedBeforeTheyChangeAFighter)
{
    Cut* q = startFight();
    KampfFighter* f = enlist(0, other, other);
    f->sp.endLeben = 200.0f;
    f->sp.lebenMod = -10;
    kampf_ResetSchadensZahlen();
    cm_SetSenderPerson(1, human->id);      // the master's machine
    cm_SetSenderPerson(2, other->id);
    struct Case {
        int32_t damage, state;
        int sender;
        bool accepted;
    } cases[] = {
        {-40, 3, 1, false},         // negative damage would heal
        {10, 256, 1, false},        // no activity byte
        {10, -1, 1, false},
        {10, 3, 2, false},          // only the master's machine decides damage
        {30, 3, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(receive(damageRecord(other->id, c.damage, c.state), c.sender) == 0, c.accepted)
            << c.damage << " " << c.state << " " << c.sender;
    EXPECT_EQ(f->sp.lebenMod, -40);
    EXPECT_EQ(+f->sp.lebt, 3);
    EXPECT_EQ(kampf_SchadensZahlen[0].value, 15);       // 30 of 200: 15 per cent, neutral
    EXPECT_EQ(kampf_SchadensZahlen[0].colour, KAMPF_LABEL_NEUTRAL);
    EXPECT_EQ(kampf_SchadensZahlen[1].value, 0);
    // An unknown fighter changes nothing.
    EXPECT_EQ(receive(damageRecord(12345, 5, 3), 1), 0);
    EXPECT_EQ(f->sp.lebenMod, -40);

    // Command 80: an order for a fighter or a person; any other id finds no record.
    KampfBefehl order{};
    order.art = KAMPF_B_HALT;
    auto state = [&](int32_t participant, int32_t id) {
        order.fighter = id;
        cm_Command r = cmt_Record(CM_CMB_STATE);
        cm_SetI32(&r, 16, participant);
        std::memcpy(cm_Bytes(&r, 20), &order, sizeof order);
        cm_SetI32(&r, 64, q->id);
        return receive(r, 1);
    };
    EXPECT_NE(state(other->id, 424242), 0);
    for (int32_t kind : {-1, 9}) {               // no such order
        order.art = kind;
        EXPECT_NE(state(other->id, other->id), 0) << kind;
    }
    order.art = KAMPF_B_HALT;
    EXPECT_NE(state(other->id, -1), 0);
    EXPECT_NE(state(777777, other->id), 0);    // no participant's record
    EXPECT_EQ(state(other->id, other->id), 0);
    EXPECT_EQ(kampf_Befehl(&cut_Decisions[1], 0)->art, KAMPF_B_HALT);
    EXPECT_EQ(state(other->id, smith->id), 0);            // a person: the side that gives up
    EXPECT_EQ(kampf_Befehl(&cut_Decisions[1], 1)->fighter, int32_t(smith->id));
    // A machine whose player is not bound to the fight keeps no orders.
    gm_SetI32(human, SP_CUTSCENE, -1);
    EXPECT_NE(state(other->id, other->id), 0);
}

}  // namespace
