// Loading screen and its progress bar, the preloaded sample banks, intro and
// outro movies.
#include "app/spine_loading.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/input.h"
#include "base/movie.h"
#include "base/timebase.h"
#include "hud/d2_gui_pending.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "sound/sb_library.h"
#include "units/d2.v1/d2_redraw.h"

SbBank* main_Preloaded[MAIN_PRELOAD_BANKS];
int32_t main_LoadingForm = -1;
int32_t main_LoadingValue = 0;

namespace {

int s_lastPhase1 = -1;
constexpr uint32_t kMovieFlags = 138;

void keepBusy() {}

void playMovie(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t waitMs)
{
    const int32_t id = mv_OpenMovie(path.c_str(), main_Window(), nullptr, x, y, w, h, kMovieFlags);
    if (id < 0)
        return;
    pl_Sleep(waitMs);
    mv_PlayMovie(id);
    mv_CloseMovie(id);
}

}  // namespace

void main_OpenLoadingScreen()
{
    // The loading forms are not built yet: the screen keeps its bar's value
    // and the busy state, and draws the GUI as it stands.
    d2_Gui.busyScreen = 1;
    main_LoadingForm = 0;
    main_LoadingValue = 0;
    s_lastPhase1 = -1;
    tb_OpenFunction(keepBusy, 7);
}

void main_CloseLoadingScreen()
{
    if (main_LoadingForm < 0)
        return;
    tb_CloseFunction(keepBusy);
    main_LoadingForm = -1;
    d2_Gui.busyScreen = 0;
}

void main_SetLoadingProgress(int percent)
{
    if (main_LoadingForm < 0)
        return;
    main_LoadingValue = percent * MAIN_LOADING_RANGE / 100;
}

void main_LoadingProgressCallback(int phase, int done, int total)
{
    if (total <= 0)
        total = 1;
    if (phase == 0) {
        main_SetLoadingProgress(10 + done * 70 / (2 * total));
    } else if (phase == 1) {
        const int p = 45 + done * 70 / (2 * total);
        if (p != s_lastPhase1) {
            s_lastPhase1 = p;
            main_SetLoadingProgress(p);
        }
    }
}

int main_PreloadSound(const char* path)
{
    main_FreePreloadedSounds();
    std::FILE* f = path ? std::fopen(path_Resolve(path).c_str(), "rt") : nullptr;
    if (!f) {
        box_Show(main_Window(), "main_PreloadSound(): Could not open sound-definition!", "Error", BOX_ICON_WARNING);
        return 0;
    }
    char line[257];
    int count = 0;
    int result = 1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strstr(line, "//"))
            continue;
        const char* inc = std::strstr(line, "#include");
        if (!inc)
            continue;
        const char* open = std::strchr(inc, '"');
        const char* close = open ? std::strchr(open + 1, '"') : nullptr;
        if (!close) {
            result = 0;
            break;
        }
        if (count >= MAIN_PRELOAD_BANKS) {
            result = 0;
            break;
        }
        const std::string name(open + 1, close);
        std::string prefix = name.substr(0, 8);
        for (char& c : prefix)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == "sprache\\") {
            const std::string voice = std::string("sprache_") + main_Start.language + "\\" + name.substr(8);
            main_Preloaded[count++] = sb_LoadSampleBank(voice.c_str(), 0);
        } else {
            main_Preloaded[count++] = sb_LoadSampleBank(name.c_str(), 0);
        }
    }
    std::fclose(f);
    return result;
}

void main_FreePreloadedSounds()
{
    for (SbBank*& b : main_Preloaded) {
        if (b)
            sb_UnloadSampleBank(b);
        b = nullptr;
    }
}

void main_PlayIntro()
{
    // The two logo movies have no names of ours: only the intro and its add-on play.
    pl_Sleep(400);
    mv_Init();
    playMovie(std::string(main_Start.moviePath) + "intro.mpg", 10, 10, 220, 220, 100);
    pl_Sleep(400);
    main_PumpMessages();
    playMovie(std::string(main_Start.moviePath) + "intro_addon.mpg", 10, 10, 220, 220, 100);
    main_PumpMessages();
}

void main_PlayOutro()
{
    in_AcquireKeyboard(0);
    in_AcquireMouse(0);
    main_PumpMessages();
    pl_Sleep(500);
    playMovie(std::string(main_Start.moviePath) + "outro.mpg", 0, 0, 0, 0, 200);
    main_PumpMessages();
    in_AcquireKeyboard(1);
    in_AcquireMouse(1);
    in_Key = 0;
}
