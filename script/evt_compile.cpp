// Collecting a script's global variables, functions and included scripts.
#include <cstring>

#include "script/evt.h"
#include "script/evt_internal.h"

namespace {

// Turns a preprocessed script text into its tables of global variables, functions and included
// scripts, without running any statement. evt_Compile walks the tokens once and counts braces; a
// type name outside all braces goes to the declaration code, which adds a variable or records a
// function's parameters and the place of its body. An include loads and compiles another script,
// so compiling can nest, and the interpreter's current script is saved and put back around each
// run. Errors that set the failed flag end the walk and discard the tables, while others are only
// reported.
constexpr int32_t kMaxArray = 65536;  // elements of a global array

struct Compiling {
  EvtScript* sc;
  bool failed;
};

// Reports and ends the compilation; a plain evt_Error call only reports and lets the walk go on.
void fail(Compiling& c, const char* msg) {
  evt_Error(c.sc, c.sc->pos, msg);
  c.failed = true;
}

bool isOp(const EvtToken& t, int32_t op) { return t.kind == TK_OPERATOR && t.value == op; }

// Reads the next token; puts it back when keep is false for it.
void peek(EvtScript* sc, EvtToken* t) {
  // The position is put back in each case, so a caller that accepts the token must read it again
  // with evt_NextToken.
  int32_t save = sc->pos;
  evt_NextToken(t);
  sc->pos = save;
}

EvtSymbol* addGlobal(Compiling& c, const char* name, int32_t type, int32_t count) {
  EvtScript* sc = c.sc;
  // Reported without setting failed: the declaration yields no symbol and compiling continues.
  if (type == EVT_VOID) {
    evt_Error(sc, sc->pos, "Illegal variable type void...");
    return nullptr;
  }
  if (sc->varCount >= EVT_MAX_GLOBALS) {
    fail(c, "Too many global variables!");
    return nullptr;
  }
  evt_NamesChanged();
  EvtSymbol* s = &sc->vars[sc->varCount++];
  s->type = type;
  evt_CopyText(s->name, name, sizeof s->name);
  s->count = count;
  s->local = 0;
  s->storage = evt_Alloc(static_cast<size_t>(count) * evt_ElementSize(type), "evt:var");
  if (!s->storage) {
    // The entry is given back, so the table counts only variables that have storage.
    sc->varCount--;
    fail(c, "Out of memory!");
    return nullptr;
  }
  return s;
}

void declareFunction(Compiling& c, const char* name) {
  EvtScript* sc = c.sc;
  if (sc->functionCount >= EVT_MAX_FUNCTIONS) {
    fail(c, "Too many functions!");
    return;
  }
  EvtFunction fn{};
  // Points just behind the "(": the search for the body starts here, and the walk returns here at
  // the end.
  int32_t open = sc->pos;
  EvtToken t;
  while (true) {
    evt_NextToken(&t);
    if (t.kind == TK_END || isOp(t, OP_RPAREN)) break;
    if (t.kind != TK_TYPE) continue;
    int32_t type = t.value;
    if (type == EVT_FLOAT) {
      evt_NextToken(&t);  // a float parameter is dropped with its name
      continue;
    }
    if (type != EVT_INT && type != EVT_BYTE && type != EVT_STRING) continue;
    EvtToken n;
    evt_NextToken(&n);
    // The name must be unknown so far; one that is already a variable is refused as a duplicate.
    if (n.kind != TK_UNKNOWN) {
      fail(c, n.kind == TK_VARIABLE ? "Dublicate symbolname!" : "Missing operand!");
      return;
    }
    if (fn.paramCount >= EVT_MAX_PARAMS) {
      fail(c, "Too many parameters!");
      return;
    }
    fn.paramTypes[fn.paramCount] = type;
    evt_CopyText(fn.paramNames[fn.paramCount], n.text, EVT_NAME_SIZE);
    fn.paramCount++;
  }
  // The body is the first "{" after the "(".
  fn.body = -1;
  int32_t p = open, s, op;
  while ((p = evt_RawToken(sc->src, p, &s, &op)) >= 0)
    if (op == OP_LBRACE) {
      fn.body = s;
      break;
    }
  evt_CopyText(fn.name, name, sizeof fn.name);
  evt_NamesChanged();
  // The entry is built in a local and added only when complete, so a failed parameter list leaves
  // no half-filled function.
  sc->functions[sc->functionCount++] = fn;
  // Going back lets evt_Compile pass over the parameters and the body itself, which it must do to
  // count the braces.
  sc->pos = open;
}

void declare(Compiling& c, int32_t type) {
  EvtScript* sc = c.sc;
  EvtToken n;
  int32_t save = sc->pos;
  evt_NextToken(&n);
  // A name that is already known keeps its first meaning.
  if (n.kind != TK_UNKNOWN) {
    sc->pos = save;  // not a new name: the declaration is skipped
    return;
  }
  char name[EVT_NAME_SIZE];
  evt_CopyText(name, n.text, sizeof name);
  EvtToken o;
  save = sc->pos;
  evt_NextToken(&o);
  if (o.kind != TK_OPERATOR) {
    sc->pos = save;
    return;
  }
  switch (o.value) {
    case OP_SEMI: addGlobal(c, name, type, 1); break;
    case OP_ASSIGN: {
      EvtSymbol* g = addGlobal(c, name, type, 1);
      EvtToken v;
      peek(sc, &v);
      // The literal is consumed even if no variable could be made, so that the walk goes on behind
      // it.
      if (v.kind != TK_OPERATOR) evt_NextToken(&v);  // the initializer
      if (!g) break;
      // An integer literal is fitted to the variable: 200 in a byte becomes -56, 3 in a float
      // becomes 3.0. A float token carries its bits in value and is stored only in a float
      // variable.
      if (v.kind == TK_INT) {
        if (type == EVT_BYTE) {
          *static_cast<int8_t*>(g->storage) = static_cast<int8_t>(v.value & 0xFF);
        } else if (type == EVT_FLOAT) {
          float f = static_cast<float>(v.value);
          std::memcpy(g->storage, &f, 4);
        } else if (type == EVT_INT) {
          std::memcpy(g->storage, &v.value, 4);
        }
      } else if (v.kind == TK_FLOAT && type == EVT_FLOAT) {
        std::memcpy(g->storage, &v.value, 4);
      }
      break;
    }
    case OP_LPAREN: declareFunction(c, name); break;
    case OP_LBRACKET: {
      EvtToken t;
      peek(sc, &t);
      int32_t count = 1;
      // Sizes from 1 to 65536 are accepted. Any other is reported and the array gets one element,
      // so "int a[0];" still declares a.
      if (t.kind == TK_INT && t.value > 0 && t.value <= kMaxArray) {
        count = t.value;
        evt_NextToken(&t);
      } else {
        evt_Error(sc, sc->pos, "Illegal array size...");
        if (t.kind == TK_INT) evt_NextToken(&t);
      }
      peek(sc, &t);
      if (isOp(t, OP_RBRACKET)) evt_NextToken(&t);
      else evt_Error(sc, sc->pos, "Missing ']'!");
      peek(sc, &t);
      if (isOp(t, OP_SEMI)) evt_NextToken(&t);
      else evt_Error(sc, sc->pos, "Expecting ';'");
      addGlobal(c, name, type, count);
      break;
    }
    // Parameters end up here when evt_Compile walks over them again: in "(int a, int b)" the names
    // are followed by "," and ")", so no global is made of them.
    default: sc->pos = save; break;
  }
}

}  // namespace

