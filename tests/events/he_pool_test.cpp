// The request's wire form, the pool and its handles, the search, the three ways of
// running and the end of a person's events.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/bytes.h"
#include "events/core/he_person.h"
#include "world/hooks/he_model_hooks.h"
#include "tests/events/he_env.h"
#include "tests/support/command_layer.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_spieler.h"
#include "town/sv_he_display.h"

namespace {

// ---- HeRequestWire ------------------------------------------------------------------

TEST(HeRequestWire, GoldenBytesBothWays)
{
    // Fixes the byte layout of a request from both sides: packing must give a table written out by
    // hand, and unpacking that table and packing it again must give the same bytes.
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    // The bytes within each wide number differ, so a wrong byte order or a shifted field shows up
    // in the comparison.
    r.reserved = 0x01020304;
    r.type = 0xA6;
    r.personId = -2;
    r.value = 0x11223344;
    for (int i = 0; i < 6; ++i)
        r.param[i] = 0x50 + i;
    r.dueTime = GameTime{0x0708090A, 0x0B0C, 0x0D0E0F10, 0x7FFFFFFF};
    r.flags = 0x1B;
    for (int i = 0; i < 8; ++i)
        r.extra[i] = i == 7 ? -1 : 0x60 + i;
    // The values run from 255 down to 96, so no data byte is zero and a missing one cannot pass
    // for an unset one.
    for (int i = 0; i < 160; ++i)
        r.data[i] = uint8_t(255 - i);

    // The expected bytes, field by field at their offsets; all else zero.
    std::vector<uint8_t> golden(248, 0);
    // The offset is passed by value and moves on by one for each byte, so a list fills consecutive
    // places.
    auto put = [&](size_t at, std::initializer_list<int> bytes) {
        for (int b : bytes)
            golden[at++] = uint8_t(b);
    };
    // Numbers travel with the lowest byte first.
    put(0, {0x04, 0x03, 0x02, 0x01});
    // The type takes a single byte; bytes 5 to 7 stay zero, and the person begins at 8.
    put(4, {0xA6});
    put(8, {0xFE, 0xFF, 0xFF, 0xFF});
    put(12, {0x44, 0x33, 0x22, 0x11});
    for (int i = 0; i < 6; ++i)
        put(16 + 4 * i, {0x50 + i, 0, 0, 0});
    // The time is packed without gaps: 4 bytes for the day, 2 for the hour, 4 each for minute and
    // second. That makes 14, so it ends at byte 53 and the flags follow directly.
    put(40, {0x0A, 0x09, 0x08, 0x07, 0x0C, 0x0B, 0x10, 0x0F, 0x0E, 0x0D, 0xFF, 0xFF, 0xFF, 0x7F});
    put(54, {0x1B});
    // Byte 55 stays zero, so the participants start at 56. The eighth is -1 and is written
    // separately below, at 56 + 4 * 7 = 84.
    for (int i = 0; i < 7; ++i)
        put(56 + 4 * i, {0x60 + i, 0, 0, 0});
    put(84, {0xFF, 0xFF, 0xFF, 0xFF});
    // The data fills bytes 88 to 247, the end of the record.
    for (int i = 0; i < 160; ++i)
        golden[88 + i] = uint8_t(255 - i);

    uint8_t wire[248];
    he_PackRequest(&r, wire);
    for (size_t i = 0; i < 248; ++i)
        ASSERT_EQ(wire[i], golden[i]) << "byte " << i;
    // Starts uninitialised on purpose of the check: whatever the packing reads must have been
    // filled by the unpacking.
    HeRequest back;
    he_UnpackRequest(golden.data(), &back);
    uint8_t again[248];
    he_PackRequest(&back, again);
    EXPECT_EQ(std::memcmp(again, golden.data(), 248), 0);
    // Two values are also read as numbers, the largest time and a negative participant, to see
    // that their sign and width survive.
    EXPECT_EQ(int32_t(back.dueTime.sekunde), 0x7FFFFFFF);
    EXPECT_EQ(int32_t(back.extra[7]), -1);
}

// ---- HePool -------------------------------------------------------------------------

class HePool : public HeEnv {};

// An event's params take over the request's bytes from wire offset 16 onwards and run on past the
// six params. Param 6 is therefore at 16 + 24 = 40, where the due time begins, and param 10 at 16
// + 40 = 56, the first participant.
TEST_F(HePool, CreationFillsTheRecordAndParamsCarryTheRequestBytes)
{
    HeRequest r = he_Req(HT_COUNT, spieler, HE_F_NETWORK, 77);
    r.param[0] = 5;
    r.dueTime = GameTime{3, 4, 5, 6};
    r.extra[0] = 0x12345678;
    r.data[159] = 9;
    he_SetNextSerial(500);
    HeEvent* e = he_Create(&r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->serial, 500);
    EXPECT_EQ(he_NextSerial(), 501);
    // The request names the person by id, whereas the event keeps the index in the person table.
    EXPECT_EQ(e->personIndex, town.spieler);
    EXPECT_EQ(e->value, 77);
    EXPECT_EQ(e->param[0], 5);
    EXPECT_EQ(e->param[6], 3) << "param 6 starts as the due time's day";
    EXPECT_EQ(e->param[10], 0x12345678) << "param 10 starts as the first participant";
    EXPECT_EQ(gm_CompareTime(&e->startTime, &r.dueTime), 0);
    // A new event has no run time of its own yet; the due time went into the start time.
    EXPECT_EQ(int32_t(e->runTime.tag), 0);
    EXPECT_EQ(e->pendingCmd, -1);
    EXPECT_EQ(e->gfxInfo, -1);
    EXPECT_EQ(e->data[159], 9);
}

// A refusal must leave no trace: no live event and no serial used up. Machines that count serials
// would otherwise drift apart after a refused request.
TEST_F(HePool, RefusedRequestsTakeNothing)
{
    SpielerTab[town.rivale].index = GM_NO_SPIELER;     // the rival has left
    struct Case {
        const char* what;
        HeRequest r;
    } cases[] = {
        {"type 29 is never registered", he_Req(29)},
        {"type 156 is never registered", he_Req(156)},
        {"type 167 is out of range", he_Req(167)},
        {"type 200 is out of range", he_Req(200)},
        {"the person does not exist", he_Req(HT_COUNT, 987654)},
        {"the person has left", he_Req(HT_COUNT, rivale)},
    };
    // The counts are checked after each case, so the first request that leaves something behind is
    // named.
    for (const Case& c : cases) {
        EXPECT_EQ(he_Create(&c.r), nullptr) << c.what;
        EXPECT_EQ(he_CountLive(), 0) << c.what;
        EXPECT_EQ(he_NextSerial(), 1) << c.what;
    }
}

// There are two limits: the list of 256 entries for listed events and the pool of 1024 slots for
// all events. The list is filled first, while the pool still has room, so each refusal has just
// one cause.
TEST_F(HePool, The1025thEventAndThe257thListedAreRefused)
{
    for (int i = 0; i < HE_LISTED; ++i)
        ASSERT_NE(make(HT_COUNT, -1, HE_F_LISTED), nullptr) << i;
    EXPECT_EQ(make(HT_COUNT, -1, HE_F_LISTED), nullptr) << "the 257th listed event";
    EXPECT_EQ(he_CountLive(), HE_LISTED);
    // A high mark is the index of the highest slot in use and not a count, so 256 events give 255.
    EXPECT_EQ(he_HighMark(), HE_LISTED - 1) << "the refused one left the high mark";
    EXPECT_EQ(he_ListedHighMark(), HE_LISTED - 1);
    for (int i = HE_LISTED; i < HE_POOL; ++i)
        ASSERT_NE(make(HT_COUNT), nullptr) << i;
    // Read before the refused attempt so that the two can be compared afterwards.
    const int32_t serial = he_NextSerial();
    EXPECT_EQ(make(HT_COUNT), nullptr) << "the 1025th event";
    EXPECT_EQ(he_CountLive(), HE_POOL);
    EXPECT_EQ(he_NextSerial(), serial);
}

TEST_F(HePool, TypeZeroKeepsItsSlotFreeAsTheSerialAdvances)
{
    HeEvent* a = make(HT_COUNT);
    // Type 0 is also what marks a slot as free. The record is filled and takes serial 2, but the
    // slot does not count as used.
    HeEvent* z = make(HE_NULL);
    ASSERT_NE(z, nullptr) << "type 0 is not refused";
    EXPECT_EQ(z->type, 0);
    EXPECT_EQ(he_SlotOf(z), 1);
    EXPECT_EQ(he_NextSerial(), 3);
    EXPECT_EQ(he_CountLive(), 1);
    // Only the first event, in slot 0, counts towards the mark.
    EXPECT_EQ(he_HighMark(), 0);
    HeEvent* b = make(HT_COUNT);
    EXPECT_EQ(he_SlotOf(b), 1) << "the next event takes the slot type 0 left free";
    EXPECT_EQ(b->serial, 3);
    EXPECT_EQ(he_SlotOf(a), 0);
}

// A handle must tell apart successive events in one slot, so code that keeps one across frames
// gets null and not a stranger's event.
TEST_F(HePool, HandlesOfFreedAndReusedSlotsNameNothing)
{
    HeEvent* e = make(HT_COUNT);
    const uint32_t h = he_Handle(e);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(he_Event(h), e);
    he_Free(e);
    EXPECT_EQ(he_Event(h), nullptr);
    HeEvent* again = make(HT_COUNT);
    ASSERT_EQ(again, e) << "the same slot";
    // The pointer is equal but the old handle is not accepted, so a handle depends on more than
    // the slot.
    EXPECT_EQ(he_Event(h), nullptr) << "a kept handle does not name the slot's next event";
    // An alloc handler that frees its event: the record comes back with type 0, and
    // its handle names nothing.
    HeEvent* gone = make(HT_SELF_FREE);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->type, 0);
    EXPECT_EQ(he_Event(he_Handle(gone)), nullptr);
    // Zero is the handle that names no event.
    EXPECT_EQ(he_Event(0), nullptr);
}

