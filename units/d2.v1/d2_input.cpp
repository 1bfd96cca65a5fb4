// Input polling: the per-frame input step and its parts (input icons and
// their keys and drags, sliders, hover hints, scroll arrows and wheel, the
// scroll bar, clicks with their sounds, hot spots).
#include "units/d2.v1/d2_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/input.h"
#include "base/timebase.h"
#include "sound/sb_library.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"

// Turns one reading of mouse and keys into click, hover, focus and scroll results. d2_HandleInput
// takes the mouse position and the hit test first, since the later steps read them; then the
// focused input icon and the sliders act, then hints and scrolling, and last come the click, hot
// spot and scroll bar results. That order matters because the icon step can clear
// in_Mouse.lpressed and so withhold a press from the click step. The focus is the number
// d2_FocusIcon, and focusTo keeps light, selection, caret and tab position in step with it.
int32_t d2_ClickedGraphic = -1;
int32_t d2_LastClickedGraphic = -1;
D2Object* d2_ClickedObject = nullptr;
int32_t d2_ClickedForm = -1;
int32_t d2_ClickedIndex = -1;
int32_t d2_MouseWindow = -1;
int32_t d2_MouseWindowIndex = -1;
int32_t d2_HotspotAtMouse = -1;
int32_t d2_HotspotClicked = -1;
int32_t d2_HintGraphic = -1;
char d2_HintText[256] = {0};
D2Hotspot d2_Hotspots[D2_HOTSPOTS];
int32_t d2_CursorFollow = 1;
int32_t d2_NumberDragActive = 0;
const char* d2_LastClickSound = nullptr;

