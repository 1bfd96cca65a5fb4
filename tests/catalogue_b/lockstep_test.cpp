// Lockstep of the event, cutscene, combat, law, office, graveyard, alchemy, town and
// route commands: one stream by loop-back and through TCP ends with equal digests, one
// command less differs, and presentation draws between the commands change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/random.h"
#include "tests/catalogue_b/cb_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "units/net/tcpstream.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/gm_proto.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_route.h"
#include "world/stat_event.h"

namespace {

// One step of the stream: a command record and the data that travels with it. An empty att means
// the record goes out without an attachment.
struct Item {
    cm_Command r;
    std::vector<uint8_t> att;
};

// Queues the whole stream first and then calls step until no slot is pending, so the commands wait
// in the queue together. The step function is what separates a loop-back run from a TCP run.
// Returns how many items did not end in CM_SUCCESS and reports each by its index and type.
int runItems(const std::vector<Item>& items, void (*step)())
{
    std::vector<int> slots;
    for (const Item& it : items) {
        // cm_PutCommand receives just the record, so the attachment has to be handed over before
        // it.
        if (!it.att.empty())
            cm_AttachData(int(it.att.size()), it.att.data());
        slots.push_back(cm_PutCommand(&it.r));
    }
    // The bound keeps a command that stays pending from hanging the test. Such a command is still
    // not CM_SUCCESS after the loop and counts as failed.
    for (int round = 0; round < 20000; ++round) {
        bool pending = false;
        // A negative slot has no state to wait for. It is skipped here and counted as a failure
        // below.
        for (int s : slots)
            pending = pending || (s >= 0 && cm_GetCmdState(s) == CM_PENDING);
        if (!pending)
            break;
        step();
    }
    int failed = 0;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] < 0 || cm_GetCmdState(slots[i]) != CM_SUCCESS) {
            ++failed;
            ADD_FAILURE() << "item " << i << " of type " << int(items[i].r.type) << " failed";
        }
    return failed;
}

// Snapshot of the latest run, overwritten by runLoop and runTcp alike. Whoever wants to compare
// two runs must copy it in between.
std::vector<LksValue> s_last;
cm_Executor s_with;     // wraps the executors after each build (the build registers them anew)
void wrap(cm_Executor with);

// The town with a laboratory whose alchemist is the master, a running cutscene with
// the player's decision record, and a combat with one active fighter.
void build()
{
    TinyTown t;
    cb_Build(&t);
    GebaeudeInst* labor = gm_NewGebaeude(75, t.stadt);
    SpielerTab[t.meister].hArbeit = gm_HandleOfGebaeude(labor);
    // The values here match the stream: CM_SEND_CUT_INFO carries the same 8 and the same player's
    // id, and the combat commands carry the same 31. Change them on both sides together.
    cb.running = 8;
    by_PutI32(cb.decision[0], SpielerTab[t.spieler].id);
    cb.combat = 31;
    cb.bound = 31;
    cb.fighter[0] = CbFighter{SpielerTab[t.meister].id, true, 100, 0, 3, {1, 2, 3}, {0, 0, 1}, {}};
    // This has to come after cb_Build, which registers the plain executors again and would undo an
    // earlier wrap.
    if (s_with)
        wrap(s_with);
}

// Rebuilds the town before running, so the result depends on the items and on s_with, not on the
// run before. Returns the digest of the final state; failed may be null.
uint64_t runLoop(const std::vector<Item>& items, int* failed = nullptr)
{
    build();
    int f = runItems(items, cmt_Step);
    if (failed)
        *failed = f;
    s_last = lks_Snapshot();
    return gm_Digest();
}

// The TCP counterpart of runLoop. It returns 0 when the server does not open or the client does
// not connect, which is why the test checks for 0 before it compares digests.
uint64_t runTcp(const std::vector<Item>& items)
{
    build();
    if (!lks_ServerOpen() || !lks_Connect())
        return 0;
    runItems(items, lks_Step);
    // Snapshot and digest are both taken while the connection is still open, so closing it cannot
    // influence what is compared.
    s_last = lks_Snapshot();
    uint64_t d = gm_Digest();
    nt_Close();
    lks_ServerClose();
    cm_SetNoConnection();
    return d;
}

