// The server's clock on the pass times a suite gives: the start once every player is
// ready, the speed table, the round's end, the barrier and catching up.
#include <cstring>
#include <vector>

#include "server/srv_clock.h"
#include "server/srv_execute.h"
#include "server/srv_thread.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_building.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace {

// Drives the server clock with invented pass times and reads what it queues to three connected
// players. Say delivers a system message, executes it and empties the queues; srv_ClockPass then
// runs with a chosen time, and Times collects the time records that it queued. Because the queues
// are emptied on reading, each look shows just what came since the last one. The sub codes used
// are 1 for ready, 14 for the barrier request, 18 for the speed and 3 for setting the time.
class SrvClock : public SrvTest {
protected:
    void SetUp() override
    {
        SrvTest::SetUp();
        // Clock, execution state and game time are globals, so each test starts from a stopped
        // clock on day 3 at 6:00.
        srv_ResetClock();
        srv_ResetExecution();
        srv_GameTime = GameTime{3, 6, 0, 0};
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(GameSlot(peer[i]), i);
    }
    // Messages are relayed to the players as they are executed. Emptying the three queues here
    // keeps those relays out of the next call of Times.
    void Say(int slot, int sub, int32_t value = 0)
    {
        srvt_Arrive(slot, lks_SysMessage(sub, value));
        ASSERT_EQ(srv_ExecCommands(), 0);
        for (int s = 0; s < 3; ++s)
            srvt_Queued(s);         // the relayed messages
    }
    // Closed slots have no flags and are skipped, so this also works after a test has closed a
    // connection.
    void AllReady()
    {
        for (int s = 0; s < 3; ++s)
            if (srv_Conn(s)->flags)
                Say(s, 1);
    }
    // The time records queued to the slot since the last look, as "day hh:mm".
    std::vector<GameTime> Times(int slot, std::vector<cm_Command>* rest = nullptr)
    {
        // Reading takes the records out of the slot's queue. Those of another type go to rest when
        // the caller passes it and are otherwise dropped.
        std::vector<GameTime> out;
        for (const cm_Command& r : srvt_Queued(slot)) {
            if (r.type == CM_SET_TIME) {
                GameTime t;
                // The payload starts at byte 16, behind the record's head; the time is copied out
                // because that place need not be aligned for a GameTime.
                std::memcpy(&t, cm_Bytes(&r, 16), sizeof t);
                out.push_back(t);
                EXPECT_EQ(r.sender, CM_SENDER_SERVER);
                EXPECT_EQ(int(r.slot), -1);
                EXPECT_EQ(int(r.length), 30);
            } else if (rest) {
                rest->push_back(r);
            }
        }
        return out;
    }
    SrvPeer peer[3];
};

TEST_F(SrvClock, NoTimeUntilEveryPlayerIsReadyThenAtOnce)
{
    Say(0, 1);
    Say(2, 1);
    // Slots 0 and 2 are ready and slot 1 is not, so the clock must stay stopped however late the
    // pass is.
    ASSERT_EQ(srv_ClockPass(5000), 0);
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(Times(s).empty());
    EXPECT_EQ(srv_ClockRunning, 0);
    Say(1, 1);
    // One millisecond after the empty pass the first minute is already sent: the start does not
    // wait for an interval, and 6:00 becomes 6:01.
    ASSERT_EQ(srv_ClockPass(5001), 0);
    for (int s = 0; s < 3; ++s) {
        std::vector<GameTime> t = Times(s);
        ASSERT_EQ(t.size(), 1u) << "slot " << s;
        EXPECT_EQ(int(t[0].tag), 3);
        EXPECT_EQ(int(t[0].stunde), 6);
        EXPECT_EQ(int(t[0].minute), 1);
    }
    // The start uses up the ready flags, so the next round needs a new message from each player.
    for (int s = 0; s < 3; ++s)
        EXPECT_FALSE(srv_Conn(s)->flags & SRV_CLOCK_READY);
}

struct SpeedCase {
    int32_t speed;      // -100: none sent
    uint32_t interval;
    bool logged;
};

