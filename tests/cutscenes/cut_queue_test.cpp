// The request queue through the program's install: creation, searches, participants,
// bindings, the savegame section and refused input.
#include "tests/cutscenes/cut_fixture.h"

#include <vector>

#include "base/vfs.h"
#include "world/exec/ex_events.h"
#include "world/gm_time.h"
#include "events/hooks/cut_event_hooks.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/save/ls_file.h"

namespace {

using CutQueue = CutTest;

// Ids come from cut_NextId and start at 1. Command 39 uses up an id even when it finds no slot,
// while command 40 does not.
TEST_F(CutQueue, AFullQueueRefusesTheRequestYetTheCounterAdvances)
{
    const Cut c = request(2, {player});
    for (int i = 0; i < CUT_SLOTS; ++i)
        ASSERT_EQ(create(c), CM_SUCCESS) << i;
    EXPECT_EQ(cut_NextId, 1 + CUT_SLOTS);
    EXPECT_EQ(cut_Queue[0].id, 1);
    EXPECT_EQ(cut_Queue[CUT_SLOTS - 1].id, CUT_SLOTS);
    // The unary plus turns the byte into an int, so a failure message shows a number and not a
    // character. The same is done for the other byte fields below.
    EXPECT_EQ(+cut_Queue[0].byte49, 8);
    EXPECT_EQ(create(c), CM_FAILURE);
    // The refused request has used up id 1 + CUT_SLOTS, which no slot will ever hold.
    EXPECT_EQ(cut_NextId, 2 + CUT_SLOTS);
    // Command 40 reports the full queue and leaves the counter.
    EXPECT_EQ(cmt_Wait(cm_RequestAllocCutscene(reinterpret_cast<const uint8_t*>(&c))), CM_FAILURE);
    EXPECT_TRUE(cmt_LogHas("cm_ExAllocCutscene(): Cutscene-Queue is full!"));
    EXPECT_EQ(cut_NextId, 2 + CUT_SLOTS);
    // A freed slot takes the next request under the current counter.
    ASSERT_EQ(cmt_Run([] {
                  cm_Command r = cmt_Record(CM_FREE_CUTSCENE);
                  // Frees id 5, which sits in slot 4 because ids start at 1 and slots at 0. The
                  // next request lands there with id 2 + CUT_SLOTS.
                  cm_SetI32(&r, 16, 5);
                  return r;
              }()),
              CM_SUCCESS);
    EXPECT_EQ(create(c), CM_SUCCESS);
    EXPECT_EQ(cut_Queue[4].id, 2 + CUT_SLOTS);
}

// The searches skip a request without participants, but its slot still counts as taken because it
// has an id.
TEST_F(CutQueue, ACountOfZeroHidesTheRequestFromEverySearch)
{
    Cut hidden = request(3, {}, 77);
    hidden.flags = CUT_F_ROUND_END;
    ASSERT_EQ(create(hidden), CM_SUCCESS);
    EXPECT_EQ(cut_Queue[0].id, 1);      // the slot is used
    EXPECT_EQ(cut_FindCut(1), nullptr);
    EXPECT_EQ(cut_FindByTypeKey(3, 77), nullptr);
    EXPECT_EQ(cut_NextRoundEndCut(), nullptr);
    // The free-slot search goes by the id and not by the count, so it passes over the hidden
    // request in slot 0.
    EXPECT_EQ(cut_FindFreeSlot(), &cut_Queue[1]);

    Cut later = request(3, {player}, 77), earlier = later;
    later.flags = earlier.flags = CUT_F_ROUND_END;
    // After these three calls slot 1 holds id 2 with key 78, slot 2 holds id 3 and slot 3 holds id
    // 4, the last two with key 77.
    ASSERT_EQ(create(request(3, {player}, 78)), CM_SUCCESS);
    ASSERT_EQ(create(earlier), CM_SUCCESS);
    ASSERT_EQ(create(later), CM_SUCCESS);
    EXPECT_EQ(cut_FindByTypeKey(3, 77), &cut_Queue[2]);
    // The lowest id wins, wherever its slot.
    cut_Queue[2].id = 40;
    EXPECT_EQ(cut_NextRoundEndCut(), &cut_Queue[3]);
}

// Removal writes -1 into the person's place and keeps the count. Later entries keep their index,
// and code that walks the list must step over the holes.
TEST_F(CutQueue, ARemovedParticipantLeavesAHoleAndTheCount)
{
    ASSERT_EQ(create(request(1, {player, rival, meister})), CM_SUCCESS);
    EXPECT_EQ(run2(CM_CUT_REMOVE_PARTICIPANT, 1, rival), CM_SUCCESS);
    const Cut& c = cut_Queue[0];
    EXPECT_EQ(+c.anzahl, 3);
    EXPECT_EQ(c.teilnehmer[1], -1);
    EXPECT_FALSE(cut_IsParticipant(rival, &c));
    EXPECT_TRUE(cut_IsParticipant(meister, &c));
    EXPECT_EQ(cut_FindCut(1), &c);
    // The hole is not reused; the person joins at the end, once.
    EXPECT_EQ(run2(CM_CUT_ADD_PARTICIPANT, 1, rival), CM_SUCCESS);
    // Index 3 is the end of the list as counted, so the hole at index 1 stays and the count grows.
    EXPECT_EQ(c.teilnehmer[3], rival);
    EXPECT_EQ(run2(CM_CUT_ADD_PARTICIPANT, 1, rival), CM_FAILURE);
    // Unknown requests refuse 41, 42, 88 and 101 without effect.
    for (int type : {CM_CUT_ADD_PARTICIPANT, CM_CUT_REMOVE_PARTICIPANT, CM_FREE_CUTSCENE, CM_CUT_SET_MASTER})
        EXPECT_EQ(run2(type, 9, player), CM_FAILURE) << type;
    EXPECT_EQ(run2(CM_CUT_SET_MASTER, 1, meister), CM_SUCCESS);
    EXPECT_EQ(c.master, meister);
}

// The list holds at most 16 persons. The refusal must leave the count at 16, or later reads would
// run past the last valid entry.
TEST_F(CutQueue, TheSeventeenthParticipantIsRefused)
{
    Cut c = request(1, {});
    c.anzahl = 16;
    for (int i = 0; i < 16; ++i)
        c.teilnehmer[i] = 1000 + i;
    ASSERT_EQ(create(c), CM_SUCCESS);
    EXPECT_FALSE(cut_AddParticipant(1, player));
    EXPECT_EQ(+cut_Queue[0].anzahl, 16);
}

// The request a person is bound to, or -1 when there is none.
int32_t binding(int32_t person)
{
    return gm_GetI32(gm_GetSpieler(person), SP_CUTSCENE);
}

// Builds the bind command: the request id at offset 16, then 17 words from offset 20. At most 16
// persons fit; unused places get -1 and the last word, at offset 84, is 0.
cm_Command bind(int32_t id, std::initializer_list<int32_t> persons)
{
    cm_Command r = cmt_Record(CM_CUT_BIND_PARTICIPANTS);
    cm_SetI32(&r, 16, id);
    int i = 0;
    for (int32_t p : persons)
        cm_SetI32(&r, 20 + 4 * i++, p);
    // Goes on from where the person loop stopped. With two persons, offsets 28 to 80 are filled
    // with -1.
    for (; i < 17; ++i)
        cm_SetI32(&r, 20 + 4 * i, i < 16 ? -1 : 0);
    return r;
}

TEST_F(CutQueue, BindingHoldsAHumanToOneRequestUntilItIsFreed)
{
    ASSERT_EQ(create(request(2, {player, rival})), CM_SUCCESS);
    ASSERT_EQ(create(request(4, {player, meister})), CM_SUCCESS);
    ASSERT_EQ(cmt_Run(bind(1, {player, rival})), CM_SUCCESS);
    EXPECT_EQ(binding(player), 1);
    EXPECT_EQ(binding(rival), 1);
    // The human is bound elsewhere; a computer person is not held.
    EXPECT_EQ(cmt_Run(bind(2, {player, meister})), CM_FAILURE);
    EXPECT_EQ(binding(meister), -1);
    // The rival moves from request 1 to request 2 without being released first.
    EXPECT_EQ(cmt_Run(bind(2, {rival, meister})), CM_SUCCESS);
    EXPECT_EQ(binding(rival), 2);
    EXPECT_EQ(cmt_Run(bind(-1, {meister})), CM_FAILURE);
    // 88 unbinds only who is bound to it, then frees the slot.
    ASSERT_EQ(run2(CM_FREE_CUTSCENE, 1, 0), CM_SUCCESS);
    EXPECT_EQ(binding(player), -1);
    EXPECT_EQ(binding(rival), 2);
    EXPECT_EQ(cut_Queue[0].id, -1);
    // The same command that was refused above now succeeds, because freeing request 1 released the
    // player.
    EXPECT_EQ(cmt_Run(bind(2, {player, meister})), CM_SUCCESS);
}

// ---- The savegame section ------------------------------------------------------------

std::vector<uint8_t> saveSection()
{
    std::vector<uint8_t> buf(1 << 18);
    VfsFile* f = vfs_MemOpen(buf.data(), buf.size(), "wbn");
    EXPECT_EQ(ls_SaveCutscenes(f), 1);
    const int n = vfs_fclose(f);
    buf.resize(size_t(n > 0 ? n : 0));
    return buf;
}

// Takes the bytes by value, so the file reads from a copy of its own and the caller's section can
// be used again. The reader's result is returned unchecked because some tests expect 0.
int loadSection(std::vector<uint8_t> bytes)
{
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "rbn");
    const int ok = ls_LoadCutscenes(f);
    vfs_fclose(f);
    return ok;
}

