// Evaluating expressions and running statements.
//
// Grammar (the compiler collects declarations; statements are read again each time they run):
//
//   script     := { global | function | "#include" string }
//   global     := type name [ "[" int "]" ] [ "=" int ] ";"
//   function   := type name "(" [ param { "," param } ] ")" body
//   body       := "{" { statement } "}" | statement
//   statement  := var [ "[" expr "]" ] ( "=" expr ";" | "++" ";" | "--" ";" )
//               | type name [ "[" int "]" ] ";"
//               | func "(" args ")" ";" | command "(" args ")" ";"
//               | "while" "(" expr ")" body | "if" "(" expr ")" body [ "else" body ]
//               | "return" expr ";" | "#singlestep" | "#normalstep" | "#multistep" | ";"
//   expr       := operands and operators, strictly left to right; a comparison, "&&" or "||"
//                 takes the whole rest as its right side.
//
// Floats in expressions: a float literal, a float variable and a float-valued command give
// their float's 32-bit pattern as the operand's word; arithmetic and comparisons always work
// on words as integers (there is no float arithmetic). An expression that is one float
// operand alone stays a float word: assigned to a float variable it is stored as it is and
// passed to a float argument it arrives as that float. Any other value assigned to a float
// variable (or given to a float parameter) is an integer and is converted; a float argument
// of a command always receives the word unchanged, so an integer 1 arrives as the word 1.
//
// "else": an if records its condition in its frame when its level closes, per nesting depth.
// An "else" at the same depth reads the record of the if just before it: when that condition
// was not 0 the else body (a braced block or one statement) is skipped, otherwise it is run
// as a nesting level of its own, so its "}" closes only itself; an else whose body is an if
// takes no level (the if takes the chain's one level). An else binds to the nearest
// if; one without an if before it is reported and its body skipped. A body that is a single
// statement ends with that statement: an inner if, while or braced block that ends also
// closes the single-statement levels around it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "script/evt.h"
#include "script/evt_internal.h"

namespace {

int32_t strRef(const void* p) {
  uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return v ? static_cast<int32_t>(v) : 1;
}

void* element(EvtSymbol* s, int32_t i) {
  return static_cast<char*>(s->storage) + static_cast<size_t>(i) * evt_ElementSize(s->type);
}

int32_t loadInt(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void storeInt(void* p, int32_t v) { std::memcpy(p, &v, 4); }

const char* textSrc(EvtScript* sc) { return evt_TextOf(sc)->src; }

void errorf(const char* fmt, const char* arg) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, arg);
  evt_Error(nullptr, 0, buf);
}

// Skips spaces; true (and consumes it) when the next character is c.
bool takeChar(EvtScript* sc, char c) {
  const char* src = textSrc(sc);
  int32_t p = sc->pos;
  while (src[p] == ' ') p++;
  if (src[p] != c) return false;
  sc->pos = p + 1;
  return true;
}

// Reads an optional index and checks it; false when the script was stopped.
bool readIndex(EvtScript* sc, EvtSymbol* sym, int32_t* index) {
  *index = 0;
  if (takeChar(sc, '[')) {
    *index = evt_Evaluate(-1);
    if (!evt_Alive()) return false;
  }
  if (*index < 0 || *index >= sym->count) {
    errorf("Array index out of bounce: '%s'", sym->name);
    evt_StopCurrent();
    return false;
  }
  return true;
}

int32_t readVariable(EvtScript* sc, EvtSymbol* sym, bool* isFloat) {
  int32_t index;
  if (!readIndex(sc, sym, &index)) return 0;
  void* e = element(sym, index);
  switch (sym->type) {
    case EVT_INT: return loadInt(e);
    case EVT_BYTE: return *static_cast<int8_t*>(e);
    case EVT_FLOAT: *isFloat = true; return loadInt(e);
    case EVT_STRING:
      evt_CopyText(g_evt.reg, static_cast<char*>(e), EVT_STRING_SIZE);
      return strRef(e);
    default: return 0;
  }
}

