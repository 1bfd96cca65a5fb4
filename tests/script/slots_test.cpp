#include <string>

#include "base/vfs.h"
#include "tests/script/script_fixture.h"
#include "tests/support/zip_writer.h"

namespace {

TEST_F(ScriptTest, The129thLoadFails) {
  for (int i = 0; i < EVT_MAX_SCRIPTS; i++) ASSERT_NE(load("void main() { }"), nullptr) << i;
  EXPECT_EQ(load("void main() { }", "extra.esc"), nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("because too many scripts are currently in memory!"),
            std::string::npos);
  EXPECT_EQ(evt_CountScripts(), EVT_MAX_SCRIPTS);
  // Ids are unique and never reused.
  evt_UnloadScript(evt_ScriptSlot(5));
  EvtScript* again = load("void main() { }");
  ASSERT_EQ(again, evt_ScriptSlot(5));
  EXPECT_EQ(again->id, EVT_MAX_SCRIPTS + 1);
}

TEST_F(ScriptTest, LoadNamesAndMissingFiles) {
  EXPECT_EQ(evt_LoadScriptFile("nothing.esc"), nullptr);
  EXPECT_EQ(messages.back(),
            "evt_LoadScript: Could not open t_vfs_file: x:\\engine\\gfx\\scripts\\nothing.esc!");
  files["LOCATIONS\\KRYPTA\\SEANCE.esc"] = "void main() { }\n";
  EvtScript* sc = evt_LoadScriptFile("LOCATIONS\\KRYPTA\\SEANCE.esc");
  ASSERT_NE(sc, nullptr);
  EXPECT_STREQ(sc->name, "LOCATIONS\\KRYPTA\\SEANCE.esc");
  EXPECT_EQ(evt_FindScriptByName("locations\\krypta\\seance.ESC"), sc);
  EXPECT_EQ(evt_FindScriptById(sc->id), sc);
  EXPECT_EQ(evt_FindScriptById(-1), nullptr);
  // A path outside the scripts folder keeps its whole text as the name.
  files["short"] = "void main() { }\n";
  EvtScript* other = evt_LoadScript("short");
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->name, "short");
}

TEST_F(ScriptTest, StartWithArguments) {
  EvtScript* sc = load("void main(int a, string s, byte b) { r = a; r1 = b; rs = s; }");
  ASSERT_NE(sc, nullptr);
  EvtArg two[2] = {{1, nullptr}, {2, nullptr}};
  EXPECT_EQ(evt_RunScriptArgs(sc, 2, two), 0);
  EXPECT_TRUE(logged("evt_RunScript:Wrong parameter count...")) << err();
  EXPECT_EQ(sc->id, -1);  // stopped

  sc = load("void main(int a, string s) { r = a; rs = s; }");
  evt_RunScriptLine(sc, "3 abc");
  frames(1);
  EXPECT_EQ(r[0], 3);
  EXPECT_STREQ(rs, "abc");

  sc = load("void main(int a, byte b) { r = a; r1 = b; }");
  EvtArg ab[2] = {{40, nullptr}, {300, nullptr}};
  ASSERT_EQ(evt_RunScriptArgs(sc, 2, ab), 1);
  frames(1);
  EXPECT_EQ(r[0], 40);
  EXPECT_EQ(r[1], 44);

  sc = load("void main() { r = 1; }");
  evt_RunScriptLine(sc, "1 2 3 4 5 6 7 8");  // eight words: nothing starts
  EXPECT_FALSE(running(sc));
}

TEST_F(ScriptTest, ContextGate) {
  evt_SetContext(5);
  EvtScript* here = start("void main() { while (1) { r = r + 1; Sleep(0); } }", "here.esc");
  evt_ResetContext();
  EvtScript* anywhere = start("void main() { while (1) { r1 = r1 + 1; Sleep(0); } }", "any.esc");
  ASSERT_NE(here, nullptr);
  ASSERT_NE(anywhere, nullptr);
  evt_SetContext(7);
  frames(4);
  EXPECT_EQ(r[0], 0);
  EXPECT_GT(r[1], 0);
  evt_SetContext(5);
  frames(4);
  EXPECT_GT(r[0], 0);

  // A universe-bound script runs in its own universe whatever is shown.
  evt_SetContext(7);
  here->universeBound = 1;
  here->universe = 3;
  universe = 1;
  int before = r[0];
  frames(2);
  EXPECT_GT(r[0], before);
  EXPECT_EQ(universe, 1);
  ASSERT_GE(selected.size(), 2u);
  EXPECT_EQ(selected[0], 3);
  EXPECT_EQ(selected[1], 1);
}

