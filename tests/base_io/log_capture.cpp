/*
 * Runs the error handler with its files in a folder of this process and gives tests the log text
 * that is new since they last asked. A global environment sets up the memory table and then the
 * handler before the first test. The read position g_seen is shared, so text taken by logcap_Take
 * or logcap_Has is not seen again by either.
 */
#include "tests/base_io/log_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "base/memory.h"
#include "platform/paths.h"

namespace {
bool g_open = false;
long g_seen = 0;
std::string g_dir;
void onExit() {}
}  // namespace

const std::string& logcap_Dir() {
    if (g_dir.empty()) {
        g_dir = ::testing::TempDir() + "base_io_" + std::to_string(getpid()) + "/";
        path_MakeDir(g_dir.c_str());
    }
    return g_dir;
}

void logcap_Open() {
    if (g_open) return;
    // Must come before err_Open, so that the log lands where logcap_Take reads it.
    path_SetProgramDir(logcap_Dir().c_str());
    err_Open(onExit, nullptr, nullptr, ERR_FILES);
    g_open = true;
    logcap_Take();
}

std::string logcap_Take() {
    std::string text;
    FILE* f = fopen((logcap_Dir() + "_error.log").c_str(), "rb");
    if (!f) return text;
    fseek(f, 0, SEEK_END);
    long end = ftell(f);
    // A log shorter than the last position was started anew, so it is read from its beginning.
    if (end < g_seen) g_seen = 0;
    fseek(f, g_seen, SEEK_SET);
    text.resize(size_t(end - g_seen));
    size_t got = fread(text.data(), 1, text.size(), f);
    text.resize(got);
    fclose(f);
    g_seen = end;
    return text;
}

bool logcap_Has(const char* text) { return logcap_Take().find(text) != std::string::npos; }

namespace {
// Memory table and error handler, once for the whole test program.
struct BaseEnv : ::testing::Environment {
    void SetUp() override {
        m_Init(48000);
        logcap_Open();
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new BaseEnv);
}  // namespace

std::string logcap_FreshDir(const char* name) {
    std::string dir = logcap_Dir() + name;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) return dir + "/";
    path_MakeDir(dir.c_str());
    return dir + "/";
}
