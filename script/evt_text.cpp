// Preparing script texts, cutting them into tokens, and the token cache that keeps what
// reading at a text position gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "script/evt.h"
#include "script/evt_internal.h"

namespace {

// Turns script text into tokens. evt_Preprocess first blanks block comments and line breaks and
// squeezes spaces, which gives the text that positions refer to. From there scan cuts a token by
// its characters alone, and resolve gives a plain word its meaning from the names known at that
// moment. evt_BuildCached keeps the first step per position, evt_ResolveCached stores the second
// with the conditions it was found under, and evt_NextToken joins them and moves the script's
// position on. The raw walkers further down skip statements without looking up any name.
const char* const kOps[OP_COUNT] = {nullptr, "==", "=",  "++", "+",  "--", "-",  "!=", "{", "}",
                                    ";",     ",",  "(",  ")",  "\"", "//", "<=", "<",  ">=", ">",
                                    "/",     "*",  "||", "&&", "|",  "&",  " ",  "[",  "]",  "."};

struct Keyword {
  const char* text;
  int32_t len;
};
// The index is the keyword number that keywordOf returns, so the order has to agree with the KW_
// constants; entry 0 stands for no keyword.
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
  // The first match wins, so in kOps a two-character operator has to stand before the single
  // character it begins with: with "=" ahead of "==", the text "==" would be read as two
  // assignments. Reading p[1] is in bounds because p[0] has already matched a character other than
  // the terminator.
  for (int32_t i = 1; i < OP_COUNT; i++) {
    const char* o = kOps[i];
    if (p[0] == o[0] && (o[1] == 0 || p[1] == o[1])) return i;
  }
  return 0;
}

int32_t keywordOf(const char* word) {
  char c = word[0];
  // A word that begins with none of these five characters cannot be a keyword, so the table is not
  // searched. A new keyword with another first letter has to be added here too.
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
    // A dot ends a word unless a digit stands right before it. So "12.5" stays one word and can
    // become a float, while "inc.name" is cut after "inc".
    if (isOpChar(c) && !(c == '.' && p > start && isDigit(src[p - 1]))) break;
    p++;
  }
  return p;
}

// Names are significant to 31 characters.
void nameKey(char* key, const char* name) { evt_CopyText(key, name, EVT_NAME_SIZE); }

}  // namespace

// Copies at most size - 1 characters and terminates the result, also when the source is cut or
// null. Size has to be at least 1, as the terminator is written in any case.
void evt_CopyText(char* dst, const char* src, size_t size) {
  size_t n = 0;
  if (src)
    while (n + 1 < size && src[n]) {
      dst[n] = src[n];
      n++;
    }
  dst[n] = 0;
}

// Works in place on out, which needs room for the raw text and its terminator. The first pass
// replaces characters one for one, so the line starts it gathers remain valid offsets; the second
// closes the gaps and moves those starts along. Returns the new length, and a line count of -1
// when the table was too small.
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
  // Runs through the terminator, so that it is copied and a line start at the very end is moved as
  // well. For "a", two line breaks and "b", the starts 0, 2, 3 become 0, 1, 2 and the text becomes
  // "a b". Writing never overtakes reading, since j is at most i. Quotes are not looked at, so
  // spaces in string literals collapse too.
  for (int32_t i = 0; i <= len; i++) {
    char c = out[i];
    bool keep = !(c == ' ' && prev == ' ');
    prev = c;
    if (keep) lastKept = j;
    while (li < n && lines[li] <= i) lines[li++] = lastKept;
    if (keep) out[j++] = c;
  }
  if (lineCount) *lineCount = overflow ? -1 : n;
  // The terminator was counted in j, hence the minus one.
  return j - 1;
}

// Gives the type constant of a type word, or 0 for another word; "byte" and "char" are the same
// type. The switch on the first letter leaves at most one comparison per word.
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


