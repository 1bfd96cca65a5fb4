// A script that loops a million times over arithmetic, a comparison and a native call,
// stepped to its end; reports statements per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/evt_host.h"

namespace {

std::string g_text;
int64_t g_calls = 0;

// Copies at most max bytes and adds no terminator, so the returned count alone tells where the
// text ends. The path is ignored: any file name yields g_text.
int32_t readScript(const char*, char* buf, int32_t max) {
  int32_t n = static_cast<int32_t>(g_text.size() < static_cast<size_t>(max) ? g_text.size() : max);
  std::memcpy(buf, g_text.data(), n);
  return n;
}

int32_t native(const EvtArg* a) {
  g_calls += a[0].i & 1;
  return 0;
}

void run(benchmark::State& state, const char* mode) {
  // mode lands directly before the while, so the two benchmarks run the same loop and differ only
  // in that directive.
  g_text = std::string("int i; int s;\nvoid main() { ") + mode +
           " while (i < 1000000) { s = s + i * 3 - 1; Native(s); i++; } }\n";
  EvtHost host{};
  host.readScript = readScript;
  evt_SetHost(&host);
  m_Init(48000);
  int64_t statements = 0, frames = 0;
  for (auto _ : state) {
    // Each iteration opens and closes the interpreter, so the commands are registered and the
    // script loaded again every time.
    evt_Init();
    evt_SetStepLimit(0);  // a million rounds in one step of the multistep script
    ecmd_RegisterBaseCommands();
    evt_ImportCommand("Native", native, EVT_VOID, 1, EVT_INT);
    EvtScript* sc = evt_LoadScriptFile("bench.esc");
    if (!sc || !evt_RunScript(sc)) {
      state.SkipWithError("script did not start");
      break;
    }
    // Taken after the start and subtracted after the loop, so only statements counted during the
    // updates are added.
    int64_t before = evt_StatementCount();
    while (sc->flags & EVT_RUNNING) {
      evt_UpdateScripts();
      frames++;
    }
    statements += evt_StatementCount() - before;
    evt_Close();
  }
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  // Averaged over the iterations: 3 frames in 3 iterations would show as 1, whereas statements/s
  // divides by time.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames),
                                                benchmark::Counter::kAvgIterations);
  // host lives on this function's stack, so the interpreter is detached from it before returning.
  evt_SetHost(nullptr);
  m_Shutdown();
}

void BM_MillionLoopMultistep(benchmark::State& state) { run(state, "#multistep"); }
void BM_MillionLoopOneStepPerFrame(benchmark::State& state) { run(state, "#normalstep"); }

BENCHMARK(BM_MillionLoopMultistep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MillionLoopOneStepPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

OST_BENCH_MAIN();
