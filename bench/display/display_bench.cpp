// Triangles a second through the device for a 10 000-triangle textured,
// lit mesh, headless (SDL_VIDEODRIVER=offscreen, Mesa's software renderer):
// every frame presented and read back, so the figure counts drawn triangles.
// The recording device draws nothing; its bench gives the cost of submitting
// a frame only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/support/bench_main.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/window.h"
#include "tests/support/headless_device.h"

namespace {

// Draws one indexed, lit grid per frame and reports triangles per second, on a GL device and on a
// recording one. The scene object fills its buffers and binds all state once in open, so a frame
// only clears, draws and presents. close undoes the bindings and must be called on every path,
// including a failed open. The eight floats of this struct are ordered position, normal, texture
// coordinate to match the vertex format given to the device; the stride is taken from its size.
struct Vertex { float x, y, z, nx, ny, nz, u, v; };

// Adds the mesh and texture to the headless device. The pointers start as null, which lets close
// run after an open that stopped early.
struct Scene : HeadlessDevice {
    D8VertexBuffer* vb = nullptr;
    D8IndexBuffer* ib = nullptr;
    D8Texture* tex = nullptr;
    uint32_t triangles = 0, vertices = 0;

    bool open(bool gl) {
        // The final 0 leaves a driver already chosen in the environment untouched.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!HeadlessDevice::open({.title = "bench", .width = 640, .height = 480,
                                   .windowFlags = gl ? uint32_t(PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN)
                                                     : uint32_t(PL_WINDOW_HIDDEN),
                                   .depthFormat = D8FMT_D24X8}))
            return false;
        // A 100 x 50 grid of quads: 10 000 triangles.
        const int cols = 100, rows = 50;
        // 101 x 51 = 5151 vertices, well within the range of the 16-bit indices used below.
        vertices = (cols + 1) * (rows + 1);
        triangles = cols * rows * 2;
        dev->CreateVertexBuffer(vertices * sizeof(Vertex), D8USAGE_WRITEONLY, D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1,
                                D8POOL_MANAGED, &vb);
        // Three indices of two bytes per triangle, 60000 bytes in all.
        dev->CreateIndexBuffer(triangles * 3 * 2, D8USAGE_WRITEONLY, D8FMT_INDEX16, D8POOL_MANAGED, &ib);
        uint8_t* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        Vertex* v = (Vertex*)p;
        // x runs from -10 to 10 and y from -5 to 5, with a sine wave moving z between 19 and 21.
        // The normals all face the viewer, and the texture repeats ten times across and five times
        // up.
        for (int r = 0; r <= rows; r++)
            for (int c = 0; c <= cols; c++)
                *v++ = {c * 0.2f - 10.0f, r * 0.2f - 5.0f, 20.0f + std::sin(c * 0.3f), 0, 0, -1, c / 10.0f, r / 10.0f};
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        uint16_t* ix = (uint16_t*)p;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                // Corners of one quad: a and b on this row, d and e above them. For r = 1, c = 2
                // they are 103, 104, 204 and 205. The triangles a-d-b and b-d-e share the edge b-d
                // and have the same winding.
                uint16_t a = (uint16_t)(r * (cols + 1) + c), b = (uint16_t)(a + 1), d = (uint16_t)(a + cols + 1),
                         e = (uint16_t)(d + 1);
                *ix++ = a; *ix++ = d; *ix++ = b;
                *ix++ = b; *ix++ = d; *ix++ = e;
            }
        ib->Unlock();
        dx_CreateTexture(dev, 64, 64, 0, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &tex);
        D8LockedRect lr;
        tex->LockRect(0, &lr, nullptr, 0);
        // Bit 3 of x ^ y gives a checkerboard of 8-pixel squares: (8, 0) takes the first colour,
        // (8, 8) the second. Rows are stepped by Pitch because they may be longer than 64 pixels.
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = ((x ^ y) & 8) ? 0xFFC08040 : 0xFF4080C0;
        tex->UnlockRect(0);
        // Builds the smaller mip levels from level 0, so it must follow the unlock. The linear mip
        // filter set below samples them.
        dx_FilterTexture(tex, nullptr, 0, DX_DEFAULT);
        D8Matrix m;
        // At the nearest depth of 19 this view reaches about 10.4 units up and 13.8 sideways, so
        // the whole grid is on screen.
        dev->SetTransform(D8TS_PROJECTION, dx_MatrixPerspectiveFovLH(&m, 1.0f, 640.0f / 480.0f, 1.0f, 100.0f));
        D8Light l{};
        l.Type = D8LIGHT_DIRECTIONAL;
        l.Diffuse = {1, 1, 1, 1};
        l.Direction = {0.3f, -0.3f, 1.0f};
        dev->SetLight(0, &l);
        dev->LightEnable(0, true);
        D8Material mat{};
        mat.Diffuse = {1, 1, 1, 1};
        mat.Ambient = {0.3f, 0.3f, 0.3f, 1};
        dev->SetMaterial(&mat);
        dev->SetRenderState(D8RS_Ambient, 0xFF404040);
        dev->SetTexture(0, tex);
        dev->SetTextureStageState(0, D8TSS_MinFilter, D8TEXF_LINEAR);
        dev->SetTextureStageState(0, D8TSS_MagFilter, D8TEXF_LINEAR);
        dev->SetTextureStageState(0, D8TSS_MipFilter, D8TEXF_LINEAR);
        dev->SetVertexShader(D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
        dev->SetIndices(ib, 0);
        return true;
    }
    // Relies on the state bound in open. The back buffer is fetched only on GL, and its reference
    // is released each frame.
    void frame() {
        dev->Clear(0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dev->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, vertices, 0, triangles);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        // Reading the back buffer back waits until the frame is drawn.
        D8Surface* back = nullptr;
        if (dev->HasGl() && dev->GetBackBuffer(0, 0, &back) == D8_OK && back) {
            back->SyncFromGpu();
            back->Release();
        }
    }
    // Unbinds the resources before releasing them, and closes the device last because they were
    // created from it.
    void close() {
        if (dev) { dev->SetTexture(0, nullptr); dev->SetStreamSource(0, nullptr, 0); dev->SetIndices(nullptr, 0); }
        if (tex) tex->Release();
        if (vb) vb->Release();
        if (ib) ib->Release();
        HeadlessDevice::close();
    }
};

