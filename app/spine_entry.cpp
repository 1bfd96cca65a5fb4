// Program entry and the layers' opening and closing: settings and switches,
// the single-instance lock, system, display and engine, shut-down in reverse
// order (safe for a layer never opened and when reached twice), and the
// program window's messages.
#include "ai/hp_prod_settings.h"
#include "app/spine_entry.h"
#include "app/spine_install.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/input_script.h"
#include "app/menus.h"
#include "app/options.h"
#include "app/spine_loading.h"
#include "app/spine.h"
#include "characters/ch_character.h"
#include "app/spine_pending.h"
#include "app/townlife_locations.h"
#include "app/spine_session.h"
#include "ai/ai_data_file_init.h"
#include "politics/ahm_tables.h"
#include "politics/hmt_tables.h"
#include "base/calltrack.h"
#include "base/display.h"
#include "base/error.h"
#include "base/input.h"
#include "base/memory.h"
#include "base/movie.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_keys.h"
#include "hud/io_language.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/regstore.h"
#include "platform/window.h"
#include "script/ecmd_base.h"
#include "script/groups/ecmd_groups.h"
#include "script/evt.h"
#include "sound/d3snd_source.h"
#include "sound/d3sndw_water.h"
#include "sound/sb_library.h"
#include "sound/game/snd_ambience.h"
#include "sound/snd_frame.h"
#include "sound/game/snd_queue.h"
#include "sound/game/snd_voice.h"
#include "sound/sfx_output.h"
#include "sound/game/sv_sound_hooks.h"
#include "units/Msx/msx.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "characters/d3_model_bind.h"
#include "ai/hp_prod_settings.h"
#include "cutscenes/phy_wind_state.h"
#include "politics/pol_save_sections.h"
#include "world/save/ls_scene_section.h"
#include "units/d3/d3_options.h"
#include "units/d3/d3_scenedir.h"
#include "units/d3/d3_soundlink.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"
#include "units/net/tcpstream.h"
#include "units/net/udpsearch.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_hooks.h"
#include "world/gm_looks.h"
#include "world/gm_proto.h"
#include "world/init_scene.h"

// Starts the program, runs menu and sessions in turn, and takes everything down again. win_main
// reads the settings, takes the instance lock, installs the hooks and then opens window, system,
// display and game data in that order, since each stage uses the ones before it. The open flags
// below record how far this came, so main_Shutdown can be called after a failure at any stage.
// Window messages reach main_WndProc, which turns closing into a quit message and passes
// activation to the code that gives up and regains input, sound and the drawing device.
StartSettings main_Start;
const int32_t main_ResWidth[3] = {800, 1024, 1152};
const int32_t main_ResHeight[3] = {600, 768, 864};
int32_t main_DisplayOpen = 0;
int32_t main_ReopenDisplay = 0;
int32_t main_SessionFlag = 0;
char main_IniPath[MAIN_PATH_SIZE];
// Counts the deactivations that gave up input and sound, which happens only while the display is
// open.
int32_t main_DeviceReleases = 0;
int32_t main_LastEventScript = -1;

