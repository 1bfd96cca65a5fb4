#include <climits>

#include "tests/script/script_fixture.h"

namespace {

// Evaluates one expression in a small script and gives the value it assigned.
class ScriptExpression : public ScriptTest {
 protected:
  int32_t eval(const std::string& expr) {
    r[0] = -12345;
    std::string text =
        "int a = 5; int b = 2; int arr[3]; string s; string t; byte y;\n"
        "void main() { arr[1] = 10; s = \"x\"; t = \"x\"; y = 200; r = " + expr + "; }";
    EXPECT_NE(start(text), nullptr) << expr;
    finish();
    return r[0];
  }
};

TEST_F(ScriptExpression, StrictlyLeftToRight) {
  struct Case {
    const char* expr;
    int32_t want;
  } cases[] = {
      {"2 + 3 * 4", 20},
      {"(2 + 3) * 4", 20},
      {"2 * (3 + 4)", 14},
      {"1 < 2 == 1", 0},         // 1 < (2 == 1)
      {"a < b + 4", 1},          // a < (b + 4)
      {"-7 / 2", -3},
      {"7 / 2 * 2", 6},
      {"a + - b", 8},            // a + a - b
      {"5 & 3", 1},
      {"5 | 3", 7},
      {"1 != 2", 1},
      {"3 >= 3", 1},
      {"2147483647 + 1", INT_MIN},
      {"a == 5 && b == 2 || 0", 1},
      {"a == 1 && b == 2 || 1", 0},  // (a == 1) AND ((b == 2) OR 1)
      {"a == 5 && b == 3 || 1", 1},
      {"arr[1] + 1", 11},
      {"arr[a - 4] && 2", 2},    // the look-ahead passes over the index
      {"y", -56},                // byte 200 reads back sign-extended
      {"s == t", 0},             // strings compare by reference
      {"s == \"x\"", 0},
      {"s == s", 1},
      {"rnd(0)", 0},
      {"rnd(10)", 9},            // the test generator gives n - 1
      {"ecmd_Dummy() + 1", 2},
      {"a * 2 < b + 9 == 1", 0},      // 10 < ((b + 9) == 1)
      {"b - a > 0 - 5", 1},
      {"a / b * b + a - a / b * b", 4},
      {"y + 1", -55},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.want) << c.expr;
}

TEST_F(ScriptExpression, PlainExpressionsReadAsTokenByToken) {
  // Expressions of integers alone are worked out from the token cache: parameters and
  // locals, a single-statement body that the expression's ";" ends, a name that means a
  // local in one call and the global before it is declared, and a float that is left to
  // the token-by-token reading.
  ASSERT_NE(start("int q = 7;\n"
                  "void f(int p) { r1 = q; int q; q = p * 3; if (q > 5) r2 = q - 1; r = r + q + p; }\n"
                  "void main() { float g; r = 0; g = 2; f(5); f(1); r3 = g; }"),
            nullptr);
  finish();
  EXPECT_EQ(r[0], 24);          // 15 + 5, then 3 + 1
  EXPECT_EQ(r[1], 7);           // the global, before the local is declared
  EXPECT_EQ(r[2], 14);          // from f(5); f(1)'s 3 is not above 5
  EXPECT_EQ(r[3], 0x40000000);  // the float word of 2.0
}

TEST_F(ScriptExpression, LogicArgumentsStayApart) {
  // An "&&" in a later argument does not swallow the earlier one.
  ASSERT_NE(start("void main() { r = RunScriptInt2(\"none.esc\", 1, 2 && 3); r1 = 1; }"), nullptr);
  finish();
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 1);
}

