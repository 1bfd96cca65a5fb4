// The action-event, cutscene and combat commands through the real executors, with
// stand-ins for the events, the cutscene queue and the combat.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bytes.h"
#include "tests/catalogue_b/cb_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/exec/ex_events.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Sends action-event, cutscene and combat records to their executors and reads the outcome from
// the fixture's shared state cb and from SpielerTab. The fixture builds a small town for each test
// and keeps three person ids, because commands name persons by id while the table goes by index. A
// test either calls a cm_Request builder and waits on the slot it returns, or writes a record by
// hand and passes it to cb_Run or cb_Exec, the latter also saying whether the command is this
// machine's own. Steps within a test build on each other: later ones rely on the events, queue
// places and entries left by earlier ones.
class CmdEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cb_Build(&town));
        spieler = SpielerTab[town.spieler].id;
        rivale = SpielerTab[town.rivale].id;
        meister = SpielerTab[town.meister].id;
    }
    void TearDown() override { gm_Exit(); }
    TinyTown town;
    int32_t spieler = -1, rivale = -1, meister = -1;
};

// A record's parameters start at byte 16, so the two values lie at 16 and 20. CM_SEND_CUT_INFO
// reads them as the player's id and the cutscene's id.
cm_Command two(int type, int32_t a, int32_t b)
{
    cm_Command r = cmt_Record(type);
    cm_SetI32(&r, 16, a);
    cm_SetI32(&r, 20, b);
    return r;
}

// One local event seen by three machines: the requester's, a machine where the person
// is another machine's human, and one where he is this machine's human.
TEST_F(CmdEvents, LocalEventOnThreeMachines)
{
    cb_Net net;
    ASSERT_TRUE(net.open());
    struct Case {
        const char* machine;
        // kind is written into the person's art, own tells cb_Exec whether this machine issued the
        // command, and made is the expected outcome. The first two rows differ in own alone.
        uint8_t kind;
        bool own;
        bool made;
    } cases[] = {
        {"requester, computer-run person", 5, true, true},
        {"second machine, computer-run person", 5, false, false},
        {"third machine, computer-run person", 5, false, false},
        {"another machine's human", RELATIVE_PLAYER, false, false},
        {"another machine's human, own command", RELATIVE_PLAYER, true, false},
        {"this machine's human, foreign command", REMOTE_PLAYER, false, true},
    };
    Spieler& r = SpielerTab[town.rivale];
    const uint8_t art = r.art;
    int32_t serial = 700;
    for (const Case& c : cases) {
        r.art = c.kind;
        // Events pile up from case to case, so each case is measured against its own starting
        // count.
        int before = cb_CountEvents(40);
        cm_Command rec = cmt_Record(CM_CREATE_HE);
        // The serial travels in the record, not in the request. It differs for each case (700 to
        // 705), so the search below cannot find an event made by an earlier row.
        cm_SetI32(&rec, 16, serial);
        int rc = cb_Exec(rec, c.own, cb_Request(40, rivale, 0x01 | 0x02));
        EXPECT_EQ(rc == 0, c.made) << c.machine;
        EXPECT_EQ(cb_CountEvents(40), before + (c.made ? 1 : 0)) << c.machine;
        if (c.made) {
            const CbEvent* e = nullptr;
            for (const CbEvent& x : cb.events)
                if (x.used && x.serial == serial)
                    e = &x;
            ASSERT_NE(e, nullptr) << c.machine << ": the serial comes from the server's slot";
            // The request goes out with bit 0x02 set. The requester's copy keeps it, while a copy
            // made from a foreign command has 0x04 in its place. The mask 0x06 covers both bits,
            // so a copy holding both would fail as well.
            EXPECT_EQ(e->request[54] & 0x06, c.own ? 0x02 : 0x04) << c.machine << ": bit 1 of a foreign copy";
        }
        ++serial;
    }
    // The last check needs the person's own kind back. It is a foreign command for the same
    // person, and with flags 0 it must make the event.
    r.art = art;
    // Without the local flag every machine makes it.
    EXPECT_EQ(cb_Exec(cmt_Record(CM_CREATE_HE), false, cb_Request(41, rivale, 0)), 0);
    EXPECT_EQ(cb_CountEvents(41), 1);
}