TEST_F(HePool, FreeLowersTheHighMarks)
{
    HeEvent* e[4];
    // Events 1 and 3 are listed and take list entries 0 and 1, while all four take pool slots 0 to
    // 3.
    for (int i = 0; i < 4; ++i)
        e[i] = make(HT_COUNT, -1, i % 2 ? HE_F_LISTED : 0);
    EXPECT_EQ(he_HighMark(), 3);
    EXPECT_EQ(he_ListedHighMark(), 1);
    // Slot 2 lies below the mark, so freeing it changes nothing yet.
    he_Free(e[2]);
    EXPECT_EQ(he_HighMark(), 3);
    he_Free(e[3]);
    // With slot 3 freed the mark passes over the already empty slot 2 and stops at 1.
    EXPECT_EQ(he_HighMark(), 1) << "down to the highest slot still in use";
    EXPECT_EQ(he_ListedHighMark(), 0);
    EXPECT_EQ(he_ListedAt(0), e[1]);
    he_Free(e[1]);
    he_Free(e[0]);
    // An empty pool has the mark 0, the same as a pool with one event in slot 0, so the mark alone
    // does not tell whether there are events.
    EXPECT_EQ(he_HighMark(), 0);
    EXPECT_EQ(he_ListedAt(0), nullptr);
    // Freeing null is allowed and does nothing.
    he_Free(nullptr);
}

