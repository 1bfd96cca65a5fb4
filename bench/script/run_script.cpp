// Runs one of the bench's loops through the script interpreter as a process of its own.
#include <cstdlib>

#include "bench/script/loop_script.h"

int main(int argc, char** argv) {
  int i = argc > 1 ? std::atoi(argv[1]) : 0;
  if (i < 0 || i > 2) return 2;
  return loops::runScriptAlone(loops::kLoops[i]);
}