// Statements that report a fault; whether the script goes on afterwards.
TEST_F(ScriptTest, FaultsAndTheirMessages) {
  struct Case {
    const char* body;
    const char* message;
    bool stops;
  } cases[] = {
      {"x = 1 / 0;", "Division by zero", true},
      {"m = 0 - 1; x = 0 - 2147483647 - 1; x = x / m;", "Division by zero", true},
      {"x = arr[3];", "Array index out of bounce: 'arr'", true},
      {"arr[3] = 1;", "Array index out of bounce: 'arr'", true},
      {"x = arr[0 - 1];", "Array index out of bounce: 'arr'", true},
      {"x = bogus;", "Unknown symbol: 'bogus'", true},
      {"5;", "Unknown symbol : '5'", true},
      {"bogus;", "Unknown symbol : 'bogus'", true},
      {"// zz", "Unknown symbol : 'zz'", true},
      {"int q = 5;", "Unknown symbol : '5'", true},
      {"int x;", "Syntax error: Propably duplicate symbol...", true},
      {"int rnd;", "Syntax error: unknown", true},
      {"if x;", "Syntax error: '(' missing!", false},
      {"rnd (1);", "Expecting ')'...possible wrong parameter-count", true},
      {"rnd(1, 2);", "Expecting ')'...possible wrong parameter-count", true},
      {"RunScriptInt(\"a\");", "Expecting ')'...possible wrong parameter-count", true},
  };
  for (const auto& c : cases) {
    r[0] = 0;
    std::string text = std::string("int arr[3];\nvoid main() { int x; int m; ") + c.body +
                       " r = 1; Sleep(-1); }";
    EvtScript* sc = start(text);
    ASSERT_NE(sc, nullptr) << c.body;
    frames(3);
    EXPECT_TRUE(logged(c.message)) << c.body << " -> " << err();
    EXPECT_EQ(sc->id == -1, c.stops) << c.body;
    evt_UnloadAllScripts();
  }
}

TEST_F(ScriptTest, DeepExpressionsStopTheScript) {
  const std::string deep[] = {std::string(20000, '(') + "1" + std::string(20000, ')'),
                              [] {
                                std::string t = "1";
                                for (int i = 0; i < 5000; i++) t += " == 1";
                                return t;
                              }()};
  for (const auto& e : deep) {
    r[0] = 0;
    EvtScript* sc = start("void main() { r = " + e + "; r = 1; }");
    ASSERT_NE(sc, nullptr);
    finish();
    EXPECT_EQ(r[0], 0);
    EXPECT_TRUE(logged("Expression too complex...")) << err();
    EXPECT_EQ(sc->id, -1);
  }
}

}  // namespace

namespace {

class ScriptDepth : public ScriptTest {};

// Skipped bodies nest without a depth limit: a false if, while or taken else skips a
// hundred single-statement ifs (with the else of the innermost) as one statement.
TEST_F(ScriptDepth, DeepNestingIsSkippedWhole) {
  std::string nest;
  for (int i = 0; i < 100; i++) nest += "if (1) ";
  const std::string cases[] = {
      "if (r1) " + nest + "r = 1;",
      "if (r1) " + nest + "r = 1; else r3 = 5;",
      "while (r1) " + nest + "{ r = 1; }",
      "if (1) r3 = 0; else " + nest + "r = 1;",
      "if (r1) { " + nest + "r = 1; } else if (r1) " + nest + "r = 1; else r2 = 7;",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body.substr(0, 40));
    r[0] = r[3] = 0;
    r[2] = 7;
    ASSERT_NE(start("void main() { " + body + " r2 = 7; }"), nullptr);
    finish();
    EXPECT_FALSE(logged("missing")) << err();
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[2], 7);
    evt_UnloadAllScripts();
  }
}

// An integer literal is one 32-bit word: beyond it, refused with a message instead of
// wrapping.
TEST_F(ScriptDepth, IntegerLiteralsBeyondAWordAreRefused) {
  struct Case {
    const char* literal;
    int32_t value;
    bool refused;
  } cases[] = {
      {"4294967295", -1, false},
      {"2147483648", INT_MIN, false},
      {"4294967296", 0, true},
      {"99999999999", 0, true},
      {"1234567890123456789012345678901234567890", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    r[0] = -12345;
    ASSERT_NE(start(std::string("void main() { r = ") + c.literal + "; }"), nullptr);
    finish();
    EXPECT_EQ(logged("integer literal out of range"), c.refused) << err();
    EXPECT_EQ(r[0], c.refused ? -12345 : c.value);
    evt_UnloadAllScripts();
  }
}

}  // namespace