TEST_F(ScriptTest, OwnerCharacter) {
  FakeCharacter ch;
  ch.building = 12;
  int32_t handle = evh_Add(EVH_CHARACTER, &ch);
  evt_SetContext(12);
  EvtScript* sc = start("void main() { while (1) { r = r + 1; Sleep(0); } }");
  ASSERT_NE(sc, nullptr);
  sc->owner = handle;
  ch.scriptId = sc->id;
  frames(2);
  EXPECT_GT(r[0], 0);
  ch.building = 13;  // the character left: its script waits
  int before = r[0];
  frames(2);
  EXPECT_EQ(r[0], before);
  evh_Remove(handle);  // the character is gone: the script keeps its context only
  frames(2);
  EXPECT_GT(r[0], before);
  EXPECT_EQ(sc->owner, 0);

  // Stopping runs exit at once even while the character is elsewhere.
  int32_t exits = 0;
  evt_ImportVariable("exits", &exits, EVT_INT);
  FakeCharacter away;
  away.building = 99;
  EvtScript* located = start("void main() { Sleep(-1); }\nvoid exit() { exits++; }", "loc.esc");
  located->owner = evh_Add(EVH_CHARACTER, &away);
  evt_StopScript(located);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(located->id, -1);

  FakeCharacter ch2;
  ch2.building = 12;
  EvtScript* done = start("void main() { r1 = 1; }", "done.esc");
  done->owner = evh_Add(EVH_CHARACTER, &ch2);
  ch2.scriptId = done->id;
  frames(1);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(ch2.scriptId, -1);  // main returned
}

TEST_F(ScriptTest, SceneScriptsKeepTheSceneMark) {
  // Loaded while a cutscene's scene stands: owned by the scene, not by a character, so
  // the mark survives the steps that drop a vanished character.
  evt_CurrentOwner = EVT_OWNER_SCENE;
  EvtScript* scene = start("void main() { while (1) { r = r + 1; Sleep(0); } }", "scene.esc");
  evt_CurrentOwner = 0;
  EvtScript* plain = start("void main() { Sleep(-1); }", "plain.esc");
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->owner, 0);
  frames(2);
  EXPECT_GT(r[0], 0);
  EXPECT_EQ(scene->owner, EVT_OWNER_SCENE);
  EXPECT_EQ(evt_StopScript(scene), 1);
}

int32_t g_busy = 0;
int32_t walk(const EvtArg*) {
  EvtScript* sc = evt_CurrentScript();
  if (evt_Resuming(walk)) {
    if (--g_busy > 0) evt_SetYield(walk);
    return 1;
  }
  g_busy = 3;
  if (sc->stepMode == 1) evt_SetYield(walk);
  return 1;
}

TEST_F(ScriptTest, StepModes) {
  ASSERT_EQ(evt_ImportCommand("Walk", walk, EVT_INT, 0), 1);
  struct Case {
    const char* mode;
    int framesUntilDone;  // frames until the statement after Walk has run
  } cases[] = {{"#normalstep", 2}, {"#singlestep", 4}, {"#multistep", 1}};
  for (const auto& c : cases) {
    r[0] = 0;
    EvtScript* sc = start(std::string("void main() { ") + c.mode + " Walk(); r = 1; Sleep(-1); }");
    ASSERT_NE(sc, nullptr);
    int n = 0;
    while (r[0] == 0 && n < 20) {
      evt_UpdateScripts();
      n++;
    }
    EXPECT_EQ(n, c.framesUntilDone) << c.mode;
    evt_UnloadAllScripts();
  }
}

