// The session loop and its steps: one game from the server's start to the
// session's end, with the round start, the local human's turn start and the
// server library bound at run time.
#pragma once
#include "base/hook_slots.h"
#include <cstddef>
#include <cstdint>

#include "server/srv_records.h"

// Plays one game: up to 799 rounds. Leaves sessionStop set when it ends by failure.
void main_Session();
// Fills the town view's turn entries (main_InstallAll and main_Session call it).
void main_InstallSessionHooks();
// A new single-player game's dynasty: the player and his parents from main_NewPlayer.
void main_CreateDynasty();
void main_SessionStart();
void main_SessionEnd();
void main_RundenBeginn();
void main_TurnStart();

// The set-up record the network set-up fills and the server's Init receives.
extern srv_SetupRecord main_SetupRecord;
// The savegame a load starts from (set by the load menus).
extern char main_SaveGamePath[260];

// The server library: [Network] Server resolved against the program folder (a
// relative path, or the default "libserver.so" beside the program).
void main_ServerLibraryPath(char* out, size_t size);
// Loads the library and calls Init with the set-up record: 0 running, 1 the
// library is missing, 2 Init is missing or refused (the library is freed again).
int main_StartServer();
// Calls Exit, then frees the library (nothing when none is loaded).
void main_StopServer();
bool main_ServerLoaded();

// Identifier of this machine's player (the current player when he is a local
// human, else the first local human), -1 none; the cutscene he is bound to.
int32_t main_LocalPlayerId();
int32_t main_BoundCutscene();

// What the session waits on; tests replace it. Null: the thread sleeps.
struct MainSessionHooks {
    void (*sleepMs)(uint32_t ms);
};
extern MainSessionHooks main_SessionHooks;
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot main_SessionHooksSlots[] = {
    {"sleepMs"},
};
static_assert(hook_Covers<MainSessionHooks>(main_SessionHooksSlots));
