// Session, time and system commands.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/random.h"
#include "tests/commands/model_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Each hook appends its letter, so one string comparison checks both which steps ran and in what
// order.
std::string g_calls;
// What the localPlayerId hook reports; the chat and sender tests use it as this machine's own
// player.
int32_t g_local = 42;

GameTime sessionAt(int day, int hour, int minute = 0)
{
    GameTime t{};
    t.tag = day;
    t.stunde = static_cast<uint16_t>(hour);
    t.minute = minute;
    return t;
}

// The sub-type sits at byte 16 and the arguments follow unaligned at 17 and 21. Messages with
// another layout overwrite these bytes afterwards.
cm_Command sys(int sub, int32_t a = 0, int32_t b = 0)
{
    cm_Command r = cmt_Record(CM_SYS_MESSAGE);
    cm_SetU8(&r, 16, static_cast<uint8_t>(sub));
    cm_SetI32(&r, 17, a);
    cm_SetI32(&r, 21, b);
    return r;
}

// Runs a record as another machine's command relayed with the sender byte.
void foreign(cm_Command r, int sender)
{
    // Slot -1 ties the record to no status entry of this machine. The length is worked out last,
    // because for some types it depends on the payload, and the parameter is a copy, so the
    // caller's record stays as it was.
    r.slot = -1;
    r.sender = static_cast<uint8_t>(sender);
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    cm_EnqueueReceived(&r);
    cm_ExecCommand();
}

// Runs commands through the loop-back with hooks that only leave a trace. The lambdas capture
// nothing and therefore report through the globals above, which is why SetUp has to clear the
// trace for each test.
class CmdSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        g_calls.clear();
        cm_Hook.runDueEvents = [] { g_calls += "E"; };
        // The argument goes into the trace as well, so a wrong minute shows up and not just a
        // missing call.
        cm_Hook.updateStatistics = [](int m) { g_calls += "S" + std::to_string(m); };
        cm_Hook.aiUpdateCharacters = [] { g_calls += "A"; };
        cm_Hook.aiClearScratch = [] { g_calls += "c"; };
        cm_Hook.aiBeginEvaluation = [] { g_calls += "b"; };
        cm_Hook.aiSchedule = [] { g_calls += "s"; };
        cm_Hook.checkItemExpiry = [] { g_calls += "I"; };
        cm_Hook.updateCartFlags = [] { g_calls += "K"; };
        cm_Hook.localPlayerId = [] { return g_local; };
    }
    int run(const cm_Command& r) { return cmt_Run(r); }
    // Writes the time straight into the record, past the checks in cm_RequestSetTime. That lets
    // the tests see what the executor itself does with equal, earlier or invalid times.
    int setTime(const GameTime& t)
    {
        cm_Command r = cmt_Record(CM_SET_TIME);
        std::memcpy(cm_Bytes(&r, 16), &t, sizeof t);
        return run(r);
    }
};

TEST_F(CmdSession, TimeMovesForwardOnlyAndRunsTheDueSteps)
{
    GameTime t1 = sessionAt(0, 8, 30);
    EXPECT_EQ(cmt_Wait(cm_RequestSetTime(&t1)), CM_SUCCESS);
    // 8:30 is minute 8 * 60 + 30 = 510 of the day, hence S510. The other letters give the fixed
    // order: events, statistics, characters, the three evaluation steps, item expiry, cart flags.
    EXPECT_EQ(g_calls, "ES510AcbsIK");
    EXPECT_EQ(gm_CompareTime(&Jetzt, &t1), 0);
    g_calls.clear();
    // A time that does not advance still counts as executed; only the empty trace and the
    // unchanged clock show that it was ignored.
    EXPECT_EQ(setTime(t1), CM_SUCCESS);      // equal: nothing
    EXPECT_EQ(setTime(sessionAt(0, 7)), CM_SUCCESS);    // earlier: nothing
    EXPECT_EQ(g_calls, "");
    EXPECT_EQ(gm_CompareTime(&Jetzt, &t1), 0);
    EXPECT_EQ(cm_RequestSetTime(&t1), -1);    // the builder refuses it outright

    // With the three switches off, E, S, A, b and s disappear from the trace. Clearing the scratch
    // data, item expiry and cart flags do not depend on them.
    cm_RunActionEvents = cm_RunStatistics = cm_RunCharacters = false;
    EXPECT_EQ(setTime(sessionAt(0, 9)), CM_SUCCESS);
    EXPECT_EQ(g_calls, "cIK");
}

