// The real clients started headless in a folder of their own: N frames, then
// the window's close message ends them with status 0 (under the sanitizers
// also with nothing left allocated); bad or missing data fails with status 1
// and a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/instance.h"
#include "platform/profile.h"
#include "tests/support/client_data.h"
#include "tests/support/client_run.h"
#include "tests/support/movie_clip_writer.h"
#include "tests/support/proto_writer.h"

namespace {

// The exit status, or -1 if the command did not end normally, and everything it printed on both
// streams.
struct ClientRunResult {
    int status;
    std::string output;
};

// Runs a placed program inside the folder and waits for its end. The folder must end in a slash,
// because file names are appended to it directly.
ClientRunResult start(const std::string& folder, const std::string& program, const char* args = "")
{
    // Only the file name is used: the copy in the folder is started, not the program at its
    // original path.
    const std::string name = std::filesystem::path(program).filename().string();
    // The configuration home is the test's own folder, so settings and lock files of the user's
    // real clients play no part. The offscreen and dummy drivers need no screen or sound card, and
    // timeout ends a client that hangs.
    const std::string cmd = "cd '" + folder + "' && XDG_CONFIG_HOME='" + folder +
                            "' OST_CLOSE_AFTER_PRESENTS=5 OST_UNPACED=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                            "timeout " + std::to_string(crun_Bound(120)) + " ./" + name + " " + args + " > run.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(folder + "run.txt");
    std::stringstream text;
    text << in.rdbuf();
    // On POSIX the low seven bits of the result are zero after a normal exit and the next byte
    // holds the exit code, so 256 becomes status 1.
    return {(raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -1, text.str()};
}

// The parameter is the path of a client program; each TEST_P below runs once for each client.
class ClientRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ClientRun, RunsFramesAndEndsOnClose)
{
    const std::string dir = pw_TempFolder("client_run");
    ASSERT_TRUE(cdata_Write(dir));
    ASSERT_TRUE(cdata_PlaceProgram(GetParam(), dir));
    const ClientRunResult r = start(dir, GetParam());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("left allocated"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "client_run.bmp")) << "the last frame is kept";
    // A bitmap of 24 bits has a 54-byte head, and a row of 800 * 3 = 2400 bytes needs no padding:
    // 1440054 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(dir + "client_run.bmp"), 54u + 800u * 600u * 3u) << "800 x 600 at cur_res 0";
    std::filesystem::remove_all(dir);
}

TEST_P(ClientRun, MissingDataFailsWithAMessage)
{
    const std::string dir = pw_TempFolder("client_nodata");
    ASSERT_TRUE(cdata_Write(dir));
    ASSERT_TRUE(cdata_PlaceProgram(GetParam(), dir));
    // One file to take away and a word the client's message must then contain.
    struct Case {
        const char* remove;
        const char* says;
    } cases[] = {
        {"data/A_Obj.dat", "game data"},
        {"gfx/zelme_add_on_german.gfx", "display"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir + c.remove);
        const ClientRunResult r = start(dir, GetParam());
        EXPECT_EQ(r.status, 1) << c.remove;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.remove << ": " << r.output;
        // Writes the whole data set again, so that the next case lacks only its own file.
        ASSERT_TRUE(cdata_Write(dir));
    }
    std::filesystem::remove_all(dir);
}

// Damaged settings are reported in the output but do not stop the start: the client still runs its
// frames and ends with 0.
TEST(ClientRunBad, DamagedIniAndPreloadListStartWithDefaults)
{
    const std::string dir = pw_TempFolder("client_badini");
    ASSERT_TRUE(cdata_Write(dir));
    {   // a broken section header, a bad resolution, stray bytes
        // The block closes the stream, so the file is complete on disk before the client reads it.
        std::ofstream ini(dir + "game.INI", std::ios::binary);
        ini << "[General]\nBildmodus=DIRECTWINDOW\nGfxPath=" << dir << "\nGamePath=" << dir
            << "\n[Gfx]\ncur_res=7\n\x01\x02=garbage\n[Sound\nsfx=1\n[Sound]\nsfx=1\nweather=1\n";
    }
    ASSERT_TRUE(cdata_PlaceProgram(OST_CLIENT_TL, dir));
    ClientRunResult r = start(dir, OST_CLIENT_TL);
    EXPECT_EQ(r.status, 0) << r.output;
    // The output names the setting with the bad resolution, and the sound definition that could
    // not be opened is reported as well.
    EXPECT_NE(r.output.find("cur_res"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Could not open sound-definition"), std::string::npos) << r.output;

    // A preload list with a line cut short: the start goes on.
    std::ofstream(dir + "include_sfx.ini") << "#include \"system.sbf\"\n#include \"cut";
    // The unnamed stream above was closed at the end of its statement, so this start reads the
    // finished list.
    r = start(dir, OST_CLIENT_TL);
    EXPECT_EQ(r.status, 0) << r.output;
    std::filesystem::remove_all(dir);
}

TEST(ClientRunIntro, IntroMoviesPlayBeforeTheDisplayOpens)
{
    const std::string dir = pw_TempFolder("client_intro");
    ASSERT_TRUE(cdata_Write(dir));
    const std::string ini = dir + "game.INI";
    // Changes two keys of the settings already written and leaves the rest of the data set as it
    // is.
    ASSERT_TRUE(prof_WriteString(ini.c_str(), "General", "show_intro", "1"));
    ASSERT_TRUE(prof_WriteString(ini.c_str(), "General", "MoviePath", (dir + "movie/").c_str()));
    std::filesystem::create_directories(dir + "movie");
    // The logo movies have no files; intro and add-on are short clips.
    for (const char* name : {"intro.mpg", "intro_addon.mpg"})
        if (!mcw_WriteClip(dir + "movie/" + name, 64, 48, 4))
            GTEST_SKIP() << "no movie encoder";
    // Reached only if both clips were written; the skip above leaves the test.
    ASSERT_TRUE(cdata_PlaceProgram(OST_CLIENT_TL, dir));
    const ClientRunResult r = start(dir, OST_CLIENT_TL);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "client_run.bmp")) << "frames after the intro";
    std::filesystem::remove_all(dir);
}

TEST(ProgramEntry, SecondInstanceExitsBeforeAnyWindow)
{
    const std::string dir = pw_TempFolder("client_second");
    ASSERT_TRUE(cdata_Write(dir));
    ASSERT_TRUE(cdata_PlaceProgram(OST_CLIENT_TL, dir));
    // The client's configuration home is this folder, so a lock taken here is the one it will
    // meet.
    std::filesystem::create_directories(dir + "ostrand");
    // The test process itself plays the first instance and holds the lock while the client starts.
    ASSERT_EQ(pl_LockInstance((dir + "ostrand/Die Zelme.lock").c_str()), 0);
    const ClientRunResult r = start(dir, OST_CLIENT_TL);
    // Released before the checks, so the second start below finds the lock free and must succeed.
    pl_UnlockInstance();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("another instance"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "client_run.bmp")) << "no frame was drawn";
    EXPECT_EQ(start(dir, OST_CLIENT_TL).status, 0) << "the lock is free again";
    std::filesystem::remove_all(dir);
}

// The names follow the order of the values: index 0 is TL, the other DD. A change to one list
// needs the same change to the other.
INSTANTIATE_TEST_SUITE_P(Clients, ClientRun, ::testing::Values(OST_CLIENT_TL, OST_CLIENT_DD),
                         [](const auto& info) { return info.index == 0 ? std::string("TL") : std::string("DD"); });

}  // namespace