// In a network game: local events only where their person is computed, foreign
// shared events as copies, and the serial from the server's slot.
TEST_F(HePool, LocalOwnedAndCopyInANetworkGame)
{
    HeNet net;
    ASSERT_TRUE(net.open());
    Spieler& r = SpielerTab[town.rivale];
    struct Case {
        const char* machine;
        uint8_t kind;
        bool own;
        uint8_t flags;
        bool made;
        uint8_t kept;
    } cases[] = {
        {"local, computer person, requester", 5, true, 0x01, true, 0x01},
        {"local, computer person, other machine", 5, false, 0x01, false, 0},
        {"local, this machine's human, other machine", 6, false, 0x01, true, 0x01},
        {"local, another machine's human, requester", 7, true, 0x01, false, 0},
        {"shared, requester", 5, true, 0x02, true, 0x02},
        {"shared, other machine", 5, false, 0x02, true, 0x04},
    };
    int32_t slot = 900;
    for (const Case& c : cases) {
        r.art = c.kind;
        // Events of earlier cases stay alive, so the count is compared with the one before this
        // case.
        const int before = he_CountLive();
        // The executor returns 0 exactly when the event is made.
        EXPECT_EQ(exec28(he_Req(HT_COUNT, rivale, c.flags), c.own, slot) == 0, c.made) << c.machine;
        EXPECT_EQ(he_CountLive(), before + (c.made ? 1 : 0)) << c.machine;
        if (c.made) {
            HeEvent* e = he_FindSerial(slot);
            ASSERT_NE(e, nullptr) << c.machine << ": the serial is the server's";
            // A shared event arrives with flag 2 and is kept with 2 by its requester, but with 4
            // on another machine.
            EXPECT_EQ(e->flags & 0x07, c.kept) << c.machine;
        }
        // The number moves on after a refused case too, so no two cases share a serial.
        ++slot;
    }
}

