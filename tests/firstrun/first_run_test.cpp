// The real client as a new player starts it: the game.INI that ./play writes (window
// and full screen), the demo data set, sound through SDL's disk driver. From the main
// menu into a new game and its first turn, a screenshot by the S key, the pause and a
// close request while it lasts; then what the run left in game.INI.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The README's game.INI for a folder's data, with the player's names.
std::string readmeIni(const std::string& data, const char* mode)
{
    std::string ini = readAll(OST_GAME_INI_IN);
    for (size_t at; (at = ini.find("@DATA@")) != std::string::npos;)
        ini.replace(at, 6, data);
    const size_t mode_at = ini.find("Bildmodus=DIRECTWINDOW");
    if (mode_at != std::string::npos)
        ini.replace(mode_at, std::strlen("Bildmodus=DIRECTWINDOW"), std::string("Bildmodus=") + mode);
    return ini + "\n[Network]\nName=Hans\nFamilienname=Weber\n";
}

// The profession list's path with a picture of the list before the first class is taken.
std::string professionWithPicture()
{
    std::string s = crun_kFirstProfession;
    const std::string first = "click 282 158\n";
    s.insert(s.find(first), "shot profession_list.bmp\n");
    return s;
}

// The script: the menu for a second, a new game by the profession list, the town for a
// few seconds with a screenshot, then the pause and a close request inside it. The
// town's picture waits for the morning's fades: they count time-base ticks, and
// unpaced frames on an idle machine outrun them.
const std::string kScript = std::string("wait form MENU\\MAIN_MENU\nwait frames 60\n") + crun_kToPlayerForm +
                            "key enter\nwait frames 5\nkey enter\nwait frames 5\n" + crun_kSexFaithCrest +
                            professionWithPicture() + crun_kMorningScroll +
                            "wait fade\n"
                            "wait frames 240\n"
                            "shot first_run_town.bmp\n"
                            "key 31\n"
                            "wait frames 10\n"
                            "key space\n"
                            "wait frames 30\n"
                            "shot first_run_pause.bmp\n"
                            "close\n";

// The 1-based number of the script's first line that is text.
int lineOf(const std::string& script, const std::string& text, int after = 0)
{
    std::istringstream lines(script);
    int n = 0;
    for (std::string l; std::getline(lines, l);)
        if (++n > after && l == text)
            return n;
    return -1;
}

// A run watched while it goes: when each script line began and how much sound had been
// written by then.
struct Watched {
    ClientRun run{-2, ""};
    std::map<int, uintmax_t> audioAt;
    std::map<int, double> secondsAt;
    double endedAt = 0;
    std::string audio;
};

