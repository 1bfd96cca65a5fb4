// Walks that every machine shows alike: a walk with flag 0x02 on the machine
// that asked for it shares its waypoints through type 79 into the waypoint walk
// of the other, and both end on the same cells; and walking characters and
// animals drawing between commands leave the game model's digest alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/random.h"
#include "base/timebase.h"
#include "characters/anm_animals.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "characters/ch_frame.h"
#include "characters/ch_walk.h"
#include "tests/d3anim/anim_fixture.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/anim_stream_builder.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/lockstep.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "units/d3/d3_supermap.h"
#include "world/cm_figure.h"
#include "world/gm_time.h"
#include "world/cm_queue.h"
#include "world/exec/ex_catalog.h"

namespace {

// The engine and the characters over the synchronous command layer.
class WalkLockstep : public ::testing::Test {
public:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(frame_OpenDevice(320, 240, false));
        D3Settings s = d3set_Windowed(320, 240, 256, 1);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        d3_CreateCameras();
        // tick_ is the fixture's own copy of the clock. frame() advances it and stores it in
        // tb_Tick, so time moves by fixed steps and not with the real clock.
        tick_ = 1000;
        tb_Tick.store(tick_);
        ASSERT_EQ(ch_Open(), 1);
        // One person and four kinds of animal, each with a box as its body and a walk stream of
        // its own.
        for (const char* type : {"mann_MANN", "kuh_KUH", "schaf_SCHAF", "schwein_SCHWEIN", "pferd_PFERD"}) {
            anim_Box(type, {-10, 0, -5}, {10, 60, 5});
            // The folder is what follows the last underscore: kuh_KUH gives KUH, and the stream is
            // named bewegung/gehen_KUH.
            const char* folder = std::strrchr(type, '_') + 1;
            char name[64];
            std::snprintf(name, sizeof name, "bewegung/gehen_%s", folder);
            AsbDesc d;
            d.name = name;
            d.vertexCount = 8;
            d.frames = 30;
            // The root moves 2 units along z per frame, the travel that carries the body forward.
            d.root = [](int f) { return D3Vector{0.0f, 0.0f, 2.0f * float(f)}; };
            D3AnimStream* st = asb_Build(d);
            st->continuousRoot = 1;
            d3_AppendAnimStream(st);
        }
    }
    // Takes things down against the order of SetUp: animals and characters go while the engine
    // they use is still open, and the device closes last.
    void TearDown() override
    {
        anm_Close();
        ch_Close();
        d3_SelectUniverse(0, 1);
        for (D3Universe& u : d3_Universes) {
            d3sm_Destroy(u.superMap);
            // The universes outlive the fixture, and grid() destroys the map it finds there, so a
            // pointer left behind would be freed a second time.
            u.superMap = nullptr;
        }
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        tb_Tick.store(0);
    }
    // Replaces the map of universe 0 with a flat one of n by n cells, whose border has class 13
    // and whose inner cells have class 1. The universe owns the new map until the next call or
    // TearDown.
    D3SuperMap* grid(int n, float step)
    {
        D3Universe& u = d3_Universes[0];
        d3sm_Destroy(u.superMap);
        D3SuperMap* map = d3sm_Create(nullptr, n, 2);
        map->originX = map->originY = map->originZ = 0.0f;
        map->stepX = map->stepZ = step;
        map->heightStep = 1.0f;
        std::memset(map->heights, 0, size_t(n) * size_t(n));
        // A cell has D3SM_WORDS words. They are cleared together, since the loop below sets only
        // the first, the class.
        std::memset(map->entries, 0, sizeof(int32_t) * D3SM_WORDS * size_t(n) * size_t(n));
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++)
                map->entries[(r * n + c) * D3SM_WORDS] = (r == 0 || c == 0 || r == n - 1 || c == n - 1) ? 13 : 1;
        u.superMap = map;
        return map;
    }
    ChCharacter* figure(const char* name, int col, int row)
    {
        D3Vector p;
        d3sm_CellToWorld(d3_Universes[0].superMap, col, row, &p);
        ChCharacter* c = ch_New("mann_MANN", &p);
        if (c) std::snprintf(c->body->name, sizeof c->body->name, "%s", name);
        return c;
    }
    // The clock moves first, then the animation, then the characters, so both run on the new tick.
    void frame(int step = 3)
    {
        tick_ += uint32_t(step);
        tb_Tick.store(tick_);
        d3_Animate(D3M_ALL, 1, 1, 1);
        ch_Update();
    }
    static void cellOf(const ChCharacter* c, int* col, int* row)
    {
        d3sm_3D2SuperMap(d3_Universes[0].superMap, &c->body->position, col, row, nullptr);
    }
    uint32_t tick_ = 1000;
};

// The shared path as one piece, two bytes per waypoint, placed by the waypoint's index in the
// whole path. It must have its full size before relayShared first writes to it.
std::vector<uint8_t> s_shared;