TEST_F(CutQueue, SavedRequestsComeBackUnannouncedWithTheirFields)
{
    Cut c = request(6, {player, rival}, 555);
    c.master = meister;
    c.flags = CUT_F_ROUND_END | CUT_F_PLACE;
    c.byte116 = 9;
    c.faellig = GameTime{3, 14, 30, 0};
    // The first and the last byte of the 152 bytes of type data; the last one shows that the block
    // is saved to its end.
    c.typDaten[0] = 1;
    c.typDaten[151] = 2;
    ASSERT_EQ(create(request(1, {player})), CM_SUCCESS);
    ASSERT_EQ(create(c), CM_SUCCESS);
    // With request 1 freed, the section holds one request that sat in slot 1. That makes the move
    // to slot 0 on loading visible.
    ASSERT_EQ(run2(CM_FREE_CUTSCENE, 1, 0), CM_SUCCESS);
    // These three belong to a running cutscene. They are set so that the zeros after loading prove
    // they were not saved.
    cut_Queue[1].announced = 1;
    cut_Queue[1].form = 12;
    cut_Queue[1].seed = 99;
    const std::vector<uint8_t> bytes = saveSection();
    // A count word of 4 bytes, then 1206 for the one request, 1210 in all. The request ends with
    // 14 bytes of due time and 4 of master.
    ASSERT_EQ(bytes.size(), size_t(4 + 4 + 1 + 4 + 1 + 1 + 1024 + 1 + 152 + 14 + 4));

    // Empties the queue before loading, so what is found afterwards comes from the section.
    cut_Register();
    ls_Version = LS_VERSION;
    ASSERT_EQ(loadSection(bytes), 1);
    const Cut& r = cut_Queue[0];        // slots fill in file order
    EXPECT_EQ(r.id, 2);
    EXPECT_EQ(+r.typ, 6);
    EXPECT_EQ(r.key, 555);
    EXPECT_EQ(r.master, meister);
    EXPECT_EQ(+r.flags, CUT_F_ROUND_END | CUT_F_PLACE);
    EXPECT_EQ(+r.anzahl, 2);
    EXPECT_EQ(r.teilnehmer[1], rival);
    EXPECT_EQ(+r.byte116, 9);
    EXPECT_EQ(+r.typDaten[151], 2);
    EXPECT_EQ(r.faellig.stunde, 14);
    EXPECT_EQ(r.announced, 0);
    EXPECT_EQ(r.form, 0);
    EXPECT_EQ(r.seed, 0);
    EXPECT_EQ(r.run, 0);
    EXPECT_EQ(cut_Queue[1].id, -1);
}

