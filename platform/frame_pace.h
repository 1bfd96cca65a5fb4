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

// What the device hands to the rasteriser and what it waits for. A frame is the work up
// to a present; it is finished when the device waits for the rasteriser (glFinish)
// before the next present. A bench that presents without waiting times the queue.
void pl_FrameDrawn();       // a clear or draw was handed over
void pl_FramePresented();   // a present closed the frame
void pl_FramesFinished();   // the device waited for everything handed over
// Presented frames never waited for, plus the open work at the call.
uint32_t pl_UnfinishedFrames();
