// What the next save writes into its header besides the model: the menus'
// thumbnail (always R5G6B5, whatever the screen) and the slot byte. The
// title is ls_SaveName of the savegame layer.
#pragma once
#include <cstdint>

#include "world/save/ls_file.h"

enum { MAIN_THUMB_PIXELS = LS_THUMB_W * LS_THUMB_H, MAIN_SAVE_SLOTS = 16 };

extern uint16_t main_Thumbnail[MAIN_THUMB_PIXELS];
// 0 autosave, 1 quick save, 2..15 numbered saves.
extern int32_t main_SaveSlot;

// Points the savegame layer's thumbnail, pixel format and slot hooks here.
void main_InstallSaveStateHooks();