namespace {

int32_t s_hit = -1;         // this step's hit-test result
int32_t s_prevHit = -1;
int32_t s_anchorX = 0, s_anchorY = 0;
uint32_t s_anchorTime = 0;
bool s_hintShown = false;
int32_t s_tabPos = -1;
int32_t s_caret = -1;
// Latched while the left button stays down, so that one hold gives the focus at most once.
bool s_wentDown = false;
bool s_selected = false;    // the focused icon's whole text is selected
int32_t s_hotspotCount = 0;
// State at the start of a number drag. Later steps compute from these values and not from the
// previous step, so the division by 4 pixels loses nothing over a long drag.
struct {
    int32_t startX, startY, startValue, step;
    InMouseLimits saved;
    bool narrowed;
} s_drag;

bool shiftHeld() { return in_Keys[42] || in_Keys[54]; }

D2Object* hovered() {
    D2Object* o = d2_Obj(d2_HoveredObject);
    return o && o->inUse ? o : nullptr;
}

int32_t listIndex(const D2Window* w, int32_t object) {
    for (int32_t i = 0; w && i < w->objectCount; i++)
        if (w->objects[i] == object) return i;
    return -1;
}

void deleteCaret() {
    if (s_caret >= 0) d2_DeleteObject(s_caret);
    s_caret = -1;
}

void placeCaret(D2InputIcon* ic) {
    int32_t g = d2_State.named[D2G_EXTRA_SYMBOLS];
    if (!ic || g < 0 || g + 8 >= d2_State.count) return;
    int32_t x = ic->x + d2_TextWidth(ic->text, ic->font), y = ic->y - 7;
    // A caret already in use is moved and a new object is made otherwise, so repeated calls leave
    // one caret.
    D2Object* c = d2_Obj(s_caret);
    if (c && c->inUse) {
        d2_SetObjectPos(x, y, s_caret);
        return;
    }
    s_caret = d2_AddShape(x, y, g + 8);
}

void light(D2InputIcon* ic, int on) {
    if (D2Object* o = ic ? d2_Obj(ic->object) : nullptr) o->lit = on;
}

void restoreLimits() {
    if (s_drag.narrowed) {
        in_MouseLimits.minY = s_drag.saved.minY;
        in_MouseLimits.maxY = s_drag.saved.maxY;
        s_drag.narrowed = false;
    }
}

// Moves the focus to an icon's object. Refocusing the same icon returns early and so keeps its
// caret and selection. giveOne starts a number icon with a nonzero maximum at 1; the mouse path
// passes false and skips that.
void focusTo(int32_t object, bool giveOne) {
    D2InputIcon* ic = d2_IconOf(object);
    if (!ic || d2_FocusIcon == ic->number) return;
    // Must come before d2_FocusIcon changes, because d2_FocusedInput looks the old icon up through
    // it.
    light(d2_FocusedInput(), 0);
    d2_FocusIcon = ic->number;
    s_selected = (ic->flags & D2I_TEXT) && (ic->flags & D2I_REPLACE);
    D2Object* o = d2_Obj(object);
    o->lit = 1;
    s_tabPos = listIndex(o->window, object);
    d2_ApplyEmptyValue(ic);
    if (giveOne && (ic->flags & D2I_NUMBER) && ic->maximum != 0) {
        ic->value = 1;
        std::snprintf(ic->text, sizeof ic->text, "%d", 1);
    }
    if (ic->flags & D2I_TEXT) placeCaret(ic);
    else deleteCaret();
}

int32_t readNumber(const char* text) {
    // Ten digits can pass the 32-bit range: held at its top.
    int64_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return (int32_t)v;
}

bool sliderEnds(D2Object* o, PlyBank* bank, int32_t& e, int32_t& w6) {
    if (!bank) return false;
    PlyShape* s0 = plyshp_GetShape(bank, 0);
    PlyShape* s6 = plyshp_GetShape(bank, 6);
    bool vertical = o->sliderFlags & D2L_VERTICAL;
    e = s0 ? (vertical ? s0->height : s0->width) : 0;
    w6 = s6 ? s6->width : e;
    return true;
}

// Holds a value within the range, with the marker as a lower ceiling when D2L_MARKER is set:
// maximum 100, marker 60 and v 75 store 60. The minimum is tested last and so wins over a marker
// below it. dragging lets d2_DrawSlider show the value in its next drawing.
void clampSlider(D2Object* o, int32_t v) {
    int32_t top = o->maximum;
    if ((o->sliderFlags & D2L_MARKER) && o->marker < top) top = o->marker;
    if (v > top) v = top;
    if (v < o->minimum) v = o->minimum;
    o->value = v;
    o->dragging = 1;
}

} // namespace

// The caret and the drag are only forgotten here: no object is deleted and no mouse limit
// restored. d2_FocusIcon is cleared by d2_ResetInputIcons instead.
void d2_ResetInput() {
    d2_ClickedGraphic = d2_LastClickedGraphic = -1;
    d2_ClickedObject = nullptr;
    d2_ClickedForm = d2_ClickedIndex = -1;
    d2_MouseWindow = d2_MouseWindowIndex = -1;
    d2_HotspotAtMouse = d2_HotspotClicked = -1;
    d2_HintGraphic = -1;
    d2_HintText[0] = 0;
    std::memset(d2_Hotspots, 0, sizeof d2_Hotspots);
    s_hotspotCount = 0;
    d2_NumberDragActive = 0;
    s_hit = s_prevHit = -1;
    s_hintShown = false;
    s_tabPos = -1;
    s_caret = -1;
    s_wentDown = false;
    s_selected = false;
    s_drag = {};
    d2_LastClickSound = nullptr;
}

void d2_ApplyEmptyValue(D2InputIcon* ic) {
    if (ic && (ic->flags & D2I_EMPTY) && ic->minimum == 0 && ic->maximum == 0 && ic->value == 0 &&
        d2_CountCursorSymbols() == 0)
        ic->value = -1;
}

