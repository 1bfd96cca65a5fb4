// Input icons, sliders and radio groups: the icon records, their creation,
// values and step table, the drawing of icons, sliders and the number popup,
// and the radio groups' per-frame handling of mouse, keys and wheel.
#include "units/d2.v1/d2_inputicon.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/input.h"
#include "base/texts.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

// Keeps input icon records in a fixed table beside the general object table, the two linked by the
// object's sub and the record's object fields. Opening fills both; the window variants then attach
// the object and take over the window's font. Values enter through d2_SetObjectValue and leave
// through d2_GetObjectValue, which choose by kind of object. Drawing also writes back positions,
// widths and texts that the input step reads. Radio groups hold object numbers and switch their
// members through the same value call.
D2InputIcon d2_InputIcons[D2_INPUT_ICONS];
D2RadioGroup d2_RadioGroups[D2_RADIO_GROUPS];
// An icon number and not an object number; -1 means no focus.
int32_t d2_FocusIcon = -1;
int32_t d2_PopupKnobX = 0, d2_PopupKnobY = 0;

namespace {

// Shared by the groups: set when the mouse moves, cleared when a key or wheel step chooses, so a
// resting mouse does not pull the selection back.
bool s_radioMoved = false;
int32_t s_radioX = -1, s_radioY = -1;

int32_t entryW(int32_t e) { return d2_State.entries && e >= 0 && e < d2_State.count ? d2_State.entries[e].width : 0; }
int32_t entryH(int32_t e) { return d2_State.entries && e >= 0 && e < d2_State.count ? d2_State.entries[e].height : 0; }
int32_t fontAfter() { return d2_State.named[D2G_FONT] >= 0 ? d2_State.named[D2G_FONT] + 1 : -1; }

// Switches the font for one block and puts the old one back at its end, even when a call inside
// changed it. A negative font leaves the current one in use.
struct FontScope {
    int32_t kept;
    explicit FontScope(int32_t font) : kept(d2_Font.font) {
        if (font >= 0 && font != kept) d2_SetFont(font);
    }
    ~FontScope() {
        if (kept >= 0 && kept != d2_Font.font) d2_SetFont(kept);
    }
};

// Counts decimal digits without the sign: 0 gives 1, 999 gives 3. Negation goes through 64 bits
// because the lowest 32-bit value has no positive counterpart.
uint8_t digitsOf(int32_t n) {
    uint32_t v = n < 0 ? (uint32_t)(-(int64_t)n) : (uint32_t)n;
    uint8_t d = 1;
    while (v >= 10 && d < 10) {
        v /= 10;
        d++;
    }
    return d;
}

// Slot 0 is never given out, matching d2_Icon, which rejects numbers below 1.
int32_t freeIcon() {
    for (int32_t i = 1; i < D2_INPUT_ICONS; i++)
        if (!d2_InputIcons[i].inUse) return i;
    err_Message("d2_OpenInputIcon(): Too many inputs on screen...");
    return -1;
}

void screenClip(D2Object& o) {
    o.clipX0 = 0;
    o.clipY0 = 0;
    o.clipX1 = d2_State.screenWidth;
    o.clipY1 = d2_State.screenHeight;
}

// A new icon record with its object, or -1.
int32_t makeIcon(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
    int32_t n = freeIcon();
    if (n < 0) return -1;
    // The icon slot is still unmarked here, so a failed object allocation leaves it free.
    int32_t obj = d2_AllocObject();
    if (obj < 0) return -1;
    D2InputIcon& ic = d2_InputIcons[n];
    std::memset(&ic, 0, sizeof ic);
    ic.number = n;
    ic.x = x;
    ic.y = y;
    ic.w = w;
    ic.h = h;
    ic.maximum = 999;
    ic.digits = 3;
    ic.flags = flags;
    ic.inUse = 1;
    ic.object = obj;
    ic.font = d2_State.named[D2G_FONT];
    ic.background = -1;
    ic.factor = 1;
    ic.textPlace = -1;
    D2Object& o = d2_Objects[obj];
    o.type = D2T_INPUT;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.drawState = 2;
    o.sub = n;
    o.data = &ic;
    o.font = ic.font;
    screenClip(o);
    return obj;
}

D2InputIcon* iconOfObject(D2Object* o) {
    if (!o || !o->inUse || o->type != D2T_INPUT) return nullptr;
    return d2_Icon(o->sub);
}

void setText(D2InputIcon& ic, int32_t v) { std::snprintf(ic.text, sizeof ic.text, "%d", (int)v); }

// Attaches an icon's object to a window; deletes it when the window is full.
int32_t attach(int32_t obj, int32_t window) {
    // A failed attach deletes the object, so callers just return -1 and must not delete it again.
    if (!d2_AttachToWindow(obj, window)) {
        d2_DeleteObject(obj);
        return -1;
    }
    D2Object& o = d2_Objects[obj];
    D2InputIcon* ic = iconOfObject(&o);
    // The window's font replaces the default, so widths measured before the attach may no longer
    // hold.
    if (ic && o.window) {
        ic->font = o.window->font;
        o.font = ic->font;
    }
    return obj;
}

void show(PlyBank* bank, int n, int32_t x, int32_t y, int look) {
    if (look == 1) shp_ShowShapeBright(x, y, nullptr, bank, n);
    else if (look == 2) shp_ShowShapeDark(x, y, nullptr, bank, n);
    else shp_ShowShape(x, y, nullptr, bank, n);
}

int32_t shapeW(PlyBank* bank, int n) {
    PlyShape* s = plyshp_GetShape(bank, n);
    return s ? s->width : 0;
}
int32_t shapeH(PlyBank* bank, int n) {
    PlyShape* s = plyshp_GetShape(bank, n);
    return s ? s->height : 0;
}
bool hasShape(PlyBank* bank, int n) { return bank && n < bank->count && plyshp_GetShape(bank, n); }

// Narrows the clip and never widens it, so nested calls stay inside the outer area; callers save
// shp_Clip first and put it back.
void clipTo(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l > shp_Clip.left) shp_Clip.left = l;
    if (t > shp_Clip.top) shp_Clip.top = t;
    if (r < shp_Clip.right) shp_Clip.right = r;
    if (b < shp_Clip.bottom) shp_Clip.bottom = b;
}

