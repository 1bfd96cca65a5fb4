// The building commands through the real executors: homes and their counts, upgrades,
// owner changes in groups, the dark corner and the regulars' table, espionage, plants,
// allocation and removal.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "world/hooks/he_unit_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "tests/catalogue_a/catalogue_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "platform/bytes.h"
#include "world/cm_building.h"
#include "world/cm_person.h"
#include "world/cm_delta.h"
#include "world/cm_session.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/pfl_pflanzen.h"

namespace {

// Builds a new town for each test and tears the game state down afterwards. Commands are queued
// with the cm_Request functions and cmt_Wait returns their result, after which the tests read the
// records directly. A request can also refuse at once with -1 instead of a slot.
class CmdBuildings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cf_Build(&c)); }
    void TearDown() override
    {
        he_UnitHooks = HeUnitHooks{};
        gm_Exit();
    }
    Spieler* person(int32_t id) { return gm_GetSpieler(id); }
    // Follows the handle stored in the person, so the id must belong to someone who still exists;
    // person() gives null for a removed one, and that isn't checked here.
    GebaeudeInst* homeOf(int32_t id) { return gm_GebaeudeOfHandle(person(id)->hWohnung); }
    // Starts at the building's first object and looks for the prototype in the tree from there.
    ObjektInst* below(GebaeudeInst* g, int prot) { return gm_FindInBaum(gm_FirstObjekt(g), prot); }
    CfTown c;
};

TEST_F(CmdBuildings, MovingBetweenHomesCountsResidentsAndAFullHomeRefuses)
{
    // Later lines rely on this capacity: they write 8 as the count of a full house.
    ASSERT_EQ(gm_HausKapazitaet(c.haus1), 8);
    EXPECT_EQ(cmt_Wait(cm_RequestSetWohnung(c.meister, c.haus1->id)), CM_SUCCESS);
    EXPECT_EQ(gm_GetBewohner(c.haus1), 1);
    EXPECT_EQ(cmt_Wait(cm_RequestSetWohnung(c.meister, c.haus2->id)), CM_SUCCESS);
    EXPECT_EQ(gm_GetBewohner(c.haus1), 0) << "the old home lost its resident";
    EXPECT_EQ(gm_GetBewohner(c.haus2), 1);
    EXPECT_EQ(homeOf(c.meister), c.haus2);

    // ext[0] of a home is its count of residents, so writing it fills the house without moving
    // eight people in.
    c.haus1->ext[0] = 8;    // full
    EXPECT_EQ(cmt_Wait(cm_RequestSetWohnung(c.meister, c.haus1->id)), CM_FAILURE);
    EXPECT_EQ(homeOf(c.meister), c.haus2) << "a full home leaves the person where he lived";
    // The refusal comes before either count is touched: the full house stays at 8 and the old home
    // keeps its 1.
    EXPECT_EQ(gm_GetBewohner(c.haus1), 8);
    EXPECT_EQ(gm_GetBewohner(c.haus2), 1);

    // A residence (category 2) keeps no count; leaving a home for it lowers the home's.
    EXPECT_EQ(cmt_Wait(cm_RequestSetWohnung(c.meister, c.t.wohnsitz->id)), CM_SUCCESS);
    EXPECT_EQ(gm_GetBewohner(c.haus2), 0);
    EXPECT_EQ(cmt_Wait(cm_RequestSetWohnung(c.meister, 99999)), CM_FAILURE);
}

TEST_F(CmdBuildings, UpgradeMovesOneLevelAndTheTopLevelFailsWithItsMessage)
{
    // The levels of a building are consecutive prototypes, so an upgrade adds 1 to prot: from 21
    // to 22, the third and top level.
    GebaeudeInst* g = c.t.schmiede;     // prototype 21, level 2 of 3
    g->zustand = 40;
    cmt_TakeLog();
    EXPECT_EQ(cmt_Wait(cm_RequestSetGebUpgrade(g->id)), CM_SUCCESS);
    EXPECT_EQ(g->prot, PW_G_SCHMIEDE + 2);
    // From 40, half of the missing 60 is added: 40 + 30 = 70.
    EXPECT_EQ(g->zustand, 70) << "condition moves halfway to 100";
    // A copy of the whole record, compared byte by byte, catches a change in any field and not
    // just in level and condition.
    GebaeudeInst before = *g;
    EXPECT_EQ(cmt_Wait(cm_RequestSetGebUpgrade(g->id)), CM_FAILURE);
    EXPECT_TRUE(cmt_LogHas("cm_ExSetGebUpgrade(): already highest level"));
    EXPECT_EQ(std::memcmp(&before, g, sizeof before), 0) << "the top level changes nothing";
}

