// One frame of a town of 5000 meshes, most of them culled by their cluster:
// frames per second and the share of the frame spent culling (cluster boxes
// and the per-mesh tests of the collection). Headless: a recording device
// (submission only: it draws nothing), or with --gl the GL device under
// SDL_VIDEODRIVER=offscreen, where every frame is presented and finished.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "platform/d3d8.h"
#include "tests/support/d3_settings.h"
#include "tests/d3frame/frame_scene.h"
#include "units/d3/d3_cluster.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

using Clock = std::chrono::steady_clock;

bool useGl;
Clock::time_point collectStart, collectEnd;
bool inCollect;

void timePasses(const char* pass)
{
    if (std::strcmp(pass, "collect") == 0) {
        collectStart = Clock::now();
        inCollect = true;
    } else if (inCollect) {
        collectEnd = Clock::now();
        inCollect = false;
    }
}

// Presents the frame; on GL the back buffer is read back, so that the frame is
// finished drawing and not only submitted when the clock stops.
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

D3Cluster* buildTown()
{
    D3TextureEntry* t = frame_Texture("*wall", 0xffa08060u, 0xff);
    const FrameBox box = {{-12, 0, -12}, {12, 30, 12}, 0};
    frame_BoxMesh("house", &box, 1, &t, 1);
    const char* levels[] = {"house"};
    for (int row = 0; row < 50; row++)
        for (int col = 0; col < 100; col++) {
            D3SceneObject* o = frame_Mesh("house", levels, 1, {float(col - 50) * 60.0f, 0, float(row - 25) * 60.0f});
            o->flagsD |= D3D_CLUSTER;
        }
    return d3_ClusterCreate(nullptr, D3M_MESH, 8, 7);
}

void BM_TownFrame(benchmark::State& state)
{
    m_Init(400000);
    const bool opened = frame_OpenDevice(640, 480, useGl);
    D3Settings s = d3set_Screen(640, 480, 64, 1);
    d3_Init(&s, nullptr, nullptr);
    d3_CreateCameras();
    D3Cluster* town = buildTown();
    d3_SetFog(300.0f, 1200.0f, 0x6080a0u);
    d3_SetPosition3f(d3_ActiveCamera, 0, 60, 0);
    d3_PassHook = timePasses;
    // The scene named above: fog ending at 1200 pulls the far plane in.
    if (!opened)
        state.SkipWithError("no GL device");
    else if (d3_View.farZ != 1200.0f)
        state.SkipWithError("the far plane does not follow the fog end");
    state.SetLabel(useGl ? "GL device, presented and finished" : "recording device: submission only, nothing drawn");

    double cullSeconds = 0.0, frameSeconds = 0.0;
    long drawn = 0, frames = 0;
    float turn = 0.0f;
    for (auto _ : state) {
        turn += 0.01f;
        d3_SetRotation3f(d3_ActiveCamera, 0.2f, turn, 0);   // a turning camera: every mesh is tested again
        const Clock::time_point a = Clock::now();
        d3_ClusterCull(town, d3_ActiveCamera, d3_FrameCounter);
        const Clock::time_point b = Clock::now();
        d3_Render();
        presentAndFinish();
        const Clock::time_point c = Clock::now();
        cullSeconds += std::chrono::duration<double>(b - a).count() +
                       std::chrono::duration<double>(collectEnd - collectStart).count();
        frameSeconds += std::chrono::duration<double>(c - a).count();
        drawn += d3l_Frame.drawCount;
        frames++;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cull_share"] = frameSeconds > 0 ? cullSeconds / frameSeconds : 0.0;
    state.counters["drawn"] = frames ? double(drawn) / double(frames) : 0.0;
    state.counters["meshes"] = 5000;

    d3_PassHook = nullptr;
    d3_ClusterFree(town);
    frame_ReleaseMeshes();
    d3_Exit();
    frame_CloseDevice();
    m_Shutdown();
}
// Real time: the GL device draws on threads of its own.
BENCHMARK(BM_TownFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--gl") == 0) useGl = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench_End(0);
}
