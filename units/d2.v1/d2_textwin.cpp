// Text windows: the layout of a window's text with its codes, read afresh
// each time the window is drawn; words are collected per line and drawn by
// d2_DrawTextLine; objects made by the codes persist in the window's slots.
#include "units/d2.v1/d2_textwin.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "base/texts.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

// Lays out and draws the text of a window in one pass. d2_LayoutWindowText sends codes to code()
// and words to placeWord(), which gathers them in the shared list d2_LineWords; at each line end
// d2_DrawTextLine aligns, draws and empties that list. Codes use up the window's placeholder
// values in reading order, so each pass has to count them alike, and a value is overwritten once
// its object exists so that the next pass does not make it again. Some codes also edit the text
// through d2_ReplaceWindowText. While d2_Measuring is set, the words are dropped undrawn.
int32_t d2_Measuring = 0;
// Besides words the list holds the markers "$M", "$T", "$[" and "$]", which d2_DrawTextLine
// recognises by their text.
D2Word d2_LineWords[D2_LINE_WORDS_MAX];
int32_t d2_LineWordCount = 0;
// The digit before the code FF picks the row, 0 to 8.
const uint8_t d2_TextColours[9][3] = {{220, 0, 0},     {0, 220, 0},     {96, 96, 220},   {255, 255, 0},  {255, 0, 168},
                                      {255, 255, 255}, {168, 168, 168}, {0, 255, 196},   {150, 3, 3}};

