// Random and broken script texts through the loader, the compiler and the interpreter: a
// seeded, bounded loop that must end without a fault (run it under the sanitizers too).
#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

// Feeds the interpreter four kinds of generated text in turn: loose tokens, tokens inside a main
// body, damaged samples and raw bytes. Every random choice draws from one Rng with a fixed seed,
// so a failing iteration comes back on the next run as long as the order and number of draws stay
// the same. Each round stores the text as fz.esc beside a whole or damaged lib, loads and starts
// it, steps it for a few frames and unloads everything.
struct Rng {
  uint64_t s;
  // The state must not be 0, since the shifts would then give 0 for good.
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

const char* const kWords[] = {
    "while", "if", "else", "return", "#include", "#singlestep", "#normalstep", "#multistep",
    "int", "byte", "char", "void", "string", "float", "main", "exit", "f", "g", "a", "b", "s",
    "x", "arr", "lib", "lib.", "rnd", "Sleep", "GetTime", "RunScript", "StopScript", "FindScript",
    "KillLocalScripts", "CallUserFunction", "RunScriptInt", "Print", "PrintFloat", "r", "rs",
    "0", "1", "7", "2147483647", "1.5", "12ab", "\"lib\"", "\"fz.esc\"", "\"text  x\"", "\"",
    "==", "=", "++", "+", "--", "-", "!=", "!", "{", "}", ";", ",", "(", ")", "//", "/*", "*/",
    "<=", "<", ">=", ">", "/", "*", "||", "&&", "|", "&", "[", "]", ".", "\n", "\t", "  ",
};

const char* const kSamples[] = {
    "int a = 5; int arr[4]; string s;\n"
    "int f(int x, string t) { int y; y = x * 2; s = t; return y; }\n"
    "void main() { while (a < 9) { if (a == 6) { arr[1] = a; } else arr[2] = f(a, \"q\"); a++; }\n"
    "r = arr[1] + arr[2]; rs = s; Sleep(14); StopScript(FindScript(\"fz.esc\")); }\n"
    "void exit() { r = r + 1; }\n",
    "#include \"lib\"\nvoid main() { #multistep r = lib.v; lib.g(3); if (r > 1 && r < 9 || 0) "
    "r = 0; else { r = 1; } RunScriptInt(\"lib\", 2); }\n",
    "byte c = 200; float fl;\nvoid main() { #singlestep fl = 1.5; c = c + 1; r = c / (c - c); "
    "Print(\"/* x */\"); }\n",
};

std::string randomTokens(Rng& rng, size_t count) {
  std::string t;
  for (size_t i = 0; i < count; i++) {
    t += kWords[rng.below(sizeof kWords / sizeof kWords[0])];
    // One time in three no space follows, so neighbours can fuse: = and = become ==.
    if (rng.below(3)) t += ' ';
  }
  return t;
}

std::string mutate(Rng& rng, std::string t) {
  switch (rng.below(4)) {
    case 0: t.resize(rng.below(static_cast<uint32_t>(t.size()) + 1)); break;
    case 1:
      for (int i = 0; i < 4 && !t.empty(); i++) t[rng.below(static_cast<uint32_t>(t.size()))] =
          static_cast<char>(1 + rng.below(255));
      break;
    case 2: t.insert(rng.below(static_cast<uint32_t>(t.size()) + 1), randomTokens(rng, 6)); break;
    // The position may equal the size, which erase accepts, and a count past the end is cut.
    default: t.erase(rng.below(static_cast<uint32_t>(t.size()) + 1), 1 + rng.below(20)); break;
  }
  return t;
}

std::string randomBytes(Rng& rng, size_t n) {
  std::string t;
  for (size_t i = 0; i < n; i++) t += static_cast<char>(1 + rng.below(255));
  return t;
}

TEST_F(ScriptTest, RandomAndBrokenTextsNeverFault) {
  Rng rng{0x5eed1234abcdULL};
  // Random text can form endless loops; the limit ends them.
  evt_SetStepLimit(4000);
  int started = 0;
  for (int iter = 0; iter < 10000; iter++) {
    std::string text;
    switch (iter % 4) {
      case 0: text = randomTokens(rng, 1 + rng.below(120)); break;
      case 1: text = "void main() { " + randomTokens(rng, 1 + rng.below(60)) + " }\n"; break;
      case 2: text = mutate(rng, kSamples[rng.below(3)]); break;
      default: text = randomBytes(rng, rng.below(400)); break;
    }
    files["fz.esc"] = text;
    // Half the rounds keep lib whole, so that an include of it can compile.
    files["lib"] = rng.below(2) ? "int v = 3; void g(int n) { v = v + n; }\n"
                                : mutate(rng, "int v = 3; void g(int n) { v = v + n; }\n");
    tick = 0;
    EvtScript* sc = evt_LoadScriptFile("fz.esc");
    // Even broken or empty text must load; evt_RunScript is where it may be refused.
    ASSERT_NE(sc, nullptr);
    if (evt_RunScript(sc)) started++;
    for (int f = 0; f < 12 && anyRunning(); f++) {
      tick += 2;
      evt_UpdateScripts();
    }
    // Slots kept from each round would run out long before the loop ends.
    evt_UnloadAllScripts();
    ASSERT_EQ(evt_CountScripts(), 0) << iter;
  }
  EXPECT_GT(started, 100);  // the loop reached the interpreter, not only the compiler
}

}  // namespace
