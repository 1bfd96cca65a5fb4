// The mouse cursor and the symbols that ride beside it, queued as textured
// shapes after everything else of the frame.
#include "units/d2.v1/d2_cursor.h"

#include <cstdio>
#include <cstring>

#include "base/input.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_anim.h"
#include "units/d2.v1/shp_shape.h"

// Keeps the mouse cursor's state and draws it, either as an animation slot or as a still frame of
// a shape bank, with small counted symbols in rows to its right. d2_InitCursor makes the surfaces
// and empties the symbol table; later calls switch the animation or edit the symbols, and
// d2_DrawCursorAt turns that shared state into queued shapes. A symbol slot is free when its
// graphic is -1, and adding, counting and drawing all go by that mark.
D2CursorState d2_Cursor = {nullptr, 0, -1, {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}, nullptr,
                           {{-1, -1, nullptr}, {-1, -1, nullptr}, {-1, -1, nullptr}}, nullptr, -1, -1};
int32_t d2_CursorHidden = 0;
int32_t d2_MouseX = 0, d2_MouseY = 0;
int32_t d2_CursorOffsetX = 0, d2_CursorOffsetY = 0;
const char* d2_CursorManyText = "viele";

namespace {

D2CursorState& C = d2_Cursor;

GfxSurface* newSurface(int32_t side, uint32_t kind) {
    GfxSurface d{};
    d.width = d.height = side;
    return gfx_CreateSurface(&d, kind);
}

// Gives the slot that already holds the graphic, else the first free one, else -1 when the table
// is full. The whole table is searched for a match first, because a free slot may lie before the
// matching one.
int findSymbol(int32_t graphic) {
    for (int i = 0; i < D2_CURSOR_SYMBOLS; i++)
        if (C.symbols[i].graphic == graphic) return i;
    for (int i = 0; i < D2_CURSOR_SYMBOLS; i++)
        if (C.symbols[i].graphic == -1) return i;
    return -1;
}

} // namespace

void d2_InitCursor() {
    // Releases what an earlier call made, so initialising twice does not lose surfaces or an
    // animation slot.
    d2_FreeCursor();
    C.bank = nullptr;
    C.frame = 0;
    C.small = newSurface(64, GFX_SCREENFORMAT);
    for (auto& s : C.saved) s.surface = newSurface(128, GFX_SCREENFORMAT | GFX_INTERFACE);
    C.large = newSurface(256, GFX_SCREENFORMAT | GFX_INTERFACE);
    d2_ClearCursorSymbols();
}

void d2_FreeCursor() {
    gfx_FreeSurface(C.small);
    C.small = nullptr;
    for (auto& s : C.saved) {
        gfx_FreeSurface(s.surface);
        s = {-1, -1, nullptr};
    }
    gfx_FreeSurface(C.large);
    C.large = nullptr;
    C.largeX = C.largeY = -1;
    if (C.anim >= 0) shp_ClearAnimSlot(C.anim);
    C.anim = -1;
    C.bank = nullptr;
}

int d2_DrawMouseCursor(int32_t xOffset, int32_t yOffset) {
    int32_t x = d2_MouseX + xOffset, y = d2_MouseY + yOffset;
    // While the left button is held the cursor sits one pixel further left and down: (100, 50)
    // becomes (99, 51).
    if (in_Mouse.lheld) {
        x -= 1;
        y += 1;
    }
    if (!C.bank) C.bank = (PlyBank*)d2_GetGraphic(d2_FindObject("_MOUSE_CURSOR"));
    d2_DrawCursorAt(d2_State.screen, x, y);
    return 1;
}