TEST_F(CmdBuildings, LockedBuildingRefusesTheOwnerChangeInAGroup)
{
    const int32_t g = c.t.wohnsitz->id;
    // Bit 2 of the flags is the lock that the purchase commands lift.
    c.t.wohnsitz->flags |= 2;
    cm_RequestGroupBegin("owner");
    int slot = cm_RequestSetBesitzer(g, c.rivale, c.rivale);
    cm_RequestGroupEnd("owner");
    EXPECT_EQ(cmt_Wait(slot), CM_FAILURE);
    // The building stores the owner's index in the person table, whereas the command carries his
    // id; hence c.t.rivale is compared here and c.rivale was sent.
    EXPECT_EQ(+c.t.wohnsitz->besitzer, c.t.spieler);

    // A purchase lifts the lock in the same group: the owner change passes.
    cm_RequestGroupBegin("buy_building");
    // The owner change stands before the record that lifts the lock, as in the purchase itself,
    // and must pass all the same. The executor therefore can't decide by the current flag alone.
    slot = cm_RequestSetBesitzer(g, c.rivale, c.rivale);
    cm_RequestSetFlags(g, offsetof(GebaeudeInst, flags), 2, 0, 2);
    cm_RequestGroupEnd("buy_building");
    EXPECT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(+c.t.wohnsitz->besitzer, c.t.rivale);
    EXPECT_EQ(c.t.wohnsitz->flags & 2, 0);

    // With the lock gone the change needs no group around it.
    EXPECT_EQ(cmt_Wait(cm_RequestSetBesitzer(g, c.spieler, -1)), CM_SUCCESS);
    EXPECT_EQ(+c.t.wohnsitz->besitzer, c.t.spieler);
    EXPECT_EQ(cmt_Wait(cm_RequestSetBesitzer(g, 424242, -1)), CM_FAILURE) << "an unknown owner";
}

// Writes the values as 32-bit integers from offset 0 into 32 zeroed bytes, so there is room for
// eight. The pointer leads into b and holds until b is filled again.
uint8_t* block(std::vector<uint8_t>& b, std::initializer_list<int32_t> values)
{
    b.assign(32, 0);
    int k = 0;
    for (int32_t v : values)
        by_PutI32(b.data() + 4 * k++, v);
    return b.data();
}

TEST_F(CmdBuildings, DarkCornerClearsOncePerDayAndSellsItsOffers)
{
    ObjektInst* ecke = below(c.wirt, CF_ECKE);
    std::vector<uint8_t> b;
    // The clearing depends on the game day, so the test sets the day itself.
    Jetzt.tag = 10;
    auto clear = [&] { return cmt_Wait(cm_RequestDunkleEcke(block(b, {int32_t(CM_CODE_CLER), -1, c.wirt->id}))); };
    EXPECT_EQ(clear(), CM_SUCCESS);
    for (int ofs : cm_DunkleEckeAngebot)
        EXPECT_EQ(gm_GetI32(ecke, ofs), -1);
    // The day is stored less one: clearing on day 10 leaves 9.
    EXPECT_EQ(gm_GetI32(ecke, CM_DUNKLE_ECKE_TAG), 9);
    EXPECT_EQ(clear(), CM_FAILURE) << "a second clearing on the same day";
    Jetzt.tag = 11;
    EXPECT_EQ(clear(), CM_SUCCESS) << "the next day";

    // Puts an offer straight into the second place; the first one stays -1, so the purchase has to
    // search the places.
    gm_SetI32(ecke, cm_DunkleEckeAngebot[1], 77);
    // The block holds code, buyer, building, offer and a last value of 5. Both refused purchases
    // must leave the offer where it is, or the third could not succeed.
    auto buy = [&](int32_t who, int32_t offer) {
        return cmt_Wait(cm_RequestDunkleEcke(block(b, {int32_t(CM_CODE_BUY), who, c.wirt->id, offer, 5})));
    };
    EXPECT_EQ(buy(c.spieler, 78), CM_FAILURE) << "no such offer";
    EXPECT_EQ(buy(-1, 77), CM_FAILURE) << "no buyer";
    EXPECT_EQ(buy(c.spieler, 77), CM_SUCCESS);
    // A sold offer becomes -1, the same mark that clearing leaves.
    EXPECT_EQ(gm_GetI32(ecke, cm_DunkleEckeAngebot[1]), -1);
    EXPECT_EQ(cmt_Wait(cm_RequestDunkleEcke(block(b, {0x41424344, -1, c.wirt->id}))), CM_SUCCESS)
        << "another code changes nothing and passes";
}

