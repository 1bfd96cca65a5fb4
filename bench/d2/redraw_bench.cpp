// One frame redraw of 511 objects in 96 windows (bordered, tiled, with
// texts, buttons, text buttons and pictures) through the GL device,
// headless (SDL_VIDEODRIVER=offscreen); the time per frame against the 16 ms
// of a 60 Hz frame; gl/0 runs the same frame on a recording device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/display.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "bench/support/bench_main.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/headless_device.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

namespace {

struct Scene {
    HeadlessDevice device;
    std::string dir;
    int objects = 0;
    bool ok = false;

    // gl: draw through OpenGL; else a recording device without GL, which
    // leaves the interface's own share of the frame.
    explicit Scene(bool gl) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        static bool memory = false;
        if (!memory) m_Init(100000);
        memory = true;
        const bool made = device.open({.title = "d2 redraw bench", .width = 800, .height = 600,
                                       .windowFlags = gl ? PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN : 0u});
        d3d_Device = device.dev;
        device.dev = nullptr;
        if (!made) return;
        dd_CurrentMode = {800, 600, 0, D8FMT_X8R8G8B8};
        d3d_ResetCaches();
        d3d_InitRenderStates(&d3d_DefaultRenderFlags);
        dir = "/tmp/d2_redraw_bench_" + std::to_string(getpid()) + "/";
        path_MakeDir(dir.c_str());
        path_MakeDir((dir + "gfx").c_str());
        std::vector<uint8_t> file = gg_Build();
        FILE* f = std::fopen((dir + "gfx/gui.gfx").c_str(), "wb");
        if (!f) return;
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        // The 3D engine's texture table, with the black the interface's fades draw.
        ts_Init(64, 1);
        ts_CreateEntry("BLACK", 4, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0);
        if (!d2_Open(nullptr, 800, 600, dir.c_str(), "gui.gfx")) return;
        d2_InitCursor();
        // 96 windows of 64 x 72 in a grid, four objects each and one more in 31 of them.
        for (int i = 0; i < D2_WINDOWS; i++) {
            int32_t w = d2_CreateWindow((i % 12) * 66 + 4, (i / 12) * 74 + 4, 64, 72, D2W_BORDER);
            if (w < 0) return;
            d2_Windows[w].tile = GG_TILE;
            d2_AddRefcount(GG_TILE);
            d2_WinAddText(10, 8, "Ab 12", w);
            d2_WinAddShape(10, 22, GG_BUTTON, w);
            d2_WinAddTextButton(8, 48, GG_TEXTBUTTON, "Ok", w);
            d2_WinAddShape(38, 22, GG_PIC, w);
            if (i < 31) d2_WinAddShape(40, 46, GG_SYMBOL, w);
        }
        objects = d2_ZCount;
        d2_MouseX = 400;
        d2_MouseY = 300;
        ok = objects == 511;
        // A first frame uploads the textures.
        d2_RedrawAll(1);
        plyshp_ResetQueue();
    }
    ~Scene() {
        d2_FreeCursor();
        d2_Close();
        ts_Exit();
        if (d3d_Device) d3d_Device->Release();
        d3d_Device = nullptr;
        device.close();
        if (!dir.empty()) {
            std::remove((dir + "gfx/gui.gfx").c_str());
            rmdir((dir + "gfx").c_str());
            rmdir(dir.c_str());
        }
    }
};

void BM_RedrawAll511Objects96Windows(benchmark::State& state) {
    Scene s(state.range(0) != 0);
    if (!s.ok) {
        state.SkipWithError("no GL device or the scene could not be built");
        return;
    }
    int32_t quads = 0;
    for (auto _ : state) {
        d2_HitTest(d2_MouseX, d2_MouseY);
        d2_RedrawAll(1);
        quads = plyshp_FrameQuads;
        plyshp_ResetQueue();
        d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
        d3d_Device->FinishFrame();   // the frame drawn, not queued
    }
    state.counters["objects"] = s.objects;
    state.counters["quads"] = quads;
    state.counters["share_of_16ms"] = benchmark::Counter((double)state.iterations() * 16.0e-3,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RedrawAll511Objects96Windows)->ArgName("gl")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

OST_BENCH_MAIN();
