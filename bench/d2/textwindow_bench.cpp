// Layout and drawing of a full text window with codes (justified and
// centred lines, colours, tabs, line ends, an inline button), as every
// frame does it, through the GL device headless (SDL_VIDEODRIVER=offscreen);
// gl/0 runs the same frame on a recording device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/display.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/headless_device.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

namespace {

// Measures laying out and drawing one large text window per frame, with GL or on a recording
// device. The scene writes a generated graphics file to a temporary folder, opens the interface on
// it, fills a window with coded text and draws it once untimed. Each timed frame then lays the
// text out again, which queues its quads, flushes them and presents. A scene is built for every
// run of the benchmark function, so its destructor has to undo all but the memory setup, which is
// done once per process.
struct Scene {
    HeadlessDevice device;
    std::string dir;
    int32_t window = -1;
    bool ok = false;

    explicit Scene(bool gl) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The benchmark library calls the function several times, each time with a new scene,
        // while the memory layer is never shut down here; the flag keeps it from being set up
        // twice.
        static bool memory = false;
        if (!memory) m_Init(100000);
        memory = true;
        const bool made = device.open({.title = "d2 text window bench", .width = 800, .height = 600,
                                       .windowFlags = gl ? PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN : 0u});
        d3d_Device = device.dev;
        device.dev = nullptr;
        if (!made) return;
        dd_CurrentMode = {800, 600, 0, D8FMT_X8R8G8B8};
        d3d_ResetCaches();
        d3d_InitRenderStates(&d3d_DefaultRenderFlags);
        // The process id keeps runs at the same time out of each other's folder.
        dir = "/tmp/d2_textwindow_bench_" + std::to_string(getpid()) + "/";
        path_MakeDir(dir.c_str());
        // The parent folder has to exist first, and the file must be written and closed before
        // d2_Open reads it below.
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
        window = d2_CreateWindow(20, 20, 760, 560, D2W_TEXT);
        if (window < 0) return;
        std::string text = "$ZHeadline of the page$A$B";
        // Fourteen paragraphs, each followed by a line with tabs, so that the layout meets both
        // wrapped and tabbed text.
        for (int p = 0; p < 14; p++) {
            text += "Lorem ipsum dolor sit amet, $3FFconsectetur$9FF adipiscing elit, sed do eiusmod tempor "
                    "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
                    "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.$A";
            text += "Price$4T12$8T34 Stk.$A";
        }
        text += "$ZChoose:$A$ia[Ok]";
        // Copied through "%s" so that no character of the text is read as a format; anything
        // beyond D2_WIN_TEXT is cut off.
        std::snprintf(d2_Windows[window].text, D2_WIN_TEXT, "%s", text.c_str());
        // One untimed pass, so that first-use work does not fall into the measured frames. The
        // queue is flushed and reset to start them empty.
        d2_LayoutWindowText(d2_State.screen, window);
        plyshp_Flush(0, nullptr, nullptr);
        plyshp_ResetQueue();
        ok = true;
    }
    ~Scene() {
        d2_Close();
        ts_Exit();
        if (d3d_Device) d3d_Device->Release();
        d3d_Device = nullptr;
        device.close();
        // The name is still empty if the device could not be made. Otherwise the file goes first,
        // then the inner folder and the outer one, since rmdir removes only empty folders.
        if (!dir.empty()) {
            std::remove((dir + "gfx/gui.gfx").c_str());
            rmdir((dir + "gfx").c_str());
            rmdir(dir.c_str());
        }
    }
};

void BM_TextWindowLayoutAndDraw(benchmark::State& state) {
    Scene s(state.range(0) != 0);
    if (!s.ok) {
        state.SkipWithError("no device or the scene could not be built");
        return;
    }
    int32_t quads = 0;
    for (auto _ : state) {
        d2_LayoutWindowText(d2_State.screen, s.window);
        // Read between layout and flush, while the quads of this frame are still queued.
        quads = plyshp_QueueLength;
        plyshp_Flush(0, nullptr, nullptr);
        plyshp_ResetQueue();
        d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
        d3d_Device->FinishFrame();   // the frame drawn, not queued
    }
    // Counts queued quads, taken from the last frame; the text is the same in each.
    state.counters["glyphs"] = quads;
    state.counters["lines"] = d2_Windows[s.window].lineCount;
}
BENCHMARK(BM_TextWindowLayoutAndDraw)->ArgName("gl")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

OST_BENCH_MAIN();
