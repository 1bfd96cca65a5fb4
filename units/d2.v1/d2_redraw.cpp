// The z-order list and the frame redraw: every visible object from the
// bottom slot up, clipped by the windows it lies in, then the hints, the
// cursor and the fades.
#include "units/d2.v1/d2_redraw.h"

#include <cstring>

#include "base/display.h"
#include "base/error.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objdraw.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_anim.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_view.h"

// Keeps a list of object numbers ordered from bottom to top and paints a frame by walking it. The
// insert, raise and window functions reorder the list, and d2_RedrawAll reads it from slot 0 until
// the count or a -1 ends it, giving each drawn object the clip from d2_ObjectClip. A hint waits in
// d2_PendingHint until the walk leaves its window, so later windows cover it. d2_Redraw paints a
// full frame and then presents it.
int32_t* d2_ZOrder = nullptr;
int32_t d2_ZCount = 0;
int32_t d2_Backdrop = -1;
int32_t d2_PendingHint = -1;

namespace {

void removeSlot(int32_t slot) {
    std::memmove(&d2_ZOrder[slot], &d2_ZOrder[slot + 1], sizeof(int32_t) * (size_t)(d2_ZCount - slot - 1));
    // The freed top slot goes back to -1, which the walk in d2_RedrawAll takes as the end of the
    // list.
    d2_ZOrder[--d2_ZCount] = -1;
}

void insertAt(int32_t slot, int32_t object) {
    if (d2_ZCount >= D2_OBJECTS) return;
    std::memmove(&d2_ZOrder[slot + 1], &d2_ZOrder[slot], sizeof(int32_t) * (size_t)(d2_ZCount - slot));
    d2_ZOrder[slot] = object;
    d2_ZCount++;
}

void screenClip() { d2_SetClip(0, 0, d2_State.screenWidth, d2_State.screenHeight); }

void drawPendingHint() {
    D2Object* h = d2_Obj(d2_PendingHint);
    // Cleared before the drawing, so one request gives at most one hint.
    d2_PendingHint = -1;
    if (!h || !h->inUse) return;
    screenClip();
    d2_DrawHint(h);
}

} // namespace

ShpClip d2_ObjectClip(const D2Object* o) {
    if (!o) return {0, 0, 0, 0};
    ShpClip c = {o->clipX0, o->clipY0, o->clipX1, o->clipY1};
    const D2Window* w = o->window;
    // Climbs from window to enclosing window and keeps the intersection. An object clipped to
    // 0..640 in a window clipped to 100..300 gets 100..300. The depth limit ends the climb even if
    // windows refer to each other in a ring.
    for (int depth = 0; w && depth < D2_WINDOWS; depth++) {
        const D2Object* wo = d2_Obj(w->object);
        if (!wo) break;
        if (wo->clipX0 > c.left) c.left = wo->clipX0;
        if (wo->clipY0 > c.top) c.top = wo->clipY0;
        if (wo->clipX1 < c.right) c.right = wo->clipX1;
        if (wo->clipY1 < c.bottom) c.bottom = wo->clipY1;
        w = wo->window;
    }
    return c;
}

void d2_ZPush(int32_t object) {
    if (!d2_ZOrder || d2_ZCount >= D2_OBJECTS) return;
    d2_ZOrder[d2_ZCount++] = object;
}

int32_t d2_ZSlot(int32_t object) {
    if (!d2_ZOrder) return -1;
    for (int32_t i = 0; i < d2_ZCount; i++)
        if (d2_ZOrder[i] == object) return i;
    return -1;
}

void d2_ZRemove(int32_t object) {
    int32_t s = d2_ZSlot(object);
    if (s >= 0) removeSlot(s);
}

void d2_InsertZOrder(int32_t object, int32_t window) {
    if (!d2_ZOrder || !d2_Obj(object)) return;
    // Taking the object out first keeps it from standing in the list twice.
    d2_ZRemove(object);
    const D2Window* w = window >= 0 && window < D2_WINDOWS ? &d2_Windows[window] : nullptr;
    for (int32_t s = d2_ZCount - 1; w && s >= 0; s--) {
        const D2Object* e = d2_Obj(d2_ZOrder[s]);
        if (!e) continue;
        // Going down from the top, the first plain object of the window or the window's own object
        // is the anchor. Child windows are passed over, so with W, a, child K, k in the list a new
        // object of W lands directly above a and stays below K.
        if ((e->window == w && e->type != D2T_WINDOW) || e->number == w->object) {
            insertAt(s + 1, object);
            return;
        }
    }
    err_Message("Rimo, wir haben ein Problem...");
}

void d2_RaiseObject(int32_t object) {
    int32_t s = d2_ZSlot(object);
    // Nothing to do for an object that is not listed or is already on top. Otherwise the removal
    // frees the slot that the push needs.
    if (s < 0 || s == d2_ZCount - 1) return;
    removeSlot(s);
    d2_ZPush(object);
}

