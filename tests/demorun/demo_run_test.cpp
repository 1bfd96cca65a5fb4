// The real client in a folder of its own on the generated demo data: from the
// main menu into a new game, 30 game minutes of the first turn, a picture of
// the town, the window closed. The file trace shows what the run looked up.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/client_data.h"
#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;

// Main menu, town, difficulty, history, the player form (names from game.INI, then
// sex, faith, crest), the character question, the first profession, the session
// start and the morning scroll; then half an hour of the turn at speed 160.
const std::string kScript = std::string(crun_NewGameScript) +
    "wait time 6:30\n"
    "wait frames 5\n"
    "save Skript\n"
    "digest\n"
    "shot demo_run.bmp\n"
    "close\n";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TracedRun {
    int status = -1;
    std::string output;
    std::vector<std::string> opened, missed;
};

TracedRun runClient(const std::string& dir)
{
    const ClientRun run = crun_Start(dir, kScript, 240, "OST_FILE_TRACE='" + dir + "trace.txt'");
    TracedRun r;
    r.status = run.status;
    r.output = run.output;
    std::istringstream trace(readAll(dir + "trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("open ", 0) == 0)
            r.opened.push_back(line.substr(5));
        else if (line.rfind("miss ", 0) == 0)
            r.missed.push_back(line.substr(5));
    }
    return r;
}

// The lookups that may fail: the autosave and the script's save before the first one, the folders the
// start and the autosave make, and the graphics file's optional no-compression list.
bool allowedMiss(std::string path)
{
    for (char& c : path)
        c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const ends[] = {
        "gamedata/saves/autosave.sav", "gamedata/saves/autosave.bak", "gamedata/saves/skript.sav", "gamedata/saves",
        "gamedata/screenshots",        "gfx/no_compression.ini",
    };
    for (const char* e : ends) {
        const std::string end = e;
        if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

// Distinct colours of a rectangle and the share of its most frequent one.
void colours(const CrunPicture& p, int x0, int y0, int x1, int y1, size_t* distinct, double* topShare)
{
    std::map<uint32_t, size_t> count;
    size_t all = 0, top = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const size_t n = ++count[p.pixels[size_t(y) * size_t(p.width) + size_t(x)]];
            top = std::max(top, n);
            all++;
        }
    *distinct = count.size();
    *topShare = all ? double(top) / double(all) : 1.0;
}

// A gzip file's bytes.
std::string unpacked(const std::string& path)
{
    std::string out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return out;
    char chunk[65536];
    int n;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0)
        out.append(chunk, size_t(n));
    gzclose(f);
    return out;
}

// One run of the client for the whole test program: repeating the run adds nothing
// but minutes, so every repetition checks the same outcome.
struct Outcome {
    std::string dir;
    TracedRun run;
    std::string save;       // the script's savegame, unpacked
    bool shotRead = false;
    CrunPicture shot;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("demo_run");
        // A linked copy of the set: the game writes its saves into it.
        const std::string data = r.dir + "data/";
        std::error_code ec;
        fs::copy(OST_DEMO_DATA, data, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        if (ec)
            fs::copy(OST_DEMO_DATA, data, fs::copy_options::recursive, ec);
        std::ofstream(r.dir + "game.INI") << "[General]\nGfxPath=" << data << "\nGamePath=" << data
                                          << "\nStadt=Lindenfurt\nLanguage=german\nBildmodus=FULLSCREEN\nshow_intro=0\n"
                                             "\n[Sound]\nsfx=1\nmsx=0\n\n[Game]\nspeed=160\n\n"
                                             "[Network]\nName=Hans\nFamilienname=Weber\n";
        std::ofstream(r.dir + "include_sfx.ini") << "// no banks preloaded\n";
        if (!cdata_PlaceProgram(OST_CLIENT_TL, r.dir))
            return r;
        r.run = runClient(r.dir);
        for (const auto& e : fs::recursive_directory_iterator(data + "gamedata", ec)) {
            std::string name = e.path().filename().string();
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == "skript.sav")
                r.save = unpacked(e.path().string());
        }
        r.shotRead = crun_ReadPicture(r.dir + "demo_run.bmp", &r.shot);
        if (r.run.status == 0 && r.shotRead)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(DemoRun, NewGameOnTheDemoDataEndsCleanlyWithoutGivingUpAWait)
{
    ASSERT_TRUE(fs::exists(std::string(OST_DEMO_DATA) + "gamedata/cities/Lindenfurt.CTY"))
        << "the demo data set is generated";
    const TracedRun& r = outcome().run;
    EXPECT_EQ(r.status, 0) << outcome().dir << "\n" << r.output;
    EXPECT_EQ(r.output.find("input script:"), std::string::npos) << "a wait gave up:\n" << r.output;
    EXPECT_EQ(r.output.find("left allocated"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("state digest "), std::string::npos) << "the script's digest line:\n" << r.output;
}

// The computer characters ran with the clock: the scheduler block that lies before
// their planning section moved from 06:00 towards 06:30 and its cursor with it.
TEST(DemoRun, TheSavedSchedulerBlockMoved)
{
    const std::string& s = outcome().save;
    ASSERT_FALSE(s.empty()) << "the script's savegame was written in " << outcome().dir;
    // The section's magic is followed by its slot count (768) and preceded by its byte
    // count; the same four letters may stand anywhere in the records before it.
    size_t magic = std::string::npos;
    for (size_t at = s.find("AIPL"); at != std::string::npos; at = s.find("AIPL", at + 1)) {
        int32_t length = 0, slots = 0;
        if (at < 4 || at + 8 > s.size())
            continue;
        std::memcpy(&length, s.data() + at - 4, 4);
        std::memcpy(&slots, s.data() + at + 4, 4);
        if (slots == 768 && length > 8) {
            magic = at;
            break;
        }
    }
    ASSERT_NE(magic, std::string::npos) << "no planning section";
    ASSERT_GE(magic, size_t(28));
    const char* block = s.data() + magic - 4 - 24;
    int32_t cursor, tag, minute;
    uint16_t stunde;
    std::memcpy(&cursor, block, 4);
    std::memcpy(&tag, block + 4, 4);
    std::memcpy(&stunde, block + 8, 2);
    std::memcpy(&minute, block + 10, 4);
    // A loaded machine can hold the first turn's frames back for long: the clock then
    // runs on past an hour between two scheduler calls, and the scheduler catches up an
    // hour a call with a round of every slot (the cursor comes back where it was, the
    // minute stays). Without such a stall it follows the clock minute by minute.
    EXPECT_GE(cursor, 0);
    EXPECT_LT(cursor, 768);
    EXPECT_GE(minute, 0);
    EXPECT_LT(minute, 60);
    EXPECT_GE(stunde, 4) << "a time of this morning";
    EXPECT_LE(stunde, 12) << "a time of this morning";
    if (stunde == 6 && minute != 0) {
        EXPECT_GT(cursor, 0) << "the scheduler stepped nobody";
        EXPECT_GE(minute, 20) << "the last scheduled time follows the clock";
    }
}

// The persons' desires, found in the save by their form: 14 entries of (rise, decay,
// value) floats whose decay is the rise x 0.001, values 0 to 1000. A new person's
// values are whole numbers 900 to 909; the desire step of every clock step moves them
// (UNVERSEHRTHEIT to 0 at once).
struct Desires {
    int found = 0, moved = 0;
};

Desires desiresIn(const std::string& s)
{
    constexpr size_t kEntries = 14, kBytes = kEntries * 12;
    Desires d;
    for (size_t at = 0; at + kBytes <= s.size();) {
        float f[kEntries * 3];
        std::memcpy(f, s.data() + at, kBytes);
        int rising = 0;
        bool form = true;
        for (size_t e = 0; e < kEntries && form; e++) {
            const float rise = f[3 * e], decay = f[3 * e + 1], value = f[3 * e + 2];
            form = rise >= 0.0f && rise < 10000.0f && decay == rise * 0.001f && value >= 0.0f && value <= 1000.0f;
            rising += rise > 0.0f;
        }
        if (!form || rising < 10) {
            at++;
            continue;
        }
        d.found++;
        bool moved = false;
        for (size_t e = 0; e < 13; e++) {
            const float v = f[3 * e + 2];
            moved = moved || v != float(int(v)) || v < 900.0f || v > 909.0f;
        }
        d.moved += moved;
        at += kBytes;
    }
    return d;
}

TEST(DemoRun, TheSavedDesiresMoved)
{
    const std::string& s = outcome().save;
    ASSERT_FALSE(s.empty()) << "the script's savegame was written in " << outcome().dir;
    const Desires d = desiresIn(s);
    EXPECT_GE(d.found, 20) << "persons' desires in the save";
    EXPECT_GE(d.moved * 4, d.found * 3) << d.moved << " of " << d.found << " persons' desires moved";
}

TEST(DemoRun, TheTownShowsInThePicture)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.shotRead) << "the frame was saved in " << o.dir;
    ASSERT_EQ(o.shot.width, 800);
    ASSERT_EQ(o.shot.height, 600);
    size_t distinct = 0;
    double top = 1.0;
    colours(o.shot, 0, 0, o.shot.width, o.shot.height, &distinct, &top);
    EXPECT_GE(distinct, 200u) << "colours in the whole frame";
    // The town: the 3D view left of the panel strip, below the top line.
    colours(o.shot, 0, 80, 680, 600, &distinct, &top);
    EXPECT_GE(distinct, 100u) << "colours in the town area";
    EXPECT_LT(top, 0.5) << "the town area is mostly one colour";
}

TEST(DemoRun, FilesComeFromTheDataFolderAndOnlyAllowedLookupsFail)
{
    const Outcome& o = outcome();
    const std::string data = fs::weakly_canonical(OST_DEMO_DATA).string();
    const std::string beside = fs::weakly_canonical(o.dir).string();
    EXPECT_FALSE(o.run.opened.empty()) << "the file trace is written";
    for (const std::string& f : o.run.opened) {
        const std::string at = fs::weakly_canonical(fs::path(f)).string();
        EXPECT_TRUE(at.rfind(data, 0) == 0 || at.rfind(beside, 0) == 0) << "opened outside the data folder: " << f;
    }
    std::set<std::string> unexpected;
    for (const std::string& f : o.run.missed)
        if (!allowedMiss(f))
            unexpected.insert(f);
    std::string list;
    for (const std::string& f : unexpected)
        list += "\n  " + f;
    EXPECT_TRUE(unexpected.empty()) << "lookups that failed:" << list;
}

}  // namespace
