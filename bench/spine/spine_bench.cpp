// Frames per second of the frame step, headless: an empty frame (a message
// box's word, no device) and frames over a small scene of cubes drawn and
// presented through the GL device under SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include "app/spine.h"
#include "base/display.h"
#include "base/timebase.h"
#include "bench/support/bench_main.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

// Measures the rate of MASTER calls, first with 3D off and then over a lit scene of 100 copies of
// one box mesh. Both benchmarks reset the frame state, advance tb_Tick by one before each call,
// and report their own iteration count as a rate. At the end they set tb_Tick back to 0, and the
// scene also clears main_Render3D, so neither leaves its state to whatever runs next.
void BM_MasterEmpty(benchmark::State& state)
{
    cmt_Open();
    main_ResetFrameState();
    main_Render3D = 0;
    long frames = 0;
    for (auto _ : state) {
        tb_Tick.fetch_add(1);
        benchmark::DoNotOptimize(MASTER(nullptr, 0x24087));
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    tb_Tick.store(0);
}
BENCHMARK(BM_MasterEmpty);

void BM_MasterScene(benchmark::State& state)
{
    cmt_Open();
    main_ResetFrameState();
    if (!frame_OpenDevice(320, 240, true)) {
        state.SkipWithError("no GL device");
        return;
    }
    D3Settings s = d3set_Windowed(320, 240, 256, 1);
    d3_Init(&s, nullptr, nullptr);
    d3_CreateCameras();
    D3TextureEntry* t = frame_Texture("*wall", 0xffa08060u, 0xff);
    const FrameBox box = {{-12, 0, -12}, {12, 30, 12}, 0};
    frame_BoxMesh("house", &box, 1, &t, 1);
    const char* levels[] = {"house"};
    // A grid of ten by ten meshes 60 apart: x runs from -300 to 240 and z from 100 to 640, in
    // front of the camera placed at z -100.
    for (int row = 0; row < 10; row++)
        for (int col = 0; col < 10; col++)
            frame_Mesh("house", levels, 1, {float(col - 5) * 60.0f, 0, float(row) * 60.0f + 100.0f});
    frame_Light("pSun", {255, 240, 220}, 700.0f, 0, 0, {});
    d3_SetPosition3f(d3_ActiveCamera, 0, 60, -100);
    main_Render3D = 1;
    long frames = 0;
    for (auto _ : state) {
        tb_Tick.fetch_add(1);
        benchmark::DoNotOptimize(MASTER(nullptr, 0x24087 | MF_RENDER));
        d3d_Device->FinishFrame();   // the frame drawn, not queued
        ++frames;
    }
    // With UseRealTime the rate is taken over wall time, so waiting in FinishFrame counts as well.
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["meshes"] = 100;
    main_Render3D = 0;
    tb_Tick.store(0);
    // Taken down in reverse order of the setup: meshes, then the engine, then the device.
    frame_ReleaseMeshes();
    d3_Exit();
    frame_CloseDevice();
}
BENCHMARK(BM_MasterScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

OST_BENCH_MAIN();