// ---- HeSearch -----------------------------------------------------------------------

class HeSearchTest : public HeEnv {};

// The first argument is the number of key and value pairs that follow. A search in which no pair
// gives a usable key returns null and does not match everything.
TEST_F(HeSearchTest, NoKeyFindsNothing)
{
    make(HT_COUNT, -1, 0, 5);
    EXPECT_EQ(he_FindFirst(0), nullptr);
    // 255 for the type and -1 for the value stand for "not given".
    EXPECT_EQ(he_FindFirst(2, HE_KEY_TYPE, 255, HE_KEY_VALUE, -1), nullptr) << "keys given as not given";
    EXPECT_EQ(he_FindFirst(1, 7, 40), nullptr) << "an unknown key is no key";
    EXPECT_NE(he_FindFirst(1, HE_KEY_VALUE, 5), nullptr);
    // The value 9 matches no event, so a hit proves that the second pair replaced the first.
    EXPECT_NE(he_FindFirst(2, HE_KEY_VALUE, 9, HE_KEY_VALUE, 5), nullptr) << "a later pair wins";
}

// Checks both ends of the scan. he_fn_Handlung continues the search that he_FindFirst started and
// returns null once it is exhausted.
TEST_F(HeSearchTest, FindsTheOnlyEventAndTheOneAtTheHighMark)
{
    HeEvent* only = make(HT_COUNT);
    EXPECT_EQ(he_FindFirst(1, HE_KEY_TYPE, HT_COUNT), only);
    EXPECT_EQ(he_fn_Handlung(), nullptr);
    he_Free(only);
    HeEvent* e[6];
    for (int i = 0; i < 6; ++i)
        e[i] = make(i == 5 ? HT_LIVING : HT_COUNT);
    // Slots 1 to 4 become empty, so the search must cross the gap and include the slot at the mark
    // itself.
    for (int i = 1; i < 5; ++i)
        he_Free(e[i]);
    ASSERT_EQ(he_HighMark(), 5);
    EXPECT_EQ(he_FindFirst(1, HE_KEY_TYPE, HT_LIVING), e[5]);
    EXPECT_EQ(he_fn_Handlung(), nullptr);
}

// The loop body frees the event just returned, before the search goes on. The search must
// therefore continue from its own position and not from that event.
TEST_F(HeSearchTest, FreeingWhileIteratingReturnsEveryMatchOnce)
{
    std::set<int32_t> serials;
    for (int i = 0; i < 10; ++i) {
        // Of the ten, numbers 0, 3, 6 and 9 are of the other type. Six match and are freed, which
        // leaves the four counted at the end.
        HeEvent* e = make(i % 3 ? HT_COUNT : HT_LIVING, spieler);
        if (e->type == HT_COUNT)
            serials.insert(e->serial);
    }
    std::set<int32_t> seen;
    // The person key takes the table index, unlike the creation above, which takes the person's
    // id.
    for (HeEvent* e = he_FindFirst(2, HE_KEY_TYPE, HT_COUNT, HE_KEY_PERSON, town.spieler); e; e = he_fn_Handlung()) {
        EXPECT_TRUE(seen.insert(e->serial).second) << "serial " << e->serial << " twice";
        he_Free(e);
    }
    EXPECT_EQ(seen, serials);
    EXPECT_EQ(he_CountLive(), 4);
}

