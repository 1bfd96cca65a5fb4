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
    GG_PULLDOWN = 31,            // "_BUTTON_PULLDOWN": ends 4 x 12, middle 8 x 12
    GG_SLIDER_INPUT = 32,        // "_SLIDER_INPUT": top, bottom 16 x 8, middle 16 x 100, knob 12 x 8
    GG_EXTRA = 33,               // "_EXTRA_SYMBOLS": 9 shapes 4 x 10; entries 34..41 its sub-entries
    GG_CARET = 41,               // "_EXTRA_SYMBOLS" + 8
    GG_SLIDER = 42,              // slider bank, see GG_SLIDER_*; entries 43..45 its sub-entries
    GG_BUTTON_RED = 46,          // "_BUTTON_RED", like TEXTBUTTON
    GG_COUNT = 47,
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

// The slider bank: ends 8 x 12, track pieces 10 x 12 inked only in their
// top and bottom rows, fills 10 x 12, knob 6 x 16.
constexpr GgColour GG_SLIDER_END = {255, 0, 0};
constexpr GgColour GG_SLIDER_TRACK = {128, 128, 128};
constexpr GgColour GG_SLIDER_FILL = {0, 255, 0};
constexpr GgColour GG_SLIDER_KNOB = {255, 255, 255};
constexpr GgColour GG_SLIDER_MARKER = {0, 0, 255};
constexpr GgColour GG_PULLDOWN_MIDDLE = {128, 128, 128};

std::vector<uint8_t> gg_Build();

// The same file grown to the numbers the program's own screens use: the
// slider bank again at 131, toggles 1541..1549 named "_MSG_CATEGORY_1".."_9"
// and the loading backdrops 1934 and 1937 (32 x 32 pictures); the entries
// between are small raw blocks.
enum : int32_t {
    GG_SPINE_SLIDER = 131, GG_SPINE_TOGGLES = 1541, GG_SPINE_BACKDROP_A = 1934, GG_SPINE_BACKDROP_B = 1937,
};
constexpr GgColour GG_BACKDROP_A = {0, 0, 255};
constexpr GgColour GG_BACKDROP_B = {255, 0, 255};
std::vector<uint8_t> gg_BuildSpine();

// The same file grown to the event bar's icons 1516..1549 (toggles like the message
// categories' at 1541..1549).
enum : int32_t { GG_EVENT_ICONS = 1516, GG_EVENT_ICONS_LAST = 1549 };
std::vector<uint8_t> gg_BuildEventIcons();

// The entries of gg_Build, for files that grow them further.
struct GfxwEntry;
std::vector<GfxwEntry> gg_BaseEntries();

// The same file grown to the room panel's numbers: room pictures 333..337 (rooms
// 110..114 at 223 + prototype, 46 x 46), the not-possible picture 1275 (46 x 46) and
// the under-construction bar 1276 (46 x 6), the frames 1321..1323 (54 x 54), and
// the route markers 1979..1986 (64 x 64).
enum : int32_t {
    GG_ROOM_PICTURES = 333, GG_ROOM_NOT_POSSIBLE = 1275, GG_ROOM_FRAME_BUILT = 1321, GG_ROUTE_MARKERS = 1979,
};
constexpr GgColour GG_ROOM_COLOUR = {128, 128, 128};
constexpr GgColour GG_ROOM_NOT_POSSIBLE_COLOUR = {255, 255, 0};
constexpr GgColour GG_ROOM_IN_WORK_COLOUR = {255, 0, 255};
constexpr GgColour GG_FRAME_BUILT = {255, 0, 0};
constexpr GgColour GG_FRAME_BUILDABLE = {0, 255, 0};
constexpr GgColour GG_FRAME_NOT_POSSIBLE = {0, 0, 255};
std::vector<uint8_t> gg_BuildRoomPanel();
