// Option settings of game.INI ([Gfx], [Sound], [Game]) and the values the
// engine, input and sound layers take from them.
#include "app/options.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "events/hooks/opt_event_hooks.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/display.h"
#include "base/input.h"
#include "characters/anm_animals.h"
#include "characters/ch_character.h"
#include "sound/sb_library.h"
#include "sound/snd_frame.h"
#include "units/Msx/msx.h"
#include "town/init_location.h"
#include "town/sv_camera.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_options.h"
#include "world/hooks/lc_setup_hooks.h"
#include "platform/profile.h"

// Keeps the player's options in one global struct, moves them between that struct and an INI file,
// and turns them into values for graphics, input and sound. Reading and writing walk the same key
// table, so a key is described once for both directions. Reading changes opt_Settings alone: after
// it, or after an edit of a setting, the matching apply function has to run before opt_Derived and
// the engine layers follow.
OptionSettings opt_Settings;

// The hooks read the settings when they are called, not when they are installed, so a later change
// of an option needs no second installation.
void opt_InstallEventHooks()
{
    // The event icons follow [Game] show_geb_info.
    opt_EventHooks.showGebInfo = [] { return int(opt_Settings.show_geb_info); };
    opt_EventHooks.nachtwaechter = [] { return int(opt_Settings.nachtwaechter); };
    opt_EventHooks.hints = [] { return int(opt_Settings.hints); };
    opt_EventHooks.helpEvents = [] { return int(opt_Settings.help_events); };
    opt_EventHooks.gamePath = [] { return static_cast<const char*>(main_Start.gamePath); };
}
// Filled by position, so a new member of OptionDerived needs its value at the same place here. The
// values match the lowest settings where it matters: lodMode 2 belongs to lod_handling 0, so a
// first apply with that setting reloads no textures.
OptionDerived opt_Derived = {0.25f, 100, 0, 0, 1.0f, 1, 0, 2, 1.0f, {1200.0f, -0.9f, 1200.0f, -0.9f}, {}, 0, 0, 0};
int32_t opt_NetworkSpeed = 0;

