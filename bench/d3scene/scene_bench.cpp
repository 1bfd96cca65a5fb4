// Blending 50 animated bodies of 2000 vertices in one frame, loading a scene of
// 5000 objects from memory, and a frame with 100 shadow casters under a moving
// shadow light. Headless on a recording device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "bench/support/bench_main.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/anim_stream_builder.h"
#include "tests/support/d3_settings.h"
#include "tests/support/scene_writer.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"

namespace {

// Keeps an engine on a recording device alive for one benchmark and shuts it down in reverse order
// at scope end. The three benchmarks use it for blending animated vertices on the CPU, reading a
// scene file held in memory, and rendering shadow casters under a moving light. Each declares it
// first, so it is destroyed after the other locals.
struct Engine {
    Engine()
    {
        m_Init(400000);
        frame_OpenDevice(640, 480, false);
        D3Settings s = d3set_Windowed(640, 480, 256, 1);
        d3_Init(&s, nullptr, nullptr);
        d3_CreateCameras();
    }
    ~Engine()
    {
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        m_Shutdown();
    }
};

void BM_BlendBodies(benchmark::State& state)
{
    Engine e;
    constexpr int V = 2000, BODIES = 50;
    // A body mesh held by the bench: positions, one texture copy per vertex.
    D3StockMesh stock;
    std::memset(&stock, 0, sizeof stock);
    // The stock mesh only points into these vectors, so they must live as long as the bodies use
    // it.
    std::vector<float> positions(V * 3), uvs(V * 2);
    std::vector<uint8_t> repeat(V, 1);
    // Lays the vertices out in 50 rows of 40. Vertex 85 lands at x = 5, y = 2 with u = 0.125.
    for (int v = 0; v < V; v++) {
        positions[size_t(v) * 3] = float(v % 40);
        positions[size_t(v) * 3 + 1] = float(v / 40);
        uvs[size_t(v) * 2] = float(v % 40) / 40.0f;
    }
    stock.positions = positions.data();
    stock.vertexCount = V;
    // With a repeat of 1 for each vertex, the expanded count equals the vertex count.
    stock.vertexRepeat = repeat.data();
    stock.expandedUVs = uvs.data();
    stock.expandedCount = V;
    stock.radius = 60.0f;
    AsbDesc walk;
    walk.vertexCount = V;
    walk.frames = 30;
    // Shifts x by 0 to 0.6 depending on the frame and y by 0 to 0.04 depending on the vertex, so
    // the frames differ from one another.
    walk.offset = [](int f, int v) { return D3Vector{float(f % 7) * 0.1f, float(v % 5) * 0.01f, 0.0f}; };
    d3_AppendAnimStream(asb_Build(walk));
    // The second stream is a copy that differs only in name, so both animations cost the same to
    // decode.
    AsbDesc wave = walk;
    wave.name = "wave";
    d3_AppendAnimStream(asb_Build(wave));
    std::vector<D3MeshInstance> bodies(BODIES);
    for (D3MeshInstance& b : bodies) {
        std::memset(&b, 0, sizeof b);
        b.vertexCount = V;
        b.stock = &stock;
        d3_StartAnim(&b, "walk", 0, 0, D3AS_ACTIVE);
        // Two active animations at once make the blend mix streams; the second is set to half
        // weight through the slot returned.
        d3_StartAnim(&b, "wave", 0, 0, D3AS_ACTIVE)->weight = 0.5f;
    }
    // 32 bytes per vertex, 64000 in total. The bodies share the buffer, so each one overwrites the
    // one before.
    std::vector<uint8_t> buffer(size_t(V) * 32);
    for (auto _ : state) {
        for (D3MeshInstance& b : bodies) {
            // Slots without a stream are unused and must be skipped. The stepping is part of the
            // timed work.
            for (D3AnimSlot& s : b.slots)
                if (s.stream) d3_StepAnimSlot(nullptr, &b, &s, 1);
            float margin = 0.0f;
            d3_BlendAnimVertices(&b, repeat.data(), buffer.data(), &margin);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Animations are stopped while the bodies, the stock mesh and the engine still exist.
    for (D3MeshInstance& b : bodies) {
        d3_StopAnim(&b, "walk");
        d3_StopAnim(&b, "wave");
    }
    state.counters["vertices"] = double(V) * BODIES;
}
BENCHMARK(BM_BlendBodies)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state)
{
    Engine e;
    // 1000 houses of one group node with four children each: 5000 objects.
    SwScene s;
    // Each house is a root with four children, so 1000 of them give 5000 objects. House names are
    // unique, part names repeat from house to house.
    for (int i = 0; i < 1000; i++) {
        SwObject house;
        house.name = "house" + std::to_string(i);
        house.position[0] = float(i);
        house.children.resize(4);
        for (int c = 0; c < 4; c++) house.children[size_t(c)].name = "part" + std::to_string(c);
        s.roots.push_back(house);
    }
    std::vector<uint8_t> bytes = scw_Scene(s);
    for (auto _ : state) {
        // Opening and closing the memory file is timed with the load; no disk access is involved
        // in supplying the bytes.
        VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
        benchmark::DoNotOptimize(d3_LoadScene(nullptr, f, nullptr));
        vfs_fclose(f);
        // Clearing is left out of the timing but has to happen, or each load would add 5000 more
        // objects to the scene.
        state.PauseTiming();
        d3_ClearUniverse();
        state.ResumeTiming();
    }
    state.counters["objects"] = 5000;
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

void BM_ShadowFrame(benchmark::State& state)
{
    Engine e;
    d3s_SetShadowSize(32);
    D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
    const FrameBox box = {{-8, 0, -8}, {8, 16, 8}, 0};
    frame_BoxMesh("crate", &box, 1, &grey, 1);
    const char* levels[] = {"crate"};
    // The crates are remembered so that their shadow entries can be inspected after the loop.
    std::vector<D3SceneObject*> crates;
    for (int row = 0; row < 10; row++)
        for (int col = 0; col < 10; col++) {
            D3SceneObject* o = frame_Mesh("crate", levels, 1, {float(col - 5) * 40.0f, 0, float(row) * 40.0f});
            o->flagsB |= D3B_SHADOW;
            crates.push_back(o);
        }
    D3SceneObject* lamp = frame_Light("sLamp", {0, 0, 0}, 200.0f, 2000.0f, 1.0f, {0, 400, 200});
    d3_SetPosition3f(d3_ActiveCamera, 0, 300, -200);
    d3_SetRotation3f(d3_ActiveCamera, -0.6f, 0, 0);
    float x = 0.0f;
    for (auto _ : state) {
        x += 2.0f;          // the lamp moves: every shadow is projected and drawn again
        d3_SetPosition3f(lamp, x, 400, 200);
        d3_Render();
    }
    // Counts the shadow entries that hold triangles after the last frame. It is a snapshot, not a
    // sum over frames, and a crate may contribute more than one entry.
    int drawn = 0;
    for (const D3SceneObject* o : crates)
        for (const D3ShadowEntry& sh : o->draw->shadows) drawn += sh.triangleCount > 0;
    state.counters["casters"] = 100;
    state.counters["shadows"] = drawn;
}
BENCHMARK(BM_ShadowFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OST_BENCH_MAIN();
