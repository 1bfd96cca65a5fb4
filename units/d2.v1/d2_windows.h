// Windows: 96 records with their object lists, scrolling, backgrounds and
// borders, and the drawing of one window.
#pragma once
#include <cstdint>

struct GfxSurface;
struct PlyShape;
struct D3TextureEntry;

constexpr int D2_WINDOWS = 96;
constexpr int D2_WIN_TEXT = 6096;

// Window flags.
enum : uint32_t {
    D2W_TRANSLUCENT = 1, D2W_BORDER = 4, D2W_ICON = 8, D2W_TEXT = 16, D2W_SCROLLBAR = 32, D2W_RIGHT = 64,
    D2W_JUSTIFY = 128, D2W_CENTRE = 256, D2W_SCROLLED = 512, D2W_OPAQUE = 1024, D2W_OFFSCREEN = 4096,
    D2W_GROW = 8192, D2W_FIT = 16384, D2W_CORNERS = 32768, D2W_PAINTBOX = 65536,
};

struct D2Window {
    int32_t number;
    int32_t x, y, w, h;
    uint32_t flags;
    int32_t marginLeft, marginRight, marginTop, marginBottom;
    int32_t* objects;           // 384 numbers, "d2:win_obj"
    int32_t objectCount;
    GfxSurface* offscreen;
    GfxSurface* offscreen2;
    GfxSurface* paintbox;
    char* text;                 // "d2_t:w->txt", flag 16
    int32_t lineStarts[127];
    int32_t firstLine;
    int32_t lineCount;
    int32_t title;
    int32_t contentHeight;
    int32_t scrollY, appliedY, pendingY, pendingX, scrollX, appliedX;
    uint8_t scrollStep;
    int32_t lineStep;
    int32_t object;             // the window object
    int32_t border;
    int32_t font;
    int32_t inUse;
    int32_t values[64];
    int32_t valueCount;
    int32_t tile;
    D3TextureEntry* background;
    float backgroundAlpha;
    int32_t insetLeft, insetTop, insetRight, insetBottom;
    int32_t upButton, downButton, lineCountText;
    int32_t alignedButtons;
    PlyShape* picture;
    int32_t redraw;             // frames still to redraw
};

extern D2Window d2_Windows[D2_WINDOWS];
extern int32_t d2_CurrentWindow;

// Clears and numbers the records (from d2_Open).
void d2_ResetWindows();
// The record of a window in use, null otherwise.
D2Window* d2_Win(int32_t window);

int32_t d2_CreateWindow(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags);
int32_t d2_WinAddWindow(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, int32_t parent);
int d2_DeleteWindow(int32_t window);
int d2_FreeWindow(int32_t window);
int d2_ClearWindow(int32_t window, int children);
void d2_ScrollWindow(int32_t dx, int32_t dy, int32_t window);
void d2_StepScroll(int32_t window);
void d2_SetScrollStep(D2Window* w);
void d2_WinAddScrollButtons(int32_t x, int32_t y, int32_t window, int32_t scrolled, int32_t graphic);
void d2_UpdateWindowSurface(int32_t w, int32_t h, int32_t window);
void d2_SetBackgroundTexture(const char* name, int32_t window);
void d2_DrawWindowBackground(D2Window* w);
void d2_DrawWindowBorder(D2Window* w);
void d2_DrawWindow(int32_t window, GfxSurface* surface);
// Removes an object from a window's list; the entries behind it move up.
void d2_WinRemoveObject(D2Window* w, int32_t object);
