// The server thread: settings from the game.ini beside the host program, start-up of
// the server's services, the lobby, the game start with the game file's upload and
// relay, the lockstep game loop, and the end that releases everything.
#pragma once
#include <cstdint>

enum {
    SRV_DEFAULT_PORT = 7531,
    SRV_GAMEPATH_MAX = 260,
    SRV_STATUS_PLAYER = 2,
    SRV_STATUS_GAME_READY = 4,
    SRV_STATUS_GAME_SOURCE = 9,
};

// What a suite changes of the thread (a build for the host takes the defaults).
struct srv_ThreadOptions {
    int announcePort = 12345;           // where the set-up record is announced
    int startPauseMs = 2000;            // between the lobby's end and the status records
    const char* listenAddress = nullptr; // null: every local address
    const char* iniPath = nullptr;      // null: game.ini beside the host program
};
void srv_SetThreadOptions(const srv_ThreadOptions& options);

// The settings as the thread read them.
extern int srv_Port;
extern char srv_GamePath[SRV_GAMEPATH_MAX];

// Init: starts the thread on the 106 bytes (read by the thread at its start); 1 when
// started, 0 when not (a thread still runs, or none could be started).
int srv_Init(const void* setup);
// The server's install: fills the tables the server library's own layers call
// through (the game thread calls it at its start).
void srv_Install();
// Exit: asks the thread to end in whatever phase it is and waits for it; 0. At once
// when no thread was started.
int srv_Exit();
// Whether a thread was started and has not been waited for by srv_Exit.
bool srv_ThreadStarted();
// Whether the started thread has ended (by a failure end or a stop request).
bool srv_ThreadEnded();
// The phase the thread is in (for logs and suites).
enum { SRV_PHASE_NONE, SRV_PHASE_STARTUP, SRV_PHASE_LOBBY, SRV_PHASE_START, SRV_PHASE_GAME,
       SRV_PHASE_ENDED };
int srv_Phase();

// Releases sockets, the game model and the services the thread opened.
void srv_Shutdown();
