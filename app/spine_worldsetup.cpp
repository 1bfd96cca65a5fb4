// The spine's services of the world set-up: loading progress, the machines'
// synchronisation, the message pump of the set-up's waits, the loading form's status
// line and backdrop, the names written back to game.INI, the network scene's
// preload and the screen and clock around an interior load.
#include "world/hooks/main_setup_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/menus_network.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_loading.h"
#include "app/spine_pending.h"
#include "app/spine_waits.h"
#include "base/error.h"
#include "base/timebase.h"
#include "hud/hud_panel.h"
#include "hud/io_text.h"
#include "platform/profile.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d3/d3_scenefile.h"
#include "world/hooks/d3_model_hooks.h"

namespace {

constexpr int32_t kStatusWindow = 2;
constexpr uint8_t kModeClock = 0x08;     // the game clock runs in this client
constexpr int kNameChars = 15;           // the set-up's name fields hold 16 bytes
const char* const kNetworkScene = "scenes/*network.ed3";

// The log channels are off in the clients: the line goes to stderr too.
void logLine(const char* function, const char* text)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s(): %s", function, text);
    err_LogText(line);
    std::fprintf(stderr, "Ostrand: %s\n", line);
}

void showStartText(const char* text)
{
    if (!text)
        text = "";
    logLine("main_ShowStartText", text);
    const int32_t win = main_LoadingForm > 0 ? d2_GetFormWindow(main_LoadingForm, kStatusWindow) : -1;
    if (win < 0)
        return;
    // The line is shown as it is written: codes of the text language are taken out.
    char line[128];
    std::snprintf(line, sizeof line, "%s", text);
    menu_PeerText(line);
    d2_ClearWindow(win, 1);
    const int32_t keep = d2_CurrentWindow;
    d2_SetForm(main_LoadingForm, kStatusWindow);
    io_Text("%s", {line});
    d2_CurrentWindow = keep;
    d2_Redraw();
}

void setLoadingBackdrop(int graphic)
{
    char text[32];
    std::snprintf(text, sizeof text, "graphic %d", graphic);
    logLine("main_SetLoadingBackdrop", text);
    if (d2_State.screen)
        gfx_ClearSurface(d2_State.screen);
    d2_SetBackdropShape(graphic);
    d2_Redraw();
}

// A name as one INI value: at most the field's characters, up to the first control
// character (a line break would start a line of its own).
void iniName(const char* in, char out[kNameChars + 1])
{
    int n = 0;
    for (; in && n < kNameChars && static_cast<unsigned char>(in[n]) >= 0x20; ++n)
        out[n] = in[n];
    out[n] = 0;
}

// Each write replaces game.INI whole (temporary file, then rename), the other keys kept.
void writePlayerNames(const char* vorname, const char* name)
{
    char first[kNameChars + 1], family[kNameChars + 1];
    iniName(vorname, first);
    iniName(name, family);
    const char* ini = main_IniPath[0] ? main_IniPath : "game.INI";
    if (!prof_WriteString(ini, "Network", "Name", first) || !prof_WriteString(ini, "Network", "Familienname", family))
        logLine("main_WritePlayerNames", "game.INI could not be written");
}

// Loads the network scene into a free universe and clears it again: its textures and
// meshes stay loaded. The loading form is hidden meanwhile.
void preloadNetworkScene(bool restartMission)
{
    // The mission restart belongs to the missions, which are not built: nothing restarts.
    (void)restartMission;
    const D3ModelHooks& h = d3_ModelHooks;
    if (!h.freeUniverse || !h.selectUniverse || !h.loadScene || !h.clearUniverse)
        return;
    const int u = h.freeUniverse();
    if (u < 0) {
        logLine("main_PreloadNetworkScene", "no free universe");
        return;
    }
    if (main_LoadingForm > 0)
        d2_ShowForm(main_LoadingForm, 0);
    const int before = h.selectUniverse(u, 1);
    if (!h.loadScene(kNetworkScene))
        logLine("main_PreloadNetworkScene", "scenes/*network.ed3 was not loaded");
    h.clearUniverse(u);
    h.selectUniverse(before, 0);
    if (main_LoadingForm > 0) {
        d2_ShowForm(main_LoadingForm, 1);
        d2_Redraw();
    }
}

bool pauseClock()
{
    if (!(main_Spine.modeByte & kModeClock) || tb_IsFunctionPaused(main_ClockTick))
        return false;
    return tb_PauseFunction(main_ClockTick, 1) == 1;
}

bool gameSceneShown()
{
    return main_LoadingForm < 0 && main_Master.depth > 0 && (main_Master.flagWord & MF_RENDER) != 0;
}

void fadeToBlack(int steps)
{
    d2_RemoveFade(main_FadeScreen(steps, main_Master.flagWord));
}

// The bar closes at the last texture of the load's second phase; a load that ends
// before it (a damaged file, a scene without textures) closes it here.
struct BarState {
    bool open = false, closed = false;
};
BarState s_bar;

void barProgress(int phase, int done, int total)
{
    s_bar.open = true;
    s_bar.closed = phase == 1 && (total <= 0 || done >= total - 1);
    hud_SceneLoadProgress(phase, done, total);
}

bool loadSceneWithProgress(const char* path)
{
    s_bar = BarState{};
    const bool ok = path && d3_LoadScene(path, nullptr, barProgress);
    if (s_bar.open && !s_bar.closed)
        hud_SceneLoadProgress(1, 0, 0);
    return ok;
}

// A new game's seed: the millisecond clock, so each game differs; OST_NEW_GAME_SEED
// fixes it (test runs that must play one game). Scripted runs name the seed they drew.
uint32_t newGameSeed()
{
    const char* fixed = std::getenv("OST_NEW_GAME_SEED");
    const uint32_t seed = fixed && *fixed ? uint32_t(std::strtoul(fixed, nullptr, 0)) : tb_Milliseconds();
    if (std::getenv("OST_INPUT_SCRIPT"))
        std::fprintf(stderr, "new game seed %u\n", unsigned(seed));
    return seed;
}

}  // namespace

void main_InstallSetupHooks()
{
    main_SetupHooks.setLoadingProgress = main_SetLoadingProgress;
    main_SetupHooks.networkSync = sv_NetworkSync;
    main_SetupHooks.showStartText = showStartText;
    main_SetupHooks.pumpMessages = [] { main_PumpMessages(); };
    main_SetupHooks.newGameSeed = newGameSeed;
    main_SetupHooks.preloadNetworkScene = preloadNetworkScene;
    main_SetupHooks.setLoadingBackdrop = setLoadingBackdrop;
    main_SetupHooks.writePlayerNames = writePlayerNames;
    main_SetupHooks.quitRequested = [] { return main_QuitRequested != 0; };
    main_SetupHooks.pauseClock = pauseClock;
    main_SetupHooks.resumeClock = [] { tb_PauseFunction(main_ClockTick, 0); };
    main_SetupHooks.gameSceneShown = gameSceneShown;
    main_SetupHooks.fadeToBlack = fadeToBlack;
    main_SetupHooks.loadSceneWithProgress = loadSceneWithProgress;
}
