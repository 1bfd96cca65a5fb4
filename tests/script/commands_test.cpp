/*
 * Registers small C functions and variables with the script engine, runs script texts that use
 * them and checks what passed between the two sides. Results come back through g_words and
 * g_texts, the fixture's r and rs, and the message log. The two vectors outlive a test, so a test
 * that reads one clears it first. Waiting is shown by a command that yields to itself and is
 * called again with its saved arguments until its count runs out or its character's handle no
 * longer resolves. The last test covers those handles alone.
 */
#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

std::vector<int32_t> g_words;
std::vector<std::string> g_texts;

// Keeps the raw 32-bit word of the first argument, so a float is recorded as its bit pattern.
int32_t takeWord(const EvtArg* a) {
  g_words.push_back(a[0].i);
  return 0;
}

// The script receives the value set by evt_SetFloatResult; the returned 0 does not reach it.
int32_t giveFloat(const EvtArg*) {
  evt_SetFloatResult(2.5f);
  return 0;
}

// Copies the bits without converting: 1.5f gives 0x3FC00000, where a cast would give 1.
int32_t bits(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

TEST_F(ScriptTest, ImportCommandRules) {
  EXPECT_EQ(evt_CommandCount(), 16);  // the base group, in its order
  // The difference of two entry pointers is their distance in the command table, so this pins the
  // order of the base group as well as its size.
  EXPECT_EQ(evt_FindCommand("Sleep") - evt_FindCommand("ecmd_Dummy"), 11);
  EXPECT_EQ(evt_FindCommand("CallUserFunctionExtended") - evt_FindCommand("ecmd_Dummy"), 15);
  std::string n31(31, 'c');
  // 31 characters is the longest name taken. The same name with one more is refused for its length
  // before any question of duplicates.
  EXPECT_EQ(evt_ImportCommand(n31.c_str(), takeWord, EVT_VOID, 1, EVT_INT), 1);
  EXPECT_EQ(evt_ImportCommand((n31 + "x").c_str(), takeWord, EVT_VOID, 0), 0);
  EXPECT_EQ(messages.back(), "evt_ImportCommand: Commandnamelength is invalid...");
  EXPECT_EQ(evt_ImportCommand(n31.c_str(), takeWord, EVT_VOID, 0), 0);
  EXPECT_EQ(messages.back(), "evt_ImportCommand: Commandname already exists...");
  EXPECT_EQ(evt_ImportCommand("Eight", takeWord, EVT_VOID, 8, 1, 1, 1, 1, 1, 1, 1, 1), 0);
  // Refused imports take no entry: the count stands at 17 here, the 16 base commands and the
  // 31-character one, and the loop fills the rest.
  for (int i = evt_CommandCount(); i < EVT_MAX_COMMANDS; i++)
    ASSERT_EQ(evt_ImportCommand(("c" + std::to_string(i)).c_str(), takeWord, EVT_VOID, 0), 1);
  EXPECT_EQ(evt_ImportCommand("oneTooMany", takeWord, EVT_VOID, 0), 0);
  EXPECT_EQ(messages.back(), "evt_ImportCommand: Too many commands!");
  EXPECT_EQ(evt_CommandCount(), EVT_MAX_COMMANDS);
  EXPECT_NE(evt_FindCommand("c200"), nullptr);
  EXPECT_EQ(evt_FindCommand("C200"), nullptr);  // names are case-sensitive
}

TEST_F(ScriptTest, ArgumentWordsAndFloats) {
  g_words.clear();
  evt_ImportCommand("TakeFloat", takeWord, EVT_VOID, 1, EVT_FLOAT);
  evt_ImportCommand("TakeByte", takeWord, EVT_VOID, 1, EVT_BYTE);
  evt_ImportCommand("GiveFloat", giveFloat, EVT_FLOAT, 0);
  // A literal reaches a float parameter unconverted, so TakeFloat(1) records the word 1, while
  // assigning 3 to a float variable converts it to 3.0 first. The byte parameter keeps the low
  // eight bits: 300 - 256 = 44.
  ASSERT_NE(start("float f; float g;\n"
                  "void main() { TakeFloat(1); TakeFloat(1.5); f = 1.5; TakeFloat(f); f = 3;\n"
                  "TakeFloat(f); g = GiveFloat(); TakeFloat(g); TakeByte(300); }"),
            nullptr);
  finish();
  std::vector<int32_t> want = {1, bits(1.5f), bits(1.5f), bits(3.0f), bits(2.5f), 44};
  EXPECT_EQ(g_words, want);
}

TEST_F(ScriptTest, ImportedVariables) {
  // The script reads and writes these locals through their addresses, so they must outlive its
  // run.
  int32_t number = 4;
  char name[EVT_STRING_SIZE] = "Hans";
  int8_t small = 0;
  evt_ImportVariable("number", &number, EVT_INT);
  evt_ImportVariable("name", name, EVT_STRING);
  evt_ImportVariable("small", &small, EVT_BYTE);
  evt_ImportVariable("number", &r[3], EVT_INT);  // no duplicate check: the first one wins
  ASSERT_NE(start("int number2;\n"
                  "void main() { r = number; number = number * 10; rs = name; name = \"Grete\";"
                  " small = 255; r1 = small; }"),
            nullptr);
  finish();
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(number, 40);
  EXPECT_EQ(r[3], 0);
  EXPECT_STREQ(rs, "Hans");
  EXPECT_STREQ(name, "Grete");
  // 255 stored in the signed byte reads back as -1.
  EXPECT_EQ(r[1], -1);
}

// A command that starts an action of some frames and, in step mode 1, waits for it; the
// action belongs to a character that may vanish meanwhile.
int32_t g_frames = 0;
int32_t say(const EvtArg* a) {
  g_texts.push_back(a[0].s);
  // The same function serves the first call and every later one; this tells them apart, so that a
  // resumed call does not start the action anew.
  if (evt_Resuming(say)) {
    if (!evh_Get(a[1].i, EVH_CHARACTER)) return 0;  // the character is gone: the wait ends
    // A yield holds for one resumption and is set again while frames remain. From 3 the count goes
    // 2, 1, 0, so with the first call there are four calls in all.
    if (--g_frames > 0) evt_SetYield(say);
    return 1;
  }
  if (!evh_Use(a[1].i, EVH_CHARACTER)) return 0;
  g_frames = 3;
  if (evt_CurrentScript()->stepMode == 1) evt_SetYield(say);
  return 1;
}

TEST_F(ScriptTest, WaitingCallKeepsItsArguments) {
  evt_ImportCommand("Say", say, EVT_INT, 2, EVT_STRING, EVT_INT);
  FakeCharacter ch;
  int32_t handle = evh_Add(EVH_CHARACTER, &ch);
  g_texts.clear();
  EvtScript* sc = load("void main(int ch) { #singlestep Say(\"hello\", ch); r = 1; Sleep(-1); }");
  EvtArg arg{handle, nullptr};
  ASSERT_EQ(evt_RunScriptArgs(sc, 1, &arg), 1);
  // Three frames leave the count at 1; the fourth ends the wait and runs the following statement
  // in the same frame.
  frames(3);
  EXPECT_EQ(r[0], 0);
  frames(1);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(g_texts, std::vector<std::string>(4, "hello"));

  // A vanished character ends the wait; a made-up handle is reported.
  r[0] = 0;
  evt_UnloadScript(sc);
  sc = load("void main(int ch) { #singlestep Say(\"again\", ch); r = 1; Say(\"x\", 77); }");
  ASSERT_EQ(evt_RunScriptArgs(sc, 1, &arg), 1);
  frames(1);
  // Removed between two frames of the wait: the resumed call finds no character and returns
  // without yielding, so r = 1 runs in that frame.
  evh_RemoveRecord(&ch);
  frames(1);
  EXPECT_EQ(r[0], 1);
  frames(1);
  EXPECT_TRUE(logged("Invalid handle: 77")) << err();

  // A slot freed during a wait frees the saved texts with it.
  ch = FakeCharacter{};
  handle = evh_Add(EVH_CHARACTER, &ch);
  EvtArg arg2{handle, nullptr};
  sc = load("void main(int ch) { #singlestep Say(\"held\", ch); }");
  ASSERT_EQ(evt_RunScriptArgs(sc, 1, &arg2), 1);
  frames(1);
  // A pending call shows that the script is still waiting when it is unloaded.
  ASSERT_NE(sc->pending, nullptr);
  evt_UnloadScript(sc);
}

TEST_F(ScriptTest, HandlesAreIndexAndGeneration) {
  int a = 0, b = 0;
  int32_t ha = evh_Add(EVH_OBJECT, &a);
  ASSERT_NE(ha, 0);
  EXPECT_EQ(evh_Get(ha, EVH_OBJECT), &a);
  EXPECT_EQ(evh_Get(ha, EVH_BANK), nullptr);  // another kind
  EXPECT_EQ(evh_Get(ha + 1, EVH_OBJECT), nullptr);
  EXPECT_EQ(evh_Get(0, EVH_OBJECT), nullptr);
  EXPECT_EQ(evh_Get(-5, EVH_OBJECT), nullptr);
  evh_Remove(ha);
  EXPECT_EQ(evh_Get(ha, EVH_OBJECT), nullptr);
  // Reusing entries never gives an old handle back.
  std::vector<int32_t> seen = {ha};
  // Each entry is freed at once, so entries are reused constantly. Every new handle is compared
  // with the first one and with a sample of one in a hundred, 31 handles by the end.
  for (int i = 0; i < 3000; i++) {
    int32_t h = evh_Add(EVH_OBJECT, &b);
    for (int32_t s : seen) ASSERT_NE(h, s);
    if (i % 100 == 0) seen.push_back(h);
    evh_Remove(h);
  }
  EXPECT_EQ(evh_Count(), 0);
}

}  // namespace