void d2_PlayClickSound(int toggle, int32_t result) {
    const char* name = !toggle && result == 1 ? "MausclickRechts_s_01" : "MausclickLinks_s_01";
    d2_LastClickSound = name;
    sb_GetSampleHandleEx(nullptr, name, 1, 63, 127, 0, 0);
}

void d2_HandleInput() {
    if (d2_CursorFollow) {
        d2_MouseX = in_Mouse.x;
        d2_MouseY = in_Mouse.y;
    }
    s_hit = d2_HitTest(d2_MouseX, d2_MouseY);
    d2_HandleInputIcons();
    d2_MouseWindow = d2_WindowUnderMouse;
    D2Object* o = hovered();
    d2_MouseWindowIndex = o ? listIndex(d2_Win(d2_MouseWindow), o->number) : -1;
    d2_HandleHoverAndScroll();
    o = hovered();
    if (in_Mouse.lpressed) {
        // A click beside every button reports nothing either.
        d2_ClickedGraphic = -1;
        d2_ClickedIndex = -1;
        // Sliders carry button = 1 from d2_OpenSlider, so they are kept out by type here.
        if (s_hit != -1 && o && (o->toggle || o->button) && o->type != D2T_SLIDER) {
            d2_ClickedGraphic = s_hit;
            in_ClickTaken = 1;
            if (!o->form) d2_ClickedForm = -1;
            else if (o->form->input && !o->form->onTextures) d2_ClickedForm = o->form->number;
            if (o->toggle) {
                o->state = !o->state;
                o->lit = o->state;
            }
            d2_PlayClickSound(o->toggle, s_hit);
            // A radio member was just flipped like a plain toggle; this sets the group's members
            // anew, so a click on the selected one leaves it on. Only the first group that holds
            // the object is handled.
            for (D2RadioGroup& g : d2_RadioGroups) {
                int32_t k = -1;
                for (int32_t i = 0; i < g.count && k < 0; i++)
                    if (g.members[i] == o->number) k = i;
                if (k < 0) continue;
                for (int32_t i = 0; i < g.count; i++)
                    if (D2Object* m = d2_Obj(g.members[i]); m && m->inUse) m->state = m->lit = i == k;
                g.selected = k;
                break;
            }
            d2_LastClickedGraphic = d2_ClickedGraphic;
            d2_ClickedIndex = d2_MouseWindowIndex;
        }
        if (o) d2_ClickedObject = o;
    } else {
        d2_ClickedGraphic = -1;
        d2_ClickedObject = nullptr;
        d2_ClickedIndex = -1;
    }
    d2_HotspotAtMouse = d2_HotspotClicked = -1;
    for (int32_t i = 0; i < D2_HOTSPOTS; i++) {
        const D2Hotspot& h = d2_Hotspots[i];
        // Both edges count as inside: x 5 with w 10 covers 5 to 15. Where spots overlap the lowest
        // slot wins, because the loop stops at the first match.
        if (!h.inUse || d2_MouseX < h.x || d2_MouseX > h.x + h.w || d2_MouseY < h.y || d2_MouseY > h.y + h.h) continue;
        d2_HotspotAtMouse = i;
        if (in_Mouse.lpressed) d2_HotspotClicked = i;
        break;
    }
    D2Window* w = d2_Win(d2_WindowUnderMouse);
    if (in_Mouse.lheld && w && (w->flags & D2W_SCROLLBAR) && d2_MouseX > w->x + w->w - 12 &&
        d2_MouseY > w->y + 10 && d2_MouseY < w->y + w->h - 10 && w->h > 24) {
        w->scrollY = (d2_MouseY - w->y - 12) * w->contentHeight / (w->h - 24) + 4;
        int32_t lh = d2_Font.lineHeight > 0 ? d2_Font.lineHeight : 24;
        int32_t line = w->scrollY / lh;
        if (line >= w->lineCount) line = w->lineCount > 0 ? w->lineCount - 1 : 0;
        if (line < 0) line = 0;
        w->firstLine = line;
    }
}

