/*
 * These death tests crash a child process on purpose and check the log that the handler installed
 * by err_Open leaves behind. Each test passes a crashing function to crashIn through EXPECT_EXIT,
 * so the signal kills the child while the parent reads the log from the fixture's temporary
 * folder. The crashing functions are kept out of line because the tests look for their names and
 * order in the reported call chain.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/error.h"
#include "platform/paths.h"
#include "tests/support/zip_writer.h"

namespace {

volatile int g_sink = 0;
// The address 16 is what the report must show as 0x00000010. The pointer itself is volatile, so
// the compiler has to load it at run time and cannot reason about the store.
int* volatile g_bad = reinterpret_cast<int*>(16);

__attribute__((noinline)) void crashInner()
{
    *g_bad = 1;
    g_sink = g_sink + 1;
}

__attribute__((noinline)) void crashOuter()
{
    crashInner();
    // Work after the call keeps it from becoming a tail jump, which would drop crashOuter's frame
    // from the stack and from the report.
    g_sink = g_sink + 1;
}

__attribute__((noinline)) void abortOuter()
{
    std::abort();
}

void noExit() {}

void markCallback(int fd)
{
    const char text[] = "callback\r\n";
    if (fd >= 0)
        (void)!write(fd, text, sizeof text - 1);
}

class Crash : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = fixture::makeTempDir("crash");
    }
    void TearDown() override { fixture::removeTree(dir); }
    void crashIn(unsigned flags, void (*what)())
    {
        // This runs in the death test's child, so the parent keeps its working directory. Exit
        // code 3 cannot satisfy KilledBySignal, so a failed chdir fails the test.
        if (chdir(dir.c_str()) != 0)
            std::_Exit(3);
        err_Open(noExit, markCallback, nullptr, flags);
        what();
    }
    std::string report() { return fixture::readFile(dir + "/_crashdump.log"); }
};

int count(const std::string& s, const std::string& what)
{
    int n = 0;
    // Searching on from p + 1 counts overlapping matches too.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        n++;
    return n;
}

TEST_F(Crash, ReportNamesTheFaultAndTheCallChain)
{
    EXPECT_EXIT(crashIn(ERR_UNMATCHED, crashOuter), ::testing::KilledBySignal(SIGSEGV), "");
    std::string r = report();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.rfind("------------------------\r\n", 0), 0u);
    EXPECT_NE(r.find("\r\nACCESS_VIOLATION WRITE 0x00000010\r\n"), std::string::npos);
    size_t inner = r.find("\r\n(anonymous namespace)::crashInner()");
    size_t outer = r.find("\r\n(anonymous namespace)::crashOuter()");
    ASSERT_NE(inner, std::string::npos) << r;
    ASSERT_NE(outer, std::string::npos) << r;
    EXPECT_LT(inner, outer);
    EXPECT_NE(r.find("crash_test.cpp\r\n"), std::string::npos) << r;
    // With flag 16 frames off the call chain are listed too.
    EXPECT_NE(r.find("\r\n??? "), std::string::npos) << r;
    EXPECT_NE(r.find("callback\r\n"), std::string::npos);
    EXPECT_EQ(r.back(), '\0');
    EXPECT_EQ(count(r, std::string(1, '\0')), 1);
}

TEST_F(Crash, TwoReportsShareOneFileAndUnmatchedFramesCanBeLeftOut)
{
    EXPECT_EXIT(crashIn(0, crashOuter), ::testing::KilledBySignal(SIGSEGV), "");
    // The second child adds to the first one's file. A single NUL must remain, at the very end, so
    // the second report may not leave the earlier terminator in the middle.
    EXPECT_EXIT(crashIn(0, abortOuter), ::testing::KilledBySignal(SIGABRT), "");
    std::string r = report();
    EXPECT_EQ(count(r, "------------------------\r\n"), 2);
    EXPECT_EQ(count(r, std::string(1, '\0')), 1);
    EXPECT_EQ(r.back(), '\0');
    EXPECT_EQ(r.find("??? "), std::string::npos) << r;
    // Starting at 1 skips the heading at position 0. In the substring the heading takes 26
    // characters, 24 dashes and CR LF, so the search from 26 finds the end of the date line.
    size_t second = r.find("------------------------\r\n", 1);
    std::string two = r.substr(second);
    // abort is raised by the program itself: no name line after the date.
    size_t date = two.find("\r\n", 26);
    EXPECT_EQ(two.find("ACCESS_VIOLATION"), std::string::npos);
    EXPECT_NE(two.find("abortOuter()", date), std::string::npos) << two;
}

} // namespace
