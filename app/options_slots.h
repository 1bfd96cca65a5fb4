// The load and save menus over the 16 savegame slots, the thumbnail of the
// menus, the quick save and the network save.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

#include "app/opt_files.h"
#include "world/save/ls_file.h"

struct OptSaveSlot {
    int32_t number;
    int32_t titleObject;            // -1 none
    int32_t window;                 // -1 an empty slot
    int32_t hasSave;
    OptFileEntry file;
    char title[LS_SAVE_NAME];
};

enum { OPT_SLOTS = 16, OPT_LIST_ROOM = 256, OPT_TITLE_MAX = 31 };

// What the menus call outside themselves; a null entry calls the real one
// (tests and tools replace them).
struct OptSaveHooks {
    int (*saveGame)(const char* path, const char* title, int mode);
    int (*editName)(int32_t x, int32_t y, char* title);
    int (*question)(const char* text, uint32_t flags);
    // The building a person stands in, -1 outside. Null: -1.
    int32_t (*personBuilding)(uint16_t person);
};
inline OptSaveHooks opt_SaveHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot opt_SaveHooksSlots[] = {
    {"saveGame"},
    {"editName"},
    {"question"},
    {"personBuilding"},
};
static_assert(hook_Covers<OptSaveHooks>(opt_SaveHooksSlots));

// Fills the slots from the ".SAV" files of the folder; with a window >= 0 it
// also builds the slot windows into it.
void opt_FillSlots(int32_t form, int32_t window, OptSaveSlot* slots, int room, const char* folder);
// The slot used for a file whose header names the slot number, or -1.
int opt_PlaceSlot(int count, OptSaveSlot* slots, int number, const OptFileEntry* file);

int opt_LoadGameMenu();
int opt_LoadNetworkGameMenu();
int opt_SaveGameMenu(const uint16_t* thumbnail);
int opt_SaveNetworkGameMenu(const uint16_t* thumbnail);
// What a click on a slot does in the menus (the loops call them): 1 when the
// menu ends.
int opt_ChooseLoadSlot(const OptSaveSlot* slot, int network);
int opt_ChooseSaveSlot(OptSaveSlot* slot, const uint16_t* thumbnail, int network);

int opt_EditSlotName(int32_t x, int32_t y, char* title);
int opt_QuestionBox(const char* text, uint32_t flags);

void ls_CaptureThumbnail();
void ls_LoadThumbnail(const char* path);

int opt_CanSaveNetworkGame();
void main_QuickSave();
// Saves the network game under a file name and title on this machine.
void ls_PrepareNetworkGame(const char* fileName, const char* title);

// The savegame the load menus chose: a path for single player, a name for a
// network game.
extern char (&opt_ChosenSavePath)[260];   // the session loop's savegame path
extern char opt_ChosenNetworkName[OPT_FILE_NAME];
