// A device drawing headless: a hidden window (for GL, or none) and a device
// of a windowed X8R8G8B8 back buffer on it, for the suites and benches.
#pragma once
#include <cstdint>

#include "platform/d3d8.h"

struct PlWindow;

struct HeadlessOptions {
    const char* title = "headless";
    int width = 64, height = 64;
    uint32_t windowFlags = 0;   // pl_CreateWindow flags; 0 makes no window (a recording device)
    uint32_t depthFormat = 0;   // auto depth stencil format; 0 for none
    uint32_t createFlags = D8CREATE_HARDWARE_VERTEXPROCESSING;
};

// The present parameters the device is made with.
D8PresentParams hdev_Params(PlWindow* win, const HeadlessOptions& o);

struct HeadlessDevice {
    PlWindow* win = nullptr;
    D8Direct* d3d = nullptr;
    D8Device* dev = nullptr;
    // False when the window, the Direct object or the device is refused; what
    // was made stays for close().
    bool open(const HeadlessOptions& o);
    // Releases what open made (any part may be missing).
    void close();
};