void d2_BringWindowToFront(int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    int32_t first = d2_ZSlot(w->object);
    if (first < 0) return;
    int32_t last = first;
    // The block to move runs from the window's object to the topmost object that belongs to it,
    // with whatever lies between.
    for (int32_t s = d2_ZCount - 1; s > first; s--) {
        const D2Object* e = d2_Obj(d2_ZOrder[s]);
        if (e && e->window == w) {
            last = s;
            break;
        }
    }
    int32_t block[D2_OBJECTS];
    int32_t n = last - first + 1;
    std::memcpy(block, &d2_ZOrder[first], sizeof(int32_t) * (size_t)n);
    // With A, W, a, b, C the block W, a, b is saved, C slides down to slot 1 and the block returns
    // at slot 5 - 3 = 2, giving A, C, W, a, b.
    std::memmove(&d2_ZOrder[first], &d2_ZOrder[last + 1], sizeof(int32_t) * (size_t)(d2_ZCount - last - 1));
    std::memcpy(&d2_ZOrder[d2_ZCount - n], block, sizeof(int32_t) * (size_t)n);
    // Raising the objects one after the other leaves them on top in the order of the window's own
    // object list.
    for (int32_t i = 0; i < w->objectCount; i++) d2_RaiseObject(w->objects[i]);
}

void d2_SetBackdropShape(int32_t graphic) {
    // Gives back the reference on the old picture first; a graphic out of range therefore leaves
    // no backdrop.
    d2_ClearBackdropShape();
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count) return;
    d2_Backdrop = graphic;
    d2_AddRefcount(graphic);
}

void d2_ClearBackdropShape() {
    if (d2_Backdrop >= 0 && d2_State.entries) d2_SubRefcount(d2_Backdrop);
    d2_Backdrop = -1;
}

void d2_DrawHint(D2Object* o) {
    if (!o || !o->hint[0] || (o->style & D2S_NOHINT)) return;
    int32_t base = d2_State.named[D2G_FONT];
    int32_t font = o->hintFont ? o->hintFont : base + 1;
    int32_t kept = d2_Font.font;
    if (font >= 0) d2_SetFont(font);
    uint32_t flags = D2F_CENTRE;
    if (o->grey) flags |= D2F_GREY;
    if (o->rightAligned) flags |= D2F_RIGHT;
    if (o->style & D2S_HINTBOX) flags |= D2F_BOX;
    // -1 stands for an offset that is not set: 0 across and 16 pixels up.
    int32_t hx = o->hintX == -1 ? 0 : o->hintX, hy = o->hintY == -1 ? -16 : o->hintY;
    // The text field reaches 48 pixels beyond the picture on both sides. For x 200 and picW 64 it
    // runs from 152 to 312, so its centre 232 is also the centre of the picture.
    int32_t x = o->x - 48 + hx, y = o->y + hy;
    if (o->style & D2S_HINTBELOW) {
        x = o->x - 48;
        y = o->y + o->h;
    }
    if (o->style & D2S_HINTSHADE) d2_ShadeRect(o->x, o->y, o->picW, o->picH, 0.5f);
    d2_DrawText(x, y, o->picW + 96, d2_Font.lineHeight, d2_State.screen, o->hint, flags);
    if (kept >= 0 && kept != d2_Font.font) d2_SetFont(kept);
}

void d2_RedrawAll(int clearAll) {
    if (!d2_State.open) return;
    d2_PendingHint = -1;
    shp_UpdateAnimSlots();
    int32_t sw = d2_State.screenWidth, sh = d2_State.screenHeight;
    dd_FullViewport((uint32_t)sw, (uint32_t)sh);
    if (clearAll) {
        dd_ClearFrame(0xFF000000u, 0, nullptr);
    } else {
        int32_t top = d3_View.top, bottom = d3_View.top + (int32_t)d3_View.height;
        DdRect bands[2];
        uint32_t n = 0;
        // With a view from 50 to 450 on a screen 600 high, the bands 0..50 and 450..600 are
        // cleared and the view's own rows keep their picture.
        if (top > 0) bands[n++] = {0, 0, sw, top};
        if (bottom < sh) bands[n++] = {0, bottom, sw, sh};
        if (n) dd_ClearFrame(0xFF000000u, n, bands);
    }
    if (d2_Backdrop >= 0) {
        screenClip();
        PlyBank* bank = (PlyBank*)d2_GetGraphic(d2_Backdrop);
        shp_ShowShape(0, 0, d2_State.screen, bank, d2_State.shapeIndex);
    }
    // Every used slot, the last of 511 objects included.
    for (int32_t s = 0; d2_ZOrder && s < d2_ZCount && d2_ZOrder[s] >= 0; s++) {
        D2Object* o = d2_Obj(d2_ZOrder[s]);
        if (!o || !o->inUse || o->hidden || d2_OnTextureForm(o)) continue;
        ShpClip c = d2_ObjectClip(o);
        D2Object* hint = d2_Obj(d2_PendingHint);
        // Must come before the clip of this object is set, because drawPendingHint switches the
        // clip to the whole screen. A hint whose object has no window is drawn before the next
        // visible object.
        if (hint && (!hint->window || o->window != hint->window)) drawPendingHint();
        d2_SetClip(c.left, c.top, c.right, c.bottom);
        d2_DrawObject(o, d2_State.screen);
    }
    // Catches a hint that the walk did not get to, such as one of the topmost window.
    if (d2_PendingHint >= 0) drawPendingHint();
    if (d2_FocusIcon >= 0) d2_DrawInputPopup();
    screenClip();
    d2_DrawMouseCursor(d2_CursorOffsetX, d2_CursorOffsetY);
    plyshp_Flush(0, nullptr, nullptr);
    d2_UpdateFades();
    screenClip();
    d2_ResetFont();
}

void d2_Redraw() {
    d2_RedrawAll(1);
    plyshp_ResetQueue();
    if (d3d_Device) d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
}

void d2_ClearScreen() {
    dd_ClearFrame(0xFF000000u, 0, nullptr);
    d2_ClearBackdropShape();
}