TEST_F(ScriptTest, NestedCallsAndLocals) {
  // Sixteen frames: main and 15 nested calls; the next call is refused and the script goes on.
  EvtScript* sc = start("void f() { r = r + 1; f(); r1 = r1 + 1; }\nvoid main() { f(); r2 = 1; }");
  ASSERT_NE(sc, nullptr);
  finish();
  EXPECT_EQ(r[0], 15);
  EXPECT_EQ(r[1], 15);
  EXPECT_EQ(r[2], 1);
  EXPECT_TRUE(logged("evt_EnterFunction: Callstack overflow...")) << err();

  // Parameters and locals live on the value stack; it is checked before a local is placed.
  r[1] = 0;
  sc = start("int sum(int a, int b) { int c; c = a + b; r = c; return c; }\n"
             "void main() { sum(2, 3); int big[200]; int more[200]; r1 = 1; }");
  ASSERT_NE(sc, nullptr);
  finish();
  EXPECT_EQ(r[0], 5);
  EXPECT_TRUE(logged("Stack Overflow!")) << err();
  EXPECT_EQ(r[1], 0);  // the overflow stopped the script

  r[0] = 0;
  start("void main() { int a; int b; int c; int d; int e; int f; int g; int h; int i; r = 1; }");
  finish();
  EXPECT_TRUE(logged("Too many locals!")) << err();

  r[0] = 0;
  start("void main() { int n; n = 0; while (n < 2) { int x; n++; } r = 1; }");
  finish();
  EXPECT_TRUE(logged("Syntax error: Propably duplicate symbol...")) << err();
  EXPECT_EQ(r[0], 0);
}

// A name at one place of the text means what the running call's locals make of it: the
// token cache keeps it per layout of locals, never per address or per depth.
TEST_F(ScriptTest, NamesFollowTheLocalsOfEachCall) {
  // The same x after the if is the global in g(1) and g's own local in g(0); both calls
  // place their second local at the same address.
  EvtScript* sc = start("int x = 5;\nvoid g(int a) { if (a) { int y; } else { int x; x = 1; } r = r + x; }\n"
                        "void main() { #multistep g(1); g(0); g(1); }");
  ASSERT_NE(sc, nullptr) << err();
  finish();
  EXPECT_EQ(r[0], 11);

  // Recursion: each depth reads its own n at the same place.
  r[0] = 0;
  sc = start("int m = 100;\nvoid f(int n) { if (n > 0) { f(n - 1); } r = r + n; }\n"
             "void main() { #multistep f(3); r1 = m; }");
  ASSERT_NE(sc, nullptr) << err();
  finish();
  EXPECT_EQ(r[0], 6);
  EXPECT_EQ(r[1], 100);
}

TEST_F(ScriptTest, NestingLevels) {
  std::string nine;
  for (int i = 0; i < 9; i++) nine += "if (1) { ";
  nine += "r = 1; ";
  for (int i = 0; i < 9; i++) nine += "} ";
  EvtScript* sc = start("void main() { " + nine + "r1 = 1; Sleep(-1); }");
  ASSERT_NE(sc, nullptr);
  frames(30);
  EXPECT_TRUE(logged("Too many looplevel...")) << err();
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 1);  // the refused level's "}" did not end the function
  EXPECT_NE(sc->id, -1);  // not stopped
}

