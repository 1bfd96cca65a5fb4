#include "app/spine_pending.h"

int32_t main_AppActive = 1;
int32_t main_QuitRequested = 0;
int32_t main_FastForwardRunning = 0;

void main_QuickChat() {}
void main_ChatConsole() {}
void main_AdvanceGame() {}

int32_t opt_MenuOpen = 0;
void opt_OptionsMenu() {}
void opt_Pause() {}
void ls_PrepareNetworkGame(const char*, const char*) {}
