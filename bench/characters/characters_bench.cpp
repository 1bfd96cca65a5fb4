// The characters' frame step over a full table of 768 idle characters (in the
// town, and in an interior where they loop their idle animation), and the grid
// path search across a 256 grid crossed by walls with gaps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "bench/support/bench_main.h"
#include "characters/ch_character.h"
#include "characters/ch_frame.h"
#include "characters/path_search.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/anim_stream_builder.h"
#include "tests/support/d3_settings.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_view.h"

namespace {

// Times the update of a full character table and the grid path search. The update benchmark brings
// up the whole engine, fills the table and then runs one update per iteration, moving the shared
// clock on by a tick each time. The path benchmark needs no engine: it draws a map in local
// vectors and hands that to the search. Clock and selected universe are globals, so the first
// benchmark puts both back before its engine goes down, characters first and memory last.
struct Engine {
    Engine()
    {
        m_Init(48000);
        frame_OpenDevice(640, 480, false);
        D3Settings s = d3set_Windowed(640, 480, 256, 1);
        d3_Init(&s, nullptr, nullptr);
        d3_CreateCameras();
        ch_Open();
    }
    ~Engine()
    {
        ch_Close();
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        m_Shutdown();
    }
};

void BM_UpdateIdleCharacters(benchmark::State& state)
{
    Engine engine;
    const bool interior = state.range(0) != 0;
    D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
    const FrameBox box = {{-10, 0, -5}, {10, 60, 5}, 0};
    frame_BoxMesh("mann_MANN", &box, 1, &grey, 1);
    AsbDesc idle;
    idle.name = "stehen/stehen_newnoise_MANN";
    idle.vertexCount = 8;
    idle.frames = 8;
    d3_AppendAnimStream(asb_Build(idle));
    // Selected before the characters are made, so that they are created with universe 1 current.
    if (interior) d3_SelectUniverse(1, 1);
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
        // Rows of 32, 40 units apart: character 33 stands at x = 40, z = 40.
        const D3Vector p = {float(i % 32) * 40.0f, 0.0f, float(i / 32) * 40.0f};
        ChCharacter* c = ch_New("mann_MANN", &p);
        if (c && c->body->draw) c->body->draw->outcode = 0;
    }
    uint32_t tick = 1000;
    for (auto _ : state) {
        tb_Tick.store(++tick);
        benchmark::DoNotOptimize(ch_Update());
    }
    tb_Tick.store(0);
    d3_SelectUniverse(0, 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * CH_MAX_CHARACTERS);
}
BENCHMARK(BM_UpdateIdleCharacters)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FindPathAcrossWalls(benchmark::State& state)
{
    const int n = 256;
    std::vector<int32_t> words(size_t(n) * n * D3SM_WORDS, 0);
    std::vector<uint8_t> heights(size_t(n) * n, 0);
    D3SuperMap map = {};
    map.size = n;
    map.entries = words.data();
    map.heights = heights.data();
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            // The wall test below leaves rows 1 to 20 open in column 16 (16 / 32 is even) and rows
            // 236 to 254 in column 48 (48 / 32 is odd).
            int32_t k = (r == 0 || c == 0 || r == n - 1 || c == n - 1) ? D3SM_BORDER : 1;
            // Walls every 32 columns with a gap that alternates between top and bottom.
            if (c % 32 == 16 && ((c / 32) % 2 ? r < n - 20 : r > 20)) k = D3SM_BORDER;
            // The last assignment wins: at row 40, column 16 the cell holds 12, not the wall's
            // value.
            if (r % 64 == 40 && c % 8 < 6) k = 12;
            words[size_t(r * n + c) * D3SM_WORDS] = k;
        }
    std::vector<uint8_t> cells(1024 * 2);
    // Room for 1024 cells of two bytes each; the vector owns the storage and must outlive the
    // buffer.
    PathBuffer buffer = {0, 1024, cells.data()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(path_FindPath(&buffer, &map, 2, 2, n - 3, n - 3, int(state.range(0))));
    }
    state.counters["cells"] = double(buffer.count);
}
BENCHMARK(BM_FindPathAcrossWalls)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

OST_BENCH_MAIN();
