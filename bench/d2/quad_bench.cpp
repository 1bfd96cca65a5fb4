// Frames of 5 000 queued textured quads through the GL device, headless
// (SDL_VIDEODRIVER=offscreen): queueing, flushes of 1024 and the frame's last flush.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "platform/window.h"
#include "tests/support/headless_device.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_device.h"

namespace {

// Measures the quad queue of the interface with and without drawing. One scene, built on first use
// and shared by both benchmarks, opens a hidden GL window, sets up render states, clipping and the
// quad layer, and makes four banks of solid shapes. A setup step that fails returns early with ok
// still false, and the benchmarks then skip. Teardown frees the banks and closes the quad layer
// while the device still exists, and only then releases the device.
struct Scene {
    HeadlessDevice device;
    PlyBank* banks[4] = {};
    bool ok = false;

    Scene() {
        // The last argument 0 keeps a driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_Init(100000);
        const bool made = device.open({.title = "d2 bench", .width = 800, .height = 600,
                                       .windowFlags = PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN});
        d3d_Device = device.dev;
        // The global pointer now holds the reference that the destructor releases; clearing this
        // one leaves a single owner. It happens before the test of made, so a failed opening is
        // handled the same way.
        device.dev = nullptr;   // the engine's from here
        if (!made) return;
        dd_CurrentMode = {800, 600, 0, D8FMT_X8R8G8B8};
        d3d_ResetCaches();
        d3d_InitRenderStates(&d3d_DefaultRenderFlags);
        gfx_Caps = {0, 0, 1024};
        if (!plyshp_Open()) return;
        d2_SetClip(0, 0, 800, 600);
        // Four banks of twelve 32 x 32 buttons: four textures to switch between.
        for (int b = 0; b < 4; b++) {
            std::vector<std::vector<uint8_t>> shapes;
            // The colour values stay within a byte: at most 40 * 3 = 120 and 20 * 11 = 220.
            for (int i = 0; i < 12; i++) shapes.push_back(shpw_Solid(32, 32, (uint8_t)(40 * b), (uint8_t)(20 * i), 90));
            std::vector<uint8_t> bank = shpw_Bank(shapes, "bench");
            banks[b] = plyshp_FromBank(bank.data());
            if (!banks[b]) return;
        }
        ok = true;
    }
    ~Scene() {
        for (PlyBank* b : banks) plyshp_FreeBank(b);
        plyshp_Close();
        if (d3d_Device) d3d_Device->Release();
        d3d_Device = nullptr;
        device.close();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_FiveThousandQuadsAFrame(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    const int quads = 5000;
    const bool sameTexture = state.range(0) != 0;
    for (auto _ : state) {
        d3d_Device->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        for (int i = 0; i < quads; i++) {
            // Runs of 50 quads share a bank, as a screen of buttons does.
            PlyBank* b = s.banks[sameTexture ? 0 : (i / 50) % 4];
            // Positions stay below 760 and 560, so a 32 pixel shape lies wholly inside the 800 x
            // 600 clip.
            shp_ShowShape((i * 37) % 760, (i * 13) % 560, nullptr, b, i % 12);
        }
        plyshp_Flush(0, nullptr, nullptr);
        plyshp_ResetQueue();
        d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
        d3d_Device->FinishFrame();   // the frame drawn, not queued
    }
    state.SetItemsProcessed(state.iterations() * quads);
    state.counters["frames_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
// Real time, because waiting for the driver would not show up in this thread's CPU time.
BENCHMARK(BM_FiveThousandQuadsAFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Queueing alone, the queue emptied without drawing: the cost of the interface side.
void BM_QueueOnly(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    for (auto _ : state) {
        // 1000 quads stay below the 1024 of a full flush, so nothing is drawn on the way.
        for (int i = 0; i < 1000; i++) shp_ShowShape((i * 37) % 760, (i * 13) % 560, nullptr, s.banks[i % 4], i % 12);
        // Zeroing the length drops the queued quads in place of a flush.
        plyshp_QueueLength = 0;
        plyshp_ResetQueue();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_QueueOnly);

} // namespace

OST_BENCH_MAIN();
