/*
 * Serves the savegame layer through hooks that read the thumbnail and slot when called, not when
 * installed.
 */
#include "world/main_savestate.h"

#include "world/save/ls_hooks.h"

uint16_t main_Thumbnail[MAIN_THUMB_PIXELS];
int32_t main_SaveSlot = 0;

void main_InstallSaveStateHooks()
{
    ls_Hooks.thumbnail = [] { return main_Thumbnail; };
    ls_Hooks.pixelFormat = [] { return int(LS_PIXEL_R5G6B5); };
    ls_Hooks.saveSlot = [] { return int(main_SaveSlot); };
}
