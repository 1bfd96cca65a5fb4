// The cannons' records, shots, readiness, impact and figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/bytes.h"
#include "politics/cannons/kan_cannons.h"
#include "politics/cannons/kan_hooks.h"
#include "tests/politics/crime_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_building.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/hooks/pol_unit_hooks.h"

namespace {

// Every test starts with one ownerless building that has a cannon record. The pointer rec leads
// into the record table, so a test that clears or reloads the table must look the record up again
// before using it.
class Cannons : public CrimeTest {
protected:
    void SetUp() override
    {
        CrimeTest::SetUp();
        // The frame hooks are global; they are emptied here so that a test sees only those it sets
        // itself, and put back in TearDown.
        saved = kan_FrameHooks;
        kan_FrameHooks = KanFrameHooks{};
        kan_Init();
        home = Building(nullptr);
        ASSERT_TRUE(kan_AddGebaeude(home->id));
        rec = kan_FindKanone(home->id);
        ASSERT_NE(rec, nullptr);
    }
    void TearDown() override
    {
        kan_FrameHooks = saved;
        kan_Init();
        CrimeTest::TearDown();
    }
    // Builds a shot command by hand, so that tests can send values kan_Abfeuern might not produce.
    // From byte 16 on it holds the building, the readiness cost as a float and the index of the
    // cannon that pays.
    cm_Command fire(int32_t building, float cost, int32_t payer)
    {
        cm_Command r = cmt_Record(CM_KANONE_SCHUSS);
        uint8_t* b = cm_Bytes(&r, 16);
        by_PutI32(b, building);
        by_PutF32(b + 4, cost);
        by_PutI32(b + 8, payer);
        by_PutI32(b + 12 + 92, 1);
        return r;
    }
    KanFrameHooks saved{};
    GebaeudeInst* home = nullptr;
    KanonenRecord* rec = nullptr;
};

// Readiness refills by 0.1 per game hour up to 1.0, and the first cannon's shot costs more than it
// has.
TEST_F(Cannons, ReadinessIsPaidAndRefilledByGameTime)
{
    rec->ladung[0] = 0.4f;
    EXPECT_EQ(cmt_Run(fire(home->id, 0.5f, 0)), 1);
    // 0.4 - 0.5 stops at 0 and does not go negative; the shot is still accepted.
    EXPECT_FLOAT_EQ(rec->ladung[0], 0.0f);
    // The unary plus makes a plain value of the field, so EXPECT_EQ binds no reference to the
    // record and prints a number.
    EXPECT_EQ(+rec->aktiv[0], 1);
    gm_AddTime(&Jetzt, 6, 0, 0);
    kan_Update();
    EXPECT_NEAR(rec->ladung[0], 0.6f, 1e-5f);
    EXPECT_EQ(+rec->aktiv[0], 0) << "without a flight the ball is lost and its slot idle";
    rec->ladung[1] = 0.5f;
    // A single update covers the whole gap: 0.5 + 3 * 0.1 = 0.8.
    gm_AddTime(&Jetzt, 3, 0, 0);
    kan_Update();
    EXPECT_NEAR(rec->ladung[1], 0.8f, 1e-5f) << "three hours unseen come at once";
    EXPECT_FLOAT_EQ(rec->ladung[2], 1.0f) << "capped";
}

TEST_F(Cannons, ThreeShotsPayOnceFromTheThirdCannon)
{
    Spieler* shooter = Person(6);
    Money(shooter, 100000);
    gm_SetI32(shooter, SP_AKTIONSPUNKTE, 20);
    uint8_t shot[KAN_SHOT_BYTES] = {};
    // All three shots travel in one call, yet the cost is taken once, from the last cannon used:
    // 1.0 - 0.5 = 0.5. The action points also fall once, 20 - 4 = 16.
    const int slot = kan_Abfeuern(home, shooter, shot, shot, shot, 0.5f, 4, 5000);
    ASSERT_GE(slot, 0);
    // The call only sends commands; the record and the shooter are checked after these have run.
    Drain();
    EXPECT_FLOAT_EQ(rec->ladung[2], 0.5f);
    EXPECT_FLOAT_EQ(rec->ladung[0], 1.0f);
    EXPECT_FLOAT_EQ(rec->ladung[1], 1.0f);
    EXPECT_EQ(rec->aktiv[0] + rec->aktiv[1] + rec->aktiv[2], 3);
    EXPECT_EQ(gm_GetI32(shooter, SP_AKTIONSPUNKTE), 16);
    EXPECT_TRUE(rec->flags & KAN_F_FLYING);
    EXPECT_TRUE(rec->flags & KAN_F_OWN) << "sent from this machine";
    EXPECT_EQ(kan_Abfeuern(home, shooter, shot, nullptr, nullptr, 0.1f, 4, 10), -1) << "a ball is in flight";
}

TEST_F(Cannons, Figures)
{
    EXPECT_FLOAT_EQ(kan_GetTrefferChance(4, 100, 3), 1.05f);
    EXPECT_FLOAT_EQ(kan_GetTrefferChance(0, 0, 1), 0.15f);
    EXPECT_FLOAT_EQ(kan_GetTrefferChance(9, 500, 7), 1.05f) << "clamped";
    int32_t ap = 0, money = 0;
    Spieler* p = Person(6);
    // The price is written even when the person cannot pay, so a caller can show it next to the
    // refusal.
    EXPECT_FALSE(kan_GetStufe(p, 2, 50, 2, &ap, &money));
    EXPECT_EQ(ap, 4);
    EXPECT_EQ(money, 57600);
    Money(p, 57600);
    // Exactly the 4 points asked for are enough, so the limit is inclusive.
    gm_SetI32(p, SP_AKTIONSPUNKTE, 4);
    EXPECT_TRUE(kan_GetStufe(p, 2, 50, 2, &ap, &money));
    int32_t costs[8];
    kan_GetStufenKosten(4, costs);
    EXPECT_EQ(costs[0], 4);
    EXPECT_EQ(costs[1], 6);
    EXPECT_EQ(costs[2], 32000);
    EXPECT_EQ(costs[7], 134400);
    EXPECT_FLOAT_EQ(kan_GetAusruestung(home), 1.0f);
}

TEST_F(Cannons, ADirectHitDamagesAndTheFiringMachineStartsTheFire)
{
    // Static, so that the lambda below can read it without a capture.
    static int32_t s_target;
    GebaeudeInst* target = Building(Person(4));
    s_target = target->id;
    kan_FrameHooks.buildingBox = [](int32_t id, float lo[3], float hi[3]) {
        if (id != s_target)
            return false;
        // A box of 20 on each axis around the origin, where the ball lands, makes this a direct
        // hit; other buildings report no box.
        for (int a = 0; a < 3; ++a) {
            lo[a] = -10.0f;
            hi[a] = 10.0f;
        }
        return true;
    };
    const float at[3] = {0.0f, 0.0f, 0.0f};
    // kan_Treffer takes the record's index in the table, not the building's id.
    const int r = int(rec - kan_Records);
    // Force 150 gives damage 150 / 100 = 1.5. The last argument tells whether this machine fired:
    // the hit is noted either way, but only the firing machine sends the event, so it is created
    // once and not once per machine.
    kan_Treffer(r, 150.0f, at, false);
    EXPECT_EQ(+kan_Daten[r].hit[0].gebaeude, int32_t(target->id));
    EXPECT_EQ(+kan_Daten[r].hit[0].art, 1);
    EXPECT_FLOAT_EQ(kan_Daten[r].hit[0].schaden, 1.5f);
    Drain();
    EXPECT_TRUE(events.empty()) << "another machine's ball starts nothing";
    kan_Treffer(r, 150.0f, at, true);
    Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][4], 79);
    EXPECT_EQ(by_GetI32(events[0].data() + 88), int32_t(target->id));
    EXPECT_EQ(by_GetI32(events[0].data() + 92), 1);
    // 90 stays under the threshold, and the earlier hit in the same slot is replaced by -1.
    kan_Treffer(r, 90.0f, at, true);
    EXPECT_EQ(+kan_Daten[r].hit[0].gebaeude, -1) << "f x P must exceed 100";
}

