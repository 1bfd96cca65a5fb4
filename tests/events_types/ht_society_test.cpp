// The town's society: punishments, the sweeps, the immigration, the regulars' table and
// the church service, trials, family and courtship. Handlers run by hand at set times;
// the owner's command 29 is executed by the command layer after each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "events/core/he_msgbox.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/hooks/soc_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_society.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_command_hooks.h"

namespace {

// What the requests of commands 28 and 39 carried, refused or not (this model has no
// cutscene queue: a cutscene request is taken as done).
std::vector<std::vector<uint8_t>> g_requests[2];
// The executors that stood in the table before seeRequest took their place. Both are null until
// the first watchRequests, which is why TearDown tests g_realCreateHE before it puts anything
// back.
cm_Executor g_realCreateHE = nullptr, g_realCut = nullptr;

// Stands in the executor table for both commands and files the attachment under list 0 or 1 by the
// record's type. An event request then goes on to the real executor, whose result is returned; a
// cutscene request gets 0 at once and g_realCut is not called.
int seeRequest(cm_Command* r, cm_CmdStatus* st)
{
    int n = 0;
    const uint8_t* a = cm_AttachedData(&n);
    const int k = r->type == CM_CREATE_HE ? 0 : 1;
    // Two null pointers build an empty vector, so a request without an attachment still makes an
    // entry. The size tests in cuts and eventRequests pass over it.
    g_requests[k].emplace_back(a && n > 0 ? a : nullptr, a && n > 0 ? a + n : nullptr);
    return k == 0 ? g_realCreateHE(r, st) : 0;
}

// Base fixture of the suites below. Tests make an event, set Jetzt to its runTime, call the
// handler by hand and then step(), which lets the commands sent take effect. What the events asked
// for is read back through cuts, eventRequests and boxesFor.
class SocietyEnv : public HtEnv {
public:
    void SetUp() override
    {
        HtEnv::SetUp();
        watchRequests();
    }
    void watchRequests()
    {
        g_requests[0].clear();
        g_requests[1].clear();
        // Save the table's entries only when seeRequest is not already one of them. Otherwise it
        // would be stored as its own real executor, and the next event request would call itself
        // without end.
        if (cm_ExecTable[CM_CREATE_HE] != seeRequest) {
            g_realCreateHE = cm_ExecTable[CM_CREATE_HE];
            g_realCut = cm_ExecTable[CM_CREATE_CUTSCENE];
        }
        cm_SetExecutor(CM_CREATE_HE, seeRequest);
        cm_SetExecutor(CM_CREATE_CUTSCENE, seeRequest);
    }
    // The cutscene requests of a type, and the event requests of a type.
    std::vector<std::vector<uint8_t>> cuts(int type)
    {
        std::vector<std::vector<uint8_t>> out;
        // Byte 8 of the attachment holds the cutscene type. The size test keeps that byte and byte
        // 48, the participant count read by the trial test, inside the vector.
        for (const auto& a : g_requests[1])
            if (a.size() > 48 && a[8] == type)
                out.push_back(a);
        return out;
    }
    int eventRequests(int type)
    {
        int n = 0;
        // The comparison adds 1 or 0, and the size is tested first so that byte 4, the event type,
        // is there to read.
        for (const auto& a : g_requests[0])
            n += a.size() > 4 && a[4] == type;
        return n;
    }
    // Every hook set goes back to its default here, so a test may set soc_AiHooks, soc_ScreenHooks
    // or soc_PolHooks without undoing it. pol_CommandHooks is not among them: a test that changes
    // it must restore it itself.
    void TearDown() override
    {
        if (g_realCreateHE) {
            cm_SetExecutor(CM_CREATE_HE, g_realCreateHE);
            cm_SetExecutor(CM_CREATE_CUTSCENE, g_realCut);
        }
        soc_AiHooks = SocAiHooks{};
        soc_ScreenHooks = SocScreenHooks{};
        soc_PolHooks = SocPolHooks{};
        ht_Record(false);
        HtEnv::TearDown();
    }
    // Writes word n at byte 4 * n of the request's data, so word 2 covers bytes 8 to 11. The
    // caller must keep n inside the data; nothing checks it. Tests that set single bytes write to
    // r.data directly.
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    // The boxes (type 17) for a person.
    int boxesFor(int32_t personId)
    {
        // Counts the boxes standing in the pool at this moment. Tests take the count before a run
        // and compare with it afterwards, since earlier steps may have left boxes for the same
        // person.
        int n = 0;
        for (int s = 0; s < HE_POOL; ++s)
            if (const HeEvent* e = he_Slot(s))
                n += e->type == HE_MESSAGEBOX && e->personId == personId;
        return n;
    }
    // Returns the number of action point events of a person and adds their points onto *points, so
    // the caller must start it at 0. It looks for the person's table index, not his id.
    int apEventsOf(uint16_t index, int32_t* points)
    {
        int n = 0;
        for (int i = 0; i < HE_AP_EVENTS; ++i) {
            const ApEvent* a = he_ApEvent(i);
            if (a && he_ApEventInUse(a) && a->personIndex == index) {
                ++n;
                *points += a->actionPoints;
            }
        }
        return n;
    }
    static bool same(const GameTime& t, int32_t day, int hour, int minute)
    {
        // Day, hour and minute only; the last field of GameTime is not compared.
        return t.tag == day && t.stunde == hour && t.minute == minute;
    }
    static std::string show(const GameTime& t)
    {
        return std::to_string(t.tag) + " " + std::to_string(t.stunde) + ":" + std::to_string(t.minute);
    }
    int32_t money(int32_t id) { return eval_GetGeld(gm_GetSpieler(id)); }
};

// ---- Punishments ----------------------------------------------------------------------

class PunishmentEvents : public SocietyEnv {};

// Word 0 is the sum of one charge and word 1 the number of days. The charges fall on days 3, 4, 5
// and 6 at 10:05 and take 4 * 150 = 600, well within the 5000 given first.
TEST_F(PunishmentEvents, AFourDayFineChargesFourTimesADayApart)
{
    gm_AddObjekt(rivale, PW_GELD, 5000);
    at(3, 10, 0);
    HeRequest r = req(HE_GELDSTRAFE, rivale, HE_F_LOCAL, -1);
    word(&r, 0, 150);
    word(&r, 1, 4);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    // The pointer names a pool slot, not an event. The serial checked before each charge shows
    // that the slot still holds the same fine and not one made anew for the next day.
    const int32_t serial = e->serial;
    ASSERT_TRUE(same(e->runTime, 3, 10, 5)) << show(e->runTime);
    const int32_t before = money(rivale);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(+e->serial, serial);
        ASSERT_TRUE(same(e->runTime, 3 + k, 10, 5)) << "charge " << k << " at " << show(e->runTime);
        // The clock is put on the due time by hand, because the handler is called directly and not
        // by the due steps.
        Jetzt = e->runTime;
        he_RunGeldstrafe(e);
        step();
        EXPECT_EQ(money(rivale), before - 150 * (k + 1));
    }
    EXPECT_EQ(count(HE_GELDSTRAFE), 0) << "four days served";
}

