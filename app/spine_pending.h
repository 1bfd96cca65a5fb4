// Program-wide flags of the spine the frame step reads.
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

// An option screen is open.
extern int32_t opt_MenuOpen;