namespace {

constexpr int32_t TEXT_LABELS = 18433;

// Layout state.
struct Layout {
    D2Window* w;
    // Words are measured with this font; drawFont only travels with a word to the drawing, where
    // -1 means the font then in force.
    int32_t font;
    int32_t left, right, top, bottom;
    // Screen coordinates, with the scroll offset already taken off cy.
    int32_t cx, cy;
    int32_t align;
    uint8_t attr;
    uint8_t rgb[3];
    int32_t drawFont;
    // When not 0, the next endLine moves down by this much instead of its own step; set by the
    // text button codes.
    int32_t pendingLF;
    int32_t slot;
    int32_t widest;
    // Set by the first sign of "%%", so that the second one is read as text and not as a code.
    bool escape;
    bool buttons;
    GfxSurface* surface;
};

// The first entries of the window's object list are left out of the flow: with icon and scrollbar
// it starts at index 3.
int32_t iconCount(const D2Window& w) { return ((w.flags & D2W_ICON) ? 1 : 0) + ((w.flags & D2W_SCROLLBAR) ? 2 : 0); }

int32_t lineHeight() { return d2_Font.lineHeight > 0 ? d2_Font.lineHeight : 24; }

int32_t widthOfM(int32_t font) {
    // The width of "M" as a glyph: the text width less its leading spacing.
    return d2_TextWidth("M", font) - 2;
}

int32_t wordWidth(const char* text, int32_t font) { return d2_TextWidth(text, font); }

// Edges that only touch do not count: an object from 80 to 100 leaves a line starting at 100 free.
bool overlapsLine(const D2Object& o, int32_t y, int32_t lh) { return o.y < y + lh && o.y + o.h > y; }

// The window's objects the text flows around.
template <class F> void forFlowObjects(const D2Window& w, F f) {
    for (int32_t i = iconCount(w); i < w.objectCount; i++) {
        D2Object* o = d2_Obj(w.objects[i]);
        // Text items are left out because their text is part of the window text and would
        // otherwise push itself aside.
        if (!o || !o->inUse || o->outOfFlow || o->type == D2T_TEXTITEM) continue;
        if (!f(*o)) return;
    }
}

void recordLine(D2Window* w, int32_t pos) {
    // Lines past the 127th are still laid out and drawn, but their starts are not recorded.
    if (w->lineCount < 127) w->lineStarts[w->lineCount++] = pos;
}

void collect(Layout& L, const char* text, int32_t width, uint8_t attr) {
    // With a full list the entry is dropped; placeWord therefore empties the list before it adds a
    // word.
    if (d2_LineWordCount >= D2_LINE_WORDS_MAX) return;
    D2Word& d = d2_LineWords[d2_LineWordCount++];
    std::snprintf(d.text, sizeof d.text, "%s", text);
    d.width = width;
    d.attr = attr;
    std::memcpy(d.rgb, L.rgb, 3);
    d.font = L.drawFont;
}

void drawLine(Layout& L, bool last) {
    // Empties the word list too. The last flag keeps a justified line from being stretched.
    d2_DrawTextLine(0, L.cy, L.surface, L.w->number, last ? 1 : 0, L.align, L.left, L.right);
}

void newLine(Layout& L, int32_t pos) {
    // The line has to be drawn before cy moves on, since its words carry no position of their own.
    drawLine(L, false);
    L.cx = L.left;
    L.cy += lineHeight();
    recordLine(L.w, pos);
}

// The next placeholder value, or null when all 64 are consumed.
int32_t* nextSlot(Layout& L) {
    if (L.slot >= D2_WIN_VALUES) {
        // Counts on past the end, so further codes get null as well.
        L.slot++;
        return nullptr;
    }
    return &L.w->values[L.slot++];
}

void setSlot(Layout& L, int32_t* slot, int32_t value) {
    if (!slot) return;
    int i = (int)(slot - L.w->values);
    d2_SetWindowValue(L.w->number, i, value);
}

// The text a slot stands for: its text or label; a number below 18433 is
// read as a label too.
const char* slotText(Layout& L, int32_t* slot) {
    if (!slot) return nullptr;
    int i = (int)(slot - L.w->values);
    if (const char* t = d2_WindowValueText(L.w, i)) return t;
    int32_t v = *slot;
    if (v >= 0 && v < TEXT_LABELS && v < TXT_MAX_TEXTS && txt_Text[v]) return txt_Text[v];
    // An empty text for a value that names nothing; null comes back only for a null slot.
    return "";
}

// Takes a "[...]" that starts at pos out of the text into out; a "[" without
// "]" takes the rest of the text.
void takeBracket(Layout& L, int32_t pos, char* out, size_t size) {
    out[0] = 0;
    char* t = L.w->text;
    if (t[pos] != '[') return;
    char* end = std::strchr(t + pos + 1, ']');
    int32_t inner = end ? (int32_t)(end - (t + pos + 1)) : (int32_t)std::strlen(t + pos + 1);
    // A label too long for out is cut, yet the whole bracket leaves the text. For "[Yes]" inner is
    // 3 and 5 characters go, so the label is not laid out as words.
    size_t n = (size_t)inner < size - 1 ? (size_t)inner : size - 1;
    std::memcpy(out, t + pos + 1, n);
    out[n] = 0;
    d2_ReplaceWindowText(L.w, pos, inner + 1 + (end ? 1 : 0), "");
}

int32_t relX(const Layout& L, int32_t x) { return x - L.w->x + L.w->scrollX; }
// Undoes the placing in d2_WinAddTextItem: with cy 150, window y 100 and scroll 30 this gives 80,
// and 100 - 30 + 80 is 150 again.
int32_t relY(const Layout& L, int32_t y) { return y - L.w->y + L.w->scrollY; }

// Places a word of the given width at the cursor: breaks, growth, flow.
// Returns the part of the word left over for the next line (or null).
void placeWord(Layout& L, char* word, int32_t start, int32_t& pos) {
    D2Window* w = L.w;
    int32_t lh = lineHeight();
    int32_t width = wordWidth(word, L.font);
    if (L.cx + width > L.right) {
        // A growing window is widened by the word as long as it ends inside the screen; otherwise
        // it goes to the screen edge and the word wraps. The closing step of the layout sets the
        // width from L.widest.
        if (w->flags & D2W_GROW) {
            if (L.cx + width < d2_State.screenWidth) {
                d2_UpdateWindowSurface(w->w + width, w->h, w->number);
            } else {
                d2_UpdateWindowSurface(d2_State.screenWidth - w->x, w->h, w->number);
                newLine(L, start);
            }
        } else {
            int32_t n = (int32_t)std::strlen(word);
            bool broken = false;
            // Searches from the end, so the longest head that fits wins. "Wasser~fall" gives the
            // head "Wasser-" and the rest "~fall". Index 0 is not tried, so the "~" left in front
            // cannot split the rest again.
            for (int32_t i = n - 1; i >= 1 && !broken; i--) {
                char c = word[i];
                if (c != '~' && c != '-') continue;
                char head[D2_WORD_TEXT];
                std::memcpy(head, word, (size_t)i + 1);
                head[i + 1] = 0;
                if (c == '~') head[i] = '-';
                int32_t hw = wordWidth(head, L.font);
                if (L.cx + hw > L.right) continue;
                collect(L, head, hw, L.attr);
                // The rest: behind a "-", from the "~" on for a "~".
                int32_t restFrom = c == '-' ? i + 1 : i;
                // The word is a straight copy of the text from start on, so the offset in the word
                // is also the offset in the text.
                newLine(L, start + restFrom);
                std::memmove(word, word + restFrom, (size_t)(n - restFrom) + 1);
                width = wordWidth(word, L.font);
                broken = true;
            }
            // A word already at the left edge stays there even when too wide; a new line would
            // only leave an empty one behind.
            if (!broken && L.cx > L.left) newLine(L, start);
        }
    }
    // Flow around the window's objects.
    for (int guard = 0; guard < 512; guard++) {
        bool moved = false;
        forFlowObjects(*w, [&](D2Object& o) {
            int tries = 0;
            while (o.x < L.cx + width && o.x + o.w > L.cx && overlapsLine(o, L.cy, lh) && tries++ < 4) {
                // With the cursor at 100, a word 50 wide and an object from 120 to 160, the word
                // goes to 166.
                L.cx = o.x + o.w + 6;
                moved = true;
                if (L.cx + width > L.right) {
                    drawLine(L, false);
                    L.cx = L.left;
                    L.cy += lh;
                    recordLine(w, start);
                }
            }
            return true;
        });
        if (!moved) break;
    }
    int32_t extent = L.cx - w->x + d2_Font.spaceWidth + width;
    if (extent > L.widest) L.widest = extent;
    if (word[0]) {
        // Emptying a full list costs a line break but keeps the word.
        if (d2_LineWordCount >= D2_LINE_WORDS_MAX) newLine(L, start);
        collect(L, word, width, L.attr);
        L.cx += d2_Font.spaceWidth + width;
    }
    (void)pos;
}

void endLine(Layout& L, int32_t dy, bool clearAttr, int32_t pos) {
    // Drawn as a last line, so a break set by a code does not stretch justified words.
    drawLine(L, true);
    // A button 30 high leaves 37 here, so the next line clears the button whatever step the code
    // asked for.
    if (L.pendingLF) {
        dy = L.pendingLF;
        L.pendingLF = 0;
    }
    L.cx = L.left;
    L.cy += dy;
    if (clearAttr) L.attr = 0;
    recordLine(L.w, pos);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int32_t headlineGraphic(int32_t font) {
    int32_t base = d2_State.named[D2G_FONT], head = d2_State.named[D2G_HEADLINE_GOLD_BIG];
    if (head < 0 || base < 0) return -1;
    // Two graphics belong to each font step: the font two above the base starts at head + 4, with
    // the opening piece first and the closing one after it.
    return head + 2 * (font - base);
}

int32_t buttonGraphic() { return d2_FindObject("_BUTTON_RED"); }

// A picture code at the cursor; false when the picture is wider than the window.
bool pictureCode(Layout& L, char letter, int32_t* slot, int32_t& pos) {
    D2Window* w = L.w;
    int32_t g = *slot;
    int32_t gw = d2_State.entries && g >= 0 && g < d2_State.count ? d2_State.entries[g].width : 0;
    int32_t gh = d2_State.entries && g >= 0 && g < d2_State.count ? d2_State.entries[g].height : 0;
    // Leaves before anything has changed, so the caller can put slot and position back.
    if (gw > w->w) return false;
    int32_t px = L.cx + (L.cx > L.left ? 6 : 0), py = L.cy;
    int32_t misc = d2_State.named[D2G_MISC];
    if (g == 2 || (misc >= 0 && (g == misc || g == misc + 1))) py += 2;
    if (px + gw > L.right) {
        px = L.left;
        py += lineHeight();
    }
    int32_t obj = d2_WinAddShape(relX(L, px), relY(L, py), g, w->number);
    // Marks the picture as made. The object stays with the window, and the next pass skips the
    // code.
    setSlot(L, slot, -1);
    D2Object* o = d2_Obj(obj);
    if (!o) return true;
    if (letter == 'c') o->toggle = 1;
    else if (letter == 'i') o->button = o->toggle = 0;
    else if (letter == 'b') o->button = 1;
    else if (letter == 't') {
        char label[128];
        // pos already stands behind the letter, so the bracket has to follow the code directly.
        takeBracket(L, pos, label, sizeof label);
        o->button = 1;
        o->font = w->font;
        o->style |= D2S_LIGHT | D2S_LIGHTTEST;
        d2_SetButtonText(obj, label);
    }
    // The cursor moves on only when the picture sits exactly at the line's height; otherwise the
    // words are led round it by the flow in placeWord.
    if (py == L.cy) L.cx = px + o->w;
    (void)gh;
    return true;
}

// Handles the code at text[pos] (the lead character); moves pos past it.
void code(Layout& L, int32_t& pos) {
    D2Window* w = L.w;
    char* t = w->text;
    char lead = t[pos];
    int32_t p = pos + 1;
    if (lead == '%' && t[p] == '%') {
        L.escape = true;
        pos = p;
        return;
    }
    // One digit may stand before the letter; -1 means none was given.
    int d = -1;
    if (isDigit(t[p])) d = t[p++] - '0';
    char c = t[p];
    // The text ends inside the code; pos on the closing zero ends the layout loop.
    if (!c) {
        pos = p;
        return;
    }
    int32_t lh = lineHeight();
    int32_t mW = widthOfM(L.font);
    int32_t codeStart = pos;
    pos = p + 1;
    switch (c) {
    // Digits 1 to 8 multiply the step: 3 at a line height of 20 moves down 60. Without a digit, or
    // with 0 or 9, it is one line.
    case 'A': endLine(L, d >= 1 && d <= 8 ? d * lh : lh, true, pos); return;
    case 'B': L.align = D2A_JUSTIFY; return;
    case 'C':
        // Cuts everything up to and including this code out of the text for good and starts again
        // at the top: "abc$Cdef" becomes "def".
        d2_ReplaceWindowText(w, 0, pos, "");
        pos = 0;
        d2_LineWordCount = 0;
        L.cx = L.left;
        L.cy = L.top - w->scrollY;
        return;
    case 'F':
        // A second F makes it a colour code: "$2FF" takes row 2, "$FF" without a digit ends the
        // colour. A single F chooses the drawing font counted from the base font.
        if (t[pos] == 'F') {
            pos++;
            if (d >= 0 && d <= 8) {
                L.attr = 64;
                std::memcpy(L.rgb, d2_TextColours[d], 3);
            } else {
                L.attr = 0;
            }
        } else {
            int32_t base = d2_State.named[D2G_FONT];
            L.drawFont = base >= 0 ? base + (d > 0 ? d : 0) : -1;
        }
        return;
    case 'L':
        L.align = D2A_NONE;
        L.cx = L.left;
        return;
    case 'M':
        collect(L, "$M", 0, 0);
        // The code leaves the text, so it acts in one pass only; pos goes back to where the
        // following text now begins.
        d2_ReplaceWindowText(w, codeStart, pos - codeStart, "");
        pos = codeStart;
        return;
    case 'N':
        if (lead == '$') {
            endLine(L, lh * 3 / 2, true, pos);
            return;
        }
        break;
    case 'R':
        // The words so far are drawn with the old alignment. cy stays, so the text that follows
        // shares the row, set to the right.
        drawLine(L, true);
        L.align = D2A_RIGHT;
        return;
    case 'T': {
        // Tab stops lie 3 widths of "M" apart: with left 50, a width of 10 and digit 2 the stop is
        // at 110.
        int32_t tab = L.left + 3 * (d < 0 ? 1 : d) * mW;
        if (tab > L.right) {
            // A tab beyond the edge starts the next line instead.
            newLine(L, pos);
        } else if (L.cx < tab) {
            // The width field carries the absolute x of the stop, which d2_DrawTextLine takes over
            // as its position.
            collect(L, "$T", tab, 0);
            L.cx = tab;
        }
        return;
    }
    case 'Y':
        if (lead == '$') {
            endLine(L, lh / 2, false, pos);
            return;
        }
        break;
    case 'Z': L.align = D2A_CENTRE; return;
    case '[': collect(L, "$[", 0, 0); return;
    case ']': collect(L, "$]", 0, 0); return;
    case '<':
        drawLine(L, true);
        // Counted from the window's edge and not from the current limit, so repeated codes do not
        // add up; without a digit the normal margin is back.
        L.right = w->x + w->w - w->marginRight - 2 * (d < 0 ? 0 : d) * mW;
        return;
    case '>':
        drawLine(L, true);
        L.left = w->x + w->marginLeft + 2 * (d < 0 ? 0 : d) * mW;
        L.cx = L.left;
        return;
    case 'i': {
        char letter = t[pos];
        if (letter == 'a' || letter == 'n') {
            pos++;
            L.buttons = true;
            int32_t* slot = nextSlot(L);
            char label[512];
            // Taken out even when no slot is left, so that the label does not show up as text.
            takeBracket(L, pos, label, sizeof label);
            if (!slot) return;
            D2Object* b = nullptr;
            // For text buttons -1 means not made yet, and afterwards the slot holds the object
            // number. The picture codes use -1 the other way round, for done.
            if (*slot == -1) {
                int32_t obj = d2_WinAddTextButton(L.cx - w->x, L.cy - w->y, buttonGraphic(), label, w->number);
                b = d2_Obj(obj);
                if (b) {
                    if (letter == 'n') b->style |= D2S_ANSWER1;
                    setSlot(L, slot, obj);
                    L.cx += b->w;
                }
            } else {
                b = d2_Obj(*slot);
            }
            // Set on each pass, because the line below has to keep clear of a button made earlier
            // too.
            if (b && b->inUse) L.pendingLF = b->h + 7;
            return;
        }
        if (!letter) return;
        // Kept so that a picture that is too wide can hand its slot back.
        int32_t save = L.slot;
        int32_t* slot = nextSlot(L);
        // Done in an earlier pass; slot and letter are still used up to keep the count of the
        // later codes right.
        if (!slot || *slot == -1) {
            pos++;
            return;
        }
        pos++;
        if (!pictureCode(L, letter, slot, pos)) {
            // Too wide: the slot stays and the letter is read as text.
            L.slot = save;
            pos--;
        }
        return;
    }
    case 'l': {
        int32_t* slot = nextSlot(L);
        if (!slot || *slot == -1) return;
        const char* text = slotText(L, slot);
        int32_t obj = d2_WinAddTextItem(relX(L, L.cx), relY(L, L.cy), "", w->number);
        if (D2Object* o = d2_Obj(obj)) {
            o->outOfFlow = 1;
            // The place must be set before d2_SetTextItem, which then inserts the text at pos. pos
            // stays in front of it, so the layout reads the inserted text next as ordinary words.
            o->textPlace = pos;
            o->textLength = 0;
            d2_SetTextItem(obj, text);
        }
        setSlot(L, slot, -1);
        return;
    }
    case 'm': {
        if (t[pos] == 't') {
            pos++;
            int32_t* first = nextSlot(L);
            int32_t* current = nextSlot(L);
            if (!first || !current) return;
            D2InputIcon* ic = nullptr;
            // Two slots belong to a choice: the first label and the current one. Once the icon
            // exists, the first is -1 and the second holds the object.
            if (*first != -1) {
                int32_t obj = d2_WinOpenInputIconSized(relX(L, L.cx), relY(L, L.cy), 8, lh, D2I_CHOICE, w->number);
                ic = d2_IconOf(obj);
                if (ic) {
                    ic->choiceFirst = *first;
                    ic->choiceCurrent = *current;
                    ic->choiceCount = d < 0 ? 1 : d;
                    const char* label = ic->choiceCurrent >= 0 && ic->choiceCurrent < TXT_MAX_TEXTS &&
                                                txt_Text[ic->choiceCurrent]
                                            ? txt_Text[ic->choiceCurrent]
                                            : "";
                    // Set before the insertion; d2_ReplaceWindowText shifts only places behind the
                    // insertion point, so this one stays.
                    ic->textPlace = pos;
                    ic->textLength = d2_ReplaceWindowText(w, pos, 0, label);
                    if (ic->textLength < 0) ic->textLength = 0;
                    ic->w = d2_TextWidth(label, ic->font);
                    d2_Objects[obj].w = ic->w;
                    setSlot(L, first, -1);
                    setSlot(L, current, obj);
                }
            } else {
                ic = d2_IconOf(*current);
            }
            // Repeated on each pass, since the text in front of the choice may have changed.
            if (ic) d2_SetObjectPos(L.cx, L.cy, ic->object);
            return;
        }
        int32_t* slot = nextSlot(L);
        // A number field is made while its slot is -1; after that the slot holds the object and
        // the code does nothing more.
        if (!slot || *slot != -1) return;
        int32_t x = L.cx + (L.cx > L.left ? 6 : 0);
        int32_t obj = d2_WinOpenInputIconSized(relX(L, x), relY(L, L.cy), 16, lh, D2I_NUMBER | D2I_STEPPED, w->number);
        if (D2Object* o = d2_Obj(obj)) {
            setSlot(L, slot, obj);
            L.cx = x + o->w + 6;
        }
        return;
    }
    case 't': {
        int32_t* slot = nextSlot(L);
        // The slot is taken before the lead is checked, so "$t" uses one up as well.
        if (lead != '%' || !slot || *slot == -1) return;
        const char* text = slotText(L, slot);
        int32_t x = L.cx + (L.cx > L.left ? 6 : 0);
        int32_t obj = d2_WinOpenInputIconSized(relX(L, x), relY(L, L.cy), 8, lh, D2I_TEXT, w->number);
        if (D2InputIcon* ic = d2_IconOf(obj)) {
            std::snprintf(ic->text, sizeof ic->text, "%s", text ? text : "");
            ic->w = d2_TextWidth(ic->text, ic->font);
            d2_Objects[obj].w = ic->w;
        }
        setSlot(L, slot, -1);
        return;
    }
    default: break;
    }
    // Not a code: the letter is read as text.
    pos = p;
}

bool wordEnd(const Layout&, const char* t, int32_t i, bool escape) {
    char c = t[i];
    if (!c || c == ' ' || c == '$') return true;
    // "50%% off" reads as the word "50%": the first sign is followed by another and stays in the
    // word, the second ends it and is then dropped as a code without meaning. In a word begun by
    // an escaped "%", further signs are plain text.
    if (c == '%') return !(t[i + 1] == '%' || escape);
    return false;
}

} // namespace

void d2_LayoutWindowText(GfxSurface* surface, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w || !w->text) return;
    Layout L{};
    L.w = w;
    L.surface = surface;
    L.font = w->font >= 0 ? w->font : d2_State.named[D2G_FONT];
    int32_t keptFont = d2_Font.font;
    // Has to come before the measuring, because line height and spacing are read from the current
    // font.
    d2_SetFont(L.font);
    ShpClip keep = shp_Clip;
    d2_LineWordCount = 0;
    L.left = w->x + w->marginLeft;
    L.right = (w->flags & D2W_SCROLLBAR) ? w->x + w->w - 12 : w->x + w->w - w->marginRight;
    L.top = (w->flags & D2W_ICON) ? w->y + 12 : w->y + w->marginTop;
    L.bottom = w->y + w->marginTop + w->h - w->marginBottom;
    L.cx = L.left;
    L.cy = L.top - w->scrollY;
    L.drawFont = -1;
    // Starts at the present width, so a growing window does not become narrower.
    L.widest = w->w;
    w->lineCount = 0;
    recordLine(w, 0);
    int32_t pos = 0;
    // Codes can insert text or send pos back to 0, so the rounds are bounded and not just the
    // position.
    for (int guard = 0; guard < 4 * D2_WIN_TEXT && w->text[pos]; guard++) {
        char* t = w->text;
        char c = t[pos];
        if ((c == '%' || c == '$') && !(c == '%' && L.escape)) {
            code(L, pos);
            continue;
        }
        if (c == ' ') {
            pos++;
            continue;
        }
        // A word, at most 255 characters; a longer one goes on as the next word.
        bool escape = L.escape;
        L.escape = false;
        int32_t start = pos, n = 0;
        char word[D2_WORD_TEXT];
        // The first character is taken without the end test, which makes each round move forward.
        while (n < D2_WORD_TEXT - 1 && !(n > 0 && wordEnd(L, t, pos, escape))) {
            if (n == 0 && !t[pos]) break;
            word[n++] = t[pos++];
        }
        word[n] = 0;
        placeWord(L, word, start, pos);
    }
    drawLine(L, true);
    int32_t lh = lineHeight();
    if (w->flags & D2W_FIT) {
        D2Object* wo = d2_Obj(w->object);
        if (L.cy + lh - 8 > d2_State.screenHeight && wo && !wo->window) {
            // On a screen 600 high with cy 590 and line height 20, the text would end at 610; dy
            // is 18 and it ends at 592, 8 pixels above the edge. Windows inside another one are
            // not moved.
            int32_t dy = L.cy + lh - (d2_State.screenHeight - 8);
            d2_SetObjectPos(w->x, w->y - dy, w->object);
            L.cy -= dy;
        }
        d2_UpdateWindowSurface(w->w, L.cy + lh - w->y, window);
    }
    L.cy += lh;
    if (w->flags & D2W_GROW) d2_UpdateWindowSurface(L.widest, w->h, window);
    // Adding the scroll offset back makes the height independent of how far the window is
    // scrolled.
    int32_t content = L.cy - w->y + w->scrollY;
    if (content > w->contentHeight) w->contentHeight = content;
    if ((w->flags & D2W_SCROLLBAR) && !d2_Measuring && w->contentHeight > 0) {
        PlyBank* icons = (PlyBank*)d2_GetGraphic(d2_State.named[D2G_WIN_ICONS]);
        if (icons) shp_ShowShape(L.right + 1, L.top + (L.bottom - L.top - 16) / w->contentHeight, nullptr, icons, 5);
    }
    // Aligned again only when the number of objects has changed, not on each drawing.
    if (L.buttons && w->objectCount != w->alignedButtons) {
        d2_AlignWindowButtons(window);
        w->alignedButtons = w->objectCount;
    }
    // Clip and font are handed back as the caller had them.
    shp_Clip = keep;
    if (keptFont >= 0 && keptFont != d2_Font.font) d2_SetFont(keptFont);
}