void bar(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    if (w <= 0 || h <= 0 || !d2_State.white || !d2_State.white->texture) return;
    PlyQuad* q = plyshp_DrawQuad(x, y, w, h, d2_State.white->texture, nullptr);
    plyshp_SetQuadColor(q, r, g, b);
}

int32_t position(int32_t value, int32_t minimum, int32_t maximum, int32_t length) {
    // A slider without range keeps its knob at the start.
    if (maximum == minimum) return 0;
    float p = (float)(value - minimum) * (float)length / (float)(maximum - minimum);
    // A value just above the minimum still shows one pixel: 1 of 0 to 1000 over length 200 is 0.2
    // and becomes 1, while 500 gives 100.
    if (p > 0.0f && p < 1.0f) return 1;
    return (int32_t)p;
}

} // namespace

void d2_ResetInputIcons() {
    std::memset(d2_InputIcons, 0, sizeof d2_InputIcons);
    std::memset(d2_RadioGroups, 0, sizeof d2_RadioGroups);
    for (D2RadioGroup& g : d2_RadioGroups) g.selected = -1;
    d2_FocusIcon = -1;
    s_radioMoved = false;
    s_radioX = s_radioY = -1;
}

D2InputIcon* d2_Icon(int32_t icon) {
    if (icon < 1 || icon >= D2_INPUT_ICONS || !d2_InputIcons[icon].inUse) return nullptr;
    return &d2_InputIcons[icon];
}

D2InputIcon* d2_IconOf(int32_t object) { return iconOfObject(d2_Obj(object)); }

D2InputIcon* d2_FocusedInput() { return d2_Icon(d2_FocusIcon); }

int32_t d2_OpenInputIcon(int32_t x, int32_t y, int32_t background, uint32_t flags) {
    if (!d2_State.entries || background < 0 || background >= d2_State.count) return -1;
    int32_t obj = makeIcon(x, y, entryW(background), entryH(background), flags | D2I_BACKGROUND);
    if (obj < 0) return -1;
    D2InputIcon& ic = *iconOfObject(&d2_Objects[obj]);
    ic.background = background;
    d2_Objects[obj].graphic = background;
    // Matched by the d2_SubRefcount in d2_FreeInputIcon.
    d2_AddRefcount(background);
    return obj;
}

int32_t d2_WinOpenInputIcon(int32_t x, int32_t y, int32_t background, uint32_t flags, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return -1;
    // x and y count from the window's content, so the scroll offset is taken off to get the screen
    // position.
    int32_t obj = d2_OpenInputIcon(w->x + x, w->y - w->scrollY + y, background, flags);
    if (obj < 0) return -1;
    if (attach(obj, window) < 0) return -1;
    // Grows the content for an icon placed below it: y 300 in a height of 280 gives 304.
    if (y > w->contentHeight) w->contentHeight = y + 4;
    return obj;
}

int32_t d2_OpenInputIconSized(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
    int32_t obj = makeIcon(x, y, w, h, flags);
    if (obj < 0) return -1;
    D2Object& o = d2_Objects[obj];
    D2InputIcon& ic = *iconOfObject(&o);
    // For a text icon the maximum is a number of characters.
    if (flags & D2I_TEXT) ic.maximum = 32;
    if (flags & (D2I_CHOICE | D2I_KEEPTEXT)) o.outOfFlow = 1;
    if (flags & D2I_NUMBER) {
        // Width comes from as many zeros as the maximum has digits, so the passed w does not count
        // for number icons.
        char zeros[12] = {0};
        std::memset(zeros, '0', digitsOf(ic.maximum));
        ic.w = o.w = d2_TextWidth(zeros, ic.font);
    }
    return obj;
}

