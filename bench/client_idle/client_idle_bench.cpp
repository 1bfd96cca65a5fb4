// The real client left idle, headless: the main menu and the town of the demo set,
// paced and unpaced (OST_UNPACED=1), 1800 frames each (30 s when paced; 30 frames
// under OST_BENCH_QUICK). Each run
// gives its resident memory (now and at its highest), its CPU share of one core and
// its frames a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/bench_main.h"
#include "tests/support/client_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts the real client as a child process and measures it over one scripted wait. The run writes
// an input script, launches the client through a pipe and reads its output line by line; the trace
// lines that announce the measured wait and the line after it trigger the two process samples and
// the two clock readings. Their differences give CPU share and frame rate, while the memory
// figures come from the second sample alone. Script line numbers and expected trace lines are
// derived from the same text, so every script line must end in a line feed.
constexpr int kFullFrames = 1800;

struct Sample {
    double cpuSeconds = 0;  // user and system time of every thread
    double rssMb = 0, peakMb = 0;
};

// Reads the figures from /proc. A file that cannot be read leaves its values at 0.
Sample sample(long pid)
{
    Sample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in brackets and may itself hold spaces or brackets, so the fields
    // are counted from the last closing one. Two characters further on begins field 3, where the
    // loop starts.
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        // Both times are in clock ticks: 150 user and 50 system ticks make 2.0 seconds.
        s.cpuSeconds = double(utime + stime) / 100.0;  // USER_HZ
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The value follows the six characters of the label and is in kB, hence the division by
        // 1024.
        if (line.rfind("VmRSS:", 0) == 0) s.rssMb = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) s.peakMb = std::atof(line.c_str() + 6) / 1024.0;
    }
    return s;
}

// Lines of a script counted from 1: the measured wait is the line before "close".
int lineCount(const std::string& script)
{
    int n = 0;
    for (char c : script) n += c == '\n';
    return n;
}

void runIdle(benchmark::State& state, bool town, bool paced)
{
    // Each of the four cases has its own folder, ending in 01 for the paced menu. The trailing
    // slash lets file names be appended directly.
    const std::string dir = (fs::temp_directory_path() / ("ost_client_idle_" + std::to_string(town) +
                                                          std::to_string(paced))).string() + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!crun_Prepare(dir, OST_CLIENT_TL, OST_DEMO_DATA)) {
        state.SkipWithError("the client folder could not be made");
        return;
    }
    std::string script = town ? crun_NewGameScript : "wait form MENU\\MAIN_MENU\n";
    script += "wait frames 60\n";
    const int measured = lineCount(script) + 1;
    const int frames = bench_Quick() ? 30 : kFullFrames;
    script += "wait frames " + std::to_string(frames) + "\nclose\n";
    std::ofstream(dir + "run.script", std::ios::binary) << script;

    for (auto _ : state) {
        // The shell prints its own process id and then replaces itself by exec, so the number on
        // the first output line is the client's. Standard error is merged in, so that error
        // reports reach the same pipe.
        const std::string cmd = "cd '" + dir + "' && echo $$ && exec env XDG_CONFIG_HOME='" + dir +
                                "' OST_INPUT_SCRIPT=run.script OST_INPUT_SCRIPT_TRACE=1 SDL_VIDEODRIVER=offscreen "
                                "SDL_AUDIODRIVER=dummy OST_UNPACED=" + (paced ? "0" : "1") + " ./Ostrand_TL 2>&1";
        FILE* out = popen(cmd.c_str(), "r");
        if (!out) {
            state.SkipWithError("the client did not start");
            return;
        }
        char line[1024];
        long pid = 0;
        if (std::fgets(line, sizeof line, out)) pid = std::atol(line);
        Sample a, b;
        Clock::time_point t0{}, t1{};
        const std::string begins = "input script: line " + std::to_string(measured) + " begins";
        const std::string ends = "input script: line " + std::to_string(measured + 1) + " begins";
        std::string failure;
        // Reads on to the end of the output even after a failure, so the client is not left
        // blocked on a full pipe while pclose waits for it. Only the first report is kept.
        while (std::fgets(line, sizeof line, out)) {
            const std::string l = line;
            // The client's error handler on stderr: an idle client that reports is no figure.
            if (failure.empty() && (l.rfind("MESSAGE:", 0) == 0 || l.rfind("ERROR (", 0) == 0 ||
                                    l.rfind("FATAL ERROR", 0) == 0))
                failure = "the client reported: " + l;
            if (l.rfind(begins, 0) == 0) {
                t0 = Clock::now();
                a = sample(pid);
            } else if (l.rfind(ends, 0) == 0) {
                t1 = Clock::now();
                // Taken as "close" begins, since the figures can be read only while the process
                // still exists.
                b = sample(pid);
            }
        }
        pclose(out);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        if (t1 == Clock::time_point{} || t0 == Clock::time_point{}) {
            state.SkipWithError("the script did not reach its measured wait");
            return;
        }
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(wall);
        state.counters["rss_MB"] = b.rssMb;
        state.counters["peak_MB"] = b.peakMb;
        // Processor time over wall time: 3 seconds used in a 30 second wait are 10 percent.
        // Several busy threads can take it above 100.
        state.counters["cpu_pct"] = 100.0 * (b.cpuSeconds - a.cpuSeconds) / wall;
        state.counters["fps"] = frames / wall;
    }
    fs::remove_all(dir);
}

void BM_MenuPaced(benchmark::State& s) { runIdle(s, false, true); }
void BM_MenuUnpaced(benchmark::State& s) { runIdle(s, false, false); }
void BM_TownPaced(benchmark::State& s) { runIdle(s, true, true); }
void BM_TownUnpaced(benchmark::State& s) { runIdle(s, true, false); }

// One iteration is a whole client run. Manual time makes the reported figure the measured wait
// alone, without start-up and loading.
BENCHMARK(BM_MenuPaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MenuUnpaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TownPaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TownUnpaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

OST_BENCH_MAIN();
