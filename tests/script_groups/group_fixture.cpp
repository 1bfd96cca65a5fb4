/*
 * Runs script text held in memory on the interpreter, with the character fixture underneath for
 * tests that need an engine. start() stores the text under a name, loads it back through the
 * host's read callback and steps it, and the tests then read results from the shared variables and
 * the log. The files and variables are static, so open() has to reset them for each test, and
 * close() has to come before the engine is torn down.
 */
#include "tests/script_groups/group_fixture.h"

#include <algorithm>
#include <cstring>

#include "characters/ch_notice_hooks.h"
#include "script/ecmd_base.h"
#include "script/evt_host.h"
#include "script/groups/ecmd_groups.h"
#include "sound/snd_notice_hooks.h"
#include "units/d3/d3_notice_hooks.h"

namespace {

// The folder is dropped, so a script asked for under any path is found by its bare name. A missing
// one gives -1, and text longer than max is cut.
int32_t readScript(const char* path, char* buf, int32_t max) {
  std::string p = path;
  const size_t cut = p.find_last_of("\\/");
  if (cut != std::string::npos) p = p.substr(cut + 1);
  auto it = ScriptHarness::files.find(p);
  if (it == ScriptHarness::files.end()) return -1;
  const int32_t n = int32_t(std::min<size_t>(it->second.size(), size_t(max)));
  std::memcpy(buf, it->second.data(), size_t(n));
  return n;
}

}  // namespace

void ScriptHarness::open() {
  files.clear();
  // Static because the interpreter is given its address and uses it after open() returns.
  static EvtHost h{};
  h = EvtHost{};
  h.readScript = readScript;
  evt_SetHost(&h);
  ASSERT_EQ(evt_Init(), 1);
  ASSERT_EQ(ecmd_RegisterBaseCommands(), 1);
  ASSERT_EQ(ecmd_RegisterGameCommands(), 1);
  evt_SetContext(-1);
  std::memset(r, 0, sizeof r);
  // Bound by address, so test and script read and write the same words.
  evt_ImportVariable("r", &r[0], EVT_INT);
  evt_ImportVariable("r1", &r[1], EVT_INT);
  evt_ImportVariable("r2", &r[2], EVT_INT);
  evt_ImportVariable("r3", &r[3], EVT_INT);
}

void ScriptHarness::close() {
  evt_Close();
  evt_SetHost(nullptr);
  // GroupTest closes the script side first, and CharTest then tears down its own; a hook left set
  // could still be called for records freed there.
  d3_NoticeHooks.recordFreed = nullptr;
  ch_NoticeHooks.recordFreed = nullptr;
  snd_NoticeHooks.recordFreed = nullptr;
}

EvtScript* ScriptHarness::start(const std::string& text, const std::string& name, int32_t context) {
  files[name] = text + "\n";
  EvtScript* sc = evt_LoadScriptFile(name.c_str());
  if (!sc) return nullptr;
  sc->context = context;
  // A script of a context runs whatever context is current (as a universe-bound one).
  if (context != -1) sc->universeBound = 1;
  const int32_t handle = sc->handle;
  // A changed handle means the record no longer belongs to the script that was loaded, so it must
  // not be stepped.
  if (!evt_RunScript(sc) || sc->handle != handle) return nullptr;
  // One statement a step: run it on until it ends or waits (a bounded number of steps).
  for (int i = 0; i < 64 && running(sc); i++) evt_StepScript(sc);
  return sc;
}

bool ScriptHarness::logged(const std::string& text) {
  for (int i = 0; i < 31; i++) {
    const char* t = evt_ErrorText(i);
    if (!t) break;
    if (std::string(t).find(text) != std::string::npos) return true;
  }
  return false;
}

int32_t ScriptHarness::global(EvtScript* sc, const char* name) {
  for (int i = 0; i < sc->varCount; i++)
    if (std::string(sc->vars[i].name) == name) {
      int32_t v;
      std::memcpy(&v, sc->vars[i].storage, 4);
      return v;
    }
  ADD_FAILURE() << "no global " << name;
  return 0;
}

void GroupTest::SetUp() {
  CharTest::SetUp();
  script.open();
}

void GroupTest::TearDown() {
  script.close();
  CharTest::TearDown();
}

void GroupTest::run(int n, int tickStep) {
  for (int i = 0; i < n; i++) {
    frames(1, tickStep);
    evt_UpdateScripts();
  }
}