TEST_F(CmdEvents, MessageEventsKeepTheirTextsAndFilteredOnesMakeNothing)
{
    std::vector<uint8_t> one = cb_Request(17, spieler, 0);
    const char hello[] = "Hallo";
    // The text follows the fixed request. sizeof counts the terminator, so "Hallo" adds 6 bytes.
    one.insert(one.end(), hello, hello + sizeof hello);
    std::vector<uint8_t> two = cb_Request(17, spieler, 0);
    two[88 + 68] = 0x10;    // box flag: a voice name follows the text
    // Two texts back to back: 5 letters, a zero, 4 letters and the closing zero make the 11 bytes
    // expected below.
    const char pair[] = "Titel\0Text";
    two.insert(two.end(), pair, pair + sizeof pair);
    ASSERT_EQ(cb_Run(cmt_Record(CM_CREATE_HE), one), CM_SUCCESS);
    ASSERT_EQ(cb_Run(cmt_Record(CM_CREATE_HE), two), CM_SUCCESS);
    ASSERT_EQ(cb_CountEvents(17), 2);
    EXPECT_EQ(cb.events[0].text, std::string("Hallo", 6));
    EXPECT_EQ(cb.events[1].text, std::string("Titel\0Text", 11)) << "two texts, both terminators";

    cm_Hook.isCategoryFiltered = [](int category) { return category == 1530 ? 1 : 0; };
    // The same request succeeded above, so the category at byte 88 is all that makes it fail now.
    by_PutI32(one.data() + 88, 1530);
    EXPECT_EQ(cb_Run(cmt_Record(CM_CREATE_HE), one), CM_FAILURE);
    EXPECT_EQ(cb_CountEvents(17), 2);

    // The text builder refuses a request whose person does not exist and fills ids 0.
    std::vector<uint8_t> req = cb_Request(17, 987654, 0);
    // The builder answers -1 instead of a slot, so there is no command to wait for. The length 3
    // counts the terminator of "ab".
    EXPECT_EQ(cm_RequestCreateHEText(req.data(), 3, "ab"), -1);
    req = cb_Request(17, spieler, 0);
    // The filter hook is still installed. Category 0 is not 1530, so this message passes it.
    by_PutI32(req.data() + 88, 0);
    by_PutI32(req.data() + 60, 0);
    EXPECT_EQ(cmt_Wait(cm_RequestCreateHEText(req.data(), 3, "ab")), CM_SUCCESS);
    // Index 2 is the third event made: the filtered request and the refused one took no place.
    EXPECT_EQ(by_GetI32(cb.events[2].request + 60), -1) << "participant 0 travels as -1";
}

TEST_F(CmdEvents, UpdateCopiesTimesStateAndBlock)
{
    ASSERT_EQ(cb_Run(cmt_Record(CM_CREATE_HE), cb_Request(40, spieler, 0)), CM_SUCCESS);
    HeUpdateFields f{};
    // The serial is the key by which the update finds its event. Changing it alone makes the last
    // call fail.
    f.serial = cb.events[0].serial;
    f.startTime = GameTime{3, 7, 15, 30};
    f.runTime = GameTime{3, 8, 0, 0};
    f.stepTime = GameTime{4, 9, 1, 2};
    std::strcpy(f.typeName, "HE_TEST");
    // Each byte holds its own index, and 159 still fits in a byte. Finding 159 at the end shows
    // that the copy reached the last of the 160 bytes.
    for (int i = 0; i < 160; ++i)
        f.data[i] = uint8_t(i);
    ASSERT_EQ(cmt_Wait(cm_RequestSetHEFields(-3, &f)), CM_SUCCESS);
    const CbEvent& e = cb.events[0];
    // As an unsigned byte -3 would read back as 253.
    EXPECT_EQ(e.state, -3) << "the state byte is sign-extended";
    // times[0] is the start time and times[2] the step time: 15 is the third member of {3, 7, 15,
    // 30}, and 4 the first of {4, 9, 1, 2}.
    EXPECT_EQ(+e.times[0].minute, 15);
    EXPECT_EQ(+e.times[2].tag, 4);
    EXPECT_EQ(e.data[159], 159);
    f.serial = 4242;
    EXPECT_EQ(cmt_Wait(cm_RequestSetHEFields(1, &f)), CM_FAILURE) << "no event of that serial";
}

