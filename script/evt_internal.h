// Shared state and helpers of the interpreter's own modules; not for callers outside script/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/evt.h"

// Token kinds
enum : int32_t {
  TK_UNKNOWN = 0,
  TK_OPERATOR = 1,
  TK_VARIABLE = 2,
  TK_FUNCTION = 3,
  TK_COMMAND = 4,
  TK_INT = 5,
  TK_FLOAT = 6,
  TK_STRING = 7,
  TK_TYPE = 8,
  TK_KEYWORD = 10,
  TK_INCLUDE = 11,
  TK_END = 12,
};

// Keywords
enum : int32_t {
  KW_WHILE = 1,
  KW_IF = 2,
  KW_RETURN = 3,
  KW_ELSE = 4,
  KW_INCLUDE = 5,
  KW_SINGLESTEP = 6,
  KW_NORMALSTEP = 7,
  KW_MULTISTEP = 8,
};

// Operators, in the order they are tried
enum : int32_t {
  OP_NONE = 0,
  OP_EQ = 1, OP_ASSIGN, OP_INC, OP_ADD, OP_DEC, OP_SUB, OP_NE, OP_LBRACE, OP_RBRACE, OP_SEMI,
  OP_COMMA, OP_LPAREN, OP_RPAREN, OP_QUOTE, OP_SLASHES, OP_LE, OP_LT, OP_GE, OP_GT, OP_DIV,
  OP_MUL, OP_OR, OP_AND, OP_BITOR, OP_BITAND, OP_SPACE, OP_LBRACKET, OP_RBRACKET, OP_DOT,
  OP_COUNT
};

struct EvtToken {
  int32_t kind;
  int32_t value;     // number, float bits, operator or keyword number, type code
  void* ref;         // symbol, function, command or included script
  int32_t start;     // offset of the token text
  const char* text;  // the token's text: buf, or the token cache's copy
  char buf[EVT_STRING_SIZE];
  EvtToken() : kind(0), value(0), ref(nullptr), start(0), text(buf) { buf[0] = 0; }
  EvtToken(const EvtToken&) = delete;
  EvtToken& operator=(const EvtToken&) = delete;
};

// The token cache: what reading at one text position gives, kept per script text so that a
// statement run again reads tokens, not characters. Everything here follows from the text
// alone, except the resolved name, which is kept with what it was resolved under (the name
// tables' generation, the layout of the frame's locals and the include scope) and resolved
// again when any of these differs.
struct EvtCachedToken {
  int32_t start;  // the token's start as evt_NextToken gives it
  int32_t p;      // the position with spaces skipped
  int32_t end;    // the position after reading
  int16_t cls;    // TK_END, TK_OPERATOR, TK_STRING, TK_INT, TK_FLOAT, TK_KEYWORD or TK_UNKNOWN (a word)
  uint8_t andOr;  // one of the two characters at p is "&" or "|"
  int8_t rawKw;   // keyword the raw word at the position begins with; 0 none, -1 not yet known
  int32_t value;
  int32_t la;     // the "&&" / "||" ahead of p without a bound; -1 none, -2 not yet known
  int32_t skip;   // evt_SkipStatement from the position; -3 not yet known
  const char* text;
  // The resolved word.
  uint64_t gen;
  uint32_t layout;
  EvtScript* scope;
  int32_t rkind;
  int32_t rvalue;
  int32_t local;  // index among the frame's locals, -1 for another symbol
  void* ref;
  const struct EvtExpr* expr;  // the plain expression read from here; null not yet known
};
struct EvtTokenCache;

// A plain expression: operands (integer literals and words) joined by "+", "-", "*", "/" and
// comparisons, ended by ")", "]", "," or ";", with no brackets, strings or "&" / "|" in it.
// It is worked out without reading its tokens again; a word that is no integer variable sends
// it back to the token-by-token evaluation.
struct EvtExpr {
  static constexpr int32_t kMax = 12;
  int32_t count;  // operands; 0: the position holds no plain expression
  const EvtCachedToken* operand[kMax];
  int32_t op[kMax];  // the operator after each operand; the last one is the end
  int32_t comparisons;
  int32_t end;       // the position after the ending operator
};
// Keeps a plain expression with ts's token cache (freed with it).
const EvtExpr* evt_KeepExpr(EvtScript* ts, const EvtExpr& x);