// The search position is shared state, so a function called from within a loop would end or
// restart the caller's walk if it used the same one. With four events the outer loop must run four
// times.
TEST_F(HeSearchTest, ACallersSearchIsNotEndedByAnInnerOne)
{
    for (int i = 0; i < 4; ++i)
        make(HT_COUNT, spieler);
    make(46, -1);   // not registered: no event
    int outer = 0;
    for (HeEvent* e = he_FindFirst(1, HE_KEY_TYPE, HT_COUNT); e; e = he_fn_Handlung()) {
        ++outer;
        // Inner walks of the module keep searches of their own.
        EXPECT_EQ(he_HasNoThreat(&SpielerTab[town.spieler], &SpielerTab[town.rivale]), 1);
        he_ExpirePersonEvents(town.spieler);
        // The inner calls must also leave the current event alive.
        EXPECT_NE(he_FindSerial(e->serial), nullptr);
    }
    EXPECT_EQ(outer, 4);
}

// A crime's witnesses: the persons of the live spying events (type 24) whose target
// (type data word 6) is the offender, in pool order.
TEST_F(HeSearchTest, WitnessesAreTheSpiesOnTheOffenderInPoolOrder)
{
    // Registered for this test only and removed at its end; without it the events below would be
    // refused.
    he_RegisterType(24, [](HeEvent*) {}, [](HeEvent*) {});
    const struct {
        int32_t spy, target, state;
    } spies[] = {{meister, rivale, 0}, {spieler, meister, 0}, {spieler, rivale, -1}, {spieler, rivale, 3},
                 {-1, rivale, 0}};
    // Of the five only the first and the fourth count: the second spies on somebody else, the
    // third has ended with state -1, and the fifth has no person.
    for (const auto& k : spies) {
        HeEvent* e = make(24, k.spy);
        ASSERT_NE(e, nullptr);
        // Word 6 begins at byte 6 * 4 = 24.
        by_PutI32(e->data + 24, k.target);
        e->state = k.state;
    }
    make(HT_COUNT, spieler);
    int32_t out[4] = {-7, -7, -7, -7};
    ASSERT_EQ(he_Witnesses(rivale, out, 4), 2);
    EXPECT_EQ(out[0], meister);
    EXPECT_EQ(out[1], spieler) << "an ended spying sees nothing";
    // The limit also guards the caller's array: two witnesses exist, but only one may be written
    // and counted.
    EXPECT_EQ(he_Witnesses(rivale, out, 1), 1) << "at most max";
    EXPECT_EQ(he_Witnesses(spieler, out, 4), 0);
    he_RegisterType(24, nullptr, nullptr);
}

// ---- HeRun --------------------------------------------------------------------------

class HeRunTest : public HeEnv {};

// The comparison is strict: an event set for 11:00 is left alone at 11:00 and runs at 11:01.
TEST_F(HeRunTest, ByTheClockStrictlyAfterRunTime)
{
    clock(1, 10, 0);
    HeEvent* e = make(HT_COUNT);
    e->runTime = GameTime{1, 11, 0, 0};
    clock(1, 11, 0);
    EXPECT_TRUE(he_Runs.empty()) << "runTime equal to now does not run";
    clock(1, 11, 1);
    ASSERT_EQ(he_Runs.size(), 1u);
    EXPECT_EQ(he_Runs[0].serial, e->serial);
}

// A run time of zero means due as soon as possible, yet the handler must not run inside the
// command that creates the event. It waits for the next step of the clock.
TEST_F(HeRunTest, ZeroRunTimeRunsAtTheNextClockStepNotInItsCommand)
{
    clock(1, 10, 0);
    HeRequest r = he_Req(HT_COUNT);
    uint8_t wire[248];
    he_PackRequest(&r, wire);
    ASSERT_EQ(cmt_Wait(cm_RequestCreateHE(wire)), 1);
    ASSERT_EQ(he_CountLive(), 1);
    EXPECT_TRUE(he_Runs.empty()) << "not during the command that made it";
    clock(1, 10, 1);
    EXPECT_EQ(he_Runs.size(), 1u);
}

// Each of the three kinds has its own pass, and a pass leaves the other kinds alone even when
// their time has come.
TEST_F(HeRunTest, ListedEveryFrameRoundEndAtTheRoundEnd)
{
    HeEvent* listed = make(HT_COUNT, -1, HE_F_LISTED);
    HeEvent* roundEnd = make(HT_COUNT, -1, HE_F_ROUND_END);
    // Zero makes both due, so only their flags can keep the clock from running them.
    listed->runTime = roundEnd->runTime = GameTime{0, 0, 0, 0};
    clock(2, 8, 0);
    EXPECT_TRUE(he_Runs.empty()) << "the clock skips listed and round-end events";
    he_RunListed();
    he_RunListed();
    // Two calls give two runs, because running a listed event does not use it up.
    ASSERT_EQ(he_Runs.size(), 2u);
    EXPECT_EQ(he_Runs[1].serial, listed->serial);
    he_Runs.clear();
    he_RunRoundEndEvents();
    ASSERT_EQ(he_Runs.size(), 1u);
    EXPECT_EQ(he_Runs[0].serial, roundEnd->serial);
}