// Word 0 is the points and word 1 the days. The loss shows as one action point event of -3, and
// with a single day the same run that takes the points also removes the event.
TEST_F(PunishmentEvents, AOneDayPilloryTakesPointsOnceAndEnds)
{
    HeRequest r = req(HE_PRANGER, rivale, HE_F_LOCAL, -1);
    word(&r, 0, 3);
    word(&r, 1, 1);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    Jetzt = e->runTime;
    he_RunPranger(e);
    int32_t points = 0;
    EXPECT_EQ(apEventsOf(gm_GetSpieler(rivale)->index, &points), 1);
    EXPECT_EQ(points, -3);
    EXPECT_EQ(count(HE_PRANGER), 0);
}

TEST_F(PunishmentEvents, DamagedDaysEndTheEventWithALine)
{
    HeRequest r = req(HE_GELDSTRAFE, rivale, HE_F_LOCAL, -1);
    word(&r, 0, 10);
    word(&r, 1, 9000);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    cmt_TakeLog();
    he_RunGeldstrafe(e);
    // No step() comes before this check: the handler removes the event itself, without a command.
    EXPECT_EQ(count(HE_GELDSTRAFE), 0);
    EXPECT_TRUE(cmt_LogHas("penalty days"));
}

// Made on day 3 at 10:00, the ban is due on day 7 at 10:00. It ends in two runs: the first sends
// state -1, which is in force only after step(), and the second finds -1 and frees the slot.
TEST_F(PunishmentEvents, TheEscortBanEndsAfterFourDays)
{
    at(3, 10, 0);
    HeEvent* e = make(req(HE_ESKORTE_VERHINDERN, rivale, HE_F_NETWORK, -1));
    ASSERT_TRUE(e);
    EXPECT_TRUE(same(e->runTime, 7, 10, 0)) << show(e->runTime);
    Jetzt = e->runTime;
    he_RunEskorteVerhindern(e);
    step();
    // The plus turns the field into a plain int value, since the test macro takes its arguments by
    // reference. For byte fields it also makes a failure print a number and not a character.
    EXPECT_EQ(+e->state, -1);
    he_RunEskorteVerhindern(e);
    EXPECT_EQ(count(HE_ESKORTE_VERHINDERN), 0);
}

// ---- Sweeps ---------------------------------------------------------------------------

class TownSweeps : public SocietyEnv {};

TEST_F(TownSweeps, SafetyDecidesTheAccidentChance)
{
    // Even a draw of 0 must miss at safety 100, so the draw has to lie strictly below the chance.
    // The two checks after the loop show the same edge at safety 0, where the chance is 25: 24.9
    // hits and 25.0 does not.
    for (float x : {0.0f, 0.001f, 12.0f, 99.9f})
        EXPECT_FALSE(ht_AccidentHappens(100.0f, x)) << "safety 100 never, draw " << x;
    EXPECT_TRUE(ht_AccidentHappens(0.0f, 24.9f));
    EXPECT_FALSE(ht_AccidentHappens(0.0f, 25.0f));
}

