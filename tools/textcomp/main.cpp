// textcomp [--headers DIR] <definition.def> <language> <output folder>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/textcomp/textcomp.h"

int main(int argc, char** argv) {
    std::string headers;
    int a = 1;
    // The option counts only as the first argument and with a value after it; a then points at the
    // definition.
    if (a + 1 < argc && strcmp(argv[a], "--headers") == 0) {
        headers = argv[a + 1];
        a += 2;
    }
    if (argc - a != 3) {
        fprintf(stderr, "usage: textcomp [--headers DIR] <definition.def> <language> <output folder>\n");
        return 2;
    }
    std::string error;
    // Exit status 1 means a failed compile, 2 a wrong command line.
    if (!tc_Compile(argv[a], argv[a + 1], argv[a + 2], headers, &error)) {
        fprintf(stderr, "textcomp: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
