// Parts of the spine that later work builds: the session loop, the chat
// console, the quick chat, the fast-forward, the option screens and the
// network save.
// Here they take only what the frame step needs of them.
#pragma once
#include <cstdint>

// Cleared while the program window is inactive.
extern int32_t main_AppActive;
// Set by the quit message; the program entry ends on it.
extern int32_t main_QuitRequested;
// The fast-forward window runs.
extern int32_t main_FastForwardRunning;

// The session loop; its identity is the unwind target of the day's end.
void main_Session();

// The option screens and the network save, until they are built.
extern int32_t opt_MenuOpen;