// A time that does not exist never becomes the game's time: the builder, the time
// command and system message 3 refuse it with a log line and change nothing.
TEST_F(CmdSession, InvalidTimesAreRefusedWhereTheyEnter)
{
    auto with = [](GameTime t, int day, int second) {
        t.tag = day;
        t.sekunde = second;
        return t;
    };
    // Each entry breaks one limit: the day on both sides of its range, then hour, minute and
    // second at their first invalid value or below zero. The hour is unsigned, so its counterpart
    // to a negative value is 0xFFFF.
    const GameTime bad[] = {
        sessionAt(INT_MAX, 0),     sessionAt(GM_MAX_TAG + 1, 0), sessionAt(-GM_MAX_TAG - 1, 0), sessionAt(2, 24),
        sessionAt(2, 0xFFFF),      sessionAt(2, 3, 60),          sessionAt(2, 3, -1),           with(sessionAt(2, 3), 2, 60),
        with(sessionAt(2, 3), 2, -5),
    };
    Jetzt = sessionAt(1, 10);
    for (const GameTime& t : bad) {
        std::string name = std::to_string(t.tag) + " " + std::to_string(t.stunde) + ":" +
                           std::to_string(t.minute) + ":" + std::to_string(t.sekunde);
        g_calls.clear();
        // Taken before the three attempts, so that the check at the end of the loop looks for a
        // message from this case and not from the one before.
        cmt_TakeLog();
        EXPECT_EQ(cm_RequestSetTime(&t), -1) << name;
        EXPECT_EQ(setTime(t), CM_FAILURE) << name;
        cm_Command m3 = sys(3);
        // Message 3 carries the time one byte later than the time command, because its sub-type
        // occupies byte 16.
        std::memcpy(cm_Bytes(&m3, 17), &t, sizeof t);
        EXPECT_EQ(run(m3), CM_FAILURE) << name;
        GameTime now = sessionAt(1, 10);
        // Compares the whole structure byte by byte, so a refused time that changed just one field
        // would be noticed too.
        EXPECT_EQ(std::memcmp(&Jetzt, &now, sizeof now), 0) << name;
        EXPECT_EQ(g_calls, "") << name;
        EXPECT_TRUE(cmt_LogHas("invalid game time")) << name;
    }
    // The upper day limit is inclusive: the last minute of GM_MAX_TAG is accepted, while the day
    // after it was refused above.
    GameTime last = sessionAt(GM_MAX_TAG, 23, 59);
    EXPECT_EQ(setTime(last), CM_SUCCESS);
    EXPECT_EQ(gm_CompareTime(&Jetzt, &last), 0);
}