TEST_F(ScriptTest, ConditionsAndElse) {
  struct Case {
    const char* body;
    int32_t want;
  } cases[] = {
      {"if (1) r = 1; else r = 2;", 1},
      {"if (0) r = 1; else r = 2;", 2},
      {"if (0) { r = 1; } else { r = 2; } r = r + 10;", 12},
      {"if (1) { r = 1; } else { r = 2; } r = r + 10;", 11},
      {"if (0) r = 1; else if (0) r = 2; else r = 3;", 3},
      {"if (0) r = 1; else if (1) r = 2; else r = 3;", 2},
      {"if (1) if (0) r = 1; else r = 2;", 2},  // else binds to the nearest if
      {"if (0) if (1) r = 1; else r = 2;", 0},
      {"i = 0; while (i < 3) if (i < 5) i++; r = i;", 3},
      {"i = 0; while (i < 3) { if (i == 1) r = r + 10; else r = r + 1; i++; }", 12},
      {"i = 0; while (i < 4) i = i + 1; r = i;", 4},
      {"i = 5; while (i < 4) { i = 0; } r = i;", 5},
      {"if (0) { if (1) { r = 1; } } r = r + 7;", 7},
      {"else r = 5; r = r + 1;", 1},
  };
  for (const auto& c : cases) {
    r[0] = 0;
    EvtScript* sc = start(std::string("void main() { int i; ") + c.body + " }");
    ASSERT_NE(sc, nullptr) << c.body;
    finish();
    EXPECT_EQ(r[0], c.want) << c.body;
    evt_UnloadAllScripts();
  }
  EXPECT_TRUE(logged("Syntax error: 'else' without 'if'"));
}

// An else-if chain takes one nesting level however long it is: every branch can
// run, the final else is an else, and a chain is skipped whole when its first
// condition holds.
TEST_F(ScriptTest, ElseIfChainsUseOneLevel) {
  auto chain = [](int links, bool braced, const char* var) {
    std::string text;
    for (int k = 0; k < links; k++) {
      std::string body = "r = " + std::to_string(100 + k) + ";";
      if (braced) body = "{ " + body + " }";
      text += std::string(k ? " else if (" : "if (") + var + " == " + std::to_string(k) + ") " + body;
    }
    return text + (braced ? " else { r = 999; }" : " else r = 999;");
  };
  struct Case {
    int links, hit;
    bool braced;
  } cases[] = {
      {12, 0, true}, {12, 8, true}, {12, 9, true}, {12, 11, false}, {12, 12, true}, {12, 12, false},
      {40, 39, false}, {40, 0, false}, {40, 40, true},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.links) + " links, branch " + std::to_string(c.hit) +
                       (c.braced ? " braced" : "");
    r[0] = r[2] = 0;
    r[1] = c.hit;
    ASSERT_NE(start("void main() { " + chain(c.links, c.braced, "r1") + " r2 = 1; }"), nullptr) << name;
    finish();
    EXPECT_EQ(r[0], c.hit < c.links ? 100 + c.hit : 999) << name;
    EXPECT_EQ(r[2], 1) << name;
    evt_UnloadAllScripts();
  }
  // Inside a loop body, round after round, the chain on the eighth level.
  std::string deep;
  for (int i = 0; i < 6; i++) deep += "if (1) { ";
  deep += "i = 0; while (i < 12) { " + chain(12, false, "i") + " r3 = r3 + r; i++; }";
  for (int i = 0; i < 6; i++) deep += " }";
  r[3] = 0;
  ASSERT_NE(start("void main() { int i; " + deep + " r2 = 7; }"), nullptr);
  finish();
  EXPECT_EQ(r[3], 100 * 12 + 66);
  EXPECT_EQ(r[2], 7);
  EXPECT_FALSE(logged("Too many looplevel..."));
  EXPECT_FALSE(logged("'else' without 'if'"));
  EXPECT_FALSE(logged("';' missing"));
}