void evt_FreeTables(EvtScript* sc) {
  evt_NamesChanged();
  // The storage must be freed before the table that points to it. The counts go to 0 along with
  // the pointers, so calling this on a script without tables does nothing to variables.
  for (int32_t i = 0; i < sc->varCount; i++) evt_Free(sc->vars[i].storage);
  evt_Free(sc->vars);
  evt_Free(sc->functions);
  sc->vars = nullptr;
  sc->functions = nullptr;
  sc->varCount = 0;
  sc->functionCount = 0;
  for (auto& inc : sc->includes) {
    if (inc) evt_UnloadScript(inc);
    inc = nullptr;
  }
}

void evt_Include(EvtScript* sc, bool atCompile, bool* failed) {
  auto stop = [&](const char* msg) {
    evt_Error(nullptr, 0, msg);
    // While compiling, an error sets the caller's flag; at run time it stops the current script
    // and failed is not touched, so it may then be null.
    if (atCompile) *failed = true;
    else evt_StopCurrent();
  };
  EvtToken s;
  evt_NextToken(&s);
  if (s.kind != TK_STRING) {
    stop("Wrong include parameter!");
    return;
  }
  // At run time the include belongs to the script whose text is being executed, which can itself
  // be an included one.
  EvtScript* owner = atCompile ? sc : evt_TextOf(sc);
  // A name included before is reached through its first copy: another would never be.
  if (evt_FindInclude(owner, s.text)) return;
  int32_t k = -1;
  for (int32_t i = 0; i < EVT_MAX_INCLUDES; i++)
    if (!owner->includes[i]) {
      k = i;
      break;
    }
  if (k < 0) {
    stop("Too many includes!");
    return;
  }
  EvtScript* inc = evt_LoadScriptFile(s.text);
  if (!inc) {
    stop("Error including the script!");
    return;
  }
  // The script enters the owner's list only after it has compiled; until then it must be unloaded
  // here on failure, as no table would free it.
  if (!evt_Compile(inc)) {
    evt_UnloadScript(inc);
    stop("Error including the script!");
    return;
  }
  owner->includes[k] = inc;
  evt_NamesChanged();
}