TEST_F(HeRunTest, EventsMadeDuringThePassInHigherSlotsTakePart)
{
    // The handlers capture nothing and so cannot reach the fixture; this pointer gives them
    // access.
    static HeEnv* self;
    self = this;
    he_RegisterType(HT_LIVING, [](HeEvent*) {}, [](HeEvent* e) {
        he_Runs.push_back({e->type, e->serial, e->state});
        // Only the first run makes an event, and the new run time on day 9 keeps this one from
        // running again. The new event gets slot 1, which the pass has still to reach.
        if (e->state == 0) {
            e->state = 1;
            e->runTime = GameTime{9, 0, 0, 0};
            self->make(HT_COUNT);
        }
    });
    make(HT_LIVING);
    clock(2, 8, 0);
    ASSERT_EQ(he_Runs.size(), 2u);
    EXPECT_EQ(he_Runs[1].type, HT_COUNT);
}

// A dead person, a reused slot and a lifeless person: which events see -2.
TEST_F(HeRunTest, PersonGoneAndTheLifeZeroTypes)
{
    Spieler& s = SpielerTab[town.rivale];
    // Types 22 and 23 differ in one point: whether a life of 0 already ends the event. State -2
    // tells the handler that the person is gone.
    HeEvent* lifeless = make(HT_LIFELESS, rivale);
    HeEvent* living = make(HT_LIVING, rivale);
    const int32_t a = lifeless->serial, b = living->serial;
    s.lebt = 0;
    clock(2, 8, 0);
    ASSERT_EQ(he_Runs.size(), 2u);
    EXPECT_EQ(he_Runs[0].serial, a);
    EXPECT_EQ(he_Runs[0].state, -2) << "type 22 ends when the life is 0";
    EXPECT_EQ(he_Runs[1].serial, b);
    EXPECT_EQ(he_Runs[1].state, 0) << "type 23 goes on";
    he_Runs.clear();
    // The life is restored so that the person's kind is the only cause left. A single run follows,
    // since the lifeless event has ended already.
    s.lebt = 50;
    s.art = GM_KIND_TOT;
    clock(2, 9, 0);
    ASSERT_EQ(he_Runs.size(), 1u);
    EXPECT_EQ(he_Runs[0].state, -2) << "a dead person's event";
    he_Runs.clear();
    const int32_t reused = make(HT_LIVING, meister)->serial;
    // The event keeps the table index, so the id has to be compared as well to notice that the
    // slot has a new holder.
    SpielerTab[town.meister].id = 4242;     // the slot holds somebody else now
    clock(2, 10, 0);
    ASSERT_EQ(he_Runs.size(), 1u);
    EXPECT_EQ(he_Runs[0].serial, reused);
    EXPECT_EQ(he_Runs[0].state, -2);
}

// Touching has two forms. A local event is changed directly and becomes due now, while an owned
// shared event is ended by a command, so that all machines see the same change.
TEST_F(HeRunTest, TouchMakesDueAndEndsOwnedEventsByCommand)
{
    clock(3, 12, 0);
    HeEvent* local = make(HT_LIVING, -1, HE_F_LOCAL);
    local->runTime = GameTime{50, 0, 0, 0};
    local->state = 4;
    he_TouchEvent(local);
    EXPECT_EQ(gm_CompareTime(&local->runTime, &Jetzt), 0);
    EXPECT_EQ(local->state, 4) << "a local event keeps its state";
    EXPECT_EQ(local->pendingCmd, -1);
    HeEvent* owned = make(HT_LIVING, -1, HE_F_NETWORK);
    he_TouchEvent(owned);
    // A value of 0 or more is the command still under way. The state changes only once it has been
    // executed.
    ASSERT_GE(owned->pendingCmd, 0);
    cmt_Wait(owned->pendingCmd);
    EXPECT_EQ(owned->state, -1) << "command 29 ended it";
}

