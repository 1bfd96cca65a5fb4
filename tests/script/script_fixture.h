// Test harness: the interpreter over an in-memory scripts folder, a hand-driven tick and a
// fake engine (universes, characters).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/memory.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/evt_host.h"

// Runs scripts against host callbacks that read and write static test state instead of a game.
// SetUp starts memory, host, interpreter and base commands in that order, then imports r to r3 and
// rs, through which scripts hand results back to the test; TearDown closes in reverse and checks
// for leftover blocks. A test loads text, steps it by hand and reads those variables, the recorded
// messages or the error lines. An owner handle leads to a FakeCharacter, whose place the host
// reads and whose script id it writes.
struct FakeCharacter {
  int32_t building = -1;
  int32_t room = -1;
  int32_t scriptId = -1;
};

class ScriptTest : public ::testing::Test {
 public:
  // Static because the host callbacks are lambdas without captures and cannot reach a test object;
  // SetUp empties it for the next test.
  static inline std::map<std::string, std::string> files;
  static inline uint32_t tick = 0;
  static inline int32_t universe = 0;
  static inline std::vector<int32_t> selected;
  static inline std::vector<std::string> messages;
  static inline std::vector<std::string> scriptLog;  // "name:line: text"
  static inline int32_t randomArg = 0;
  // Program globals the scripts see as r, r1, r2, r3 and rs.
  static inline int32_t r[4];
  static inline char rs[EVT_STRING_SIZE];

  // Returns the number of bytes copied, at most max and without a terminator, or -1 for an unknown
  // name. A path outside the prefix is looked up whole.
  static int32_t readScript(const char* path, char* buf, int32_t max) {
    std::string p = path;
    const std::string prefix = "x:\\engine\\gfx\\scripts\\";
    if (p.compare(0, prefix.size(), prefix) == 0) p = p.substr(prefix.size());
    auto it = files.find(p);
    if (it == files.end()) return -1;
    int32_t n = static_cast<int32_t>(std::min<size_t>(it->second.size(), static_cast<size_t>(max)));
    std::memcpy(buf, it->second.data(), n);
    return n;
  }

 protected:
  void SetUp() override {
    files.clear();
    tick = 0;
    universe = 0;
    selected.clear();
    messages.clear();
    scriptLog.clear();
    EvtHost h{};
    h.readScript = readScript;
    h.message = [](const char* t) { messages.push_back(t); };
    h.scriptLog = [](const char* name, int32_t line, const char* t) {
      scriptLog.push_back(std::string(name) + ":" + std::to_string(line) + ": " + t);
    };
    h.tick = [] { return tick; };
    h.tickPeriodMs = [] { return 14; };
    // Gives the top of the range, so an n of 6 yields 5 each time.
    h.random = [](int32_t n) { randomArg = n; return n - 1; };
    h.currentUniverse = [] { return universe; };
    // Records each switch, so a test sees both the change and the return, for example 3 and then
    // 1.
    h.selectUniverse = [](int32_t n, int32_t) { selected.push_back(n); universe = n; return 1; };
    h.ownerPlace = [](void* c, int32_t* b, int32_t* r) {
      *b = static_cast<FakeCharacter*>(c)->building;
      *r = static_cast<FakeCharacter*>(c)->room;
    };
    h.setOwnerScriptId = [](void* c, int32_t id) { static_cast<FakeCharacter*>(c)->scriptId = id; };
    // Comes before evt_Init so that TearDown can count the interpreter's blocks.
    m_Init(48000);
    evt_SetHost(&h);
    ASSERT_EQ(evt_Init(), 1);
    ecmd_RegisterBaseCommands();
    // Scripts write straight into these static variables, so the previous test's values must go.
    std::memset(r, 0, sizeof r);
    std::memset(rs, 0, sizeof rs);
    evt_ImportVariable("r", &r[0], EVT_INT);
    evt_ImportVariable("r1", &r[1], EVT_INT);
    evt_ImportVariable("r2", &r[2], EVT_INT);
    evt_ImportVariable("r3", &r[3], EVT_INT);
    evt_ImportVariable("rs", rs, EVT_STRING);
  }
  void TearDown() override {
    // The interpreter must free its blocks before they are counted, and the count must be read
    // before m_Shutdown.
    evt_Close();
    evt_SetHost(nullptr);
    MTotals t;
    m_GetTotals(&t);
    EXPECT_EQ(t.curBlocks, 0) << "blocks left after evt_Close";
    m_Shutdown();
  }

  // A script file of the scripts folder; a line feed is added so a final "}" is not the
  // text's last character.
  EvtScript* load(const std::string& text, const std::string& name = "test.esc") {
    files[name] = text + "\n";
    return evt_LoadScriptFile(name.c_str());
  }
  // Main has not run a statement yet on return; call frames or finish before reading results.
  EvtScript* start(const std::string& text, const std::string& name = "test.esc") {
    EvtScript* sc = load(text, name);
    if (!sc || !evt_RunScript(sc)) return nullptr;
    return sc;
  }
  // Steps every script n frames.
  static void frames(int n) {
    for (int i = 0; i < n; i++) evt_UpdateScripts();
  }
  // Steps until no script runs (bounded).
  static void finish(int limit = 10000) {
    // The tick stands still here, and a script that never ends uses up the limit.
    for (int i = 0; i < limit && anyRunning(); i++) evt_UpdateScripts();
  }
  static bool anyRunning() {
    for (int i = 0; i < EVT_MAX_SCRIPTS; i++)
      if (evt_ScriptSlot(i)->flags & EVT_RUNNING) return true;
    return false;
  }
  static std::string err(int back = 0) {
    const char* t = evt_ErrorText(back);
    return t ? t : "";
  }
  // Whether any of the recorded lines holds the text.
  static bool logged(const std::string& text) {
    // Index 0 is the newest line, and a null ends the search early.
    for (int i = 0; i < 31; i++) {
      const char* t = evt_ErrorText(i);
      if (!t) break;
      if (std::string(t).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Searches the script's own globals, not imported ones such as r. The index counts elements: 2
  // in an int array reads from byte 8.
  static int32_t global(EvtScript* sc, const char* name, int32_t index = 0) {
    for (int i = 0; i < sc->varCount; i++)
      if (std::string(sc->vars[i].name) == name) {
        const EvtSymbol& s = sc->vars[i];
        // Bytes are read as signed, so a stored 200 comes back as -56.
        if (s.type == EVT_BYTE) return static_cast<int8_t*>(s.storage)[index];
        int32_t v;
        std::memcpy(&v, static_cast<char*>(s.storage) + 4 * index, 4);
        return v;
      }
    ADD_FAILURE() << "no global " << name;
    return 0;
  }
  // The name must be that of a string variable, since its storage is read up to a NUL.
  static std::string text(EvtScript* sc, const char* name) {
    for (int i = 0; i < sc->varCount; i++)
      if (std::string(sc->vars[i].name) == name) return static_cast<char*>(sc->vars[i].storage);
    ADD_FAILURE() << "no global " << name;
    return "";
  }
  // A freed slot has id -1, so the pointer can still be asked after the script has ended.
  static bool running(EvtScript* sc) { return sc->id > 0 && (sc->flags & EVT_RUNNING); }
};

#ifdef OST_SCRIPT_DIFF
#include "tests/script/script_diff.h"
#endif