// Goes over the word list twice: first to add up the widths, from which start and gaps follow,
// then to draw. The list is empty afterwards on each way out, so the next line starts fresh.
void d2_DrawTextLine(int32_t, int32_t y, GfxSurface* surface, int32_t window, int last, int32_t alignment,
                     int32_t left, int32_t right) {
    D2Window* w = d2_Win(window);
    if (!w || d2_Measuring) {
        d2_LineWordCount = 0;
        return;
    }
    int32_t align = alignment;
    // An alignment set by a code in the text goes before the window's flags; among the flags right
    // comes first, then justify, then centre.
    if (align == D2A_NONE) {
        if (w->flags & D2W_RIGHT) align = D2A_RIGHT;
        else if (w->flags & D2W_JUSTIFY) align = D2A_JUSTIFY;
        else if (w->flags & D2W_CENTRE) align = D2A_CENTRE;
    }
    int32_t lh = lineHeight();
    int32_t space = d2_Font.spaceWidth;
    int32_t total = 0, words = 0;
    int32_t headline = headlineGraphic(w->font);
    int32_t pieceW = d2_State.entries && headline >= 0 && headline < d2_State.count ? d2_State.entries[headline].width : 0;
    for (int32_t i = 0; i < d2_LineWordCount; i++) {
        const D2Word& wd = d2_LineWords[i];
        // These two markers take no room and do not count as words when the gaps are shared out.
        if (!std::strcmp(wd.text, "$M") || !std::strcmp(wd.text, "$T")) continue;
        total += (!std::strcmp(wd.text, "$[") || !std::strcmp(wd.text, "$]")) ? pieceW : wd.width;
        words++;
    }
    if (align != D2A_RIGHT)
        forFlowObjects(*w, [&](D2Object& o) {
            // Objects standing in the line use up room that the words cannot have.
            if (overlapsLine(o, y, lh)) total += o.w + 6 + d2_Font.spacing;
            return true;
        });
    int32_t x = left, gap = space, extra = 0;
    if (align == D2A_JUSTIFY && words > 1 && !last) {
        int32_t room = right - total - left;
        // With 47 pixels for 5 words the gap is 11 and extra is 3, so the first three gaps get 12
        // and the line comes out exactly.
        gap = room / (words - 1);
        extra = room % (words - 1);
    } else if (align == D2A_RIGHT) {
        // With right 400, three words 150 wide in total and a space of 5, the line starts at 240.
        x = right - (words - 1) * space - total;
    } else if (align == D2A_CENTRE) {
        // The same words between 100 and 400 leave 140 free, so they start at 170.
        x = left + (right - (words - 1) * space - total - left) / 2;
    }
    int32_t base = d2_Font.font;
    for (int32_t i = 0; i < d2_LineWordCount; i++) {
        const D2Word& wd = d2_LineWords[i];
        if (!std::strcmp(wd.text, "$M")) continue;
        if (!std::strcmp(wd.text, "$T")) {
            x = wd.width;
            continue;
        }
        char lastDrawn = 0;
        if (!std::strcmp(wd.text, "$[") || !std::strcmp(wd.text, "$]")) {
            PlyBank* bank = headline >= 0 ? (PlyBank*)d2_GetGraphic(headline) : nullptr;
            if (bank) shp_ShowShape(x, y, surface, bank, wd.text[1] == '[' ? 0 : 1);
            x += pieceW + d2_Font.spacing;
        } else {
            if (align != D2A_RIGHT)
                forFlowObjects(*w, [&](D2Object& o) {
                    // Checked again here because alignment and gaps can put the word at another x
                    // than the layout did.
                    if (overlapsLine(o, y, lh) && o.x < x + wd.width && o.x + o.w > x) x = o.x + o.w + 6;
                    return true;
                });
            int32_t font = wd.font >= 0 ? wd.font : base;
            bool coloured = wd.attr & 64;
            if (coloured) {
                if (font == 85) font = 83;
                else if (font == 86) font = 84;
                shp_SetSolidColor(wd.rgb[0], wd.rgb[1], wd.rgb[2]);
            }
            if (font != d2_Font.font) d2_SetFont(font);
            PlyBank* bank = d2_Font.bank;
            bool first = true;
            // Glyphs starting beyond the right limit are not drawn.
            for (const char* p = wd.text; *p && x <= right; p++) {
                unsigned char ch = (unsigned char)*p;
                if (ch == '~') {
                    lastDrawn = '~';
                    continue;
                }
                PlyShape* g = plyshp_GetShape(bank, ch);
                // The left offset is taken back between glyphs; the first one of a word keeps it.
                if (!first && g) x -= g->left;
                if (coloured) shp_ShowShapeTinted(x, y, surface, bank, ch);
                else shp_ShowShape(x, y, surface, bank, ch);
                x += (g ? g->width : 0) + d2_Font.spacing;
                first = false;
                lastDrawn = (char)ch;
            }
            if (base >= 0 && d2_Font.font != base) d2_SetFont(base);
        }
        // A word ending in "~" gets no gap, so the next word joins on directly.
        if (lastDrawn != '~') {
            x += gap;
            if (extra > 0) {
                x++;
                extra--;
            }
        }
    }
    d2_LineWordCount = 0;
}

