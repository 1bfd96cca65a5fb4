/*
 * Checks how script source becomes text and tokens. The first tests call the preprocessor
 * directly, and the later ones load in-memory files through the loader, then pull tokens one by
 * one or run the script. The token tests work on the interpreter's shared state in g_evt: a script
 * has to be made current before the tokenizer is called and released before it is unloaded.
 */
#include <string>
#include <vector>

#include "script/evt_internal.h"
#include "tests/script/script_fixture.h"

namespace {

// The output buffer relies on preprocessing never lengthening the text. The result is cut by the
// returned length, not by a terminator.
std::string prepare(const std::string& raw, std::vector<int32_t>* lines = nullptr) {
  std::vector<char> out(raw.size() + 1);
  int32_t table[EVT_MAX_LINES + 1];
  int32_t count = 0;
  int32_t len = evt_Preprocess(raw.c_str(), out.data(), table, &count);
  if (lines) lines->assign(table, table + count);
  return std::string(out.data(), len);
}

TEST(ScriptPreprocess, Cases) {
  // The third text is a split literal because \x10c would be read as one hex escape. Its control
  // byte, like the \r\n pair, ends up as one space. Spaces collapse inside quotes too, and an
  // unclosed comment stays as it is.
  struct Case {
    const char* raw;
    const char* want;
  } cases[] = {
      {"a  =\t\t b;", "a = b;"},
      {"s = \"x  y\";", "s = \"x y\";"},
      {"a\r\nb\x10" "c", "a b c"},
      {"x/* one\ntwo */y", "x y"},
      {"a /* open", "a /* open"},
      {"\"//\"", "\"//\""},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare(c.raw), c.want) << c.raw;
}

TEST(ScriptPreprocess, LineStartsFollowCollapsedSpaces) {
  std::vector<int32_t> lines;
  std::string out = prepare("a\n   b\n/*\n\n*/c\n", &lines);
  EXPECT_EQ(out, "a b c ");
  // Line 2 begins at the kept space before b; the comment's line feeds start no line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], 0);
  EXPECT_EQ(lines[1], 1);
  EXPECT_EQ(lines[2], 3);
  EXPECT_EQ(lines[3], 6);
}

class ScriptTokens : public ScriptTest {
 protected:
  std::vector<std::pair<int32_t, std::string>> tokens(const std::string& text) {
    files["tok.esc"] = text;
    EvtScript* sc = evt_LoadScriptFile("tok.esc");
    EXPECT_NE(sc, nullptr);
    std::vector<std::pair<int32_t, std::string>> out;
    // evt_NextToken takes no script and reads the current one, so the test sets it by hand.
    g_evt.cur = sc;
    g_evt.curSerial = sc->serial;
    EvtToken t;
    // The bound keeps a tokenizer that stops advancing from hanging the test; the longest case
    // gives seven tokens.
    for (int i = 0; i < 50; i++) {
      evt_NextToken(&t);
      if (t.kind == TK_END) break;
      std::string v = t.text;
      if (t.kind == TK_OPERATOR || t.kind == TK_KEYWORD || t.kind == TK_INT) v = std::to_string(t.value);
      if (t.kind == TK_FLOAT) {
        // A float token carries its bits in the integer value, so they are copied, not converted.
        float f;
        std::memcpy(&f, &t.value, 4);
        v = std::to_string(f);
      }
      out.emplace_back(t.kind, v);
    }
    g_evt.cur = nullptr;
    evt_UnloadScript(sc);
    return out;
  }
};

TEST_F(ScriptTokens, Cases) {
  using T = std::vector<std::pair<int32_t, std::string>>;
  // Keywords match by prefix and swallow the rest of the word: ifCount is keyword 2 and Count is
  // lost. In the same way 12ab gives 12 alone.
  struct Case {
    const char* text;
    T want;
  } cases[] = {
      {"ifCount = 1; ", {{TK_KEYWORD, "2"}, {TK_OPERATOR, "2"}, {TK_INT, "1"}, {TK_OPERATOR, "10"}}},
      {"returned x ", {{TK_KEYWORD, "3"}, {TK_UNKNOWN, "x"}}},
      {"x = 1.5; ", {{TK_UNKNOWN, "x"}, {TK_OPERATOR, "2"}, {TK_FLOAT, "1.500000"}, {TK_OPERATOR, "10"}}},
      {"a.b ", {{TK_UNKNOWN, "a"}, {TK_OPERATOR, "29"}, {TK_UNKNOWN, "b"}}},
      {"a==b<=c||d ", {{TK_UNKNOWN, "a"}, {TK_OPERATOR, "1"}, {TK_UNKNOWN, "b"}, {TK_OPERATOR, "16"},
                       {TK_UNKNOWN, "c"}, {TK_OPERATOR, "22"}, {TK_UNKNOWN, "d"}}},
      {"// x ", {{TK_OPERATOR, "15"}, {TK_UNKNOWN, "x"}}},
      {"12ab ", {{TK_INT, "12"}}},
      {"\"a//b\" ", {{TK_STRING, "a//b"}}},
      {"x!y ", {{TK_UNKNOWN, "x"}, {TK_UNKNOWN, "!"}, {TK_UNKNOWN, "y"}}},
      {"int rnd #include ", {{TK_TYPE, "int"}, {TK_COMMAND, "rnd"}, {TK_KEYWORD, "5"}}},
      {"a}", {{TK_UNKNOWN, "a"}}},  // a token right before the end of the text is the end
      {"a }", {{TK_UNKNOWN, "a"}, {TK_OPERATOR, "9"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST_F(ScriptTokens, LongWordsAndLiteralsAreCut) {
  std::string word(200, 'w');
  auto t = tokens(word + " \"" + std::string(150, 's') + "\" ");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].second, std::string(95, 'w'));
  EXPECT_EQ(t[1].second, std::string(95, 's'));
}

TEST_F(ScriptTest, SourceIsCutAt64000Bytes) {
  std::string text = "void main() { r = 7; } ";
  // The padding puts the four braces exactly at the cut.
  text += std::string(EVT_MAX_SOURCE - text.size(), ' ');
  text += "}}}}";  // beyond the cut: would unbalance the braces
  files["big.esc"] = text;
  EvtScript* sc = evt_LoadScriptFile("big.esc");
  ASSERT_NE(sc, nullptr);
  EXPECT_LE(sc->srcLen, EVT_MAX_SOURCE + 1);
  ASSERT_EQ(evt_RunScript(sc), 1);
  frames(1);
  EXPECT_EQ(r[0], 7);
}

// bogus stands on the fifth line, but the comment's two line feeds are not counted: 5 - 2 = 3.
TEST_F(ScriptTest, BlockCommentLowersLaterLineNumbers) {
  ASSERT_NE(start("void main() {\n/* one\ntwo\nthree */\nbogus;\n}"), nullptr);
  frames(1);
  EXPECT_TRUE(logged("Line 3:Unknown symbol : 'bogus'")) << err();
}

}  // namespace