// Searches from the inside out: locals of the running script's frame, variables of sc, then
// imported ones, so a local hides a script variable of the same name. The locals come from
// g_evt.cur, whatever script is passed in. The pointer refers to the live symbol, not a copy.
EvtSymbol* evt_FindVariable(EvtScript* sc, const char* name) {
  char key[EVT_NAME_SIZE];
  nameKey(key, name);
  EvtScript* cur = g_evt.cur;
  if (cur && cur->frame) {
    // A slot with an empty name is free and must not match.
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

// Unlike variables and functions, an include is compared by its full name, without the cut to
// EVT_NAME_SIZE. Empty slots in the list are passed over.
EvtScript* evt_FindInclude(EvtScript* sc, const char* name) {
  if (!sc) return nullptr;
  for (auto* inc : sc->includes)
    if (inc && std::strcmp(inc->name, name) == 0) return inc;
  return nullptr;
}

namespace {

// What reading at a position gives, from the text alone.
struct Scan {
  // value holds the keyword or operator number, the integer, or the bits of a float, depending on
  // cls. start is where the token begins, p the first character that is not a space, and end the
  // position to read from next.
  int32_t cls, value, start, p, end;
  char text[EVT_STRING_SIZE];
};

// pos lies inside the text (below its length).
void scan(const char* src, int32_t pos, Scan* s) {
  s->value = 0;
  s->text[0] = 0;
  s->start = pos;
  int32_t p = pos;
  while (src[p] == ' ') p++;
  s->p = p;
  s->end = pos;
  // The last character before the terminator already counts as the end. The position does not move
  // here, so reading again gives the end again.
  if (src[pos] == 0 || src[pos + 1] == 0) {
    s->cls = TK_END;
    return;
  }
  pos = p;
  s->start = pos;
  if (src[pos] == 0) {
    s->end = pos;
    s->cls = TK_END;
    return;
  }
  int32_t op = 0, end;
  if (isOpChar(static_cast<unsigned char>(src[pos]))) {
    op = opAt(src + pos);
    // An operator character that is no operator by itself, such as a lone "!", still takes up one
    // character, so reading always moves forward.
    end = pos + (op ? static_cast<int32_t>(std::strlen(kOps[op])) : 1);
  } else {
    end = wordEnd(src, pos);
  }
  evt_CopyText(s->text, src + pos,
               std::min<size_t>(sizeof s->text, static_cast<size_t>(end - pos) + 1));
  s->end = end;
  if (!op) {
    if (int32_t kw = keywordOf(s->text)) {
      s->cls = TK_KEYWORD;
      s->value = kw;
      return;
    }
  }
  if (op) {
    if (op == OP_QUOTE) {
      // The token's text is what stands between the quotes, cut to the buffer if needed, but end
      // is taken from the source and so lies behind the closing quote even then. An unclosed
      // string runs to the end of the text.
      int32_t q = end;
      while (src[q] && src[q] != '"') q++;
      evt_CopyText(s->text, src + end,
                   std::min<size_t>(sizeof s->text, static_cast<size_t>(q - end) + 1));
      s->end = src[q] ? q + 1 : q;
      s->cls = TK_STRING;
      return;
    }
    s->cls = TK_OPERATOR;
    s->value = op;
    return;
  }
  if (isDigit(s->text[0])) {
    if (std::strchr(s->text, '.')) {
      float f = std::strtof(s->text, nullptr);
      // The float travels as its bit pattern in the integer field, so it has to be copied back out
      // as bits, not converted.
      std::memcpy(&s->value, &f, 4);
      s->cls = TK_FLOAT;
    } else {
      // A literal is one 32-bit word: a longer one does not wrap, it stays unknown and
      // the evaluator refuses it.
      uint64_t v = 0;
      // A word as long as the buffer was cut by the copy, so its digits can't be trusted to be
      // complete.
      bool fits = static_cast<size_t>(end - pos) < sizeof s->text;
      for (const char* c = s->text; fits && isDigit(*c); c++) {
        v = v * 10u + static_cast<uint64_t>(*c - '0');
        // Checked after each digit, so v is within 32 bits before the next multiplication and
        // cannot overflow 64. 4294967295 passes and is stored as -1; 4294967296 is refused.
        fits = v <= UINT32_MAX;
      }
      if (!fits) {
        s->cls = TK_UNKNOWN;
        return;
      }
      s->value = static_cast<int32_t>(static_cast<uint32_t>(v));
      s->cls = TK_INT;
    }
    return;
  }
  s->cls = TK_UNKNOWN;
}

// A word's meaning where it is read (the lookup order of the tokenizer).
void resolve(EvtScript* ts, const char* text, int32_t* kind, int32_t* value, void** ref) {
  *value = 0;
  *ref = nullptr;
  // After an include's name, g_evt.scope points to that script, and variables and functions are
  // looked up there. Includes themselves are still sought in ts, the script the text belongs to.
  EvtScript* scope = g_evt.scope ? g_evt.scope : ts;
  if (EvtSymbol* v = evt_FindVariable(scope, text)) {
    *kind = TK_VARIABLE;
    *ref = v;
  } else if (int32_t ty = evt_TypeWord(text)) {
    *kind = TK_TYPE;
    *value = ty;
  } else if (EvtFunction* f = evt_FindFunction(scope, text)) {
    *kind = TK_FUNCTION;
    *ref = f;
  } else if (EvtCommand* c = evt_FindCommand(text)) {
    *kind = TK_COMMAND;
    *ref = c;
  } else if (EvtScript* inc = evt_FindInclude(ts, text)) {
    *kind = TK_INCLUDE;
    *ref = inc;
  } else {
    *kind = TK_UNKNOWN;
  }
}

inline void note(int32_t cls, int32_t value) { evt_NoteToken(cls, value); }

// ---- the cache ----

constexpr int32_t kChunk = 256;          // entries per block
// A text is never split between two blocks, so this has to be at least EVT_STRING_SIZE.
constexpr int32_t kTextChunk = 4096;     // characters per text block
constexpr uint32_t kNoLayout = EVT_NO_LAYOUT;
// Beyond this many layouts new ones get kNoLayout, which bounds the table's memory.
constexpr size_t kMaxLayouts = 1 << 16;

// Layouts of locals: (layout before, name of the next local) -> id, open addressing.
struct Layout {
  uint32_t parent;
  uint32_t id;  // 0: empty
  char name[EVT_NAME_SIZE];
};
std::vector<Layout> g_layouts;
// Also the last id given out; ids start at 1 because 0 marks an empty slot.
size_t g_layoutCount = 0;
struct Memo {
  uint32_t parent;
  uint32_t id;  // 0: empty
  char name[EVT_NAME_SIZE];
};
constexpr size_t kMemo = 64;
Memo g_memo[kMemo];
uint32_t layoutAfter(uint32_t layout, const char* name);

}  // namespace

bool g_evtCacheOn = true;

// What one script's text has been read into so far. Entries, texts and expressions live in
// separately allocated blocks, so pointers to them stay valid while the vectors grow. They end
// together in evt_FreeTokenCache.
struct EvtTokenCache {
  int32_t len = 0;
  const EvtCachedToken** at = nullptr;  // per position: its entry, null not built
  std::vector<std::unique_ptr<EvtCachedToken[]>> chunks;
  int32_t count = 0;
  std::vector<std::unique_ptr<char[]>> texts;
  // Starts out as full, so the first call of keep allocates a block.
  int32_t textUsed = kTextChunk;
  std::vector<std::unique_ptr<EvtExpr>> exprs;

  const char* keep(const char* text) {
    int32_t n = static_cast<int32_t>(std::strlen(text)) + 1;
    if (textUsed + n > kTextChunk) {
      texts.emplace_back(new char[kTextChunk]);
      textUsed = 0;
    }
    char* d = texts.back().get() + textUsed;
    std::memcpy(d, text, n);
    textUsed += n;
    return d;
  }
  EvtCachedToken* entry(int32_t index) { return &chunks[index / kChunk][index % kChunk]; }
};

void evt_SetTokenCache(bool on) { g_evtCacheOn = on; }
bool evt_TokenCache() { return g_evtCacheOn; }

// The position array came from evt_Alloc and is not released by the destructor, so it has to go
// first, while the cache still holds its address. tokenAt is a second pointer to the same array
// and must be cleared with it. Token texts and kept expressions handed out earlier are invalid
// afterwards.
void evt_FreeTokenCache(EvtScript* sc) {
  if (!sc->cache) return;
  evt_Free(const_cast<EvtCachedToken**>(sc->cache->at));
  delete sc->cache;
  sc->cache = nullptr;
  sc->tokenAt = nullptr;
}

// Stores a copy owned by the script's cache; the pointer is good until that cache is freed. Null
// means there is no cache to hold it.
const EvtExpr* evt_KeepExpr(EvtScript* ts, const EvtExpr& x) {
  if (!ts->cache) return nullptr;
  ts->cache->exprs.emplace_back(new EvtExpr(x));
  return ts->cache->exprs.back().get();
}

// Gives the id of the layout reached by adding one local to a given layout. The same names added
// in the same order lead to the same id, so comparing two ids replaces comparing two lists of
// names. Once a layout is kNoLayout, what follows from it is too.
uint32_t evt_LayoutAfter(uint32_t layout, const char* name) {
  if (layout == kNoLayout) return kNoLayout;
  // A parameter's name lies at one address for every call: a small memo found by that
  // address spares the table's hash; its key is compared whole, as addresses are reused.
  size_t m = (reinterpret_cast<uintptr_t>(name) / 8 ^ layout * 40503u) % kMemo;
  Memo& memo = g_memo[m];
  if (memo.id && memo.parent == layout && std::strncmp(memo.name, name, EVT_NAME_SIZE - 1) == 0)
    return memo.id;
  uint32_t id = layoutAfter(layout, name);
  memo.parent = layout;
  memo.id = id;
  evt_CopyText(memo.name, name, sizeof memo.name);
  return id;
}

namespace {

uint32_t layoutAfter(uint32_t layout, const char* name) {
  // Zeroed so that the bytes behind the name are equal for equal names; the memcmp below compares
  // the whole array.
  Layout key{};
  key.parent = layout;
  uint32_t h = 2166136261u ^ layout;
  for (int32_t i = 0; i < EVT_NAME_SIZE - 1 && name[i]; i++) {
    key.name[i] = name[i];
    h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  }
  // The size has to be a power of two, because the mask is size - 1. Doubling keeps it so.
  if (g_layouts.empty()) g_layouts.resize(1024);
  size_t mask = g_layouts.size() - 1;
  // Linear probing; it ends because at least half of the slots are empty.
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Layout& l = g_layouts[i];
    if (!l.id) break;
    if (l.parent == layout && std::memcmp(l.name, key.name, sizeof key.name) == 0) return l.id;
  }
  // Stands after the search, so layouts already known are still found when the limit is reached.
  if (g_layoutCount >= kMaxLayouts) return kNoLayout;
  // With 1024 slots, the 512th layout still fits and the 513th doubles the table first.
  if ((g_layoutCount + 1) * 2 > g_layouts.size()) {  // grow at half full
    std::vector<Layout> old(g_layouts.size() * 2);
    old.swap(g_layouts);
    size_t m = g_layouts.size() - 1;
    for (const Layout& l : old) {
      if (!l.id) continue;
      // Has to give the same hash as the one above, or moved entries would no longer be found.
      uint32_t lh = 2166136261u ^ l.parent;
      for (int32_t i = 0; i < EVT_NAME_SIZE && l.name[i]; i++)
        lh = (lh ^ static_cast<unsigned char>(l.name[i])) * 16777619u;
      size_t k = lh & m;
      while (g_layouts[k].id) k = (k + 1) & m;
      g_layouts[k] = l;
    }
    mask = m;
  }
  // Probed again from the start, as growing moves entries and changes the mask.
  size_t i = h & mask;
  while (g_layouts[i].id) i = (i + 1) & mask;
  key.id = static_cast<uint32_t>(++g_layoutCount);
  g_layouts[i] = key;
  return key.id;
}

}  // namespace

// The memo has to be emptied with the table, or it would go on giving ids that no longer exist
// there. Numbering starts over, so an id kept from before may then stand for another layout.
void evt_ClearLayouts() {
  g_layouts.clear();
  g_layoutCount = 0;
  for (Memo& m : g_memo) m = Memo{};
}

// Scans a position once and gives the same entry from then on. Null comes back when caching is
// off, there is no text, the position is outside it or memory ran out; callers then have to read
// the text themselves.
const EvtCachedToken* evt_BuildCached(EvtScript* ts, int32_t pos) {
  if (!g_evtCacheOn || !ts->src || pos < 0 || pos >= ts->srcLen - 1) return nullptr;
  EvtTokenCache* c = ts->cache;
  if (!c) {
    auto** at = static_cast<const EvtCachedToken**>(
        evt_Alloc(sizeof(EvtCachedToken*) * ts->srcLen, "evt:tokencache"));
    if (!at) return nullptr;
    c = new EvtTokenCache;
    c->len = ts->srcLen;
    c->at = at;
    ts->cache = c;
    ts->tokenAt = at;
  }
  // The array is read here without having been filled first, so it relies on evt_Alloc giving
  // zeroed memory.
  if (const EvtCachedToken* e = c->at[pos]) return e;
  Scan s;
  scan(ts->src, pos, &s);
  // Entry 256 opens the second block at its slot 0.
  if (c->count % kChunk == 0) c->chunks.emplace_back(new EvtCachedToken[kChunk]);
  EvtCachedToken* e = c->entry(c->count++);
  c->at[pos] = e;
  const char* src = ts->src;
  e->start = s.start;
  e->p = s.p;
  e->end = s.end;
  e->cls = static_cast<int16_t>(s.cls);
  int32_t p = s.p;
  // Set when one of the first two characters after the spaces is "&" or "|". The test of src[p]
  // keeps the look at the next character inside the text.
  e->andOr = src[p] == '&' || src[p] == '|' || (src[p] && (src[p + 1] == '&' || src[p + 1] == '|'));
  // Marks "not worked out yet". The value must differ from a real answer: 0 already means no
  // keyword, and skip begins at -3 because -1 is a failed skip.
  e->rawKw = -1;
  e->value = s.value;
  e->la = -2;
  e->skip = -3;
  e->text = c->keep(s.text);
  e->gen = 0;
  e->layout = kNoLayout;
  e->scope = nullptr;
  e->rkind = TK_UNKNOWN;
  e->rvalue = 0;
  e->local = -1;
  e->ref = nullptr;
  e->expr = nullptr;
  return e;
}

// Stores what a word means now, together with the name generation, layout and scope that the
// answer depends on. Needs a running script. The entry is const to its readers, but its memory is
// not, so the cast is allowed.
void evt_ResolveCached(const EvtCachedToken* ce, uint32_t layout) {
  EvtCachedToken* e = const_cast<EvtCachedToken*>(ce);
  EvtScript* sc = g_evt.cur;
  EvtFrame* f = sc->frame;
  int32_t kind, value;
  void* ref;
  resolve(evt_TextOf(sc), e->text, &kind, &value, &ref);
  e->gen = g_evt.nameGen;
  e->layout = layout;
  e->scope = g_evt.scope;
  e->rkind = kind;
  e->rvalue = value;
  e->ref = ref;
  e->local = -1;
  // For a local the slot number is kept as well, since the pointer belongs to this one frame. A
  // reference to locals + 3 gives 3; anything outside the array leaves -1.
  if (kind == TK_VARIABLE && f && ref >= static_cast<void*>(f->locals) &&
      ref < static_cast<void*>(f->locals + EVT_MAX_LOCALS))
    e->local = static_cast<int32_t>(static_cast<EvtSymbol*>(ref) - f->locals);
}

// Reads the token at the running script's position. An existing entry is used first, then one is
// built, and only without an entry is the text scanned directly. At the end of the text the
// position stays where it is.
void evt_NextToken(EvtToken* t) {
  EvtScript* sc = g_evt.cur;
  if (sc) {
    EvtScript* ts = evt_TextOf(sc);
    // As unsigned, a negative position becomes very large, so one comparison checks both bounds.
    if (ts->tokenAt && g_evtCacheOn && static_cast<uint32_t>(sc->pos) < static_cast<uint32_t>(ts->srcLen - 1))
      if (const EvtCachedToken* e = ts->tokenAt[sc->pos]) {
        evt_TokenFrom(e, t);
        return;
      }
  }
  t->value = 0;
  t->ref = nullptr;
  t->text = t->buf;
  t->buf[0] = 0;
  EvtScript* ts = sc ? evt_TextOf(sc) : nullptr;
  if (!sc || !ts->src || sc->pos < 0 || sc->pos >= ts->srcLen - 1) {
    t->kind = TK_END;
    t->start = sc ? sc->pos : 0;
    return;
  }
  if (const EvtCachedToken* e = evt_CachedAt(ts, sc->pos)) {
    evt_TokenFrom(e, t);
    return;
  }
  Scan s;
  scan(ts->src, sc->pos, &s);
  sc->pos = s.end;
  t->start = s.start;
  evt_CopyText(t->buf, s.text, sizeof t->buf);
  // Anything but a plain word is complete after scan and needs no lookup.
  if (s.cls != TK_UNKNOWN) {
    t->kind = s.cls;
    t->value = s.value;
    note(s.cls, s.value);
    return;
  }
  resolve(ts, t->buf, &t->kind, &t->value, &t->ref);
  // Words read after this are looked up in the included script, through resolve.
  if (t->kind == TK_INCLUDE) g_evt.scope = static_cast<EvtScript*>(t->ref);
}

// Finds the next "&&" or "||" of the current expression, without cutting tokens. It gives up at a
// parenthesis, ";", "{", a comma outside brackets, or bound, where a negative bound means none. In
// "a[i&&j] || b" the first pair lies in brackets, so the answer is 8.
int32_t evt_LookAhead(const char* src, int32_t p, int32_t bound) {
  int32_t brackets = 0;
  for (; src[p]; p++) {
    if (bound >= 0 && p >= bound) return -1;
    char c = src[p];
    if (c == '(' || c == ')' || c == ';' || c == '{') return -1;
    if (c == '[') brackets++;
    // A "]" without its "[" closes an index that was opened before p, so the expression ends here.
    if (c == ']' && --brackets < 0) return -1;
    if (c == ',' && brackets == 0) return -1;
    if (brackets == 0 && ((c == '&' && src[p + 1] == '&') || (c == '|' && src[p + 1] == '|')))
      return p;
  }
  return -1;
}


// Gives the end of the next token, its start and its operator number, with 0 for a word, and
// copies no text. The result is -1 at the end of the text.
int32_t evt_RawToken(const char* src, int32_t pos, int32_t* start, int32_t* op) {
  while (src[pos] == ' ') pos++;
  *start = pos;
  *op = 0;
  if (src[pos] == 0) return -1;
  if (isOpChar(static_cast<unsigned char>(src[pos]))) {
    int32_t o = opAt(src + pos);
    *op = o ? o : -1;  // -1: a lone operator character such as "!"
    // A string is passed over as one token, so braces, parentheses and semicolons inside it do not
    // count for the walkers.
    if (o == OP_QUOTE) {
      int32_t q = pos + 1;
      while (src[q] && src[q] != '"') q++;
      return src[q] ? q + 1 : q;
    }
    return pos + (o ? static_cast<int32_t>(std::strlen(kOps[o])) : 1);
  }
  return wordEnd(src, pos);
}

// pos lies just behind the opening parenthesis, hence the depth of 1. Returns the position behind
// the matching one, or -1 if the text ends first: "a(b))c" from 0 gives 5.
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
  // The longest keyword has 11 characters, so the cut to 15 loses nothing that matters.
  int32_t n = std::min<int32_t>(e - s, 15);
  std::memcpy(w, src + s, n);
  w[n] = 0;
  return keywordOf(w);
}