namespace {

std::string s_ini = "game.INI";

enum Kind { U8, I32, F100 };
// One INI key and the place of its value in OptionSettings. The kind fixes how many bytes are
// copied at the offset, 1 for U8 and 4 for I32 and F100; nothing checks it against the field's
// type, so the two have to be changed together.
struct Key {
    const char* section;
    const char* name;
    Kind kind;
    size_t offset;
    int def;
};

#define OPT(sec, key, kind, field, def) {sec, key, kind, offsetof(OptionSettings, field), def}
const Key kKeys[] = {
    OPT("Gfx", "gfx_set", U8, gfx_set, 0),
    OPT("Gfx", "details", U8, details, 0),
    OPT("Gfx", "texture_scale", U8, texture_scale, 0),
    OPT("Gfx", "lod_handling", U8, lod_handling, 0),
    OPT("Gfx", "shadow_detail", U8, shadow_detail, 0),
    OPT("Gfx", "floor_mipmapping", U8, floor_mipmapping, 0),
    OPT("Gfx", "camera_limits", U8, camera_limits, 0),
    OPT("Gfx", "floor_lod", U8, floor_lod, 0),
    OPT("Gfx", "character_detail", U8, character_detail, 1),
    OPT("Gfx", "fog_plane", U8, fog_plane, 0),
    OPT("Gfx", "brightness_r", F100, brightness_r, 0),
    OPT("Gfx", "brightness_g", F100, brightness_g, 0),
    OPT("Gfx", "brightness_b", F100, brightness_b, 0),
    OPT("Gfx", "brightness_a", F100, brightness_a, 50),
    OPT("Gfx", "contrast_r", F100, contrast_r, 100),
    OPT("Gfx", "contrast_g", F100, contrast_g, 100),
    OPT("Gfx", "contrast_b", F100, contrast_b, 100),
    OPT("Gfx", "contrast_a", F100, contrast_a, 100),
    OPT("Gfx", "gamma_r", F100, gamma_r, 100),
    OPT("Gfx", "gamma_g", F100, gamma_g, 100),
    OPT("Gfx", "gamma_b", F100, gamma_b, 100),
    OPT("Gfx", "gamma_a", F100, gamma_a, 100),
    OPT("Gfx", "cur_res", I32, cur_res, 0),
    OPT("Sound", "master_vol", U8, master_vol, 0),
    OPT("Sound", "sfx_vol", U8, sfx_vol, 0),
    OPT("Sound", "msx_vol", U8, msx_vol, 0),
    OPT("Sound", "speech_vol", U8, speech_vol, 0),
    OPT("Sound", "msx_freq", U8, msx_freq, 0),
    OPT("Game", "speed", I32, speed, 0),
    OPT("Game", "camera_speed", U8, camera_speed, 0),
    OPT("Game", "mouse_speed", I32, mouse_speed, 0),
    OPT("Game", "scroll_speed", I32, scroll_speed, 0),
    OPT("Game", "invert_mouse", U8, invert_mouse, 0),
    OPT("Game", "nachtwaechter", U8, nachtwaechter, 1),
    OPT("Game", "show_cursor_txt", U8, show_cursor_txt, 1),
    OPT("Game", "show_geb_info", U8, show_geb_info, 1),
    OPT("Game", "historie", I32, historie, 0),
    OPT("Game", "mission", I32, mission, 1),
    OPT("Game", "net_mission", I32, net_mission, 1),
    OPT("Game", "panel_mode", U8, panel_mode, 1),
    OPT("Game", "help_events", U8, help_events, 1),
    OPT("Game", "difficulty", U8, difficulty, 1),
    OPT("Game", "hints", U8, hints, 1),
    OPT("Game", "panel_help", U8, panel_help, 1),
    OPT("Game", "opponent_a", I32, opponent[0], 2),
    OPT("Game", "opponent_b", I32, opponent[1], 2),
    OPT("Game", "opponent_c", I32, opponent[2], 2),
    OPT("Game", "opponent_d", I32, opponent[3], 2),
    OPT("Game", "opponent_e", I32, opponent[4], 2),
    OPT("Game", "opponent_f", I32, opponent[5], 2),
    OPT("Game", "opponent_g", I32, opponent[6], 2),
};
#undef OPT

// The byte address of a key's field; callers copy through it with memcpy, so the one table can
// serve integer and float fields alike.
uint8_t* field(const Key& k)
{
    return reinterpret_cast<uint8_t*>(&opt_Settings) + k.offset;
}

// Town camera limits by camera_limits.
const float kCameraLimits[3][4] = {
    {1200.0f, -0.9f, 1200.0f, -0.9f},
    {650.0f, -0.471238911f, 1800.0f, -1.08210409f},
    {190.0f, -0.104719758f, 2400.0f, -1.04719758f},
};

}  // namespace

void opt_SetIniPath(const char* path)
{
    s_ini = path && *path ? path : "game.INI";
}

// An absent key takes the default of its table row, so every field in the table is overwritten on
// each call.
void opt_ReadSettings()
{
    const char* ini = s_ini.c_str();
    for (const Key& k : kKeys) {
        const int v = prof_GetInt(ini, k.section, k.name, k.def);
        uint8_t* f = field(k);
        switch (k.kind) {
        case U8: {
            // Only the low byte is kept, without clamping: 256 in the file becomes 0 and -1
            // becomes 255.
            const uint8_t b = uint8_t(v);
            std::memcpy(f, &b, 1);
            break;
        }
        case I32: {
            const int32_t i = v;
            std::memcpy(f, &i, 4);
            break;
        }
        case F100: {
            // The file holds hundredths as whole numbers: brightness_a = 50 becomes 0.5.
            const float x = float(v) * 0.01f;
            std::memcpy(f, &x, 4);
            break;
        }
        }
    }
    // Only stored and written back: a file without it gets none invented.
    prof_GetString(ini, "Game", "stadt", "", opt_Settings.stadt, sizeof opt_Settings.stadt);
    // Overrides what the loop just read, so it has to stay after it; the next save writes 0 for
    // this key.
    opt_Settings.invert_mouse = 0;
}

