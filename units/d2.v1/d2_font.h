// Fonts and text: the current font, text widths, one-line drawing and
// word-wrapped drawing into a box. A glyph's kerning is its shape's left
// (the blank columns before its ink), its advance the shape's width.
#pragma once
#include <cstdint>

struct GfxSurface;
struct PlyBank;

// Text flags.
enum : uint32_t {
    D2F_GREY = 1, D2F_LIT = 2, D2F_CENTRE = 8, D2F_RIGHT = 16, D2F_BOX = 32, D2F_SOLID = 64, D2F_BOXONSCREEN = 128,
};

struct D2FontState {
    int32_t font;               // graphic, -1 none
    PlyBank* bank;
    int32_t lineHeight;
    int32_t spaceWidth;
    int32_t spacing;
    uint8_t color[3];
    int32_t lastWidth, lastHeight;
    int32_t rightExtent, totalHeight, leftmost;
};
extern D2FontState d2_Font;

// Limits of box text: words on one line, characters of one word.
constexpr int D2_LINE_WORDS = 16;
constexpr int D2_WORD_CHARS = 95;

PlyBank* d2_SetFont(int32_t font);
int32_t d2_TextWidth(const char* text, int32_t font);
void d2_DrawTextSimple(int32_t x, int32_t y, GfxSurface* surface, const char* text, uint32_t flags);
void d2_DrawText(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* surface, const char* text, uint32_t flags);
void d2_SetDrawColor(uint8_t r, uint8_t g, uint8_t b);
// Back to "_FONT" with a line height of 24 (end of a frame); no font at all
// after d2_Close.
void d2_ResetFont();
void d2_ForgetFont();
// A black rectangle with the alpha over the "BLACK" texture, drawn at once
// after the queued quads (nothing without that texture).
void d2_ShadeRect(int32_t x, int32_t y, int32_t w, int32_t h, float alpha);
