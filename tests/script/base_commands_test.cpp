#include <string>
#include <vector>

#include "base/random.h"
#include "base/timebase.h"
#include "tests/script/script_fixture.h"

namespace {

TEST_F(ScriptTest, SleepWaitsTicks) {
  // The tick stays 0 for three frames, then advances by one per frame.
  struct Case {
    int32_t ms;
    int frameDone;  // first frame whose step ran the statement after Sleep; 0: never
  } cases[] = {{0, 2}, {13, 2}, {14, 4}, {28, 5}, {-1, 0}};
  for (const auto& c : cases) {
    r[0] = 0;
    tick = 0;
    ASSERT_NE(start("void main() { Sleep(" + std::to_string(c.ms) + "); r = 1; Sleep(-1); }"),
              nullptr);
    int done = 0;
    for (int frame = 1; frame <= 8 && !done; frame++) {
      if (frame >= 4) tick++;
      evt_UpdateScripts();
      if (r[0]) done = frame;
    }
    EXPECT_EQ(done, c.frameDone) << c.ms;
    evt_UnloadAllScripts();
  }
  // In step mode 2 a Sleep does not hold what follows within the frame.
  r[0] = 0;
  start("void main() { #multistep Sleep(1000); r = 1; Sleep(-1); }");
  frames(1);
  EXPECT_EQ(r[0], 1);
}

TEST_F(ScriptTest, StartingOtherScripts) {
  files["child.esc"] = "void main() { r1 = r1 + 1; Sleep(-1); }\nvoid exit() { r2 = r2 + 1; }\n";
  files["args.esc"] = "void main(int a, int b) { r3 = a * 10 + b; }\n";
  files["text.esc"] = "void main(string s) { rs = s; }\n";
  evt_SetContext(4);
  EvtScript* sc = start(
      "void main() { r = RunScript(\"missing.esc\"); h = RunScript(\"child.esc\"); r = r + 1;\n"
      "Sleep(0); RunScriptInt2(\"args.esc\", 4, 2); RunScriptString(\"text.esc\", \"hi\");\n"
      "StopScript(h); StopScript(h); StopScript(12345); Sleep(-1); }\n"
      "int h;");
  ASSERT_NE(sc, nullptr);
  sc->universeBound = 1;
  sc->universe = 2;
  frames(1);
  EXPECT_EQ(r[0], 1);  // the missing file gave 0 and the script went on
  EXPECT_NE(messages.back().find("missing.esc"), std::string::npos);
  EvtScript* child = evt_FindScriptByName("CHILD.ESC");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->context, 4);
  EXPECT_EQ(child->universeBound, 1);
  EXPECT_EQ(child->universe, 2);
  EXPECT_EQ(r[1], 1);  // later slots get their first step in the same frame
  frames(5);  // a command statement ends a step: one command per frame
  EXPECT_EQ(r[3], 42);
  EXPECT_STREQ(rs, "hi");
  EXPECT_EQ(r[2], 1);  // exit ran once; the second stop met a stale handle
  EXPECT_TRUE(logged("Invalid handle: 12345")) << err();
  EXPECT_EQ(evt_FindScriptByName("child.esc"), nullptr);
}

TEST_F(ScriptTest, KillLocalScripts) {
  evt_SetContext(5);
  EvtScript* a = start("void main() { Sleep(0); KillLocalScripts(); Sleep(-1); }", "a.esc");
  EvtScript* b = start("void main() { Sleep(-1); }", "b.esc");
  evt_SetContext(6);
  EvtScript* c = start("void main() { Sleep(-1); }", "c.esc");
  evt_SetContext(5);
  frames(3);
  EXPECT_TRUE(running(a));
  EXPECT_EQ(b->id, -1);
  EXPECT_TRUE(running(c));
}

std::vector<int32_t> g_calls;
void one(int32_t v) { g_calls.push_back(v); }
void two(int32_t a, int32_t b) { g_calls.push_back(a * 100 + b); }