void d2_AlignWindowButtons(int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    int32_t widest = 0;
    for (int32_t i = 0; i < w->objectCount; i++) {
        D2Object* o = d2_Obj(w->objects[i]);
        if (o && o->inUse && o->type == D2T_TEXTBUTTON && o->w > widest) widest = o->w;
    }
    // The buttons share one width, at least 128: the widest at 110 gives 128, at 140 it gives 148.
    int32_t width = widest + 8 < 128 ? 128 : widest + 8;
    for (int32_t i = 0; i < w->objectCount; i++) {
        D2Object* o = d2_Obj(w->objects[i]);
        if (!o || !o->inUse || o->type != D2T_TEXTBUTTON) continue;
        o->centred = 1;
        d2_CenterObject(o->number, width);
    }
}

int32_t d2_WinAddTextItem(int32_t x, int32_t y, const char* text, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return -1;
    if (w->objectCount >= D2_WIN_OBJECTS) {
        err_Message("Too many objects on window!");
        return -1;
    }
    int32_t n = d2_AllocObject();
    if (n < 0) return -1;
    D2Object& o = d2_Objects[n];
    o.type = D2T_TEXTITEM;
    o.text = (char*)m_alloc_debug(257, "d2:ShowTxt");
    if (o.text) std::snprintf(o.text, 257, "%s", text ? text : "");
    o.font = w->font;
    o.x = w->x + x;
    o.y = w->y - w->scrollY + y;
    o.w = d2_TextWidth(o.text, o.font) + 96;
    PlyBank* bank = o.font >= 0 ? (PlyBank*)d2_GetGraphic(o.font) : nullptr;
    o.h = bank ? bank->maxHeight : d2_Font.lineHeight;
    // The whole screen; d2_ObjectClip narrows it to the windows when the item is drawn.
    o.clipX0 = o.clipY0 = 0;
    o.clipX1 = d2_State.screenWidth;
    o.clipY1 = d2_State.screenHeight;
    o.drawState = 2;
    // Not tied to a place in the window text until a caller sets one, so d2_SetTextItem then
    // changes the item's own text alone.
    o.textPlace = -1;
    o.window = w;
    D2Object* wo = d2_Obj(w->object);
    o.form = wo ? wo->form : nullptr;
    d2_InsertZOrder(n, window);
    w->objects[w->objectCount++] = n;
    return n;
}

