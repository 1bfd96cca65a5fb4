// The law, office, graveyard, alchemy, town and route commands through the real
// executors, with stand-ins for the owners' functions.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "tests/catalogue_b/cb_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_exec.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/gm_proto.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"
#include "world/stat_city.h"
#include "world/stat_event.h"

namespace {

// Runs the commands for crimes, offices, graveyards, alchemy, town events and cart routes, and
// compares the fixture's records in cb, the model's digest, the random generator and the request
// counter with what each command should leave behind. The helpers build a crime block, wrap it in
// a record and add up the marks in the sector grid. TearDown has to take the difficulty hook away,
// because gm_Hooks is global and would carry it into the next test.
class CmdLaw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cb_Build(&town));
        spieler = SpielerTab[town.spieler].id;
        rivale = SpielerTab[town.rivale].id;
        meister = SpielerTab[town.meister].id;
    }
    void TearDown() override
    {
        gm_Hooks.schwierigkeit = nullptr;
        gm_Exit();
    }
    // A crime record: victim, offender, type, place.
    std::vector<uint8_t> crime(int32_t victim, int32_t offender, int type, int32_t place)
    {
        // Bytes 0 to 3 are the crime's id and stay 0 here, since the builder or crimeRecord
        // supplies it. -1 stands for no victim or no place.
        std::vector<uint8_t> c(45, 0);
        by_PutI32(c.data() + 18, victim);
        by_PutI32(c.data() + 22, offender);
        c[28] = uint8_t(type);
        by_PutI32(c.data() + 33, place);
        return c;
    }
    cm_Command crimeRecord(const std::vector<uint8_t>& c, int32_t id, int32_t seed)
    {
        // The block fills bytes 16 to 60, and the three words are then laid over it, so the copy
        // must come first. 16 is the id, 53 (16 + 37) the word that marks the crime as open, and
        // 57 (16 + 41) the seed in the block's last four bytes.
        cm_Command r = cmt_Record(CM_ADD_STRAFTAT);
        std::memcpy(cm_Bytes(&r, 16), c.data(), 45);
        cm_SetI32(&r, 16, id);
        cm_SetI32(&r, 53, 1);
        cm_SetI32(&r, 57, seed);
        return r;
    }
    // Adds up the whole 8 by 8 grid, so a test needs no knowledge of which sector was hit.
    int sumMarks(bool neighbours)
    {
        int s = 0;
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                s += neighbours ? stat_GetSektor(x, y)->nachbarMarken : stat_GetSektor(x, y)->marken;
        return s;
    }
    TinyTown town;
    int32_t spieler = -1, rivale = -1, meister = -1;
};

TEST_F(CmdLaw, CrimeIdsAndTheSeedComeFirst)
{
    // Single player: the next local counter value; the place marks the sector grid.
    town.werkstatt->hNode = 123;
    int slot = cm_RequestAddStraftat(crime(-1, rivale, 4, town.werkstatt->id).data());
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(cm_GetCmdResultKind(slot), CM_RESULT_CRIME);
    // The command's result points at the stored crime itself, hence the comparison of addresses.
    EXPECT_EQ(cm_GetCmdResult(slot), cb.crimes[0]);
    EXPECT_EQ(by_GetI32(cb.crimes[0]), 1001);
    EXPECT_EQ(by_GetI32(cb.crimes[0] + 37), 1) << "the builder opens it";
    EXPECT_EQ(cb.crimeCounter, 1001);
    EXPECT_EQ(sumMarks(false), 5) << "weight of crime type 4";
    EXPECT_GE(sumMarks(true), 4 * 5);
    town.werkstatt->hNode = 0;

    // Without any place the sector step still draws: the seed is taken first, so the
    // generator ends alike whatever it held before.
    const int32_t seed = 4711;
    // The reference run: seed, then two draws below 8, as many as the grid has axes. The executor
    // must end in this same state.
    rnd_Seed(seed);
    rnd_Int(8);
    rnd_Int(8);
    const uint32_t expected = rnd_GetState();
    // Two different starting states must give one end state. A draw made before the seeding would
    // be lost, and one draw more or less afterwards would show.
    for (uint32_t before : {1u, 99999u}) {
        rnd_Seed(before);
        ASSERT_EQ(cb_Exec(crimeRecord(crime(-1, rivale, 2, -1), 0, seed), true), 0);
        EXPECT_EQ(rnd_GetState(), expected) << "generator state before: " << before;
    }

    // Network game: every machine takes the identifier the command carries.
    cb_Net net;
    ASSERT_TRUE(net.open());
    // This is another machine's command, so the id 5555 is taken as it came and the local counter
    // is moved to it.
    ASSERT_EQ(cb_Exec(crimeRecord(crime(-1, rivale, 2, -1), 5555, seed), false), 0);
    EXPECT_EQ(cb.crimeCounter, 5555);
    // Place 0 holds the first crime and places 1 and 2 those of the loop, so this one is at 3.
    EXPECT_EQ(by_GetI32(cb.crimes[3]), 5555);
}

