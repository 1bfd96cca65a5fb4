// Lockstep of the building, person and figure commands: one stream by loop-back and
// through TCP ends with equal digests, one command less differs, and draws of the
// presentation between commands change nothing. Hostile records are refused with a log
// line and leave the model as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "tests/catalogue_a/catalogue_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "world/cm_building.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/pfl_pflanzen.h"

namespace {

// Offsets of the identifier field the server fills and of the seed field, by type.
int identifierField(int type)
{
    // 0 stands for "no such field". It cannot be mistaken for a real offset, since the payload
    // starts at 16.
    switch (type) {
    case CM_ALLOC_GEB: case CM_CREATE_CHR: case CM_CREATE_CHR_NAMED: case CM_CREATE_CHR_TIMED:
    case CM_SET_SPIONAGE: case CM_SET_PFLANZE: return 16;
    case CM_SET_GEB_UPGRADE: case CM_CREATE_GEB: return 20;
    case CM_CREATE_NPC: return 31;
    default: return 0;
    }
}
int seedField(int type)
{
    // Fewer types than above: a building allocation, for one, gets an identifier but no seed.
    switch (type) {
    case CM_CREATE_CHR: return 38;
    case CM_CREATE_CHR_NAMED: return 69;
    case CM_CREATE_NPC: return 35;
    case CM_CREATE_CHR_TIMED: return 34;
    default: return 0;
    }
}

// The stand-in server relays without executing; the identifiers and seeds it would
// fill are taken from a loop-back run that notes them around each command.
struct Noted {
    // The id is the next free one before the command ran; the seed is what the record held
    // afterwards.
    int32_t id, seed;
};
std::vector<Noted> s_noted;
cm_Executor s_inner[CM_TYPES];

int noting(cm_Command* r, cm_CmdStatus* st)
{
    // Read before the executor runs, because running it may use the number up. Plants count with
    // their own counter.
    Noted n{r->type == CM_SET_PFLANZE ? pfl_NaechsteId : NaechsteId, 0};
    int result = s_inner[r->type](r, st);
    // Read after the executor has run, as the seed is only in the record by then.
    if (int ofs = seedField(r->type))
        n.seed = cm_I32(r, ofs);
    // Noted for failed commands too, so that fill() can pair notes and records by their order
    // alone.
    s_noted.push_back(n);
    return result;
}

int drawing(cm_Command* r, cm_CmdStatus* st);

bool wrapped(cm_Executor e)
{
    return e == noting || e == drawing;
}

// The catalogue's executors from type 10 on run inside the wrapper; a type that a
// model set-up left wrapped keeps its first inner executor.
void wrapAll(cm_Executor wrapper)
{
    for (int t = 10; t < CM_TYPES; t++) {
        // Without this check a second wrapping would store the wrapper as its own inner executor,
        // and the first command would call itself without end.
        if (!wrapped(cm_ExecTable[t]))
            s_inner[t] = cm_ExecTable[t];
        cm_SetExecutor(t, wrapper);
    }
}

void unwrapAll()
{
    // Entries that are not wrapped stay untouched, so calling this again after a test has already
    // done so changes nothing.
    for (int t = 10; t < CM_TYPES; t++)
        if (wrapped(cm_ExecTable[t]))
            cm_SetExecutor(t, s_inner[t]);
}

void setupNoting()
{
    // The town is built first, so the wrapper goes around the executor table as the build leaves
    // it.
    cf_BuildForLockstep();
    wrapAll(noting);
}

// Presentation between commands: draws from the general generator before each one.
int drawing(cm_Command* r, cm_CmdStatus* st)
{
    // The numbers are thrown away; only the moved state of the generator counts. A model that drew
    // from it would end with another digest.
    for (int i = 0; i < 3; i++)
        rnd_Int(1000);
    return s_inner[r->type](r, st);
}

void setupDrawing()
{
    cf_BuildForLockstep();
    wrapAll(drawing);
}

// Runs the stream once by loop-back with the noting wrapper, then writes the noted identifiers and
// seeds into the records, so that later runs all get the same completed stream.
void fill(std::vector<cm_Command>& stream)
{
    s_noted.clear();
    lks_RunLoopBack(setupNoting, stream);
    unwrapAll();
    size_t k = 0;
    for (cm_Command& r : stream) {
        // Types below 10 are not wrapped and left no note; skipping them keeps k in step with the
        // records.
        if (r.type < 10)
            continue;
        Noted n = k < s_noted.size() ? s_noted[k++] : Noted{0, 0};
        if (int ofs = identifierField(r.type))
            cm_SetI32(&r, ofs, n.id);
        if (int ofs = seedField(r.type))
            cm_SetI32(&r, ofs, n.seed);
    }
}

// The records carry ids taken from the town in c. They fit the later runs because each of those
// builds the same town again, from the same number 4321.
std::vector<cm_Command> unitStream(const CfTown& c)
{
    const int32_t plantage = c.plantage->id, werkstatt = c.t.werkstatt->id, haus1 = c.haus1->id, haus2 = c.haus2->id, wirt = c.wirt->id, schmiede = c.t.schmiede->id, wohnsitz = c.t.wohnsitz->id;
    std::vector<cm_Command> s;
    // Offsets count from the start of the record, not of the payload. The second list writes
    // single bytes, so its values are cut to 8 bits.
    auto put = [&s](int type, std::initializer_list<std::pair<int, int32_t>> i32,
                    std::initializer_list<std::pair<int, int32_t>> u8 = {}) {
        cm_Command r = cmt_Record(type);
        for (auto [ofs, v] : i32)
            cm_SetI32(&r, ofs, v);
        for (auto [ofs, v] : u8)
            cm_SetU8(&r, ofs, uint8_t(v));
        s.push_back(r);
    };
    // The first name starts at 37 and the surname at 53, which leaves 16 bytes for the first; the
    // longest one used here has 11.
    auto named = [&](const char* first, int32_t crest = 0) {
        cm_Command r = cmt_Record(CM_CREATE_CHR_NAMED);
        cm_SetI32(&r, 31, crest);
        cm_SetI32(&r, 20, c.spieler);
        cm_SetI32(&r, 24, -1);
        cm_SetU16(&r, 28, 17);
        cm_SetU8(&r, 35, 2);
        std::memcpy(cm_Bytes(&r, 37), first, std::strlen(first));
        std::memcpy(cm_Bytes(&r, 53), "Haller", 6);
        s.push_back(r);
    };
    // Each round varies the values: the relation changes by 15, 16 and 17, the AP by 7, 2 and -3,
    // and the plants stand at 5, 11 and 17.
    for (int i = 0; i < 3; i++) {
        cm_Command geb = cmt_Record(CM_ALLOC_GEB);
        cm_SetU16(&geb, 20, PW_G_HAUS);
        cm_SetI32(&geb, 22, c.stadt);
        s.push_back(geb);
        put(CM_CREATE_CHR, {{21, c.spieler}, {25, -1}, {31, -3}}, {{20, NPC}, {29, 20}, {35, 0}, {37, 2}});
        put(CM_SET_WOHNUNG, {{16, -3}, {20, -2}});
        put(CM_CHANGE_RELATION, {{16, c.spieler}, {20, -2}, {24, 15 + i}, {28, i % 3}});
        put(CM_CREATE_NPC, {{16, werkstatt}, {20, haus1}, {25, -1}}, {{24, NPC}, {29, 1}, {30, 0}});
        put(CM_ADD_AP, {{16, c.rivale}, {20, 7 - 5 * i}});
        put(CM_ADD_TALENT, {{16, c.rivale}, {20, i}, {24, 40}});
        put(CM_SET_PFLANZE, {{20, plantage}}, {{24, uint8_t(5 + 6 * i)}, {25, 5}, {26, 439 & 0xFF}});
        // The second half of a 16-bit value: 439 is 1 * 256 + 183, with 183 at offset 26 and 1 at
        // offset 27. The payload starts at 16, so offset 27 is its element 11.
        s.back().payload[27 - 16] = uint8_t(439 >> 8);
    }
    named("Clara");
    named("Otto%i$W1{s", GM_WAPPEN_LETZTES);     // a peer's name with codes: kept plain alike
    named("Ulrich", INT32_MIN);                  // a crest outside the eight: refused alike
    put(CM_CHANGE_RELATION, {{16, -2}, {20, c.rivale}, {24, 90}, {28, 1}});
    put(CM_CHANGE_RELATION, {{28, 4}, {36, 2}});
    put(CM_SET_GEB_UPGRADE, {{16, schmiede}});
    put(CM_SET_BESITZER, {{16, wohnsitz}, {20, c.rivale}, {24, c.rivale}});
    put(CM_DUNKLE_ECKE, {{16, int32_t(CM_CODE_CLER)}, {20, -1}, {24, wirt}});
    put(CM_STAMMTISCH, {{16, int32_t(CM_CODE_JOIN)}, {20, c.meister}, {24, wirt}});
    cm_Command spy = cmt_Record(CM_SET_SPIONAGE);
    cm_SetI32(&spy, 20, wirt);
    cm_SetI32(&spy, 24 + 14, werkstatt);
    cm_SetU8(&spy, 24 + 27, 30);
    s.push_back(spy);
    put(CM_CHR_WALK, {{16, c.spieler}, {20, 1}, {24, 2}});     // no figures: fails alike
    put(CM_KILL_SPIELER, {{16, c.meister}, {20, 0}});
    put(CM_INHERIT_SPIELER, {{16, c.rivale}, {20, -2}});
    put(CM_KILL_OBJEKT, {{16, haus2}});
    // Must stay last and must take effect: the lockstep test drops this one record and expects a
    // different digest.
    put(CM_CHANGE_RELATION, {{16, c.rivale}, {20, c.spieler}, {24, -40}, {28, 0}});
    return s;
}

// The wrappers come off here as well, since a failed ASSERT can leave a test before its own
// unwrapAll().
class CmdCatalogueLockstep : public ::testing::Test {
protected:
    void TearDown() override
    {
        unwrapAll();
        cm_SetNoConnection();
        gm_Exit();
    }
};

TEST_F(CmdCatalogueLockstep, LoopBackAndTcpEndAlikeOneCommandLessDiffersDrawsChangeNothing)
{
    CfTown c;
    // This town only supplies the ids for the stream; fill() then builds the model anew, so c is
    // not used after unitStream().
    ASSERT_TRUE(cf_Build(&c));
    std::vector<cm_Command> stream = unitStream(c);
    fill(stream);
    const uint64_t loop = lks_RunLoopBack(cf_BuildForLockstep, stream);
    const uint64_t tcp = lks_RunTcp(cf_BuildForLockstep, stream);
    // Taken at once, because the next run replaces the model. It serves to name the first
    // difference if the drawn run ends apart.
    const std::vector<LksValue> plain = lks_Snapshot();
    // Without this, two runs that both ended with 0 would pass as equal.
    EXPECT_NE(tcp, 0u);
    EXPECT_GE(lks_ServerRelayed(), int(stream.size()));
    EXPECT_EQ(loop, tcp) << "loop-back and TCP ran the building, person and figure stream apart";

    const uint64_t drawn = lks_RunTcp(setupDrawing, stream);
    // The table must be plain again before the shorter run, which is meant to differ by the
    // missing command alone.
    unwrapAll();
    EXPECT_EQ(drawn, tcp) << "a presentation draw between commands changed the model: "
                          << lks_FindDivergence(plain, lks_Snapshot(), "plain", "drawn");

    std::vector<cm_Command> shorter(stream.begin(), stream.end() - 1);
    const uint64_t less = lks_RunTcp(cf_BuildForLockstep, shorter);
    EXPECT_NE(less, 0u);
    EXPECT_NE(less, tcp) << "the last relation change left no trace";
}

// ---- Hostile records --------------------------------------------------------------

struct Hostile {
    const char* what;
    cm_Command record;
    const char* log;
};

// The name is valid and belongs to the walking figure, so the index or the count is the only
// ground for refusal.
cm_Command pathData(int32_t index, int32_t count)
{
    cm_Command r = cmt_Record(CM_CHR_PATH_DATA);
    std::memcpy(cm_Bytes(&r, 16), "sp_9", 4);
    cm_SetI32(&r, 40, index);
    cm_SetI32(&r, 44, count);
    return r;
}

cm_Command filled(int type, int offset, int size, int32_t figure)
{
    cm_Command r = cmt_Record(type);
    cm_SetI32(&r, 16, figure);
    // The size is the full width of the field, leaving no zero byte in it. Where the field starts
    // at 16 it overwrites the figure number just set, which is why those cases pass 0.
    std::memset(cm_Bytes(&r, offset), 'x', size_t(size));
    return r;
}

TEST(CmdCatalogueHostile, HostileRecordsAreRefusedWithALogLineAndChangeNothing)
{
    CfTown c;
    ASSERT_TRUE(cf_Build(&c));
    cf_Figures.install();
    uint32_t walker = cf_Figures.add("sp_9", 0);
    // Gives the path records a running waypoint walk with room for 10, so that they reach the
    // bounds checks: index 200 and count 100000 exceed it, index -1 lies below it.
    cf_Figures.setRunning(walker, CH_ACT_WALKPATH, 10);
    // The person needs a figure, or the records aimed at him could fail for lack of one and not
    // for the unterminated text.
    cf_Figures.addFor(c.spieler, 0);
    const Hostile cases[] = {
        {"waypoint index 200", pathData(200, 10), "cm_ExChrPathData(): waypoint index 200 refused"},
        {"waypoint index below 0", pathData(-1, 10), "cm_ExChrPathData(): waypoint index -1 refused"},
        {"waypoint count above the array", pathData(3, 100000), "waypoint count 100000 refused"},
        {"unterminated figure name (78)", filled(CM_CHR_WALK_NAMED, 16, 24, 0), "cm_ExChrWalkNamed(): unterminated"},
        {"unterminated follow name (78)", filled(CM_CHR_WALK_NAMED, 48, 16, 0), "cm_ExChrWalkNamed(): unterminated"},
        {"unterminated figure name (79)", filled(CM_CHR_PATH_DATA, 16, 24, 0), "cm_ExChrPathData(): unterminated"},
        {"unterminated dummy (47)", filled(CM_CHR_WALK_TO_DUMMY, 28, 32, c.spieler), "cm_ExChrWalkToDummy(): unterminated"},
        {"unterminated dummy (48)", filled(CM_CHR_MOVE_TO_UNIVERSE, 28, 32, c.spieler),
         "cm_ExChrMoveToUniverse(): unterminated"},
        {"unterminated label (53)", filled(CM_CHR_GOTO_BUILDING, 61, 32, c.spieler), "cm_ExChrGotoBuilding(): unterminated"},
        {"unterminated animation (55)", filled(CM_CHR_PLAY_ANIM, 20, 48, c.spieler), "cm_ExChrPlayAnim(): unterminated"},
        {"unterminated model (62)", filled(CM_CHR_SET_MODEL, 20, 32, c.spieler), "cm_ExChrSetModel(): unterminated"},
    };
    for (const Hostile& h : cases) {
        const uint64_t before = gm_Digest();
        const int count = cf_Figures.waypointCount(walker);
        // Both name cases of the named walk expect the same text; without emptying the log, the
        // line of the first could satisfy the second.
        cmt_TakeLog();
        EXPECT_EQ(cmt_Run(h.record), CM_FAILURE) << h.what;
        EXPECT_TRUE(cmt_LogHas(h.log)) << h.what << ": " << cmt_TakeLog();
        EXPECT_EQ(gm_Digest(), before) << h.what;
        // The figures live in the fixture's own maps, not in the model, so the digest would not
        // show a change to them.
        EXPECT_EQ(cf_Figures.waypointCount(walker), count) << h.what;
        EXPECT_TRUE(cf_Figures.log(walker).empty()) << h.what;
    }
    // This test has no fixture class, so it takes the hooks away and closes the model itself.
    cf_Figures.reset();
    gm_Exit();
}

}  // namespace