// An endless loop in a step, a #multistep loop or an exit body is stopped at the
// statement limit, reported to the script log with the script's name and line,
// and the slot is freed; other scripts go on.
TEST_F(ScriptTest, RunawayScriptsAreStoppedAtTheStatementLimit) {
  struct Case {
    const char* name;
    const char* text;
    int line;
  } cases[] = {
      {"loop.esc", "void main() {\n int x; while (1) x = x + 1;\n}", 2},
      {"multi.esc", "void main() {\n #multistep\n r = 0;\n while (1) { r = r + 1; }\n}", 4},
      {"exit.esc", "void main() { r1 = 1; }\nvoid exit() {\n\n while (1) r2 = r2 + 1;\n}", 4},
  };
  evt_SetStepLimit(5000);
  for (const Case& c : cases) {
    scriptLog.clear();
    EvtScript* other = start("void main() { while (1) { r3 = r3 + 1; Sleep(0); } }", "other.esc");
    EvtScript* sc = start(c.text, c.name);
    ASSERT_NE(sc, nullptr) << c.name;
    frames(3);
    EXPECT_EQ(sc->id, -1) << c.name;
    ASSERT_EQ(scriptLog.size(), 1u) << c.name;
    EXPECT_EQ(scriptLog[0], std::string(c.name) + ":" + std::to_string(c.line) +
                                ": Statement limit of 5000 reached: script stopped")
        << c.name;
    EXPECT_TRUE(running(other)) << c.name;
    evt_UnloadAllScripts();
  }
  // Every start has the limit: a fresh interpreter stops a runaway at the default.
  evt_Close();
  ASSERT_EQ(evt_Init(), 1);
  ecmd_RegisterBaseCommands();
  evt_ImportVariable("r", &r[0], EVT_INT);
  r[0] = 0;
  EvtScript* sc = start("void main() { while (1) r = r + 1; }");
  ASSERT_NE(sc, nullptr);
  frames(1);
  EXPECT_EQ(sc->id, -1);
  EXPECT_NEAR(r[0], EVT_STEP_LIMIT / 2, 2);   // the while and the assignment: two statements
  // A long but finite loop of one step runs through.
  sc = start("void main() { int i; i = 0; while (i < 100000) i = i + 1; r = i; }");
  finish();
  EXPECT_EQ(r[0], 100000);
}

TEST_F(ScriptTest, StopRunsExitOnce) {
  int32_t exits = 0;
  evt_ImportVariable("exits", &exits, EVT_INT);
  EvtScript* sc = start("void main() { Sleep(-1); }\nvoid exit() { exits++; }");
  ASSERT_NE(sc, nullptr);
  frames(2);
  EXPECT_EQ(evt_StopScript(sc), 0);  // exit ran at once, and the slot is free
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(sc->id, -1);

  // Stopping again while exit runs frees without running exit again.
  sc = start("void main() { Sleep(-1); }\n"
             "void exit() { exits++; StopScript(FindScript(\"test.esc\")); exits++; }");
  ASSERT_NE(sc, nullptr);
  evt_StopScript(sc);
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(sc->id, -1);

  // Main's end runs exit too.
  start("void main() { r = 1; }\nvoid exit() { exits = exits + 10; }");
  finish();
  EXPECT_EQ(exits, 12);
  EXPECT_EQ(evt_CountScripts(), 0);
  EXPECT_TRUE(logged("Script done..."));
}

TEST_F(ScriptTest, EndOfTextLeavesTheScriptLoaded) {
  EvtScript* sc = load("void main() { r = 1;");  // braces do not balance: no start
  EXPECT_EQ(evt_RunScript(sc), 0);
  sc = start("void main() { return 1; } r = 2;");
  finish();
  EXPECT_EQ(sc->id, -1);
}

}  // namespace

namespace {

// Without a loader of the game's own, scripts come through the file system from the
// scripts folder below its root, in any letter case.
TEST(ScriptFiles, ReadThroughTheFileSystem) {
  m_Init(48000);
  std::string root = fixture::makeTempDir("script");
  ASSERT_TRUE(fixture::writeFile(root + "/Scripts/Locations/Probe.ESC",
                                 "void main() { r = 5; }\n"));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  EvtHost host{};  // only the warnings are caught; the rest is the runtime base's
  host.message = [](const char*) {};
  evt_SetHost(&host);
  ASSERT_EQ(evt_Init(), 1);
  int32_t r = 0;
  evt_ImportVariable("r", &r, EVT_INT);
  EvtScript* sc = evt_LoadScriptFile("locations\\probe.esc");
  ASSERT_NE(sc, nullptr);
  EXPECT_STREQ(sc->name, "locations\\probe.esc");
  ASSERT_EQ(evt_RunScript(sc), 1);
  evt_UpdateScripts();
  EXPECT_EQ(r, 5);
  EXPECT_EQ(evt_LoadScriptFile("locations\\none.esc"), nullptr);
  evt_Close();
  evt_SetHost(nullptr);
  vfs_exit(0);
  m_Shutdown();
  fixture::removeTree(root);
}

}  // namespace
