// One run of a loop through the script interpreter, and the process that runs one alone.
#pragma once
#include <string>

#include "base/memory.h"
#include "bench/script/loops.h"
#include "script/ecmd_base.h"
#include "script/evt_host.h"

namespace loops {

inline int32_t cmdAppend(const EvtArg* a) { return append(a[0].s, a[1].i); }
inline std::string g_text;
inline int32_t readScript(const char*, char* buf, int32_t max) {
  int32_t n = static_cast<int32_t>(g_text.size() < static_cast<size_t>(max) ? g_text.size() : max);
  std::memcpy(buf, g_text.data(), n);
  return n;
}

// One run of the loop through the interpreter; seconds, or a negative value on failure.
inline double runScript(const Loop& loop) {
  g_text = loop.script;
  evt_Init();
  evt_SetStepLimit(0);
  ecmd_RegisterBaseCommands();
  evt_ImportCommand("Append", cmdAppend, EVT_INT, 2, EVT_STRING, EVT_INT);
  EvtScript* sc = evt_LoadScriptFile("bench.esc");
  double s = -1;
  if (sc && evt_RunScript(sc)) {
    double t0 = cpuNow();
    while (sc->flags & EVT_RUNNING) evt_UpdateScripts();
    s = cpuNow() - t0;
  }
  evt_Close();
  return s;
}

// A whole run with the interpreter's host and memory set up; 0 when it ran.
inline int runScriptAlone(const Loop& loop) {
  EvtHost host{};
  host.readScript = readScript;
  evt_SetHost(&host);
  m_Init(48000);
  double s = runScript(loop);
  evt_SetHost(nullptr);
  m_Shutdown();
  return s < 0 ? 1 : 0;
}

}  // namespace loops