TEST_F(CmdLaw, WitnessesAndEvidence)
{
    // Meister watches the rival (a witness event), and the rival commits a crime.
    std::vector<uint8_t> watch = cb_Request(24, meister, 0);
    // The request's person is the watcher, and the word at byte 12 names the one he watches.
    by_PutI32(watch.data() + 12, rivale);
    ASSERT_EQ(cb_Run(cmt_Record(28), watch), CM_SUCCESS);
    ASSERT_EQ(cmt_Wait(cm_RequestAddStraftat(crime(spieler, rivale, 1, -1).data())), CM_SUCCESS);
    // An evidence entry is a pair of holder and crime id. The witness got his without a command of
    // his own.
    EXPECT_EQ(cb.beweis[0][0], meister);
    EXPECT_EQ(cb.beweis[0][1], 1001);
    ASSERT_EQ(cb.notified.size(), 1u) << "this machine's own command tells the witness";
    EXPECT_EQ(cb.notified[0], std::make_pair(rivale, meister));

    // The same evidence twice keeps one entry; both succeed.
    EXPECT_EQ(cmt_Wait(cm_RequestAddBeweis(1001, spieler)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestAddBeweis(1001, spieler)), CM_SUCCESS);
    // Both adds report success, so only counting the table shows whether the second made a
    // duplicate.
    int held = 0;
    for (auto& b : cb.beweis)
        held += b[0] == spieler && b[1] == 1001;
    EXPECT_EQ(held, 1);
    EXPECT_EQ(cmt_Wait(cm_RequestDelBeweis(1001, spieler, 0)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestDelBeweis(1001, spieler, 0)), CM_FAILURE) << "nothing left to remove";
    EXPECT_EQ(cmt_Wait(cm_RequestVerjaehrung(1001, 1)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestVerjaehrung(1001, 0)), CM_FAILURE) << "result 2 is a refusal";
}

TEST_F(CmdLaw, OfficesLawsAndTrialsFollowTheirFunctions)
{
    // The first word of the block is the person. The same block serves four commands, and id 0 is
    // what the checks refuse.
    uint8_t block[15] = {};
    by_PutI32(block, spieler);
    EXPECT_EQ(cmt_Wait(cm_RequestAmtBewerbung(block)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestSetAmt(block)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestSetGesetz(block)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestSesselTausch(block)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestSetProzess(spieler, rivale, 1, 0)), CM_SUCCESS);
    // One call for each of the five commands that succeeded.
    EXPECT_EQ(cb.calls, 5);
    EXPECT_EQ(cmt_Wait(cm_RequestSetProzess(0, rivale, 1, 0)), CM_FAILURE);

    // A failing office check fails the whole group.
    by_PutI32(block, 0);
    cm_Command open = lks_Group(CM_GROUP_BEGIN, "amt"), close = lks_Group(CM_GROUP_END, "amt");
    uint8_t good[15] = {};
    by_PutI32(good, spieler);
    cm_PutCommand(&open);
    // The valid command stands before the failing one. If members ran as they came, it would
    // already have taken effect.
    int a = cm_RequestSetGesetz(good);
    int b = cm_RequestAmtBewerbung(block);
    cm_PutCommand(&close);
    EXPECT_EQ(cmt_Wait(a), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(b), CM_FAILURE);
    // The count also shows that the refused trial with person 0 reached no function.
    EXPECT_EQ(cb.calls, 5) << "no member ran";
}

