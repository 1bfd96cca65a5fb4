// The drawing target: locks, pixel format, colour packing, the frame's clear and lines.
#include "units/dd_vesa/dd_target.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "units/dd_vesa/dd_vesa.h"

// Gives drawing code one view of the frame, whether it lives in the DIB, the memory buffer or the
// back buffer, and packs colours, clears and draws lines for it. dd_LockTarget picks the memory by
// dd_DisplayMode and publishes it in dd_Pixels, dd_Pitch and dd_RowPixels, which serve for drawing
// until dd_UnlockTarget. dd_SetPixelFormat has to run before colours are packed, since
// dd_PackColor and dd_UnpackColor read the shifts and losses it stores. dd_MaskShifts does the
// same sums for masks passed in and leaves the shared format alone.
uint8_t* dd_Pixels = nullptr;
int32_t dd_Pitch = 0;
int32_t dd_RowPixels = 0;
uint32_t dd_RedMask = 0, dd_GreenMask = 0, dd_BlueMask = 0;
uint8_t dd_RedShift = 0, dd_GreenShift = 0, dd_BlueShift = 0;
uint8_t dd_RedBits = 0, dd_GreenBits = 0, dd_BlueBits = 0;
// A loss of 8 shifts an 8-bit value out entirely, so colours pack to 0 until a format is set.
// dd_FormatCode agrees: 888 - 800 - 80 - 8 = 0.
uint8_t dd_RedLoss = 8, dd_GreenLoss = 8, dd_BlueLoss = 8;
int32_t dd_FormatCode = 0;

namespace {

// Shift and bit count of one mask, looking at `bits` bits.
void shiftAndBits(uint32_t mask, int32_t bits, uint8_t* shift, uint8_t* count) {
    uint8_t s = 0, c = 0;
    if (!mask) bits = 0;   // an absent channel: no shift, no bits
    // Once the lowest set bit has reached bit 0 the remaining turns do nothing. For 0x07E0 over 16
    // bits this loop gives a shift of 5 and leaves 0x3F, in which the next loop counts 6 bits.
    for (int32_t i = 0; i < bits; i++)
        if ((mask & 1u) == 0) {
            mask >>= 1;
            ++s;
        }
    for (int32_t i = 0; i < bits; i++)
        if ((mask & 1u) == 1) {
            mask >>= 1;
            ++c;
        }
    *shift = s;
    *count = c;
}

uint8_t lossOf(uint8_t count) { return (uint8_t)(count >= 8 ? 0 : 8 - count); }

// The rectangle cut to w x h; false when nothing of it is left.
bool clipTo(const D6Rect* in, int32_t w, int32_t h, D6Rect* out) {
    // A null rectangle means the whole target. Right and bottom are exclusive: {-10, 20, 50, 700}
    // on 640 x 480 becomes {0, 20, 50, 480}.
    D6Rect r = in ? *in : D6Rect{0, 0, w, h};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    *out = r;
    return r.left < r.right && r.top < r.bottom;
}

// The lock of a surface, restoring it while it reports loss (at most dd_LOST_TRIES tries).
uint8_t* lockSurface(D6Surface* surface, uint32_t flags) {
    if (!surface) return nullptr;
    D6SurfaceDesc sd{};
    for (int32_t tries = 0; tries < dd_LOST_TRIES; tries++) {
        dd_LastResult = surface->Lock(nullptr, &sd, flags);
        if (dd_LastResult != D6ERR_SURFACELOST) break;
        if (surface->Restore() != D6_OK) break;
    }
    if (dd_LastResult != D6_OK) {
        dd_ErrorText(__FILE__, __LINE__, "surface->Lock(NULL, &ddsd, flags, NULL)");
        return nullptr;
    }
    // These globals are overwritten for whichever surface is locked through here, so code drawing
    // into the target must not lock another surface in between and go on using them.
    dd_Pitch = sd.pitch;
    dd_RowPixels = dd_BytesPerPixel ? sd.pitch / dd_BytesPerPixel : 0;
    return static_cast<uint8_t*>(sd.surface);
}

bool lockTarget(uint32_t surfaceFlags, bool noSysLock) {
    switch (dd_DisplayMode) {
    case DD_DRAWDIB:
        // The DIB keeps its top row last in memory, so a negative pitch walks down the picture.
        // Without a top row (a height below 1) control falls through to dd_MemBuffer, which is the
        // same block in this mode.
        if (dd_DibTopRow) {
            dd_Pixels = dd_DibTopRow;
            dd_Pitch = -dd_MemRowSize;
            dd_RowPixels = -dd_Width;
            return true;
        }
        [[fallthrough]];
    case DD_DIRECTWINDOWSOFT:
    case DD_FULLSCREENSOFT:
        if (!dd_MemBuffer) return false;
        dd_Pixels = dd_MemBuffer;
        dd_Pitch = dd_MemRowSize;
        dd_RowPixels = dd_Width;
        return true;
    default:
        dd_Pixels = noSysLock ? dd_LockSurfaceNoSysLock(dd_BackBuffer, surfaceFlags) : dd_LockBackBuffer(dd_BackBuffer);
        return dd_Pixels != nullptr;
    }
}

// Zeroes the rectangle's rows of a memory target whose row 0 starts at top.
void zeroRows(uint8_t* top, int32_t pitch, const D6Rect& r) {
    for (int32_t y = r.top; y < r.bottom; y++)
        std::memset(top + (ptrdiff_t)y * pitch + (ptrdiff_t)r.left * dd_BytesPerPixel, 0,
                    (size_t)(r.right - r.left) * (size_t)dd_BytesPerPixel);
}

// step is counted in pixels: 1 runs along a row and dd_RowPixels runs down a column, backwards in
// memory for the DIB. Bounds are not checked here, so callers clip first.
void fill16(int32_t x, int32_t y, int32_t count, int32_t step, uint16_t colour) {
    uint16_t* p = reinterpret_cast<uint16_t*>(dd_Pixels) + (ptrdiff_t)y * dd_RowPixels + x;
    for (int32_t i = 0; i < count; i++, p += step) *p = colour;
}

}  // namespace