// What the server fills, noted in a loop-back run before (identifiers) and after
// (seeds) each command.
struct Noted {
    int type;
    int32_t naechste, serial, cutId, crime, seed;
};
// Entries stand in order of execution. fill() pairs them with the items by position, not by type.
std::vector<Noted> s_noted;
// The executors found before wrapping, indexed by command type. noting and drawing pass the
// command on through this table.
cm_Executor s_inner[CM_TYPES];

int noting(cm_Command* r, cm_CmdStatus* st)
{
    // The counters must be read before the inner executor runs, because it may advance them. The
    // crime is noted as counter plus one, the number the next crime gets; the seed is still
    // unknown and starts as 0.
    Noted n{r->type, NaechsteId, cb.nextSerial, cb.nextCutId, cb.crimeCounter + 1, 0};
    int rc = s_inner[r->type](r, st);
    // The seed is read from the record after the executor has run. CM_GV_ACTION keeps it at offset
    // 43, the others at 16; for types without a seed the value is noted but fill() ignores it.
    n.seed = r->type == CM_GV_ACTION ? cm_I32(r, 43) : cm_I32(r, 16);
    s_noted.push_back(n);
    return rc;
}

// A presentation draw before every command.
int drawing(cm_Command* r, cm_CmdStatus* st)
{
    // Moves the generator on, so an executor that drew without reseeding would get different
    // numbers than in the undisturbed run.
    rnd_Int(1000);
    return s_inner[r->type](r, st);
}

// Each type used in stream() must be listed here. A missing one would leave no entry in s_noted,
// and fill() would give all later items their neighbour's values.
const int kTypes[] = {28, 29, 34, 36, 37, 38, 39, 40, 41, 42, 60, 65, 68, 69, 70, 71, 80, 81, 82, 85, 86, 88, 89, 92,
                      96, 97, 98, 99, 100, 101, 104, 105};

void wrap(cm_Executor with)
{
    for (int t : kTypes) {
        // An entry that is already wrapped must not be saved: s_inner would then hold the wrapper
        // itself, and the call through it would recurse without end.
        if (cm_ExecTable[t] != noting && cm_ExecTable[t] != drawing)
            s_inner[t] = cm_ExecTable[t];
        cm_SetExecutor(t, with);
    }
}

// Runs the stream once by loop-back with the noting executors and copies the identifiers and seeds
// into the records, so the compared runs start from records that already hold them. The offsets
// differ by type: CM_ERWECKEN takes the identifier at 20 and the seed at 16, CM_GV_ACTION at 39
// and 43.
void fill(std::vector<Item>& items)
{
    s_noted.clear();
    s_with = noting;
    runLoop(items);
    s_with = nullptr;
    size_t k = 0;
    for (Item& it : items) {
        // If fewer commands were executed than queued, the remaining items keep their records as
        // they are.
        if (k >= s_noted.size())
            break;
        const Noted& n = s_noted[k++];
        cm_Command& r = it.r;
        switch (r.type) {
        case CM_CREATE_HE: cm_SetI32(&r, 16, n.serial); break;
        case CM_CREATE_CUTSCENE: cm_SetI32(&r, 16, n.cutId); break;
        case CM_ADD_STRAFTAT: cm_SetI32(&r, 16, n.crime); break;
        case CM_GV_ACTION: cm_SetI32(&r, 39, n.naechste); cm_SetI32(&r, 43, n.seed); break;
        case CM_ERWECKEN: case CM_NEUER_ALCHEMIST: cm_SetI32(&r, 20, n.naechste); cm_SetI32(&r, 16, n.seed); break;
        default: break;
        }
    }
}

// Builds a record from pairs of byte offset and 32-bit value. Offsets need not be multiples of
// four, as 49 and 53 in the combat action show.
cm_Command rec(int type, std::initializer_list<std::pair<int, int32_t>> fields)
{
    cm_Command r = cmt_Record(type);
    for (auto [ofs, v] : fields)
        cm_SetI32(&r, ofs, v);
    return r;
}