TEST_F(SrvClock, MinutesComeOneIntervalOfTheSpeedApart)
{
    // The default interval is 770. Speed 4 halves it to 385 and speed 0 makes it one and a half
    // times as long, 1155; speed 3 gives 770 * 3 / 4 = 577.5, cut to 577. Values out of range are
    // logged and held to the nearest end: 9 acts as 4, and -1 acts as 0.
    const SpeedCase cases[] = {{-100, 770, false}, {4, 385, false}, {9, 385, true}, {-1, 1155, true},
                               {0, 1155, false}, {3, 577, false}};
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.speed);
        srv_ResetClock();
        // The log is emptied first, so that a line from an earlier case cannot satisfy the check.
        cmt_TakeLog();
        if (c.speed != -100)
            Say(0, 18, c.speed);
        EXPECT_EQ(srvt_LogHas("srv_ExSysMessage(): speed"), c.logged);
        AllReady();
        // The pass at t0 sends the first minute and starts the interval. One millisecond before
        // its end nothing may come, and exactly at its end one record must.
        uint32_t t0 = 100000;
        ASSERT_EQ(srv_ClockPass(t0), 0);
        EXPECT_EQ(Times(1).size(), 1u);
        ASSERT_EQ(srv_ClockPass(t0 + c.interval - 1), 0);
        EXPECT_TRUE(Times(1).empty());
        ASSERT_EQ(srv_ClockPass(t0 + c.interval), 0);
        EXPECT_EQ(Times(1).size(), 1u);
        // Slots 0 and 2 were not read in this case; their records would otherwise stay queued into
        // the next one.
        for (int s = 0; s < 3; ++s)
            srvt_Queued(s);
    }
}

TEST_F(SrvClock, TheRoundEndsAtElevenAndTheNextStartsAtOneMinutePastSix)
{
    // One minute before the end, so the first pass of the round is also its last.
    srv_GameTime = GameTime{3, 22, 59, 0};
    srv_CloseConnection(0);     // the first used slot is then slot 1
    AllReady();
    ASSERT_EQ(srv_ClockPass(1000), 0);
    for (int s = 1; s < 3; ++s) {
        std::vector<cm_Command> rest;
        std::vector<GameTime> t = Times(s, &rest);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(int(t[0].stunde), 23);
        EXPECT_EQ(int(t[0].minute), 0);
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(rest[0].type, CM_SYS_MESSAGE);
        EXPECT_EQ(cm_U8(&rest[0], 16), 2);
        // Byte 16 holds the sub code and the value follows at byte 17. The first used slot gets 1
        // and the other gets 0; with slot 0 closed, that is slot 1.
        EXPECT_EQ(cm_I32(&rest[0], 17), s == 1 ? 1 : 0) << "slot " << s;
        EXPECT_EQ(int(rest[0].length), 141);
    }
    EXPECT_EQ(srv_ClockRunning, 0);
    // Five intervals pass without a record, so the time between rounds does not count.
    ASSERT_EQ(srv_ClockPass(1000 + 5 * 770), 0);
    EXPECT_TRUE(Times(1).empty()) << "the next round waits for every player again";
    Say(1, 1);
    ASSERT_EQ(srv_ClockPass(9000), 0);
    EXPECT_TRUE(Times(2).empty());
    Say(2, 1);
    ASSERT_EQ(srv_ClockPass(9001), 0);
    std::vector<GameTime> t = Times(2);
    ASSERT_EQ(t.size(), 1u);
    // The round ended on day 3 at 23:00. The new one is already on day 4 and its first record says
    // 6:01, not 6:00.
    EXPECT_EQ(int(t[0].tag), 4);
    EXPECT_EQ(int(t[0].stunde), 6);
    EXPECT_EQ(int(t[0].minute), 1);
}

TEST_F(SrvClock, TheBarrierHoldsTheClockUntilEveryRequestIsIn)
{
    AllReady();
    ASSERT_EQ(srv_ClockPass(1000), 0);
    Times(0);
    Say(0, 14);
    Say(2, 14);
    // Three intervals are due, but slot 1 has not asked yet, so neither a minute nor an answer
    // goes out.
    ASSERT_EQ(srv_ClockPass(1000 + 770 * 3), 0);
    EXPECT_TRUE(Times(0).empty()) << "held: no time, no answer";
    Say(1, 14);
    // The pass time is the same as before; the last request alone releases the clock. Each player
    // then gets one minute, not the three that are due, and his answer.
    ASSERT_EQ(srv_ClockPass(1000 + 770 * 3), 0);
    for (int s = 0; s < 3; ++s) {
        std::vector<cm_Command> rest;
        EXPECT_EQ(Times(s, &rest).size(), 1u);
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(cm_U8(&rest[0], 16), 14);
        EXPECT_EQ(rest[0].sender, s) << "each player gets his own request back";
        EXPECT_EQ(int(rest[0].length), 17);
        EXPECT_FALSE(srv_Conn(s)->flags & SRV_SYNC_HELD);
    }
}

TEST_F(SrvClock, ALateServerCatchesUpOneMinuteAPass)
{
    AllReady();
    ASSERT_EQ(srv_ClockPass(1000), 0);
    Times(0);
    // Three intervals after the first minute, three more are due. Each pass at this same time
    // sends one, the fourth finds none due, and 6:01 has become 6:04.
    uint32_t late = 1000 + 770 * 3;
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(srv_ClockPass(late), 0);
        EXPECT_EQ(Times(0).size(), 1u) << "pass " << pass;
    }
    ASSERT_EQ(srv_ClockPass(late), 0);
    EXPECT_TRUE(Times(0).empty());
    EXPECT_EQ(int(srv_GameTime.minute), 4);
}

