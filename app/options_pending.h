// What the spine reads of the option settings and calls of the option screens
// and the save menus. The settings keep their game.INI defaults here until the
// option settings are built; the screens return at once.
#pragma once
#include <cstdint>

struct OptionSettings {
    int32_t speed;                  // [Game] speed: the single-player clock's speed
    int32_t masterVolume, musicVolume, effectsVolume;   // 0..127
    float weatherVolume;            // weather volume factor 0..1
    uint8_t soundOn, musicOn, weatherSoundOn;
};
extern OptionSettings opt_Settings;

// The in-game options menu is open.
extern int32_t opt_MenuOpen;

void opt_OptionsMenu();
void opt_Pause();
void msg_FilterMenu();
// Saves the network game under a file name and title on this machine.
void ls_PrepareNetworkGame(const char* fileName, const char* title);