void d2_SetTextItem(int32_t object, const char* text) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse || o->type != D2T_TEXTITEM) return;
    if (!text) text = "";
    if (o->window && o->textPlace >= 0) {
        int32_t n = d2_ReplaceWindowText(o->window, o->textPlace, o->textLength, text);
        // Takes the length really inserted, which can be shorter in a full window, so that the
        // next change replaces exactly this part. On failure the old length stays.
        if (n >= 0) o->textLength = n;
    }
    if (o->text) std::snprintf(o->text, 257, "%s", text);
    o->w = d2_TextWidth(text, o->font);
}

// Inserts with len 0 and deletes with an empty text. Returns the number of characters put in, or
// -1 if nothing was done. text must not point into the window's own text, which is shifted before
// it is copied.
int32_t d2_ReplaceWindowText(D2Window* w, int32_t place, int32_t len, const char* text) {
    if (!w || !w->text || !text) return -1;
    int32_t have = (int32_t)strnlen(w->text, D2_WIN_TEXT - 1);
    if (place < 0 || place > have) return -1;
    if (len < 0) len = 0;
    if (place + len > have) len = have - place;
    int32_t add = (int32_t)std::strlen(text);
    // One byte stays kept for the closing zero; a text that does not fit is cut.
    int32_t room = D2_WIN_TEXT - 1 - (have - len);
    if (add > room) add = room;
    // The tail moves before the new text overwrites it. With 10 characters, 3 at place 4 replaced
    // by "ab", the last 3 move from 7 to 6 and the closing zero goes to 9.
    std::memmove(w->text + place + add, w->text + place + len, (size_t)(have - place - len));
    std::memcpy(w->text + place, text, (size_t)add);
    w->text[have - len + add] = 0;
    int32_t delta = add - len;
    if (delta != 0) {
        for (int32_t i = 0; i < w->objectCount; i++) {
            D2Object* o = d2_Obj(w->objects[i]);
            if (!o || !o->inUse) continue;
            // Only places behind the change move; an item that starts exactly here is the one
            // being rewritten and keeps its place.
            if (o->type == D2T_TEXTITEM && o->textPlace > place) o->textPlace += delta;
            if (D2InputIcon* ic = d2_IconOf(o->number); ic && ic->textPlace > place) ic->textPlace += delta;
        }
    }
    return add;
}