TEST_F(SrvClock, TheOnlyPlayersRequestIsAnsweredInTheNextPass)
{
    // With two slots closed, the request of slot 0 completes the barrier by itself. No ready
    // message was sent, so the answer comes although the clock is not running, and no time record
    // comes with it.
    srv_CloseConnection(1);
    srv_CloseConnection(2);
    Say(0, 14);
    ASSERT_EQ(srv_ClockPass(10), 0);
    std::vector<cm_Command> got = srvt_Queued(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(cm_U8(&got[0], 16), 14);
}

}  // namespace

namespace {

// Six game days at the highest speed, through their round ends and the host's new-day
// time: after every time record the server's model holds the time the players got, so
// a check that reads the day decides on the server as on the clients: the dark
// corner's clearing, allowed once a game day, passes the server every day (on a model
// that stays at its load day it is refused from the second day on).
TEST_F(SrvClock, TheModelsTimeFollowsTheGameOverSixDays)
{
    ProtoFiles protos = ProtoFiles::standard();
    // The extra prototype has to be in the files before the model is opened from them.
    protos.setObj(GM_PROT_DUNKLE_ECKE, 4, "DUNKLE_ECKE");
    ASSERT_TRUE(tt_OpenModel(protos));
    // The destructor closes the model on each way out of the test, including the early return of a
    // failed ASSERT.
    struct Model {
        ~Model() { gm_Exit(); }
    } model;
    TinyTown town;
    ASSERT_TRUE(tt_Build(&town, 77));
    srv_Install();
    ASSERT_NE(gm_NewObjekt(town.schmiede->id, GM_PROT_DUNKLE_ECKE, 1), nullptr);
    // Builds a fresh record for each call and returns the server's verdict: 0 when the clearing is
    // accepted, another value when it is refused. The length is set last because it is worked out
    // from the filled record.
    auto clear = [&] {
        cm_Command r = cm_Blank(CM_DUNKLE_ECKE);
        r.slot = -1;
        r.sender = 1;
        cm_SetI32(&r, 16, int32_t(CM_CODE_CLER));
        cm_SetI32(&r, 20, -1);
        cm_SetI32(&r, 24, town.schmiede->id);
        r.length = uint16_t(cm_WireLength(&r));
        return srv_Execute(&r, nullptr);
    };
    // The model's time starts level with the server's; from here on the test leaves Jetzt to the
    // server.
    Jetzt = srv_GameTime;
    Say(0, 18, 4);
    uint32_t now = 1000;
    int records = 0;
    for (int day = 0; day < 6; ++day) {
        AllReady();
        while (true) {
            // Moving by exactly one interval makes one minute due in each pass. The interval is
            // read anew each time, as the speed message above has changed it.
            now += uint32_t(srv_TickInterval);
            ASSERT_EQ(srv_ClockPass(now), 0);
            std::vector<GameTime> sent = Times(0);
            // The other two queues are emptied as well, since thousands of records would otherwise
            // pile up in them.
            for (int s = 1; s < 3; ++s)
                Times(s);
            if (sent.empty())
                break;      // the round ended: the clock waits
            ASSERT_EQ(gm_CompareTime(&Jetzt, &sent.back()), 0)
                << "day " << sent.back().tag << " " << sent.back().stunde << ":" << sent.back().minute;
            ++records;
        }
        // The host's session loop sets the new day's morning.
        GameTime morning = srv_GameTime;
        // Sub code 3 takes its time from byte 17 on, straight after the code. It is sent from slot
        // 0, the host's.
        cm_Command m = lks_SysMessage(3, 0);
        std::memcpy(cm_Bytes(&m, 17), &morning, sizeof morning);
        srvt_Arrive(0, m);
        ASSERT_EQ(srv_ExecCommands(), 0);
        for (int s = 0; s < 3; ++s)
            srvt_Queued(s);
        EXPECT_EQ(gm_CompareTime(&Jetzt, &morning), 0);
        // The round end has already moved the server to the next day, so the first turn, day = 0,
        // must show day 4.
        EXPECT_EQ(int(Jetzt.tag), 4 + day);
        // Two calls show both sides of the rule: the first is accepted because the model has
        // reached a new day, the second is refused because that day's clearing is used up.
        EXPECT_EQ(clear(), 0) << "the clearing of day " << 4 + day;
        EXPECT_NE(clear(), 0) << "a second clearing on day " << 4 + day;
    }
    // A round from 6:01 to 23:00 has 17 * 60 = 1020 records, so six give 6120. The bound of 5760
    // counts 16 hours a day and still fails if a round is missing.
    EXPECT_GT(records, 6 * 16 * 60);
}

}  // namespace