int32_t d2_WinOpenInputIconSized(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, int32_t window) {
    D2Window* win = d2_Win(window);
    if (!win) return -1;
    int32_t obj = d2_OpenInputIconSized(win->x + x, win->y - win->scrollY + y, w, h, flags);
    if (obj < 0) return -1;
    if (attach(obj, window) < 0) return -1;
    D2InputIcon& ic = *d2_IconOf(obj);
    // Measured a second time because attach may have changed the font.
    if (flags & D2I_NUMBER) {
        char zeros[12] = {0};
        std::memset(zeros, '0', digitsOf(ic.maximum));
        ic.w = d2_Objects[obj].w = d2_TextWidth(zeros, ic.font);
    }
    // Room left to the window's right margin: width 400, x 50 and margin 20 leave 330. It is kept
    // at 1 or more because 0 means no limit to the drawing and key code.
    ic.widthLimit = win->w - x - win->marginRight;
    if (ic.widthLimit < 1) ic.widthLimit = 1;
    return obj;
}

void d2_SetInputLimit(int32_t object, int32_t maximum) {
    if (D2InputIcon* ic = d2_IconOf(object)) {
        ic->maximum = maximum;
        if (ic->flags & D2I_NUMBER) ic->digits = digitsOf(maximum);
    }
}

// Picks a step that grows with the range, used by presses, drags and stepped ranges alike. The
// default 0 to 999 steps by 50, 0 to 1000 by 100. The difference is taken in 64 bits so that wide
// ranges cannot overflow.
int32_t d2_InputStepForRange(const D2InputIcon* ic) {
    if (!ic) return 1;
    int64_t r = (int64_t)ic->maximum - ic->minimum;
    if (r > 124999) return 10000;
    if (r > 99999) return 5000;
    if (r > 74999) return 4000;
    if (r > 49999) return 3000;
    if (r > 37499) return 2000;
    if (r > 24999) return 1500;
    if (r > 12499) return 1000;
    if (r > 4999) return 500;
    if (r > 2499) return 200;
    if (r > 999) return 100;
    if (r > 249) return 50;
    if (r > 99) return 10;
    return 1;
}

void d2_SetInputIconLabel(int32_t icon, int32_t label) {
    D2InputIcon* ic = d2_Icon(icon);
    if (!ic) return;
    const char* text = label >= 0 && label < TXT_MAX_TEXTS && txt_Text[label] ? txt_Text[label] : "";
    D2Object* o = d2_Obj(ic->object);
    if (o && o->window && ic->textPlace >= 0) {
        // The window text is replaced in place, and textLength follows so that the next change
        // covers the new text; a negative result keeps the old length.
        int32_t n = d2_ReplaceWindowText(o->window, ic->textPlace, ic->textLength, text);
        if (n >= 0) ic->textLength = n;
    }
    ic->w = d2_TextWidth(text, ic->font);
    if (o) o->w = ic->w;
}

void d2_FormatInputValue(const D2InputIcon* ic, char* out, int size) {
    if (!ic || !out || size <= 0) return;
    // Value times factor in 64 bits: 15 with factor 100 is 1500 and prints as "1.5 kg" with
    // D2I_WEIGHT, while 999 stays "999 g". D2I_PIECES pads to the digits, so 7 in three digits is
    // "007 Stk.".
    int64_t v = (int64_t)ic->value * ic->factor;
    if (ic->flags & D2I_WEIGHT) {
        if (v < 1000) std::snprintf(out, (size_t)size, "%li g", (long)v);
        else if (v < 1000000) std::snprintf(out, (size_t)size, "%.1f kg", (double)v / 1000.0);
        else std::snprintf(out, (size_t)size, "%.1f t", (double)v / 1000000.0);
    } else if (ic->flags & D2I_PIECES) {
        std::snprintf(out, (size_t)size, "%0*li Stk.", (int)ic->digits, (long)v);
    } else {
        std::snprintf(out, (size_t)size, "%li", (long)v);
    }
}

int32_t d2_OpenSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                      uint32_t flags) {
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count) return -1;
    int32_t n = d2_AllocObject();
    if (n < 0) return -1;
    D2Object& o = d2_Objects[n];
    void* data = nullptr;
    int used = -1;
    d2_ResolveGraphic(graphic, &data, &used);
    o.type = D2T_SLIDER;
    o.button = 1;
    o.graphic = graphic;
    o.sliderGraphic = graphic;
    o.data = data;
    // The opening value is also the minimum, so a slider opened at 10 cannot be dragged below 10
    // until d2_SetObjectValue sets a new range.
    o.value = o.minimum = value;
    o.maximum = maximum;
    o.marker = maximum / 2;
    o.length = length;
    o.sliderFlags = flags;
    o.font = fontAfter();
    o.x = x;
    o.y = y;
    o.drawState = 2;
    int32_t ew = entryW(graphic), eh = entryH(graphic);
    // Neighbouring entries supply the sizes: graphic for the ends, graphic + 1 for the track and
    // graphic + 3 for the knob. The length is the track alone, so length 200 with ends of 20 makes
    // w 240.
    int32_t tw = entryW(graphic + 1), th = entryH(graphic + 1), kw = entryW(graphic + 3), kh = entryH(graphic + 3);
    if (flags & D2L_VERTICAL) {
        o.w = ew > tw ? ew : tw;
        if (kw > o.w) o.w = kw;
        o.h = length + 2 * eh;
    } else {
        o.w = length + 2 * ew;
        o.h = eh > th ? eh : th;
        if (kh > o.h) o.h = kh;
    }
    screenClip(o);
    return n;
}