// This loop-back model stands for both machines: what the walk shared since the last
// frame goes to its own figure ("sp_1") and to the other machine's ("sp_2"), as the
// network would carry it.
void relayShared(const ChCharacter* own, int* relayed)
{
    if (!own->actions || own->actions->type != CH_ACT_WALK) return;
    const ChWalkState& w = own->actions->payload.walk;
    if (!w.waypoints) return;
    // k counts in the whole path, i in the current buffer, whose first waypoint has index
    // shareBase. Starting no lower than shareBase keeps i from going negative. With relayed 0,
    // shareBase 4 and sharedCount 9, k runs 4, 6, 8 and i runs 0, 2, 4.
    for (int k = std::max(*relayed, int(w.shareBase)); k < w.sharedCount; k += 2) {
        const int i = k - w.shareBase;
        // Waypoints go out in pairs, and an odd last one goes alone: with a count of 9, index 8 is
        // sent with n 1.
        const int n = k + 1 < w.sharedCount ? 2 : 1;
        for (int j = 0; j < n && k + j < CH_WAYPOINT_BUFFER; j++) {
            s_shared[size_t(2 * (k + j))] = w.waypoints[2 * (i + j)];
            s_shared[size_t(2 * (k + j) + 1)] = w.waypoints[2 * (i + j) + 1];
        }
        cm_RequestChrPathData("sp_1", k, w.sharedCount, w.waypoints + 2 * i, n);
        cm_RequestChrPathData("sp_2", k, w.sharedCount, w.waypoints + 2 * i, n);
    }
    *relayed = std::max(*relayed, int(w.sharedCount));
}

TEST_F(WalkLockstep, ASharedWalkAndItsWaypointWalkEndOnTheSameCells)
{
    // The executor has to be in place before the request below, which reaches the figure through
    // the command layer.
    cm_SetExecutor(CM_CHR_WALK_NAMED, cm_ExChrWalkNamed);
    cm_OpenUnitCommands();
    const uint8_t two[4] = {1, 1, 2, 2};
    EXPECT_EQ(cm_ShareChrPathData("sp_1", 0, 2, two, 2), -1) << "nothing to share outside a network game";
    s_shared.assign(2 * CH_WAYPOINT_BUFFER, 0);
    grid(64, 10.0f);
    // Both start on the same cell of the same map, so the same waypoints have to lead them to the
    // same end.
    ChCharacter* own = figure("sp_1", 6, 8);
    ChCharacter* other = figure("sp_2", 6, 8);
    // Both stand on the same cells: stepping aside is presentation of its own.
    own->flags |= CHF_NO_STEP_ASIDE;
    other->flags |= CHF_NO_STEP_ASIDE;
    const int slot = cm_RequestChrWalkNamed("sp_1", 50, 40, "");
    ASSERT_GE(slot, 0);
    // The request only queues a command. The walk exists once the command has run, so the checks
    // on the action come after the wait.
    cmt_Wait(slot);
    ASSERT_NE(own->actions, nullptr);
    ASSERT_EQ(own->actions->type, CH_ACT_WALK);
    EXPECT_TRUE(own->actions->payload.walk.flags & CH_WALK_SHARE);
    // What cm_ExChrWalkNamed queues on a machine that did not ask.
    ChAction* path = ch_QueueAction(other, CH_ACT_WALKPATH, {50, 40, 0});
    ASSERT_NE(path, nullptr);

    std::vector<uint8_t> sent;
    int shared = -1;
    int relayed = 0;
    for (int i = 0; i < 3000 && (own->actions || other->actions); i++) {
        frame();
        relayShared(own, &relayed);
        // Copied as soon as the walk has its path, because the buffer belongs to the action and
        // cannot be read once the walk has ended.
        if (sent.empty() && own->actions && own->actions->payload.walk.waypoints) {
            const ChWalkState& w = own->actions->payload.walk;
            sent.assign(w.waypoints, w.waypoints + 2 * w.count);
        }
        // Runs the commands relayed in this round, so that the waypoints reach the waypoint walk
        // before the comparison.
        cmt_Step();
        // The comparison is made once, while shared is still -1. The check that path is still the
        // current action comes before its payload is read, since an ended action may no longer be
        // looked at.
        if (shared < 0 && other->actions == path && path->payload.walk.count == int(sent.size() / 2) && !sent.empty()) {
            shared = path->payload.walk.count;
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), path->payload.walk.waypoints))
                << "the waypoint walk holds the shared path";
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), s_shared.begin()));
        }
    }
    ASSERT_GT(shared, 1) << "the waypoints arrived";
    EXPECT_EQ(own->actions, nullptr);
    EXPECT_EQ(other->actions, nullptr);
    D3Vector last;
    // The last two bytes sent are the column and row of the last waypoint.
    d3sm_CellToWorld(d3_Universes[0].superMap, sent[sent.size() - 2], sent[sent.size() - 1], &last);
    auto off = [&](const ChCharacter* c) { return std::hypot(c->body->position.x - last.x, c->body->position.z - last.z); };
    // 12 units are a little more than one cell of 10, so ending on a neighbouring cell's far side
    // would fail.
    EXPECT_LT(off(own), 12.0f) << "own walk ends on the last waypoint";
    EXPECT_LT(off(other), 12.0f) << "the other ends there too";
}