// Builds the stream from identifiers instead of pointers, so the records remain usable after the
// town is rebuilt. The order matters: the commands naming cutscene 500 stand between its creation
// and CM_FREE_CUTSCENE.
std::vector<Item> stream(const TinyTown& t)
{
    const int32_t spieler = SpielerTab[t.spieler].id, rivale = SpielerTab[t.rivale].id;
    const int32_t meister = SpielerTab[t.meister].id, cart = t.karren->id;
    std::vector<Item> s;
    // A witness, an event, its update; a cutscene bound and freed.
    std::vector<uint8_t> watch = cb_Request(24, meister, 0);
    by_PutI32(watch.data() + 12, rivale);
    s.push_back({cmt_Record(CM_CREATE_HE), watch});
    s.push_back({cmt_Record(CM_CREATE_HE), cb_Request(40, spieler, 0x02)});
    cm_Command upd = rec(CM_SET_HE, {{16, 101}, {20, 3}, {40, 9}});
    cm_SetU8(&upd, 62, 0xFE);
    s.push_back({upd, std::vector<uint8_t>(160, 0x5A)});
    std::vector<uint8_t> cut = cb_CutRequest(3, spieler);
    s.push_back({cmt_Record(CM_CREATE_CUTSCENE), cut});
    s.push_back({rec(CM_CUT_ADD_PARTICIPANT, {{16, 500}, {20, rivale}}), {}});
    cm_Command bind = rec(CM_CUT_BIND_PARTICIPANTS, {{16, 500}});
    // Sixteen participant slots of four bytes, from offset 20 to 80. Slot 0 is the player, slot 1
    // the rival, and the other fourteen are marked empty with -1.
    for (int i = 0; i < 16; ++i)
        cm_SetI32(&bind, 20 + 4 * i, i == 0 ? spieler : i == 1 ? rivale : -1);
    s.push_back({bind, {}});
    s.push_back({rec(CM_CUT_SET_MASTER, {{16, 500}, {20, rivale}}), {}});
    s.push_back({rec(CM_CHANGE_PLAYER_HE, {{16, meister}, {20, -1}, {24, 4}}), {}});
    s.push_back({rec(CM_CMB_DAMAGE, {{16, meister}, {20, 5}, {24, 1}}), {}});
    std::vector<uint8_t> decision(860, 0x33);
    by_PutI32(decision.data(), spieler);
    // The buffer is filled with 0x33, so the first field of each 44-byte entry has to be set to -1
    // explicitly; otherwise the filler would stand there as a number.
    for (int i = 0; i < 16; ++i)
        by_PutI32(decision.data() + CB_ENTRIES_AT + 44 * i, -1);
    s.push_back({rec(CM_SEND_CUT_INFO, {{16, spieler}, {20, 8}}), decision});
    s.push_back({cmt_Record(CM_ALLOC_CUTSCENE), cb_CutRequest(4, rivale)});
    s.push_back({rec(CM_CUT_REMOVE_PARTICIPANT, {{16, 500}, {20, rivale}}), {}});
    cm_Command entry = rec(CM_CMB_STATE, {{16, spieler}, {20, meister}, {24, 2}, {36, 5}, {64, 31}});
    s.push_back({entry, {}});
    // The items hold copies, so the record can be reused: the state goes out with 0 at offset 28,
    // then with 44, and finally as a sync command with 45.
    cm_SetI32(&entry, 28, 44);
    s.push_back({entry, {}});
    entry.type = CM_CMB_SYNC_STATE;
    cm_SetI32(&entry, 28, 45);
    s.push_back({entry, {}});
    cm_Command act = rec(CM_CMB_ACTION, {{16, 31}, {49, 9}, {53, meister}});
    cm_SetU8(&act, 20, 2);
    cm_SetF32(&act, 21, 30.0f);
    s.push_back({act, {}});
    // Crimes, evidence, trials, offices and laws.
    for (int i = 0; i < 4; ++i) {
        // Four crimes that differ in kind, place and value: the odd ones name the workshop, the
        // even ones -1, and the last field runs 1000, 1077, 1154, 1231.
        cm_Command c = rec(CM_ADD_STRAFTAT, {{34, spieler}, {38, rivale}, {49, i % 2 ? t.werkstatt->id : -1},
                                             {53, 1}, {57, 1000 + 77 * i}});
        cm_SetU8(&c, 44, uint8_t(i));
        s.push_back({c, {}});
    }
    s.push_back({rec(CM_ADD_BEWEIS, {{16, 1002}, {20, spieler}}), {}});
    s.push_back({rec(CM_DEL_BEWEIS, {{16, 1001}, {20, meister}}), {}});
    s.push_back({rec(CM_SET_PROZESS, {{16, spieler}, {20, rivale}, {24, 2}}), {}});
    s.push_back({rec(CM_AMT_BEWERBUNG, {{16, spieler}}), {}});
    s.push_back({rec(CM_SET_AMT, {{16, rivale}}), {}});
    s.push_back({rec(CM_SET_GESETZ, {{16, rivale}, {20, 3}}), {}});
    s.push_back({rec(CM_SESSEL_TAUSCH, {{16, rivale}}), {}});
    // Graveyards and alchemy: each draws after its seed.
    for (int sub = 0; sub < 3; ++sub)
        s.push_back({rec(CM_GV_ACTION, {{16, sub}}), {}});
    s.push_back({rec(CM_UMBETTUNG, {{16, 1}}), {}});
    s.push_back({rec(CM_ERWECKEN, {{24, meister}}), {}});
    s.push_back({rec(CM_NEUER_ALCHEMIST, {{24, rivale}}), {}});
    // Town state and a cart's route.
    CityEventState ev{1, 0, 2, 1.0f, 0.5f, 0.25f, 2.5f, 0, 0};
    cm_Command city = cmt_Record(CM_CITY_EVENT);
    stat_PutCityEvent(cm_Bytes(&city, 16), ev, STAT_EV_INIT);
    s.push_back({city, {}});
    // Three stops of 64 bytes each, holding the cart, the building and a number: workshop with 10,
    // smithy with 11, workshop with 12.
    std::vector<uint8_t> route(3 * 64, 0);
    for (int i = 0; i < 3; ++i) {
        by_PutI32(route.data() + 64 * i, cart);
        by_PutI32(route.data() + 64 * i + 4, i == 1 ? t.schmiede->id : t.werkstatt->id);
        by_PutI32(route.data() + 64 * i + 8, 10 + i);
    }
    s.push_back({rec(CM_SET_ROUTE, {{16, cart}, {20, 3}}), route});
    s.push_back({rec(CM_AHM_ACTION, {{16, int32_t(0x61437353)}, {20, meister}, {24, 4}}), {}});
    s.push_back({rec(CM_FREE_CUTSCENE, {{16, 500}}), {}});
    s.push_back({rec(CM_CLEAR_ROUTE, {{16, cart}}), {}});
    // A shorter route follows the clearing: 128 bytes are the first two stops of 64. It leaves the
    // cart with a route at the end, which the test looks for.
    s.push_back({rec(CM_SET_ROUTE, {{16, cart}, {20, 2}}), std::vector<uint8_t>(route.begin(), route.begin() + 128)});
    // This stands last on purpose of the test: dropping it must change the digest, so it has to
    // write something the digest covers.
    cm_Command stats = cmt_Record(CM_CITY_STATS);
    cm_SetF32(&stats, 20, 0.75f);
    cm_SetI32(&stats, 60, 3);
    s.push_back({stats, {}});
    return s;
}

