// Fonts and text drawing: glyphs of a font bank queued as textured shapes,
// text widths, and box text broken into lines at spaces and at "~".
#include "units/d2.v1/d2_font.h"

#include <cstring>

#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_textures.h"

// Holds the current font and turns text into queued glyph shapes, either on one line or wrapped
// into a box. d2_SetFont selects a bank and its metrics; the drawing calls fall back to the base
// font when none is set. Box text goes through boxText, which collects words, breaks the line that
// is too wide, then draws or only measures it, leaving the extents in the shared font state. A "~"
// is a hidden break point: it is never drawn itself, and becomes a "-" where a word is split at
// it.
D2FontState d2_Font = {-1, nullptr, 24, 8, 2, {0, 0, 0}, 0, 0, 0, 0, 0};

namespace {

D2FontState& F = d2_Font;

PlyShape* glyph(PlyBank* bank, unsigned char c) { return plyshp_GetShape(bank, c); }
// The amount a glyph is pulled left towards the one before it; a missing glyph counts as 0.
int32_t kerning(PlyBank* bank, unsigned char c) {
    PlyShape* g = glyph(bank, c);
    return g ? g->left : 0;
}
int32_t advance(PlyBank* bank, unsigned char c) {
    PlyShape* g = glyph(bank, c);
    return g ? g->width : 0;
}

bool ensureFont() {
    if (F.bank) return true;
    return d2_SetFont(d2_State.named[D2G_FONT]) != nullptr;
}

// D2F_LIT wins over D2F_GREY, and both win over D2F_SOLID. The solid argument lets one-line text
// ignore D2F_SOLID, while box text honours it.
void drawGlyph(int32_t x, int32_t y, unsigned char c, uint32_t flags, bool solid) {
    if (flags & D2F_LIT) shp_ShowShapeBright(x, y, nullptr, F.bank, c);
    else if (flags & D2F_GREY) shp_ShowShapeDark(x, y, nullptr, F.bank, c);
    else if (solid && (flags & D2F_SOLID)) shp_ShowShapeTinted(x, y, nullptr, F.bank, c);
    else shp_ShowShape(x, y, nullptr, F.bank, c);
}

// A piece of the text drawn as one word: [start, start + len), with a "-"
// drawn after it when it was broken at a "~".
struct Word {
    int32_t start, len;
    bool hyphen;
    bool spaceAfter;  // a space follows in the text
};

// Must add up exactly as drawWord moves its pen, or alignment and wrapping go wrong. The first
// glyph is not kerned, and spacing follows the last one too: two glyphs of width 10 and left 1
// with spacing 2 give 12 + 11 = 23.
int32_t wordWidth(const char* t, const Word& w) {
    int32_t width = 0;
    bool first = true;
    for (int32_t i = 0; i < w.len; i++) {
        unsigned char c = (unsigned char)t[w.start + i];
        if (c == '~') continue;
        if (!first) width -= kerning(F.bank, c);
        width += advance(F.bank, c) + F.spacing;
        first = false;
    }
    if (w.hyphen) {
        if (!first) width -= kerning(F.bank, '-');
        width += advance(F.bank, '-') + F.spacing;
    }
    return width;
}

int32_t lineWidth(const char* t, const Word* words, int n) {
    int32_t width = 0;
    for (int i = 0; i < n; i++) width += wordWidth(t, words[i]) + (i + 1 < n && words[i].spaceAfter ? F.spaceWidth : 0);
    return width;
}

// A "~" at the very end of a word forces a new line after it.
bool endsWithTilde(const char* t, const Word& w) { return w.len > 0 && !w.hyphen && t[w.start + w.len - 1] == '~'; }

// The pen is passed by reference, so the next word goes on where this one ended.
void drawWord(int32_t& pen, int32_t y, int32_t boxX, int32_t boxW, const char* t, const Word& w, uint32_t flags) {
    bool first = true;
    auto one = [&](unsigned char c) {
        if (!first) pen -= kerning(F.bank, c);
        if (pen > boxX + boxW + F.spacing) pen = boxX;
        drawGlyph(pen, y, c, flags, true);
        pen += advance(F.bank, c) + F.spacing;
        first = false;
    };
    for (int32_t i = 0; i < w.len; i++) {
        unsigned char c = (unsigned char)t[w.start + i];
        if (c != '~') one(c);
    }
    if (w.hyphen) one('-');
}

// Lays the text out into lines of at most D2_LINE_WORDS words; draws them
// when draw is set. Words longer than D2_WORD_CHARS are cut into pieces
// that follow each other without a space.
void boxText(int32_t x, int32_t y, int32_t w, const char* text, uint32_t flags, bool draw) {
    int32_t n = (int32_t)std::strlen(text);
    int32_t pos = 0;
    int32_t lineY = y;
    bool any = false;
    Word carry{};
    bool haveCarry = false;
    auto nextWord = [&](Word& out) -> bool {
        // A word put back by a line break comes out before more text is read.
        if (haveCarry) {
            out = carry;
            haveCarry = false;
            return true;
        }
        while (pos < n && text[pos] == ' ') pos++;
        if (pos >= n) return false;
        int32_t s = pos;
        while (pos < n && text[pos] != ' ' && pos - s < D2_WORD_CHARS) pos++;
        // A word cut at the length limit has no space after it, so its next piece joins on
        // directly.
        out = {s, pos - s, false, pos < n && text[pos] == ' '};
        return true;
    };
    Word line[D2_LINE_WORDS];
    Word next{};
    bool havePending = nextWord(next);
    while (havePending) {
        int count = 0;
        int32_t collected = 0;
        // Collects words until the width is reached, so the last one may stick out and is dealt
        // with below. The word after it has by then been read into next. Each pass calls nextWord,
        // which empties carry, so carry is free if the line must be broken.
        while (havePending && count < D2_LINE_WORDS) {
            line[count++] = next;
            collected += wordWidth(text, next);
            havePending = nextWord(next);
            if (havePending && line[count - 1].spaceAfter) collected += F.spaceWidth;
            if (endsWithTilde(text, line[count - 1]) || collected >= w) break;
        }
        int32_t lw = lineWidth(text, line, count);
        if (lw > w) {
            Word& last = line[count - 1];
            int32_t before = 0;
            if (count > 1) before = lineWidth(text, line, count - 1) + (line[count - 2].spaceAfter ? F.spaceWidth : 0);
            bool broken = false;
            // From the word's end backwards, the first break point that fits;
            // a "~" or "-" that ends the word breaks nothing.
            for (int32_t i = last.len - 2; i >= 0 && !broken; i--) {
                char c = text[last.start + i];
                if (c != '~' && c != '-') continue;
                Word head = {last.start, c == '~' ? i : i + 1, c == '~', false};
                if (before + wordWidth(text, head) > w) continue;
                Word rest = {last.start + i + 1, last.len - i - 1, false, last.spaceAfter};
                // The rest of the split word must come before the word already read, so that one
                // waits in carry.
                if (havePending) { carry = next; haveCarry = true; }
                next = rest;
                havePending = true;
                last = head;
                broken = true;
            }
            // With no fitting break point the whole last word moves to the next line. A word alone
            // on its line stays and sticks out, since moving it would repeat the same line for
            // ever.
            if (!broken && count > 1) {
                if (havePending) { carry = next; haveCarry = true; }
                next = last;
                havePending = true;
                count--;
            }
            lw = lineWidth(text, line, count);
        }
        int32_t lx = x;
        // A line of 60 in a box of 100 at x = 10 is centred at 30. A line wider than the box is
        // not centred, so it does not start left of the box.
        if ((flags & D2F_CENTRE) && lw <= w) lx = x + (w - lw) / 2;
        else if (flags & D2F_RIGHT) lx = x + w - lw;
        if (draw) {
            int32_t pen = lx;
            for (int i = 0; i < count; i++) {
                drawWord(pen, lineY, x, w, text, line[i], flags);
                if (i + 1 < count && line[i].spaceAfter) pen += F.spaceWidth;
            }
        }
        if (lx + lw - x > F.rightExtent) F.rightExtent = lx + lw - x;
        // The first line sets leftmost outright: the preset x would otherwise hide that all lines
        // start further right.
        if (!any || lx < F.leftmost) F.leftmost = lx;
        any = true;
        lineY += F.lineHeight;
    }
    F.totalHeight = lineY - y;
}

} // namespace