int32_t d2_WinAddSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                        uint32_t flags, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return -1;
    int32_t n = d2_OpenSlider(w->x + x, w->y - w->scrollY + y, length, value, maximum, graphic, flags);
    if (n < 0) return -1;
    if (!d2_AttachToWindow(n, window)) {
        d2_DeleteObject(n);
        return -1;
    }
    return n;
}

// The arguments depend on the object: minimum, maximum and value for number icons and sliders,
// with d as the marker of a D2L_MARKER slider; for toggles and buttons a alone is the state. Icons
// without D2I_NUMBER are left unchanged.
void d2_SetObjectValue(int32_t object, int32_t a, int32_t b, int32_t c, int32_t d) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    if (D2InputIcon* ic = iconOfObject(o)) {
        if (!(ic->flags & D2I_NUMBER)) return;
        ic->minimum = a;
        ic->maximum = b;
        ic->value = c;
        if (ic->flags & D2I_STEPPED) {
            // Makes the range a whole number of steps: 0 to 1234 with value 777 has step 100 and
            // becomes 0 to 1200 with value 700. More than 25 steps are cut, so 0 to 60 with step 1
            // ends at 25. At 4 pixels a step this fits the 100 pixels of the number popup.
            int32_t s = d2_InputStepForRange(ic);
            ic->maximum -= (int32_t)(((int64_t)ic->maximum - ic->minimum) % s);
            ic->value = ic->value / s * s;
            if (((int64_t)ic->maximum - ic->minimum) / s > 25) ic->maximum = 25 * s;
        }
        // Below the minimum, -1 passes only as the empty value of a D2I_EMPTY icon.
        if (ic->value < ic->minimum && !(ic->value == -1 && (ic->flags & D2I_EMPTY))) ic->value = ic->minimum;
        ic->digits = digitsOf(ic->maximum);
        setText(*ic, ic->value);
        return;
    }
    if (o->type == D2T_SLIDER) {
        o->minimum = a;
        o->maximum = b;
        o->value = c;
        if (o->sliderFlags & D2L_MARKER) o->marker = d;
        return;
    }
    if (o->toggle || o->button) {
        o->state = a & 255;
        o->lit = a & 255;
    }
}

// -1 is also returned for text icons, plain buttons and missing objects, so it does not by itself
// mean an empty number.
int32_t d2_GetObjectValue(int32_t object) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return -1;
    if (D2InputIcon* ic = iconOfObject(o)) {
        if (ic->flags & D2I_CHOICE) return ic->choiceCurrent;
        if (ic->flags & D2I_TEXT) return -1;
        if (ic->flags & D2I_NUMBER) return ic->value;
        return -1;
    }
    if (o->toggle) return o->state;
    if (o->type == D2T_SLIDER) return o->value;
    return -1;
}

void d2_SetObjectText(int32_t object, const char* text) {
    D2InputIcon* ic = d2_IconOf(object);
    if (!ic || !(ic->flags & D2I_TEXT)) return;
    if (!text) text = "";
    size_t n = std::strlen(text);
    // Longer texts are refused whole and the old one stays; the icon's own maximum is not applied.
    if (n > 254) return;
    std::memcpy(ic->text, text, n + 1);
}

const char* d2_GetObjectText(int32_t object) {
    D2InputIcon* ic = d2_IconOf(object);
    // Points into the icon record, so the text is good only until the icon is freed.
    return ic && (ic->flags & D2I_TEXT) ? ic->text : nullptr;
}

// Radio groups.

namespace {
void makeMember(int32_t object) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    // Makes a click flip the member; d2_HandleInput then sets the whole group to match.
    o->toggle = 1;
    o->style &= ~(uint32_t)D2S_LIGHTTEST;
}
D2RadioGroup* group(int32_t g) { return g >= 0 && g < D2_RADIO_GROUPS ? &d2_RadioGroups[g] : nullptr; }
} // namespace

// Takes count object numbers, which must be passed as 32-bit integers because va_arg reads them
// so. A group without members is refused, since count 0 marks a free slot.
int32_t d2_CreateRadioGroup(int count, ...) {
    if (count > D2_RADIO_MEMBERS) {
        err_Message("d2_CreateRadioGroup: Too many objecthandles...");
        return -1;
    }
    int32_t n = -1;
    for (int i = 0; i < D2_RADIO_GROUPS && n < 0; i++)
        if (d2_RadioGroups[i].count == 0) n = i;
    if (n < 0 || count <= 0) return -1;
    D2RadioGroup& g = d2_RadioGroups[n];
    std::memset(&g, 0, sizeof g);
    g.selected = -1;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; i++) {
        int32_t obj = va_arg(ap, int32_t);
        g.members[g.count++] = obj;
        makeMember(obj);
    }
    va_end(ap);
    return n;
}

