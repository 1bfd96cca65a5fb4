// The movie player: plays a video file in a window of the caller's or in a
// window of its own, ended by its end or by the space bar or Escape.
// Several movies may be open; each is known by an identifier.
#pragma once
#include <cstdint>

#include "platform/window.h"

enum : uint32_t {
    MV_CENTER = 1,        // centre the given rectangle in the client area
    MV_FIT = 2,           // fit the video to the client area
    MV_KEEP_ASPECT = 4,   // the height follows from the width
    MV_NOTIFY = 8,        // send the window MV_EVENT_MESSAGE with the identifier
    MV_FULLSCREEN = 128,  // own window: topmost full-screen popup, cursor hidden
    MV_OWN_WINDOW = 256,  // set by the player when it made the window
};
constexpr uint32_t MV_EVENT_MESSAGE = 0x9021;

int mv_Init();
void mv_Exit();
int32_t mv_OpenMovie(const char* path, PlWindow* window, void* instance, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t flags);
int mv_PlayMovie(int32_t id);
int mv_CloseMovie(int32_t id);
// Handles a message of a window the player made (the loop of mv_PlayMovie
// calls it); false when the message is not for one of its windows.
bool mv_HandleMessage(const PlMessage* msg);
// Open movies, and the window of one (tests and the caller's loops).
int32_t mv_OpenCount();
PlWindow* mv_MovieWindow(int32_t id);
