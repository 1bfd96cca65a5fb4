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
#include "base/error.h"
#include "base/random.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_view.h"
#include "units/net/tcpstream.h"
#include "app/options.h"
#include "app/spine_weather.h"
#include "units/Msx/msx.h"

// Filled from the front without gaps; a null slot is empty.
SbBank* main_Preloaded[MAIN_PRELOAD_BANKS];
// -1 while no loading screen is open, 0 when it is open without a form, above 0 the form itself.
int32_t main_LoadingForm = -1;
int32_t main_LoadingValue = 0;

namespace {

// The percentage last drawn in phase 1; -1 makes the first report of a new loading screen draw.
int s_lastPhase1 = -1;
int32_t s_slider = -1;
constexpr uint32_t kMovieFlags = 138;
constexpr int32_t kBackdropA = 1934, kBackdropB = 1937;
constexpr int32_t kSliderGraphic = 131;
constexpr uint32_t kSliderFlags = 66;
constexpr uint32_t kCloseFlags = 0x24086;
constexpr int32_t kCloseFadeSteps = 30;
constexpr int32_t kOutroFadeSteps = 90;
constexpr uint32_t kOutroMusicFadeMs = 1000;
// A fade that has not moved for this long while the timer runs (no frames
// drawn) ends the wait.
constexpr uint32_t kStalledMs = 1000;

// Has no work of its own; its address identifies the timer entry that main_OpenLoadingScreen adds
// and main_CloseLoadingScreen takes away.
void keepBusy() {}

// The wait lies between opening and playing; a movie that does not open is skipped without any
// wait.
void playMovie(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t waitMs)
{
    const int32_t id = mv_OpenMovie(path.c_str(), main_Window(), nullptr, x, y, w, h, kMovieFlags);
    if (id < 0)
        return;
    pl_Sleep(waitMs);
    mv_PlayMovie(id);
    mv_CloseMovie(id);
}

void wholeScreenClip()
{
    shp_Clip = ShpClip{0, 0, d2_State.screenWidth, d2_State.screenHeight};
}

}  // namespace

void main_PlaceLoadingWindow(int32_t form)
{
    const int32_t first = d2_GetFormWindow(form, 0);
    const D2Window* w = d2_Win(first);
    if (!w)
        return;
    // Keeps x and leaves 48 pixels below the window: with a screen height of 600 and a window
    // height of 100, y becomes 452.
    d2_SetObjectPos(w->x, d2_State.screenHeight - w->h - 48, w->object);
}

// Runs frames through MASTER until the fade is done, gone or stalled. The fade is not removed
// here: the caller gets its handle and must pass it to d2_RemoveFade. 0 means that none could be
// added.
int main_FadeScreen(int32_t steps, uint32_t flags)
{
    const D2Fade fade = d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", steps, FADE_IN);
    if (!fade)
        return 0;
    float lastAlpha = -1.0f;
    uint32_t lastMove = tb_Milliseconds();
    for (;;) {
        const FadeInfo* f = d2_GetFade(fade);
        if (!f || (f->flags & FADE_DONE))
            break;
        // Counted before the frame, so that a timer event arriving during MASTER is told from none
        // at all.
        const uint32_t events = tb_RawCount.load();
        MASTER(nullptr, flags);
        // Looked up again because the frame may have changed or ended the fade.
        f = d2_GetFade(fade);
        const uint32_t now = tb_Milliseconds();
        if (f && f->alpha != lastAlpha) {
            lastAlpha = f->alpha;
            lastMove = now;
        } else if (!tb_Running() && tb_RawCount.load() == events) {
            // No timer and no event during the frame: nothing will move the fade.
            break;
        } else if (now - lastMove > kStalledMs) {
            err_LogText("main_FadeScreen(): the fade does not advance; it ends unfinished");
            break;
        }
    }
    return fade;
}

void main_OpenLoadingScreen()
{
    d2_Gui.busyScreen = 1;
    d2_ClearScreen();
    main_SetGuiCentre(0x4087);
    d2_SetBackdropShape(rnd_Int(2) == 1 ? kBackdropA : kBackdropB);
    wholeScreenClip();
    // Puts the view's offset back to 0, 0 at full screen size and keeps its depth values; skipped
    // while the view has no size yet.
    if (d3_View.screenWidth > 0.0f)
        d3_SetView(d3_View.screenWidth, d3_View.screenHeight, 0.0f, 0.0f, d3_View.nearZ, d3_View.farZ,
                   d3_View.distance, d3_View.screenWidth, d3_View.screenHeight);
    const char* name = (main_Spine.modeByte & MODE_NETWORK) ? "Misc\\Loading_net" : "Misc\\Loading_game";
    const int32_t form = d2_LoadForm(0, 0, name);
    main_LoadingValue = 0;
    s_lastPhase1 = -1;
    s_slider = -1;
    if (form > 0) {
        main_LoadingForm = form;
        main_PlaceLoadingWindow(form);
        d2_PlaceWindowAt(d2_GetFormWindow(form, 0), 1);
        // The slider is attached to d2_CurrentWindow, so it is added only once d2_SetForm has
        // succeeded.
        if (d2_SetForm(form, 1))
            s_slider = d2_WinAddSlider(0, 0, MAIN_LOADING_RANGE, 0, MAIN_LOADING_RANGE, kSliderGraphic, kSliderFlags,
                                       d2_CurrentWindow);
    } else {
        // No form: the bar's value is still kept, the screen shows the backdrop.
        err_LogText("main_OpenLoadingScreen(): the loading form is missing");
        main_LoadingForm = 0;
    }
    d2_Redraw();
    tb_OpenFunction(keepBusy, 7);
}