void d2_AddToRadioGroup(int32_t gi, int32_t object) {
    D2RadioGroup* g = group(gi);
    if (!g || g->count >= D2_RADIO_MEMBERS) return;
    g->members[g->count++] = object;
    makeMember(object);
    // A group without a selection gets its first member chosen, which need not be the one just
    // added.
    if (g->selected < 0) d2_SetRadioGroupSelection(gi, 0);
}

void d2_ClearRadioGroup(int32_t gi) {
    D2RadioGroup* g = group(gi);
    if (!g) return;
    std::memset(g, 0, sizeof *g);
    g->selected = -1;
}

void d2_SetRadioGroupSelection(int32_t gi, int32_t i) {
    D2RadioGroup* g = group(gi);
    if (!g) return;
    if (i < -1 || i >= g->count) return;
    for (int32_t k = 0; k < g->count; k++) d2_SetObjectValue(g->members[k], k == i ? 1 : 0, 0, 0, 0);
    g->selected = i;
}

int32_t d2_GetRadioGroupSelection(int32_t gi) {
    D2RadioGroup* g = group(gi);
    return g ? g->selected : -1;
}

void d2_UpdateRadioGroup(int32_t gi) {
    D2RadioGroup* g = group(gi);
    if (!g || g->count <= 0) return;
    int32_t candidate = g->selected;
    if (d2_MouseX != s_radioX || d2_MouseY != s_radioY) s_radioMoved = true;
    s_radioX = d2_MouseX;
    s_radioY = d2_MouseY;
    if (s_radioMoved && d2_FocusIcon < 0) {
        // Hovering selects, or with flag 1 a click on the member. When this changes nothing the
        // moved mark is cleared.
        for (int32_t k = 0; k < g->count; k++)
            if (g->members[k] == d2_HoveredObject && (!(g->flags & 1) || in_Mouse.lclick)) candidate = k;
        if (candidate == g->selected) s_radioMoved = false;
    }
    // The wheel counts here only without a scroll target, because d2_HandleHoverAndScroll uses it
    // to scroll that window.
    bool wheelUp = in_Mouse.wheelup && !in_Mouse.wheeldown && d2_ScrollTarget < 0;
    bool wheelDown = in_Mouse.wheeldown && !in_Mouse.wheelup && d2_ScrollTarget < 0;
    int step = 0;
    if (in_Key == 200 || wheelUp) step = -1;
    else if (in_Key == 208 || wheelDown) step = 1;
    if (step) {
        // Steps wrap around: of four members, 0 going back gives 3 and 3 going on gives 0; with
        // none selected, back gives 3 and on gives 0.
        candidate = (candidate < 0 && step < 0) ? g->count - 1 : candidate + step;
        if (candidate < 0) candidate = g->count - 1;
        if (candidate >= g->count) candidate = 0;
        s_radioMoved = false;
        if (wheelUp || wheelDown) {
            if (D2Object* m = d2_Obj(g->members[candidate]); m && m->inUse) {
                // A wheel step carries the mouse to the new member, so that the hover can agree
                // with it. Storing the position afterwards keeps this jump from counting as a
                // mouse move.
                in_SetMousePos(m->x + m->w / 2, m->y + m->h / 2);
                d2_MouseX = m->x + m->w / 2;
                d2_MouseY = m->y + m->h / 2;
            }
        }
        s_radioX = d2_MouseX;
        s_radioY = d2_MouseY;
    }
    if (candidate < 0) {
        if (g->selected >= 0) d2_SetRadioGroupSelection(gi, -1);
    } else if (candidate != g->selected || !s_radioMoved) {
        d2_SetRadioGroupSelection(gi, candidate);
    }
    // Key 28 stands in for a click on the selected member: the key is used up and the click
    // results are set by hand. Text buttons report 1 or 2, others their graphic entry.
    // d2_HandleInput resets d2_ClickedGraphic, so it must be read before the next run.
    if (in_Key == 28 && g->selected >= 0) {
        D2Object* m = d2_Obj(g->members[g->selected]);
        in_Key = 0;
        in_Mouse.lpressed = 1;
        if (m && m->inUse) {
            d2_HoveredObject = m->number;
            d2_ClickedGraphic = m->type == D2T_TEXTBUTTON ? ((m->style & D2S_ANSWER1) ? 1 : 2) : m->graphic;
            d2_LastClickedGraphic = d2_ClickedGraphic;
        }
    }
}

// Drawing.