TEST_F(HeRunTest, Command29StateTravelsAsOneSignedByte)
{
    HeEvent* e = make(HT_LIVING, -1, HE_F_NETWORK);
    e->state = 0;
    ASSERT_EQ(cmt_Wait(cm_RequestSetHE(200, he_Handle(e))), 1);
    // 200 does not fit a signed byte and arrives as 200 - 256 = -56.
    EXPECT_EQ(e->state, -56);
    HeUpdateFields f{};
    f.serial = 424242;
    // The wait gives 1 for a command that was carried out and 2 for this one, which found no
    // event.
    EXPECT_EQ(cmt_Wait(cm_RequestSetHEFields(3, &f)), 2) << "no live event has the serial";
}

// The game model ends the action on a deleted object: an owned event is sent the
// end, a copy is left to its owner.
TEST_F(HeRunTest, DeletedObjectEndsItsOwnedEvent)
{
    ASSERT_NE(he_ModelHooks.endObjektAction, nullptr);
    HeEvent* owned = make(HT_LIVING, -1, HE_F_NETWORK);
    // Both events go through the same hook; only the flag decides whether a command is sent.
    HeEvent* copy = make(HT_LIVING, -1, HE_F_COPY);
    he_ModelHooks.endObjektAction(he_Handle(owned));
    he_ModelHooks.endObjektAction(he_Handle(copy));
    EXPECT_EQ(copy->pendingCmd, -1);
    ASSERT_GE(owned->pendingCmd, 0);
    cmt_Wait(owned->pendingCmd);
    EXPECT_EQ(owned->state, -1) << "255 arrives as -1";
    EXPECT_EQ(copy->state, 0);
}

// ---- PersonEvents -------------------------------------------------------------------

class PersonEvents : public HeEnv {
protected:
    // Makes an event of a type that the environment does not register, with the given words
    // written from word 0 on. Words not given are left alone. A type used here must also stand in
    // the TearDown list.
    HeEvent* typed(int type, std::initializer_list<int32_t> words, uint8_t flags = HE_F_LOCAL, int32_t person = -1)
    {
        // The registration comes first, because an unregistered type would be refused.
        he_RegisterType(type, [](HeEvent*) {}, [](HeEvent* e) { he_Runs.push_back({e->type, e->serial, e->state}); });
        HeEvent* e = make(type, person, flags);
        int i = 0;
        for (int32_t w : words)
            he_SetDataWord(e, i++, w);
        return e;
    }
    void TearDown() override
    {
        // The type table is global, so the types are removed before the base class takes down its
        // own setup.
        for (int t : {44, 46, 53, 65, 69, 71, 75, 94, 95, 111})
            he_RegisterType(t, nullptr, nullptr);
        HeEnv::TearDown();
    }
};

// The role of the leaving person follows from the word that holds the id: word 0 the accuser, word
// 1 the accused, word 5 a further party. All three trials become due at once, but the accused's
// gets no trial command.
TEST_F(PersonEvents, ATrialIsClosedForTheAccuserAndEndedForTheAccused)
{
    clock(4, 9, 0);
    const int32_t p = rivale, o = meister;
    HeEvent* accuser = typed(44, {p, o, -1, -1, -1, -1});
    HeEvent* accused = typed(44, {o, p, -1, -1, -1, -1});
    HeEvent* party = typed(44, {o, spieler, -1, -1, -1, p});
    HeEvent* other = typed(44, {o, spieler, -1, -1, -1, -1});
    // Has the same words as the accuser's trial, so only its copy flag can protect it.
    HeEvent* copy = typed(44, {p, o}, HE_F_COPY);
    // Day 99 is far ahead, so a changed run time shows that the event was touched.
    for (HeEvent* e : {accuser, accused, party, other, copy})
        e->runTime = GameTime{99, 0, 0, 0};
    // The commands are counted as a difference, because earlier ones are included in the counter.
    const int before = cm_RequCount;
    he_ClearPersonEvents(&SpielerTab[town.rivale]);
    EXPECT_EQ(cm_RequCount - before, 2) << "a trial command for the accuser's and the party's trials only";
    for (HeEvent* e : {accuser, accused, party})
        EXPECT_EQ(gm_CompareTime(&e->runTime, &Jetzt), 0) << "serial " << e->serial << " is due now";
    EXPECT_EQ(int32_t(other->runTime.tag), 99);
    EXPECT_EQ(int32_t(copy->runTime.tag), 99) << "a copy is not this machine's to end";
    // A null person is accepted and nothing happens.
    he_ClearPersonEvents(nullptr);
}