void dd_ResetTargetState() {
    dd_Pixels = nullptr;
    dd_Pitch = 0;
    dd_RowPixels = 0;
}

void dd_SetPixelFormat(uint32_t red, uint32_t green, uint32_t blue, int32_t depth) {
    dd_RedMask = red;
    dd_GreenMask = green;
    dd_BlueMask = blue;
    shiftAndBits(red, depth, &dd_RedShift, &dd_RedBits);
    shiftAndBits(green, depth, &dd_GreenShift, &dd_GreenBits);
    shiftAndBits(blue, depth, &dd_BlueShift, &dd_BlueBits);
    dd_RedLoss = lossOf(dd_RedBits);
    dd_GreenLoss = lossOf(dd_GreenBits);
    dd_BlueLoss = lossOf(dd_BlueBits);
    // Losses of 3, 2 and 3 give 888 - 300 - 20 - 3 = 565; three losses of 3 give 555.
    dd_FormatCode = 888 - 100 * dd_RedLoss - 10 * dd_GreenLoss - dd_BlueLoss;
}

bool dd_LockTarget() { return lockTarget(0, false); }
bool dd_LockTargetNoSysLock() { return lockTarget(0, true); }

void dd_UnlockTarget() {
    // A null dd_Pixels means that no lock is held, so a second call does nothing. The display mode
    // must not change during a lock, because it decides whether a surface is unlocked.
    if (!dd_Pixels) return;
    if (dd_DisplayMode == DD_DIRECTWINDOW || dd_DisplayMode == DD_FULLSCREEN) dd_UnlockSurface(dd_BackBuffer);
    dd_Pixels = nullptr;
}

uint8_t* dd_LockBackBuffer(D6Surface* surface) { return lockSurface(surface, D6LOCK_WAIT); }

uint8_t* dd_LockSurfaceNoSysLock(D6Surface* surface, uint32_t flags) {
    return lockSurface(surface, D6LOCK_WAIT | D6LOCK_NOSYSLOCK | flags);
}

void dd_UnlockSurface(D6Surface* surface) {
    if (surface) surface->Unlock();
}

void dd_ReleaseSurface(D6Surface* surface) {
    if (surface) surface->Release();
}

uint32_t dd_PackColor(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t)(r >> dd_RedLoss) << dd_RedShift | (uint32_t)(g >> dd_GreenLoss) << dd_GreenShift |
           (uint32_t)(b >> dd_BlueLoss) << dd_BlueShift;
}

// The cast to 8 bits drops the channels lying above the wanted one. The low bits lost in packing
// come back as zero, so 31 in a five-bit channel returns 248, not 255.
void dd_UnpackColor(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) {
    if (r) *r = (uint8_t)((pixel >> dd_RedShift) << dd_RedLoss);
    if (g) *g = (uint8_t)((pixel >> dd_GreenShift) << dd_GreenLoss);
    if (b) *b = (uint8_t)((pixel >> dd_BlueShift) << dd_BlueLoss);
}

void dd_MaskShifts(uint32_t red, uint32_t green, uint32_t blue, uint8_t* redLoss, uint8_t* redShift,
                   uint8_t* greenLoss, uint8_t* greenShift, uint8_t* blueLoss, uint8_t* blueShift) {
    const uint32_t masks[3] = {red, green, blue};
    uint8_t* losses[3] = {redLoss, greenLoss, blueLoss};
    uint8_t* shifts[3] = {redShift, greenShift, blueShift};
    for (int k = 0; k < 3; k++) {
        uint8_t s = 0, c = 0;
        shiftAndBits(masks[k], 32, &s, &c);
        if (losses[k]) *losses[k] = lossOf(c);
        if (shifts[k]) *shifts[k] = s;
    }
}

