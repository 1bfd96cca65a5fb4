/*
 * Runs the client as a process of its own under an input script and reads back what it leaves.
 * crun_Prepare lays out the run folder with data, settings and program; crun_Start then writes the
 * script there, runs the program under a time limit and returns its status, output and the last
 * script line begun. The other functions read pictures and camera lines that a run produced.
 * Folder names are joined as text and must end in a slash.
 */
#include "tests/support/client_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/client_data.h"

namespace fs = std::filesystem;

// Each piece of script waits for its form before it sends input, so a key cannot land on the form
// before, and it stops where the next piece may begin. This one ends with the player form open.
const char* const crun_kToPlayerForm =
    "wait form MENU\\MAIN_MENU\n"
    "wait frames 5\n"
    "clickform MENU\\MAIN_MENU 0 0\n"
    "wait form MENU\\CHOOSECITY\n"
    "wait frames 30\n"
    "key enter\n"
    "wait frames 30\n"
    "key enter\n"
    "wait form MENU\\CHOOSEHISTORY\n"
    "wait frames 30\n"
    "key enter\n"
    "wait form MENU\\CHOOSEPLAYER\n"
    "wait frames 30\n";

// Starts on the form that the two enter keys after crun_kToPlayerForm lead to, and ends with the
// character intro open, where crun_kFirstProfession goes on.
const char* const crun_kSexFaithCrest =
    "click 475 235\n"
    "wait frames 5\n"
    "click 475 290\n"
    "wait frames 5\n"
    "click 361 362\n"
    "wait form menu\\choosecharacter_intro\n"
    "wait frames 30\n";

const char* const crun_kFirstProfession =
    "click 400 219\n"
    "wait form MENU\\CHOOSEPROFESSION\n"
    "wait frames 30\n"
    "click 282 158\n"
    "wait frames 30\n"
    "click 397 85\n";

// The key is tied to the scroll's going, so the script does not move on while the scroll is still
// open.
const char* const crun_kMorningScroll =
    "wait form misc\\scroll_perga\n"
    "wait frames 60\n"
    "key enter until gone misc\\scroll_perga\n";

const std::string crun_kNewGameByProfessionText = std::string(crun_kToPlayerForm) +
                                                  "key enter\n"
                                                  "wait frames 5\n"
                                                  "key enter\n"
                                                  "wait frames 5\n" +
                                                  crun_kSexFaithCrest + crun_kFirstProfession +
                                                  crun_kMorningScroll + "wait frames 60\n";
// Points into the string above, so it must stay below it. Both are set up when the program starts;
// initialisers of globals in other files must not count on them.
const char* const crun_kNewGameByProfession = crun_kNewGameByProfessionText.c_str();

std::string crun_DataFolder(const std::string& folder)
{
    return folder + "data/";
}

namespace {

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for the negative values that a plain char can hold.
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Empties the saves folder but for the scenario's save and its digest.
void clearSaves(const fs::path& saves, const std::string& scenario)
{
    std::error_code ec;
    // Without a scenario the saves folder itself goes too, not just its contents.
    if (scenario.empty()) {
        fs::remove_all(saves, ec);
        return;
    }
    const std::string keep = lower(scenario);
    // Names are gathered first and removed afterwards, since changing a directory while walking
    // through it gives no certain order or result.
    std::vector<fs::path> gone;
    for (const auto& e : fs::directory_iterator(saves, ec)) {
        // Upper and lower case are treated alike: for the scenario "Town" both town.SAV and
        // TOWN.digest stay.
        const std::string name = lower(e.path().filename().string());
        if (name != keep + ".sav" && name != keep + ".digest")
            gone.push_back(e.path());
    }
    for (const fs::path& p : gone)
        fs::remove_all(p, ec);
}

}  // namespace