int d2_HandleInputIcons() {
    D2InputIcon* f = d2_FocusedInput();
    // A drag ends when the button comes up or the focus no longer lies on a number icon, and the
    // focus goes with it. A double click holds it open for the step.
    if (d2_NumberDragActive && !in_Mouse.ldouble && (!in_Mouse.lheld || !f || !(f->flags & D2I_NUMBER))) {
        d2_NumberDragActive = 0;
        restoreLimits();
        d2_DropInputFocus();
    }
    if (!in_Mouse.lheld) s_wentDown = false;
    if (!d2_FocusedInput()) deleteCaret();
    D2Object* o = hovered();
    if (o && o->type == D2T_INPUT) {
        // A hold that began elsewhere while an icon had the focus sets the latch below, so sliding
        // over another icon does not steal the focus. With no focus, a held button sliding onto an
        // icon still takes it.
        if (in_Mouse.lheld && !s_wentDown) focusTo(o->number, false);
        if (in_Mouse.lheld) s_wentDown = true;
    } else if (in_Mouse.lheld && d2_FocusedInput()) {
        s_wentDown = true;
    }
    f = d2_FocusedInput();
    // A press on the focused number icon with a background adds one step and stops at the maximum:
    // range 0 to 200 steps by 10, so 195 becomes 200. An empty value (-1) is not raised.
    if (f && in_Mouse.lpressed && (f->flags & D2I_NUMBER) && o && o->number == f->object && f->background >= 0) {
        if (f->value < f->maximum && f->value != -1) {
            f->value += d2_InputStepForRange(f);
            if (f->value > f->maximum) f->value = f->maximum;
            std::snprintf(f->text, sizeof f->text, "%d", (int)f->value);
        }
        d2_ApplyEmptyValue(f);
    }
    if (f && in_Mouse.rclick) {
        bool text = f->flags & D2I_TEXT;
        d2_DropInputFocus();
        if (text) in_ResetButtonsByMask(16);
        deleteCaret();
    }
    f = d2_FocusedInput();
    if (f) {
        // While an icon has the focus, a press without the button held is withheld from the rest
        // of the step, the click results included.
        if (!in_Mouse.lheld) in_Mouse.lpressed = 0;
        d2_HandleInputKey();
        // A running number drag skips choices, sliders and the hint text for this step.
        if (d2_DragNumberInput()) return 1;
        f = d2_FocusedInput();
        if (f && (f->flags & D2I_CHOICE) && in_Mouse.lpressed && o && o->number == f->object) {
            // Wraps within the choice texts: first 500 and count 3 give 500, 501, 502 and 500
            // again.
            f->choiceCurrent++;
            if (f->choiceCurrent > f->choiceFirst + f->choiceCount - 1) f->choiceCurrent = f->choiceFirst;
            d2_SetInputIconLabel(f->number, f->choiceCurrent);
        }
    }
    d2_DragSlider();
    o = hovered();
    if (o && (o->style & D2S_NOHINT)) d2_SetHintText(o->hint);
    return 0;
}