int32_t evt_Compile(EvtScript* sc) {
  if (!sc || sc->id == -1 || !sc->src) return 0;
  // Old tables and includes are dropped first, so a script can be compiled again without leaking
  // them.
  evt_FreeTables(sc);
  EvtScript* prevCur = g_evt.cur;
  uint32_t prevSerial = g_evt.curSerial;
  EvtScript* prevScope = g_evt.scope;
  EvtFrame* prevFrame = sc->frame;
  // evt_NextToken takes no script and reads from the current one, so sc has to be current during
  // the walk. The old values are kept for an outer compilation or a running script.
  g_evt.cur = sc;
  g_evt.curSerial = sc->serial;
  g_evt.scope = nullptr;
  sc->frame = nullptr;
  Compiling c{sc, false};
  if (sc->lineOverflow) {
    evt_Error(sc, 0, "Too many lines...");
    c.failed = true;
  }
  if (!c.failed) {
    // The tables start at their full limit, so symbol pointers stay valid while declarations are
    // added.
    sc->vars = static_cast<EvtSymbol*>(
        evt_Alloc(sizeof(EvtSymbol) * EVT_MAX_GLOBALS, "evt_t:vars"));
    sc->functions = static_cast<EvtFunction*>(
        evt_Alloc(sizeof(EvtFunction) * EVT_MAX_FUNCTIONS, "evt_t:funcs"));
    if (!sc->vars || !sc->functions) fail(c, "Out of memory!");
  }
  sc->pos = 0;
  int32_t depth = 0;
  EvtToken t;
  while (!c.failed) {
    evt_NextToken(&t);
    if (t.kind == TK_END) {
      if (depth != 0) {
        evt_Error(sc, -1, "Syntax Error: Wrong braces-count...");
        c.failed = true;
      }
      break;
    }
    if (t.kind == TK_OPERATOR) {
      if (t.value == OP_LBRACE) depth++;
      // The depth drops only for a closing brace; one without an opening brace takes it from 0 to
      // -1 and fails at once.
      if (t.value == OP_RBRACE && --depth < 0) fail(c, "Syntax Error: too many '}'...");
    } else if (t.kind == TK_TYPE && depth == 0) {
      // Only depth 0 counts, so variables declared inside function bodies do not become globals.
      declare(c, t.value);
    } else if (t.kind == TK_KEYWORD && t.value == KW_INCLUDE) {
      // Not tied to a depth: an include inside a function body is loaded at compile time as well.
      evt_Include(sc, true, &c.failed);
    }
  }
  if (c.failed) {
    evt_FreeTables(sc);
  } else {
    // Exact-size tables; the variables keep their storage.
    auto* vars = static_cast<EvtSymbol*>(
        evt_Alloc(sizeof(EvtSymbol) * sc->varCount, "evt:sc->Vars"));
    auto* funcs = static_cast<EvtFunction*>(
        evt_Alloc(sizeof(EvtFunction) * sc->functionCount, "evt:sc->Functions"));
    if (!vars || !funcs) {
      evt_Free(vars);
      evt_Free(funcs);
      evt_Error(sc, -1, "Out of memory!");
      evt_FreeTables(sc);
      sc->pos = 0;
      // This early exit has to restore the same state as the normal end below.
      sc->frame = prevFrame;
      g_evt.cur = prevCur;
      g_evt.curSerial = prevSerial;
      g_evt.scope = prevScope;
      return 0;
    }
    // The copy takes over the storage pointers, so only the old tables are freed afterwards, not
    // what they point to. Pointers to symbols or functions taken during the walk are invalid from
    // here on.
    std::memcpy(vars, sc->vars, sizeof(EvtSymbol) * sc->varCount);
    std::memcpy(funcs, sc->functions, sizeof(EvtFunction) * sc->functionCount);
    evt_Free(sc->vars);
    evt_Free(sc->functions);
    sc->vars = vars;
    sc->functions = funcs;
    evt_NamesChanged();
  }
  sc->pos = 0;
  sc->frame = prevFrame;
  g_evt.cur = prevCur;
  g_evt.curSerial = prevSerial;
  g_evt.scope = prevScope;
  return c.failed ? 0 : 1;
}