TEST_F(CmdSession, SystemMessages)
{
    int32_t left = -1;
    (void)left;
    EXPECT_EQ(run(sys(0, 3, 1234)), CM_SUCCESS);
    // Read before rnd_Seed below overwrites the generator. Seeding directly with 1234 must lead to
    // the same state as the message, which carries the seed in its second argument.
    uint32_t afterSeed = rnd_GetState();
    rnd_Seed(1234);
    EXPECT_EQ(afterSeed, rnd_GetState());

    GameTime back = sessionAt(0, 2);
    // Message 3 may turn the clock back, here from day 3 to day 0, where the time command would
    // ignore the earlier time.
    Jetzt = sessionAt(3, 10);
    cm_Command m3 = sys(3);
    std::memcpy(cm_Bytes(&m3, 17), &back, sizeof back);
    EXPECT_EQ(run(m3), CM_SUCCESS);
    EXPECT_EQ(gm_CompareTime(&Jetzt, &back), 0);

    EXPECT_EQ(run(sys(6, 3)), CM_SUCCESS);
    EXPECT_EQ(cm_PlayerCount, 3);
    EXPECT_EQ(run(sys(7, 2)), CM_SUCCESS);
    EXPECT_EQ(cm_PlayerNumber, 2);
    EXPECT_EQ(run(sys(2, 1)), CM_SUCCESS);
    // Both bits are in the mask, so the comparison also proves that setting one flag clears the
    // other.
    EXPECT_EQ(cm_NetFlags & (CM_NET_GLOBAL_WORK | CM_NET_NO_GLOBAL_WORK), CM_NET_GLOBAL_WORK);
    EXPECT_EQ(run(sys(2, 0)), CM_SUCCESS);
    EXPECT_EQ(cm_NetFlags & (CM_NET_GLOBAL_WORK | CM_NET_NO_GLOBAL_WORK), CM_NET_NO_GLOBAL_WORK);

    cm_Command save = sys(15, 1);
    // Bytes 21 to 144 are filled up to the end of the record. The name taken out later must still
    // be cut to CM_SAVE_NAME - 1 characters and terminated.
    std::memset(cm_Bytes(&save, 21), 'x', 124);    // no terminator
    EXPECT_EQ(run(save), CM_SUCCESS);
    int32_t slot = -1;
    char name[CM_SAVE_NAME];
    ASSERT_EQ(cm_TakeSaveRequest(&slot, name), 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(std::strlen(name), size_t(CM_SAVE_NAME - 1));
    // Taking a save request consumes it, so a second call finds none.
    EXPECT_EQ(cm_TakeSaveRequest(&slot, name), 0);

    // Nine messages succeed, but the ninth must replace neither entry 0 nor entry 7, which still
    // hold persons 100 and 107 afterwards.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(run(sys(16, 100 + i, i)), CM_SUCCESS);
    const cm_CheckEntry* checks = cm_GetCheckEntries();
    EXPECT_EQ(checks[0].personId, 100);
    EXPECT_EQ(checks[7].personId, 107);
    EXPECT_EQ(checks[7].checksum, 7);

    cm_Hook.boundCutscene = [] { return int32_t(5); };
    EXPECT_EQ(run(sys(17, 5)), CM_SUCCESS);
    EXPECT_EQ(run(sys(17, 6)), CM_SUCCESS);
    EXPECT_EQ(run(sys(17, -1)), CM_SUCCESS);
    // The three messages above all succeed, yet the count stands at 2: with cutscene 5 bound, one
    // of the ids 5, 6 and -1 adds no wait.
    EXPECT_EQ(cm_PendingSyncWaits(), 2);

    EXPECT_EQ(run(sys(19, 42)), CM_SUCCESS);
    EXPECT_EQ(cm_LeftPlayerId, 42);

    cm_Command m14 = sys(14);
    EXPECT_EQ(cm_WireLength(&m14), 17);
    EXPECT_EQ(run(m14), CM_SUCCESS);
}

TEST_F(CmdSession, MissionLock)
{
    // Locks need an existing person; the lock holder alone releases it.
    EXPECT_EQ(run(sys(8, 123456)), CM_FAILURE);
    EXPECT_EQ(cm_MissionLock, -1);
    // With no lock held (-1), there is nothing that person 7 could release.
    EXPECT_EQ(run(sys(10, 7)), CM_FAILURE);
}

TEST_F(CmdSession, MissionLockHeldAndReleased)
{
    CmdFixture f{};
    ASSERT_TRUE(cmf_Build(&f));
    // Static, so that the hooks below can reach them without a capture. Statics outlive the test
    // body, hence the explicit reset.
    static int32_t s_missionType;
    static int s_ended;
    s_missionType = -1;
    s_ended = 0;
    cm_Hook.execSetMission = [](int32_t, int32_t type) { s_missionType = type; };
    cm_Hook.setEndFlag = [] { ++s_ended; };
    // This message holds a single byte at 17 where sys() has written a whole integer.
    cm_Command kind = sys(9);
    cm_SetU8(&kind, 17, 5);
    EXPECT_EQ(run(kind), CM_SUCCESS);
    EXPECT_EQ(run(sys(8, f.personA)), CM_SUCCESS);
    EXPECT_EQ(cm_MissionLock, f.personA);
    // personB exists, so unlike in the test before it is the lock already held that makes this
    // fail.
    EXPECT_EQ(run(sys(8, f.personB)), CM_FAILURE);      // held
    EXPECT_EQ(run(sys(10, f.personB)), CM_FAILURE);     // not the holder
    cm_Command release = sys(10, f.personA);
    cm_SetI32(&release, 33, 1);
    // The value at byte 49 must arrive at the execSetMission hook as the mission type.
    cm_SetI32(&release, 49, 12);
    EXPECT_EQ(run(release), CM_SUCCESS);
    EXPECT_EQ(cm_MissionLock, -1);
    // Exactly one call: the refused release by personB must not have set the end flag.
    EXPECT_EQ(s_ended, 1);
    EXPECT_EQ(s_missionType, 12);
}

// A peer may speak for a human player (decided alike on every machine, whose own
// player is kind 6 and the others' 7); once the network start has named the person
// a sender plays, only for that one.
TEST_F(CmdSession, PeersActOnlyForTheirOwnPlayer)
{
    CmdFixture f{};
    ASSERT_TRUE(cmf_Build(&f));
    // Makes personB a human player of another machine, so that the model holds two humans, A and
    // B, next to the master C.
    gm_GetSpieler(f.personB)->art = RELATIVE_PLAYER;
    foreign(sys(19, f.personC), 2);         // a master: no human player
    EXPECT_EQ(cm_LeftPlayerId, -1);
    foreign(sys(19, f.personA), 2);         // kind 6: this machine's player, human alike
    EXPECT_EQ(cm_LeftPlayerId, f.personA);
    // Put back to -1 before each further message, otherwise an accepted earlier one would hide a
    // refusal.
    cm_LeftPlayerId = -1;
    foreign(sys(19, f.personB), 2);
    EXPECT_EQ(cm_LeftPlayerId, f.personB);
    cm_LeftPlayerId = -1;
    // From here on the namings add up: sender 2 loses the right to speak for B that it had while
    // unnamed, and B then goes to sender 3. The unnamed sender 4 depends on both.
    cm_SetSenderPerson(2, f.personC);
    foreign(sys(19, f.personB), 2);
    EXPECT_EQ(cm_LeftPlayerId, -1);
    cm_SetSenderPerson(3, f.personB);
    foreign(sys(19, f.personB), 3);
    EXPECT_EQ(cm_LeftPlayerId, f.personB);
    // A sender whose person is not named acts for a human nobody else is named for.
    cm_LeftPlayerId = -1;
    foreign(sys(19, f.personB), 4);
    EXPECT_EQ(cm_LeftPlayerId, -1);
    foreign(sys(19, f.personA), 4);
    EXPECT_EQ(cm_LeftPlayerId, f.personA);
}

TEST_F(CmdSession, SpeedRequests)
{
    EXPECT_EQ(cm_GetGameSpeed(), 2);
    // Asking for the speed already in force is refused by the builder, so no command is sent.
    EXPECT_EQ(cm_RequestSetSpeed(2), -1);
    // 7 is cut to the highest speed, 4, which is also why the next request to go faster returns
    // -1.
    EXPECT_EQ(cmt_Wait(cm_RequestSetSpeed(7)), CM_SUCCESS);
    EXPECT_EQ(cm_GetGameSpeed(), 4);
    EXPECT_EQ(cm_RequestSpeedUp(), -1);
    EXPECT_EQ(cmt_Wait(cm_RequestSpeedDown()), CM_SUCCESS);
    EXPECT_EQ(cm_GetGameSpeed(), 3);
    // Sent as a plain message past the builders, so it is the executor that raises -3 to 0.
    EXPECT_EQ(run(sys(18, -3)), CM_SUCCESS);
    EXPECT_EQ(cm_GetGameSpeed(), 0);
    EXPECT_EQ(cm_RequestSpeedDown(), -1);
}

// Eight recipient ids fill bytes 16 to 47, with -1 for an unused one, and the text takes the 96
// bytes from 48 on. A text of 96 characters or more would leave no terminator there.
cm_Command chat(const char* text, int32_t recipient)
{
    cm_Command r = cmt_Record(CM_CHAT_TEXT);
    for (int i = 0; i < 8; ++i)
        cm_SetI32(&r, 16 + 4 * i, -1);
    cm_SetI32(&r, 16, recipient);
    std::strncpy(reinterpret_cast<char*>(cm_Bytes(&r, 48)), text, 96);
    return r;
}

TEST_F(CmdSession, ChatLines)
{
    // Addressed to person 7, not to the local player 42: the own line appears without looking at
    // the recipients, whereas the same recipient keeps the foreign line out.
    EXPECT_EQ(run(chat("mine$A", 7)), CM_SUCCESS);      // own line: shown
    foreign(chat("not for us$A", 7), 1);                 // foreign, not a recipient
    EXPECT_STREQ(cm_GetChat(), "mine$A");
    // Together with the first line these bring the buffer to six line ends, which it still holds
    // in full.
    for (int i = 0; i < 5; ++i)
        foreign(chat("x$A", g_local), 1);
    EXPECT_STREQ(cm_GetChat(), "mine$Ax$Ax$Ax$Ax$Ax$A");
    foreign(chat("alone$A", g_local), 1);               // six line ends: emptied first
    EXPECT_STREQ(cm_GetChat(), "alone$A");
    cm_Command raw = chat("", g_local);
    std::memset(cm_Bytes(&raw, 48), 'y', 96);           // unterminated text
    foreign(raw, 1);
    // Of the 96 unterminated characters 95 are taken over, appended to the 7 of the line already
    // there.
    EXPECT_EQ(std::strlen(cm_GetChat()), std::strlen("alone$A") + 95);
}

TEST_F(CmdSession, TransferBuffer)
{
    MTotals before;
    m_GetTotals(&before);
    struct Case {
        int32_t length;
        int state;
    } cases[] = {{0, CM_FAILURE}, {-128, CM_FAILURE}, {100, CM_FAILURE},
                 {CM_LOADBUF_MAX + 128, CM_FAILURE}, {256, CM_SUCCESS}, {384, CM_SUCCESS}};
    for (const Case& c : cases)
        EXPECT_EQ(cmt_Wait(cm_RequestLoadBuf(c.length)), c.state) << c.length;
    MTotals after;
    m_GetTotals(&after);
    EXPECT_EQ(after.curBlocks, before.curBlocks + 1);    // the second buffer replaced the first
    uint8_t chunk[128];
    // 384 bytes take three chunks. The fourth still reports success but is not stored, so the last
    // byte of the buffer keeps the value 3 of the third chunk.
    for (int i = 0; i < 4; ++i) {
        std::memset(chunk, i + 1, sizeof chunk);
        EXPECT_EQ(cmt_Wait(cm_RequestLoadBufData(chunk)), CM_SUCCESS);
    }
    int32_t length = 0, filled = 0;
    const uint8_t* buf = cm_GetLoadBuf(&length, &filled);
    EXPECT_EQ(length, 384);
    EXPECT_EQ(filled, 384);                               // the fourth chunk was dropped
    EXPECT_EQ(buf[383], 3);
    // Released only now, because the block count above relies on exactly one buffer still being
    // held.
    cm_FreeLoadBuf();
}

// Records of another machine that would change every machine's state are
// taken only from the server (sender 255) or the host's connection (0).
TEST_F(CmdSession, ForeignSendersAreChecked)
{
    struct Case {
        cm_Command record;
        int sender;
        bool accepted;
    } cases[] = {
        {sys(15, 0), 3, false}, {sys(15, 0), 0, true}, {sys(15, 0), 255, true},
        {sys(2, 1), 1, false},  {sys(2, 1), 255, true}, {sys(7, 5), 2, false},
        {sys(19, g_local), 2, false},   // a peer cannot make this machine's player leave
        {sys(16, g_local, 9), 2, false},
    };
    for (Case& c : cases) {
        // Throws away a request left by the case before. This and the next four lines reset
        // whatever a case can change, so a difference afterwards comes from its own record.
        cm_TakeSaveRequest(nullptr, nullptr);
        cm_NetFlags = 0;
        cm_PlayerNumber = 0;
        cm_LeftPlayerId = -1;
        cm_ClearCheckEntries();
        foreign(c.record, c.sender);
        int sub = c.record.payload[0];
        bool changed = false;
        switch (sub) {
        case 15: changed = cm_TakeSaveRequest(nullptr, nullptr) == 1; break;
        case 2: changed = cm_NetFlags != 0; break;
        case 7: changed = cm_PlayerNumber != 0; break;
        case 19: changed = cm_LeftPlayerId != -1; break;
        // Cleared entries carry person -1, so another id in the first one means that the message
        // was executed.
        case 16: changed = cm_GetCheckEntries()[0].personId != -1; break;
        }
        EXPECT_EQ(changed, c.accepted) << "sub-type " << sub << " sender " << c.sender;
        if (!c.accepted) {
            EXPECT_TRUE(cmt_LogHas("refused")) << "sub-type " << sub;
        }
    }
    // The same sender rule for a command that is not a system message: the flag byte reaches
    // cm_NetFlags only when the server sends it.
    cm_Command flags = cmt_Record(CM_GAME_FLAGS);
    cm_SetU8(&flags, 16, 0x8);
    cm_NetFlags = 0;
    foreign(flags, 4);
    EXPECT_EQ(cm_NetFlags, 0u);
    foreign(flags, 255);
    EXPECT_EQ(cm_NetFlags, 0x8u);
}

}  // namespace