bool isComparison(int32_t op) {
  return op == OP_EQ || op == OP_NE || op == OP_LT || op == OP_LE || op == OP_GT || op == OP_GE ||
         op == OP_AND || op == OP_OR;
}

int32_t compare(int32_t op, int32_t a, int32_t b) {
  switch (op) {
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    case OP_GE: return a >= b;
    case OP_AND: return a & b;
    case OP_OR: return a | b;
    default: return 0;
  }
}

// Applies the pending operator; false when the script was stopped.
bool apply(int32_t pending, int32_t* result, int32_t operand, bool opFloat, bool* fw) {
  uint32_t a = static_cast<uint32_t>(*result), b = static_cast<uint32_t>(operand);
  switch (pending) {
    case OP_ASSIGN: *result = operand; *fw = opFloat; return true;
    case OP_ADD: *result = static_cast<int32_t>(a + b); break;
    case OP_SUB: *result = static_cast<int32_t>(a - b); break;
    case OP_MUL: *result = static_cast<int32_t>(a * b); break;
    case OP_DIV:
      if (operand == 0 || (*result == INT_MIN && operand == -1)) {
        evt_Error(nullptr, 0, "Division by zero");
        *result = 0;
        evt_StopCurrent();
        return false;
      }
      *result /= operand;
      break;
    case OP_BITOR: *result = static_cast<int32_t>(a | b); break;
    case OP_BITAND: *result = static_cast<int32_t>(a & b); break;
    default: return true;
  }
  *fw = false;
  return true;
}

}  // namespace

namespace {
constexpr int32_t kMaxEvalDepth = 200;  // parentheses, right sides and look-aheads in one expression
int32_t evaluate(int32_t bound);
}  // namespace

int32_t evt_Evaluate(int32_t bound) {
  if (g_evt.evalDepth >= kMaxEvalDepth) {
    evt_Error(nullptr, 0, "Expression too complex...");
    evt_StopCurrent();
    return 0;
  }
  g_evt.evalDepth++;
  int32_t v = evaluate(bound);
  g_evt.evalDepth--;
  return v;
}

