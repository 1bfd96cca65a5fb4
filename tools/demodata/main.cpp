// demodata <data folder> <output folder>: writes the demo data set and its scenario saves.
#include <cstdio>

#include "base/error.h"
#include "tools/demodata/dd_generate.h"
#include "tools/demodata/dd_scenario.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demodata <data folder> <output folder>\n");
        return 2;
    }
    err_Open([] {}, nullptr, nullptr, ERR_DEBUGGER | ERR_NO_CRASH);
    std::string error;
    if (!dd_Generate(argv[1], argv[2], &error, dd_WriteScenarios)) {
        std::fprintf(stderr, "demodata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