namespace {

const char kVersion[] = "Die Zelme - Tarnel Edition - 2.05";
const char kLockName[] = "Die Zelme.lock";
const char kLoadingVersion[] = "Die Zelme - Tarnel Edition - Version 2.05";
constexpr int32_t kStartFadeSteps = 90;
constexpr uint32_t kStartFadeFlags = 0x24087;

// Building names: text 1166 + 14 x prototype + n. The name lists each
// follow a label of their own.
constexpr int kBuildingNames = 1166;
struct NameGroup {
    int group;
    const char* label;
    // The list's length; main_ModelText uses it to keep an index from running into the texts
    // behind the list.
    int count;
};
constexpr NameGroup kNameGroups[] = {
    {GM_TXT_VORNAME_W, "_VORNAMEN_W", 112},
    {GM_TXT_VORNAME_M, "_VORNAMEN_M", 191},
    {GM_TXT_FAMILIE, "_FAMILIENNAMEN", 149},
};

PlWindow* s_window = nullptr;
int s_systemOpen = 0;
int s_soundOpen = 0;     // sample library and 3D sounds started
int s_musicOpen = 0;
int s_gameOpen = 0;      // game data and scripts loaded
int s_weatherReleased = 0;   // the weather buffers wait for a device reset
int s_inactive = 0;
// Set by deactivate when it released the sound, so activate reacquires it once and not after a
// deactivation without a display.
int s_soundReleased = 0;
// An activation that found the device not yet usable; main_RetryActivation takes it up again.
int s_activatePending = 0;

void copyCut(char* dst, size_t size, const char* src)
{
    // snprintf ends the text within size even when it is cut, and null is copied as an empty text.
    std::snprintf(dst, size, "%s", src ? src : "");
}

// The text after key up to the next quote, cut to the field; empty without
// a closing quote. False when the key does not stand.
bool quotedSwitch(const std::string& line, const char* key, char* out, size_t size)
{
    // The key includes its opening quote: with STADT=" the line STADT="ULM" gives ULM. When the
    // key is missing, out keeps the value it had.
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    const size_t from = at + std::strlen(key);
    const size_t end = line.find('"', from);
    if (end == std::string::npos)
        out[0] = 0;
    else
        copyCut(out, size, line.substr(from, end - from).c_str());
    return true;
}

// The memory report goes to the log channels, which the program keeps off:
// blocks still allocated at shut-down are also named on stderr.
void reportLeftAllocated()
{
    MTotals t{};
    m_GetTotals(&t);
    if (t.curBlocks == 0)
        return;
    std::fprintf(stderr, "Ostrand: %d block(s) in %lld bytes left allocated at shut-down:", t.curBlocks,
                 static_cast<long long>(t.curBytes));
    for (const MGroup* g = m_FirstGroup(); g; g = g->next)
        if (g->curBlocks)
            std::fprintf(stderr, " %s %d", g->name, g->curBlocks);
    std::fprintf(stderr, "\n");
}

// Scene events loaded from here on start the script their text names.
int sceneEventHandler(void* owner, int id, const char* text, int zero)
{
    main_LastEventScript = evt_RunSceneScript(owner, id, text, zero);
    return main_LastEventScript;
}

D3EventHandler sceneEventProvider(void*, int, const char*)
{
    return sceneEventHandler;
}

void postToWindow(void* window, unsigned message, void* output, long)
{
    // The message number travels as the code of a user message, which is where main_WndProc looks
    // for SFX_REACQUIRE_MSG.
    pl_PostMessage(static_cast<PlWindow*>(window), PL_MSG_USER, message, 0, 0);
    (void)output;
}

void onSpeedChanged(int speed)
{
    opt_NetworkSpeed = speed;
    opt_ApplySpeeds();
}

void folderOf(const char* file, char* out, size_t size)
{
    copyCut(out, size, file);
    // The slash is kept, so a file name can be appended directly: /a/b.ini becomes /a/.
    if (char* slash = std::strrchr(out, '/'))
        slash[1] = 0;
    else
        out[0] = 0;
}

// True when the device can draw again (reset done or not needed).
bool restoreDevice()
{
    // Without an open display or a device there is nothing to restore, and activation may go on.
    if (!main_DisplayOpen || !d3d_Device)
        return true;
    const int32_t r = dd_DeviceState();
    if (r == DD_DEVICE_READY)
        return true;
    if (r == DD_DEVICE_LOST)
        return false;   // not yet resettable: try again on a later frame
    if (r == DD_DEVICE_NOT_RESET) {
        // What lives on the device goes before the reset and comes back after it.
        // The weather buffers come back only when the game had them open (also after a failed try).
        if (d3t_RainBuffer() || d3t_SnowBuffer())
            s_weatherReleased = 1;
        d3t_ReleaseBuffers();
        // The order matters: the buffers and the 2D screen must let go of the device before the
        // reset, as Direct3D refuses one while such resources are held.
        d2_ReleaseScreen();
        if (d3_Running) {
            // The engine releases its resources and the font, resets and makes them again.
            if (!d3_DeviceReleaseAll())
                return false;   // released until a later frame's reset succeeds
        } else {
            // Without the running engine nobody else handles the font, so it is released and made
            // again around the reset here.
            dd_ReleaseFont();
            if (!dd_Reset())
                return false;
            dd_CreateFont();
        }
        d2_RestoreScreen();
        if (s_weatherReleased)
            d3t_CreateBuffers();
        // Reached only after a successful reset; a failed one returns earlier and keeps the mark
        // for the next try.
        s_weatherReleased = 0;
    }
    return true;
}

void activate()
{
    // Repeated activation messages end here, so input and sound are taken back once per
    // deactivation.
    if (!s_inactive)
        return;
    if (!restoreDevice()) {
        // s_inactive stays set, so the retry runs the whole activation again, and main_AppActive
        // stays 0 until the device is back.
        s_activatePending = 1;
        return;
    }
    s_activatePending = 0;
    if (s_soundReleased) {
        sfx_ReacquireAll(s_window, SFX_REACQUIRE_MSG);
        s_soundReleased = 0;
    }
    if (main_DisplayOpen) {
        in_AcquireKeyboard(1);
        in_AcquireMouse(1);
    }
    s_inactive = 0;
    main_AppActive = 1;
}

void deactivate()
{
    // Losing the focus again cancels a waiting activation, even when the program already counts as
    // inactive.
    s_activatePending = 0;
    if (s_inactive)
        return;
    s_inactive = 1;
    main_AppActive = 0;
    if (main_DisplayOpen) {
        in_AcquireKeyboard(0);
        in_AcquireMouse(0);
        sfx_ReleaseAll();
        s_soundReleased = 1;
        ++main_DeviceReleases;
    }
}

}  // namespace