namespace {

bool isArithmetic(int32_t op) { return op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV; }

bool endsExpression(int32_t op) {
  return op == OP_RPAREN || op == OP_RBRACKET || op == OP_COMMA || op == OP_SEMI;
}

const EvtExpr kNotPlain{};

// The plain expression that reading from the entry (the first token) gives, or kNotPlain.
const EvtExpr* plainFrom(EvtScript* ts, const EvtCachedToken* first) {
  EvtExpr x{};
  const EvtCachedToken* e = first;
  for (;;) {
    if (x.count == EvtExpr::kMax || (e->cls != TK_INT && e->cls != TK_UNKNOWN)) return &kNotPlain;
    x.operand[x.count] = e;
    const EvtCachedToken* o = evt_CachedAt(ts, e->end);
    if (!o || o->cls != TK_OPERATOR) return &kNotPlain;
    int32_t op = o->value;
    x.op[x.count++] = op;
    if (endsExpression(op)) {
      x.end = o->end;
      break;
    }
    if (op == OP_AND || op == OP_OR || !(isArithmetic(op) || isComparison(op))) return &kNotPlain;
    if (isComparison(op)) x.comparisons++;
    e = evt_CachedAt(ts, o->end);
    if (!e) return &kNotPlain;
  }
  // Nothing in its text that makes the evaluation look ahead or nest.
  for (int32_t p = first->p; p < x.end; p++)
    if (std::strchr("&|[\"(", ts->src[p]) && ts->src[p]) return &kNotPlain;
  const EvtExpr* kept = evt_KeepExpr(ts, x);
  return kept ? kept : &kNotPlain;
}

// Works out a plain expression as the token-by-token evaluation does, with the same effects
// on the position and the registers; false (nothing changed) when a word is no integer
// variable, so that the caller evaluates it token by token.
bool evalPlain(EvtScript* sc, const EvtExpr& x, int32_t* value) {
  if (g_evt.evalDepth + x.comparisons >= kMaxEvalDepth) return false;
  EvtFrame* f = sc->frame;
  uint32_t layout = f ? f->layout : 0;
  EvtScript* scope0 = g_evt.scope;
  int32_t v[EvtExpr::kMax];
  for (int32_t k = 0; k < x.count; k++) {
    const EvtCachedToken* e = x.operand[k];
    if (e->cls == TK_INT) {
      v[k] = e->value;
      continue;
    }
    // A word after an operator is resolved with no include scope.
    g_evt.scope = k == 0 ? scope0 : nullptr;
    if (e->gen != g_evt.nameGen || e->layout != layout || e->scope != g_evt.scope ||
        layout == EVT_NO_LAYOUT)
      evt_ResolveCached(e, layout);
    EvtSymbol* sym = e->rkind != TK_VARIABLE ? nullptr
                     : e->local >= 0         ? &f->locals[e->local]
                                             : static_cast<EvtSymbol*>(e->ref);
    if (!sym || sym->count < 1 || (sym->type != EVT_INT && sym->type != EVT_BYTE)) {
      g_evt.scope = scope0;
      return false;
    }
    v[k] = sym->type == EVT_INT ? loadInt(sym->storage) : *static_cast<int8_t*>(sym->storage);
  }
  g_evt.scope = nullptr;
  // Each comparison takes the whole rest as its right side: the parts between comparisons
  // are worked out from left to right and then compared from the right.
  int32_t part[EvtExpr::kMax], cmp[EvtExpr::kMax];
  int32_t parts = 0;
  bool fw = false;
  for (int32_t k = 0; k < x.count;) {
    int32_t r = v[k];
    while (isArithmetic(x.op[k])) {
      g_evt.lastOp = x.op[k];
      sc->pos = x.operand[k + 1]->end;
      if (!apply(x.op[k], &r, v[k + 1], false, &fw)) {
        *value = 0;
        return true;
      }
      k++;
    }
    part[parts] = r;
    cmp[parts++] = x.op[k];
    g_evt.lastOp = x.op[k];
    k++;
  }
  sc->pos = x.end;
  g_evt.floatWord = false;
  if (cmp[parts - 1] == OP_SEMI) evt_CloseSingleLevels();
  int32_t r = part[parts - 1];
  for (int32_t i = parts - 2; i >= 0; i--) r = compare(cmp[i], part[i], r);
  *value = r;
  return true;
}

int32_t evaluate(int32_t bound) {
  EvtScript* sc = g_evt.cur;
  int32_t result = 0, operand = 0, pending = OP_ASSIGN;
  bool fw = false, opFloat = false;
  g_evt.floatWord = false;
  if (bound < 0 && evt_Alive()) {
    EvtScript* ts = evt_TextOf(sc);
    if (const EvtCachedToken* e = evt_CachedAt(ts, sc->pos)) {
      if (!e->expr) const_cast<EvtCachedToken*>(e)->expr = plainFrom(ts, e);
      if (e->expr->count && evalPlain(sc, *e->expr, &result)) return result;
    }
  }
  EvtToken t;
  while (evt_Alive()) {
    EvtScript* ts = evt_TextOf(sc);
    if (const EvtCachedToken* e = evt_CachedAt(ts, sc->pos)) {
      if (bound >= 0 && e->p >= bound) {
        sc->pos = e->p;
        break;
      }
      if (!e->andOr) {
        int32_t la = evt_CachedLookAhead(ts, e, bound);
        if (la >= 0) {
          result = evt_Evaluate(la);
          fw = g_evt.floatWord;
          if (!evt_Alive()) return 0;
          continue;
        }
      }
      evt_TokenFrom(e, &t);
    } else {
      const char* src = ts->src;
      int32_t p = sc->pos;
      while (src[p] == ' ') p++;
      if (bound >= 0 && p >= bound) {
        sc->pos = p;
        break;
      }
      bool andOr = src[p] == '&' || src[p] == '|' || (src[p] && (src[p + 1] == '&' || src[p + 1] == '|'));
      if (!andOr) {
        int32_t la = evt_LookAhead(src, p, bound);
        if (la >= 0) {
          result = evt_Evaluate(la);
          fw = g_evt.floatWord;
          if (!evt_Alive()) return 0;
          continue;
        }
      }
      evt_NextToken(&t);
    }
    bool isOperand = true;
    switch (t.kind) {
      case TK_END: g_evt.floatWord = fw; return result;
      case TK_INT: operand = t.value; opFloat = false; break;
      case TK_FLOAT: operand = t.value; opFloat = true; break;
      case TK_STRING:
        evt_CopyText(g_evt.reg, t.text, EVT_STRING_SIZE);
        operand = strRef(g_evt.reg);
        opFloat = false;
        break;
      case TK_VARIABLE:
        opFloat = false;
        operand = readVariable(sc, static_cast<EvtSymbol*>(t.ref), &opFloat);
        if (!evt_Alive()) return 0;
        break;
      case TK_COMMAND: {
        EvtCommand* cmd = static_cast<EvtCommand*>(t.ref);
        operand = evt_CallCommand(cmd);
        opFloat = cmd->resultType == EVT_FLOAT;
        if (!evt_Alive()) return 0;
        break;
      }
      case TK_UNKNOWN:
        if (t.text[0] >= '0' && t.text[0] <= '9')
          errorf("Syntax error: integer literal out of range: '%s'", t.text);
        else
          errorf("Unknown symbol: '%s'", t.text);
        evt_StopCurrent();
        return 0;
      case TK_INCLUDE:
        takeChar(sc, '.');
        pending = OP_ASSIGN;
        continue;
      case TK_OPERATOR: {
        int32_t op = t.value;
        if (op == OP_LPAREN) {
          operand = evt_Evaluate(bound);
          opFloat = g_evt.floatWord;
          if (!evt_Alive()) return 0;
          break;
        }
        if (isComparison(op)) {
          int32_t right = evt_Evaluate(bound);
          if (!evt_Alive()) return 0;
          g_evt.floatWord = false;
          return compare(op, result, right);
        }
        if (op == OP_RPAREN || op == OP_RBRACKET || op == OP_COMMA || op == OP_SEMI) {
          if (op == OP_SEMI) evt_CloseSingleLevels();
          g_evt.floatWord = fw;
          return result;
        }
        if (!apply(pending, &result, operand, opFloat, &fw)) return 0;
        pending = op;
        isOperand = false;
        break;
      }
      default: break;  // script functions, type words and keywords leave the operand as it was
    }
    if (isOperand) {
      if (!apply(pending, &result, operand, opFloat, &fw)) return 0;
      pending = OP_NONE;
    }
  }
  g_evt.floatWord = fw;
  return result;
}

}  // namespace