void d2_DrawCursorAt(GfxSurface* surface, int32_t x, int32_t y) {
    if (d2_CursorHidden) return;
    // The cursor may lie outside the clip rectangle in force, so the clip is widened to the whole
    // target and put back at the end.
    ShpClip keep = shp_Clip;
    int32_t sw = surface ? surface->width : d2_State.screenWidth, sh = surface ? surface->height : d2_State.screenHeight;
    d2_SetClip(0, 0, sw, sh);
    if (C.anim >= 0 && shp_AnimSlots[C.anim].bank) {
        shp_AnimSlots[C.anim].x = (int16_t)x;
        shp_AnimSlots[C.anim].y = (int16_t)y;
        shp_DrawAnimSlot(C.anim, surface);
    } else {
        shp_ShowShape(x, y, surface, C.bank, C.frame);
    }
    // The counts use the font entry after the current one. If that entry is no usable font,
    // d2_SetFont changes nothing and the current font stays.
    int32_t keptFont = d2_Font.font;
    if (keptFont >= 0) d2_SetFont(keptFont + 1);
    int32_t cursorEntry = d2_FindObject("_MOUSE_CURSOR");
    int32_t cursorW = cursorEntry >= 0 ? d2_State.entries[cursorEntry].width : 0;
    int c = 0;
    for (const D2CursorSymbol& s : C.symbols) {
        if (s.graphic == -1) continue;
        // c counts drawn symbols, not slots, so free slots leave no gaps. Three fit in a row, 26
        // pixels apart: the fifth has c = 4 and lands in column 1 of row 1, at x + cursorW + 26
        // and one line height plus 26 below y.
        int32_t sx = x + cursorW + (c % 3) * 26, sy = y + (c / 3) * (d2_Font.lineHeight + 26);
        c++;
        PlyBank* bank = (PlyBank*)d2_GetGraphic(s.graphic);
        shp_ShowShapeScaledEx(sx, sy, surface, bank, d2_State.shapeIndex, 0.5f, 0);
        char text[16];
        if (s.graphic >= 223 && s.graphic <= 954 && s.count == -1) std::snprintf(text, sizeof text, "%s", d2_CursorManyText);
        else std::snprintf(text, sizeof text, "%i", s.count);
        d2_DrawText(sx - 8, sy + 24, 40, d2_Font.lineHeight, surface, text, D2F_CENTRE);
    }
    if (keptFont >= 0) d2_SetFont(keptFont);
    shp_Clip = keep;
}

int d2_SetCursorAnimation(int32_t, int32_t graphic) {
    // The old slot is given up before a new one is taken; graphic 0 stops there and goes back to
    // still frame 0.
    if (C.anim >= 0) shp_ClearAnimSlot(C.anim);
    C.anim = -1;
    if (graphic == 0) {
        C.frame = 0;
        return -1;
    }
    PlyBank* bank = (PlyBank*)d2_GetGraphic(graphic);
    C.anim = shp_AddAnimSlot(d2_MouseX, d2_MouseY, bank, 0);
    return C.anim;
}

void d2_AddCursorSymbol(int32_t graphic, int32_t count) {
    if (count == 0 || graphic == -1) return;
    int i = findSymbol(graphic);
    if (i < 0) return;
    // A fresh slot starts at 0 so that the addition below serves both cases: adding 5 and then 3
    // of one graphic shows 8.
    if (C.symbols[i].graphic == -1) C.symbols[i] = {graphic, 0};
    C.symbols[i].count += count;
}

void d2_SetCursorSymbolCount(int32_t graphic, int32_t count) {
    if (graphic == -1) return;
    int i = findSymbol(graphic);
    if (i < 0) return;
    // A count of 0 frees the slot. For a graphic not in the table this only rewrites a slot that
    // was free already.
    if (count == 0) C.symbols[i] = {-1, 0};
    else C.symbols[i] = {graphic, count};
}

void d2_ClearCursorSymbols() {
    for (D2CursorSymbol& s : C.symbols) s = {-1, 0};
}

int d2_CountCursorSymbols() {
    int n = 0;
    for (const D2CursorSymbol& s : C.symbols) n += s.graphic != -1;
    return n;
}
