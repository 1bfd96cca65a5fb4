// The interpreter with the base and game command groups over scripts held in memory,
// on the engine and the characters of the character tests.
#pragma once
#include <map>
#include <string>

#include "script/evt.h"
#include "tests/characters/char_fixture.h"

// Scripts in memory, the interpreter with every command group (no engine needed).
struct ScriptHarness {
  static inline std::map<std::string, std::string> files;
  // Program globals the scripts see as r, r1, r2 and r3.
  static inline int32_t r[4];
  void open();
  void close();
  // Loads and starts a script and steps it 64 times or until it ends.
  EvtScript* start(const std::string& text, const std::string& name = "test.esc", int32_t context = -1);
  static bool logged(const std::string& text);
  // The latest recorded line (for failure messages).
  static std::string last() { const char* t = evt_ErrorText(0); return t ? t : ""; }
  static int32_t global(EvtScript* sc, const char* name);
  static bool running(EvtScript* sc) { return sc->id > 0 && (sc->flags & EVT_RUNNING); }
  static void step(int n = 1) {
    for (int i = 0; i < n; i++) evt_UpdateScripts();
  }
};

class GroupTest : public CharTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  EvtScript* start(const std::string& text, int32_t context = -1) { return script.start(text, "test.esc", context); }
  // n frames of the characters and the engine, the scripts stepped after each.
  void run(int n, int tickStep = 1);
  ScriptHarness script;
};