void d2_DrawInputIcon(D2Object* o) {
    D2InputIcon* ic = iconOfObject(o);
    if (!ic) return;
    // The object holds the leading position; the copy serves the caret and the number popup, which
    // read the icon.
    ic->x = o->x;
    ic->y = o->y;
    bool hovered = d2_HoveredObject == o->number;
    if (ic->flags & D2I_TEXT) {
        FontScope f(ic->font);
        // Width follows the text unless the object's own counts, with 48 as the least so that an
        // empty text keeps some width. The limit is applied last and wins: a limit of 30 gives 30.
        int32_t w = (ic->flags & D2I_OBJECTWIDTH) || ic->background >= 0 ? o->w : d2_TextWidth(ic->text, ic->font);
        if (w < 48) w = 48;
        if (ic->widthLimit > 0 && w > ic->widthLimit) w = ic->widthLimit;
        o->w = ic->w = w;
        d2_DrawTextSimple(o->x, o->y, d2_State.screen, ic->text, (o->lit || hovered) ? uint32_t(D2F_LIT) : 0u);
    } else if (ic->flags & D2I_NUMBER) {
        ic->digits = digitsOf(ic->maximum);
        char text[64];
        d2_FormatInputValue(ic, text, sizeof text);
        // Without a background the icon is a frame of left, middle and right piece with 14 pixels
        // for each digit: three digits make 42 inside. The middle piece is tiled and clipped so
        // that its last copy stays inside; a width of 0 is kept out because the loop would not
        // end.
        if (ic->background < 0) {
            PlyBank* frame = (PlyBank*)d2_GetGraphic(d2_State.named[D2G_BUTTON_PULLDOWN]);
            int32_t lw = shapeW(frame, 0), rw = shapeW(frame, 1), mw = shapeW(frame, 2);
            int32_t inner = 14 * ic->digits;
            o->w = ic->w = lw + inner + rw;
            if (frame) {
                show(frame, 0, o->x, o->y, 0);
                if (mw > 0) {
                    ShpClip keep = shp_Clip;
                    clipTo(o->x + lw, shp_Clip.top, o->x + lw + inner, shp_Clip.bottom);
                    for (int32_t px = 0; px < inner; px += mw) show(frame, 2, o->x + lw + px, o->y, 0);
                    shp_Clip = keep;
                }
                show(frame, 1, o->x + lw + inner, o->y, 0);
            }
            FontScope f(d2_State.named[D2G_FONT]);
            d2_DrawText(o->x, o->y + 1, inner, d2_Font.lineHeight, d2_State.screen, text,
                        D2F_RIGHT | (o->lit ? (uint32_t)D2F_LIT : 0u));
            // The formatted text lands in the icon, which is why d2_HandleInputKey prints the
            // plain value again before it adds a digit.
            std::snprintf(ic->text, sizeof ic->text, "%s", text);
        } else {
            void* data = nullptr;
            int used = -1;
            d2_ResolveGraphic(ic->background, &data, &used);
            PlyBank* bank = (PlyBank*)data;
            int shape = d2_State.shapeIndex;
            bool greyed = o->grey && o->progress == 0.0f;
            show(bank, shape, o->x, o->y, greyed ? 2 : 0);
            int32_t ph = shapeH(bank, shape);
            if (o->progress != 0.0f) {
                // The dark copy covers the part still to come, from the top down: progress 0.25 on
                // height 40 darkens the upper 30 pixels.
                float p = o->progress > 1.0f ? 1.0f : o->progress;
                ShpClip keep = shp_Clip;
                clipTo(shp_Clip.left, shp_Clip.top, shp_Clip.right, o->y + (int32_t)((1.0f - p) * (float)ph));
                show(bank, shape, o->x, o->y, 2);
                shp_Clip = keep;
                if (!hovered) {
                    char pct[16];
                    std::snprintf(pct, sizeof pct, "%i%%", (int)(p * 100.0f));
                    FontScope f(fontAfter());
                    d2_DrawText(o->x, o->y + ph - 15, shapeW(bank, shape), d2_Font.lineHeight, d2_State.screen, pct,
                                D2F_CENTRE);
                }
            }
            // Icons opened by d2_OpenInputIcon carry D2I_BACKGROUND, so their value goes into the
            // text and is not drawn under the picture; a zero is not drawn either.
            if ((ic->flags & (D2I_BACKGROUND | D2I_KEEPTEXT)) || ic->value == 0) {
                std::snprintf(ic->text, sizeof ic->text, "%s", text);
            } else {
                FontScope f(ic->font);
                d2_DrawTextSimple(o->x, o->y + ph, d2_State.screen, text, o->lit ? uint32_t(D2F_LIT) : 0u);
            }
        }
    }
    if (hovered && o->hint[0] && d2_FocusIcon < 0) d2_PendingHint = o->number;
}