// Heads still open around the statement being skipped: an if may take an else.
struct SkipHead {
  bool isIf;
};

// Returns the position of the statement's last character, its ";" or "}", so reading goes on one
// further; -1 means the text ended or a head had no parenthesis.
int32_t skipStatement(const char* src, int32_t pos) {
  // Walked without recursion: heads of any depth (if, while, else) before one body.
  std::vector<SkipHead> heads;
  while (true) {
    int32_t s, op;
    int32_t e = evt_RawToken(src, pos, &s, &op);
    if (e < 0) return -1;
    int32_t last = -1;
    if (op == OP_LBRACE) {
      int32_t braces = 1;
      while (last < 0) {
        int32_t s2, op2;
        int32_t e2 = evt_RawToken(src, e, &s2, &op2);
        if (e2 < 0) return -1;
        if (op2 == OP_LBRACE) braces++;
        // Takes the start of the brace, as last names the closing character itself.
        if (op2 == OP_RBRACE && --braces == 0) last = s2;
        e = e2;
      }
    } else {
      const int32_t kw = op == 0 ? rawKeyword(src, s, e) : 0;
      if (kw == KW_IF || kw == KW_WHILE) {
        int32_t s2, op2;
        int32_t e2 = evt_RawToken(src, e, &s2, &op2);
        if (e2 < 0 || op2 != OP_LPAREN) return -1;
        pos = evt_MatchParen(src, e2);
        if (pos < 0) return -1;
        heads.push_back({kw == KW_IF});
        continue;
      }
      if (kw == KW_ELSE) {
        heads.push_back({false});
        pos = e;
        continue;
      }
      // One statement: through its ";".
      while (op != OP_SEMI) {
        e = evt_RawToken(src, e, &s, &op);
        if (e < 0) return -1;
      }
      last = s;
    }
    // The body ended: the heads around it end too, unless an if takes an else.
    bool elseFollows = false;
    // In "if(a) if(b) x; else y;" the body x ends at 13. The inner if is popped and takes the
    // else, the outer one stays open, and the loop reads y. Its ";" at 21 then closes the else and
    // the outer if, and 21 is returned.
    while (!heads.empty() && !elseFollows) {
      const SkipHead h = heads.back();
      heads.pop_back();
      if (!h.isIf) continue;
      int32_t s3, op3;
      int32_t e3 = evt_RawToken(src, last + 1, &s3, &op3);
      if (e3 >= 0 && op3 == 0 && rawKeyword(src, s3, e3) == KW_ELSE) {
        // The else replaces its if on the stack and takes no further else itself.
        heads.push_back({false});
        pos = e3;
        elseFollows = true;
      }
    }
    if (!elseFollows) return last;
  }
}

}  // namespace