TEST_F(CutQueue, OldSectionsGetDueTimesAndNoMaster)
{
    for (int i = 0; i < 3; ++i) {
        Cut c = request(2, {player});
        c.master = player;
        ASSERT_EQ(create(c), CM_SUCCESS);
    }
    // The section of 65598 ends each request after its type data.
    std::vector<uint8_t> bytes = saveSection();
    // The size of one request in the current layout, 1206 bytes, used as the step from one request
    // to the next.
    const size_t full = 4 + 1 + 4 + 1 + 1 + 1024 + 1 + 152 + 14 + 4;
    // The count word is the same in the older layouts and is copied as it is.
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 4);
    // Drops the last 18 bytes of each request, the due time and the master, and keeps 1188.
    // Request 1 is taken from bytes 1210 up to 2398.
    for (int i = 0; i < 3; ++i)
        old.insert(old.end(), bytes.begin() + 4 + long(i * full), bytes.begin() + 4 + long(i * full + full - 18));
    // The reader makes up missing due times from the present, one hour further for each request:
    // 11, 12 and 13 o'clock on day 4. Jetzt must therefore be set before loading.
    Jetzt = GameTime{4, 10, 0, 0};
    cut_Register();
    ls_Version = 65598;
    ASSERT_EQ(loadSection(old), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cut_Queue[i].faellig.tag, 4) << i;
        EXPECT_EQ(cut_Queue[i].faellig.stunde, 11 + i) << i;
        EXPECT_EQ(cut_Queue[i].master, -1) << i;
    }
    // 65599 carries the due time, not yet the master.
    std::vector<uint8_t> mid(bytes.begin(), bytes.begin() + 4);
    // Drops only the 4 bytes of the master, which leaves 1202 for each request.
    for (int i = 0; i < 3; ++i)
        mid.insert(mid.end(), bytes.begin() + 4 + long(i * full), bytes.begin() + 4 + long(i * full + full - 4));
    cut_Register();
    ls_Version = 65599;
    ASSERT_EQ(loadSection(mid), 1);
    // Day 0 is the value that was saved. Day 4 would mean that the reader had made up a time
    // although the section carries one.
    EXPECT_EQ(cut_Queue[2].faellig.tag, 0);
    EXPECT_EQ(cut_Queue[2].master, -1);
    EXPECT_EQ(cut_Queue[2].id, 3);
    // ls_Version is global and selects the layout, so the current one is put back for whatever
    // loads next.
    ls_Version = LS_VERSION;
}