// Shared body of both benchmarks. A GL run is also refused when the device opened without GL,
// since its figure would then count triangles never drawn.
void run(benchmark::State& state, bool gl) {
    Scene s;
    if (!s.open(gl) || (gl && !s.dev->HasGl())) {
        state.SkipWithError("no device");
        s.close();
        return;
    }
    // One frame before the loop keeps first-use work out of the timing.
    s.frame();
    for (auto _ : state) s.frame();
    if (gl) {
        state.SetLabel("GL device, presented and finished");
        // Triangles over all iterations, which the library divides by the elapsed time.
        state.counters["triangles/s"] =
            benchmark::Counter((double)s.triangles * (double)state.iterations(), benchmark::Counter::kIsRate);
    } else {
        state.SetLabel("recording device: nothing drawn");
        state.counters["submitted triangles/s"] =
            benchmark::Counter((double)s.triangles * (double)state.iterations(), benchmark::Counter::kIsRate);
    }
    s.close();
}

void BM_TexturedMeshGl(benchmark::State& state) { run(state, true); }
void BM_TexturedMeshRecordOnly(benchmark::State& state) { run(state, false); }
// Uses wall-clock time, so drawing done outside this thread counts too.
BENCHMARK(BM_TexturedMeshGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedMeshRecordOnly)->Unit(benchmark::kMicrosecond);

} // namespace

OST_BENCH_MAIN();
