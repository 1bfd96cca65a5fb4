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

// The session loop (app/spine_session.h); its identity is the unwind target of the day's end.
#include "app/spine_session.h"
void main_QuickChat();
void main_ChatConsole();
void main_AdvanceGame();

// The option screens and the network save, until they are built.
extern int32_t opt_MenuOpen;
void opt_OptionsMenu();
void opt_Pause();
// Saves the network game under a file name and title on this machine.
void ls_PrepareNetworkGame(const char* fileName, const char* title);