// Lays out the folder anew for one run. False means that the data could neither be linked nor
// copied, or that the settings or the program could not be put in place.
bool crun_Prepare(const std::string& folder, const std::string& program, const std::string& dataSet,
                  const std::string& extraIni, const std::string& scenario)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string data = crun_DataFolder(folder);
    // The old data may be hard links into the data set; removing them takes away only these names,
    // and the data set keeps its files.
    fs::remove_all(data, ec);
    // Links, not copies: the game only adds files (saves) to its data folder.
    fs::copy(dataSet, data, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    // Links fail, for instance, between two file systems. What was linked so far is removed, and
    // the whole set is then copied.
    if (ec) {
        ec.clear();
        fs::remove_all(data, ec);
        fs::copy(dataSet, data, fs::copy_options::recursive, ec);
        if (ec)
            return false;
    }
    // A fresh game: no saves of earlier runs, but the run's scenario.
    std::vector<fs::path> saves;
    // Searches by name because the folder may be spelled Saves or SAVES. Here too the paths are
    // collected before anything is removed.
    for (const auto& e : fs::directory_iterator(data + "gamedata", ec))
        if (lower(e.path().filename().string()) == "saves")
            saves.push_back(e.path());
    for (const fs::path& p : saves)
        clearSaves(p, scenario);
    std::ofstream ini(folder + "game.INI", std::ios::binary);
    ini << "[General]\nGfxPath=" << data << "\nGamePath=" << data
        << "\nStadt=Lindenfurt\nLanguage=german\nBildmodus=FULLSCREEN\nshow_intro=0\n"
           "[Sound]\nsfx=0\nmsx=0\n"
           "[Network]\nName=Konrad\nFamilienname=Weber\n"
        << extraIni;
    // Closing writes out what is still buffered, so the check of the stream covers that last write
    // as well.
    ini.close();
    return ini.good() && cdata_PlaceProgram(program, folder);
}

// Stretches a time limit for a slow build and a busy machine. With a load of 16 on 8 cores, 60
// seconds become 120; the load counts at most fourfold, and the sanitizer factor of 3 comes on
// top.
int crun_Bound(int seconds)
{
    double scale = 1;
#if defined(__SANITIZE_ADDRESS__)
    scale *= 3;     // sanitized clients draw and allocate some times slower
#endif
    double load = 0;
    const unsigned cores = std::thread::hardware_concurrency();
    // Either value may be unknown: getloadavg then returns no sample and hardware_concurrency
    // gives 0, and the limit stays unscaled by load.
    if (getloadavg(&load, 1) == 1 && cores > 0 && load > cores)
        scale *= std::min(load / cores, 4.0);
    return int(seconds * scale);
}

ClientRun crun_Start(const std::string& folder, const std::string& script, int seconds, const std::string& env,
                     const std::string& args)
{
    {
        // The stream lives for this one statement, so the script is written and closed before the
        // client starts.
        std::ofstream(folder + "run.script", std::ios::binary) << script;
    }
    // The trace is always switched on, because the line reached is taken from it. Its lines stay
    // in the output only when the caller asked for the trace.
    const bool keepTrace = env.find("OST_INPUT_SCRIPT_TRACE") != std::string::npos;
    const int bound = crun_Bound(seconds);
    // The shell changes into the folder, so run.script and run.txt are found there. env follows
    // the fixed settings, so the same variable given again by the caller wins. The folder stands
    // in single quotes and must not contain one.
    const std::string cmd = "cd '" + folder + "' && XDG_CONFIG_HOME='" + folder +
                            "' OST_INPUT_SCRIPT=run.script OST_INPUT_SCRIPT_TRACE=1 OST_UNPACED=1 SDL_VIDEODRIVER=offscreen "
                            "SDL_AUDIODRIVER=dummy " + env + " timeout -s KILL " + std::to_string(bound) +
                            " ./Ostrand_TL " + args + " > run.txt 2>&1";
    const auto began = std::chrono::steady_clock::now();
    const int raw = std::system(cmd.c_str());
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    // The low seven bits of the raw value hold the signal that ended the shell, the next byte its
    // exit status. A client that ends with 3 gives 768 and so status 3. When the limit strikes,
    // the status is 128 + 9, which counts as not exited and becomes -1.
    const bool exited = raw != -1 && (raw & 0x7f) == 0 && ((raw >> 8) & 0xff) != 128 + 9;
    ClientRun r{exited ? (raw >> 8) & 0xff : -1, ""};
    // The trace says when each line begins: "input script: line N begins at hh:mm".
    std::ifstream in(folder + "run.txt");
    const char* const kBegins = "input script: line ";
    for (std::string line; std::getline(in, line);) {
        int n = 0;  // the line number the trace gives
        if (line.rfind(kBegins, 0) == 0 && line.find(" begins at ") != std::string::npos &&
            std::sscanf(line.c_str() + std::strlen(kBegins), "%d", &n) == 1) {
            // Each trace line overwrites the number, so what remains is the last line begun.
            r.scriptLine = n;
            if (!keepTrace)
                continue;
        }
        r.output += line + "\n";
    }
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker's own stop-the-world tracer can crash at a sanitized client's
    // exit, after its work is done (a fault inside the sanitizer, as tests/support/
    // lsan_retry.sh treats it for the test programs): without any other report the run
    // counts as ended well, and says so.
    if (exited && r.status != 0 && r.output.find("Tracer caught signal") != std::string::npos &&
        r.output.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
        r.output.find("ERROR: AddressSanitizer") == std::string::npos &&
        r.output.find("ERROR: LeakSanitizer: detected") == std::string::npos &&
        r.output.find("runtime error") == std::string::npos) {
        r.output += "crun: the leak checker's tracer crashed at the client's exit; the run counts as ended\n";
        r.status = 0;
    }
#endif
    if (!exited) {
        // Counts through the script up to the line reached, so the report can quote it. When no
        // line was begun the loop does not run and the text stays "(none begun)".
        std::istringstream lines(script);
        std::string text = "(none begun)";
        for (int i = 1; i <= r.scriptLine && std::getline(lines, text); ++i) {
        }
        r.output += "crun: killed after " + std::to_string(took.count()) + " s by its bound of " +
                    std::to_string(bound) + " s, in input-script line " + std::to_string(r.scriptLine) + ": " +
                    text + "\n";
    }
    return r;
}

