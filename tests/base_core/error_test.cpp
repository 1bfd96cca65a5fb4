/*
 * The error handler is driven through its open flags, and the tests look at what reaches the log
 * files, stderr and message boxes. The fixture points the program folder at a temporary directory
 * and hooks the boxes, so captureBox records them in g_boxes and answers with g_answer. Handler,
 * channel table, hook and program folder are process-wide state, which is why TearDown puts them
 * back before the next test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/support/zip_writer.h"

namespace {

struct Box {
    std::string text, caption;
    unsigned style;
};
std::vector<Box> g_boxes;
// The tests set this before a call to choose the button that the hooked box reports as pressed.
int g_answer = BOX_ANSWER_OK;
int g_exits = 0;

int captureBox(const char* text, const char* caption, unsigned style)
{
    // A null text or caption is stored as an empty string, since building a std::string from null
    // is undefined.
    g_boxes.push_back({text ? text : "", caption ? caption : "", style});
    return g_answer;
}

void countExit()
{
    g_exits++;
}

// These twelve logs are expected with the default channel table. ServerChannelTable replaces that
// table and must not find the old names.
const char* const kFiles[] = {"_error.log", "_ai.log", "_sim.log", "_dbg.log", "_script.log", "_cutscene.log",
                              "_meister.log", "_d3.log", "_stats.log", "_msx.log", "___tracker.log", "_meister2.log"};

class ErrorLog : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = fixture::makeTempDir("err");
        path_SetProgramDir(dir.c_str());
        g_boxes.clear();
        g_answer = BOX_ANSWER_OK;
        g_exits = 0;
        box_SetHook(captureBox);
    }
    void TearDown() override
    {
        // The handler is closed while the program folder and the hook are still in place. The
        // folder is deleted last, after everything that refers to it has been reset.
        err_Close();
        err_SetChannelFiles(nullptr, 0, nullptr);
        box_SetHook(nullptr);
        path_SetProgramDir(nullptr);
        fixture::removeTree(dir);
    }
    std::string log(const char* name) { return fixture::readFile(dir + "/" + name); }
    bool exists(const char* name) { return std::filesystem::exists(dir + "/" + name); }
    // A log without the header err_Open wrote into it.
    std::string body(const char* name)
    {
        // The header ends with the date from ctime, which brings its own line feed, followed by a
        // second one. Adding 2 to the position of the first skips both. A log without "Date: "
        // comes back whole.
        std::string s = log(name);
        size_t p = s.find("Date: ");
        if (p == std::string::npos)
            return s;
        p = s.find('\n', p); // ctime's line feed
        return s.substr(p + 2); // and err_Write's
    }
};

TEST_F(ErrorLog, ClientFlagsWriteNothing)
{
    err_Open(countExit, nullptr, nullptr, ERR_UNMATCHED);
    // With no box shown, err_Message returns the flags given to err_Open: 16 here, and 0 after the
    // handler is opened again below.
    EXPECT_EQ(err_Message("quiet"), 16);
    err_Error("a.cpp", 1, "x");
    err_Fatal("a.cpp", 2, "y");
    err_LogLine("a.cpp", 3, "z", ERR_CH_AI);
    err_LogText("w");
    err_Close();
    for (const char* f : kFiles)
        EXPECT_FALSE(exists(f)) << f;
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_exits, 0);

    err_Open(countExit, nullptr, nullptr, 0);
    EXPECT_EQ(err_Message("quiet"), 0);
}

TEST_F(ErrorLog, DebuggerOutputGetsMessagesButNoModuleLines)
{
    err_Open(countExit, nullptr, nullptr, ERR_DEBUGGER);
    testing::internal::CaptureStderr();
    // A module line stays off stderr even on the error channel, so the captured text holds the
    // message alone.
    err_LogLine("a.cpp", 3, "module line", ERR_CH_ERROR);
    EXPECT_EQ(err_Message("to the debugger"), ERR_DEBUGGER);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "MESSAGE: to the debugger\n\n");
    EXPECT_FALSE(exists("_error.log"));
}

// The opening banner goes into every channel's file, but to stderr once.
TEST_F(ErrorLog, TheBannerShowsOnceOnTheConsole)
{
    testing::internal::CaptureStderr();
    err_Open(countExit, nullptr, nullptr, ERR_FILES | ERR_DEBUGGER | ERR_NO_CRASH);
    const std::string out = testing::internal::GetCapturedStderr();
    size_t banners = 0;
    for (size_t at = out.find("], Date: "); at != std::string::npos; at = out.find("], Date: ", at + 1))
        ++banners;
    EXPECT_EQ(banners, 1u) << out;
    for (const char* f : kFiles)
        EXPECT_NE(log(f).find("], Date: "), std::string::npos) << f;
}

TEST_F(ErrorLog, ChannelsWriteTheirFiles)
{
    err_Open(countExit, nullptr, nullptr, ERR_FILES);
    for (const char* f : kFiles) {
        std::string s = log(f);
        // rfind with position 0 can match at the start alone, so this is a test for a prefix. The
        // banner must be the first thing in a new file.
        EXPECT_EQ(s.rfind("* ------------------------------------------------------------ *\n[", 0), 0u) << f;
        EXPECT_NE(s.find("], Date: "), std::string::npos) << f;
    }
    err_LogLine("ai.cpp", 12, "hello", ERR_CH_AI);
    // Channel numbers 3 and 0 both end up in _error.log, along with the messages, plain text and
    // errors that name no channel.
    err_LogLine("x.cpp", 1, "three", 3);
    err_LogLine("x.cpp", 2, "zero", 0);
    EXPECT_EQ(err_Message("warn"), ERR_FILES);
    err_LogText("plain");
    err_Error("e.cpp", 7, "bad");
    err_Fatal("f.cpp", 8, "worse");
    EXPECT_EQ(body("_ai.log"), "tModule 'ai.cpp':\tLine:12:\thello\n");
    EXPECT_EQ(body("_error.log"),
              "tModule 'x.cpp':\tLine:1:\tthree\n"
              "tModule 'x.cpp':\tLine:2:\tzero\n"
              "MESSAGE: warn\n\n"
              "plain\n"
              "ERROR (e.cpp:7):\nbad\n\n"
              "FATAL ERROR (f.cpp:8):\nworse\n\n");
    // With ERR_FILES alone even err_Fatal returns to its caller: no box asks for confirmation and
    // the exit callback is not run.
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_exits, 0);
    err_Close();
    for (const char* f : kFiles) {
        std::string s = log(f);
        // The closing line has 21 characters and two line feeds, 23 together, and must be the very
        // end of the file.
        EXPECT_EQ(s.substr(s.size() - 23), "Error-Handler closed.\n\n") << f;
    }
}

TEST_F(ErrorLog, TimeStampedModuleLines)
{
    err_Open(countExit, nullptr, nullptr, ERR_FILES | ERR_TIMESTAMP);
    err_LogLine("t.cpp", 5, "stamped", ERR_CH_TRACKER);
    std::string b = body("___tracker.log");
    // The stamp comes before the tab and the module text, so the line has to begin with "Time:".
    EXPECT_EQ(b.rfind("Time:", 0), 0u);
    EXPECT_NE(b.find("\tModule 't.cpp':\tLine:5:\tstamped\n"), std::string::npos);
}

TEST_F(ErrorLog, LogsAboveTheLimitAreCutAtOpening)
{
    // The two sizes lie on either side of the limit. 65537 bytes are thrown away at opening, while
    // exactly 65536 are kept.
    fixture::writeFile(dir + "/_dbg.log", std::string(65537, 'x'));
    fixture::writeFile(dir + "/_sim.log", std::string(65536, 'y'));
    err_Open(countExit, nullptr, nullptr, ERR_FILES);
    std::string cut = log("_dbg.log");
    EXPECT_EQ(cut.rfind("LogFile has been deleted!\n* ----", 0), 0u);
    EXPECT_EQ(cut.find('x'), std::string::npos);
    std::string kept = log("_sim.log");
    // The old 65536 bytes stay in front, and the new banner is added behind them.
    EXPECT_EQ(kept.substr(0, 65536), std::string(65536, 'y'));
    EXPECT_GT(kept.size(), 65536u);
}

TEST_F(ErrorLog, CallsBeforeOpeningShowTheNotStartedBox)
{
    // An unusual answer shows that err_Message hands the box's result straight back when the
    // handler is not open.
    g_answer = 42;
    EXPECT_EQ(err_Message("early"), 42);
    err_LogLine("a.cpp", 1, "early", 1);
    // err_LogLine asks for the box as well, so two calls give two boxes and no file is made.
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, "ERROR-Handler has not been started...");
    EXPECT_EQ(g_boxes[0].caption, "Error!");
    EXPECT_FALSE(exists("_error.log"));
}

TEST_F(ErrorLog, BoxesCarryTheirCaptions)
{
    err_Open(countExit, nullptr, nullptr, ERR_BOXES);
    // Answering no makes err_Fatal return, so the test goes on and g_exits stays 0. The yes answer
    // ends the process and is tested in a child below.
    g_answer = BOX_ANSWER_NO;
    err_Fatal("f.cpp", 9, "stop?");
    EXPECT_EQ(g_exits, 0);
    err_Error("e.cpp", 3, "oops");
    g_answer = 5;
    EXPECT_EQ(err_Message("hey"), 5);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0].caption, "Fatal Error! Abort Program?");
    EXPECT_EQ(g_boxes[0].text, "FATAL ERROR (f.cpp:9):\nstop?\n");
    EXPECT_TRUE(g_boxes[0].style & BOX_YESNO);
    // The second button is the default, so a box confirmed without thought does not end the
    // program.
    EXPECT_TRUE(g_boxes[0].style & BOX_DEFAULT2);
    EXPECT_EQ(g_boxes[1].caption, "Error!");
    EXPECT_EQ(g_boxes[2].caption, "Message:");
    EXPECT_EQ(g_boxes[2].text, "hey");
    EXPECT_FALSE(exists("_error.log"));
}

TEST_F(ErrorLog, ConfirmedFatalErrorRunsTheExitCallbackAndEnds)
{
    // The statement runs in a child because err_Fatal ends the process. A counter changed there
    // would be lost to the parent, so the callback writes to stderr, which EXPECT_EXIT matches
    // along with exit code 15.
    EXPECT_EXIT(
        {
            g_answer = BOX_ANSWER_YES;
            err_Open([] { std::fputs("shutdown ran", stderr); }, nullptr, nullptr, ERR_BOXES);
            err_Fatal("f.cpp", 1, "end");
        },
        ::testing::ExitedWithCode(15), "shutdown ran");
}

TEST_F(ErrorLog, LongTextsAreCutToTheBuffer)
{
    err_Open(countExit, nullptr, nullptr, ERR_FILES);
    // The text is far longer than the message buffer. The start must survive and the logged
    // result, prefix included, must be shorter than the 20000 characters passed in.
    std::string huge(20000, 'q');
    err_Message(huge.c_str());
    std::string b = body("_error.log");
    EXPECT_EQ(b.rfind("MESSAGE: qqq", 0), 0u);
    EXPECT_LT(b.size(), huge.size());
}

TEST_F(ErrorLog, ServerChannelTable)
{
    const char* names[] = {"__server.log", "zelme_server.log", "__dbg.log"};
    // The table has to be set before err_Open, which creates the files it names.
    err_SetChannelFiles(names, 3, "__crashdump.log");
    err_Open(countExit, nullptr, nullptr, ERR_FILES);
    err_LogLine("s.cpp", 1, "two", 2);
    // Channel 2 goes to the second name. Channel 16 has no place in a table of three and falls
    // back to the first, __server.log.
    err_LogLine("s.cpp", 2, "sixteen", 16);
    EXPECT_NE(body("zelme_server.log").find("two"), std::string::npos);
    EXPECT_NE(body("__server.log").find("sixteen"), std::string::npos);
    EXPECT_TRUE(exists("__dbg.log"));
    EXPECT_FALSE(exists("_error.log"));
    EXPECT_FALSE(exists("_script.log"));
}

} // namespace