int32_t evt_SkipStatement(const char* src, int32_t pos) { return skipStatement(src, pos); }

// The distance is worked out once per position and kept in the entry, so a loop that skips the
// same body again does not walk it again. Without an entry it is worked out at each call.
int32_t evt_SkipFrom(EvtScript* ts, int32_t pos) {
  EvtCachedToken* e = const_cast<EvtCachedToken*>(evt_CachedAt(ts, pos));
  if (!e) return evt_SkipStatement(ts->src, pos);
  if (e->skip == -3) e->skip = evt_SkipStatement(ts->src, pos);
  return e->skip;
}

int32_t evt_RawKeywordAt(EvtScript* ts, int32_t pos) {
  auto raw = [&] {
    int32_t s, op;
    int32_t e = evt_RawToken(ts->src, pos, &s, &op);
    return e >= 0 && op == 0 ? rawKeyword(ts->src, s, e) : 0;
  };
  EvtCachedToken* e = const_cast<EvtCachedToken*>(evt_CachedAt(ts, pos));
  if (!e) return raw();
  // Keyword numbers go up to 8 and fit the small field; 0 is stored too, so a position without a
  // keyword is also read once.
  if (e->rawKw < 0) e->rawKw = static_cast<int8_t>(raw());
  return e->rawKw;
}