// Reads a BMP with 24 bits a pixel and rows stored from the bottom up; a negative height, which
// marks rows from the top down, is refused. out is filled only after all checks, so a failed read
// leaves it as it was.
bool crun_ReadPicture(const std::string& path, CrunPicture* out)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes are the file header of 14 and the info header of 40; below that the fields read
    // next would lie outside the data.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    // Puts a number together from its bytes, lowest first. The casts to uint8_t keep bytes above
    // 127 from spreading their sign into the upper bits.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    const uint32_t offset = u32(10);
    const int w = int(u32(18)), h = int(u32(22));
    const int bpp = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (bpp != 24 || w <= 0 || h <= 0 || b.size() < offset + stride * size_t(h))
        return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Row 0 of the result is the top of the picture, which is the last row in the file.
            // The result has blue in the low byte and red in bits 16 to 23.
            const size_t at = offset + size_t(h - 1 - y) * stride + size_t(x) * 3;
            out->pixels[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16;
        }
    return true;
}

// Another way to the morning scroll: between the main menu and the scroll it waits for frame
// counts and the end of fades instead of forms by name.
const char crun_NewGameScript[] =
    "wait form MENU\\MAIN_MENU\n"
    "wait frames 5\n"
    "clickform MENU\\MAIN_MENU 0 0\n"
    "wait frames 30\nwait fade\nkey enter\n"
    "wait frames 30\nwait fade\nkey enter\n"
    "wait frames 30\nwait fade\nkey enter\n"
    "wait frames 30\nwait fade\nkey enter\n"
    "wait frames 5\nkey enter\n"
    "wait frames 5\nclick 475 235\n"
    "wait frames 5\nclick 475 290\n"
    "wait frames 5\nclick 361 362\n"
    "wait frames 30\nwait fade\nclick 400 219\n"
    "wait frames 30\nwait fade\nclick 282 158\n"
    "wait frames 30\nwait fade\nclick 397 85\n"
    "wait form misc\\scroll_perga\n"
    "wait frames 60\nwait fade\nkey enter\n";

std::vector<CrunCamera> crun_CameraPlaces(const std::string& output)
{
    std::vector<CrunCamera> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        CrunCamera c{};
        double y = 0.0;
        // All eight numbers must be read, so lines of other output and camera lines without the
        // floor part are passed over. The height y is read only to reach the numbers after it, and
        // is dropped.
        if (std::sscanf(line.c_str(), "camera at %lf %lf %lf yaw %lf floor %lf %lf %lf %lf", &c.x, &y, &c.z, &c.yaw,
                        &c.x0, &c.z0, &c.x1, &c.z1) == 8)
            out.push_back(c);
    }
    return out;
}

// Splits the way from a to b into parts along a's own directions: at yaw 0 side is dx and ahead is
// dz, at a quarter turn side is dz and ahead is -dx.
void crun_CameraMove(const CrunCamera& a, const CrunCamera& b, double* side, double* ahead)
{
    // The start is first brought inside a's floor. With a floor of 0 to 10, a start at x 12 counts
    // as 10, so an end at 10 gives no movement. clamp needs x0 <= x1 and z0 <= z1.
    const double dx = b.x - std::clamp(a.x, a.x0, a.x1), dz = b.z - std::clamp(a.z, a.z0, a.z1);
    *side = dx * std::cos(a.yaw) + dz * std::sin(a.yaw);
    *ahead = -dx * std::sin(a.yaw) + dz * std::cos(a.yaw);
}