// Draws in layers where later ones cover earlier: track, marker, fill, ends, knob, then texts.
// Value and marker are turned into pixel lengths first, and pieces are tiled past them with the
// clip cutting the last one to size. Vertical sliders stop after the fill.
void d2_DrawSlider(D2Object* o) {
    if (!o || !o->inUse || o->type != D2T_SLIDER) return;
    PlyBank* bank = (PlyBank*)o->data;
    if (!bank) return;
    uint32_t fl = o->sliderFlags;
    int32_t g = o->sliderGraphic;
    int32_t ew = entryW(g), eh = entryH(g), tw = entryW(g + 1), th = entryH(g + 1);
    int32_t kw = entryW(g + 3), kh = entryH(g + 3);
    int32_t len = o->length;
    int32_t v = position(o->value, o->minimum, o->maximum, len);
    int32_t m = position(o->marker, o->minimum, o->maximum, len);
    int look = o->disabled ? 2 : 0;
    ShpClip keep = shp_Clip;
    if (fl & D2L_VERTICAL) {
        int32_t cx = o->x + (o->w - tw) / 2;
        clipTo(shp_Clip.left, o->y + eh, shp_Clip.right, o->y + eh + len);
        if (!(fl & D2L_NOFILL) && th > 0)
            for (int32_t i = 1; i <= len / th + 1; i++) show(bank, 1, cx, o->y + eh + (i - 1) * th, look);
        int32_t bottom = o->y + eh + len;
        // Fills from the bottom up: height 40 with pieces of 16 takes 40 / 16 + 1 = 3 pieces, and
        // the clip cuts the top one.
        auto rise = [&](int shape, int32_t to) {
            if (to <= 0 || th <= 0) return;
            ShpClip k2 = shp_Clip;
            clipTo(shp_Clip.left, bottom - to, shp_Clip.right, bottom);
            for (int32_t i = 1; i <= to / th + 1; i++) show(bank, shape, cx, bottom - i * th, look);
            shp_Clip = k2;
        };
        if (fl & D2L_MARKER) rise(4, m);
        rise((fl & D2L_NOFILL) ? 1 : 2, v);
        shp_Clip = keep;
        o->dragging = 0;
        return;
    }
    int32_t track = o->x + ew;
    auto pieceY = [&](int32_t ph) { return o->y + (kh - ph) / 2; };
    clipTo(o->x, shp_Clip.top, track + len, shp_Clip.bottom);
    auto pieces = [&](int shape, int32_t count, int32_t clipRight) {
        ShpClip k2 = shp_Clip;
        clipTo(shp_Clip.left, shp_Clip.top, clipRight, shp_Clip.bottom);
        int32_t py = pieceY(shapeH(bank, shape));
        for (int32_t i = 0; i < count; i++) show(bank, shape, track + i * tw, py, look);
        shp_Clip = k2;
    };
    // One piece is drawn when the range is empty; a piece width of 0 draws none and avoids the
    // division.
    int32_t trackCount = tw > 0 ? (o->maximum == o->minimum ? 1 : len / tw + 1) : 0;
    if (fl & D2L_BAR) {
        int32_t by = pieceY(th);
        bar(track, by, len, th, 40, 40, 40);
        // Colour runs with the fill from red over yellow to green: t 0 gives 196, 0; t 1 gives
        // 220, 220; t 2 gives 26, 85. A quarter full is t 0.5 with 208, 110. The two halves meet
        // at the same colour.
        float t = len > 0 ? 2.0f * (float)v / (float)len : 0.0f;
        float r, gr;
        if (t < 1.0f) {
            r = 196.0f + 24.0f * t;
            gr = 220.0f * t;
        } else {
            r = 220.0f - 194.0f * (t - 1.0f);
            gr = 220.0f - 135.0f * (t - 1.0f);
        }
        ShpClip k2 = shp_Clip;
        clipTo(shp_Clip.left, shp_Clip.top, track + v, shp_Clip.bottom);
        bar(track, by, v, th, (uint8_t)r, (uint8_t)gr, 0);
        shp_Clip = k2;
        if (!(fl & D2L_NOFILL)) pieces(1, trackCount, track + len);
    } else {
        if (!(fl & D2L_NOFILL) && v < len) pieces(1, trackCount, track + len);
        if ((fl & D2L_MARKER) && m > 0 && tw > 0) pieces(4, m / tw + 1, track + m);
        if (v > 0 && tw > 0) pieces((fl & D2L_NOFILL) ? 1 : 2, v / tw + 1, track + v);
    }
    shp_Clip = keep;
    bool hovered = d2_HoveredObject == o->number && !(fl & D2L_NOLIGHT);
    o->hoverLeft = hovered && d2_MouseX >= o->x && d2_MouseX < track;
    o->hoverRight = hovered && d2_MouseX >= track + len && d2_MouseX <= track + len + ew;
    if (!(fl & D2L_NOENDS)) {
        // Banks may lack the later shapes: the right end falls back to 0 and the lit ends fall
        // back to 3.
        int right = hasShape(bank, 5) ? 5 : 0;
        bool lit6 = hasShape(bank, 6);
        int litLeft = lit6 ? 6 : 3, litRight = lit6 ? 7 : 3;
        show(bank, o->hoverLeft ? litLeft : 0, o->x, pieceY(eh), look);
        show(bank, o->hoverRight ? litRight : right, track + len, pieceY(eh), look);
    }
    int32_t knobX = track + v - kw / 2;
    if (!(fl & (D2L_NOFILL | D2L_NOLIGHT))) {
        show(bank, 3, knobX, o->y, look);
        char label[64] = {0};
        char name[64] = {0};
        // A name line for the value comes first, then the percent forms, then the bare number.
        // D2L_PERCENTRANGE counts from the minimum: 100 in 50 to 250 is 25%; an empty range shows
        // 0%.
        if (o->names[0]) d2_GetObjectLine(o->number, o->value, name);
        int32_t range = o->maximum - o->minimum;
        if (name[0]) std::snprintf(label, sizeof label, "%s", name);
        else if (fl & D2L_PERCENTVALUE) std::snprintf(label, sizeof label, "%i%%", (int)o->value);
        else if (fl & D2L_PERCENTRANGE)
            std::snprintf(label, sizeof label, "%i%%", range ? (int)((int64_t)(o->value - o->minimum) * 100 / range) : 0);
        else std::snprintf(label, sizeof label, "%i", (int)o->value);
        FontScope f(o->font);
        d2_DrawText(knobX, o->y + (kh - d2_Font.lineHeight) / 2, kw, d2_Font.lineHeight, d2_State.screen, label,
                    D2F_CENTRE);
    }
    FontScope f(o->font);
    if (fl & D2L_ENDTEXTS) {
        char t[24];
        int32_t ty = pieceY(d2_Font.lineHeight);
        std::snprintf(t, sizeof t, "%i", (int)o->minimum);
        d2_DrawText(o->x - 4 - 200, ty, 200, d2_Font.lineHeight, d2_State.screen, t, D2F_RIGHT);
        std::snprintf(t, sizeof t, "%i", (int)o->maximum);
        d2_DrawTextSimple(o->x + o->w + 4, ty, d2_State.screen, t, 0);
        if (o->dragging) {
            std::snprintf(t, sizeof t, "%i", (int)o->value);
            d2_DrawText(knobX - 40, o->y - 16, kw + 80, d2_Font.lineHeight, d2_State.screen, t, D2F_CENTRE);
        }
    }
    if (o->caption[0]) {
        if (fl & D2L_CAPTIONLEFT)
            d2_DrawText(o->x - 24 - 300, o->y, 300, d2_Font.lineHeight, d2_State.screen, o->caption, D2F_RIGHT);
        else d2_DrawText(o->x, o->y - 13, o->w, d2_Font.lineHeight, d2_State.screen, o->caption, D2F_CENTRE);
    }
    // Lasts one drawing; clampSlider sets it again while the slider is moved.
    o->dragging = 0;
}

