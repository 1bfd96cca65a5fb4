// Preparing script texts and cutting them into tokens.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "script/evt.h"
#include "script/evt_internal.h"

namespace {

const char* const kOps[OP_COUNT] = {nullptr, "==", "=",  "++", "+",  "--", "-",  "!=", "{", "}",
                                    ";",     ",",  "(",  ")",  "\"", "//", "<=", "<",  ">=", ">",
                                    "/",     "*",  "||", "&&", "|",  "&",  " ",  "[",  "]",  "."};

struct Keyword {
  const char* text;
  int32_t len;
};
const Keyword kKeywords[9] = {{nullptr, 0},       {"while", 5},       {"if", 2},
                              {"return", 6},      {"else", 4},        {"#include", 8},
                              {"#singlestep", 11}, {"#normalstep", 11}, {"#multistep", 10}};

struct OpChars {
  bool is[256] = {};
  OpChars() {
    for (const char* p = "=+-!{};,()\"/<>*|& []."; *p; p++) is[static_cast<unsigned char>(*p)] = true;
  }
};
const OpChars kOpChars;

inline bool isOpChar(unsigned char c) { return kOpChars.is[c]; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Operator number of the text at p, 0 when none begins there.
int32_t opAt(const char* p) {
  for (int32_t i = 1; i < OP_COUNT; i++) {
    const char* o = kOps[i];
    if (p[0] == o[0] && (o[1] == 0 || p[1] == o[1])) return i;
  }
  return 0;
}

int32_t keywordOf(const char* word) {
  char c = word[0];
  if (c != 'w' && c != 'i' && c != 'r' && c != 'e' && c != '#') return 0;
  for (int32_t i = 1; i <= 8; i++)
    if (std::strncmp(word, kKeywords[i].text, kKeywords[i].len) == 0) return i;
  return 0;
}

// The word at [start, end) is one word token (not an operator).
int32_t wordEnd(const char* src, int32_t start) {
  int32_t p = start;
  while (src[p]) {
    unsigned char c = static_cast<unsigned char>(src[p]);
    if (isOpChar(c) && !(c == '.' && p > start && isDigit(src[p - 1]))) break;
    p++;
  }
  return p;
}

// Names are significant to 31 characters.
void nameKey(char* key, const char* name) { evt_CopyText(key, name, EVT_NAME_SIZE); }

}  // namespace

void evt_CopyText(char* dst, const char* src, size_t size) {
  size_t n = 0;
  if (src)
    while (n + 1 < size && src[n]) {
      dst[n] = src[n];
      n++;
    }
  dst[n] = 0;
}

int32_t evt_Preprocess(const char* raw, char* out, int32_t* lines, int32_t* lineCount) {
  // Line starts are gathered beyond the table's 2047 so that an overflow is seen.
  int32_t len = static_cast<int32_t>(std::strlen(raw));
  std::memcpy(out, raw, len + 1);
  int32_t n = 0;
  bool overflow = false;
  auto addLine = [&](int32_t off) {
    if (n < EVT_MAX_LINES) lines[n++] = off;
    else overflow = true;
  };
  addLine(0);
  for (int32_t i = 0; i < len; i++) {
    char c = out[i];
    if (c == '\n') {
      addLine(i + 1);
      out[i] = ' ';
    } else if (c == '\r' || c == 16 || c == '\t') {
      out[i] = ' ';
    } else if (c == '/' && out[i + 1] == '*') {
      const char* end = std::strstr(out + i + 2, "*/");
      if (end) {
        int32_t last = static_cast<int32_t>(end - out) + 1;
        for (int32_t k = i; k <= last; k++) out[k] = ' ';
        i = last;
      }
    }
  }
  // Collapse runs of spaces; a line start moves to the last kept character at or before it.
  int32_t j = 0, li = 0, lastKept = 0;
  char prev = 0;
  for (int32_t i = 0; i <= len; i++) {
    char c = out[i];
    bool keep = !(c == ' ' && prev == ' ');
    prev = c;
    if (keep) lastKept = j;
    while (li < n && lines[li] <= i) lines[li++] = lastKept;
    if (keep) out[j++] = c;
  }
  if (lineCount) *lineCount = overflow ? -1 : n;
  return j - 1;
}

int32_t evt_TypeWord(const char* w) {
  switch (w[0]) {
    case 'i': return std::strcmp(w, "int") == 0 ? EVT_INT : 0;
    case 'b': return std::strcmp(w, "byte") == 0 ? EVT_BYTE : 0;
    case 'c': return std::strcmp(w, "char") == 0 ? EVT_BYTE : 0;
    case 'v': return std::strcmp(w, "void") == 0 ? EVT_VOID : 0;
    case 's': return std::strcmp(w, "string") == 0 ? EVT_STRING : 0;
    case 'f': return std::strcmp(w, "float") == 0 ? EVT_FLOAT : 0;
    default: return 0;
  }
}

int32_t evt_ElementSize(int32_t type) {
  switch (type) {
    case EVT_INT: return 4;
    case EVT_BYTE: return 1;
    case EVT_STRING: return EVT_STRING_SIZE;
    case EVT_FLOAT: return 4;
    default: return 0;
  }
}

EvtSymbol* evt_FindVariable(EvtScript* sc, const char* name) {
  char key[EVT_NAME_SIZE];
  nameKey(key, name);
  EvtScript* cur = g_evt.cur;
  if (cur && cur->frame) {
    for (auto& l : cur->frame->locals)
      if (l.name[0] && std::strcmp(l.name, key) == 0) return &l;
  }
  if (sc)
    for (int32_t i = 0; i < sc->varCount; i++)
      if (std::strcmp(sc->vars[i].name, key) == 0) return &sc->vars[i];
  for (int32_t i = 0; i < g_evt.importCount; i++)
    if (std::strcmp(g_evt.imports[i]->name, key) == 0) return g_evt.imports[i];
  return nullptr;
}

EvtFunction* evt_FindFunction(EvtScript* sc, const char* name) {
  if (!sc) return nullptr;
  char key[EVT_NAME_SIZE];
  nameKey(key, name);
  for (int32_t i = 0; i < sc->functionCount; i++)
    if (std::strcmp(sc->functions[i].name, key) == 0) return &sc->functions[i];
  return nullptr;
}

EvtScript* evt_FindInclude(EvtScript* sc, const char* name) {
  if (!sc) return nullptr;
  for (auto* inc : sc->includes)
    if (inc && std::strcmp(inc->name, name) == 0) return inc;
  return nullptr;
}

void evt_NextToken(EvtToken* t) {
  EvtScript* sc = g_evt.cur;
  t->value = 0;
  t->ref = nullptr;
  t->text[0] = 0;
  EvtScript* ts = sc ? evt_TextOf(sc) : nullptr;
  if (!sc || !ts->src || sc->pos < 0 || sc->pos >= ts->srcLen - 1) {
    t->kind = TK_END;
    t->start = sc ? sc->pos : 0;
    return;
  }
  const char* src = ts->src;
  int32_t pos = sc->pos;
  t->start = pos;
  if (src[pos] == 0 || src[pos + 1] == 0) {
    t->kind = TK_END;
    return;
  }
  while (src[pos] == ' ') pos++;
  t->start = pos;
  if (src[pos] == 0) {
    sc->pos = pos;
    t->kind = TK_END;
    return;
  }
  int32_t op = 0, end;
  if (isOpChar(static_cast<unsigned char>(src[pos]))) {
    op = opAt(src + pos);
    end = pos + (op ? static_cast<int32_t>(std::strlen(kOps[op])) : 1);
  } else {
    end = wordEnd(src, pos);
  }
  evt_CopyText(t->text, src + pos,
               std::min<size_t>(sizeof t->text, static_cast<size_t>(end - pos) + 1));
  sc->pos = end;

  if (!op) {
    int32_t kw = keywordOf(t->text);
    if (kw) {
      t->kind = TK_KEYWORD;
      t->value = kw;
      g_evt.scope = nullptr;
      return;
    }
  }
  if (op) {
    g_evt.lastOp = op;
    g_evt.scope = nullptr;
    if (op == OP_QUOTE) {
      int32_t q = end;
      while (src[q] && src[q] != '"') q++;
      evt_CopyText(t->text, src + end,
                   std::min<size_t>(sizeof t->text, static_cast<size_t>(q - end) + 1));
      sc->pos = src[q] ? q + 1 : q;
      t->kind = TK_STRING;
      return;
    }
    t->kind = TK_OPERATOR;
    t->value = op;
    return;
  }
  if (isDigit(t->text[0])) {
    if (std::strchr(t->text, '.')) {
      float f = std::strtof(t->text, nullptr);
      std::memcpy(&t->value, &f, 4);
      t->kind = TK_FLOAT;
    } else {
      uint32_t v = 0;
      for (const char* p = t->text; isDigit(*p); p++) v = v * 10u + static_cast<uint32_t>(*p - '0');
      t->value = static_cast<int32_t>(v);
      t->kind = TK_INT;
    }
    return;
  }
  EvtScript* scope = g_evt.scope ? g_evt.scope : ts;
  if (EvtSymbol* v = evt_FindVariable(scope, t->text)) {
    t->kind = TK_VARIABLE;
    t->ref = v;
    return;
  }
  if (int32_t ty = evt_TypeWord(t->text)) {
    t->kind = TK_TYPE;
    t->value = ty;
    return;
  }
  if (EvtFunction* f = evt_FindFunction(scope, t->text)) {
    t->kind = TK_FUNCTION;
    t->ref = f;
    return;
  }
  if (EvtCommand* c = evt_FindCommand(t->text)) {
    t->kind = TK_COMMAND;
    t->ref = c;
    return;
  }
  if (EvtScript* inc = evt_FindInclude(ts, t->text)) {
    t->kind = TK_INCLUDE;
    t->ref = inc;
    g_evt.scope = inc;
    return;
  }
  t->kind = TK_UNKNOWN;
}

int32_t evt_RawToken(const char* src, int32_t pos, int32_t* start, int32_t* op) {
  while (src[pos] == ' ') pos++;
  *start = pos;
  *op = 0;
  if (src[pos] == 0) return -1;
  if (isOpChar(static_cast<unsigned char>(src[pos]))) {
    int32_t o = opAt(src + pos);
    *op = o ? o : -1;  // -1: a lone operator character such as "!"
    if (o == OP_QUOTE) {
      int32_t q = pos + 1;
      while (src[q] && src[q] != '"') q++;
      return src[q] ? q + 1 : q;
    }
    return pos + (o ? static_cast<int32_t>(std::strlen(kOps[o])) : 1);
  }
  return wordEnd(src, pos);
}

int32_t evt_MatchParen(const char* src, int32_t pos) {
  int32_t depth = 1, s, op;
  while (true) {
    int32_t e = evt_RawToken(src, pos, &s, &op);
    if (e < 0) return -1;
    if (op == OP_LPAREN) depth++;
    if (op == OP_RPAREN && --depth == 0) return e;
    pos = e;
  }
}

namespace {

int32_t rawKeyword(const char* src, int32_t s, int32_t e) {
  char w[16];
  int32_t n = std::min<int32_t>(e - s, 15);
  std::memcpy(w, src + s, n);
  w[n] = 0;
  return keywordOf(w);
}

int32_t skipStatement(const char* src, int32_t pos, int32_t depth) {
  if (depth > 64) return -1;
  int32_t s, op;
  int32_t e = evt_RawToken(src, pos, &s, &op);
  if (e < 0) return -1;
  if (op == OP_LBRACE) {
    int32_t braces = 1;
    while (true) {
      int32_t s2, op2;
      int32_t e2 = evt_RawToken(src, e, &s2, &op2);
      if (e2 < 0) return -1;
      if (op2 == OP_LBRACE) braces++;
      if (op2 == OP_RBRACE && --braces == 0) return s2;
      e = e2;
    }
  }
  if (op == 0) {
    int32_t kw = rawKeyword(src, s, e);
    // An if with its else-if chain is walked link by link: a chain of any length is
    // one statement at one depth.
    while (kw == KW_IF || kw == KW_WHILE) {
      int32_t s2, op2;
      int32_t e2 = evt_RawToken(src, e, &s2, &op2);
      if (e2 < 0 || op2 != OP_LPAREN) return -1;
      int32_t after = evt_MatchParen(src, e2);
      if (after < 0) return -1;
      int32_t last = skipStatement(src, after, depth + 1);
      if (last < 0 || kw != KW_IF) return last;
      int32_t s3, op3;
      int32_t e3 = evt_RawToken(src, last + 1, &s3, &op3);
      if (e3 < 0 || op3 != 0 || rawKeyword(src, s3, e3) != KW_ELSE) return last;
      int32_t s4, op4;
      int32_t e4 = evt_RawToken(src, e3, &s4, &op4);
      if (e4 >= 0 && op4 == 0 && rawKeyword(src, s4, e4) == KW_IF) {
        e = e4;  // the next link of the chain
        continue;
      }
      return skipStatement(src, e3, depth + 1);
    }
    if (kw == KW_ELSE) return skipStatement(src, e, depth + 1);
  }
  // One statement: through its ";".
  while (true) {
    if (op == OP_SEMI) return s;
    e = evt_RawToken(src, e, &s, &op);
    if (e < 0) return -1;
  }
}

}  // namespace

int32_t evt_SkipStatement(const char* src, int32_t pos) { return skipStatement(src, pos, 0); }
