// The benches' common start and end (see bench_main.h).
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/error.h"
#include "platform/frame_pace.h"
#include "platform/paths.h"

namespace {
// Gives a benchmark program its own log folder, runs the registered benchmarks and turns reported
// errors or unfinished frames into exit code 1. The folder's path is kept here from bench_Start to
// bench_End, which deletes it only when neither was counted.
std::string s_folder;
}

void bench_Start(const char* argv0)
{
    std::string name = argv0 ? argv0 : "bench";
    // Only the part behind the last slash is used: "out/find_bench" in process 42 gives the folder
    // ost_find_bench_42.
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::error_code ec;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path(ec) / ("ost_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    s_folder = dir.string();
    path_SetProgramDir(s_folder.c_str());
    err_Open([] {}, nullptr, nullptr, ERR_FILES | ERR_DEBUGGER);
}

bool bench_Quick()
{
    const char* q = std::getenv("OST_BENCH_QUICK");
    // Unset, empty or starting with 0 means no; any other text means yes.
    return q && *q && *q != '0';
}

int bench_End(int rc)
{
    const unsigned long errors = err_ErrorCount();
    const uint32_t frames = pl_UnfinishedFrames();
    // The path is asked for anew, because a bench may have moved the program folder since
    // bench_Start.
    if (errors)
        std::fprintf(stderr, "BENCH ERROR: %lu error message(s) reported (log: %s/_error.log)\n", errors,
                     path_ProgramDir());
    if (frames)
        std::fprintf(stderr, "BENCH ERROR: %u frame(s) handed to the rasteriser were never finished\n", frames);
    std::fflush(stderr);
    if (errors || frames)
        return 1;
    // A clean run leaves no logs behind; a failed one keeps them to be read.
    std::error_code ec;
    if (!s_folder.empty())
        std::filesystem::remove_all(s_folder, ec);
    return rc;
}

int bench_Main(int argc, char** argv)
{
    bench_Start(argc > 0 ? argv[0] : nullptr);
    // Takes the library's own options out of argv, so whatever is left afterwards is unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench_End(0);
}
