// The three loops the script bench sets against Lua 5.4, and the native command they share.
#pragma once
#include <time.h>

#include <cstdint>
#include <cstring>

#include "script/evt.h"

namespace loops {

constexpr int kRounds = 1000000;

// The Lua side is written as Lua is: locals, and the library function held in one.
struct Loop {
  const char* name;
  const char* script;
  const char* lua;
};

const Loop kLoops[] = {
    {"counting",
     "int i;\nvoid main() { #multistep while (i < 1000000) { i++; } }\n",
     "local i = 0 while i < 1000000 do i = i + 1 end"},
    {"function call",
     "int i; int s;\nvoid add(int x) { s = s + x; }\n"
     "void main() { #multistep while (i < 1000000) { add(i); i++; } }\n",
     "local i, s = 0, 0 local function add(x) s = s + x end while i < 1000000 do add(i) i = i + 1 end"},
    {"string building",
     "int i; int n;\nvoid main() { #multistep while (i < 1000000) { n = Append(\"ab\", i); i++; } }\n",
     "local append = append local i, n = 0, 0 while i < 1000000 do n = append(\"ab\", i) i = i + 1 end"},
};

// The text the native command builds: it starts again when full.
inline char g_built[EVT_STRING_SIZE];
inline size_t g_len = 0;
inline int32_t append(const char* s, int32_t round) {
  size_t n = std::strlen(s);
  if (g_len + n + 1 > sizeof g_built) g_len = 0;
  std::memcpy(g_built + g_len, s, n + 1);
  g_len += n;
  return static_cast<int32_t>(g_len) + (round & 1);
}
// The thread's CPU time in seconds: a loaded machine's waits are not counted.
inline double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace loops