TEST_F(CmdLaw, GraveyardsAndAlchemy)
{
    uint8_t gv[31] = {};
    // The first word is the sub-command: 7 is refused and 0 is carried out.
    by_PutI32(gv, 7);
    EXPECT_EQ(cmt_Wait(cm_RequestGvAction(gv)), CM_FAILURE) << "sub-command 7";
    by_PutI32(gv, 0);
    EXPECT_EQ(cmt_Wait(cm_RequestGvAction(gv)), CM_SUCCESS);
    EXPECT_NE(cb.drawn, 0);
    uint8_t rb[25] = {};
    EXPECT_EQ(cmt_Wait(cm_RequestUmbettung(rb)), CM_FAILURE);
    by_PutI32(rb, 1);
    EXPECT_EQ(cmt_Wait(cm_RequestUmbettung(rb)), CM_SUCCESS);

    // Raising the dead names the person made; none fails.
    uint8_t raise[36] = {};
    // Both alchemist commands read the person from byte 8 of the block.
    by_PutI32(raise + 8, meister);
    int slot = cm_RequestErwecken(raise);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(cm_GetCmdResultKind(slot), CM_RESULT_PERSON);
    // The result is the person's entry in the table and not a copy.
    EXPECT_EQ(cm_GetCmdResult(slot), &SpielerTab[town.meister]);
    by_PutI32(raise + 8, 987654);
    EXPECT_EQ(cmt_Wait(cm_RequestNeuerAlchemist(raise)), CM_FAILURE);

    // The alchemist of a laboratory: the six codes reach it, any other fails.
    GebaeudeInst* labor = gm_NewGebaeude(75, town.stadt);
    // Asserted because the checks below read straight from the laboratory's memory.
    ASSERT_NE(gm_GetLabor(labor), nullptr);
    uint8_t ahm[24] = {};
    // The block is a code, the person and a value, one word each.
    by_PutU32(ahm, AHM_SET_SKILL);
    by_PutI32(ahm + 4, meister);
    by_PutI32(ahm + 8, 3);
    EXPECT_EQ(cmt_Wait(cm_RequestAhmAction(ahm)), CM_FAILURE) << "no laboratory";
    // The laboratory is found through the person's workplace, so the same block that failed a
    // moment ago now works.
    SpielerTab[town.meister].hArbeit = gm_HandleOfGebaeude(labor);
    // Read after the failed attempt. The code adds to the skill and does not replace it, so a
    // value of 3 must raise this word by 3.
    const int32_t before = by_GetI32(gm_GetLabor(labor) + 4);
    EXPECT_EQ(cmt_Wait(cm_RequestAhmAction(ahm)), CM_SUCCESS);
    EXPECT_EQ(by_GetI32(gm_GetLabor(labor) + 4), before + 3);
    by_PutU32(ahm, 0x41424344);
    // The digest is taken just before the unknown code, so equality shows that the refusal left
    // the model alone.
    uint64_t d = gm_Digest();
    EXPECT_EQ(cmt_Wait(cm_RequestAhmAction(ahm)), CM_FAILURE) << "an unknown code";
    EXPECT_EQ(gm_Digest(), d);
}

