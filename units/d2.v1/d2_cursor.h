// The mouse cursor: a frame of "_MOUSE_CURSOR" or an animation slot at the
// mouse position, with up to six symbols and their counts beside it.
#pragma once
#include <cstdint>

struct GfxSurface;
struct PlyBank;

constexpr int D2_CURSOR_SYMBOLS = 6;

struct D2CursorSymbol {
    int32_t graphic;    // -1 free
    int32_t count;
};

struct D2CursorState {
    PlyBank* bank;
    uint16_t frame;
    int32_t anim;       // animation slot, -1 none
    D2CursorSymbol symbols[D2_CURSOR_SYMBOLS];
    GfxSurface* small;
    struct { int32_t x, y; GfxSurface* surface; } saved[3];
    GfxSurface* large;
    int32_t largeX, largeY;
};
extern D2CursorState d2_Cursor;
extern int32_t d2_CursorHidden;
// The interface's copy of the mouse position (the input step writes it).
extern int32_t d2_MouseX, d2_MouseY;
// Offsets the redraw adds to the cursor position (the top panel sets them).
extern int32_t d2_CursorOffsetX, d2_CursorOffsetY;
// The text shown beside a symbol whose count is -1.
extern const char* d2_CursorManyText;

void d2_InitCursor();
void d2_FreeCursor();
int d2_DrawMouseCursor(int32_t xOffset, int32_t yOffset);
void d2_DrawCursorAt(GfxSurface* surface, int32_t x, int32_t y);
int d2_SetCursorAnimation(int32_t ignored, int32_t graphic);
void d2_AddCursorSymbol(int32_t graphic, int32_t count);
void d2_SetCursorSymbolCount(int32_t graphic, int32_t count);
void d2_ClearCursorSymbols();
int d2_CountCursorSymbols();