struct EvtErrorLine {
  int32_t line;
  char text[128];
};

struct EvtState {
  EvtScript* slots;
  EvtScript* cur;          // the script whose text is being read
  uint32_t curSerial;      // its serial when it became current
  struct Saved { EvtScript* sc; uint32_t serial; } saved[32];
  int32_t depth;
  int32_t context;
  int32_t nextId;
  int32_t* mainArgs;                    // 8 words
  char (*mainStrings)[EVT_STRING_SIZE]; // 8 areas
  EvtCommand* resumeMarker;
  EvtErrorLine* errors;  // 32 entries, 31 used
  int32_t errorNext;
  int32_t errorCount;
  char reg[256];      // string register
  float floatReg;
  int32_t lastOp;
  EvtScript* scope;
  bool floatWord;     // the last evaluated value is a float's bit pattern
  int32_t evalDepth;  // nested evaluations of the running expression
  EvtCommand* commands;
  int16_t* commandHash;  // open addressing over command indices, -1 empty
  EvtSymbol** imports;
  int32_t importCount;
  int32_t importCap;
  int64_t stepLimit;
  int64_t stepBudget;
  int64_t statements;
  uint64_t nameGen;  // grows whenever a table that name lookups read changes
  bool open;
};
extern EvtState g_evt;

// Memory of the interpreter: zeroed, tagged blocks.
void* evt_Alloc(size_t size, const char* tag);
void evt_Free(void* p);
void evt_Message(const char* fmt, ...);
// Line of a position in the text sc reads (0 when it has no line table or lies before it).
int32_t evt_LineOf(EvtScript* sc, int32_t pos);
// A line of the script log about the current script at its position.
void evt_ScriptLog(const char* text);

// The script whose text sc's current frame reads.
inline EvtScript* evt_TextOf(EvtScript* sc) {
  return (sc->frame && sc->frame->text) ? sc->frame->text : sc;
}

