/*
 * Defines the settings' starting values and menu functions with empty bodies.
 */
#include "app/options_pending.h"

OptionSettings opt_Settings = {0, 127, 100, 100, 1.0f, 1, 1, 1};
int32_t opt_MenuOpen = 0;

void opt_OptionsMenu() {}
void opt_Pause() {}
void msg_FilterMenu() {}
void ls_PrepareNetworkGame(const char*, const char*) {}
