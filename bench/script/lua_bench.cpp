// The same three loops through the script interpreter and through Lua 5.4, in one run:
// counting, calling a small function, and building a string through a native command. Each
// loop runs a million rounds on global variables (Lua's too); the best thread CPU time of the
// iterations is taken per side, and the ratios are printed after the benchmarks. Then each loop runs as a
// whole process of its own per side (a small program that links only its side, sets it up,
// compiles the loop and runs it): the best CPU time of seven such runs, and the ratio
// against its goal.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/memory.h"
#include "bench/script/loop_lua.h"
#include "bench/script/loop_script.h"
#include "bench/support/bench_main.h"

namespace {

using namespace loops;

std::map<std::string, double> g_best;  // "script counting" -> ns per round

void keepBest(const std::string& key, double ns) {
  auto it = g_best.find(key);
  if (it == g_best.end() || ns < it->second) g_best[key] = ns;
}

// Each iteration runs the loop through both, one right after the other, so that both see
// the same load of the machine; the iteration time is the interpreter's.
void BM_ScriptAndLua(benchmark::State& state) {
  const Loop& loop = kLoops[state.range(0)];
  EvtHost host{};
  host.readScript = readScript;
  evt_SetHost(&host);
  m_Init(48000);
  for (auto _ : state) {
    double s = runScript(loop), l = runLua(loop);
    if (s < 0 || l < 0) {
      state.SkipWithError("a loop did not run");
      break;
    }
    state.SetIterationTime(s);
    keepBest(std::string("script ") + loop.name, s * 1e9 / kRounds);
    keepBest(std::string("lua ") + loop.name, l * 1e9 / kRounds);
  }
  state.SetLabel(loop.name);
  evt_SetHost(nullptr);
  m_Shutdown();
}

BENCHMARK(BM_ScriptAndLua)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

extern "C" char** environ;

// CPU seconds (user and system) of a process running one loop alone; negative on failure.
double processSeconds(const char* program, int index) {
  std::string which = std::to_string(index);
  char* args[] = {const_cast<char*>(program), which.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, args, environ) != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

int main(int argc, char** argv) {
  bench_Start(argv[0]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nloop (best of the iterations)  script ns/round   Lua 5.4 ns/round   script/Lua\n");
  for (const Loop& loop : kLoops) {
    auto s = g_best.find(std::string("script ") + loop.name);
    auto l = g_best.find(std::string("lua ") + loop.name);
    if (s == g_best.end() || l == g_best.end()) continue;
    std::printf("%-30s %15.1f %18.1f %11.1fx\n", loop.name, s->second, l->second, s->second / l->second);
  }
  const char* goals[] = {"3x", "3x", "2x"};
  std::printf("\nwhole processes (best CPU time of 7)  script ms   Lua 5.4 ms   script/Lua  goal\n");
  for (int i = 0; i < 3; i++) {
    double bs = 1e9, bl = 1e9;
    for (int r = 0, rounds = bench_Quick() ? 1 : 7; r < rounds; r++) {
      double s = processSeconds(OST_RUN_SCRIPT, i), l = processSeconds(OST_RUN_LUA, i);
      if (s < 0 || l < 0) return 1;
      bs = std::min(bs, s);
      bl = std::min(bl, l);
    }
    std::printf("%-36s %9.1f %12.1f %11.1fx  %s\n", kLoops[i].name, bs * 1e3, bl * 1e3, bs / bl, goals[i]);
  }
  return bench_End(0);
}