// ---- nesting levels ----

namespace {

// Whether the next word begins with the keyword (as the tokenizer reads keywords: a word
// beginning with "else" or "if" is that keyword).
bool nextIsWord(EvtScript* sc, int32_t keyword) {
  return evt_RawKeywordAt(evt_TextOf(sc), sc->pos) == keyword;
}

bool nextIsElse(EvtScript* sc) { return nextIsWord(sc, KW_ELSE); }

// Closes the innermost level (a "}" when brace, else only a single-statement one) and
// then every single-statement level whose statement thereby ended.
void closeLevels(EvtScript* sc, bool brace) {
  EvtFrame* f = sc->frame;
  if (!f) return;
  bool first = true;
  while (f->nesting > 0) {
    EvtLevel l = f->levels[f->nesting - 1];
    if (!(first && brace) && !l.single) return;
    first = false;
    int32_t d = --f->nesting;
    if (l.kind == KW_WHILE) {
      sc->pos = l.keyword;
      f->ifValid[d] = 0;
      return;
    }
    if (l.kind == KW_IF) {
      f->ifCond[d] = l.cond;
      f->ifValid[d] = 1;
      if (nextIsElse(sc)) return;  // the if statement goes on with its else
    } else {
      f->ifValid[d] = 0;
    }
  }
}

// A statement that was skipped whole ended the single-statement levels around it.
void statementEnded(EvtScript* sc) {
  EvtFrame* f = sc->frame;
  if (f && f->nesting > 0 && f->levels[f->nesting - 1].single) closeLevels(sc, false);
}

// A refused level is not written; a braced body then runs inside the enclosing level and
// its "}" is counted off instead of closing that level.
void enterLevel(EvtScript* sc, int32_t keyword, int32_t cond, int32_t kind, bool single) {
  EvtFrame* f = sc->frame;
  if (f->nesting >= EVT_MAX_LEVELS) {
    evt_Error(nullptr, 0, "Too many looplevel...");
    if (!single && cond) f->refused++;
    return;
  }
  EvtLevel& l = f->levels[f->nesting++];
  l.keyword = keyword;
  l.cond = cond;
  l.kind = kind;
  l.single = single ? 1 : 0;
}

bool nextIsBrace(EvtScript* sc) {
  const char* src = textSrc(sc);
  int32_t p = sc->pos;
  while (src[p] == ' ') p++;
  return src[p] == '{';
}

// Moves past the body at the position; returns the offset of its last character.
int32_t skipBody(EvtScript* sc) {
  EvtScript* ts = evt_TextOf(sc);
  int32_t last = evt_SkipFrom(ts, sc->pos);
  if (last < 0) {
    evt_Error(nullptr, 0, "Syntax error: ';' missing!");
    return ts->srcLen - 1;
  }
  return last;
}

void conditional(EvtScript* sc, int32_t kind, int32_t keyword) {
  EvtToken t;
  evt_Next(&t);
  if (t.kind != TK_OPERATOR || t.value != OP_LPAREN) {
    evt_Error(nullptr, 0, "Syntax error: '(' missing!");
    return;
  }
  int32_t cond = evt_Evaluate(-1);
  if (!evt_Alive()) return;
  bool single = !nextIsBrace(sc);
  if (kind == KW_WHILE) {
    if (cond) {
      enterLevel(sc, keyword, cond, KW_WHILE, single);
    } else {
      int32_t last = skipBody(sc);
      sc->pos = std::min(last + 1, evt_TextOf(sc)->srcLen - 1);
      statementEnded(sc);
    }
    return;
  }
  bool entered = sc->frame->nesting < EVT_MAX_LEVELS;
  enterLevel(sc, keyword, cond, KW_IF, single);
  if (!cond) {
    int32_t last = skipBody(sc);
    if (entered) {
      sc->pos = last;  // the level closes at the body's last character
    } else {
      sc->pos = std::min(last + 1, evt_TextOf(sc)->srcLen - 1);
    }
  }
}

void elseStatement(EvtScript* sc, int32_t keyword) {
  EvtFrame* f = sc->frame;
  int32_t d = f->nesting;
  bool valid = f->ifValid[d];
  int32_t cond = f->ifCond[d];
  f->ifValid[d] = 0;
  if (!valid) evt_Error(nullptr, 0, "Syntax error: 'else' without 'if'");
  if (!valid || cond) {
    int32_t last = skipBody(sc);
    sc->pos = std::min(last + 1, evt_TextOf(sc)->srcLen - 1);
    statementEnded(sc);
    return;
  }
  // "else if": the if that follows takes the level of the chain's first if, so a chain
  // uses one level however long it is.
  if (nextIsWord(sc, KW_IF)) return;
  enterLevel(sc, keyword, 1, KW_ELSE, !nextIsBrace(sc));
}

void assign(EvtScript* sc, EvtSymbol* sym) {
  int32_t index;
  if (!readIndex(sc, sym, &index)) return;
  int32_t save = sc->pos;
  EvtToken t;
  evt_Next(&t);
  void* e = element(sym, index);
  if (t.kind == TK_OPERATOR && t.value == OP_ASSIGN) {
    int32_t v = evt_Evaluate(-1);
    if (!evt_Alive()) return;
    switch (sym->type) {
      case EVT_INT: storeInt(e, v); break;
      case EVT_BYTE: *static_cast<int8_t*>(e) = static_cast<int8_t>(v & 0xFF); break;
      case EVT_FLOAT: {
        if (g_evt.floatWord) {
          storeInt(e, v);
        } else {
          float f = static_cast<float>(v);
          std::memcpy(e, &f, 4);
        }
        break;
      }
      case EVT_STRING:
        if (v != 0) evt_CopyText(static_cast<char*>(e), g_evt.reg, EVT_STRING_SIZE);
        break;
      default: break;
    }
    return;
  }
  if (t.kind == TK_OPERATOR && (t.value == OP_INC || t.value == OP_DEC)) {
    int32_t step = t.value == OP_INC ? 1 : -1;
    if (sym->type == EVT_INT)
      storeInt(e, static_cast<int32_t>(static_cast<uint32_t>(loadInt(e)) + step));
    else if (sym->type == EVT_BYTE)
      *static_cast<int8_t*>(e) = static_cast<int8_t>((*static_cast<int8_t*>(e) + step) & 0xFF);
    return;
  }
  sc->pos = save;
}

void declareLocal(EvtScript* sc, int32_t type) {
  EvtToken n;
  evt_NextToken(&n);
  char name[EVT_NAME_SIZE];
  if (n.kind == TK_VARIABLE) {
    EvtSymbol* sym = static_cast<EvtSymbol*>(n.ref);
    if (sym->local) {
      evt_Error(nullptr, 0, "Syntax error: Propably duplicate symbol...");
      evt_StopCurrent();
      return;
    }
    evt_CopyText(name, sym->name, sizeof name);
  } else if (n.kind == TK_UNKNOWN) {
    evt_CopyText(name, n.text, sizeof name);
  } else {
    evt_Error(nullptr, 0, "Syntax error: unknown");
    evt_StopCurrent();
    return;
  }
  if (type == EVT_VOID) {
    evt_Error(nullptr, 0, "Syntax error: void variable");
    evt_StopCurrent();
    return;
  }
  int32_t count = 1;
  EvtToken t;
  evt_NextToken(&t);
  if (t.kind == TK_OPERATOR && t.value == OP_LBRACKET) {
    EvtToken size;
    evt_NextToken(&size);
    if (size.kind == TK_INT && size.value > 0) count = size.value;
    evt_NextToken(&t);  // "]"
    evt_NextToken(&t);  // the end of the declaration
  }
  evt_NewLocal(sc, name, type, count);
}

}  // namespace

