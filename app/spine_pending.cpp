/*
 * Defines the shared spine flags, which start with the program window active.
 */
#include "app/spine_pending.h"

int32_t main_AppActive = 1;
int32_t main_QuitRequested = 0;
int32_t main_FastForwardRunning = 0;
int32_t opt_MenuOpen = 0;