// Makes a graphic the current font and returns its bank. An index out of range, an entry that is
// not a named one of type 7, or a bank that can't be had gives null and leaves the current font as
// it was.
PlyBank* d2_SetFont(int32_t font) {
    if (!d2_State.entries || font < 0 || font >= d2_State.count) return nullptr;
    if (d2_State.entries[font].type != 7 || !d2_State.entries[font].name[0]) return nullptr;
    PlyBank* bank = (PlyBank*)d2_GetGraphic(font);
    if (!bank) return nullptr;
    int32_t base = d2_State.named[D2G_FONT];
    F.font = font;
    F.bank = bank;
    F.lineHeight = bank->maxHeight;
    // The base font and the one two entries after it have wide spaces of 8, the rest 4.
    F.spaceWidth = base >= 0 && (font == base || font == base + 2) ? 8 : 4;
    F.spacing = 2;
    return bank;
}

// Measures one line in a given font without touching the current one. Null text gives the starting
// width of 2. With glyphs of width 10 and left 1, "ab" gives 2 + 12 + 12 - 1 = 25.
int32_t d2_TextWidth(const char* text, int32_t font) {
    int32_t spacing = 2;
    if (!text) return spacing;
    PlyBank* bank = nullptr;
    if (d2_State.entries && font >= 0 && font < d2_State.count && d2_State.entries[font].type == 7)
        bank = (PlyBank*)d2_GetGraphic(font);
    int32_t base = d2_State.named[D2G_FONT];
    int32_t spaceWidth = base >= 0 && (font == base || font == base + 2) ? 8 : 4;
    int32_t width = spacing;
    unsigned char prev = 0;
    bool first = true;
    for (const char* p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '~') continue;
        width += advance(bank, c) + spacing;
        // A space adds this on top of its own glyph's advance and spacing, and the character after
        // it is not kerned.
        if (c == ' ') width += spaceWidth;
        if (!first && prev != ' ') width -= kerning(bank, c);
        prev = c;
        first = false;
    }
    return width;
}