TEST_F(CmdEvents, CutsceneQueueAndCounters)
{
    std::vector<uint8_t> req = cb_CutRequest(5, rivale);
    ASSERT_EQ(cmt_Wait(cm_RequestCreateCutscene(req.data())), CM_SUCCESS);
    EXPECT_EQ(cb.cuts[0].id, 500);
    EXPECT_FALSE(cb.cuts[0].flag80) << "type 5 whose first participant is not the local player";
    // The new cutscene took 500, and the counter already stands at the id for the next one.
    EXPECT_EQ(cb.nextCutId, 501);
    // Full queue: 39 fails yet counts on; 40 fails with the message.
    for (int i = 1; i < CB_CUTS; ++i)
        ASSERT_EQ(cmt_Wait(cm_RequestAllocCutscene(req.data())), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestCreateCutscene(req.data())), CM_FAILURE);
    // The allocations that filled the queue left the counter at 501. Only the refused create moved
    // it, so that id is used up without a cutscene.
    EXPECT_EQ(cb.nextCutId, 502);
    // Emptying the log first makes sure that the message found below comes from the allocation and
    // not from the create before it.
    cmt_TakeLog();
    EXPECT_EQ(cmt_Wait(cm_RequestAllocCutscene(req.data())), CM_FAILURE);
    EXPECT_TRUE(cmt_LogHas("cm_ExAllocCutscene(): Cutscene-Queue is full!"));

    // Participants and master.
    EXPECT_EQ(cmt_Wait(cm_RequestCutAddParticipant(500, spieler)), CM_SUCCESS);
    // Place 0 already holds the rival from the request, so the added person lands in place 1.
    EXPECT_EQ(cb.cuts[0].participant[1], spieler);
    EXPECT_EQ(cmt_Wait(cm_RequestCutRemoveParticipant(500, spieler)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestCutRemoveParticipant(500, spieler)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestCutAddParticipant(9999, spieler)), CM_FAILURE);
    // The pair is the cutscene's id followed by the new master's id.
    const int32_t master[2] = {500, spieler};
    EXPECT_EQ(cmt_Wait(cm_RequestCutSetMaster(master)), CM_SUCCESS);
    EXPECT_EQ(cb.cuts[0].master, spieler);
}

TEST_F(CmdEvents, BindingAHumanBoundElsewhereFailsTheGroup)
{
    cb.cuts[0] = CbCut{true, 500, 3, -1, false, 0, {}};
    // -1 marks an unused place. The empty braces above would leave zeros there, so the places are
    // overwritten before the two persons go in.
    for (int32_t& p : cb.cuts[0].participant)
        p = -1;
    cb.cuts[0].participant[0] = spieler;
    cb.cuts[0].participant[1] = rivale;
    // Word 0 is the cutscene and the other 16 are persons, with -1 for the unused ones.
    int32_t block[17];
    for (int32_t& b : block)
        b = -1;
    block[0] = 500;
    block[1] = spieler;
    block[2] = rivale;
    // The player already belongs to cutscene 77, which is what must block the binding to 500. The
    // rival is free, so he shows whether part of the block was applied.
    gm_SetI32(&SpielerTab[town.spieler], SP_CUTSCENE, 77);

    // The bind is queued between the two group markers, and its result is asked for only after the
    // closing one. One failing member makes the group fail before anything is applied.
    const cm_Command open = lks_Group(CM_GROUP_BEGIN, "binden"), close = lks_Group(CM_GROUP_END, "binden");
    cm_PutCommand(&open);
    int bind = cm_RequestCutBindParticipants(block);
    cm_PutCommand(&close);
    EXPECT_EQ(cmt_Wait(bind), CM_FAILURE);
    EXPECT_EQ(gm_GetI32(&SpielerTab[town.rivale], SP_CUTSCENE), -1) << "no member's effect in a failed group";
    EXPECT_EQ(cmt_Wait(cm_RequestCutBindParticipants(block)), CM_FAILURE) << "the executor tests alike";

    // With the foreign binding gone the same block succeeds, so that binding was the only
    // obstacle.
    gm_SetI32(&SpielerTab[town.spieler], SP_CUTSCENE, -1);
    EXPECT_EQ(cmt_Wait(cm_RequestCutBindParticipants(block)), CM_SUCCESS);
    EXPECT_EQ(gm_GetI32(&SpielerTab[town.spieler], SP_CUTSCENE), 500);
    EXPECT_EQ(gm_GetI32(&SpielerTab[town.rivale], SP_CUTSCENE), 500);
    block[0] = -1;
    // The record is written by hand because the check function is called directly. The 17 words
    // occupy bytes 16 to 83, and a result other than 0 means refused.
    cm_Command r = cmt_Record(CM_CUT_BIND_PARTICIPANTS);
    for (int i = 0; i < 17; ++i)
        cm_SetI32(&r, 16 + 4 * i, block[i]);
    EXPECT_NE(cm_CheckCutBindParticipants(&r), 0) << "cutscene -1";

    EXPECT_EQ(cmt_Wait(cm_RequestFreeCutscene(500)), CM_SUCCESS);
    // Freeing a cutscene also has to release its persons, or they would stay bound to an id that
    // is gone and could not join another.
    EXPECT_FALSE(cb.cuts[0].used);
    EXPECT_EQ(gm_GetI32(&SpielerTab[town.spieler], SP_CUTSCENE), -1);
    EXPECT_EQ(gm_GetI32(&SpielerTab[town.rivale], SP_CUTSCENE), -1);
    EXPECT_EQ(cmt_Wait(cm_RequestFreeCutscene(500)), CM_FAILURE);
}