void d2_HandleHoverAndScroll() {
    int32_t mx = d2_MouseX, my = d2_MouseY;
    // The resting point moves on a new target, on more than 5 pixels of travel or on a held left
    // button, and that takes the hint away. Otherwise in_Mouse.rdrag over a target shows its hint
    // until rdrag ends.
    if (s_hit != s_prevHit || std::abs(mx - s_anchorX) > 5 || std::abs(my - s_anchorY) > 5 || in_Mouse.lheld) {
        d2_HintGraphic = -1;
        s_hintShown = false;
        s_anchorX = mx;
        s_anchorY = my;
        s_anchorTime = tb_ThirdTick.load();
    } else if (!s_hintShown && d2_HintGraphic < 0 && s_hit != -1 && in_Mouse.rdrag) {
        d2_HintGraphic = s_hit;
        s_hintShown = true;
        s_anchorX = mx;
        s_anchorY = my;
    }
    if (s_hintShown && !in_Mouse.rdrag) {
        d2_HintGraphic = -1;
        s_hintShown = false;
        in_ResetButtonsByMask(16);
    }
    s_prevHit = s_hit;
    D2Window* w = d2_Win(d2_WindowUnderMouse);
    D2Object* o = hovered();
    if (in_Mouse.lheld && d2_FocusIcon < 0 && w && w->upButton >= 0 && w->downButton >= 0 && o) {
        D2Object* b = d2_Obj(o->number == w->downButton ? w->downButton : o->number == w->upButton ? w->upButton : -1);
        D2Window* s = b ? d2_Win(b->scrolls) : nullptr;
        // A held arrow button asks for another line only when nothing or exactly one scrollStep is
        // still pending, so holding it does not pile up scroll distance.
        if (s && (s->pendingY == 0 || s->pendingY == s->scrollStep || s->pendingY == -s->scrollStep))
            d2_ScrollWindow(0, o->number == w->downButton ? s->lineStep : -s->lineStep, s->number);
    }
    D2Window* t = d2_Win(d2_ScrollTarget);
    if (t && (in_Mouse.wheelup != 0) != (in_Mouse.wheeldown != 0) && t->lineStep != 0 && d2_FocusIcon < 0)
        d2_ScrollWindow(0, in_Mouse.wheelup ? -t->lineStep : t->lineStep, t->number);
}

// Applies one key to the focused icon and then clears in_Key so that later readers do not act on
// it too. Keys 1, 59 to 68, 87 and 88 return early and stay set for others.
void d2_HandleInputKey() {
    D2InputIcon* ic = d2_FocusedInput();
    uint32_t key = in_Key;
    if (!ic || key == 0) return;
    D2Object* o = d2_Obj(ic->object);
    // A selected text goes with the first key that edits it.
    const bool selected = s_selected && key != 28 && key != 15 && key != 1 && !(key >= 59 && key <= 68) &&
                          key != 87 && key != 88;
    if (selected) s_selected = false;
    if (key == 14) {
        size_t n = std::strlen(ic->text);
        if (n) ic->text[n - 1] = 0;
    } else if (key == 15) {
        D2Window* w = o ? o->window : nullptr;
        if (w && w->objectCount > 0) {
            bool back = shiftHeld();
            int32_t n = w->objectCount, found = -1;
            auto isIcon = [&](int32_t i) {
                D2Object* c = d2_Obj(w->objects[i]);
                return c && c->inUse && c->type == D2T_INPUT && !c->hidden;
            };
            if (!back) {
                // Starts after the current position, or at the first entry when the position is
                // unset or last. If no visible input icon follows up to the end of the list, the
                // focus stays.
                int32_t from = s_tabPos >= n - 1 || s_tabPos < 0 ? 0 : s_tabPos + 1;
                for (int32_t i = from; i < n && found < 0; i++)
                    if (isIcon(i)) found = i;
            } else {
                int32_t from = s_tabPos <= 0 ? n - 1 : s_tabPos - 1;
                for (int32_t i = from; i >= 0 && found < 0; i--)
                    if (isIcon(i)) found = i;
            }
            if (found >= 0) {
                D2InputIcon* next = d2_IconOf(w->objects[found]);
                light(ic, 0);
                s_tabPos = found;
                d2_FocusIcon = next->number;
                s_selected = (next->flags & D2I_TEXT) && (next->flags & D2I_REPLACE);
                light(next, 1);
                deleteCaret();
                if (next->flags & D2I_TEXT) placeCaret(next);
                ic = next;
            }
        }
    } else if (key == 28) {
        d2_DropInputFocus();
        deleteCaret();
        in_Key = 0;
        return;
    } else if (key == 1 || (key >= 59 && key <= 68) || key == 87 || key == 88) {
        return;
    } else {
        bool number = ic->flags & D2I_NUMBER;
        bool accept = !number || (key >= 2 && key <= 11 && !shiftHeld());
        if (accept) {
            // Drawing may have left formatted text such as "1.5 kg" here, so the plain value is
            // printed again before a digit is added. Value 12 with a typed 5 becomes "125" and is
            // read back as 125 below; an empty value starts from an empty text.
            if (number) std::snprintf(ic->text, sizeof ic->text, "%d", ic->value < 0 ? 0 : (int)ic->value);
            if (number && ic->value < 0) ic->text[0] = 0;
            uint8_t ch = in_ScanCodeToChar(shiftHeld(), 0, 0, key);
            if (selected && ch) ic->text[0] = 0;
            size_t n = std::strlen(ic->text);
            // Numbers are limited by digits, texts by maximum as a character count, both held to
            // the buffer less its terminator. The width test measures the text before the new
            // character.
            size_t limit = number ? ic->digits : (size_t)(ic->maximum < 0 ? 0 : ic->maximum);
            if (limit > sizeof ic->text - 1) limit = sizeof ic->text - 1;
            bool fits = ic->widthLimit <= 0 || ic->x + d2_TextWidth(ic->text, ic->font) <= ic->x + ic->widthLimit;
            if (ch && n < limit && fits) {
                ic->text[n] = (char)ch;
                ic->text[n + 1] = 0;
            }
        }
    }
    in_Key = 0;
    ic = d2_FocusedInput();
    if (!ic) return;
    if (ic->flags & D2I_NUMBER) ic->value = readNumber(ic->text);
    if (ic->flags & D2I_TEXT) placeCaret(ic);
}