void evt_CloseSingleLevels() {
  if (g_evt.cur) closeLevels(g_evt.cur, false);
}

EvtSymbol* evt_NewLocal(EvtScript* sc, const char* name, int32_t type, int32_t count) {
  EvtFrame* f = sc->frame;
  if (!f) return nullptr;
  EvtSymbol* sym = nullptr;
  for (auto& l : f->locals)
    if (!l.name[0]) {
      sym = &l;
      break;
    }
  if (!sym) {
    evt_Error(sc, sc->pos - 1, "Too many locals!");
    return nullptr;
  }
  int64_t size = 48 + static_cast<int64_t>(count) * evt_ElementSize(type);
  if (sc->stackTop + size > EVT_STACK_SIZE) {
    evt_Error(sc, sc->pos, "Stack Overflow!");
    evt_StopScript(sc);
    return nullptr;
  }
  sym->type = type;
  evt_CopyText(sym->name, name, sizeof sym->name);
  if (!sym->name[0]) sym->name[0] = '?';
  sym->count = count;
  sym->local = 1;
  sym->storage = sc->stack + sc->stackTop + 48;
  f->layout = evt_LayoutAfter(f->layout, sym->name);
  std::memset(sym->storage, 0, static_cast<size_t>(size - 48));
  sc->stackTop += static_cast<int32_t>(size);
  return sym;
}

