// Paintbox drawing on the current window's own surface: pen dots, straight
// and Bresenham lines, and clearing.
#include "units/d2.v1/d2_paintbox.h"

#include <cstdlib>

#include "base/error.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"

// Draws on the paintbox surface of the window that d2_CurrentWindow names, in that surface's own
// coordinates. Dots and lines first fetch the window through paintbox and then go through dot,
// which checks the edges, locks the surface and lays down the pen. The pen width is shared by dots
// and lines and counts outwards from the centre: 0 is a single pixel, and above 2 nothing is
// drawn.
uint8_t d2_PenWidth = 0;

namespace {

D2Window* current() {
    if (d2_CurrentWindow < 0 || d2_CurrentWindow >= D2_WINDOWS) return nullptr;
    D2Window& w = d2_Windows[d2_CurrentWindow];
    return w.inUse ? &w : nullptr;
}

// The pen's pixels around (x, y); the surface is locked.
void pen(GfxSurface* s, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, int p) {
    // The pen is a diamond: p = 1 covers 5 pixels and p = 2 covers 13.
    for (int32_t dy = -p; dy <= p; dy++)
        for (int32_t dx = -p; dx <= p; dx++)
            if (std::abs(dx) + std::abs(dy) <= p) gfx_PutPixel(x + dx, y + dy, r, g, b, s);
}

// One dot with the window already checked; false when nothing was drawn.
void dot(D2Window* w, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    int p = d2_PenWidth;
    if (p > 2) return;
    // A dot too near the edge is dropped whole and not cut: with p = 2, x = 1 draws nothing.
    if (x < p || x > w->w - p || y < p || y > w->h - p) return;
    if (!gfx_LockSurface(w->paintbox)) return;
    pen(w->paintbox, x, y, r, g, b, p);
    gfx_UnlockSurface(w->paintbox);
}

// Without a current window it returns null silently; the message is kept for a window that has no
// paintbox.
D2Window* paintbox(const char* missing) {
    D2Window* w = current();
    if (!w) return nullptr;
    if (!w->paintbox) {
        err_Message(missing);
        return nullptr;
    }
    return w;
}

D2Window* clearable() {
    D2Window* w = current();
    if (!w) {
        err_Message("d2_ClearPaintbox:Invalidate window!");
        return nullptr;
    }
    if (!w->paintbox) {
        err_Message("d2_ClearPaintbox:Window has no paintbox!");
        return nullptr;
    }
    return w;
}

} // namespace

void d2_Plot(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (D2Window* w = paintbox("d2_Plot:Window is not a paintbox!")) dot(w, x, y, r, g, b);
}

void d2_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b) {
    D2Window* w = paintbox("d2_Plot:Window is not a paintbox!");
    if (!w) return;
    if (y0 == y1) {
        // Runs from the smaller x up to, but not including, the larger: 2 to 5 draws 2, 3 and 4,
        // and two equal points draw nothing. Sloped lines include both ends.
        for (int32_t x = x0 < x1 ? x0 : x1, e = x0 < x1 ? x1 : x0; x < e; x++) dot(w, x, y0, r, g, b);
        return;
    }
    if (x0 == x1) {
        for (int32_t y = y0 < y1 ? y0 : y1, e = y0 < y1 ? y1 : y0; y < e; y++) dot(w, x0, y, r, g, b);
        return;
    }
    int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int32_t x = x0, y = y0;
    dot(w, x, y, r, g, b);
    if (dy < dx) {
        // err decides when y steps along. For dx = 5 and dy = 2 it runs -1, 3, -3, 1, -5, so y
        // moves on the second and fourth step and ends at y1.
        int32_t err = 2 * dy - dx;
        while (x != x1) {
            x += sx;
            if (err >= 0) {
                y += sy;
                err += 2 * (dy - dx);
            } else {
                err += 2 * dy;
            }
            dot(w, x, y, r, g, b);
        }
    } else {
        // The same with the axes swapped. An exact diagonal also comes here; err then stays at dx,
        // so x moves on each step.
        int32_t err = 2 * dx - dy;
        while (y != y1) {
            y += sy;
            if (err >= 0) {
                x += sx;
                err += 2 * (dx - dy);
            } else {
                err += 2 * dx;
            }
            dot(w, x, y, r, g, b);
        }
    }
}

void d2_ClearPaintbox() {
    D2Window* w = clearable();
    // The surface must be locked while it is cleared; if the lock fails, it keeps its content.
    if (!w || !gfx_LockSurface(w->paintbox)) return;
    gfx_ClearSurface(w->paintbox);
    gfx_UnlockSurface(w->paintbox);
}

void d2_ClearPaintboxRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    D2Window* win = clearable();
    if (!win || !gfx_LockSurface(win->paintbox)) return;
    gfx_ClearRect(x, y, w, h, win->paintbox);
    gfx_UnlockSurface(win->paintbox);
}