TEST_F(ScriptTest, UserFunctionsOnlyFromTheTable) {
  g_calls.clear();
  int32_t cb1 = ecmd_RegisterUserFunction(one);
  int32_t cb2 = ecmd_RegisterUserFunction2(two);
  int32_t gone = ecmd_RegisterUserFunction(one);
  ecmd_UnregisterUserFunction(gone);
  EvtScript* sc = load(
      "void main(int f, int g, int x) { r = CallUserFunction(f, 7); r1 = CallUserFunctionExtended(g, 3, 4);\n"
      "r2 = CallUserFunction(0, 1) + CallUserFunction(x, 1) + CallUserFunction(12345, 1)\n"
      "+ CallUserFunction(g, 1) + CallUserFunctionExtended(f, 1, 2); Sleep(-1); }");
  EvtArg args[3] = {{cb1, nullptr}, {cb2, nullptr}, {gone, nullptr}};
  ASSERT_EQ(evt_RunScriptArgs(sc, 3, args), 1);
  frames(1);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[2], 0);
  EXPECT_EQ(g_calls, (std::vector<int32_t>{7, 304}));
  EXPECT_TRUE(logged("CallUserFunction(): Invalid userfunction"));
  EXPECT_TRUE(logged("CallUserFunctionExtended(): Invalid userfunction"));
}

TEST_F(ScriptTest, TimeAndRandom) {
  tick = 10;
  ASSERT_NE(start("void main() { r = GetTime(); r1 = rnd(0); r2 = rnd(6); Print(\"x\");"
                  " PrintInt(1); PrintFloat(1.5); r3 = ecmd_Dummy(); }"),
            nullptr);
  finish();
  EXPECT_EQ(r[0], 140);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 5);
  EXPECT_EQ(randomArg, 6);
  EXPECT_EQ(r[3], 1);
}

// rnd is a draw modulo n for any n: its magnitude for a negative n, no mask to 16
// bits (rnd(65536) drew nothing, rnd(-5) gave up to 32767), 0 for 0 without a draw.
TEST_F(ScriptTest, RndIsModuloNForEveryN) {
  struct Case {
    const char* n;
    int32_t modulus;   // what the generator is asked for; 0 none
  } cases[] = {
      {"6", 6},          {"0 - 6", 6},           {"65536", 65536},   {"65537", 65537},
      {"100000", 100000}, {"0 - 2147483647", 2147483647}, {"0 - 2147483647 - 1", 2147483647},
      {"0", 0},
  };
  for (const Case& c : cases) {
    randomArg = -1;
    r[0] = 77;
    ASSERT_NE(start(std::string("void main() { r = rnd(") + c.n + "); }"), nullptr) << c.n;
    finish();
    EXPECT_EQ(randomArg, c.modulus ? c.modulus : -1) << c.n;
    EXPECT_EQ(r[0], c.modulus ? c.modulus - 1 : 0) << c.n;
    evt_UnloadAllScripts();
  }
  // The game's generator: one draw each, taken modulo the whole n.
  EvtHost host = *evt_GetHost();
  host.random = nullptr;
  evt_SetHost(&host);
  rnd_Seed(4711);
  int32_t want[4];
  const uint32_t moduli[4] = {65536, 7, 70001, 3};
  for (int i = 0; i < 4; i++) want[i] = static_cast<int32_t>(static_cast<uint32_t>(rnd_Draw()) % moduli[i]);
  rnd_Seed(4711);
  ASSERT_NE(start("void main() { r = rnd(65536); r1 = rnd(0 - 7); r2 = rnd(0); r2 = rnd(70001);"
                  " r3 = rnd(0 - 3); }"),
            nullptr);
  finish();
  EXPECT_EQ(r[0], want[0]);
  EXPECT_EQ(r[1], want[1]);
  EXPECT_EQ(r[2], want[2]);
  EXPECT_EQ(r[3], want[3]);
}

// GetTime counts in the time base's own period, not a fixed 14 ms.
TEST_F(ScriptTest, GetTimeUsesTheTimeBasePeriod) {
  EvtHost host = *evt_GetHost();
  host.tick = nullptr;
  host.tickPeriodMs = nullptr;
  evt_SetHost(&host);
  ASSERT_EQ(tb_Open(25, 0), 1);
  tb_Close();
  EXPECT_EQ(tb_Period(), 25u);
  tb_TimerProc();   // at least one tick, whatever the timer did
  uint32_t ticks = tb_Tick.load();
  ASSERT_NE(start("void main() { r = GetTime(); }"), nullptr);
  finish();
  EXPECT_EQ(r[0], static_cast<int32_t>(ticks * 25u));
}

}  // namespace
