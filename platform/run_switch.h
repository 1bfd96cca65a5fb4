// Test switch of the client runs: with OST_CLOSE_AFTER_PRESENTS=N in the
// environment the N-th present saves the back buffer as client_run.bmp (in
// the current folder) and posts the window's close message.
#pragma once

class D8Device;
struct PlWindow;

// Called by the device before each present.
void pl_RunSwitchPresent(D8Device* device, PlWindow* window);
