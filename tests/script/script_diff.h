// Built into script_diff_tests only: every TEST_F of the script suites runs twice, with the
// token cache on and then off, and the two runs must agree on what the scripts did: each
// step's slot state (position, flags, step mode, wait, frames, variables), every error with
// its line, the messages, the script log and the statement count.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/evt_internal.h"

namespace scriptdiff {

inline std::vector<std::string>* g_trace = nullptr;
inline int32_t g_seenErrors = 0;
inline bool g_values = true;  // compare the scripts' values too

inline uint64_t mix(uint64_t h, const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// A string's value in an expression is its address: an int holding one may differ between
// runs, so such a word counts only as "a reference".
// Handles (a generation above an index) follow the handle table's history, which moves on
// each time the interpreter is closed: of a word that may be one, the index part counts.
inline int32_t comparable(int32_t v) { return v >= 0x10000 ? 0x40000000 | (v & 0xFFFF) : v; }

inline bool isReference(const EvtScript* sc, uint32_t v) {
  auto within = [v](const void* p, size_t n) {
    uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return v - a < n;
  };
  if (v == 1 || within(g_evt.reg, sizeof g_evt.reg)) return true;
  for (const EvtScript* s : {sc, static_cast<const EvtScript*>(nullptr)}) {
    if (!s) break;
    for (int32_t i = 0; i < s->varCount; i++)
      if (s->vars[i].type == EVT_STRING &&
          within(s->vars[i].storage, static_cast<size_t>(s->vars[i].count) * EVT_STRING_SIZE))
        return true;
    for (const EvtScript* inc : s->includes)
      if (inc)
        for (int32_t i = 0; i < inc->varCount; i++)
          if (inc->vars[i].type == EVT_STRING &&
              within(inc->vars[i].storage, static_cast<size_t>(inc->vars[i].count) * EVT_STRING_SIZE))
            return true;
    if (s->stack && within(s->stack, EVT_STACK_SIZE)) return true;
  }
  for (int32_t i = 0; i < g_evt.importCount; i++)
    if (g_evt.imports[i]->type == EVT_STRING && within(g_evt.imports[i]->storage, EVT_STRING_SIZE))
      return true;
  return false;
}

inline uint64_t words(const EvtScript* sc, uint64_t h, const EvtSymbol& s) {
  if (s.type == EVT_INT) {
    for (int32_t k = 0; k < s.count; k++) {
      int32_t v;
      std::memcpy(&v, static_cast<const char*>(s.storage) + 4 * k, 4);
      v = isReference(sc, static_cast<uint32_t>(v)) ? 0x7EF0EF0E : comparable(v);
      h = mix(h, &v, 4);
    }
    return h;
  }
  return mix(h, s.storage, static_cast<size_t>(s.count) * evt_ElementSize(s.type));
}

inline void errorsSince() {
  int32_t fresh = g_evt.errorCount - g_seenErrors;
  if (fresh > 31) fresh = 31;
  for (int32_t back = fresh - 1; back >= 0; back--) {
    std::string text = evt_ErrorText(back);
    size_t at = text.find("Invalid handle: ");
    if (at != std::string::npos) {
      at += 16;
      text = text.substr(0, at) + std::to_string(comparable(std::atoi(text.c_str() + at)));
    }
    g_trace->push_back("error " + std::to_string(evt_ErrorLineNumber(back)) + ": " + text);
  }
  g_seenErrors = g_evt.errorCount;
}

inline void observe(const EvtScript* sc) {
  if (!g_trace) return;
  errorsSince();
  uint64_t h = 1469598103934665603ull;
  for (int32_t i = 0; i < sc->varCount && g_values; i++) h = words(sc, h, sc->vars[i]);
  if (sc->frame && g_values)
    for (const EvtSymbol& l : sc->frame->locals)
      if (l.name[0]) h = words(sc, mix(h, l.name, std::strlen(l.name)), l);
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "step slot %d id %d pos %d flags %u mode %d yield %d pending %s frame %d "
                "nesting %d top %d statements %lld state %016llx",
                static_cast<int>(sc - evt_ScriptSlot(0)), sc->id, sc->pos, sc->flags, sc->stepMode,
                sc->yield != nullptr, sc->pending ? sc->pending->name : "-",
                sc->frame ? static_cast<int>(sc->frame - sc->frames) : -1,
                sc->frame ? sc->frame->nesting : -1, sc->stackTop,
                static_cast<long long>(evt_StatementCount()), static_cast<unsigned long long>(h));
  g_trace->push_back(buf);
}

// Tests whose values follow the real clock (a timer thread): their steps, errors and
// messages are compared, the values not.
inline bool clockBound(const char* name) { return std::strcmp(name, "GetTimeUsesTheTimeBasePeriod") == 0; }

template <class T>
void run(const char* name) {
  g_values = !clockBound(name);
  std::vector<std::string> traces[2];
  for (int pass = 0; pass < 2; pass++) {
    evt_SetTokenCache(pass == 0);
    g_trace = &traces[pass];
    g_seenErrors = 0;
    evt_SetStepObserver(observe);
    {
      T test;
      test.up();
      test.Body();
      errorsSince();
      for (const auto& m : ScriptTest::messages) g_trace->push_back("message " + m);
      for (const auto& m : ScriptTest::scriptLog) g_trace->push_back("log " + m);
      std::string values = "statements " + std::to_string(evt_StatementCount());
      if (g_values)
        for (int32_t v : ScriptTest::r) values += " " + std::to_string(comparable(v));
      g_trace->push_back(values + " rs " + ScriptTest::rs);
      test.down();
    }
    evt_SetStepObserver(nullptr);
    g_trace = nullptr;
  }
  evt_SetTokenCache(true);
  const auto &on = traces[0], &off = traces[1];
  size_t n = std::min(on.size(), off.size());
  for (size_t i = 0; i < n; i++)
    if (on[i] != off[i]) {
      ADD_FAILURE() << "entry " << i << " differs\n  cache on:  " << on[i] << "\n  cache off: " << off[i];
      return;
    }
  if (on.size() != off.size())
    ADD_FAILURE() << "cache on gave " << on.size() << " entries, off " << off.size() << "; next: "
                  << (on.size() > n ? on[n] : off[n]);
  EXPECT_GT(on.size(), 0u);
}

}  // namespace scriptdiff

#undef TEST_F
#define TEST_F(fixture, name)                                   \
  class fixture##_##name##_Diff : public fixture {              \
   public:                                                      \
    void Body();                                                \
    void up() { this->SetUp(); }                                \
    void down() { this->TearDown(); }                           \
                                                                \
   private:                                                     \
    void TestBody() override {}                                 \
  };                                                            \
  TEST(fixture##CacheOnOff, name) { scriptdiff::run<fixture##_##name##_Diff>(#name); } \
  void fixture##_##name##_Diff::Body()