TEST_F(TownSweeps, TheLastRunOfTheDayMovesToTheNextMorning)
{
    at(3, 10, 0);
    HeEvent* e = make(req(HE_SIM_UNFALL, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    EXPECT_TRUE(same(e->runTime, 3, 10, 0));
    // The usual gap is half an hour, as the last check shows with 10:00 to 10:30. From 17:30 that
    // would give 18:00, and the sweep goes to 10:00 of the next day instead.
    e->runTime = GameTime{3, 17, 30, 0};
    Jetzt = e->runTime;
    RunSimUnfall(e);
    EXPECT_TRUE(same(e->runTime, 4, 10, 0)) << show(e->runTime);
    // Word 2 counts the slots met in the present cycle, and one run meets 12 of them.
    EXPECT_EQ(he_DataWord(e, 2), 12);
    Jetzt = e->runTime;
    RunSimUnfall(e);
    EXPECT_TRUE(same(e->runTime, 4, 10, 30)) << show(e->runTime);
}

TEST_F(TownSweeps, ACycleMeetsEverySlotOnce)
{
    // A stride meets all 768 slots only if it shares no factor with 768 = 2^8 * 3, so it must be
    // odd and no multiple of 3. A stride of 3 would be back at its start after 256 steps. The
    // start, 101 here, makes no difference.
    for (int32_t stride : ht_SweepStrides) {
        std::vector<int> seen(768, 0);
        int c = 101;
        for (int k = 0; k < 768; ++k) {
            ++seen[c];
            c = (c + stride) % 768;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 768) << "stride " << stride;
    }
    // A whole cycle of the event: 64 runs of 12, then the words start again.
    HeEvent* e = make(req(HE_SIM_KRANKHEITEN, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    // 64 * 12 = 768, so the last of these runs completes the cycle and must set both the stride in
    // word 1 and the count in word 2 back to 0.
    for (int k = 0; k < 64; ++k) {
        Jetzt = e->runTime;
        RunSimKrankheiten(e);
    }
    EXPECT_EQ(he_DataWord(e, 1), 0) << "the cycle ended";
    EXPECT_EQ(he_DataWord(e, 2), 0);
}

TEST_F(TownSweeps, AStrideNotInTheTablesIsDrawnAnew)
{
    HeEvent* e = make(req(HE_SIM_UNFALL, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    he_SetDataWord(e, 0, 5);
    // 4 divides 768, so this stride would come round after 192 slots and miss the others. The
    // handler has to replace it within the same run.
    he_SetDataWord(e, 1, 4);
    cmt_TakeLog();
    RunSimUnfall(e);
    EXPECT_TRUE(cmt_LogHas("drawn anew"));
    EXPECT_TRUE(ht_SweepStrideKnown(he_DataWord(e, 1))) << he_DataWord(e, 1);
    // 3 is still known to ht_SweepStrideKnown but must not be drawn for a new cycle: it cannot be
    // among ht_SweepStrides, as those were walked through all 768 slots above. A cycle already
    // running with 3 is left to finish.
    EXPECT_NE(he_DataWord(e, 1), 3);
    EXPECT_TRUE(ht_SweepStrideKnown(3)) << "an old cycle's stride still runs";
}

TEST_F(TownSweeps, WhatAGuestBuys)
{
    struct Case {
        // p1 and has1 are the price and stock of object 377, p2 and has2 those of 378. The coin
        // decides in the rows where both can be had: 0 gives 378 and 1 gives 377. The results -1
        // and 0 both mean no purchase, yet they are kept apart.
        int32_t money, p1, p2;
        bool has1, has2;
        int coin, expect;
    } cases[] = {
        {60, 100, 80, true, true, 0, -1},       // below 65 and below 80: nothing
        {200, 100, 80, true, true, 0, 378},     // both affordable: the coin
        {200, 100, 80, true, true, 1, 377},
        {90, 100, 80, true, true, 0, 378},      // 90 > 65 but 377 costs more
        {90, 100, 80, true, false, 0, -1},      // 378 out of stock
        {150, 100, 80, true, false, 0, 377},
        {50, 40, 80, false, true, 0, 0},        // more than 377's price, none in stock
    };
    for (const Case& c : cases)
        EXPECT_EQ(ht_GuestChoice(c.money, c.p1, c.p2, c.has1, c.has2, c.coin), +c.expect)
            << c.money << " at " << c.p1 << "/" << c.p2;
}

// Wherever the day stands when the event is made, the first run waits for 22:30. The second
// follows at 22:45, and after it word 0 is 0 again and the next evening's 22:30 is set.
TEST_F(TownSweeps, TheTavernSweepRunsTwiceAnEvening)
{
    at(3, 9, 0);
    HeEvent* e = make(req(HE_SIM_WIRTSHAUS, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    EXPECT_TRUE(same(e->runTime, 3, 22, 30));
    Jetzt = e->runTime;
    he_RunSimWirtshaus(e);
    EXPECT_TRUE(same(e->runTime, 3, 22, 45));
    Jetzt = e->runTime;
    he_RunSimWirtshaus(e);
    EXPECT_TRUE(same(e->runTime, 4, 22, 30)) << show(e->runTime);
    EXPECT_EQ(he_DataWord(e, 0), 0);
}

TEST_F(TownSweeps, OnlyThePersonsThisMachineComputesAreCandidates)
{
    // With both hooks answering no, not one table index may pass any of the three candidate
    // checks.
    soc_AiHooks.canRunLocally = [](const Spieler*) { return false; };
    soc_AiHooks.canRunLocallyForOwner = [](const Spieler*) { return false; };
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        EXPECT_FALSE(he_IsKrankheitKandidat(i) || he_IsUnfallKandidat(i) || he_FindGastWirtshaus(i)) << i;
    soc_AiHooks = SocAiHooks{};
    // With the default hooks the same person passes, so it was the hooks that refused him.
    // town.spieler is a table index here, while the plain spieler used in requests is an id.
    EXPECT_TRUE(he_IsKrankheitKandidat(town.spieler));
}

// ---- Immigration ----------------------------------------------------------------------

class ImmigrationEvent : public SocietyEnv {};

TEST_F(ImmigrationEvent, TheMeasureFollowsTheFreeHomes)
{
    // The expected thresholds fit the second argument over the third, raised by the share in the
    // fourth: 900 / 1000 = 0.9 here, and 0.9 * 1.5 = 1.35 in the next case.
    HtMeasure m = ht_ImmigrationMeasure(0.2f, 900, 1000, 0.0f, 0);
    EXPECT_NEAR(m.threshold, 0.9f, 1e-6f);
    EXPECT_NEAR(m.step, 0.05f, 1e-6f);
    EXPECT_EQ(+m.next, 7);
    m = ht_ImmigrationMeasure(0.05f, 900, 1000, 0.5f, 0);
    EXPECT_EQ(+m.next, 2);
    EXPECT_NEAR(m.threshold, 1.35f, 1e-6f);
    m = ht_ImmigrationMeasure(0.5f, 900, 1000, 0.0f, 2);
    EXPECT_EQ(+m.next, 6);
    EXPECT_NEAR(m.step, 0.025f, 1e-6f);
    // The third argument is the capacity and divides. At 0 the measure must stay finite, so a
    // fixed threshold of 2 is expected and a step of 0.
    m = ht_ImmigrationMeasure(0.05f, 50, 0, 0.0f, 0);
    EXPECT_EQ(+m.step, 0.0f) << "no capacity: no free share";
    EXPECT_NEAR(m.threshold, 2.0f, 1e-6f);
}

TEST_F(ImmigrationEvent, EightInTheEveningTurnsToHousing)
{
    at(3, 6, 0);
    HeEvent* e = make(req(HE_SIM_EINWANDERUNG, spieler, HE_F_NETWORK, -1));
    ASSERT_TRUE(e);
    step();
    EXPECT_EQ(+e->state, 0);
    he_RunSimEinwanderung(e);
    step();
    EXPECT_EQ(+e->state, 1);
    // Arrivals wait in state 2; at 20:00 the day's housing starts without a draw.
    e->state = 2;
    // A known threshold is put into word 1 so that a draw would leave a trace: a failed draw
    // lowers it, and the check below wants it still at 0.5.
    ht_SetDataFloat(e, 1, 0.5f);
    at(3, 20, 0);
    he_RunSimEinwanderung(e);
    step();
    EXPECT_EQ(+e->state, 7);
    EXPECT_TRUE(same(e->runTime, 3, 20, 1)) << show(e->runTime);
    EXPECT_NEAR(ht_DataFloat(e, 1), 0.5f, 1e-6f) << "no draw lowered the threshold";
    // Housing runs every ten minutes to 22:00, then waits for 06:00.
    e->runTime = GameTime{3, 21, 50, 0};
    Jetzt = e->runTime;
    he_RunSimEinwanderung(e);
    step();
    EXPECT_EQ(+e->state, 0);
    EXPECT_TRUE(same(e->runTime, 4, 6, 0)) << show(e->runTime);
}

// A newcomer made when no home is free still gets his start money; he stays homeless.
TEST_F(ImmigrationEvent, NoFreeHomeKeepsTheNewcomersGift)
{
    at(3, 10, 0);
    HeEvent* e = make(req(HE_SIM_EINWANDERUNG, spieler, HE_F_NETWORK, -1));
    ASSERT_TRUE(e);
    step();
    // The ids from before the run are kept, and the newcomer is found later as the person whose id
    // is not among them. An entry whose index is GM_NO_SPIELER is free and is passed over both
    // times.
    std::set<int32_t> before;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER)
            before.insert(s.id);
    e->state = 2;
    ht_SetDataFloat(e, 1, -1.0f);  // every draw passes
    Jetzt = e->runTime;
    he_RunSimEinwanderung(e);
    step();
    ASSERT_EQ(+e->state, 3);
    // Making the newcomer takes several runs in state 3. The bound of five ends the loop if the
    // event gets stuck, and the state check after it then reports the failure.
    for (int k = 0; k < 5 && e->state == 3; ++k) {
        Jetzt = e->runTime;
        he_RunSimEinwanderung(e);
        step();
    }
    EXPECT_EQ(+e->state, 1);
    const Spieler* newcomer = nullptr;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && !before.count(s.id))
            newcomer = &s;
    ASSERT_TRUE(newcomer) << "the newcomer was made";
    EXPECT_EQ(gm_Wohnung(newcomer), nullptr) << "no free home";
    const int32_t gift = gm_GetBargeld(newcomer);
    // The gift is a whole number of 32s between 51 and 100, that is 1632 to 3200.
    EXPECT_GE(gift, 51 * 32);
    EXPECT_LE(gift, 100 * 32);
    EXPECT_EQ(gift % 32, 0);
}

TEST_F(ImmigrationEvent, ACopyWaitsForItsOwner)
{
    HeEvent* e = make(req(HE_SIM_EINWANDERUNG, spieler, HE_F_COPY, -1));
    ASSERT_TRUE(e);
    const GameTime t = e->runTime;
    // cm_RequCount goes up with the commands sent, so an equal count after the handler shows that
    // the copy sent none. State and run time must stay as they were too, because a copy changes
    // only through its owner's commands.
    const int32_t sent = cm_RequCount;
    he_RunSimEinwanderung(e);
    EXPECT_EQ(cm_RequCount, sent);
    EXPECT_EQ(+e->state, 0);
    EXPECT_EQ(gm_CompareTime(&t, &e->runTime), 0);
}

// ---- Regulars' table and church service -----------------------------------------------

class ChurchAndRegulars : public SocietyEnv {
public:
    void SetUp() override
    {
        // The base comes first, since the tavern and its table are made in the town it builds.
        SocietyEnv::SetUp();
        tavern = gm_NewGebaeude(HTG_WIRT, town.rivale);
        ASSERT_TRUE(tavern);
        table = gm_NewObjekt(tavern->id, HT_P_STAMMTISCH, 1);
        ASSERT_TRUE(table);
        // -1 marks a free seat. All seats start free, and a test that needs a member writes his id
        // into one of them.
        for (int ofs : cm_StammtischPlatz)
            gm_SetI32(table, ofs, -1);
    }
    HeEvent* regulars()
    {
        HeRequest r = req(HE_STAMMTISCH, stadtId, HE_F_NETWORK, tavern->id);
        word(&r, 0, tavern->id);
        HeEvent* e = make(r);
        // Carries out what the new event sent when it was made, so tests get it with its first run
        // time and meeting in place.
        step();
        return e;
    }
    void runAt(HeEvent* e, const GameTime& t)
    {
        Jetzt = t;
        he_RunStammtisch(e);
        step();
    }
    GameTime meeting(const HeEvent* e)
    {
        GameTime t;
        // The meeting time lies at a byte offset inside the event's data, so it is copied out and
        // not read through a cast pointer.
        std::memcpy(&t, e->data + HT_ST_MEETING_BYTE, sizeof t);
        return t;
    }
    GebaeudeInst* tavern = nullptr;
    ObjektInst* table = nullptr;
};

TEST_F(ChurchAndRegulars, TheMeetingIsHeldAtTheFirstHourlyRunAfterItsHour)
{
    gm_SetI32(table, cm_StammtischPlatz[0], spieler);
    gm_AddObjekt(spieler, PW_GELD, 5000);
    // Both the cached price and the market row are set, and the assert after them checks that the
    // two prices really make 32 + 64 = 96. The charge expected further down rests on that sum.
    lpObjektePROT[377].preisCache = 1;      // 32 and 64 on the market
    lpObjektePROT[378].preisCache = 2;
    for (int prot : {377, 378})
        if (MarktZeile* z = gm_GetMarktRaum(0, prot))
            z->preis = prot == 377 ? 32.0f : 64.0f;
    ASSERT_EQ(int(eval_GetPreis(377, 0) + eval_GetPreis(378, 0)), 96);
    at(3, 10, 0);
    HeEvent* e = regulars();
    ASSERT_TRUE(e);
    EXPECT_TRUE(same(e->runTime, 3, 11, 0));
    const GameTime m = meeting(e);
    EXPECT_EQ(+m.tag, 4);
    EXPECT_TRUE(m.stunde >= 19 && m.stunde <= 22) << show(m);
    EXPECT_EQ(he_DataWord(e, HT_ST_ANNOUNCE), 1);
    const int boxes = boxesFor(spieler);
    runAt(e, e->runTime);
    EXPECT_EQ(he_DataWord(e, HT_ST_ANNOUNCE), 0);
    EXPECT_EQ(boxesFor(spieler), boxes + 1) << "the new table is announced to the other humans";
    // Hourly until the meeting; the meeting charges the member.
    const GameTime due = meeting(e);
    const int32_t before = money(spieler);
    int runs = 0;
    // The member's money is the sign that the meeting was held. The runs go hourly from 12:00 on
    // day 3 to 22:00 on day 4 at the latest, which is at most 35, so 60 is reached only if no
    // meeting ever charges him.
    while (money(spieler) == before && runs < 60) {
        runAt(e, e->runTime);
        ++runs;
    }
    EXPECT_EQ(+Jetzt.tag, +due.tag);
    EXPECT_EQ(+Jetzt.stunde, +due.stunde) << "the meeting comes at its hour";
    EXPECT_EQ(before - money(spieler), 96);
    const GameTime next = meeting(e);
    EXPECT_EQ(+next.tag, due.tag + 1) << "the next meeting is drawn anew";
}

TEST_F(ChurchAndRegulars, AMeetingWithoutMembersCostsNothing)
{
    at(3, 10, 0);
    HeEvent* e = regulars();
    ASSERT_TRUE(e);
    he_SetDataWord(e, HT_ST_ANNOUNCE, 0);
    const int32_t before = money(rivale);
    cmt_TakeLog();
    const int32_t sent = cm_RequCount;
    // The meeting is called directly, with -1 in the member's place as all seats are free. This
    // spares the hours of waiting and leaves the owner as the only person it could concern.
    he_StammtischMember(HT_ST_MEETING, tavern->id, table->id, -1);
    step();
    EXPECT_EQ(money(rivale), before);
    EXPECT_FALSE(cmt_LogHas("refused"));
    EXPECT_EQ(cm_RequCount, sent) << "a computer owner gets no box, nobody pays";
    // A human owner gets text 6291 with 0.
    tavern->besitzer = town.spieler;
    const int boxes = boxesFor(spieler);
    he_StammtischMember(HT_ST_MEETING, tavern->id, table->id, -1);
    step();
    EXPECT_EQ(boxesFor(spieler), boxes + 1);
}

TEST_F(ChurchAndRegulars, ATavernLosingItsOwnerClearsOnceAndANewOwnerIsAnnounced)
{
    gm_SetI32(table, cm_StammtischPlatz[1], meister);
    at(3, 10, 0);
    HeEvent* e = regulars();
    ASSERT_TRUE(e);
    runAt(e, e->runTime);
    ASSERT_EQ(he_DataWord(e, HT_ST_ANNOUNCE), 0);
    // Owner and user both become the town, so nobody keeps the tavern. The run after this must
    // empty the seats and set the announcement mark again for whoever owns it next.
    tavern->besitzer = town.stadt;
    tavern->nutzer = town.stadt;
    // Recording starts only now, so the stream holds just the commands of the ownerless runs. It
    // keeps those that were executed with result 0, so clears() counts only clearings that took
    // effect.
    ht_Record(true);
    runAt(e, e->runTime);
    EXPECT_EQ(gm_GetI32(table, cm_StammtischPlatz[1]), -1) << "the table is cleared";
    EXPECT_EQ(he_DataWord(e, HT_ST_ANNOUNCE), 1);
    auto clears = [] {
        int n = 0;
        for (const HtExecuted& x : ht_Stream())
            n += x.record.type == CM_STAMMTISCH;
        return n;
    };
    EXPECT_EQ(clears(), 1);
    runAt(e, e->runTime);
    EXPECT_EQ(clears(), 1) << "cleared once";
    tavern->besitzer = town.spieler;
    const int boxes = boxesFor(spieler);
    runAt(e, e->runTime);
    EXPECT_EQ(he_DataWord(e, HT_ST_ANNOUNCE), 0);
    // The mark is used up by this run although no box appears: the only human here is the new
    // owner.
    EXPECT_EQ(boxesFor(spieler), boxes) << "the owner himself is not told of his new table";
}

TEST_F(ChurchAndRegulars, AHumanOwnerWithoutABookingHoldsNoService)
{
    GebaeudeInst* church = town.schmiede;     // category 7 in the suites' prototypes
    church->besitzer = town.spieler;
    at(3, 10, 0);
    HeEvent* e = make(req(HE_GOTTESDIENST, stadtId, HE_F_NETWORK, church->id));
    ASSERT_TRUE(e);
    step();
    // The event looks for a booking each morning at 07:00. Without one it stays in state 0 and
    // moves on a day, here from day 4 to day 5.
    EXPECT_TRUE(same(e->runTime, 4, 7, 0)) << show(e->runTime);
    ObjektInst* record = gm_FindInBaum(gm_FirstObjekt(church), HT_P_PREDIGT);
    ASSERT_TRUE(record) << "the sermon record is made";
    Jetzt = e->runTime;
    he_RunGottesdienst(e);
    step();
    EXPECT_EQ(+e->state, 0);
    EXPECT_TRUE(same(e->runTime, 5, 7, 0)) << show(e->runTime);
    // Booked: the service comes one hour on, then one or two hours later.
    gm_SetU8(record, 34, 1);
    Jetzt = e->runTime;
    he_RunGottesdienst(e);
    step();
    EXPECT_EQ(+e->state, 1);
    EXPECT_TRUE(same(e->runTime, 5, 8, 0));
    Jetzt = e->runTime;
    he_RunGottesdienst(e);
    step();
    EXPECT_EQ(+e->state, 2);
    // The length is drawn, one or two hours after 08:00, so both ends are accepted.
    EXPECT_TRUE(e->runTime.stunde == 9 || e->runTime.stunde == 10);
    Jetzt = e->runTime;
    he_RunGottesdienst(e);
    step();
    EXPECT_EQ(+e->state, 0);
    EXPECT_EQ(gm_GetU8(record, 34), 0) << "the booking is used";
    EXPECT_TRUE(same(e->runTime, 6, 7, 0));
}

TEST_F(ChurchAndRegulars, AComputerOwnersServiceDependsOnHisChoice)
{
    GebaeudeInst* church = town.schmiede;
    church->besitzer = town.rivale;
    HeEvent* e = make(req(HE_GOTTESDIENST, stadtId, HE_F_NETWORK, church->id));
    ASSERT_TRUE(e);
    step();
    Jetzt = e->runTime;
    he_RunGottesdienst(e);
    step();
    EXPECT_EQ(+e->state, 0) << "without the computer characters nothing is booked";
    // The hook answers for the computer owner. Once it returns true, a single run both sends the
    // booking and goes on to state 1; the record's byte 34 shows that the command arrived.
    soc_AiHooks.choosePartner = [](const Spieler*, uint8_t* a, uint8_t* b, int32_t* p) {
        *a = 1;
        *b = 2;
        *p = -1;
        return true;
    };
    Jetzt = e->runTime;
    he_RunGottesdienst(e);
    step();
    EXPECT_EQ(+e->state, 1);
    ObjektInst* record = gm_FindInBaum(gm_FirstObjekt(church), HT_P_PREDIGT);
    ASSERT_TRUE(record);
    EXPECT_EQ(gm_GetU8(record, 34), 1) << "booked by command";
}

TEST_F(ChurchAndRegulars, ACopyNeverMovesByItself)
{
    for (int type : {HE_STAMMTISCH, HE_GOTTESDIENST}) {
        HeEvent* e = make(req(type, stadtId, HE_F_COPY, type == HE_STAMMTISCH ? tavern->id : town.schmiede->id));
        ASSERT_TRUE(e);
        const int32_t sent = cm_RequCount;
        const GameTime t = e->runTime;
        for (int k = 0; k < 3; ++k) {
            // Three evenings, each later than the event's own run time, so an owner's event would
            // act. The copy must stay still even when it is overdue.
            Jetzt = GameTime{4 + k, 20, 0, 0};
            he_RunHandler(type)(e);
        }
        EXPECT_EQ(cm_RequCount, sent) << type;
        EXPECT_EQ(+e->state, 0);
        EXPECT_EQ(gm_CompareTime(&t, &e->runTime), 0);
    }
}

TEST_F(ChurchAndRegulars, AMissingTavernEndsTheTable)
{
    // No building has this id. The event is still made; its first run sends state -1 and its
    // second frees the slot.
    HeRequest r = req(HE_STAMMTISCH, stadtId, HE_F_NETWORK, 0x7FFFFFF0);
    word(&r, 0, 0x7FFFFFF0);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    step();
    Jetzt = e->runTime;
    he_RunStammtisch(e);
    step();
    EXPECT_EQ(+e->state, -1);
    he_RunStammtisch(e);
    EXPECT_EQ(count(HE_STAMMTISCH), 0);
}

// ---- Trials ---------------------------------------------------------------------------

class TrialEvent : public SocietyEnv {
public:
    HeEvent* charge(int32_t accuser, int32_t accused)
    {
        HeRequest r = req(HE_PROZESS, accuser, HE_F_NETWORK, spieler);
        // Accuser, accused, judge, two assessors and the sixth participant, where -1 means none.
        // Judge and assessors are the same in each charge, so one person can hold two roles, as
        // the test of the notices needs.
        const int32_t words[6] = {accuser, accused, spieler, rivale, meister, -1};
        for (int i = 0; i < 6; ++i)
            word(&r, i, words[i]);
        HeEvent* e = make(r);
        step();
        return e;
    }
    static GameTime trialTime(const HeEvent* e)
    {
        GameTime t;
        std::memcpy(&t, e->data + HT_PZ_TIME_BYTE, sizeof t);
        return t;
    }
};

TEST_F(TrialEvent, ThreeChargesOfADayGetThreeDays)
{
    at(5, 9, 0);
    HeEvent* a = charge(spieler, rivale);
    HeEvent* b = charge(rivale, meister);
    HeEvent* c = charge(meister, spieler);
    ASSERT_TRUE(a && b && c);
    // A set, because the order in which the days are given out does not matter. Two trials on one
    // day would leave it with fewer than three entries and fail the comparison.
    std::set<int32_t> days;
    for (const HeEvent* e : {a, b, c}) {
        const GameTime t = trialTime(e);
        EXPECT_EQ(+t.stunde, 10);
        days.insert(t.tag);
    }
    EXPECT_EQ(days, (std::set<int32_t>{6, 7, 8}));
}

TEST_F(TrialEvent, ALateChargeAfterAnOldTrialGetsTomorrow)
{
    // The first trial falls on day 3 and is still in the pool on day 9. Being past, it must
    // neither take a day from the new charge nor pull its date back: day 10 is expected.
    at(2, 9, 0);
    HeEvent* old = charge(rivale, meister);
    ASSERT_TRUE(old);
    EXPECT_EQ(trialTime(old).tag, 3);
    at(9, 12, 0);
    HeEvent* e = charge(spieler, rivale);
    ASSERT_TRUE(e);
    EXPECT_EQ(trialTime(e).tag, 10);
    EXPECT_EQ(trialTime(e).stunde, 10);
}

TEST_F(TrialEvent, AnAccuserHasOneTrialPerCourt)
{
    HeEvent* a = charge(spieler, rivale);
    HeEvent* b = charge(spieler, meister);
    ASSERT_TRUE(a && b);
    // The refusal comes with the making of the event and its step, before any handler runs.
    EXPECT_EQ(+b->state, -1) << "the second charge ends at once";
    EXPECT_NE(+a->state, -1);
}

TEST_F(TrialEvent, TheCutsceneTakesFiveOrSixParticipants)
{
    for (int32_t sixth : {int32_t(-1), stadtId}) {
        HeEvent* e = charge(rivale, meister);
        ASSERT_TRUE(e);
        // The sixth participant and state 1 are written straight into the event, which skips the
        // announcing and goes to the run that asks for the cutscene. The requests are cleared so
        // that only this pass's one is counted.
        he_SetDataWord(e, HT_PZ_SIXTH, sixth);
        e->state = 1;
        g_requests[1].clear();
        Jetzt = trialTime(e);
        he_RunProzess(e);
        step();
        const auto c = cuts(2);
        ASSERT_EQ(c.size(), 1u) << "computer parties reach the cutscene";
        EXPECT_EQ(c[0][48], sixth == -1 ? 5 : 6);
        EXPECT_EQ(c[0][124], 0) << "court";
        EXPECT_EQ(+e->state, -1);
        // Frees the ended trial. The next pass charges with the same accuser, who may have only
        // one trial at a court.
        he_RunProzess(e);
    }
}

// The trial's notices go to its human parties only, one for each of his roles: the
// player accusing and judging gets two, the computer accused and assessors none.
TEST_F(TrialEvent, TheNoticesGoToTheHumanParties)
{
    // Copies the hooks when made and puts them back when the scope is left, also when an ASSERT
    // returns early. TearDown does not reset these.
    struct Kept {
        PolCommandHooks hooks = pol_CommandHooks;
        ~Kept() { pol_CommandHooks = hooks; }
    } kept;
    pol_CommandHooks.execSetProzess = [](int32_t, int32_t, int32_t, int32_t) { return 1; };
    HeEvent* e = charge(spieler, rivale);
    ASSERT_TRUE(e);
    ASSERT_EQ(+e->state, 0);
    const int player = boxesFor(spieler), computer = boxesFor(rivale) + boxesFor(meister);
    for (int k = 0; k < 3 && e->state == 0; ++k) {
        he_RunProzess(e);
        step();
    }
    EXPECT_EQ(+e->state, 1) << "the trial marked and announced";
    // Two boxes for spieler, as accuser and as judge.
    EXPECT_EQ(boxesFor(spieler), player + 2);
    EXPECT_EQ(boxesFor(rivale) + boxesFor(meister), computer);
}

TEST_F(TrialEvent, ADamagedTrialTimeEndsTheTrial)
{
    HeEvent* e = charge(rivale, meister);
    ASSERT_TRUE(e);
    e->state = 1;
    // An hour of 77 cannot be on the clock. The handler must log it and remove the event in this
    // very run, without passing through state -1.
    const GameTime bad{5, 77, 0, 0};
    std::memcpy(e->data + HT_PZ_TIME_BYTE, &bad, sizeof bad);
    cmt_TakeLog();
    he_RunProzess(e);
    EXPECT_EQ(count(HE_PROZESS), 0);
    EXPECT_TRUE(cmt_LogHas("trial time"));
}

// ---- Family ---------------------------------------------------------------------------

class FamilyEvents : public SocietyEnv {
public:
    HeEvent* talent(int32_t person, int index, int value)
    {
        // The talent is set before the event is made, because the making works out the gain from
        // it. Byte 2 of the request names the talent. The result is null when the event is
        // refused.
        gm_GetSpieler(person)->attribut[index] = uint8_t(value);
        HeRequest r = req(HE_TALENT_SPIELER, person, HE_F_LOCAL, person);
        r.data[2] = uint8_t(index);
        return make(r);
    }
};

TEST_F(FamilyEvents, TheTalentGainShrinksWithTheTalent)
{
    HeEvent* e = talent(spieler, 1, 0);
    ASSERT_TRUE(e);
    // Byte 0 is the highest gain and byte 1 the number of possible values below and including it:
    // 21 and 6 give 16 to 21. At talent 251 a spread of 16 gives 6 to 21, which is the range the
    // loop tries.
    EXPECT_EQ(+e->data[1], 6) << "talent 0: spread 6, gain 16..21";
    EXPECT_EQ(+e->data[0], 21);
    he_Free(e);
    e = talent(spieler, 1, 251);
    ASSERT_TRUE(e);
    EXPECT_EQ(+e->data[1], 16);
    for (int g = 6; g <= 21; ++g)
        EXPECT_EQ(ht_TalentGain(251, g), 1);
    he_Free(e);
    EXPECT_FALSE(talent(spieler, 1, 252)) << "a talent at 252 cannot be trained";
}

TEST_F(FamilyEvents, ANewLevelAsksForTheAnnouncement)
{
    HeEvent* e = talent(spieler, 2, 40);
    ASSERT_TRUE(e);
    e->data[0] = 5;     // a gain of exactly 5
    e->data[1] = 1;
    Jetzt = e->runTime;
    he_RunTalentSpieler(e);
    step();
    // The talent must also end at exactly 45. The request is counted by seeRequest before the real
    // executor sees it, so it does not matter here whether that accepts it.
    EXPECT_EQ(eventRequests(HE_AMT_VERGABE), 1) << "40 + 5 crosses 42";
    EXPECT_EQ(gm_GetSpieler(spieler)->attribut[2], 45);
    EXPECT_EQ(count(HE_TALENT_SPIELER), 0);
}

TEST_F(FamilyEvents, FourChildrenGiveASmallChance)
{
    Spieler* s = gm_GetSpieler(spieler);
    s->partner = rivale;
    // The ids only fill places: four are taken and -1 leaves the fifth free. Each run then adds
    // the same 0.004 to the chance in word 0.
    const int32_t kids[5] = {rivale, meister, stadtId, spieler, -1};
    std::memcpy(s->kinder, kids, sizeof kids);
    HeEvent* e = make(req(HE_NACHWUCHS, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    he_RunNachwuchs(e);
    EXPECT_NEAR(ht_DataFloat(e, 0), 0.004f, 1e-6f) << "f = 0.04";
    he_RunNachwuchs(e);
    EXPECT_NEAR(ht_DataFloat(e, 0), 0.008f, 1e-6f);
    s->kinder[4] = meister;
    he_RunNachwuchs(e);
    EXPECT_EQ(count(HE_NACHWUCHS), 0) << "five children end it";
}

TEST_F(FamilyEvents, ATrainingChargesThreeRoundsThenTeaches)
{
    HeRequest r = req(HE_BERUFSAUSBILDUNG, meister, HE_F_NETWORK | HE_F_ROUND_END, -1);
    word(&r, 0, rivale);
    // Byte 4, the first byte of word 1, is the profession to be taught to meister. Word 0 names
    // rivale, who bears the cost in action points.
    r.data[4] = 0x11;
    word(&r, 2, 40);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    step();
    HeEvent* twice = make(r);
    ASSERT_TRUE(twice);
    step();
    EXPECT_EQ(+twice->state, -1) << "a second training of one person is refused";
    // A round-end event is run without moving the clock. Three runs each leave one action point
    // event for rivale; the third also goes to state 1, and the fourth run teaches the profession
    // and ends the training.
    for (int k = 0; k < 3; ++k) {
        he_RunBerufsausbildung(e);
        step();
        EXPECT_EQ(+e->state, k < 2 ? 0 : 1) << k;
    }
    int32_t points = 0;
    EXPECT_EQ(apEventsOf(gm_GetSpieler(rivale)->index, &points), 3);
    he_RunBerufsausbildung(e);
    step();
    EXPECT_EQ(+e->state, -1);
    EXPECT_EQ(gm_GetSpieler(meister)->beruf, 0x11);
}

TEST_F(FamilyEvents, TheUniversitySendsItsRoundsByCommand)
{
    HeRequest r = req(HE_UNI, meister, HE_F_NETWORK | HE_F_ROUND_END, -1);
    word(&r, 0, rivale);
    word(&r, 2, 10);
    r.data[12] = 0;
    // Bytes 12 and 13 lie just behind word 2. Byte 14 is the count of rounds, and it is read after
    // step() because the handler's change reaches the event only with the command.
    r.data[13] = 3;
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    for (int k = 0; k < 5; ++k) {
        he_RunUni(e);
        step();
        EXPECT_EQ(+e->data[14], k + 1) << "the rounds counted travel with command 29";
    }
    EXPECT_EQ(+e->state, 1);
    he_RunUni(e);
    step();
    EXPECT_EQ(+e->state, -1);
}

// ---- Courtship ------------------------------------------------------------------------

class CourtshipEvent : public SocietyEnv {};

TEST_F(CourtshipEvent, GiftLevelsAndPrices)
{
    // The levels are drawn, so the check is repeated: three different levels, each from 3 to 14.
    for (int k = 0; k < 20; ++k) {
        int32_t levels[3];
        ht_GiftLevels(7, levels);
        EXPECT_TRUE(levels[0] != levels[1] && levels[1] != levels[2] && levels[0] != levels[2]);
        for (int32_t l : levels)
            EXPECT_TRUE(l >= 3 && l <= 14) << l;
    }
    EXPECT_EQ(ht_GiftPrice(10000, 10000, 5), 600);
    EXPECT_EQ(ht_GiftPrice(100000, 60000, 0), 250);
}

TEST_F(CourtshipEvent, TheWeddingAvoidsTheNight)
{
    struct Case {
        int hour, minute;
        int32_t day;
        // The expected times fit the hour plus two with the minutes dropped: 10:15 gives 12:00 and
        // 20:59 gives 22:00. 21:30 would give 23:00 and moves to 11:00 of the next day; 4:00 would
        // give 6:00 and waits until 11:00 of the same day.
        int expectHour;
    } cases[] = {{21, 30, 4, 11}, {4, 0, 3, 11}, {10, 15, 3, 12}, {20, 59, 3, 22}};
    for (const Case& c : cases) {
        const GameTime t = ht_WeddingTime(GameTime{3, uint16_t(c.hour), c.minute, 0});
        EXPECT_EQ(+t.tag, +c.day) << c.hour << ":" << c.minute;
        EXPECT_EQ(+t.stunde, +c.expectHour) << c.hour << ":" << c.minute;
        EXPECT_EQ(int(t.minute), 0);
    }
}

TEST_F(CourtshipEvent, ABrokenEngagementEndsWithAMessage)
{
    Spieler* a = gm_GetSpieler(spieler);
    Spieler* b = gm_GetSpieler(rivale);
    a->geschlecht = 0;
    b->geschlecht = 1;
    HeRequest r = req(HE_WERBUNG, spieler, HE_F_NETWORK, spieler);
    word(&r, 0, spieler);
    word(&r, 1, rivale);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    step();
    EXPECT_EQ(+e->state, 0);
    EXPECT_EQ(+e->runTime.stunde, 8);
    EXPECT_GE(+e->data[HT_WB_NEEDED], 2);
    // Engaged by state 1, then her partner changes before the wedding is set.
    e->state = 1;
    Jetzt = e->runTime;
    he_RunWerbung(e);
    step();
    EXPECT_EQ(+e->state, 5);
    EXPECT_EQ(+a->partner, rivale);
    EXPECT_EQ(+b->partner, spieler);
    EXPECT_TRUE(b->stateFlags & HT_SP_ENGAGED);
    // Only her side changes; his still names her. The next run must notice that the two no longer
    // agree, tell the human suitor and end the courtship.
    b->partner = meister;
    const int boxes = boxesFor(spieler);
    Jetzt = e->runTime;
    he_RunWerbung(e);
    step();
    EXPECT_EQ(+e->state, -1);
    EXPECT_EQ(boxesFor(spieler), boxes + 1);
}

TEST_F(CourtshipEvent, ACourtshipReachesTheWedding)
{
    Spieler* a = gm_GetSpieler(rivale);
    Spieler* b = gm_GetSpieler(meister);
    a->geschlecht = 0;
    b->geschlecht = 1;
    soc_PolHooks.courtingChance = [](int32_t, int32_t) { return 2; };
    HeRequest r = req(HE_WERBUNG, rivale, HE_F_NETWORK, rivale);
    word(&r, 0, rivale);
    word(&r, 1, meister);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    step();
    // The number of visits needed is drawn, so the loop follows the event's own run times up to a
    // bound of 40. The type is tested as well as the state, because a freed slot no longer holds a
    // courtship.
    for (int k = 0; k < 40 && e->type == HE_WERBUNG && e->state != -1; ++k) {
        Jetzt = e->runTime;
        he_RunWerbung(e);
        step();
    }
    EXPECT_EQ(cuts(6).size(), 1u) << "the wedding";
    EXPECT_EQ(+a->partner, meister);
    EXPECT_EQ(SpielerBeziehung[a->index][b->index], 127);
}

// A computer suitor's own visits: one on a quarter of the mornings (the privilege check
// adds none here).
TEST_F(CourtshipEvent, AComputerSuitorGainsAPointInFourMornings)
{
    Spieler* a = gm_GetSpieler(rivale);
    Spieler* b = gm_GetSpieler(meister);
    a->geschlecht = 0;
    b->geschlecht = 1;
    a->art = AI_NPC;
    soc_PolHooks.checkMarriage = [](int32_t, int32_t) { return 2; };
    soc_PolHooks.courtingChance = [](int32_t, int32_t) { return 15; };
    HeRequest r = req(HE_WERBUNG, rivale, HE_F_NETWORK, rivale);
    word(&r, 0, rivale);
    word(&r, 1, meister);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    step();
    constexpr int kMornings = 800;
    int points = 0;
    for (int k = 0; k < kMornings; ++k) {
        // Each pass starts again from no visits, 15 needed and state 0. So the mornings are
        // independent of each other and the courtship can never be completed during the count.
        e->data[HT_WB_VISITS] = 0;
        e->data[HT_WB_NEEDED] = 15;
        e->state = 0;
        Jetzt = e->runTime;
        he_RunWerbung(e);
        step();
        ASSERT_EQ(+e->type, HE_WERBUNG);
        ASSERT_EQ(+e->state, 0);
        // One morning may add one point at most, so the sum is the number of mornings on which he
        // made a visit.
        ASSERT_LE(+e->data[HT_WB_VISITS], 1);
        points += e->data[HT_WB_VISITS];
    }
    // 200 expected; four standard deviations either side.
    EXPECT_GT(points, 150);
    // 800 mornings at a quarter give 200, with a deviation of sqrt(800 * 0.25 * 0.75), about 12.2.
    // Four of them are 49, hence the limits of 150 and 250.
    EXPECT_LT(points, 250);
}

}  // namespace