// Tokens and lookups (on the current script)
void evt_NextToken(EvtToken* t);
extern bool g_evtCacheOn;
// Builds the cache entry for pos (see evt_CachedAt).
const EvtCachedToken* evt_BuildCached(EvtScript* ts, int32_t pos);
// The cache entry for reading at pos in ts's text (built on first use); null when the cache
// is off or pos lies outside the text.
inline const EvtCachedToken* evt_CachedAt(EvtScript* ts, int32_t pos) {
  if (g_evtCacheOn && ts->tokenAt && static_cast<uint32_t>(pos) < static_cast<uint32_t>(ts->srcLen - 1))
    if (const EvtCachedToken* e = ts->tokenAt[pos]) return e;
  return evt_BuildCached(ts, pos);
}
// The side effects of reading a token of a class on the tokenizer's registers.
inline void evt_NoteToken(int32_t cls, int32_t value) {
  if (cls == TK_OPERATOR) g_evt.lastOp = value;
  else if (cls == TK_STRING) g_evt.lastOp = OP_QUOTE;
  if (cls == TK_OPERATOR || cls == TK_STRING || cls == TK_KEYWORD) g_evt.scope = nullptr;
}
constexpr uint32_t EVT_NO_LAYOUT = 0xFFFFFFFFu;  // a frame whose names are not kept
// Resolves the entry's word for the current script and keeps what it was resolved under.
void evt_ResolveCached(const EvtCachedToken* e, uint32_t layout);
// evt_NextToken from an entry that evt_CachedAt gave for the current position.
inline void evt_TokenFrom(const EvtCachedToken* e, EvtToken* t) {
  EvtScript* sc = g_evt.cur;
  sc->pos = e->end;
  t->start = e->start;
  t->text = e->text;
  int32_t cls = e->cls;
  if (cls != TK_UNKNOWN) {
    t->kind = cls;
    t->value = e->value;
    t->ref = nullptr;
    evt_NoteToken(cls, e->value);
    return;
  }
  EvtFrame* f = sc->frame;
  uint32_t layout = f ? f->layout : 0;
  if (e->gen != g_evt.nameGen || e->layout != layout || e->scope != g_evt.scope ||
      layout == EVT_NO_LAYOUT)
    evt_ResolveCached(e, layout);
  t->kind = e->rkind;
  t->value = e->rvalue;
  t->ref = e->local >= 0 ? &f->locals[e->local] : e->ref;
  if (t->kind == TK_INCLUDE) g_evt.scope = static_cast<EvtScript*>(t->ref);
}
// An "&&" or "||" ahead of p, before "(", ")", ";", "{", ",", an unmatched "]" and the
// bound (none: -1); bracketed indexes are looked past. -1 when none.
int32_t evt_LookAhead(const char* src, int32_t p, int32_t bound);
// The "&&" / "||" ahead of the entry's position within the bound, as the evaluator looks.
inline int32_t evt_CachedLookAhead(EvtScript* ts, const EvtCachedToken* ce, int32_t bound) {
  EvtCachedToken* e = const_cast<EvtCachedToken*>(ce);
  if (e->la == -2) e->la = evt_LookAhead(ts->src, e->p, -1);
  // The search stops at the bound: a find at or beyond it is none.
  return e->la >= 0 && (bound < 0 || e->la < bound) ? e->la : -1;
}
// evt_SkipStatement of ts's text from pos, through the cache when it is on.
int32_t evt_SkipFrom(EvtScript* ts, int32_t pos);
// Keyword the raw word at pos begins with (0 when it is no such word), through the cache.
int32_t evt_RawKeywordAt(EvtScript* ts, int32_t pos);
void evt_FreeTokenCache(EvtScript* sc);
// Layout id of a frame's locals after one more local of the name; 0 is no locals.
uint32_t evt_LayoutAfter(uint32_t layout, const char* name);
void evt_ClearLayouts();
inline void evt_NamesChanged() { g_evt.nameGen++; }
EvtSymbol* evt_FindVariable(EvtScript* sc, const char* name);
EvtFunction* evt_FindFunction(EvtScript* sc, const char* name);
EvtScript* evt_FindInclude(EvtScript* sc, const char* name);
int32_t evt_TypeWord(const char* word);
inline int32_t evt_ElementSize(int32_t type) {
  switch (type) {
    case EVT_INT: return 4;
    case EVT_BYTE: return 1;
    case EVT_STRING: return EVT_STRING_SIZE;
    case EVT_FLOAT: return 4;
    default: return 0;
  }
}
// End of the raw token at pos (no lookups); *start its first character, *op its operator
// number or 0 for a word; -1 at the end of the text.
int32_t evt_RawToken(const char* src, int32_t pos, int32_t* start, int32_t* op);
// Offset of the last character of the statement (or braced block) at pos; -1 when it has
// no end.
int32_t evt_SkipStatement(const char* src, int32_t pos);
int32_t evt_MatchParen(const char* src, int32_t pos);  // pos just after a "("; offset after ")"

// Evaluation and statements
int32_t evt_Evaluate(int32_t bound);
void evt_ExecStep(EvtScript* sc);
void evt_EnterFunction(EvtScript* sc, EvtFunction* fn, bool fromText);
int32_t evt_LeaveFunction(EvtScript* sc);
EvtSymbol* evt_NewLocal(EvtScript* sc, const char* name, int32_t type, int32_t count);
void evt_CloseSingleLevels();   // a ";" ended a statement
// The current script is still the one that began and runs.
inline bool evt_Alive() {
  EvtScript* sc = g_evt.cur;
  return sc && sc->serial == g_evt.curSerial && sc->id > 0 && (sc->flags & EVT_RUNNING);
}
void evt_StopCurrent();
int32_t evt_CallCommand(EvtCommand* cmd);
void evt_ResumeCommand(EvtScript* sc);
void evt_FreeSaved(EvtScript* sc);
void evt_FreeTables(EvtScript* sc);  // globals, functions and includes
void evt_CopyText(char* dst, const char* src, size_t size);
void evt_Include(EvtScript* sc, bool atCompile, bool* failed);
void evt_ClearCommands();
void evt_SetSleepHandler(EvtHandler h);  // the one command that waits in every step mode
void evt_ClearImports();

// evt_NextToken with the cached entry taken inline where there is one.
inline void evt_Next(EvtToken* t) {
  EvtScript* sc = g_evt.cur;
  EvtScript* ts = evt_TextOf(sc);
  if (ts->tokenAt && g_evtCacheOn && static_cast<uint32_t>(sc->pos) < static_cast<uint32_t>(ts->srcLen - 1))
    if (const EvtCachedToken* e = ts->tokenAt[sc->pos]) {
      evt_TokenFrom(e, t);
      return;
    }
  evt_NextToken(t);
}