void d2_DrawInputPopup() {
    D2InputIcon* ic = d2_FocusedInput();
    if (!ic || !(ic->flags & D2I_STEPPED) || !d2_NumberDragActive || !in_Mouse.lheld) return;
    PlyBank* bank = (PlyBank*)d2_GetGraphic(d2_State.named[D2G_SLIDER_INPUT]);
    if (!bank) return;
    ShpClip keep = shp_Clip;
    // Opens the clip to the whole screen, since the popup may reach beyond the window.
    d2_SetClip(0, 0, d2_State.screenWidth, d2_State.screenHeight);
    int32_t x = ic->x - 32;
    // popupAnchor is the mouse height of the minimum, and 25 steps of 4 pixels reach the top 100
    // above it.
    int32_t top = ic->popupAnchor - 100;
    show(bank, 0, x, top - shapeH(bank, 0), 0);
    show(bank, 2, x, top, 0);
    show(bank, 1, x, top + 100, 0);
    int32_t kw = shapeW(bank, 3), kh = shapeH(bank, 3);
    d2_PopupKnobX = x + (shapeW(bank, 0) - kw) / 2;
    // The knob follows the mouse, whose travel d2_DragNumberInput has narrowed to the range.
    d2_PopupKnobY = d2_MouseY - kh / 2;
    show(bank, 3, d2_PopupKnobX, d2_PopupKnobY, 0);
    if (ic->value > -100000 && ic->value < 100000) {
        char t[16];
        std::snprintf(t, sizeof t, "%i", (int)ic->value);
        FontScope f(fontAfter());
        d2_DrawText(d2_PopupKnobX, d2_PopupKnobY + (kh - d2_Font.lineHeight) / 2, kw, d2_Font.lineHeight,
                    d2_State.screen, t, D2F_CENTRE);
    }
    shp_Clip = keep;
}

void d2_FreeInputIcon(D2Object* o) {
    D2InputIcon* ic = iconOfObject(o);
    if (!ic) return;
    // Must run while the record is still whole: it puts out the light and restores mouse limits
    // narrowed by a drag.
    if (d2_FocusIcon == ic->number) d2_DropInputFocus();
    if (d2_FocusIcon == ic->number) d2_FocusIcon = -1;
    if (ic->background >= 0 && d2_State.entries) d2_SubRefcount(ic->background);
    // Clearing inUse frees the slot, and d2_Icon then gives null for the old number.
    std::memset(ic, 0, sizeof *ic);
    o->graphic = -1;
}