TEST_F(CmdEvents, DecisionRecordsAndFighterEntries)
{
    by_PutI32(cb.decision[0], spieler);
    cb.decision[0][4] = 1;
    // The filler 0x11 makes the copy visible at byte 8. It also sits at byte 4, so the 0 found
    // there later must have been written after the copy.
    std::vector<uint8_t> rec(860, 0x11);
    by_PutI32(rec.data(), spieler);
    // An entry of 44 bytes whose first word is -1 is free. Left at the filler, all 16 would look
    // occupied and the combat entry below would find no place.
    for (int i = 0; i < 16; ++i)
        by_PutI32(rec.data() + CB_ENTRIES_AT + 44 * i, -1);
    // Another cutscene runs: success, record unchanged.
    cb.running = 9;
    EXPECT_EQ(cb_Run(two(CM_SEND_CUT_INFO, spieler, 8), rec), CM_SUCCESS);
    EXPECT_EQ(cb.decision[0][8], 0);
    cb.running = 8;
    EXPECT_EQ(cb_Run(two(CM_SEND_CUT_INFO, spieler, 8), rec), CM_SUCCESS);
    EXPECT_EQ(cb.decision[0][8], 0x11);
    EXPECT_EQ(cb.decision[0][4], 0) << "sent flag cleared";
    EXPECT_EQ(cb_Run(two(CM_SEND_CUT_INFO, rivale, 8), rec), CM_FAILURE) << "no record for that player";

    // A combat entry: only machines whose player is bound to the combat.
    cb.combat = 31;
    uint8_t entry[44] = {};
    // Word 0 names the fighter, word 1 is the state, and the fifth word, at byte 16, matters for
    // state 2.
    by_PutI32(entry, meister);
    by_PutI32(entry + 4, 2);
    by_PutI32(entry + 16, 5);
    EXPECT_EQ(cmt_Wait(cm_RequestCmbState(spieler, entry)), CM_FAILURE) << "not in this combat";
    cb.bound = 31;
    EXPECT_EQ(cmt_Wait(cm_RequestCmbState(spieler, entry)), CM_SUCCESS);
    const uint8_t* e = cb.decision[0] + CB_ENTRIES_AT;
    EXPECT_EQ(by_GetI32(e), meister);
    // Sync: overwritten only when the state (and for state 2 the fifth word) agree.
    by_PutI32(entry + 8, 99);
    by_PutI32(entry + 16, 6);
    // The stored fifth word is 5 and the sent one is 6. The command still succeeds, but the 99 at
    // byte 8 is not taken over until the words agree.
    EXPECT_EQ(cmt_Wait(cm_RequestCmbSyncState(spieler, entry)), CM_SUCCESS);
    EXPECT_EQ(by_GetI32(e + 8), 0);
    by_PutI32(entry + 16, 5);
    EXPECT_EQ(cmt_Wait(cm_RequestCmbSyncState(spieler, entry)), CM_SUCCESS);
    EXPECT_EQ(by_GetI32(e + 8), 99);
    // State 0 frees the entry.
    by_PutI32(entry + 4, 0);
    EXPECT_EQ(cmt_Wait(cm_RequestCmbState(spieler, entry)), CM_SUCCESS);
    EXPECT_EQ(by_GetI32(e), -1);
}