TEST_F(CutQueue, BadSectionsAndRequestsAreRefused)
{
    ASSERT_EQ(create(request(2, {player})), CM_SUCCESS);
    const std::vector<uint8_t> good = saveSection();
    // Commands 39 and 40 take neither a type above 11, more than 16 persons nor a
    // short record; 39 still moves the counter.
    const int32_t before = cut_NextId;
    Cut type12 = request(12, {player}), count17 = request(1, {player});
    count17.anzahl = 17;
    for (const Cut* c : {&type12, &count17}) {
        EXPECT_EQ(create(*c), CM_FAILURE);
        EXPECT_EQ(cmt_Wait(cm_RequestAllocCutscene(reinterpret_cast<const uint8_t*>(c))), CM_FAILURE);
    }
    // Two requests were refused by both commands, but only 39 moves the counter: two steps, not
    // four.
    EXPECT_EQ(cut_NextId, before + 2);
    cm_Command shortOne = cmt_Record(CM_CREATE_CUTSCENE);
    // A hundred bytes are less than the type data of a Cut alone, so the record cannot hold a
    // whole request.
    uint8_t part[100] = {};
    ASSERT_TRUE(cm_AttachData(sizeof part, part));
    EXPECT_EQ(cmt_Wait(cm_PutCommand(&shortOne)), CM_FAILURE);
    // Slot 0 still holds the valid request and slot 1 is free, so none of the refused ones got in.
    EXPECT_EQ(cut_FindFreeSlot(), &cut_Queue[1]);

    // The reader refuses what no writer makes.
    ls_Version = LS_VERSION;
    struct Case {
        const char* what;
        size_t at;          // byte to change, or the length to cut to
        int value;          // -1: cut
    } cases[] = {
        {"type 12", 8, 12},
        {"count 17", 14, 17},
        {"count word 97", 0, 97},
        {"cut inside a request", 500, -1},
    };
    // Each case damages a fresh copy of the same good section, so no damage carries over. Offset 8
    // is the type, after the count word and the id; offset 14 is the participant count.
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.value < 0)
            bad.resize(c.at);
        else
            bad[c.at] = uint8_t(c.value);
        EXPECT_EQ(loadSection(bad), 0) << c.what;
    }
}

// ---- Hooks the invitation boxes use ---------------------------------------------------

TEST_F(CutQueue, TheInvitationHooksReadTheRequestAndAnswerInItsReservedWord)
{
    // An execution of someone else in a single-player game loses the network flag.
    Cut c = request(5, {rival});
    c.faellig = GameTime{2, 9, 15, 0};
    c.flags = CUT_F_PLACE | CUT_F_NETWORK;
    ASSERT_EQ(create(c), CM_SUCCESS);
    // The hooks pass a handle, not a pointer, and 0 means not found.
    const uint32_t h = cut_CommandHooks.find(1);
    ASSERT_NE(h, 0u);
    GameTime t{};
    ASSERT_TRUE(cut_EventHooks.time(h, &t));
    EXPECT_EQ(t.stunde, 9);
    // CUT_F_NETWORK was set in the request but is gone after creation; CUT_F_PLACE is kept.
    EXPECT_EQ(cut_EventHooks.flags(h), CUT_F_PLACE);
    cut_EventHooks.setAnswer(h, 1);
    const Cut& q = cut_Queue[0];
    // The answer must not spill into other fields, so run, announced and master are checked for
    // their untouched values.
    EXPECT_EQ(q.answer, 1);
    EXPECT_EQ(q.run, 0);
    EXPECT_EQ(q.announced, 0);
    EXPECT_EQ(q.master, -1);
    EXPECT_EQ(cut_TypeOf(cut_FindCut(1)), 5);
}

}  // namespace
