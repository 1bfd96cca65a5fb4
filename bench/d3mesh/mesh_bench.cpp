// Loading a 50 000-triangle mesh: converted from its chunk stream, and read
// back from the fast-load chunk that the first load stores in the file. No
// device: both paths stop before the device mesh, which they share.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "tests/support/d3_settings.h"
#include "base/vfs.h"
#include "tests/support/bgf_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_fastload.h"
#include "units/d3/d3_scenedir.h"
#include "units/d3/d3_stock.h"

namespace fs = std::filesystem;

namespace {

// Compares two ways of loading the same mesh, from its chunk stream and from a fast-load chunk.
// The paths kept here are filled once by start, which writes both files into a temporary folder,
// and are then read by the two benchmarks. main therefore calls start before running them and stop
// after, which keeps the setup out of the timings.
struct Data {
    std::string root;
    std::string streamPath, fastPath;
};

// The object is created on the first call and shared by later ones.
Data& data()
{
    static Data d;
    return d;
}

void start()
{
    m_Init(400000);
    D3Settings s = d3set_Screen(640, 480, 64, 8);
    d3_Init(&s, nullptr, nullptr);
    Data& d = data();
    // The process id keeps simultaneous runs apart. The closing slash is needed because file names
    // are appended directly.
    d.root = (fs::temp_directory_path() / ("d3mesh_bench_" + std::to_string(getpid()))).string() + "/";
    fs::remove_all(d.root);
    fs::create_directories(d.root + "objects");
    // 125 x 200 cells of two triangles give the 50000 faces that both benchmarks check for.
    const std::vector<uint8_t> grid = bgfw_Build(bgfw_Grid(125, 200));   // 50 000 faces
    bgfw_WriteFile(d.root + "objects/stream.bgf", grid);
    bgfw_WriteFile(d.root + "objects/fast.bgf", grid);
    // The root and the scene directory must be set before the lookups below, which pass bare
    // names.
    vfs_init(d.root.c_str(), VFS_MODE_UPPER);
    d3_SetSceneDir("objects/");
    d.streamPath = d3io_FindFile("stream", ".bgf");
    d.fastPath = d3io_FindFile("fast", ".bgf");
    // Only this file gets the chunk; the stream file stays as written, so its benchmark has to
    // convert.
    d3io_AddFLChunk(d.fastPath.c_str(), 1);
}

// The folder is deleted last, after the file system and the engine have been shut down.
void stop()
{
    vfs_exit(0);
    d3_Exit();
    m_Shutdown();
    fs::remove_all(data().root);
}

void fromStream(benchmark::State& state)
{
    for (auto _ : state) {
        D3StockMesh* s = d3io_LoadBGIStock(data().streamPath.c_str(), "stream", nullptr, 0, 0, 1);
        if (!s || s->faceCount != 50000) state.SkipWithError("no mesh");
        d3io_DeleteStockObject(s);
    }
}

void fromFastChunk(benchmark::State& state)
{
    for (auto _ : state) {
        D3StockMesh* s = d3io_LoadFastChunk(data().fastPath.c_str(), "fast", nullptr, 0, 0);
        if (!s || s->faceCount != 50000) state.SkipWithError("no chunk");
        // Preparing the stock is a separate call on this path, so it is timed along with the read.
        d3io_PrepareStock(s, 0);
        d3io_DeleteStockObject(s);
    }
}

}  // namespace

BENCHMARK(fromStream)->Unit(benchmark::kMillisecond);
BENCHMARK(fromFastChunk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    benchmark::Initialize(&argc, argv);
    start();
    benchmark::RunSpecifiedBenchmarks();
    stop();
    benchmark::Shutdown();
    return bench_End(0);
}
