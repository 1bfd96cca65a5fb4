// The whole demo data generation from the project's sources into a fresh folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/support/bench_main.h"
#include "tools/demodata/dd_generate.h"

namespace {

// Times repeated runs of the generator into one temporary folder, named after the process id so
// that parallel runs do not collide.
void BM_GenerateDemoData(benchmark::State& state)
{
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("demodata_bench_" + std::to_string(getpid()))).string();
    std::string error;
    for (auto _ : state) {
        // Reporting the error does not end the loop, so the break is needed.
        if (!dd_Generate(OST_DATA_SOURCES, out, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
}
BENCHMARK(BM_GenerateDemoData)->Unit(benchmark::kMillisecond);

} // namespace

OST_BENCH_MAIN();