Watched watchRun(const std::string& dir, int seconds)
{
    Watched w;
    const std::string audio = dir + "audio.raw";
    std::atomic<bool> done{false};
    const Clock::time_point began = Clock::now();
    std::thread runner([&] {
        w.run = crun_Start(dir, kScript, seconds, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + audio + "'");
        done = true;
    });
    const char* const kBegins = "input script: line ";
    size_t readUpTo = 0;
    while (!done) {
        const std::string out = readAll(dir + "run.txt");
        for (size_t at = out.find(kBegins, readUpTo); at != std::string::npos; at = out.find(kBegins, at + 1)) {
            const size_t end = out.find('\n', at);
            if (end == std::string::npos)
                break;
            int n = 0;
            if (std::sscanf(out.c_str() + at + std::strlen(kBegins), "%d", &n) == 1 && !w.audioAt.count(n)) {
                std::error_code ec;
                const uintmax_t size = fs::file_size(audio, ec);
                w.audioAt[n] = ec ? 0 : size;
                w.secondsAt[n] = std::chrono::duration<double>(Clock::now() - began).count();
            }
            readUpTo = end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    w.endedAt = std::chrono::duration<double>(Clock::now() - began).count();
    runner.join();
    w.audio = readAll(audio);
    return w;
}

// Nonzero 16-bit samples in the bytes [from, to) of the sound output.
size_t loudSamples(const std::string& audio, uintmax_t from, uintmax_t to)
{
    size_t n = 0;
    to = std::min<uintmax_t>(to, audio.size());
    for (uintmax_t i = from & ~uintmax_t(1); i + 1 < to; i += 2)
        n += (audio[i] | audio[i + 1]) != 0 ? 1 : 0;
    return n;
}

// Sections and keys of an INI text, in upper case, with their values.
std::map<std::string, std::string> iniKeys(const std::string& text)
{
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string section;
    for (std::string l; std::getline(lines, l);) {
        while (!l.empty() && (l.back() == '\r' || l.back() == ' '))
            l.pop_back();
        if (l.empty() || l[0] == ';')
            continue;
        auto upper = [](std::string t) {
            for (char& c : t)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return t;
        };
        if (l[0] == '[')
            section = upper(l);
        else if (const size_t eq = l.find('='); eq != std::string::npos)
            keys[section + " " + upper(l.substr(0, eq))] = l.substr(eq + 1);
    }
    return keys;
}

struct Outcome {
    std::string dir, iniBefore, iniAfter;
    Watched w;
};

const Outcome& outcome(const char* mode)
{
    static std::map<std::string, Outcome> runs;
    auto found = runs.find(mode);
    if (found != runs.end())
        return found->second;
    Outcome& o = runs[mode];
    o.dir = pw_TempFolder((std::string("first_run_") + mode).c_str());
    EXPECT_TRUE(crun_Prepare(o.dir, OST_CLIENT_TL, OST_DEMO_DATA)) << o.dir;
    o.iniBefore = readmeIni(crun_DataFolder(o.dir), mode);
    std::ofstream(o.dir + "game.INI", std::ios::binary) << o.iniBefore;
    o.w = watchRun(o.dir, 240);
    o.iniAfter = readAll(o.dir + "game.INI");
    return o;
}

class PlayerFirstRun : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayerFirstRun, MenuNewGameAndTurnWithSound)
{
    const Outcome& o = outcome(GetParam());
    const Watched& w = o.w;
    ASSERT_EQ(w.run.status, 0) << o.dir << "\n" << w.run.output;
    for (const char* give_up : {"did not open", "did not reach", "gave up"})
        EXPECT_EQ(w.run.output.find(give_up), std::string::npos) << give_up << "\n" << w.run.output;

    // The menu: from the start to the click on the new game; the town: its frames
    // before the pause.
    const int menuEnd = lineOf(kScript, "clickform MENU\\MAIN_MENU 0 0");
    const int townFrom = lineOf(kScript, "wait frames 240"), townTo = lineOf(kScript, "key space");
    ASSERT_TRUE(w.audioAt.count(menuEnd) && w.audioAt.count(townFrom) && w.audioAt.count(townTo)) << w.run.output;
    EXPECT_GT(w.audio.size(), 0u) << "the disk driver wrote nothing";
    EXPECT_GT(loudSamples(w.audio, 0, w.audioAt.at(menuEnd)), 1000u) << "the menu is silent";
    EXPECT_GT(loudSamples(w.audio, w.audioAt.at(townFrom), w.audioAt.at(townTo)), 1000u)
        << "the town is silent: bytes " << w.audioAt.at(townFrom) << " to " << w.audioAt.at(townTo) << " of "
        << w.audio.size() << ", seconds " << w.secondsAt.at(townFrom) << " to " << w.secondsAt.at(townTo);

    // The S key's screenshot lands in the folder the game made.
    EXPECT_TRUE(fs::exists(crun_DataFolder(o.dir) + "gamedata/Screenshots/zelme0000.bmp")) << w.run.output;

    // The town's name stands whole in its box (W - 112, 93, 104 x 20) above the crest;
    // the money names the currency on its second line (box W - 106, H - 126, 107 x 32).
    CrunPicture town;
    ASSERT_TRUE(crun_ReadPicture(o.dir + "first_run_town.bmp", &town));
    ASSERT_EQ(town.width, 800);
    ASSERT_EQ(town.height, 600);
    auto sum = [](uint32_t c) { return int(c >> 16) + int((c >> 8) & 0xff) + int(c & 0xff); };
    int left = 800, right = -1, letters = 0;
    for (int y = 93; y < 113; ++y)
        for (int x = 680; x < 800; ++x)
            if (const uint32_t c = town.at(x, y); sum(c) < 150 && (c >> 16) > (c & 0xff) + 30) {
                ++letters;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(letters, 150) << "the town's name is missing or covered\n" << w.run.output;
    EXPECT_GT(left, 800 - 112) << "the name starts left of its box";
    EXPECT_LT(right, 800 - 112 + 104 - 2) << "the name runs to the box's edge: cut";
    const int line2 = town.count(694, 600 - 126 + 15, 800, 600 - 126 + 32, [&](uint32_t c) { return sum(c) < 100; });
    EXPECT_GT(line2, 60) << "no currency word under the amount";
}

// The profession list shows each of its eleven classes with its name on it.
TEST_P(PlayerFirstRun, ProfessionScreens)
{
    const Outcome& o = outcome(GetParam());
    CrunPicture list;
    ASSERT_TRUE(crun_ReadPicture(o.dir + "profession_list.bmp", &list)) << o.w.run.output;
    auto sum = [](uint32_t c) { return int(c >> 16) + int((c >> 8) & 0xff) + int(c & 0xff); };
    for (int i = 0; i < 11; ++i) {
        // The centred form puts class i at (250 + 96 (i mod 3), 130 + 80 (i div 3)), 90 x 64.
        const int x0 = 250 + 96 * (i % 3), y0 = 130 + 80 * (i / 3);
        const int ground = sum(list.at(x0 + 2, y0 + 2));
        EXPECT_GT(list.count(x0, y0, x0 + 90, y0 + 64, [&](uint32_t c) { return sum(c) < ground - 60; }), 40)
            << "class " << i << " shows no name";
    }
}

// Space, then a close request: the program ends at once with status 0.
TEST_P(PlayerFirstRun, PauseClose)
{
    const Outcome& o = outcome(GetParam());
    const Watched& w = o.w;
    ASSERT_EQ(w.run.status, 0) << "the pause kept the program\n" << w.run.output;
    const int close = lineOf(kScript, "close");
    ASSERT_TRUE(w.secondsAt.count(close)) << w.run.output;
    EXPECT_LT(w.endedAt - w.secondsAt.at(close), double(crun_Bound(1)) + 0.5) << "seconds from the close to the end";
    // The pause shows itself: its status line at the bottom is the one change from the
    // town's picture before it.
    CrunPicture town, pause;
    ASSERT_TRUE(crun_ReadPicture(o.dir + "first_run_town.bmp", &town));
    ASSERT_TRUE(crun_ReadPicture(o.dir + "first_run_pause.bmp", &pause));
    ASSERT_EQ(town.width, pause.width);
    int changed = 0;
    for (int y = 560; y < 600 && y < pause.height; ++y)
        for (int x = 300; x < 500; ++x)
            changed += town.at(x, y) != pause.at(x, y) ? 1 : 0;
    EXPECT_GT(changed, 20) << "no status text in the pause's picture";
}

// Start, change nothing, quit: every key of the file stays as it was, the keys the exit
// adds are the options' own, and no town is invented.
TEST_P(PlayerFirstRun, SettingsRoundTrip)
{
    const Outcome& o = outcome(GetParam());
    ASSERT_EQ(o.w.run.status, 0) << o.w.run.output;
    const auto before = iniKeys(o.iniBefore), after = iniKeys(o.iniAfter);
    for (const auto& [key, value] : before) {
        ASSERT_TRUE(after.count(key)) << key << " was lost:\n" << o.iniAfter;
        if (key.rfind("[NETWORK]", 0) != 0) {
            EXPECT_EQ(after.at(key), value) << key;
        }
    }
    const std::set<std::string> written = {"[GFX]", "[SOUND]", "[GAME]", "[NETWORK]"};
    for (const auto& [key, value] : after)
        if (!before.count(key)) {
            EXPECT_TRUE(written.count(key.substr(0, key.find(' ')))) << key << "=" << value;
        }
    EXPECT_FALSE(after.count("[GAME] STADT")) << "a town was written back: " << o.iniAfter;
    EXPECT_EQ(after.at("[GENERAL] STADT"), "Lindenfurt");
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerFirstRun, ::testing::Values("DIRECTWINDOW", "FULLSCREEN"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