TEST_F(CmdLaw, TownStatisticsAndEventState)
{
    uint8_t stats[58] = {};
    // Byte 4 is the second of the leading floats, byte 24 the level, and byte 44 the day that
    // opens the level's time.
    by_PutF32(stats + 4, 0.25f);
    by_PutF32(stats + 24, 2.5f);
    by_PutI32(stats + 44, 9);
    EXPECT_EQ(cmt_Wait(cm_RequestCityStats(stats)), CM_SUCCESS);
    EXPECT_EQ(stat_CurrentCityInfo().werte[1], 0.25f);
    EXPECT_EQ(stat_CurrentCityInfo().stufe, 2.5f);
    EXPECT_EQ(+stat_CurrentCityInfo().letzteStufe.tag, 9);

    CityEventState s{1, 2, 3, 1.0f, 0.5f, 0.0f, 2.5f, 0, 3};
    uint8_t p[40];
    // The state and the code that says what to do with it share the 40 bytes, with the code in the
    // last four.
    stat_PutCityEvent(p, s, STAT_EV_INIT);
    EXPECT_EQ(p[36], 't') << "four-letter codes travel with their last character first";
    EXPECT_EQ(cmt_Wait(cm_RequestCityEvent(p)), CM_SUCCESS);
    CityEventState got;
    stat_GetCityEvent(&got);
    EXPECT_EQ(got.letzte, 3);
    EXPECT_EQ(got.schwelle, 2.5f);
    // A default state is sent with the disabling code. If the whole state were taken over, the 3
    // in letzte would be lost.
    stat_PutCityEvent(p, CityEventState{}, STAT_EV_DSBL);
    EXPECT_EQ(cmt_Wait(cm_RequestCityEvent(p)), CM_SUCCESS);
    stat_GetCityEvent(&got);
    EXPECT_EQ(got.enabled, 0);
    EXPECT_EQ(got.letzte, 3) << "the rest kept";
    stat_PutCityEvent(p, s, 0x78787878);
    uint64_t d = gm_Digest();
    EXPECT_EQ(cmt_Wait(cm_RequestCityEvent(p)), CM_FAILURE);
    EXPECT_EQ(gm_Digest(), d);
}

TEST_F(CmdLaw, DisasterRoundsStartWithAStorm)
{
    gm_Hooks.schwierigkeit = [] { return 1; };
    // A disaster counts as running while an event of its type is in use, so the test can end a
    // storm by clearing the events.
    he_CommandHooks.typeExists = [](int type) { return cb_CountEvents(type) > 0; };
    // The round end only requests its commands. The steps afterwards let them execute before the
    // state is read.
    auto round = [] {
        stat_CityEventRoundEnd();
        for (int i = 0; i < 4; ++i)
            cmt_Step();
    };
    round();
    CityEventState s;
    stat_GetCityEvent(&s);
    ASSERT_EQ(s.enabled, 1);
    EXPECT_EQ(s.schwelle, 2.5f) << "difficulty 1";
    int rounds = 0;
    // The limit of 10 ends the loop if no disaster ever starts. Two or three rounds are expected
    // after the one that enabled the events.
    while (s.aktiv == 0 && rounds < 10) {
        round();
        ++rounds;
        stat_GetCityEvent(&s);
    }
    EXPECT_GE(rounds, 2);
    EXPECT_LE(rounds, 3);
    EXPECT_EQ(s.aktiv, 3) << "the first disaster is a storm";
    EXPECT_EQ(s.count, 1);
    ASSERT_EQ(cb_CountEvents(80), 1);
    // The search cannot come up empty, as one event of type 80 was asserted just above.
    const CbEvent* storm = nullptr;
    for (const CbEvent& e : cb.events)
        if (e.used && e.request[4] == 80)
            storm = &e;
    EXPECT_EQ(by_GetI32(storm->request + 8), +SpielerTab[town.stadt].id) << "the town person's event";
    EXPECT_EQ(by_GetI32(storm->request + 156), 1000);

    // While the storm lasts no state is sent; after it the pressure starts again.
    const int32_t sent = cm_RequCount;
    round();
    EXPECT_EQ(cm_RequCount, sent);
    for (CbEvent& e : cb.events)
        e.used = false;
    round();
    // One request only: the state that clears the active disaster and remembers the storm as the
    // last.
    EXPECT_EQ(cm_RequCount, sent + 1);
    stat_GetCityEvent(&s);
    EXPECT_EQ(s.aktiv, 0);
    EXPECT_EQ(s.letzte, 3);

    // Disabled: never schedules, never sends.
    uint8_t p[40];
    stat_PutCityEvent(p, s, STAT_EV_DSBL);
    ASSERT_EQ(cmt_Wait(cm_RequestCityEvent(p)), CM_SUCCESS);
    // Taken after the disabling command, which itself counts as a request.
    const int32_t off = cm_RequCount;
    for (int i = 0; i < 5; ++i)
        round();
    EXPECT_EQ(cm_RequCount, off);
}

