// Text windows: the layout of a window's running text with its control
// codes (line ends, alignment, colours, fonts, tabs, indents, headline
// pieces, buttons, pictures, input icons and replaceable text items), the
// drawing of one collected line, and the text items.
#pragma once
#include <cstdint>

struct GfxSurface;
struct D2Window;

constexpr int D2_LINE_WORDS_MAX = 64;   // words of one collected line
constexpr int D2_WORD_TEXT = 256;       // a word's text with its terminator

enum : int32_t { D2A_NONE = 0, D2A_RIGHT = 1, D2A_JUSTIFY = 2, D2A_CENTRE = 3 };

struct D2Word {
    char text[D2_WORD_TEXT];
    uint8_t rgb[3];
    uint8_t attr;       // 64: drawn in its colour
    int32_t width;      // a tab word: the tab's x
    int32_t font;       // the font it is drawn in
};

// While set, layouts compute sizes and place objects without drawing.
extern int32_t d2_Measuring;
// The collected words of the line in progress (for the tests).
extern D2Word d2_LineWords[D2_LINE_WORDS_MAX];
extern int32_t d2_LineWordCount;
// The colours of the code FF, digits 0..8.
extern const uint8_t d2_TextColours[9][3];

void d2_LayoutWindowText(GfxSurface* surface, int32_t window);
void d2_DrawTextLine(int32_t x, int32_t y, GfxSurface* surface, int32_t window, int last, int32_t alignment,
                     int32_t left, int32_t right);
void d2_AlignWindowButtons(int32_t window);
int32_t d2_WinAddTextItem(int32_t x, int32_t y, const char* text, int32_t window);
void d2_SetTextItem(int32_t object, const char* text);
// Replaces len bytes of the window's text at place by the text, moving what
// follows and the pieces of the window's items and icons behind it; the
// text is cut where the 6096-byte buffer ends. The length put in, -1 when
// the window has no text or place lies outside it.
int32_t d2_ReplaceWindowText(D2Window* w, int32_t place, int32_t len, const char* text);