// Returns 1 while the drag runs. A double click first raises the value to the maximum, so a drag
// begun in the same step starts from there. An empty value cannot be dragged.
int d2_DragNumberInput() {
    D2InputIcon* ic = d2_FocusedInput();
    if (!ic || !(ic->flags & D2I_NUMBER)) return 0;
    if (in_Mouse.ldouble && ic->value < ic->maximum) {
        ic->value = ic->maximum;
        std::snprintf(ic->text, sizeof ic->text, "%d", (int)ic->value);
    }
    if (!in_Mouse.lheld || ic->value == -1) return 0;
    if (!d2_NumberDragActive) {
        d2_NumberDragActive = 1;
        s_drag.step = d2_InputStepForRange(ic);
        s_drag.saved = in_MouseLimits;
        s_drag.startX = d2_MouseX;
        s_drag.startY = d2_MouseY;
        s_drag.startValue = ic->value;
        if (ic->flags & D2I_STEPPED) {
            int64_t s = s_drag.step;
            // Four pixels stand for one step and upward raises the value, so the limits stop the
            // mouse where the range ends. With value 50 in 0 to 200, step 10 and start at 300,
            // maxY is 320 and minY 240. popupAnchor marks the height of the minimum for
            // d2_DrawInputPopup.
            in_MouseLimits.maxY = (int32_t)(s_drag.startY + ((int64_t)ic->value - ic->minimum) * 4 / s);
            in_MouseLimits.minY = (int32_t)(s_drag.startY + ((int64_t)ic->value - ic->maximum) * 4 / s);
            ic->popupAnchor = (int32_t)(s_drag.startY + ((int64_t)ic->value - ic->minimum) * 4 / s);
            s_drag.narrowed = true;
        }
    }
    d2_SetNumberFromDrag(ic, s_drag.startValue, s_drag.startY, d2_MouseY);
    return 1;
}

