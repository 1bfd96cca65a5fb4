// The player's graphics, sound and game options of game.INI, what other
// modules derive from them, the three apply operations, and the message
// filter kept beside them.
#pragma once
#include <cstdint>

struct OptionSettings {
    uint8_t gfx_set, details, texture_scale, lod_handling, shadow_detail, floor_mipmapping;
    uint8_t camera_limits, floor_lod, character_detail, fog_plane;
    float brightness_r, brightness_g, brightness_b, brightness_a;
    float contrast_r, contrast_g, contrast_b, contrast_a;
    float gamma_r, gamma_g, gamma_b, gamma_a;
    int32_t cur_res;
    uint8_t master_vol, sfx_vol, msx_vol, speech_vol, msx_freq;
    int32_t speed;
    uint8_t camera_speed;
    int32_t mouse_speed, scroll_speed;
    uint8_t invert_mouse, nachtwaechter, show_cursor_txt, show_geb_info;
    char stadt[64];
    int32_t historie, mission, net_mission;
    uint8_t panel_mode, help_events, difficulty, hints, panel_help;
    int32_t opponent[7];            // opponent_a .. opponent_g
};

extern OptionSettings opt_Settings;

// Derived values other modules read.
struct OptionDerived {
    float gameSpeed;                // walking characters, cutscenes, fast-forward
    int32_t cameraValue;            // 100 - camera_speed
    float voiceVolume;              // speech_vol / 127
    float musicFrequency;           // msx_freq x 0.25
    float weatherVolume;            // weather sounds' volume factor
    int32_t simpleShadows;          // characters' simple-shadow flag
    int32_t shadowSize;             // shadow texture size, 0 off
    int32_t lodMode;                // 2, 4 or 0
    float fogValue;                 // 1 - fog_plane x 0.01
    float cameraLimits[4];          // near distance, near angle, far distance, far angle
    float gamma[9];                 // brightness, contrast, gamma of red, green, blue
    int32_t sampleVolume, musicVolume, ambientVolume;
};
extern OptionDerived opt_Derived;
// The server's speed step 0..4 of a network game.
extern int32_t opt_NetworkSpeed;

// The file the settings are read from and written to (game.INI beside the program).
void opt_SetIniPath(const char* path);
// Fills what the action events ask of the options (main_InstallAll calls it).
void opt_InstallEventHooks();
void opt_ReadSettings();
void opt_WriteSettings();
void opt_ApplyGfxSettings();
void opt_ApplySpeeds();
void opt_ApplySoundVolumes();

// The message filter: bit n of the mask switches category 1541 + n off.
enum { MSG_FIRST_CATEGORY = 1541, MSG_LAST_CATEGORY = 1549 };
extern int32_t msg_FilterMask;
void msg_ReadFilterMask(const char* iniPath);
void msg_WriteFilterMask();
int msg_IsCategoryFiltered(int category);
void msg_SetCategoryFiltered(int category, int on);
void msg_FilterMenu();