void opt_WriteSettings()
{
    const char* ini = s_ini.c_str();
    for (const Key& k : kKeys) {
        const uint8_t* f = field(k);
        int v = 0;
        switch (k.kind) {
        case U8:
            v = *f;
            break;
        case I32: {
            int32_t i;
            std::memcpy(&i, f, 4);
            v = i;
            break;
        }
        case F100: {
            float x;
            std::memcpy(&x, f, 4);
            // Rounded: a cut would lower many values by one on every save.
            v = int(std::lround(x * 100.0f));
            break;
        }
        }
        prof_WriteInt(ini, k.section, k.name, v);
    }
    // An empty town is skipped rather than written, so clearing the field does not remove an entry
    // already in the file.
    if (opt_Settings.stadt[0])
        prof_WriteString(ini, "Game", "stadt", opt_Settings.stadt);
}

namespace {

// Runs fn with the town universe selected quietly, then the previous one again.
template <class Fn>
void inTownUniverse(Fn fn)
{
    // Held in a local, so the caller's universe comes back whichever one it was. fn has to return
    // normally for the restore to run.
    const int previous = d3_CurrentUniverse;
    d3_SelectUniverse(0, 1);
    fn();
    d3_SelectUniverse(previous, 1);
}

}  // namespace

// Derives the graphics values first and then hands them on; the shadow size and the simple-shadow
// flag are used further down, so the switch has to stay ahead of those steps.
void opt_ApplyGfxSettings()
{
    const OptionSettings& s = opt_Settings;
    OptionDerived& d = opt_Derived;
    switch (s.shadow_detail) {
    case 0:
        d.simpleShadows = 1;
        d.shadowSize = 0;
        break;
    case 1:
        d.simpleShadows = 1;
        d.shadowSize = 32;
        break;
    case 2:
        d.simpleShadows = 0;
        d.shadowSize = 64;
        break;
    // Any other value turns the shadow size to 0 but leaves simpleShadows as the previous apply
    // set it.
    default:
        d.shadowSize = 0;
        break;
    }
    init_UpdateLocation(0);
    const int32_t lod = s.lod_handling == 0 ? 2 : s.lod_handling == 1 ? 4 : 0;
    // The texture reload runs only when the mode really changes; lod_handling 0, 1 and anything
    // higher give 2, 4 and 0.
    if (lod != d.lodMode) {
        d.lodMode = lod;
        inTownUniverse([] { d3_ReloadTextures(0x40, 3, nullptr); });
    }
    // The texture scale is passed reversed: setting 0 gives 2, setting 2 gives 0.
    d3_SetOptions(s.floor_mipmapping, 0, 2 - int(s.texture_scale), d.shadowSize, nullptr);
    anm_Details = s.details;
    // The fog belongs to the town; a building or room view keeps its own.
    if (!sv_CurBuilding && !sv_CurSite)
        d.fogValue = 1.0f - float(s.fog_plane) * 0.01f;
    // Brings characters that already exist in the town in line with the new shadow setting. Empty
    // slots, characters without a body and those of other universes are passed over.
    for (int i = 0; i < CH_MAX_CHARACTERS; ++i) {
        ChCharacter* c = ch_Get(i);
        if (!c || !c->body || d3_UniverseNumber(c->universe) != 0)
            continue;
        // Only bit 0x02 is set or cleared; the body's other flags stay as they are.
        c->body->flagsA = uint8_t(d.simpleShadows ? c->body->flagsA | 0x02 : c->body->flagsA & ~0x02);
    }
    ch_UpdateAllLowPoly(s.character_detail);
    // A value outside the table keeps the limits in force.
    if (s.camera_limits <= 2)
        std::memcpy(d.cameraLimits, kCameraLimits[s.camera_limits], sizeof d.cameraLimits);
    // Sets the zoom to its own present value once the new limits are copied, so this has to follow
    // the memcpy above. It is done only while turnActive is set.
    if (main_Spine.turnActive)
        sv_SetCameraZoom(sv_GetCameraZoom());
    if (s.floor_mipmapping != d3fl_DetailOption)
        d3_SetDetailOption(s.floor_mipmapping);
    const int flicker = s.details != 0 ? 1 : 0;
    inTownUniverse([flicker] {
        if (lc_SetupHooks.updateBauplatzMarkers)
            lc_SetupHooks.updateBauplatzMarkers();
        d3_SetFlickerLights(flicker);
    });
    // The common brightness is halved around a neutral 0.5: with brightness_a 0.5 the base is 0.5,
    // and a colour at 0 ends at 0 + 0.5 - 0.5 = 0. With brightness_a 1.0 the same colour ends at
    // 0.25.
    const float base = (s.brightness_a + 0.5f) * 0.5f;
    const float bright[3] = {s.brightness_r + base - 0.5f, s.brightness_g + base - 0.5f, s.brightness_b + base - 0.5f};
    // Contrast and gamma multiply the common value with the colour's own, so 1.0 is neutral for
    // both: 0.8 common and 0.5 red give 0.4.
    const float contrast[3] = {s.contrast_a * s.contrast_r, s.contrast_a * s.contrast_g, s.contrast_a * s.contrast_b};
    const float gamma[3] = {s.gamma_a * s.gamma_r, s.gamma_a * s.gamma_g, s.gamma_a * s.gamma_b};
    // Stored in three groups of three, brightness at 0, contrast at 3, gamma at 6, and stored even
    // when there is no device to take them.
    for (int i = 0; i < 3; ++i) {
        d.gamma[i] = bright[i];
        d.gamma[3 + i] = contrast[i];
        d.gamma[6 + i] = gamma[i];
    }
    if (d3d_Device)
        dd_SetGamma(bright, contrast, gamma);
}