TEST_F(PersonEvents, TheOtherTypesByTheirWords)
{
    clock(4, 9, 0);
    const int32_t p = rivale;
    // In each case the person's id stands in one word and -1 in the other. Types 94 and 95 end
    // only through word 0; as the second person of such an event one can leave without ending it.
    struct Case {
        int type;
        int word;
        bool ends;
    } cases[] = {{65, 1, true}, {111, 0, true}, {69, 1, true}, {71, 0, true},
                 {94, 0, true}, {94, 1, false}, {95, 0, true}, {95, 1, false}};
    std::vector<HeEvent*> made;
    for (const Case& c : cases) {
        HeEvent* e = typed(c.type, {c.word == 0 ? p : -1, c.word == 1 ? p : -1});
        e->runTime = GameTime{99, 0, 0, 0};
        made.push_back(e);
    }
    // One call handles all eight events, so the cases also show that they do not disturb each
    // other.
    he_ClearPersonEvents(&SpielerTab[town.rivale]);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->runTime.tag == 99, !cases[i].ends) << "type " << cases[i].type << " word " << cases[i].word;
}

// The queries answer 1 for "none" and 0 when such an event exists, and they depend on the order of
// the two persons.
TEST_F(PersonEvents, PairQueries)
{
    const Spieler* a = &SpielerTab[town.rivale];
    const Spieler* b = &SpielerTab[town.meister];
    EXPECT_EQ(he_HasNoThreat(a, b), 1);
    // For a threat the second argument of the query stands in word 0 and the first in word 1. The
    // intimidation below is the other way round.
    typed(46, {b->id, a->id});
    EXPECT_EQ(he_HasNoThreat(a, b), 0);
    EXPECT_EQ(he_HasNoThreat(b, a), 1);
    typed(75, {a->id, b->id});
    EXPECT_EQ(he_HasNoIntimidation(a, b), 0);
    EXPECT_EQ(he_HasNoIntimidation(b, a), 1);
    // A pamphlet's author is the event's person and its target is in word 4. The second one has no
    // target.
    typed(53, {0, 0, 0, 0, spieler}, HE_F_LOCAL, a->id);
    typed(53, {0, 0, 0, 0, -1}, HE_F_LOCAL, a->id);
    int count = -1;
    // Neither pamphlet is aimed at b, so the answer is 1, yet the count includes both.
    EXPECT_EQ(he_HasNoPamphlet(a, b, &count), 1);
    EXPECT_EQ(count, 2) << "the full count of a's pamphlets";
    // The count may be left out by passing null.
    EXPECT_EQ(he_HasNoPamphlet(a, &SpielerTab[town.spieler], nullptr), 0);
}

}  // namespace

namespace {

TEST(HeDisplay, EntriesUntilTheTableIsFull)
{
    // The table is shared by the whole program, so it is emptied before the test and again after
    // it.
    sv_ClearHeDisplays();
    EXPECT_EQ(sv_RegisterHeDisplay(4, "arbeiten", 1, 812, 16), 1);
    const SvHeDisplay* d = sv_HeDisplayOf(4);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->anim, "arbeiten");
    EXPECT_EQ(d->protoPos, 16);
    // A type without an entry gives null.
    EXPECT_EQ(sv_HeDisplayOf(5), nullptr);
    // The second registration adds no entry, so a repeated type cannot use up the table.
    EXPECT_EQ(sv_RegisterHeDisplay(4, "Produktion", 1, 1279, 0), 1) << "a type registered again keeps its place";
    EXPECT_EQ(sv_HeDisplayCount(), 1);
    // Starts at 1 because type 4 already holds one place; after the loop all 48 are taken.
    for (int i = 1; i < SV_HE_DISPLAYS; ++i)
        ASSERT_EQ(sv_RegisterHeDisplay(100 + i, nullptr, 0, 0, -1), 1) << i;
    EXPECT_EQ(sv_RegisterHeDisplay(99, nullptr, 0, 0, -1), 0) << "the 49th is refused";
    sv_ClearHeDisplays();
}

}  // namespace