void d2_SetNumberFromDrag(D2InputIcon* ic, int32_t startValue, int32_t startY, int32_t currentY) {
    if (!ic) return;
    int32_t step = d2_InputStepForRange(ic);
    // Travel is cut to whole fours before it is multiplied: from 50 with step 10, 20 pixels up
    // give 100 and 3 pixels give no change.
    int64_t v = (int64_t)startValue - (int64_t)step * ((currentY - startY) / 4);
    if (v > ic->maximum) v = ic->maximum;
    if (v < ic->minimum) {
        bool keepEmpty = v == -1 && (ic->flags & D2I_EMPTY) && ic->minimum == 0 && ic->maximum == 0;
        if (!keepEmpty) v = ic->minimum;
    }
    ic->value = (int32_t)v;
    std::snprintf(ic->text, sizeof ic->text, "%d", (int)ic->value);
}

void d2_DragSlider() {
    D2Object* o = hovered();
    if (!o || o->type != D2T_SLIDER || (o->sliderFlags & (D2L_NOFILL | D2L_NOLIGHT))) return;
    int32_t mx = d2_MouseX, my = d2_MouseY;
    if (d2_OnTextureForm(o)) {
        mx = d2_TextureMouseX;
        my = d2_TextureMouseY;
    }
    int32_t e = 0, w6 = 0;
    if (!sliderEnds(o, (PlyBank*)o->data, e, w6) || o->length <= 0) return;
    double range = (double)o->maximum - o->minimum;
    if (in_Mouse.lheld && mx >= o->x + w6 && mx <= o->x + o->w - w6) {
        // The 0.5 rounds to the nearest value: with x 100, e 20, length 200 and range 0 to 100,
        // mouse x 171 gives 51 * 100 / 200 + 0.5 = 26. The vertical form counts from the bottom
        // up.
        double v;
        if (o->sliderFlags & D2L_VERTICAL) v = (double)(o->y + o->h - e - my) * range / o->length + o->minimum + 0.5;
        else v = (double)(mx - e - o->x) * range / o->length + o->minimum + 0.5;
        clampSlider(o, (int32_t)v);
    }
    // The end pieces step by one, the lower end being left or bottom. in_Mouse.lmoved also counts
    // once the maximum reaches 100.
    if (in_Mouse.lpressed || (in_Mouse.lmoved && o->maximum >= 100)) {
        bool vertical = o->sliderFlags & D2L_VERTICAL;
        int32_t pos = vertical ? my : mx, start = vertical ? o->y : o->x, size = vertical ? o->h : o->w;
        bool low = vertical ? pos > start + size - e : pos < start + e;
        bool high = vertical ? pos < start + e : pos > start + size - e;
        if (low) clampSlider(o, o->value - 1);
        else if (high) clampSlider(o, o->value + 1);
    }
}

void d2_UpdateInputFocus(int32_t object) { focusTo(object, true); }

// The light goes out before the focus number is cleared, since the lookup needs it. The caret and
// d2_NumberDragActive are left to d2_HandleInputIcons.
void d2_DropInputFocus() {
    light(d2_FocusedInput(), 0);
    d2_FocusIcon = -1;
    s_selected = false;
    restoreLimits();
}

void d2_SetHintText(const char* text) { std::snprintf(d2_HintText, sizeof d2_HintText, "%s", text ? text : ""); }

// Returns the lowest free slot, or -1 when the table is full. The slot is the handle for
// d2_RemoveHotspot and also decides which of two overlapping spots wins.
int32_t d2_AddHotspot(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id) {
    for (int32_t i = 0; i < D2_HOTSPOTS; i++) {
        D2Hotspot& s = d2_Hotspots[i];
        if (s.inUse) continue;
        s = {x, y, w, h, id, 1};
        s_hotspotCount++;
        return i;
    }
    return -1;
}

void d2_RemoveHotspot(int32_t slot) {
    if (slot < 0 || slot >= D2_HOTSPOTS || !d2_Hotspots[slot].inUse) return;
    d2_Hotspots[slot] = {};
    if (s_hotspotCount > 0) s_hotspotCount--;
}

void d2_ResetClick() {
    d2_ClickedGraphic = -1;
    in_ResetMouse();
    in_Key = 0;
}
