// Frame pacing of the clients: each present waits for its frame's time, so an idle
// menu or turn takes a small share of a core and the rasteriser never runs ahead.
// Off until the program turns it on; OST_UNPACED=1 in the environment keeps it off
// (the headless client runs of the tests).
#pragma once

#include <cstdint>

// Frames a second of a paced run.
constexpr uint32_t PL_FRAME_RATE = 60;

// Turns pacing on unless OST_UNPACED is set; false when it stays off.
bool pl_EnableFramePacing();
void pl_DisableFramePacing();
bool pl_FramePacing();

// Called by the device after each present: waits for the next frame's time. A frame
// later than a whole period starts the count anew (no catching up).
void pl_FramePace();
