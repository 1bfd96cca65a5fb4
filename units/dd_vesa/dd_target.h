// The drawing target of the DirectDraw display: locks of the DIB, the memory
// buffer or the back buffer, the display's pixel format, colour packing, the
// clear of each frame, surface locks that recover from loss, and the line drawer.
#pragma once
#include <cstdint>

#include "platform/ddraw.h"

extern uint8_t* dd_Pixels;     // first pixel of the top row while locked, else null
extern int32_t dd_Pitch;       // bytes from one row to the next below (negative for the DIB)
extern int32_t dd_RowPixels;   // dd_Pitch / dd_BytesPerPixel

// The display's channels (red, green, blue): masks, shifts, bit counts and losses.
extern uint32_t dd_RedMask, dd_GreenMask, dd_BlueMask;
extern uint8_t dd_RedShift, dd_GreenShift, dd_BlueShift;
extern uint8_t dd_RedBits, dd_GreenBits, dd_BlueBits;
extern uint8_t dd_RedLoss, dd_GreenLoss, dd_BlueLoss;
extern int32_t dd_FormatCode;  // 888 - 100 x red loss - 10 x green loss - blue loss

bool dd_LockTarget();
bool dd_LockTargetNoSysLock();
void dd_UnlockTarget();
uint8_t* dd_LockBackBuffer(D6Surface* surface);
uint8_t* dd_LockSurfaceNoSysLock(D6Surface* surface, uint32_t flags);
void dd_UnlockSurface(D6Surface* surface);
void dd_ReleaseSurface(D6Surface* surface);

void dd_MaskShifts(uint32_t red, uint32_t green, uint32_t blue, uint8_t* redLoss, uint8_t* redShift,
                   uint8_t* greenLoss, uint8_t* greenShift, uint8_t* blueLoss, uint8_t* blueShift);
void dd_BuildChannelTables(uint32_t red, uint32_t green, uint32_t blue, uint32_t tables[3 * 256]);
bool dd_FillRect(D6Surface* surface, const D6Rect* rect, uint32_t value);
void dd_ClearTarget(const D6Rect* rect, uint8_t red, uint8_t green, uint8_t blue);
void dd_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void dd_DrawLine16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
// The selection frame: four lines of white, every corner drawn.
void dd_DrawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Set by the display open: the format of the drawing target (from its masks,
// or the DIB's fixed layouts) and the lock state reset.
void dd_SetPixelFormat(uint32_t red, uint32_t green, uint32_t blue, int32_t depth);
void dd_ResetTargetState();
