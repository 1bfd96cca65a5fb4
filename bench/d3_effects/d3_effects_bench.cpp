// One frame of effects: 4096 particles in 8 spray systems and 2000 rain drops
// over a sky of two layers, stepped and drawn each iteration with the tick
// advancing. Headless: a recording device (submission only), or with --gl the
// GL device under SDL_VIDEODRIVER=offscreen, presented and finished.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "bench/support/bench_main.h"
#include "platform/d3d8.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/d3_settings.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

// Measures complete effect frames: particles, rain and a moving cloud layer. main sets this flag
// before the benchmarks run, and it selects both the kind of device opened and the label reported.
// The benchmark then opens the device, starts the engine on it and builds the scene. Each
// iteration advances the global tick, renders, updates the rain and presents. Teardown releases
// the effects before the engine, and the memory manager goes last.
bool useGl;

// Presents, then on GL reads the back buffer so that the iteration includes the drawing itself.
// The surface reference obtained from the device is released again, or one would be left over per
// frame.
void presentAndFinish()
{
    d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
    if (!d3d_Device->HasGl()) return;
    D8Surface* back = nullptr;
    if (d3d_Device->GetBackBuffer(0, 0, &back) == D8_OK && back) {
        back->SyncFromGpu();
        back->Release();
    }
}

void makeSystems()
{
    frame_Texture("*spark", 0xffffffffu, 0xff);
    D3ParticleParams p;
    // Clears the fields that are not assigned below, which would otherwise hold stack garbage.
    std::memset(&p, 0, sizeof p);
    p.kind = D3PAR_SPRAY;
    p.spawn[1] = 40.0f;
    p.direction = {0.0f, 0.0f, 0.05f};
    p.wobbleAmp[0] = p.wobbleAmp[1] = 2.0f;
    p.wobbleSpeed[0] = p.wobbleSpeed[1] = 0.1f;
    p.acceleration = {0.0f, -0.001f, 0.0f};
    p.baseAlpha = 255.0f;
    p.fadeInEnd = 20;
    p.fullAlphaEnd = 300;
    p.lifeEnd = 400;
    p.colourBase[2] = 255;
    p.colourMask = 0x3f;
    p.flags = D3PAR_FIRSTAGE | 4;
    for (int i = 0; i < 8; i++) {
        // Eight systems of 512 particles give 4096. They stand 60 units apart, from x = -240 for i
        // = 0 to x = 180 for i = 7.
        const D3Vector at = {float(i - 4) * 60.0f, 20.0f, 200.0f};
        d3par_CreateKind(nullptr, &at, 512, "*spark", 0xff, 6.0f, &p);
    }
}

void BM_EffectsFrame(benchmark::State& state)
{
    m_Init(400000);
    // A fixed seed starts each run from the same random state.
    rnd_Seed(99);
    const bool opened = frame_OpenDevice(640, 480, useGl);
    D3Settings s = d3set_Screen(640, 480, 64, 1);
    d3_Init(&s, nullptr, nullptr);
    d3_CreateCameras();
    d3t_Open();
    d3_SetPosition3f(d3_ActiveCamera, 0, 40, -200);
    frame_Texture("*sky", 0xff78aae6u, 0xff);
    frame_Texture("*clouds", 0xffffffffu, 0xff);
    d3_Work.sky = d3sky_Create(0.0f, 0.0f, 2000.0f);
    d3sky_CreateLayer(d3_Work.sky, 0, "*sky", 0xff, 2, 0, 1, 0);
    D3SkyLayer* clouds = d3sky_CreateLayer(d3_Work.sky, 0, "*clouds", 0x80, 2, 0, 1, 0);
    d3sky_SetLayerSpeed(d3_Work.sky, clouds, 500.0f);
    makeSystems();
    D3RainInfo* rain = d3t_CreateRain(2000);
    // The error keeps the timed loop from running but does not leave the function, so the teardown
    // below still happens.
    if (!opened) state.SkipWithError("no GL device");
    state.SetLabel(useGl ? "GL device, presented and finished" : "recording device: submission only, nothing drawn");

    uint32_t tick = 1000;
    long frames = 0;
    for (auto _ : state) {
        // The tick is advanced by hand before rendering, so a frame is always one tick long
        // however fast the machine is. The first frame sees 1001.
        tb_Tick.store(++tick);
        d3_Render();
        d3t_UpdateRain(rain);
        presentAndFinish();
        frames++;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // frames stays 0 when the loop was skipped, hence the test before dividing.
    state.counters["points"] = frames ? double(d3par_Stats.points) / double(frames) : 0.0;

    d3t_DeleteRain(rain);
    d3t_Close();
    frame_ReleaseMeshes();
    d3_Exit();
    frame_CloseDevice();
    // The tick is global and would otherwise keep its last value after the benchmark.
    tb_Tick.store(0);
    m_Shutdown();
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    // The flag is picked out before the library parses its own arguments.
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--gl") == 0) useGl = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench_End(0);
}
