// A packed graphics file for the GUI suites: three fonts, window icons, the
// 8-pixel borders, a border of large pieces, a tile, buttons, a text button
// bank, the mouse cursor, animations, a picture and raw data. Entries 1 and
// 2 are fonts, so no clickable graphic answers like a text button.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Entry numbers.
enum : int32_t {
    GG_FONT = 0, GG_FONT_SMALL = 1, GG_FONT_WIDE = 2,
    GG_ICONS = 3,                // 3 shapes 8 x 8; entries 4 and 5 are its sub-entries
    GG_BORDER = 6, GG_BORDER_PERGA = 7,
    GG_BIGBORDER = 8,            // corners 20 x 20; entries 9..21 are its sub-entries
    GG_TILE = 22,                // 16 x 16
    GG_BUTTON = 23,              // type 8, 2 shapes 24 x 24; entry 24 its sub-entry
    GG_TEXTBUTTON = 25,          // ends 6 x 20, middle 10 x 20, lit versions 3..5
    GG_CURSOR = 26,              // 12 x 16
    GG_ANIM = 27,                // type 4, 4 frames, looping
    GG_PIC = 28,                 // type 1, 20 x 20
    GG_RAW = 29,                 // type 17, 30 x 12
    GG_SYMBOL = 30,              // type 5, 16 x 16
    GG_COUNT = 31,
};

// Glyph metrics of the fixture's fonts: ink width and blank columns before it.
struct GgGlyph {
    int32_t width;   // the shape's width (its advance)
    int32_t left;    // the shape's left (its kerning)
};
// The glyph of character c in the font: a blank glyph of width 1 for
// characters below 128 without ink, none (width 0) above.
GgGlyph gg_Glyph(int32_t font, unsigned char c);
int32_t gg_LineHeight(int32_t font);

// Colours of the pictures (red, green, blue; every channel 0, 128 or 255).
struct GgColour { uint8_t r, g, b; };
GgColour gg_FontColour(int32_t font);
GgColour gg_BorderColour(int shape);      // shapes of the 8-pixel borders
GgColour gg_BigBorderColour(int shape);
constexpr GgColour GG_TILE_COLOUR = {0, 128, 0};
constexpr GgColour GG_BUTTON_COLOUR = {128, 0, 128};
constexpr GgColour GG_CURSOR_COLOUR = {255, 255, 255};

std::vector<uint8_t> gg_Build();