void d2_DrawTextSimple(int32_t x, int32_t y, GfxSurface*, const char* text, uint32_t flags) {
    F.lastWidth = 0;
    F.lastHeight = F.lineHeight;
    if (!text || !ensureFont()) return;
    int32_t pen = x;
    for (const char* p = text; *p && pen < d2_State.screenWidth; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '~') continue;
        if (c == ' ') {
            pen += F.spaceWidth;
            continue;
        }
        // Here the first glyph is kerned as well, unlike in box text, so it is drawn at x minus
        // its left.
        pen -= kerning(F.bank, c);
        drawGlyph(pen, y, c, flags, false);
        pen += advance(F.bank, c) + F.spacing;
    }
    F.lastWidth = pen - x;
    // Set again because ensureFont may have selected a font with another line height.
    F.lastHeight = F.lineHeight;
}

// Without a surface the text is only laid out, which leaves its size in rightExtent, totalHeight
// and leftmost for the caller. The height argument is not used.
void d2_DrawText(int32_t x, int32_t y, int32_t w, int32_t, GfxSurface* surface, const char* text, uint32_t flags) {
    F.rightExtent = 0;
    F.totalHeight = 0;
    F.leftmost = x;
    if (!text || !ensureFont()) return;
    if (surface && (flags & (D2F_BOX | D2F_BOXONSCREEN))) {
        // A first pass without drawing finds the size of the box, because the shade has to be
        // drawn before the glyphs that lie on it.
        boxText(x, y, w, text, flags, false);
        int32_t bx = F.leftmost, by = y, bw = x + F.rightExtent - F.leftmost, bh = F.totalHeight;
        if (flags & D2F_BOXONSCREEN) {
            if (x + F.rightExtent > d2_State.screenWidth) {
                // Moves text and shade by the same amount: with a screen width of 800, x = 700 and
                // an extent of 150, x becomes 650 and bx drops by 50.
                int32_t nx = d2_State.screenWidth - F.rightExtent;
                bx += nx - x;
                x = nx;
            }
            if (by + bh > d2_State.screenHeight) {
                by = d2_State.screenHeight - bh;
                y = by;
            }
        }
        // The shade is cut to the clip rectangle only at top and bottom.
        int32_t top = by < shp_Clip.top ? shp_Clip.top : by;
        int32_t bottom = by + bh > shp_Clip.bottom ? shp_Clip.bottom : by + bh;
        if (bottom > top && bw > 0) d2_ShadeRect(bx, top, bw, bottom - top, 0.65f);
        // The extents only grow during a layout, so they are cleared before the drawing pass
        // measures afresh.
        F.rightExtent = 0;
        F.totalHeight = 0;
        F.leftmost = x;
    }
    boxText(x, y, w, text, flags, surface != nullptr);
}

void d2_SetDrawColor(uint8_t r, uint8_t g, uint8_t b) {
    F.color[0] = r;
    F.color[1] = g;
    F.color[2] = b;
    shp_SetSolidColor(r, g, b);
}

void d2_ResetFont() {
    PlyBank* bank = nullptr;
    int32_t base = d2_State.named[D2G_FONT];
    if (base >= 0) bank = (PlyBank*)d2_GetGraphic(base);
    if (bank) {
        F.font = base;
        F.bank = bank;
        F.spaceWidth = 8;
        F.spacing = 2;
    }
    // Applies even when the base font can't be had; in that case the font and bank stay as they
    // were.
    F.lineHeight = 24;
}

// With the bank null, the next text call selects the base font again through ensureFont.
void d2_ForgetFont() {
    F.font = -1;
    F.bank = nullptr;
    F.lineHeight = 24;
}

void d2_ShadeRect(int32_t x, int32_t y, int32_t w, int32_t h, float alpha) {
    // When there is nothing to draw, the queue is left unflushed as well.
    if (!d2_State.black || !d2_State.black->texture || w <= 0 || h <= 0) return;
    // The rectangle is drawn at once: what was queued below it goes first.
    if (plyshp_QueueLength > 0) plyshp_Flush(0, nullptr, nullptr);
    plyshp_DrawTextureNow(x, y, w, h, d2_State.black->texture, alpha);
}