// Rebuilds one line from the arguments in the form quotedSwitch expects. STADT=Ulm becomes
// STADT="Ulm", because the shell has removed the user's quotes. An argument that still holds a
// quote, or starts with the equals sign, is left as it is.
void main_BuildCommandLine(int argc, char** argv, char* out, int size)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        const size_t eq = arg.find('=');
        if (eq != std::string::npos && eq > 0 && arg.find('"') == std::string::npos)
            arg = arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
        if (!line.empty())
            line += ' ';
        line += arg;
    }
    copyCut(out, size_t(size), line.c_str());
}

// Profile values come first and switches on the command line override them. The caller's record is
// reset at the start, so nothing of an earlier reading survives.
void main_ReadStartSettings(const char* ini, const char* commandLine, StartSettings* s)
{
    *s = StartSettings{};
    char buf[MAIN_PATH_SIZE];
    prof_GetString(ini, "Network", "Server", "libserver.so", s->serverPath, sizeof s->serverPath);
    std::string line = commandLine ? commandLine : "";
    // Upper case lets the switches be typed in any case; the values cut from this line are upper
    // case too.
    for (char& c : line)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    s->textureDivider = prof_GetInt(ini, "Gfx", "TextureDivider", 0);
    s->musicOn = prof_GetInt(ini, "Sound", "msx", 0);
    s->soundOn = prof_GetInt(ini, "Sound", "sfx", 0);
    s->weatherOn = prof_GetInt(ini, "Sound", "weather", 1);
    prof_GetInt(ini, "Sound", "ambient", 0);
    prof_GetString(ini, "General", "Bildmodus", "FULLSCREEN", buf, sizeof buf);
    for (char* p = buf; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    s->windowed = std::strcmp(buf, "DIRECTWINDOW") == 0 ? 1 : 0;
    if (line.find("DIRECTWINDOW") != std::string::npos)
        s->windowed = 1;
    // Tested after DIRECTWINDOW, so FULLSCREEN wins when both stand on the line.
    if (line.find("FULLSCREEN") != std::string::npos)
        s->windowed = 0;
    if (line.find("MO_MONEY") != std::string::npos)
        s->moneyFlag = 1;
    prof_GetString(ini, "General", "GfxPath", "\\project\\gfx\\", s->gfxPath, sizeof s->gfxPath);
    prof_GetString(ini, "General", "GamePath", "\\project\\game\\", s->gamePath, sizeof s->gamePath);
    prof_GetString(ini, "General", "MoviePath", "\\project\\movie\\", s->moviePath, sizeof s->moviePath);
    prof_GetString(ini, "General", "Language", "german", s->language, sizeof s->language);
    s->showIntro = prof_GetInt(ini, "General", "show_intro", 0);
    s->curRes = prof_GetInt(ini, "Gfx", "cur_res", 0);
    // curRes indexes the width and height tables, so a value outside them must not get past here.
    // The corrected 0 is also written back to the profile.
    if (s->curRes < 0 || s->curRes > 2) {
        std::fprintf(stderr, "Ostrand: [Gfx] cur_res %d lies outside 0..2; 800 x 600 taken.\n", s->curRes);
        s->curRes = 0;
        prof_WriteInt(ini, "Gfx", "cur_res", 0);
    }
    prof_GetString(ini, "General", "Stadt", "Augsburg", s->town, sizeof s->town);
    quotedSwitch(line, "STADT=\"", s->town, sizeof s->town);
    prof_GetString(ini, "Network", "Host", "127.0.0.1", s->host, sizeof s->host);
    // ipSwitch makes win_main skip the menu and end after one round of sessions.
    if (quotedSwitch(line, "IP=\"", s->host, sizeof s->host))
        s->ipSwitch = 1;
    s->port = prof_GetInt(ini, "Network", "Port", 7531);
    char port[32];
    // A text that is not a number gives port 0.
    if (quotedSwitch(line, "PORT=\"", port, sizeof port))
        s->port = std::atoi(port);
}

int main_ChooseMode(uint32_t count, DdModeInfo* modes)
{
    const uint32_t w = uint32_t(main_ResWidth[main_Start.curRes]), h = uint32_t(main_ResHeight[main_Start.curRes]);
    // The format is the outer loop, so a lower format wins over an earlier place in the list: with
    // fitting modes of formats 26 and 23 in that order, index 1 is returned.
    for (uint32_t format = 23; format <= 26; ++format)
        for (uint32_t i = 0; i < count; ++i)
            if (modes[i].width == w && modes[i].height == h && modes[i].format == format)
                return int(i);
    // With none of the four formats on offer, the first mode of the right size is taken whatever
    // its format; -1 tells that no size fits.
    for (uint32_t i = 0; i < count; ++i)
        if (modes[i].width == w && modes[i].height == h)
            return int(i);
    return -1;
}

// Passes on the lock's result, which win_main reads as 0 for success, above 0 for another running
// instance and below 0 for a lock that could not be made.
int main_SingleInstance()
{
    char dir[MAIN_PATH_SIZE];
    folderOf(rs_GetPath(), dir, sizeof dir);
    // The store's folder and its parents (a fresh account has none).
    for (char* p = dir + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = 0;
        // The path is cut at each slash in turn, so parents are made before their children:
        // /home/u/cfg/ tries /home, /home/u and /home/u/cfg.
        path_MakeDir(dir);
        *p = '/';
    }
    const std::string lock = std::string(dir) + kLockName;
    return pl_LockInstance(lock.c_str());
}

PlWindow* main_Window()
{
    return s_window;
}

int main_CreateWindow(void*, int, int windowed)
{
    const int r = main_Start.curRes;
    uint32_t flags = PL_WINDOW_OPENGL;
    if (!windowed)
        flags |= PL_WINDOW_FULLSCREEN | PL_WINDOW_POPUP | PL_WINDOW_TOPMOST;
    // The video layer must be up before the window; failure here leaves s_window null.
    if (!pl_VideoInit())
        return 0;
    s_window = pl_CreateWindow(kVersion, -1, -1, main_ResWidth[r], main_ResHeight[r], flags);
    return s_window ? 1 : 0;
}

int main_OpenSystem()
{
    // Error handling, memory, call tracking, files and time base open in this order and
    // main_CloseSystem closes them in reverse. The error layer is handed main_Shutdown as its way
    // out.
    err_Open(main_Shutdown, nullptr, s_window, 16);
    m_Init(48000);
    tr_startup(128);
    s_systemOpen = 1;
    path_MakeDir(path_Resolve((std::string(main_Start.gfxPath) + "gamedata").c_str()).c_str());
    path_MakeDir(path_Resolve((std::string(main_Start.gfxPath) + "gamedata\\Screenshots").c_str()).c_str());
    hud_SetScreenshotFolder(main_Start.gfxPath);
    vfs_init(main_Start.gfxPath, 0);
    tb_Open(14, 0);
    return 1;
}

int main_OpenDisplay(int windowed)
{
    const int r = main_Start.curRes;
    const int32_t w = main_ResWidth[r], h = main_ResHeight[r];
    opt_ReadSettings();
    pl_SetWindowSize(s_window, w, h);
    main_PumpMessages();

    D3Settings s{};
    s.d3_screen_res_x = uint32_t(w);
    s.d3_screen_res_y = uint32_t(h);
    s.d3_screen_res_depth = 16;
    s.d3d_windowed = uint32_t(windowed);
    s.textureReduction = uint32_t(main_Start.textureDivider);
    s.d3_max_polys = 64000;
    s.d3_max_textures = 4096;
    s.d3_max_mipmaps = 8;
    s.d3d_z_buffer_depth = 32;
    s.d3d_static_texture_fourcc = 0x31545844u;   // "DXT1"
    s.shadowSize = 32;
    s.d3_window_width = float(w);
    s.d3_window_height = float(h);
    s.d3_window_near_z = 4.0f;
    s.d3_window_far_z = 12000.0f;
    // The distance grows with the width so that the horizontal angle stays the same: 800 gives
    // 640, 1024 gives 819.2.
    s.d3_window_viewdistance = 512.0f * float(w) / 640.0f;

    dd_EnumAdapters(uint32_t(w), uint32_t(h), uint8_t(windowed));
    if (!dd_Open(s_window, main_ChooseMode, uint8_t(windowed), 1)) {
        err_Message("D3D8.1 failed!");
        // The adapter list is needed only for choosing the mode, so it is freed on the failing
        // path as well as after success.
        dd_FreeAdapters();
        return 0;
    }
    dd_FreeAdapters();
    main_DisplayOpen = 1;   // the layers below are open from here: the close undoes them
    if (d3_Init(&s, s_window, nullptr) != 1)
        return 0;
    d3_CreateCameras();
    // The game model reaches the scene through these hooks; a reopened display binds again.
    d3mb_Install();
    pl_ShowCursor(false);
    in_Init(s_window, nullptr, windowed ? IN_MOUSE_SHARED | IN_FOLLOW_CURSOR : IN_KEYBOARD_EXCLUSIVE);
    if (!windowed)
        in_SetMouseSpeed(80);
    opt_ApplySpeeds();
    // The 3D data folders: meshes, texture sets and animations below objects/, textures below textures/.
    d3_SetSceneDir("objects/");
    ts_SetTextureDir("textures/");
    opt_ApplyGfxSettings();
    char gfx[96];
    std::snprintf(gfx, sizeof gfx, "zelme_add_on_%s.gfx", main_Start.language);
    if (!d2_Open(s_window, w, h, main_Start.gamePath, gfx))
        return 0;
    // The right limit stays 8 short of the width: at 800 the pointer stops at 792.
    in_MouseLimits = InMouseLimits{0, 0, w - 8, h};
    d2_InitCursor();
    main_PumpMessages();
    return 1;
}

// Loads the game data behind the loading form. Only a failing gm_Open makes it return 0; missing
// texts, form or sound are logged or switched off and the start goes on.
int main_OpenEngine()
{
    d2_Gui.busyScreen = 1;
    const std::string def = std::string(main_Start.gamePath) + "die_zelme_add_on_text.def";
    if (!txt_OpenDefinition(def.c_str()))
        err_LogText("main_OpenEngine(): could not open txt-engine!");
    gm_Hooks.text = main_ModelText;

    // The start's loading screen while the data loads.
    d2_ClearScreen();
    const int32_t loading = d2_LoadForm(0, 0, "Misc\\Loading_main");
    // loading stays 0 or less when the form is missing, and the later close is then skipped.
    if (loading > 0) {
        const int32_t first = d2_GetFormWindow(loading, 0);
        d2_PlaceWindowAt(first, 3);
        main_PlaceLoadingWindow(loading);
        d2_PlaceWindowAt(first, 1);
        d2_WinAddText(8, 8, kLoadingVersion, first);
        d2_Redraw();
    } else {
        err_LogText("main_OpenEngine(): no form Misc\\Loading_main; loading without it");
    }

    nt_Connect(nullptr, 0);
    cm_Reset();
    const std::string data = std::string(main_Start.gamePath) + "data\\";
    // Set before the load, so that main_CloseGame also clears up after a gm_Open that failed
    // halfway.
    s_gameOpen = 1;
    if (!gm_Open(data.c_str()))
        return 0;
    // The savegame sections are written and read by their owners.
    pol_InstallSaveSections();
    hp_InstallSaveSection();
    phy_InstallSaveSection();
    ls_InstallSceneSection();
    gm_LoadHeadIconNames(main_Start.gfxPath);
    gm_OpenLooks();
    if (main_Start.soundOn) {
        sfx_Startup();
        // A non-zero result is a failure: the output is shut down again and both switches go off,
        // so the music below is not started either.
        if (sb_Init(10000000, 48, 2, 16, 44100) != 0) {
            main_Start.soundOn = main_Start.musicOn = 0;
            sfx_Shutdown();
        } else {
            s_soundOpen = 1;
            d3snd_Init(64);
            d3sndw_Init(48);
            sb_SetPath((std::string(main_Start.gamePath) + "sfx\\").c_str());
            sb_LoadSampleBank("system.sbf", 0);
            main_PreloadSound((std::string(path_ProgramDir()) + "/include_sfx.ini").c_str());
        }
    }
    if (main_Start.musicOn) {
        msx_Init(2, 16, 44100);
        msx_SetPath((std::string(main_Start.gamePath) + "msx\\").c_str());
        s_musicOpen = 1;
    }
    // Comes after both start attempts, so the game sound learns of a failed start.
    snd_SetSwitches(main_Start.soundOn, main_Start.musicOn);
    snd_SetLanguage(main_Start.language);
    // The rain the sound follows is the town's rain effect.
    opt_ApplySoundVolumes();
    init_ResetUniverses();
    ch_Open();
    d3t_Open();
    // The computer characters' methods, the alchemists and the historical persons.
    ai_Init();
    ahm_Load(0);
    if (hmt_CompileSwitch) {
        hmt_CreateBinaryFile();
        // Clearing the switch makes the binary file be written once, before hmt_Init.
        hmt_CompileSwitch = 0;
    }
    hmt_Init();
    main_OpenLocations();

    if (loading > 0)
        d2_CloseForm(loading);
    // Runs the closing fade to its end and drops its object at once, as nothing is to stay covered
    // after the start.
    d2_RemoveFade(main_FadeScreen(kStartFadeSteps, kStartFadeFlags));

    evt_Init();
    ecmd_RegisterBaseCommands();
    ecmd_RegisterGameCommands();
    d3e_SetHandlerProvider(sceneEventProvider);
    d2_Gui.busyScreen = 0;
    opt_ApplySpeeds();
    hud_StartFpsCounter();
    main_PumpMessages();
    return 1;
}

// Answers the game model's requests for names; an unknown group, an index outside a list or a
// missing label gives an empty text. With a label at 3000, index 5 reads text 3005; index 112 of
// the first list is already beyond its end.
const char* main_ModelText(int group, int index)
{
    if (index < 0)
        return "";
    if (group == GM_TXT_GEBAEUDE)
        return main_Text(kBuildingNames + index);
    for (const NameGroup& g : kNameGroups) {
        if (g.group != group)
            continue;
        if (index >= g.count)
            return "";
        const int first = txt_FindLabel(g.label);
        return first < 0 ? "" : main_Text(first + index);
    }
    return "";
}

void main_CloseGame()
{
    if (!s_gameOpen)
        return;
    // Cleared first, so a second call, even one made during the closing, returns at once.
    s_gameOpen = 0;
    hp_FreeProdSettings();
    hud_StopFpsCounter();
    opt_WriteSettings();
    gm_FreeCharacterNames();
    main_FreePreloadedSounds();
    d3e_SetHandlerProvider(nullptr);
    d3t_Close();
    evt_Close();
    snd_ClearQueue();
    snd_FreeBanks();
    snd_FreeRainBank();
    snd_StopMarketAmbience();
    snd_ResetAmbience();
    snd_SetSwitches(0, 0);
    // Sample library and 3D sounds end first, then the music, and the output they play through is
    // shut down last.
    if (s_soundOpen) {
        sb_Exit();
        d3snd_Exit();
    }
    if (s_musicOpen)
        msx_Exit();
    s_musicOpen = 0;
    if (s_soundOpen) {
        sfx_Shutdown();
        d3sndw_Exit();
    }
    s_soundOpen = 0;
    msg_WriteFilterMask();
    // The hook goes before the texts are unloaded, so the model cannot ask for a text that is
    // gone.
    gm_Hooks.text = nullptr;
    ls_RemoveSceneSection();
    pol_RemoveSaveSections();
    hp_RemoveSaveSection();
    phy_RemoveSaveSection();
    txt_UnloadAll();
    gm_Exit();
    ahm_Free();
    hmt_Free();
    ch_Close();
    cm_ClearQueuesAtExit();
}

// Closes the display alone and leaves window and game data standing, which lets win_main reopen it
// in another mode between two menus.
void main_CloseEngine()
{
    if (!main_DisplayOpen)
        return;
    main_DisplayOpen = 0;
    d2_Gui.busyScreen = 1;
    d2_FreeCursor();
    opt_WriteSettings();
    d2_Close();
    d3_SelectUniverse(0, 1);
    d3_Exit();
    d3mb_Remove();
    dd_Close();
    in_Shutdown();
}

void main_CloseSystem()
{
    if (!s_systemOpen)
        return;
    s_systemOpen = 0;
    tb_Close();
    vfs_exit(1);
    tr_shutdown();
    // The report reads the memory layer's own counters and must run before m_Shutdown.
    reportLeftAllocated();
    m_Shutdown();
    err_Close();
    mv_Exit();
}

// Takes the layers down from the top: game, display, system, then the window that the display and
// sound were opened on. Each layer checks its own flag, so layers that were never opened are
// passed over.
void main_Shutdown()
{
    main_StopServer();
    main_CloseGame();
    main_CloseEngine();
    main_CloseSystem();
    if (s_window) {
        PlWindow* window = s_window;
        pl_DropMessages(window);
        pl_DestroyWindow(window);
        // Nothing of the closed window is left to read as a new quit.
        pl_DropMessages(window);
        s_window = nullptr;
    }
    // A later start must not inherit a deactivation or a waiting retry from the closed window.
    s_inactive = s_soundReleased = s_activatePending = 0;
}

void main_WndProc(const PlMessage* m)
{
    if (!m)
        return;
    switch (m->type) {
    case PL_MSG_CLOSE:
    case PL_MSG_DESTROY:
        // Closing only posts a quit message; the layers are taken down later by win_main, not in
        // the middle of message handling.
        pl_PostMessage(m->window, PL_MSG_QUIT, 0, 0, 0);
        break;
    case PL_MSG_ACTIVATE:
        if (m->a)
            activate();
        else
            deactivate();
        break;
    case PL_MSG_USER:
        if (m->code == SFX_REACQUIRE_MSG)
            sfx_ReacquireAll(s_window, SFX_REACQUIRE_MSG);
        break;
    default:
        break;
    }
}

// Does nothing unless an activation is waiting for the device, so it can be called often.
void main_RetryActivation()
{
    if (s_activatePending)
        activate();
}

void main_InstallEntryHooks()
{
    cm_Hook.speedChanged = onSpeedChanged;
    cm_Hook.isCategoryFiltered = msg_IsCategoryFiltered;
    // Without a rain effect the sound hears an intensity of 0.
    sv_SoundHooks.rainIntensity = [] { return d3t_RainEffect ? d3t_RainEffect->count : int32_t(0); };
}

int win_main(void* instance, void*, const char* commandLine, int show)
{
    char dir[MAIN_PATH_SIZE];
    copyCut(dir, sizeof dir, path_ProgramDir());
    copyCut(main_IniPath, sizeof main_IniPath, (std::string(dir) + "/game.INI").c_str());
    main_ReadStartSettings(main_IniPath, commandLine, &main_Start);
    opt_SetIniPath(main_IniPath);
    msg_ReadFilterMask(main_IniPath);
    main_QuitRequested = 0;

    const int single = main_SingleInstance();
    // Checked before any window or layer is opened, so leaving by exit here has nothing to close.
    if (single != 0) {
        std::fprintf(stderr, single > 0 ? "Ostrand: another instance is running with this config folder "
                                          "(a second client needs its own XDG_CONFIG_HOME).\n"
                                        : "Ostrand: the instance lock cannot be made.\n");
        std::exit(1);
    }
    txt_SetLanguage(main_Start.language);
    io_SetLanguage(main_Start.language);
    // The hooks must stand before the layers open, because opening already calls through them.
    main_InstallAll();
    char broadcast[64];
    prof_GetString(main_IniPath, "Network", "Broadcast", "127.255.255.255", broadcast, sizeof broadcast);
    net_SetBroadcastAddress(broadcast);
    d3_LinkSound();
    sfx_SetMessagePoster(postToWindow);

    // Names the first stage that failed; later stages are then skipped and the text goes into the
    // message below.
    const char* failed = nullptr;
    if (!main_CreateWindow(instance, show, main_Start.windowed))
        failed = "the window";
    else if (!main_OpenSystem())
        failed = "the system";
    if (!failed) {
        if (main_Start.showIntro)
            main_PlayIntro();
        if (!main_OpenDisplay(main_Start.windowed))
            failed = "the display (GamePath must hold gfx\\zelme_add_on_<language>.gfx)";
        else if (!main_OpenEngine())
            failed = "the game data (GamePath must hold data\\A_Geb.dat and data\\A_Obj.dat)";
    }
    if (failed) {
        std::fprintf(stderr, "Ostrand: could not open %s; settings in %s.\n", failed, main_IniPath);
        main_Shutdown();
        pl_UnlockInstance();
        return 0;
    }
    // The test switch: an input script named by OST_INPUT_SCRIPT drives the program.
    main_InputScriptFromEnvironment();
    while (!main_QuitRequested) {
        if (main_Start.ipSwitch) {
            main_Spine.modeByte = 0x05;
        } else {
            main_Menue();
            // The menu asks for this through main_ReopenDisplay. The game data stays loaded, as
            // just the display is closed and opened anew.
            if (main_ReopenDisplay) {
                main_CloseEngine();
                main_PumpMessages();
                if (!main_OpenDisplay(main_Start.windowed)) {
                    main_Shutdown();
                    pl_UnlockInstance();
                    return 0;
                }
                main_ReopenDisplay = 0;
                main_PumpMessages();
            }
        }
        // Set to get the first session going; the loop clears it before each one, so another
        // follows only if the session sets it again. Mode 0, a menu left without a game, skips the
        // loop.
        main_SessionFlag = 1;
        if (main_Spine.modeByte != 0 && !main_QuitRequested)
            while (main_SessionFlag && !main_QuitRequested) {
                main_SessionFlag = 0;
                main_Session();
            }
        if (main_Start.ipSwitch)
            main_QuitRequested = 1;
        // The menu must begin with an empty loop stack and no leftover unwinding from the session.
        main_Master.unwindCount = 0;
        main_Master.depth = 0;
    }
    main_InputScriptStop();
    main_Shutdown();
    pl_UnlockInstance();
    return 1;
}
