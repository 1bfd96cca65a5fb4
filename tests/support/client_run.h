// The real client on the generated demo data, in a folder of its own: the
// program, a linked copy of the data set (the game writes its saves into it),
// game.INI and its own config folder; started by an input script. The script's
// waits end on frames, game time and files; a wall clock, scaled for the build
// and the machine's load, bounds the whole run as a last resort.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The channels of a picture's 0xRRGGBB pixel.
inline int crun_Red(uint32_t c)
{
    return int(c >> 16 & 0xff);
}
inline int crun_Green(uint32_t c)
{
    return int(c >> 8 & 0xff);
}
inline int crun_Blue(uint32_t c)
{
    return int(c & 0xff);
}

struct ClientRun {
    int status;             // exit status; -1 when killed or not started
    std::string output;     // what the program printed; a killed run ends with where it stood
    int scriptLine = 0;     // the input-script line begun last (0: none)
};

// Fills folder (ending in '/'): the program, data/ linked from dataSet without
// its saves, game.INI
// (full screen, sound off, the demo town, GfxPath and GamePath on data/) with
// extraIni appended. A named scenario save of the set (scenario: its file name
// without ".SAV") stays in the saves folder with its digest file. False when
// something could not be placed.
bool crun_Prepare(const std::string& folder, const std::string& program, const std::string& dataSet,
                  const std::string& extraIni = "", const std::string& scenario = "");
// Runs the program in folder with the script (OST_INPUT_SCRIPT), killed after
// crun_Bound(seconds); env holds further "NAME=value" words for the environment, args
// the command line (switches such as MO_MONEY).
// The script's trace is read for scriptLine and left out of the output, unless env
// asks for it (OST_INPUT_SCRIPT_TRACE).
ClientRun crun_Start(const std::string& folder, const std::string& script, int seconds, const std::string& env = "",
                     const std::string& args = "");
// The wall-clock bound for a run that takes at most seconds on an idle machine in
// the normal build: longer for sanitized programs, and by the load per core.
int crun_Bound(int seconds);
// The folder's data copy (where GamePath points).
std::string crun_DataFolder(const std::string& folder);

// Input-script lines from the main menu into a new game's first turn: town, difficulty,
// history, the player form, the character question, the first profession, the session
// start and the morning scroll closed.
extern const char crun_NewGameScript[];

// A frame the client saved ("shot NAME"): 24-bit bottom-up BMP.
struct CrunPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0xRRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Pixels of the rectangle (cut to the picture) for which the test holds.
    template <typename Test>
    int count(int x0, int y0, int x1, int y1, Test test) const
    {
        int n = 0;
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < height; ++y)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < width; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};
// False when the file is missing or not such a BMP.
bool crun_ReadPicture(const std::string& path, CrunPicture* out);

// The camera's places a run printed ("camera at X Y Z yaw A floor X0 Z0 X1 Z1", the
// input script's "camera"), in order.
struct CrunCamera {
    double x, z, yaw, x0, z0, x1, z1;
};
std::vector<CrunCamera> crun_CameraPlaces(const std::string& output);
// The ground move from a to b along a's heading: side > 0 to its right, ahead > 0
// forward. The first flight can leave the camera outside the floor's inner box,
// which every scroll step keeps it in: the move counts from a's place in that box.
void crun_CameraMove(const CrunCamera& a, const CrunCamera& b, double* side, double* ahead);

// Pieces of the path into a new single game: main menu to the player form
// (town, difficulty and history by Enter); sex, faith and crest after the
// names, to the character question; the profession list's first class; the
// morning scroll ended.
extern const char* const crun_kToPlayerForm;
extern const char* const crun_kSexFaithCrest;
extern const char* const crun_kFirstProfession;
extern const char* const crun_kMorningScroll;
// Input-script lines from the main menu to the first turn of a new single
// game by the profession list: town, difficulty and history taken with
// Enter, the names from [Network] of game.INI, then sex, faith, crest, the
// first profession and the morning scroll. Ends once the turn has begun.
extern const char* const crun_kNewGameByProfession;