// The hook is a lambda without captures, so what it notes has to go into a variable outside the
// test.
std::vector<std::string> s_members;

TEST_F(CmdBuildings, RegularsTableSeatsFourAndTellsTheEventsOfOwnCommands)
{
    // The four seats are fields of the table object and hold the id of the guest, or -1 when free.
    ObjektInst* tisch = below(c.wirt, CF_TISCH);
    for (int ofs : cm_StammtischPlatz)
        gm_SetI32(tisch, ofs, -1);
    s_members.clear();
    he_UnitHooks.stammtischMember = [](uint32_t code, int32_t, int32_t, int32_t person) {
        s_members.push_back(std::to_string(code == CM_CODE_JOIN) + ":" + std::to_string(person));
    };
    std::vector<uint8_t> b;
    auto send = [&](uint32_t code, int32_t who) {
        return cmt_Wait(cm_RequestStammtisch(block(b, {int32_t(code), who, c.wirt->id})));
    };
    std::vector<int32_t> guests;
    for (int i = 0; i < 5; i++) {
        // gm_NewSpieler returns an index, so the id for the commands is looked up in the table.
        uint16_t idx = gm_NewSpieler(NPC, -1, -1, 30, nullptr, 0, 0, 0);
        guests.push_back(SpielerTab[idx].id);
    }
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(send(CM_CODE_JOIN, guests[i]), CM_SUCCESS) << i;
    EXPECT_EQ(send(CM_CODE_JOIN, guests[1]), CM_FAILURE) << "already seated";
    EXPECT_EQ(send(CM_CODE_JOIN, guests[4]), CM_FAILURE) << "a fifth guest";
    EXPECT_EQ(send(CM_CODE_LEAV, guests[2]), CM_SUCCESS);
    EXPECT_EQ(send(CM_CODE_LEAV, guests[2]), CM_FAILURE) << "not seated any more";
    EXPECT_EQ(send(CM_CODE_JOIN, guests[4]), CM_SUCCESS) << "the freed seat";
    // Four joins, one departure and the join on the freed seat succeed, which makes six; the three
    // refused commands before this point must not reach the handler.
    EXPECT_EQ(s_members.size(), 6u) << "own commands ran the event handler once each";

    c.wirt->nutzer = c.t.rivale;        // a living user keeps the table
    EXPECT_EQ(send(CM_CODE_CLER, guests[0]), CM_FAILURE);
    // With the town as user the table may be cleared, though the rival's use prevented it a moment
    // ago.
    c.wirt->nutzer = c.t.stadt;
    EXPECT_EQ(send(CM_CODE_CLER, guests[0]), CM_SUCCESS);
    EXPECT_EQ(gm_GetI32(tisch, cm_StammtischPlatz[0]), -1);

    s_members.clear();
    // The record is put together by hand because the request functions would queue it as an own
    // command. The three values of 4 bytes each are copied to offset 16, where the block starts.
    cm_Command r = cmt_Record(CM_STAMMTISCH);
    std::memcpy(cm_Bytes(&r, 16), block(b, {int32_t(CM_CODE_JOIN), guests[2], c.wirt->id}), 12);
    cf_RunForeign(r);
    EXPECT_TRUE(s_members.empty()) << "a foreign command runs no event handler";
    // The guest is seated although no handler ran: a foreign command changes the same state, in
    // the first free seat.
    EXPECT_EQ(gm_GetI32(tisch, cm_StammtischPlatz[0]), guests[2]);
}

