/*
 * Compiles short script texts and checks what is accepted, which message a fault gives and what is
 * left in the script slots. load only fills a slot and leaves compiling to evt_RunScript, while
 * start does both and gives null when the compile fails. Some faults end the compile and free the
 * slot; others are only logged and compiling goes on. Slots are counted across a test, so scripts
 * are unloaded between cases.
 */
#include <string>

#include "tests/script/script_fixture.h"

namespace {

TEST_F(ScriptTest, BracesMustBalance) {
  files["last.esc"] = "void main() {}";  // the final "}" is the text's last character
  // Loading does not look at the braces: it succeeds, and the fault appears only when
  // evt_RunScript compiles the text.
  EvtScript* sc = evt_LoadScriptFile("last.esc");
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(evt_RunScript(sc), 0);
  EXPECT_EQ(err(), "Syntax Error: Wrong braces-count...");
  EXPECT_EQ(sc->id, -1);  // a failed compile frees the slot

  EXPECT_EQ(start("void main() { } }"), nullptr);
  EXPECT_TRUE(logged("Syntax Error: too many '}'...")) << err();
}

TEST_F(ScriptTest, ScriptWithoutMainStaysLoaded) {
  EvtScript* sc = load("int a;");
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(evt_RunScript(sc), 0);
  EXPECT_TRUE(logged("evt_RunScript:No entrypoint(main) found in script...")) << err();
  // Unlike a failed compile, a missing main leaves the slot in use, though nothing runs in it.
  EXPECT_NE(sc->id, -1);
  frames(2);
  EXPECT_FALSE(running(sc));
}

TEST_F(ScriptTest, Declarations) {
  EvtScript* sc = start(
      "int a = 1; int a = 2; int g = 5; string s = \"abc\"; byte c = 200; float f = 3;\n"
      "void f2(int x, float y, string z) { }\n"
      "void set() { a = 3; } void set() { a = 4; }\n"
      "void main() { set(); Sleep(-1); }");
  ASSERT_NE(sc, nullptr);
  frames(2);
  EXPECT_EQ(sc->varCount, 5);  // the second a is ignored
  // The first set() is the one called; the second would have left 4.
  EXPECT_EQ(global(sc, "a"), 3);
  EXPECT_EQ(global(sc, "g"), 5);
  EXPECT_EQ(text(sc, "s"), "");  // a string initializer is ignored
  // A byte is signed: 200 - 256 = -56.
  EXPECT_EQ(global(sc, "c"), -56);
  float f;
  // Index 4 because the ignored second a takes no entry: a, g, s, c, f. The bits are copied, since
  // the storage holds the float's own word.
  std::memcpy(&f, sc->vars[4].storage, 4);
  EXPECT_EQ(f, 3.0f);
  ASSERT_EQ(sc->functionCount, 3);  // the second set is ignored
  EXPECT_EQ(sc->functions[0].paramCount, 2);  // the float parameter is dropped
  // The fixed parts add up to 3224 + 240 + 996 + 20 = 4480, and the source length comes on top. A
  // change to the sizes behind these numbers has to be carried over here.
  EXPECT_EQ(evt_ScriptMemory(sc), 3224 + 48 * 5 + 332 * 3 + sc->srcLen + 4 * 5);
}

TEST_F(ScriptTest, NamesAreSignificantTo31Characters) {
  std::string n31(31, 'n');
  // All three names are cut to the same 31 characters, so the second and third declarations count
  // as duplicates. The assignment to the x name therefore changes the variable that r is read
  // from.
  EvtScript* sc = start("int " + n31 + "; int " + n31 + "x; int " + n31 + "y;\n"
                        "void main() { " + n31 + "x = 4; r = " + n31 + "; Sleep(-1); }");
  ASSERT_NE(sc, nullptr);
  frames(1);
  EXPECT_EQ(sc->varCount, 1);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(std::string(sc->vars[0].name), n31);
}

TEST_F(ScriptTest, GlobalArraySizeMessages) {
  struct Case {
    const char* decl;
    const char* message;
  } cases[] = {
      {"int a[x];", "Illegal array size..."},
      {"int a[0];", "Illegal array size..."},
      {"int a[3;", "Missing ']'!"},
      {"int a[3] x", "Expecting ';'"},
  };
  for (const auto& c : cases) {
    EvtScript* sc = start(std::string(c.decl) + "\nvoid main() { r = 1; }");
    EXPECT_NE(sc, nullptr) << c.decl;  // reported, compiling goes on
    EXPECT_TRUE(logged(c.message)) << c.decl << " -> " << err();
    evt_UnloadAllScripts();
  }
}

// For each table one text fills it to a size that still compiles and another goes beyond it and
// must be refused with its own message. The generated declarations stay on one line, so the line
// limit does not interfere.
TEST_F(ScriptTest, TableLimits) {
  auto globals = [](int n) {
    std::string t;
    for (int i = 0; i < n; i++) t += "int g" + std::to_string(i) + "; ";
    return t;
  };
  auto functions = [](int n) {
    std::string t;
    for (int i = 0; i < n; i++) t += "void f" + std::to_string(i) + "() { } ";
    return t;
  };
  auto params = [](int n) {
    std::string t = "void p(";
    for (int i = 0; i < n; i++) t += std::string(i ? ", " : "") + "int a" + std::to_string(i);
    return t + ") { } ";
  };
  auto lines = [](int n) { return std::string(n - 1, '\n'); };  // n line starts
  // Every include names a file of its own, because including the same one again loads nothing new.
  // The files have no main, which an included script does not need.
  auto includes = [this](int n) {
    std::string t;
    for (int i = 0; i < n; i++) {
      files["i" + std::to_string(i)] = "int v;\n";
      t += "#include \"i" + std::to_string(i) + "\" ";
    }
    return t;
  };
  struct Case {
    std::string text;
    const char* message;  // null: compiles
  } cases[] = {
      {globals(128), nullptr},
      {globals(129), "Too many global variables!"},
      {functions(63), nullptr},  // with main, 64
      {functions(64), "Too many functions!"},
      {params(8), nullptr},
      {params(9), "Too many parameters!"},
      {lines(2046), nullptr},
      {lines(2048), "Too many lines..."},
      {includes(8), nullptr},
      {includes(9), "Too many includes!"},
  };
  for (const auto& c : cases) {
    EvtScript* sc = start(c.text + "void main() { r = 1; }");
    // Compiling and having no expected message must agree, so this fails both for a limit that is
    // too low and for one that is not enforced.
    EXPECT_EQ(sc != nullptr, c.message == nullptr) << (c.message ? c.message : "fits");
    if (c.message) {
      EXPECT_TRUE(logged(c.message)) << c.message << " -> " << err();
    }
    evt_UnloadAllScripts();
    // Included scripts hold slots too, and these must also be free before the next case.
    EXPECT_EQ(evt_CountScripts(), 0);
  }
}

TEST_F(ScriptTest, ParameterNameFaults) {
  // A parameter may not take the name of a global, nor, as the second text shows, that of a
  // command; the two faults give different messages.
  EXPECT_EQ(start("int g; void f(int g) { } void main() { }"), nullptr);
  EXPECT_TRUE(logged("Dublicate symbolname!")) << err();
  EXPECT_EQ(start("void f(int rnd) { } void main() { }"), nullptr);
  EXPECT_TRUE(logged("Missing operand!")) << err();
}

TEST_F(ScriptTest, IncludedScripts) {
  files["lib"] = "int v = 7; void set(int x) { v = x; r2 = rnd(5); }\n";
  // Variables and functions of an included script are reached through the name it was included by.
  // v starts at 7 and is 9 after lib.set(9), so both calls and reads work on the same included
  // script.
  EvtScript* sc = start(
      "#include \"lib\"\n"
      "void main() { r = lib.v; lib.set(9); r1 = lib.v; Sleep(-1); }");
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(evt_CountScripts(), 2);  // the include is a slot of its own
  frames(3);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[1], 9);
  // The included function can call commands as well: the test generator gives n - 1, so rnd(5) is
  // 4.
  EXPECT_EQ(r[2], 4);
  evt_StopScript(sc);
  EXPECT_EQ(evt_CountScripts(), 0);  // freed with its includer