void opt_ApplySpeeds()
{
    in_MouseSwap = 0;
    // A network game runs at the server's step, not the player's own option: step 0 gives 0.4,
    // step 2 gives 0.8, step 4 gives 1.2. Otherwise the option counts, where speed 0 gives 0.25
    // and 120 gives 1.0.
    if (main_Spine.modeByte & MODE_NETWORK)
        opt_Derived.gameSpeed = (float(opt_NetworkSpeed) * 0.25f + 0.5f) * 0.8f;
    else
        opt_Derived.gameSpeed = float(opt_Settings.speed) * 0.00625f + 0.25f;
    // The stored mouse speed is centred on 64, which is passed on as 0; lower settings become
    // negative.
    in_SetMouseSpeed(opt_Settings.mouse_speed - 64);
    opt_Derived.cameraValue = 100 - int32_t(opt_Settings.camera_speed);
}

void opt_ApplySoundVolumes()
{
    // The master volume scales samples, music and ambient sound, and the result is cut to a whole
    // number: master 64 and sfx 100 give 50.
    const float f = float(opt_Settings.master_vol) * (1.0f / 127.0f);
    OptionDerived& d = opt_Derived;
    d.sampleVolume = int(float(opt_Settings.sfx_vol) * f);
    d.musicVolume = int(float(opt_Settings.msx_vol) * f);
    d.ambientVolume = int(float(opt_Settings.sfx_vol) * f);
    // Speech is taken without the master factor, so turning the master volume down leaves the
    // voices as loud as before.
    d.voiceVolume = float(opt_Settings.speech_vol) * (1.0f / 127.0f);
    d.musicFrequency = float(opt_Settings.msx_freq) * 0.25f;
    snd_SetSpeechVolume(d.voiceVolume);
    snd_SetMusicFrequency(d.musicFrequency);
    sb_SetMasterVolume(d.sampleVolume);
    msx_SetMasterVolume(d.musicVolume);
    msx_SetAmbientVolume(d.ambientVolume);
}
