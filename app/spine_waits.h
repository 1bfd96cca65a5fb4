// Network waits: the client sends a synchronisation request and runs frames
// until the command layer reports it done.
#pragma once
#include <cstdint>

// Shows the waiting box (text 122) once the wait has lasted 1500 ms.
void sv_NetworkSync(uint32_t flags);
// Whether the running network wait shows its box (1) or not yet (0).
int main_SyncBoxShown();
// The label stands in the status line while the wait runs, then is cleared.
void main_SyncWaitFlags(uint32_t flags, const char* label);
// As main_SyncWaitFlags with the cutscenes' flag word; the label stays.
void main_SyncWait(const char* label);

// Command steps without frames until the request slot (or the open batch) is done,
// or the connection is gone; a slot below 0 waits for nothing.
void main_WaitSlot(int slot);
void main_WaitBatch();

// The millisecond clock the waits read (tests inject one); null restores the time base's.
typedef uint32_t (*SyncClock)();
void main_SetSyncClock(SyncClock clock);

// The pauses of the round end, the session and the game transfer: the platform's
// sleep. Called from the program's install only (test fixtures keep their own).
void main_InstallSleepHooks();