void evt_EnterFunction(EvtScript* sc, EvtFunction* fn, bool fromText) {
  EvtScript* ts = evt_TextOf(sc);
  int32_t index = -1;
  for (int32_t i = 0; i < EVT_MAX_FRAMES; i++)
    if (!sc->frames[i].function) {
      index = i;
      break;
    }
  if (index < 0) {
    evt_Error(sc, sc->pos, "evt_EnterFunction: Callstack overflow...");
    if (fromText && ts->src[sc->pos] == '(') {
      int32_t after = evt_MatchParen(ts->src, sc->pos + 1);
      sc->pos = after < 0 ? ts->srcLen - 1 : after;
    }
    return;
  }
  int32_t values[EVT_MAX_PARAMS] = {};
  char strings[EVT_MAX_PARAMS][EVT_STRING_SIZE];  // read only for string parameters
  if (fromText) {
    if (sc->pos < ts->srcLen - 1) sc->pos++;  // the "("
    for (int32_t i = 0; i < fn->paramCount; i++) {
      values[i] = evt_Evaluate(-1);
      if (!evt_Alive()) return;
      strings[i][0] = 0;
      if (fn->paramTypes[i] == EVT_STRING && values[i] != 0)
        evt_CopyText(strings[i], g_evt.reg, EVT_STRING_SIZE);
    }
    if (fn->paramCount == 0 && sc->pos < ts->srcLen - 1) sc->pos++;  // the ")"
    if (sc->frame) sc->frame->resume = sc->pos;
  } else {
    for (int32_t i = 0; i < fn->paramCount; i++) {
      values[i] = g_evt.mainArgs[i];
      evt_CopyText(strings[i], g_evt.mainStrings[i], EVT_STRING_SIZE);
    }
  }
  // The function's text: its own script's, found through the scope it was named in.
  EvtScript* owner = sc;
  if (!(fn >= sc->functions && fn < sc->functions + sc->functionCount)) {
    owner = ts;
    for (EvtScript* inc : ts->includes)
      if (inc && fn >= inc->functions && fn < inc->functions + inc->functionCount) owner = inc;
  }
  EvtFrame* f = &sc->frames[index];  // a free frame is all zero: leaving clears it
  f->function = fn;
  f->text = owner == sc ? nullptr : owner;
  f->stackTop = sc->stackTop;
  sc->frame = f;
  for (int32_t i = 0; i < fn->paramCount; i++) {
    EvtSymbol* sym = evt_NewLocal(sc, fn->paramNames[i], fn->paramTypes[i], 1);
    if (!sym) {
      if (sc->id > 0) {
        evt_Error(sc, sc->pos, "Could not allocate symbol...out of memory!");
        evt_StopScript(sc);
      }
      return;
    }
    switch (fn->paramTypes[i]) {
      case EVT_BYTE: *static_cast<int8_t*>(sym->storage) = static_cast<int8_t>(values[i] & 0xFF); break;
      case EVT_STRING: evt_CopyText(static_cast<char*>(sym->storage), strings[i], EVT_STRING_SIZE); break;
      default: storeInt(sym->storage, values[i]); break;
    }
  }
  EvtScript* fts = evt_TextOf(sc);
  sc->pos = fn->body >= 0 ? fn->body : fts->srcLen - 1;
  f->resume = sc->pos;
  f->nesting = 0;
}