TEST_F(CmdBuildings, EspionageRecordIsFoundByTargetAndItsProgressStopsAt100)
{
    // The block has 28 bytes: the target building's id at 14, the progress at 27 and, in byte 0, a
    // value that is kept with the record.
    uint8_t b[28] = {};
    b[0] = 7;
    by_PutI32(b + 14, c.t.werkstatt->id);
    b[27] = 95;
    EXPECT_EQ(cmt_Wait(cm_RequestSetSpionage(c.wirt->id, b)), CM_SUCCESS);
    b[27] = 10;
    EXPECT_EQ(cmt_Wait(cm_RequestSetSpionage(c.wirt->id, b)), CM_SUCCESS);
    int n = 0;
    for (ObjektInst* o = gm_FirstObjekt(c.wirt); o; o = gm_NextObjekt(o))
        if (o->prot == CF_SPIONAGE) {
            n++;
            // 95 and 10 add up to 105 and are stored as 100. The second report thus adds to the
            // first one's record instead of replacing its progress.
            EXPECT_EQ(gm_GetU8(o, 41), 100);
            EXPECT_EQ(gm_GetU8(o, 45), 7);
        }
    EXPECT_EQ(n, 1) << "one record per target";
    by_PutI32(b + 14, 99999);
    EXPECT_EQ(cmt_Wait(cm_RequestSetSpionage(c.wirt->id, b)), CM_FAILURE) << "an unknown target";
}

TEST_F(CmdBuildings, PlantsAreSetFelledReleasedAndClaimedOnce)
{
    PflanzenSlot* slots = pfl_Slots(gm_GetPflanzenKarte(c.plantage));
    const int32_t g = c.plantage->id;
    // The last two arguments tell the cases apart: 0 with -1 sets a plant, 1 with a person claims
    // it, and 0 with a person releases the claim.
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 10, 10, 440, 0, -1)), CM_SUCCESS);
    PflanzenSlot* s = pfl_FindSlotByPos(slots, 10, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->gebaeude, g);
    // A size of 5 around the centre 10 covers the cells 8 to 12, so the attempt at 12 below
    // collides.
    EXPECT_EQ(s->groesse, 5);
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 12, 10, 439, 0, -1)), CM_FAILURE)
        << "two cells from a beech's centre lies under it";
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 10, 10, 440, 1, c.spieler)), CM_SUCCESS);
    EXPECT_EQ(s->claim, c.spieler);
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 10, 10, 440, 1, c.rivale)), CM_FAILURE) << "already claimed";
    // The release by the wrong person reports success, so nothing but the comparison with this
    // copy shows that the claim was kept.
    PflanzenSlot before = *s;
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 10, 10, 440, 0, c.rivale)), CM_SUCCESS)
        << "a release with another claim passes";
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0) << "and changes nothing";
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 10, 10, 440, 0, c.spieler)), CM_SUCCESS);
    EXPECT_EQ(s->claim, -1);
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(g, 10, 10, 0, 0, -1)), CM_SUCCESS) << "plant id 0 clears";
    // The slot is no longer found by its position, so s must not be relied on from here on.
    EXPECT_EQ(pfl_FindSlotByPos(slots, 10, 10), nullptr);
    EXPECT_EQ(cmt_Wait(cm_RequestSetPflanze(c.haus1->id, 1, 1, 439, 0, -1)), CM_FAILURE) << "no plant map";
}

TEST_F(CmdBuildings, AllocatedBuildingTakesFlagsAndBlockAndIsRemovedAgain)
{
    uint8_t ext[48];
    for (int i = 0; i < 48; i++)
        ext[i] = uint8_t(i + 1);
    // Prototype 0 is refused by the request itself with -1, whereas an unknown owner below gets a
    // slot and fails when the command runs.
    EXPECT_EQ(cm_RequestAllocGeb(0, c.spieler, ext, 0), -1);
    // The last argument carries two flag bytes: of 0x0301 the low one, 1, goes to flags and the
    // high one, 3, to flags2.
    int slot = cm_RequestAllocGeb(PW_G_SCHMIEDE, c.spieler, ext, 0x0301);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    // The result is an untyped pointer, so its kind has to be known before the cast below.
    ASSERT_EQ(cm_GetCmdResultKind(slot), CM_RESULT_BUILDING);
    auto* g = static_cast<GebaeudeInst*>(cm_GetCmdResult(slot));
    EXPECT_EQ(g->flags, 1);
    EXPECT_EQ(g->flags2, 3);
    EXPECT_EQ(std::memcmp(g->ext, ext, 48), 0);
    EXPECT_EQ(+g->besitzer, c.t.spieler);
    EXPECT_EQ(cmt_Wait(cm_RequestAllocGeb(PW_G_SCHMIEDE, 777777, nullptr, 0)), CM_FAILURE) << "unknown owner";

    // A worker and a cart of the building; removal deletes the cart and frees the worker.
    Spieler* m = person(c.meister);
    // The worker is tied to the building by its handle and the cart by its id; the removal has to
    // find both.
    m->hArbeit = gm_HandleOfGebaeude(g);
    ObjektInst* cart = gm_NewObjekt(g->id, PW_KARREN_KLEIN, 1);
    ASSERT_NE(cart, nullptr);
    gm_SetI32(cart, OBJ_KARREN_GEB, g->id);
    // The ids are copied first, since the pointers to building and cart may not be used after the
    // removal.
    const int32_t cartId = cart->id, gid = g->id;
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveGeb(gid)), CM_SUCCESS);
    EXPECT_EQ(gm_GetGebaeude(gid), nullptr);
    EXPECT_EQ(gm_GetObjekt(cartId), nullptr);
    EXPECT_EQ(m->hArbeit, 0u);

    // One command takes the ids of buildings and of persons alike; the cart's id fails because the
    // cart went with its building.
    EXPECT_EQ(cmt_Wait(cm_RequestKillObjekt(c.haus2->id)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestKillObjekt(c.meister)), CM_SUCCESS);
    EXPECT_EQ(gm_GetSpieler(c.meister), nullptr) << "mode 1 frees the slot";
    EXPECT_EQ(cmt_Wait(cm_RequestKillObjekt(cartId)), CM_FAILURE);
}

}  // namespace