TEST_F(CmdEvents, CombatActionsAndDamage)
{
    cb.combat = 31;
    // The fighter starts inactive with 100 life, at position (1, 2, 3) and with direction (0, 0,
    // 1).
    cb.fighter[0] = CbFighter{meister, false, 100, 0, 3, {1, 2, 3}, {0, 0, 1}, {}};
    uint8_t block[44] = {};
    by_PutI32(block, meister);
    EXPECT_EQ(cmt_Wait(cm_RequestCmbAction(1, meister, block)), CM_SUCCESS);
    EXPECT_TRUE(cb.fighter[0].actions.empty()) << "an inactive fighter does nothing";
    cb.fighter[0].active = true;

    // Layout by hand: combat id at 16, action byte at 20, position at 21, 25 and 29, direction at
    // 37, 41 and 45, a value at 49 and the 44-byte block from 53 on. The single byte at 20 leaves
    // the fields after it unaligned.
    cm_Command r = cmt_Record(CM_CMB_ACTION);
    cm_SetI32(&r, 16, 31);
    cm_SetU8(&r, 20, 3);
    // The position differs by 19 on the first axis, from 1 to 20. The direction set in the loop
    // differs by 4 on the last, from 1 to 5. One is taken over and the other is not.
    const float far[3] = {20.0f, 2.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        cm_SetF32(&r, 21 + 4 * i, far[i]);
        cm_SetF32(&r, 37 + 4 * i, i == 2 ? 5.0f : 0.0f);
    }
    cm_SetI32(&r, 49, 8);
    std::memcpy(cm_Bytes(&r, 53), block, 44);
    EXPECT_EQ(cb_Run(r), CM_SUCCESS);
    EXPECT_EQ(cb.fighter[0].pos[0], 20.0f) << "more than 8.0 apart: moved";
    EXPECT_EQ(cb.fighter[0].dir[2], 1.0f) << "4.0 apart: kept";
    EXPECT_EQ(cb.fighter[0].value, 8);
    EXPECT_EQ(cb.fighter[0].actions, std::vector<int>{3});
    cm_SetU8(&r, 20, 7);
    EXPECT_EQ(cb_Run(r), CM_SUCCESS);
    cm_SetI32(&r, 16, 30);
    EXPECT_EQ(cb_Run(r), CM_FAILURE) << "another combat";
    // Action 7 was added while the combat matched, and the repeat for combat 30 added nothing.
    EXPECT_EQ(cb.fighter[0].actions, (std::vector<int>{3, 7}));

    EXPECT_EQ(cmt_Wait(cm_RequestCmbDamage(meister, 30, 4)), CM_SUCCESS);
    EXPECT_EQ(cb.fighter[0].life, 70);
    EXPECT_EQ(cb.fighter[0].state, 4);
}

TEST_F(CmdEvents, ChangePlayerHeNamesAMissingPerson)
{
    // Room -1 stands for no room and is accepted, whereas an id that matches no room is refused.
    EXPECT_EQ(cmt_Wait(cm_RequestChangePlayerHe(meister, -1, 12)), CM_SUCCESS);
    EXPECT_EQ(cb.changePlayerHe, std::vector<int>{12});
    // The two refusals log different texts, so one clearing is enough to tell them apart.
    cmt_TakeLog();
    EXPECT_EQ(cmt_Wait(cm_RequestChangePlayerHe(987654, -1, 12)), CM_FAILURE);
    EXPECT_TRUE(cmt_LogHas("cm_ExChangePlayerHe(): invalid sp->id"));
    EXPECT_EQ(cmt_Wait(cm_RequestChangePlayerHe(meister, 987654, 12)), CM_FAILURE) << "no such room";
    EXPECT_TRUE(cmt_LogHas("cm_ExChangePlayerHe(): invalid room"));
    // Still a single entry: neither refused command got as far as the change itself.
    EXPECT_EQ(cb.changePlayerHe, std::vector<int>{12});
}

}  // namespace