TEST_F(Cannons, BadShotsAreRefusedWithALogLine)
{
    // One fault each: a payer outside 0 to 2, two costs that are not finite, and a building
    // without a record. NaN needs its own case because every ordered comparison with it is false,
    // so a plain range test can miss it.
    for (const cm_Command& c : {fire(home->id, 0.5f, 3), fire(home->id, std::numeric_limits<float>::quiet_NaN(), 0),
                                fire(home->id, std::numeric_limits<float>::infinity(), 1), fire(424242, 0.1f, 0)}) {
        cmt_TakeLog();
        // The executor answers 2 for a refused command and 1 for one carried out.
        EXPECT_EQ(cmt_Run(c), 2);
    }
    cmt_Run(fire(home->id, 0.5f, 3));
    EXPECT_TRUE(cmt_LogHas("kan_ExecSchuss"));
    EXPECT_EQ(+rec->aktiv[0], 0);
    EXPECT_FLOAT_EQ(rec->ladung[0], 1.0f);
    EXPECT_FALSE(rec->flags & KAN_F_FLYING);
}

// The server library keeps the records and checks the shots it passes on; it flies
// none, so its slots never fill.
TEST_F(Cannons, TheServerKeepsTheRecordsAndPassesShotsWithoutFlyingThem)
{
    // kan_InstallShared changes the global unit hooks, so the client's are kept and put back at
    // the end.
    const PolUnitHooks client = pol_UnitHooks;
    kan_InstallShared();
    EXPECT_EQ(kan_FindKanone(home->id), nullptr) << "a fresh table";
    cm_Command add = cmt_Record(CM_KANONE);
    by_PutI32(cm_Bytes(&add, 16), int32_t(CM_CODE_ATCN));
    by_PutI32(cm_Bytes(&add, 20), home->id);
    EXPECT_EQ(cmt_Run(add), 1);
    rec = kan_FindKanone(home->id);
    ASSERT_NE(rec, nullptr);
    // The payers run 0, 1, 2, 0. Cannon 0 is named twice at 0.5 each and still reads 1.0
    // afterwards.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cmt_Run(fire(home->id, 0.5f, i % 3)), 1) << "shot " << i;
    EXPECT_EQ(+rec->aktiv[0], 0);
    EXPECT_FLOAT_EQ(rec->ladung[0], 1.0f);
    EXPECT_EQ(cmt_Run(fire(home->id, 0.5f, 3)), 2);
    EXPECT_EQ(cmt_Run(fire(home->id + 1000, 0.5f, 0)), 2) << "no record";
    pol_UnitHooks = client;
}

TEST_F(Cannons, ALoadFreesTheSlotsInFlightAndANewGameClearsTheRecords)
{
    ASSERT_EQ(cmt_Run(fire(home->id, 0.2f, 0)), 1);
    ASSERT_EQ(+rec->aktiv[0], 1);
    // The round trip keeps the readiness, 1.0 - 0.2 = 0.8, but drops the ball in flight.
    kan_ToSaved();
    kan_FromSaved();
    rec = kan_FindKanone(home->id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(+rec->aktiv[0], 0);
    EXPECT_NEAR(rec->ladung[0], 0.8f, 1e-6f);
    EXPECT_EQ(cmt_Run(fire(home->id, 0.0f, 0)), 1) << "the freed slot takes the next shot";
    ASSERT_NE(+pol_SetupHooks.initAemter, nullptr);
    pol_SetupHooks.initAemter();
    EXPECT_EQ(kan_FindKanone(home->id), nullptr);
    // This fits only because the new game emptied the table: ids 1000 to 1007 take all eight
    // places and the next is refused.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(kan_AddGebaeude(1000 + i));
    EXPECT_FALSE(kan_AddGebaeude(2000)) << "eight records at most";
}

}  // namespace
