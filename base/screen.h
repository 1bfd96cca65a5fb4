// What both clients' displays offer the shared code under one name: colour
// packing in the display's pixel format and the presentation of a finished frame.
#pragma once
#include <cstdint>
#include <vector>

uint32_t dd_PackColor(uint8_t r, uint8_t g, uint8_t b);
// Each channel the low 8 bits of the pixel's channel moved back to 8 bits.
void dd_UnpackColor(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
// Shows the finished frame; failures are the display's own matter.
void dd_Present();

enum : int32_t { DD_FRAME_SAVED = 0, DD_FRAME_NONE = 1, DD_FRAME_NOT_WRITTEN = 2 };
// Saves the frame last drawn (the back buffer) as a BMP file at path (a plain file path).
int32_t dd_SaveFrame(const char* path);

// The frame last drawn, as 0xRRGGBB pixels row by row; false (and rgb empty) when there is none.
bool dd_ReadFrame(std::vector<uint32_t>& rgb, int32_t* width, int32_t* height);

// Whether the display's device draws: ready, lost (not yet resettable), lost and to be
// reset now, or any other failure (no device among them).
enum : int32_t { DD_DEVICE_READY = 0, DD_DEVICE_LOST = 1, DD_DEVICE_NOT_RESET = 2, DD_DEVICE_FAILED = 3 };
int32_t dd_DeviceState();

// The viewport back to the whole screen of width x height (nothing when either is 0).
void dd_FullViewport(uint32_t width, uint32_t height);

struct DdRect { int32_t left, top, right, bottom; };
// Clears count rectangles of the frame (count 0: all of it) to the colour (0xAARRGGBB).
void dd_ClearFrame(uint32_t argb, uint32_t count, const DdRect* rects);
// The size of the frame drawn into; false (and nothing written) when there is none.
bool dd_FrameSize(int32_t* width, int32_t* height);
