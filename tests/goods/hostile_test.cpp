// Hostile payloads of the goods commands: refused whole, the state digest unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/goods/goods_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"

namespace {

// Runs tables of hand-filled command records against a built town and expects each to fail without
// changing the model. A table row holds a function that fills the record from the ids of the
// current town, because these exist only after SetUp. expectRefused runs the record, compares the
// digest before and after, and looks for the expected text in the log. The second table needs a
// model whose object table has been filled first.
struct Ids {
    int32_t spieler, rivale, meister, store, werkstatt;
};

// The fields are written straight into the record by byte offset, so the executor meets values as
// they could arrive from another machine. Offset 24 is left alone, as the identifier of a created
// object belongs there.
cm_Command pay(int type, int32_t to, int32_t from, int city, int32_t amount)
{
    cm_Command r = cmt_Record(type);
    cm_SetI32(&r, 16, to);
    cm_SetI32(&r, 20, from);
    cm_SetU8(&r, 28, uint8_t(city));
    cm_SetI32(&r, 29, amount);
    return r;
}

// The prototype takes two bytes at 24 and the city one at 30; the four between are the identifier
// field. The casts cut to field width, so test values must fit: 9999 in 16 bits, 200 in 8.
cm_Command sell(int32_t to, int32_t from, int prot, int32_t amount, int city, int32_t price)
{
    cm_Command r = cmt_Record(CM_SELL_OBJEKT);
    cm_SetI32(&r, 16, to);
    cm_SetI32(&r, 20, from);
    cm_SetU16(&r, 24, uint16_t(prot));
    cm_SetU8(&r, 30, uint8_t(city));
    cm_SetI32(&r, 31, amount);
    cm_SetI32(&r, 35, price);
    return r;
}

// Runs start at 22, directly behind the two-byte prototype, and end where the identifier field
// begins at 26.
cm_Command produce(int32_t store, int prot, int32_t runs)
{
    cm_Command r = cmt_Record(CM_PRODUKTION);
    cm_SetI32(&r, 16, store);
    cm_SetU16(&r, 20, uint16_t(prot));
    cm_SetI32(&r, 22, runs);
    return r;
}

// The integer difference of 1 is valid by itself. When the float beside it is refused, the
// unchanged digest shows that the integer was not added either.
cm_Command addRow(int city, int prot, float df)
{
    cm_Command r = cmt_Record(CM_ADD_MARKTRAUM);
    cm_SetU8(&r, 16, uint8_t(city));
    cm_SetU16(&r, 17, uint16_t(prot));
    cm_SetI32(&r, 19, 1);
    cm_SetF32(&r, 31, df);
    return r;
}

// The row is copied whole behind the city byte, with every field but the goods number zero.
cm_Command setRow(int city, int prot)
{
    cm_Command r = cmt_Record(CM_SET_MARKTRAUM);
    cm_SetU8(&r, 16, uint8_t(city));
    MarktZeile z{};
    z.ware = uint16_t(prot);
    std::memcpy(cm_Bytes(&r, 17), &z, sizeof z);
    return r;
}

// make is a plain function pointer, so the lambdas in the tables cannot capture anything and get
// the ids as an argument.
struct Row {
    const char* name;
    cm_Command (*make)(const Ids&);
    const char* log;     // a part of the log line, or null when the failure is silent
};

// A sum with NaN is NaN again, so one such difference would spoil a market value for all later
// additions.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The log text ties a refusal to its cause, since the digest alone cannot tell which check stopped
// the command. For the sale of 100000 at 100000 the product is 10000000000, beyond the 32-bit
// limit of 2147483647, so it has to be formed in a wider type to be logged like this.
const Row kRows[] = {
    {"negative checked payment", [](const Ids& i) { return pay(CM_PAY_CHECKED, i.spieler, i.rivale, 0, -500); }, "amount -500 refused"},
    {"payment of nothing", [](const Ids& i) { return pay(CM_PAY, i.spieler, i.rivale, 0, 0); }, "amount 0 refused"},
    {"negative payment", [](const Ids& i) { return pay(CM_PAY, i.spieler, i.rivale, 0, -1); }, "amount -1 refused"},
    {"payment in city 200", [](const Ids& i) { return pay(CM_PAY, i.spieler, i.rivale, 200, 5); }, "city 200 refused"},
    {"payment beyond i32", [](const Ids& i) { return pay(CM_PAY, i.spieler, i.rivale, 0, INT32_MAX); }, "refused"},
    {"unknown payer", [](const Ids& i) { return pay(CM_PAY_CHECKED, i.spieler, 987654, 0, 5); }, "unknown payer 987654 refused"},
    {"unknown receiver", [](const Ids& i) { return pay(CM_PAY_CHECKED, 987654, i.spieler, 0, 5); }, "unknown receiver 987654 refused"},
    {"negative sale", [](const Ids& i) { return sell(i.rivale, i.store, PW_HOLZ, -3, 0, 2); }, "amount -3 refused"},
    {"negative price", [](const Ids& i) { return sell(i.werkstatt, i.store, PW_HOLZ, 2, 0, -2); }, "price -2 refused"},
    {"amount x price beyond i32", [](const Ids& i) { return sell(i.werkstatt, i.store, PW_HOLZ, 100000, 0, 100000); }, "amount x price 10000000000 refused"},
    {"prototype 9999", [](const Ids& i) { return sell(i.werkstatt, i.store, 9999, 1, 0, 0); }, "prototype 9999 refused"},
    {"prototype 0", [](const Ids& i) { return sell(i.werkstatt, i.store, 0, 1, 0, 0); }, "prototype 0 refused"},
    {"sale in city 200", [](const Ids& i) { return sell(i.werkstatt, i.store, PW_HOLZ, 1, 200, 3); }, "city 200 refused"},
    {"unknown source", [](const Ids& i) { return sell(i.werkstatt, 987654, PW_HOLZ, 1, 0, 0); }, "unknown source 987654 refused"},
    {"unknown target", [](const Ids& i) { return sell(987654, i.store, PW_HOLZ, 1, 0, 0); }, "unknown target 987654 refused"},
    {"production of prototype 9999", [](const Ids& i) { return produce(i.store, 9999, 1); }, "prototype 9999 refused"},
    {"production in an unknown store", [](const Ids&) { return produce(987654, PW_BRETT, 1); }, "workshop store 987654 refused"},
    {"negative runs", [](const Ids& i) { return produce(i.store, PW_BRETT, -4); }, "runs -4 refused"},
    {"row of city 200", [](const Ids&) { return setRow(200, PW_HOLZ); }, "city 200 refused"},
    {"row difference NaN", [](const Ids&) { return addRow(0, PW_HOLZ, kNaN); }, "non-finite"},
    {"row difference infinite", [](const Ids&) { return addRow(0, PW_HOLZ, INFINITY); }, "non-finite"},
    {"row difference of city 200", [](const Ids&) { return addRow(200, PW_HOLZ, 1.0f); }, "city 200 refused"},
    {"row difference of prototype 9999", [](const Ids&) { return addRow(0, 9999, 1.0f); }, "prototype 9999 refused"},
    {"new object of prototype 800", [](const Ids& i) {
         cm_Command r = cmt_Record(CM_NEW_OBJEKT);
         cm_SetI32(&r, 16, i.spieler);
         cm_SetU16(&r, 20, 800);
         return r;
     }, "prototype 800 refused"},
};

// With the object table full, the commands that would create an object on the
// receiving side are refused before the giving side changes.
const Row kFullRows[] = {
    {"sale of a new stack", [](const Ids& i) { return sell(i.store, i.spieler, PW_STEIN, 2, 0, 0); }, "full object table"},
    {"checked payment to a purse-less receiver", [](const Ids& i) { return pay(CM_PAY_CHECKED, i.meister, i.spieler, 0, 5); }, "full object table"},
    {"payment to a purse-less receiver", [](const Ids& i) { return pay(CM_PAY, i.meister, i.spieler, 0, 5); }, "full object table"},
    {"production of a new stack", [](const Ids& i) { return produce(i.store, PW_BRETT, 1); }, "full object table"},
};

class CmdGoodsHostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gf_Build(&town));
        // The values are assigned by position and all have the same type, so a changed order in
        // Ids would compile and silently swap persons and buildings.
        ids = {SpielerTab[town.spieler].id, SpielerTab[town.rivale].id, SpielerTab[town.meister].id,
               gf_Store(town)->id, town.werkstatt->id};
        // The full-table rows depend on these two lines. The person needs stone, or the sale would
        // fail for lack of goods, and the store must have no boards, or production would add to an
        // existing stack and need no new object.
        gm_AddObjekt(ids.spieler, PW_STEIN, 4);
        gm_DelObjektByProt(gm_ListOf(gf_Store(town)), PW_BRETT);
    }
    void TearDown() override { gm_Exit(); }
    void expectRefused(const Row& row)
    {
        uint64_t before = gm_Digest();
        // Empties the log, so that a message from an earlier row cannot satisfy the search below.
        cmt_TakeLog();
        cm_Command r = row.make(ids);
        // EXPECT and not ASSERT, so one failing row does not hide the others; row.name tells which
        // it was. Rows share one town, which works because a refused command leaves it unchanged.
        EXPECT_EQ(cmt_Run(r), CM_FAILURE) << row.name;
        EXPECT_EQ(gm_Digest(), before) << row.name << ": the model changed";
        if (row.log) {
            std::string log = cmt_TakeLog();
            EXPECT_NE(log.find(row.log), std::string::npos) << row.name << ": log was \"" << log << "\"";
        }
    }
    TinyTown town;
    Ids ids{};
};

TEST_F(CmdGoodsHostile, PayloadsRefusedWhole)
{
    for (const Row& row : kRows)
        expectRefused(row);
}

TEST_F(CmdGoodsHostile, FullObjectTableChangesNothing)
{
    // Taken slots that belong to no list.
    for (int i = 0; i < GM_MAX_OBJEKTE; i++)
        if (!lpObjekteINST[i].prot) {
            // A prototype other than 0 marks a slot as taken. Fresh ids keep the fillers distinct,
            // and the counter is raised so that it agrees with the table.
            lpObjekteINST[i].prot = PW_STEIN;
            lpObjekteINST[i].id = NaechsteId++;
            lpObjekteINST[i].parent = lpObjekteINST[i].owner = -1;
            AnzahlObjekte++;
        }
    // With a single free slot the commands below could succeed, so a full table is a condition for
    // going on.
    ASSERT_EQ(gm_FindFreeObjekt(), nullptr);
    // expectRefused takes its first digest after the filling, so the fillers belong to the state
    // that has to stay the same.
    for (const Row& row : kFullRows)
        expectRefused(row);
}

}  // namespace
