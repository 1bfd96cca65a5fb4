// The scenario sources: a line the generator cannot take or the executors refuse stops
// it with the scenario's file and line and leaves the old set as it was; the client
// runner keeps a run's named scenario save when it clears the saves of earlier runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;

// Path below the sources folder. The generator puts the same relative path into its messages, so
// the tests build both the file name and the expected text from it.
const char* const kScenario = "scenarios/Markttag.txt";

// A file that cannot be opened gives an empty string rather than an exception, so a missing file
// shows up as a failed comparison in the caller.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline is dropped and one at the very end adds no empty element, so element i is line i + 1
// of the file.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Each case copies the sources afresh, puts one bad line into the scenario and runs the generator
// as a separate process over a folder that already holds a set. The exit status, the log and that
// folder are then checked.
TEST(ScenarioSave, ABadOrRefusedLineStopsTheGeneratorWithItsLineAndTheOldSetStays)
{
    const std::vector<std::string> original = lines(fileText(std::string(OST_DATA_SOURCES) + "/" + kScenario));
    ASSERT_GT(original.size(), 3u);
    const struct {
        bool afterSave;         // right after the save line, else at the end
        const char* line;
        const char* message;
    } cases[] = {
        // The executors refuse it: the rival has not that much money.
        {false, "pay rival3 player 2000000000", "the payment: the command was refused"},
        {false, "own player KEIN_GEBAEUDE", "no building prototype KEIN_GEBAEUDE"},
        {false, "transport rival9 to=MARKTPLATZ", "there is no rival9 in the game"},
        {false, "bauen player", "unknown step 'bauen'"},
        {false, "expect day=2", "the game is on day 3"},
        {false, "expect methods=700", "computer persons have chosen a method"},
        // Before the new game nothing is there to change.
        {true, "market row=0 stock=5 price=9", "the new game is not set up yet"},
    };
    const std::string dir = pw_TempFolder("scenario_source");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string src = dir + "data", out = dir + "set";
        std::error_code ec;
        // All cases share these two folders. Without the clearing, the copy below would meet the
        // files of the case before and report an error.
        fs::remove_all(src, ec);
        fs::remove_all(out, ec);
        fs::copy(OST_DATA_SOURCES, src, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::vector<std::string> text = original;
        size_t at = text.size();
        for (size_t i = 0; c.afterSave && i < text.size(); ++i)
            if (text[i].rfind("save ", 0) == 0)
                at = i + 1;
        text.insert(text.begin() + long(at), c.line);
        {
            // The block closes the stream, so the text is written out before the generator reads
            // it.
            std::ofstream f(src + "/" + kScenario, std::ios::binary | std::ios::trunc);
            for (const std::string& l : text)
                f << l << "\n";
        }
        // The old set: a file the generator never writes.
        fs::create_directories(out, ec);
        std::ofstream(out + "/old.txt") << "old set\n";
        // The quotes keep paths with spaces whole. The order of the redirections matters: stderr
        // follows stdout into the log only because stdout has already been redirected.
        const std::string cmd = "'" + std::string(OST_DEMODATA_TOOL) + "' '" + src + "' '" + out + "' > '" + dir +
                                "log.txt' 2>&1";
        // std::system gives a wait status, not the exit code. Exactly 1 is asked for, so a crash
        // by signal or the shell's 127 for a tool it cannot find does not pass as a refusal.
        const int status = std::system(cmd.c_str());
        const std::string log = fileText(dir + "log.txt");
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1) << log;
        const std::string where = std::string(kScenario) + ":" + std::to_string(at + 1) + ": ";
        EXPECT_NE(log.find("demodata: " + where), std::string::npos) << "the line named: " << where << "\n" << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(fileText(out + "/old.txt"), "old set\n") << "the old set was replaced";
        EXPECT_FALSE(fs::exists(out + "/gamedata")) << "a part of the new set is in the old one";
        EXPECT_FALSE(fs::exists(out + ".tmp")) << "the half-made set was left";
    }
    fs::remove_all(dir);
}

// One run folder is prepared four times from the same set, each time for another scenario name,
// and the saves left in it are compared with the expected ones.
TEST(ScenarioSave, TheClientRunnerKeepsOnlyTheRunsScenarioSave)
{
    const std::string dir = pw_TempFolder("scenario_runner");
    const std::string set = dir + "set/";
    fs::create_directories(set + "gamedata/Saves");
    for (const char* name : {"Markttag.SAV", "Markttag.digest", "Autosave.SAV", "ZELME_SAVEGAME_3.SAV", "Kampf.SAV"})
        std::ofstream(set + "gamedata/Saves/" + name) << name;
    const struct {
        // Upper and lower case do not matter for the name, and the digest stays together with its
        // save. An empty name, or one without a save in the set, keeps nothing.
        const char* scenario;
        std::vector<std::string> kept;
    } cases[] = {
        {"", {}},
        {"Markttag", {"Markttag.SAV", "Markttag.digest"}},
        {"markttag", {"Markttag.SAV", "Markttag.digest"}},
        {"Ratssitzung", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const std::string run = dir + "run/";
        // The folder is not emptied between cases, so the files kept for Markttag must be cleared
        // again when Ratssitzung is prepared.
        ASSERT_TRUE(crun_Prepare(run, OST_CLIENT_TL, set, "", c.scenario));
        std::vector<std::string> found;
        std::error_code ec;
        // With the error code given, a Saves folder that does not exist reads as an empty one
        // instead of throwing.
        for (const auto& e : fs::directory_iterator(crun_DataFolder(run) + "gamedata/Saves", ec))
            found.push_back(e.path().filename().string());
        // Directory order is unspecified. After sorting, "Markttag.SAV" stands before
        // "Markttag.digest" because capitals compare lower, and the expected lists use that order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.kept);
        EXPECT_TRUE(fs::exists(set + "gamedata/Saves/Autosave.SAV")) << "the set itself lost a save";
    }
    fs::remove_all(dir);
}

}  // namespace