// Red fills entries 0 to 255, green 256 to 511 and blue 512 to 767, each already shifted into
// place, so a pixel is the OR of one entry from each part.
void dd_BuildChannelTables(uint32_t red, uint32_t green, uint32_t blue, uint32_t tables[3 * 256]) {
    uint8_t loss[3], shift[3];
    dd_MaskShifts(red, green, blue, &loss[0], &shift[0], &loss[1], &shift[1], &loss[2], &shift[2]);
    for (int k = 0; k < 3; k++)
        for (uint32_t v = 0; v < 256; v++) tables[k * 256 + v] = (v >> loss[k]) << shift[k];
}

bool dd_FillRect(D6Surface* surface, const D6Rect* rect, uint32_t value) {
    if (!surface) return false;
    D6SurfaceDesc sd{};
    surface->GetSurfaceDesc(&sd);
    D6Rect r;
    if (!clipTo(rect, (int32_t)sd.width, (int32_t)sd.height, &r)) return true;   // nothing of it on the surface
    D6BltFx fx{value};
    for (int32_t tries = 0; tries < dd_LOST_TRIES; tries++) {
        dd_LastResult = surface->Blt(&r, nullptr, nullptr, D6BLT_COLORFILL | D6BLT_WAIT, &fx);
        if (dd_LastResult != D6ERR_SURFACELOST || surface->Restore() != D6_OK) break;
    }
    if (dd_LastResult != D6_OK) dd_ErrorText(__FILE__, __LINE__, "surface->Blt(rect, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx)");
    return dd_LastResult == D6_OK;
}

void dd_ClearTarget(const D6Rect* rect, uint8_t red, uint8_t green, uint8_t blue) {
    // One clear per frame: once the flag is set, later calls return at once whatever their
    // rectangle, until dd_Present resets it.
    if (dd_TargetCleared) return;
    D6Rect r;
    const bool any = clipTo(rect, dd_Width, dd_Height, &r);
    switch (dd_DisplayMode) {
    case DD_DRAWDIB:
        if (!dd_Dib) return;
        if (any && dd_DibTopRow) zeroRows(dd_DibTopRow, -dd_MemRowSize, r);
        break;
    case DD_DIRECTWINDOWSOFT:
    case DD_FULLSCREENSOFT:
        if (!dd_MemBuffer) return;
        if (any) zeroRows(dd_MemBuffer, dd_MemRowSize, r);
        break;
    default:
        if (!dd_BackBuffer) return;
        if (any) dd_FillRect(dd_BackBuffer, &r, dd_PackColor(red, green, blue));
        break;
    }
    dd_TargetCleared = 1;
}

void dd_DrawLine16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
    if (!dd_Pixels) return;
    // Lines are cut to the target: a pixel outside it is never written.
    auto plot = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < dd_Width && y < dd_Height) fill16(x, y, 1, 1, colour);
    };
    // Straight lines leave out their larger end: from 10 to 20 draws 10 to 19, and two equal
    // points draw nothing. Slanted lines draw both ends.
    if (y1 == y2) {
        if (y1 < 0 || y1 >= dd_Height) return;
        const int32_t from = std::max(std::min(x1, x2), 0), to = std::min(std::max(x1, x2), dd_Width);
        if (from < to) fill16(from, y1, to - from, 1, colour);
        return;
    }
    if (x1 == x2) {
        if (x1 < 0 || x1 >= dd_Width) return;
        const int32_t from = std::max(std::min(y1, y2), 0), to = std::min(std::max(y1, y2), dd_Height);
        if (from < to) fill16(x1, from, to - from, dd_RowPixels, colour);
        return;
    }
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int32_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int32_t x = x1, y = y1;
    plot(x, y);
    if (dy < dx) {
        // e is a scaled error term whose sign tells when the minor axis has to step as well. From
        // (0,0) to (4,2) it starts at 0 and then alternates between -4 and 0, giving (0,0), (1,1),
        // (2,1), (3,2), (4,2).
        int32_t e = 2 * dy - dx;
        while (x != x2) {
            x += sx;
            if (e >= 0) {
                y += sy;
                e += 2 * dy - 2 * dx;
            } else {
                e += 2 * dy;
            }
            plot(x, y);
        }
    } else {
        int32_t e = 2 * dx - dy;
        while (y != y2) {
            y += sy;
            if (e >= 0) {
                x += sx;
                e += 2 * dx - 2 * dy;
            } else {
                e += 2 * dx;
            }
            plot(x, y);
        }
    }
}

// Takes and releases the lock itself. Code that already holds the target calls dd_DrawLine16,
// because the unlock here would end its lock.
void dd_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
    if (!dd_LockTarget()) return;
    dd_DrawLine16(x1, y1, x2, y2, colour);
    dd_UnlockTarget();
}

void dd_DrawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!dd_LockTarget()) return;
    dd_DrawLine16(x1, y1, x2, y1, 0xFFFF);
    // Lines leave out their larger end, so y2 + 1 is what brings in the corner (x2, y2), which the
    // bottom line does not reach either. This holds for x1 < x2 and y1 < y2.
    dd_DrawLine16(x2, y1, x2, y2 + 1, 0xFFFF);
    dd_DrawLine16(x2, y2, x1, y2, 0xFFFF);
    dd_DrawLine16(x1, y2, x1, y1, 0xFFFF);
    dd_UnlockTarget();
}