// A second call returns at once, since the form is then -1. A screen opened without a form (0)
// still goes through the whole closing except d2_CloseForm.
void main_CloseLoadingScreen()
{
    if (main_LoadingForm < 0)
        return;
    tb_CloseFunction(keepBusy);
    // The simulation flag joins the fade's frames only while a network socket is open.
    const int fade = main_FadeScreen(kCloseFadeSteps, kCloseFlags | (nt_Socket >= 0 ? uint32_t(MF_SIMULATION) : 0u));
    if (main_LoadingForm > 0)
        d2_CloseForm(main_LoadingForm);
    main_LoadingForm = -1;
    s_slider = -1;
    wholeScreenClip();
    d2_ClearBackdropShape();
    if (d2_State.screen)
        gfx_ClearSurface(d2_State.screen);
    d2_Gui.busyScreen = 0;
    // Removed last, so the black stays up while form, backdrop and surface are cleared away.
    d2_RemoveFade(fade);
}

void main_SetLoadingProgress(int percent)
{
    if (main_LoadingForm < 0)
        return;
    // Multiplied before the division, as the integer division would otherwise turn every
    // percentage below 100 into 0. The value is kept even when there is no slider to show it.
    main_LoadingValue = percent * MAIN_LOADING_RANGE / 100;
    if (s_slider >= 0)
        d2_SetObjectValue(s_slider, 0, MAIN_LOADING_RANGE, main_LoadingValue, 0);
    d2_Redraw();
}

// Phase 0 covers 10 to 45 percent and phase 1 covers 45 to 80; other phases change nothing. With
// done 2 of 4, 140 / 8 gives 17, so phase 0 shows 27 and phase 1 shows 62.
void main_LoadingProgressCallback(int phase, int done, int total)
{
    // Keeps the divisions below from dividing by zero.
    if (total <= 0)
        total = 1;
    if (phase == 0) {
        main_SetLoadingProgress(10 + done * 70 / (2 * total));
    } else if (phase == 1) {
        const int p = 45 + done * 70 / (2 * total);
        // Redraws only when the whole percentage moves: with a total of 1000, done 0 to 28 all
        // give 45 and draw once.
        if (p != s_lastPhase1) {
            s_lastPhase1 = p;
            main_SetLoadingProgress(p);
        }
    }
}

// Loads one bank for each #include "name" line of the definition. Returns 0 when the file does not
// open, a name lacks its quotes or the slots run out; banks loaded up to then stay in
// main_Preloaded until main_FreePreloadedSounds.
int main_PreloadSound(const char* path)
{
    // The old banks go first, even if the new definition then fails to open.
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
        // A // anywhere in the line skips the whole line, an #include before it too.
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
        // Tested before loading, so a bank is never loaded without a slot to hold it.
        if (count >= MAIN_PRELOAD_BANKS) {
            result = 0;
            break;
        }
        const std::string name(open + 1, close);
        // Eight characters are exactly the length of "sprache\". Only this copy is lowered for the
        // comparison; the rest of the name keeps its case.
        std::string prefix = name.substr(0, 8);
        for (char& c : prefix)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == "sprache\\") {
            // The language goes into the folder name: with language "xy", Sprache\a becomes
            // sprache_xy\a.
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
        // Emptying the slot makes a repeated call harmless.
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
    // Music and screen fade out together; the fade's frames keep the current flag word.
    if (main_Start.musicOn)
        msx_SetFade(0.0f, kOutroMusicFadeMs);
    // The handle is held until after the movie, so the black is not lifted before it has ended.
    const int fade = main_FadeScreen(kOutroFadeSteps, main_Master.flagWord);
    in_ReadKeyboard();   // buffered keys are dropped
    // Keyboard and mouse are given up for the movie and taken back after it.
    in_AcquireKeyboard(0);
    in_AcquireMouse(0);
    main_PumpMessages();
    pl_Sleep(500);
    playMovie(std::string(main_Start.moviePath) + "outro.mpg", 0, 0, 0, 0, 200);
    d2_RemoveFade(fade);
    main_PumpMessages();
    in_AcquireKeyboard(1);
    in_AcquireMouse(1);
    // Drops what the keyboard holds after the movie, and the last key with it, so that no press
    // made during the outro reaches the next screen.
    in_ReadKeyboard();
    in_Key = 0;
    // Scales the volume setting to a fraction: 127 gives 1.0, 64 about 0.5.
    if (main_Start.musicOn)
        msx_SetFade(float(opt_Settings.msx_vol) / 127.0f, kOutroMusicFadeMs);
}