TEST(CmdCatalogueLockstep, LoopBackAndTcpEndAlikeOneCommandLessDiffers)
{
    TinyTown town;
    ASSERT_TRUE(cb_Build(&town));
    std::vector<Item> items = stream(town);
    EXPECT_GE(items.size(), 40u);
    const int32_t cart = town.karren->id;   // the tables move with every build
    fill(items);
    int failed = -1;
    const uint64_t loop = runLoop(items, &failed);
    // Copied now because runTcp overwrites s_last, and lks_FindDivergence needs both sides to name
    // the difference.
    const std::vector<LksValue> loopValues = s_last;
    EXPECT_EQ(failed, 0) << "every command of the stream succeeds";
    EXPECT_NE(cb.drawn, 0);
    EXPECT_NE(rt_RouteOf(gm_GetObjekt(cart)), nullptr);
    const uint64_t tcp = runTcp(items);
    EXPECT_NE(tcp, 0u);
    EXPECT_EQ(loop, tcp) << "loop-back and TCP ran the stream apart: "
                         << lks_FindDivergence(loopValues, s_last, "loop-back", "tcp");

    std::vector<Item> shorter(items.begin(), items.end() - 1);
    EXPECT_NE(runTcp(shorter), loop) << "the last command left no trace";

    // Presentation draws between the commands: every drawing executor reseeds first.
    s_with = drawing;
    const uint64_t drawn = runTcp(items);
    s_with = nullptr;
    EXPECT_EQ(drawn, tcp) << "a draw between commands changed the shared state";
    gm_Exit();
}

}  // namespace