TEST_F(CmdLaw, CartRoutes)
{
    ASSERT_NE(town.karren, nullptr);
    const int32_t cart = town.karren->id;
    RtPoint* work = nullptr;
    for (int i = 0; i < 3; ++i) {
        // The first call gets a null route and starts a new one. Its point is kept as the head, to
        // which the later calls append.
        RtPoint* p = rt_AddPoint(work);
        if (!work)
            work = p;
        p->cart = cart;
        p->building = i == 1 ? town.schmiede->id : town.werkstatt->id;
        // The amounts 10, 11 and 12 mark the order, so the 12 found at index 2 shows that the
        // points arrived in sequence.
        p->load[0][0] = 10 + i;
        p->load[0][1] = 5;
    }
    const uint64_t before = gm_Digest();
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(cart, work)), CM_SUCCESS);
    RtPoint* route = rt_RouteOf(town.karren);
    ASSERT_EQ(rt_CountPoints(route), 3);
    EXPECT_EQ(rt_GetPoint(route, 1)->building, +town.schmiede->id);
    EXPECT_EQ(rt_GetPoint(route, 2)->load[0][0], 12);
    EXPECT_NE(gm_Digest(), before) << "the route is shared state";
    // One amount goes from 5 to 6 and back, with a digest taken in each state, so nothing but this
    // value can make the two differ.
    rt_GetPoint(route, 2)->load[0][1] = 6;
    const uint64_t changed = gm_Digest();
    rt_GetPoint(route, 2)->load[0][1] = 5;
    EXPECT_NE(gm_Digest(), changed) << "the digest sees a point's amounts";

    // Nine to fifteen points: a route keeps 8.
    for (int i = 0; i < 5; ++i)
        rt_AddPoint(work);
    // The route had 3 points and got 5 more, which makes the 8 it can hold.
    EXPECT_EQ(rt_AddPoint(work), nullptr) << "a ninth point";
    // A point takes 64 bytes. A count of 12 is accepted and cut to 8, while 16 is refused
    // outright.
    std::vector<uint8_t> twelve(12 * 64, 0);
    cm_Command r = cmt_Record(CM_SET_ROUTE);
    cm_SetI32(&r, 16, cart);
    cm_SetI32(&r, 20, 12);
    ASSERT_EQ(cb_Run(r, twelve), CM_SUCCESS);
    EXPECT_EQ(rt_CountPoints(rt_RouteOf(town.karren)), 8);

    // Zero points: the cart keeps no route; clearing; a cart that does not exist.
    const int free = rt_FreePoints();
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(cart, nullptr)), CM_SUCCESS);
    EXPECT_EQ(rt_RouteOf(town.karren), nullptr);
    // The cart's 8 points go back to the pool, while those of work stay taken.
    EXPECT_EQ(rt_FreePoints(), free + 8);
    // The cart needs a route again, or the clearing below would have nothing to remove.
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(cart, work)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestClearRoute(cart)), CM_SUCCESS);
    EXPECT_EQ(rt_RouteOf(town.karren), nullptr);
    EXPECT_EQ(cmt_Wait(cm_RequestClearRoute(987654)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestClearRoute(town.werkstatt->id)), CM_FAILURE) << "not a cart";
    // The cart received copies of the points, so work still belongs to the test, which has to give
    // it back.
    rt_FreeRoute(work);
}

}  // namespace
