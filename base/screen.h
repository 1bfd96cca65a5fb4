// What both clients' displays offer the shared code under one name: colour
// packing in the display's pixel format and the presentation of a finished frame.
#pragma once
#include <cstdint>

uint32_t dd_PackColor(uint8_t r, uint8_t g, uint8_t b);
// Each channel the low 8 bits of the pixel's channel moved back to 8 bits.
void dd_UnpackColor(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
// Shows the finished frame; failures are the display's own matter.
void dd_Present();

enum : int32_t { DD_FRAME_SAVED = 0, DD_FRAME_NONE = 1, DD_FRAME_NOT_WRITTEN = 2 };
// Saves the frame last drawn (the back buffer) as a BMP file at path (a plain file path).
int32_t dd_SaveFrame(const char* path);