  // An include statement that runs again loads nothing new.
  sc = start("#include \"lib\"\nvoid main() { while (r3 < 20) { #include \"lib\" r3++; } Sleep(-1); }");
  ASSERT_NE(sc, nullptr);
  finish(100);
  EXPECT_EQ(r[3], 20);
  // r3 counts the passes through the loop. After twenty of them there are still two slots, the
  // includer and one lib.
  EXPECT_EQ(evt_CountScripts(), 2);
  evt_UnloadScript(sc);

  struct Case {
    const char* text;
    const char* message;
  } faults[] = {
      {"#include lib\nvoid main() { }", "Wrong include parameter!"},
      {"#include \"missing\"\nvoid main() { }", "Error including the script!"},
      {"void main() { #include \"missing\" r = 1; }", "Error including the script!"},
  };
  for (const auto& c : faults) {
    r[0] = 0;
    EvtScript* s = start(c.text);
    // The third text has its include inside main, so frames are run before the log is read; r
    // staying 0 shows that the statement after the failed include did not run.
    frames(2);
    EXPECT_TRUE(logged(c.message)) << c.text << " -> " << err();
    EXPECT_EQ(r[0], 0);
    // start gives null when the compile failed, and then there is nothing to unload.
    if (s) evt_UnloadScript(s);
  }
  EXPECT_EQ(evt_CountScripts(), 0);
}

// A file that includes itself would go on claiming slots. The run must end with 0, and the count
// shows that every slot taken on the way, the first one included, was given back.
TEST_F(ScriptTest, SelfIncludeEndsWithoutLeftovers) {
  files["loop"] = "#include \"loop\"\nvoid main() { }\n";
  EvtScript* sc = evt_LoadScriptFile("loop");
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(evt_RunScript(sc), 0);
  EXPECT_EQ(evt_CountScripts(), 0);
}

}  // namespace