int32_t evt_LeaveFunction(EvtScript* sc) {
  EvtFrame* cur = sc->frame;
  if (cur && cur->function && cur->function->name[0] == 'e' &&
      std::strcmp(cur->function->name, "exit") == 0)
    return 0;
  int32_t top = -1;
  for (int32_t i = EVT_MAX_FRAMES - 1; i >= 0; i--)
    if (sc->frames[i].function) {
      top = i;
      break;
    }
  if (top < 0) {
    sc->frame = nullptr;
    sc->flags &= ~EVT_RUNNING;
    return 0;
  }
  EvtFrame* f = &sc->frames[top];
  sc->stackTop = f->stackTop;
  if (top > 0) {
    std::memset(f, 0, sizeof *f);
    sc->frame = &sc->frames[top - 1];
    sc->pos = sc->frame->resume;
    return 1;
  }
  std::memset(f, 0, sizeof *f);
  sc->frame = nullptr;
  sc->flags &= ~EVT_RUNNING;
  return 0;
}

void evt_ExecStep(EvtScript* sc) {
  EvtToken t;
  g_evt.scope = nullptr;
  while (evt_Alive()) {
    if (g_evt.stepLimit > 0 && ++g_evt.stepBudget > g_evt.stepLimit) {
      char text[96];
      std::snprintf(text, sizeof text, "Statement limit of %lld reached: script stopped",
                    static_cast<long long>(g_evt.stepLimit));
      evt_Error(nullptr, 0, text);
      evt_ScriptLog(text);
      evt_StopCurrent();
      return;
    }
    EvtFrame* f = sc->frame;
    if (!f) {
      sc->flags &= ~(EVT_RUNNING | EVT_RUNNING_EXIT);
      return;
    }
    evt_Next(&t);
    if (t.kind == TK_END) {
      sc->flags &= ~(EVT_RUNNING | EVT_RUNNING_EXIT);
      return;
    }
    g_evt.statements++;
    bool elseWord = t.kind == TK_KEYWORD && t.value == KW_ELSE;
    if (t.kind != TK_OPERATOR && !elseWord) f->ifValid[f->nesting] = 0;
    switch (t.kind) {
      case TK_OPERATOR:
        if (t.value == OP_RBRACE) {
          if (f->refused > 0) {
            f->refused--;
          } else if (f->nesting > 0) {
            closeLevels(sc, true);
          } else if (evt_LeaveFunction(sc) == 0) {
            evt_StopScript(sc);
          }
          return;
        }
        if (t.value == OP_SEMI) {
          closeLevels(sc, false);
          return;
        }
        break;
      case TK_VARIABLE: assign(sc, static_cast<EvtSymbol*>(t.ref)); break;
      case TK_FUNCTION: evt_EnterFunction(sc, static_cast<EvtFunction*>(t.ref), true); break;
      case TK_COMMAND: evt_CallCommand(static_cast<EvtCommand*>(t.ref)); break;
      case TK_TYPE: declareLocal(sc, t.value); break;
      case TK_INCLUDE: takeChar(sc, '.'); break;
      case TK_KEYWORD:
        switch (t.value) {
          case KW_WHILE:
          case KW_IF: conditional(sc, t.value, t.start); break;
          case KW_ELSE: elseStatement(sc, t.start); break;
          case KW_RETURN:
            evt_Evaluate(-1);
            if (evt_Alive() && evt_LeaveFunction(sc) == 0) evt_StopScript(sc);
            break;
          case KW_INCLUDE: evt_Include(sc, false, nullptr); break;
          case KW_SINGLESTEP: sc->stepMode = 1; break;
          case KW_NORMALSTEP: sc->stepMode = 0; break;
          case KW_MULTISTEP: sc->stepMode = 2; break;
          default: break;
        }
        break;
      default:
        errorf("Unknown symbol : '%s'", t.text);
        evt_StopCurrent();
        return;
    }
  }
}