namespace {

std::vector<std::string> s_tried;

TEST_F(CmdBuildings, CreatedBuildingTakesTheFirstGroupThatLoadsAndItsPlaceholder)
{
    s_tried.clear();
    // Refuses each path except that of variant B, so the creation must try the plain name, then A,
    // then B, and stop there: three attempts in all.
    d3_ModelHooks.loadGroup = [](const char* path) -> uint32_t {
        s_tried.push_back(path);
        return std::string(path).find("HAUS_B.ogr") != std::string::npos ? 900u : 0u;
    };
    float pos[4] = {10, 0, 20, 1}, dir[3] = {0, 1, 0};
    int slot = cm_RequestCreateGeb(c.stadt, PW_G_HAUS, pos, dir);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    auto* g = static_cast<GebaeudeInst*>(cm_GetCmdResult(slot));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(+g->hNode, 900u);
    ASSERT_EQ(s_tried.size(), 3u);
    EXPECT_NE(s_tried[0].find("gebaeude/*gb_HAUS.ogr"), std::string::npos) << s_tried[0];
    EXPECT_NE(s_tried[1].find("gebaeude/*gb_HAUS_A.ogr"), std::string::npos) << s_tried[1];

    // The next command of the batch names the new building by placeholder.
    cm_Command r = cmt_Record(CM_CREATE_CHR);
    cm_SetU8(&r, 20, NPC);
    cm_SetI32(&r, 21, -1);
    cm_SetI32(&r, 25, -1);
    cm_SetU16(&r, 29, 30);
    cm_SetI32(&r, 31, -3);
    int created = cm_PutCommand(&r);
    ASSERT_EQ(cmt_Wait(created), CM_SUCCESS);
    auto* s = static_cast<Spieler*>(cm_GetCmdResult(created));
    ASSERT_NE(s, nullptr);
    // The person may be tied to the building as home or as workplace; the test accepts either.
    EXPECT_TRUE(gm_GebaeudeOfHandle(s->hWohnung) == g || gm_GebaeudeOfHandle(s->hArbeit) == g)
        << "the person was made at the new building";
    EXPECT_EQ(cm_RequestCreateGeb(c.stadt, 0, pos, dir), -1);
    EXPECT_EQ(cmt_Wait(cm_RequestCreateGeb(777777, PW_G_HAUS, pos, dir)), CM_FAILURE) << "unknown owner";

    // Without a group the building stands all the same.
    d3_ModelHooks.loadGroup = [](const char*) -> uint32_t { return 0; };
    slot = cm_RequestCreateGeb(c.stadt, PW_G_HAUS, pos, dir);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    // Node 0 means that no model is attached; the command succeeds nevertheless.
    EXPECT_EQ(+static_cast<GebaeudeInst*>(cm_GetCmdResult(slot))->hNode, 0u);
    // TearDown resets the unit hooks but not these, so the test puts them back itself.
    d3_ModelHooks = D3ModelHooks{};
}

}  // namespace