// The hook is a plain function without access to the test, so what it works on stands here. Its
// two counts go back to the test through the file s_report.
WalkLockstep* s_fixture;
std::vector<ChCharacter*> s_walkers;
int s_frames;
int s_mostAnimals;
std::string s_report;

// Machine 1 shows frames of walking characters and animals between its command steps,
// drawing from the general generator; machine 0 shows nothing. How many steps a machine
// takes depends on timing, so the first step shows 500 frames and later ones 5 more
// each, up to 1000.
void showTown(int machine)
{
    // Five more frames a step after the first 500 reach the limit of 1000 after 100 further steps.
    if (machine != 1 || s_frames >= 1000) return;
    // Seeded once, before the first draw, so the walkers' goals follow from a fixed seed.
    if (s_frames == 0) rnd_Seed(99);
    const int n = s_frames == 0 ? 500 : 5;
    for (int i = 0; i < n; i++, s_frames++) {
        // A walker gets a new goal whenever it is idle. Adding 2 keeps the goal off the border at
        // row and column 0, and draws below 60 end at 61, short of the border at 63. The braces
        // fix the order: column first, then row.
        for (ChCharacter* c : s_walkers)
            if (!c->actions) ch_QueueAction(c, CH_ACT_WALK, {2 + rnd_Int(60), 2 + rnd_Int(60), 0});
        anm_CreateAnimals();
        // 20 ticks a frame instead of 3, so the first 500 frames already cover 10000 ticks.
        s_fixture->frame(20);
        s_mostAnimals = std::max(s_mostAnimals, anm_Count());
    }
    // Written anew after each batch, so the file holds the latest totals at whatever step the
    // machine stops.
    if (FILE* f = std::fopen(s_report.c_str(), "w")) {
        std::fprintf(f, "%d %d", s_frames, s_mostAnimals);
        std::fclose(f);
    }
}

TEST_F(WalkLockstep, WalkersAndAnimalsBetweenCommandsLeaveTheMachinesAlike)
{
    s_fixture = this;
    s_frames = 0;
    s_mostAnimals = 0;
    // The process id keeps test runs at the same time apart, and the removal below makes sure that
    // an older report is not taken for this one.
    s_report = ::testing::TempDir() + "walk_lockstep_" + std::to_string(getpid()) + ".txt";
    std::remove(s_report.c_str());
    grid(64, 10.0f);
    for (const char* meadow : {"dummy_COW", "dummy_SHEEP", "dummy_PIG", "dummy_HORSE"}) {
        D3SceneObject* g = d3_SpawnObject(D3_GROUP, meadow);
        const D3Vector p = {320, 0, 300};
        d3_SetPosition(g, &p);
        d3_LinkObject(g);
    }
    s_walkers.clear();
    for (int k = 0; k < 6; k++) {
        char name[16];
        std::snprintf(name, sizeof name, "walker_%i", k);
        // The walkers start on row 10 in columns 5, 14, 23, 32, 41 and 50.
        s_walkers.push_back(figure(name, 5 + 9 * k, 10));
    }
    ASSERT_EQ(anm_Open(), 1);
    anm_Details = 2;

    LksGameOptions o;
    o.machines = 2;
    o.setup = [] {
        std::vector<int32_t> players = lks_TownSetup();
        lks_InstallDrawingDueSteps();
        // The town starts in spring, when animals come out.
        Jetzt.tag = 4;
        return players;
    };
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_MixedScript(k, players, 150); };
    // showTown runs on both machines but returns at once on machine 0, so the two differ in what
    // they show and not in their commands.
    o.hooks.local = showTown;
    o.clockEvery = 25;
    LksGameResult r = lks_PlayGame(o);
    ASSERT_TRUE(r.finished) << r.error << " | " << r.divergence;
    EXPECT_EQ(r.divergence, "");
    ASSERT_EQ(r.machines.size(), 2u);
    ASSERT_FALSE(r.server.empty());
    // Machine 0 drew nothing, so equal last digests mean that the frames and random draws of
    // machine 1 did not reach the game model.
    EXPECT_EQ(r.machines[0].back().digest, r.machines[1].back().digest);

    // Both counts stay 0 if the report is missing or cannot be read in full, and then the two
    // checks below fail.
    int frames = 0, animals = 0;
    if (FILE* f = std::fopen(s_report.c_str(), "r")) {
        if (std::fscanf(f, "%d %d", &frames, &animals) != 2) frames = animals = 0;
        std::fclose(f);
    }
    std::remove(s_report.c_str());
    EXPECT_GE(frames, 500) << "machine 1 showed its frames";
    EXPECT_GT(animals, 0) << "and animals came";
    // The characters end with the fixture, so the list must not keep pointers to them.
    s_walkers.clear();
}

}  // namespace
