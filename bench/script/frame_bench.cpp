// One frame of evt_UpdateScripts over 128 running slots (target: under 0.05 ms). Each script
// runs one step per frame: a loop whose step is a few statements and a native call, a
// script waiting in Sleep, and a step that branches through if and else.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/evt_host.h"

namespace {

const char* const kScripts[] = {
    "int i; int s;\nvoid main() { while (1) { s = s + i * 3 - 1; i++; Native(s); } }\n",
    "void main() { Sleep(-1); }\n",
    "int i; int s;\nvoid main() { while (1) { if (i & 1) { s = s + 1; } else if (s > 5 && i < 100) "
    "{ s = s - 1; } else s = 0; i++; } }\n",
};

std::string g_text;
int32_t readScript(const char*, char* buf, int32_t max) {
  int32_t n = static_cast<int32_t>(g_text.size() < static_cast<size_t>(max) ? g_text.size() : max);
  std::memcpy(buf, g_text.data(), n);
  return n;
}
int32_t native(const EvtArg* a) { return a[0].i & 1; }

void BM_Frame128Slots(benchmark::State& state) {
  g_text = kScripts[state.range(0)];
  EvtHost host{};
  host.readScript = readScript;
  evt_SetHost(&host);
  m_Init(48000);
  evt_Init();
  ecmd_RegisterBaseCommands();
  evt_ImportCommand("Native", native, EVT_INT, 1, EVT_INT);
  int started = 0;
  for (int k = 0; k < EVT_MAX_SCRIPTS; k++) {
    EvtScript* sc = evt_LoadScriptFile("slot.esc");
    if (sc && evt_RunScript(sc)) started++;
  }
  if (started != EVT_MAX_SCRIPTS) state.SkipWithError("not every slot started");
  for (int k = 0; k < 10; k++) evt_UpdateScripts();  // every text read once
  for (auto _ : state) evt_UpdateScripts();
  state.SetLabel(state.range(0) == 0 ? "statements and a call" : state.range(0) == 1 ? "sleeping" : "if / else");
  evt_Close();
  evt_SetHost(nullptr);
  m_Shutdown();
}

BENCHMARK(BM_Frame128Slots)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

OST_BENCH_MAIN();
