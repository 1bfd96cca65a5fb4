// One frame of 100 persons walking across a 128 grid with avoidance (paths,
// waypoints, turning, conflict tests and repairs), and one path repair among
// sixteen neighbours on its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "bench/support/bench_main.h"
#include "characters/ch_action.h"
#include "characters/ch_avoid.h"
#include "characters/ch_character.h"
#include "characters/ch_frame.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/anim_stream_builder.h"
#include "tests/support/d3_settings.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_view.h"

namespace {

// Times characters walking on a small walled map, and the repair of a single path. The engine
// setup makes a body mesh, a walk animation to fit it and a grid map hung on universe 0; both
// benchmarks then create characters on that map and give them walk actions. The frame benchmark
// advances clock, animation and characters in that order. The repair benchmark lets one update
// produce a path, copies it, and puts the copy back after every repair, so that each iteration
// starts from the same waypoints.
struct Engine {
    Engine()
    {
        m_Init(48000);
        frame_OpenDevice(640, 480, false);
        D3Settings s = d3set_Windowed(640, 480, 256, 1);
        d3_Init(&s, nullptr, nullptr);
        d3_CreateCameras();
        ch_Open();
        D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
        const FrameBox box = {{-10, 0, -5}, {10, 60, 5}, 0};
        D3StockMesh* body = frame_BoxMesh("mann_MANN", &box, 1, &grey, 1);
        AsbDesc walk;
        walk.name = "bewegung/gehen_MANN";
        // Taken from the mesh, which is why the body is made before the stream: the two must agree
        // on the number of vertices.
        walk.vertexCount = body->vertexCount;
        walk.frames = 30;
        // The root moves 2 units along z per frame, so it runs from 0 to 58 over the 30 frames.
        walk.root = [](int f) { return D3Vector{0.0f, 0.0f, 2.0f * float(f)}; };
        D3AnimStream* stream = asb_Build(walk);
        stream->continuousRoot = 1;
        d3_AppendAnimStream(stream);
        const int n = 128;
        D3SuperMap* map = d3sm_Create(nullptr, n, 2);
        map->originX = map->originY = map->originZ = 0.0f;
        map->stepX = map->stepZ = 10.0f;
        map->heightStep = 1.0f;
        std::memset(map->heights, 0, size_t(n) * size_t(n));
        std::memset(map->entries, 0, sizeof(int32_t) * D3SM_WORDS * size_t(n) * size_t(n));
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                // The border is tested first when the cell is written, so it also covers the ends
                // of the walls. Inside, the walls stand in columns 16, 48, 80 and 112 and are open
                // where row % 40 is 6 or less, for example in rows 40 to 46.
                const bool border = r == 0 || c == 0 || r == n - 1 || c == n - 1;
                // Walls with gaps make paths bend and walkers meet.
                const bool wall = (c % 32 == 16) && (r % 40) > 6;
                map->entries[(r * n + c) * D3SM_WORDS] = border ? 13 : (wall ? 0 : 1);
            }
        d3_Universes[0].superMap = map;
    }
    ~Engine()
    {
        ch_Close();
        d3sm_Destroy(d3_Universes[0].superMap);
        // Cleared so that the rest of the teardown cannot reach the destroyed map through the
        // universe.
        d3_Universes[0].superMap = nullptr;
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        m_Shutdown();
    }
};

void BM_HundredWalkersOneFrame(benchmark::State& state)
{
    Engine engine;
    // A fixed seed set before the first target is drawn, so that runs can be compared.
    rnd_Seed(11);
    std::vector<ChCharacter*> walkers;
    for (int k = 0; k < 100; k++) {
        const D3Vector p = {float(20 + (k % 10) * 120), 0.0f, float(20 + (k / 10) * 120)};
        walkers.push_back(ch_New("mann_MANN", &p));
    }
    uint32_t tick = 1000;
    auto frame = [&] {
        // A walker whose action list has run empty gets a new random target, which keeps the load
        // up however long the benchmark runs.
        for (ChCharacter* c : walkers)
            if (c && !c->actions) ch_QueueAction(c, CH_ACT_WALK, {2 + rnd_Int(124), 2 + rnd_Int(124), 0});
        tick += 3;
        tb_Tick.store(tick);
        d3_Animate(D3M_ALL, 1, 1, 1);
        ch_Update();
    };
    // Untimed frames first, so that the measured ones find walkers under way instead of a hundred
    // fresh orders at once.
    for (int i = 0; i < 60; i++) frame();
    for (auto _ : state) frame();
    tb_Tick.store(0);
}
BENCHMARK(BM_HundredWalkersOneFrame)->Unit(benchmark::kMicrosecond);

void BM_RepairAmongSixteen(benchmark::State& state)
{
    Engine engine;
    D3SuperMap* map = d3_Universes[0].superMap;
    auto at = [&](int col, int row) {
        D3Vector p;
        d3sm_CellToWorld(map, col, row, &p);
        return p;
    };
    D3Vector start = at(10, 64);
    ChCharacter* c = ch_New("mann_MANN", &start);
    ch_QueueAction(c, CH_ACT_WALK, {120, 64, 0});
    tb_Tick.store(1000);
    // This update has to come before the neighbours are made: the walk gets its waypoints here,
    // planned while no one else is on the map.
    ch_Update();
    ChCharacter* others[16];
    for (int k = 0; k < 16; k++) {
        // A block of four by four cells just ahead of the walker, columns 11 to 14 and rows 62 to
        // 65; number 5 stands in column 12, row 63.
        D3Vector p = at(11 + k % 4, 62 + k / 4);
        others[k] = ch_New("mann_MANN", &p);
    }
    ChAction* walk = c->actions;
    // A waypoint takes two bytes, so the copy holds twice the count.
    std::vector<uint8_t> kept(walk->payload.walk.waypoints, walk->payload.walk.waypoints + 2 * walk->payload.walk.count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ch_GetNewPath(c, 16, others));
        state.PauseTiming();
        // The repair may leave a list of another length, so the old one is freed and a new one
        // allocated at the size of the copy. It must come from the same allocator, since the next
        // round frees it with m_free again.
        m_free(walk->payload.walk.waypoints);
        walk->payload.walk.waypoints = static_cast<uint8_t*>(m_alloc_debug(kept.size(), "ch_t:waypoints"));
        std::memcpy(walk->payload.walk.waypoints, kept.data(), kept.size());
        walk->payload.walk.count = int(kept.size() / 2);
        walk->payload.walk.position = 0;
        c->pathDelay = 0;
        state.ResumeTiming();
    }
    tb_Tick.store(0);
}
BENCHMARK(BM_RepairAmongSixteen)->Unit(benchmark::kMicrosecond);

}  // namespace

OST_BENCH_MAIN();
