// Runs one of the bench's loops through Lua 5.4 as a process of its own.
#include <cstdlib>

#include "bench/script/loop_lua.h"

int main(int argc, char** argv) {
  int i = argc > 1 ? std::atoi(argv[1]) : 0;
  if (i < 0 || i > 2) return 2;
  return loops::runLua(loops::kLoops[i]) < 0 ? 1 : 0;
}
