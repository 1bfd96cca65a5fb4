// The same three loops through the script interpreter and through Lua 5.4, in one run:
// counting, calling a small function, and building a string through a native command. Each
// loop runs a million rounds on global variables (Lua's too); the best of the iterations is
// taken per side, and the ratios are printed after the benchmarks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "base/memory.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/evt_host.h"

namespace {

constexpr int kRounds = 1000000;

struct Loop {
  const char* name;
  const char* script;
  const char* lua;
};

const Loop kLoops[] = {
    {"counting",
     "int i;\nvoid main() { #multistep while (i < 1000000) { i++; } }\n",
     "i = 0 while i < 1000000 do i = i + 1 end"},
    {"function call",
     "int i; int s;\nvoid add(int x) { s = s + x; }\n"
     "void main() { #multistep while (i < 1000000) { add(i); i++; } }\n",
     "i = 0 s = 0 function add(x) s = s + x end while i < 1000000 do add(i) i = i + 1 end"},
    {"string building",
     "int i; int n;\nvoid main() { #multistep while (i < 1000000) { n = Append(\"ab\", i); i++; } }\n",
     "i = 0 n = 0 while i < 1000000 do n = append(\"ab\", i) i = i + 1 end"},
};

// The text the native command builds: it starts again when full.
char g_built[EVT_STRING_SIZE];
size_t g_len = 0;
int32_t append(const char* s, int32_t round) {
  size_t n = std::strlen(s);
  if (g_len + n + 1 > sizeof g_built) g_len = 0;
  std::memcpy(g_built + g_len, s, n + 1);
  g_len += n;
  return static_cast<int32_t>(g_len) + (round & 1);
}
int32_t cmdAppend(const EvtArg* a) { return append(a[0].s, a[1].i); }
int luaAppend(lua_State* L) {
  const char* s = luaL_checkstring(L, 1);
  lua_Integer round = luaL_checkinteger(L, 2);
  lua_pushinteger(L, append(s, static_cast<int32_t>(round)));
  return 1;
}

std::map<std::string, double> g_best;  // "script counting" -> ns per round

void keepBest(const std::string& key, double ns) {
  auto it = g_best.find(key);
  if (it == g_best.end() || ns < it->second) g_best[key] = ns;
}

std::string g_text;
int32_t readScript(const char*, char* buf, int32_t max) {
  int32_t n = static_cast<int32_t>(g_text.size() < static_cast<size_t>(max) ? g_text.size() : max);
  std::memcpy(buf, g_text.data(), n);
  return n;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One run of the loop through the interpreter; seconds, or a negative value on failure.
double runScript(const Loop& loop) {
  g_text = loop.script;
  evt_Init();
  evt_SetStepLimit(0);
  ecmd_RegisterBaseCommands();
  evt_ImportCommand("Append", cmdAppend, EVT_INT, 2, EVT_STRING, EVT_INT);
  EvtScript* sc = evt_LoadScriptFile("bench.esc");
  double s = -1;
  if (sc && evt_RunScript(sc)) {
    auto t0 = std::chrono::steady_clock::now();
    while (sc->flags & EVT_RUNNING) evt_UpdateScripts();
    s = seconds(t0, std::chrono::steady_clock::now());
  }
  evt_Close();
  return s;
}

// One run of the loop through Lua 5.4 (compiled before the clock starts).
double runLua(const Loop& loop) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "append", luaAppend);
  double s = -1;
  if (luaL_loadstring(L, loop.lua) == LUA_OK) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = lua_pcall(L, 0, 0, 0);
    auto t1 = std::chrono::steady_clock::now();
    if (rc == LUA_OK) s = seconds(t0, t1);
  }
  lua_close(L);
  return s;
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

int main(int argc, char** argv) {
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
  return 0;
}
