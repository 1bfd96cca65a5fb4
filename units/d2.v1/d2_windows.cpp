// Windows: creation with their window objects and icons, child windows,
// scrolling in steps, resizing, backgrounds, borders and the drawing of one
// window.
#include "units/d2.v1/d2_windows.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d3_texref.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "base/texts.h"
#include "units/d3/d3_textures.h"

// Keeps a fixed table of window records, each tied to a window object in the object table that
// carries its place, clip and parent. Children, icons and other items are held by object number in
// the window's list, with absolute positions, so scrolling has to move them. Scroll requests only
// gather in pendingX and pendingY; d2_StepScroll turns them into movement, one step for each
// d2_DrawWindow. That call measures fitting windows, sets the scroll buttons, steps the scroll,
// then draws background, text and border in that order. Functions that take a window number go
// through d2_Win, so a free or invalid number has no effect.
D2Window d2_Windows[D2_WINDOWS];
int32_t d2_CurrentWindow = -1;

namespace {

// Releases nothing, so whatever the record owned must be gone already. Zero is a valid object or
// graphic number, which is why the reference fields below get -1 after the memset.
void clearRecord(D2Window& w, int32_t number) {
    std::memset(&w, 0, sizeof w);
    w.number = number;
    w.tile = -1;
    w.title = -1;
    w.object = -1;
    w.border = -1;
    w.upButton = w.downButton = w.lineCountText = -1;
    // Placeholder slots start empty: no object, no text.
    for (int32_t& v : w.values) v = -1;
}

// A depth of 0 is meant for GFX_SCREENFORMAT, where gfx_CreateSurface works out the depth from the
// display format.
GfxSurface* newSurface(int32_t w, int32_t h, uint8_t bpp, uint32_t kind) {
    GfxSurface d{};
    d.width = w;
    d.height = h;
    d.bpp = bpp;
    return gfx_CreateSurface(&d, kind);
}

// The pointers are nulled so that a second call cannot release the same surfaces again.
void freeSurfaces(D2Window& w) {
    gfx_FreeSurface(w.offscreen);
    gfx_FreeSurface(w.offscreen2);
    gfx_FreeSurface(w.paintbox);
    w.offscreen = w.offscreen2 = w.paintbox = nullptr;
}

PlyBank* bankOf(int32_t graphic) { return graphic >= 0 ? (PlyBank*)d2_GetGraphic(graphic) : nullptr; }

// Gives 0 for an entry outside the table; callers that divide by a piece size test for that first.
int32_t entryW(int32_t e) {
    return d2_State.entries && e >= 0 && e < d2_State.count ? d2_State.entries[e].width : 0;
}
int32_t entryH(int32_t e) {
    return d2_State.entries && e >= 0 && e < d2_State.count ? d2_State.entries[e].height : 0;
}

// The test for b >= 0 keeps an unset border of -1 from matching a named graphic that is itself
// negative.
bool eightPixelBorder(int32_t b) {
    return b >= 0 && (b == d2_State.named[D2G_WIN_BORDER] || b == d2_State.named[D2G_WIN_BORDER_PERGA]);
}

// Whether an object is one of the window's own icons (the first list
// entries of a window with flag 8 or 32).
int32_t iconCount(const D2Window& w) { return ((w.flags & D2W_ICON) ? 1 : 0) + ((w.flags & D2W_SCROLLBAR) ? 2 : 0); }

// Moves at most one step from pending into offset. With step 4, a pending 10 is used up as 4, 4
// and 2 over three calls. The range 0 to top is enforced only when limit is set; otherwise top is
// ignored.
void stepAxis(int32_t& offset, int32_t& pending, int32_t step, bool limit, int32_t top) {
    if (pending < 0) {
        int32_t d = pending < -step ? -step : pending;
        offset += d;
        pending -= d;
        // Hitting the edge also drops the rest of the request, or later calls would go on pushing
        // against it.
        if (limit && offset < 0) {
            offset = 0;
            pending = 0;
        }
    } else if (pending > 0) {
        int32_t d = pending > step ? step : pending;
        offset += d;
        pending -= d;
        if (limit && offset > top) {
            offset = top;
            pending = 0;
        }
    }
}

} // namespace

// Held memory and surfaces are not released here, so windows still in use must be deleted first.
void d2_ResetWindows() {
    for (int i = 0; i < D2_WINDOWS; i++) clearRecord(d2_Windows[i], i);
    d2_CurrentWindow = -1;
}

// The pointer leads into the fixed table. It stays readable after the window is freed, but then
// shows a cleared record or the next window to take the slot.
D2Window* d2_Win(int32_t window) {
    if (window < 0 || window >= D2_WINDOWS || !d2_Windows[window].inUse) return nullptr;
    return &d2_Windows[window];
}

// Takes the lowest free record and returns its number, or -1 when the object table is missing, no
// record is free or an allocation fails. The record is marked in use only once everything it needs
// exists, so a failure can be undone without d2_FreeWindow.
int32_t d2_CreateWindow(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
    if (!d2_Objects) return -1;
    int32_t n = -1;
    for (int i = 0; i < D2_WINDOWS && n < 0; i++)
        if (!d2_Windows[i].inUse) n = i;
    if (n < 0) return -1;
    D2Window& win = d2_Windows[n];
    clearRecord(win, n);
    win.x = x;
    win.y = y;
    win.w = w;
    win.h = h;
    win.flags = flags;
    win.marginLeft = win.marginRight = win.marginTop = win.marginBottom = 4;
    win.scrollStep = 4;
    if (flags & D2W_BORDER) win.border = d2_State.named[D2G_WIN_BORDER];
    // A scrolled window starts one window height before the top of its content. appliedY gets the
    // same value so that the first d2_StepScroll finds no shift to apply to the objects.
    if (flags & D2W_SCROLLED) {
        win.contentHeight = h;
        win.scrollY = win.appliedY = -h;
    }
    if (flags & D2W_TRANSLUCENT) win.backgroundAlpha = 0.65f;
    bool ok = true;
    if (flags & D2W_OFFSCREEN) {
        win.offscreen = newSurface(w, h, 0, GFX_SCREENFORMAT | GFX_INTERFACE);
        ok = win.offscreen != nullptr;
        if (ok && (flags & D2W_TRANSLUCENT)) {
            win.offscreen2 = newSurface(w, h, 0, GFX_SCREENFORMAT | GFX_INTERFACE);
            ok = win.offscreen2 != nullptr;
        }
    }
    if (ok && (flags & D2W_PAINTBOX)) {
        win.paintbox = newSurface(w, h, 32, GFX_INTERFACE);
        ok = win.paintbox != nullptr;
        // The paintbox has an alpha channel, so zeroed pixels are fully transparent and the
        // background shows through until something is painted.
        if (ok && gfx_LockSurface(win.paintbox)) {
            gfx_ClearSurface(win.paintbox);
            gfx_UnlockSurface(win.paintbox);
        }
    }
    // The list has a fixed capacity and does not grow; objectCount alone tells which entries are
    // valid.
    win.objects = ok ? (int32_t*)m_alloc_debug(sizeof(int32_t) * D2_WIN_OBJECTS, "d2:win_obj") : nullptr;
    if (ok && (flags & D2W_TEXT)) {
        win.text = (char*)m_alloc_debug(D2_WIN_TEXT, "d2_t:w->txt");
        ok = win.text != nullptr;
    }
    // One test covers all failures: a missing surface, list or text buffer leaves obj at -1, just
    // as a full object table does, and the branch below takes everything back.
    int32_t obj = ok && win.objects ? d2_AllocObject() : -1;
    if (obj < 0) {
        freeSurfaces(win);
        m_free(win.objects);
        m_free(win.text);
        clearRecord(win, n);
        return -1;
    }
    D2Object& o = d2_Objects[obj];
    o.type = D2T_WINDOW;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.graphic = 1024 + n;
    // d2_DeleteWindow compares sub with the window number to make sure that the object still
    // stands for this window.
    o.sub = n;
    o.clipX0 = x;
    o.clipY0 = y;
    o.clipX1 = x + w;
    o.clipY1 = y + h;
    o.drawState = 2;
    o.data = &win;
    win.object = obj;
    win.tile = -1;
    win.font = d2_State.named[D2G_FONT];
    // From here d2_Win returns the record; the icons below are added by window number and so come
    // after it.
    win.inUse = 1;
    int32_t icons = d2_State.named[D2G_WIN_ICONS];
    // The icons are added before anything else so that they take the first list entries, which
    // d2_StepScroll leaves in place by counting them with iconCount.
    if ((flags & D2W_ICON) && icons >= 0) d2_WinAddShape(3, 3, icons, n);
    if ((flags & D2W_SCROLLBAR) && icons >= 0) {
        d2_WinAddShape(w - 12, 3, icons + 1, n);
        d2_WinAddShape(w - 12, h - 10, icons + 2, n);
    }
    d2_CurrentWindow = n;
    return n;
}

// x and y are relative to the parent's content, not to the screen. With the parent at y 100 and
// scrolled by 40, a child at y 60 is created at screen y 120. Returns the child's number, or -1 if
// the parent is not in use, its list is full or the creation fails.
int32_t d2_WinAddWindow(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, int32_t parent) {
    D2Window* p = d2_Win(parent);
    if (!p) return -1;
    // A parent whose list is full takes no child.
    if (p->objectCount >= D2_WIN_OBJECTS) {
        err_Message("Too many objects on window!");
        return -1;
    }
    int32_t n = d2_CreateWindow(p->x - p->scrollX + x, p->y - p->scrollY + y, w, h, flags);
    if (n < 0) return -1;
    D2Window& c = d2_Windows[n];
    D2Object& o = d2_Objects[c.object];
    d2_InsertZOrder(c.object, parent);
    // The child's icons were added during its creation, before it had its place with the parent,
    // so they are put in order after it.
    for (int32_t i = 0; i < c.objectCount; i++) d2_InsertZOrder(c.objects[i], n);
    o.window = p;
    D2Object* po = d2_Obj(p->object);
    o.form = po ? po->form : nullptr;
    // A child added to a hidden parent has to start hidden too, or it would show up alone.
    if (po && po->hidden) d2_ShowObject(c.object, 0);
    o.clipX0 = p->x + x;
    o.clipY0 = p->y + y;
    o.clipX1 = p->x + x + w;
    o.clipY1 = p->y + y + h;
    p->objects[p->objectCount++] = c.object;
    // The content grows to the child's lower edge, so that d2_ScrollWindow lets the user reach it.
    if (y + h > p->contentHeight) p->contentHeight = y + h;
    return n;
}

// Goes through the window object as long as that object still belongs to this window, so that
// object and record disappear together. If the object is gone or has been reused, only the record
// is freed.
int d2_DeleteWindow(int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return 0;
    int32_t obj = w->object;
    if (D2Object* o = d2_Obj(obj); o && o->inUse && o->type == D2T_WINDOW && o->sub == window) d2_DeleteObject(obj);
    else d2_FreeWindow(window);
    return 1;
}

// Releases everything the record owns, but does not delete the window's own object;
// d2_DeleteWindow is the entry that covers both.
int d2_FreeWindow(int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return 0;
    // Taken out of use first, so that deleting its objects cannot come back here.
    w->inUse = 0;
    while (w->objectCount > 0) {
        int32_t last = w->objects[w->objectCount - 1];
        int32_t before = w->objectCount;
        d2_DeleteObject(last);
        // If the deletion did not take the number out of this list, the entry is dropped here;
        // otherwise the loop would not end.
        if (w->objectCount == before) w->objectCount--;
    }
    m_free(w->objects);
    freeSurfaces(*w);
    d3_ReleaseTextureRef(w->background);
    m_free(w->text);
    for (char*& t : w->valueTexts) {
        m_free(t);
        t = nullptr;
    }
    if (w->tile >= 0) d2_SubRefcount(w->tile);
    if (w->picture) plyshp_Free(w->picture);
    if (d2_CurrentWindow == window) d2_CurrentWindow = -1;
    // The record still holds the pointers freed above; clearing it removes them and leaves the
    // slot ready for d2_CreateWindow.
    clearRecord(*w, window);
    return 1;
}

// Empties the window but keeps it alive with its size, surfaces and background. With children 0,
// child windows stay in the list. It runs from the last entry to the first because deletions
// shorten the list.
int d2_ClearWindow(int32_t window, int children) {
    D2Window* w = d2_Win(window);
    if (!w) return 0;
    for (int32_t i = w->objectCount - 1; i >= 0; i--) {
        // Deleting one object may take others with it, so the index can lie past the new end.
        if (i >= w->objectCount) continue;
        int32_t obj = w->objects[i];
        D2Object* o = d2_Obj(obj);
        if (!o) continue;
        if (o->type == D2T_WINDOW && !children) continue;
        // A remembered number must not outlive its object, or a later object given the same number
        // would be treated as the scroll button.
        if (obj == w->upButton) w->upButton = -1;
        if (obj == w->downButton) w->downButton = -1;
        if (obj == w->lineCountText) w->lineCountText = -1;
        d2_DeleteObject(obj);
    }
    if (w->text) w->text[0] = 0;
    w->contentHeight = 0;
    w->scrollY = 0;
    w->appliedY = -1;
    return 1;
}

// Only queues the movement. The limits are checked against p, the position after all pending
// steps, so quick repeated calls cannot overshoot. With content 500, height 200, scrollY 250 and
// 30 pending, p is 280 and a request of 48 adds only the remaining 20. Horizontal requests are not
// limited.
void d2_ScrollWindow(int32_t dx, int32_t dy, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    int32_t p = w->scrollY + w->pendingY;
    if (dy < 0 && p > 0) {
        w->pendingY += dy > -p ? dy : -p;
    } else if (w->contentHeight > p + w->h && dy > 0) {
        int32_t room = w->contentHeight - w->h - p;
        w->pendingY += dy < room ? dy : room;
    }
    w->pendingX += dx;
}

// Advances the scroll by one step and moves the listed objects by the difference from what was
// last applied. If scrollY goes from 40 to 48, each moves up by 8.
void d2_StepScroll(int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    int32_t step = w->scrollStep;
    stepAxis(w->scrollY, w->pendingY, step, true, w->contentHeight);
    stepAxis(w->scrollX, w->pendingX, step, false, 0);
    int32_t dy = w->scrollY - w->appliedY, dx = w->scrollX - w->appliedX;
    if (dx == 0 && dy == 0) return;
    int32_t icons = iconCount(*w);
    // The window's own icons come first in the list and stay fixed to its frame.
    for (int32_t i = icons; i < w->objectCount; i++) {
        D2Object* o = d2_Obj(w->objects[i]);
        if (!o || !o->inUse) continue;
        d2_SetObjectPos(o->x - dx, o->y - dy, o->number);
        if (o->type == D2T_RAW) o->sub = 2;
    }
    // Recorded after the loop, as the next call derives its shift from these values; without this
    // the same shift would be applied again.
    w->appliedY = w->scrollY;
    w->appliedX = w->scrollX;
}

// Picks the largest of 8, 6, 4 and 2 that divides the line height, so that scrolling by a line
// ends exactly on a step: 48 gives 8, 18 gives 6, 20 gives 4 and 14 gives 2. An odd height leaves
// the step as it was.
void d2_SetScrollStep(D2Window* w) {
    if (!w || w->lineStep == 0) return;
    int32_t s = w->lineStep;
    if (s % 8 == 0) w->scrollStep = 8;
    else if (s % 6 == 0) w->scrollStep = 6;
    else if (s % 4 == 0) w->scrollStep = 4;
    else if (s % 2 == 0) w->scrollStep = 2;
}

// The buttons sit on one window and scroll another, which may be the same. Passing -1 for both x
// and y puts them in the lower right corner: in a window of 200 by 100, down lands at 168, 68 and
// up 32 pixels to its left. The graphic after the given one is used for up.
void d2_WinAddScrollButtons(int32_t x, int32_t y, int32_t window, int32_t scrolled, int32_t graphic) {
    D2Window* w = d2_Win(window);
    D2Window* s = d2_Win(scrolled);
    if (!w || !s) return;
    if (x == -1 && y == -1) {
        x = w->w - 32;
        y = w->h - 32;
    }
    int32_t down = d2_WinAddShape(x, y, graphic, window);
    int32_t up = d2_WinAddShape(x - 32, y, graphic + 1, window);
    for (int32_t b : {down, up})
        if (D2Object* o = d2_Obj(b)) {
            o->style = D2S_LIGHT | D2S_LIGHTTEST;
            // d2_DrawWindow follows this number from the button to the scrolled window when it
            // enables or disables the pair.
            o->scrolls = scrolled;
        }
    w->downButton = down;
    w->upButton = up;
    w->scrollY = 0;
    // With 48, d2_SetScrollStep chooses steps of 8, so a line passes in six steps.
    s->lineStep = 48;
}

// Resizes in a fixed order: the height is raised to hold the objects, the paintbox is carried
// over, the size is fitted to the border pieces and finally cut to the screen. The offscreen
// surfaces are released and not made again here.
void d2_UpdateWindowSurface(int32_t nw, int32_t nh, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    for (int32_t i = 0; i < w->objectCount; i++) {
        const D2Object* o = d2_Obj(w->objects[i]);
        // Keeps 8 pixels below the lowest object. With the window at y 100 and an object at y 180
        // of height 40, the height becomes at least 128.
        if (o && o->inUse && o->y + o->h - w->y + 8 > nh) nh = o->y + o->h - w->y + 8;
    }
    gfx_FreeSurface(w->offscreen);
    gfx_FreeSurface(w->offscreen2);
    w->offscreen = w->offscreen2 = nullptr;
    if (w->paintbox) {
        // The new paintbox is made before the old one is released, so the picture survives if the
        // creation fails.
        GfxSurface* fresh = newSurface(nw, nh, 32, GFX_INTERFACE);
        if (fresh) {
            if (gfx_LockSurface(fresh)) {
                gfx_ClearSurface(fresh);
                gfx_UnlockSurface(fresh);
            }
            // Only the area common to both sizes is copied; the rest of the new paintbox stays
            // cleared.
            int32_t cw = nw < w->w ? nw : w->w, ch = nh < w->h ? nh : w->h;
            gfx_Blit(0, 0, cw, ch, w->paintbox, 0, 0, fresh);
            gfx_FreeSurface(w->paintbox);
            w->paintbox = fresh;
        }
    }
    if ((w->flags & D2W_BORDER) && w->border >= 0) {
        int32_t b = w->border;
        int32_t cw = eightPixelBorder(b) ? 8 : entryW(b), ch = eightPixelBorder(b) ? 8 : entryH(b);
        int32_t pw = eightPixelBorder(b) ? 8 : entryW(b + 4), ph = eightPixelBorder(b) ? 8 : entryH(b + 10);
        // Rounds down to two corners plus whole edge pieces, so that the border closes without a
        // gap. With 8-pixel pieces, a width of 205 becomes 23 * 8 + 16 = 200.
        if (pw > 0 && nw > 2 * cw) nw = (nw - 2 * cw) / pw * pw + 2 * cw;
        if (ph > 0 && nh > 2 * ch) nh = (nh - 2 * ch) / ph * ph + 2 * ch;
    }
    // The screen limit comes last and so overrides the fit to the border.
    if (w->x + nw > d2_State.screenWidth) nw = d2_State.screenWidth - w->x;
    if (w->y + nh > d2_State.screenHeight) nh = d2_State.screenHeight - w->y;
    w->w = nw;
    w->h = nh;
    if (D2Object* o = d2_Obj(w->object)) {
        o->w = nw;
        o->h = nh;
        o->clipX1 = w->x + nw;
        o->clipY1 = w->y + nh;
    }
    // The objects carry clip edges of their own and would stay cut at the old size without this.
    for (int32_t i = 0; i < w->objectCount; i++) {
        D2Object* o = d2_Obj(w->objects[i]);
        if (!o || !o->inUse) continue;
        o->clipX1 = w->x + nw;
        o->clipY1 = w->y + nh;
    }
}

// Gives back the old texture first, so a null or empty name simply removes the background. A
// texture that cannot be loaded is reported and leaves the window without one.
void d2_SetBackgroundTexture(const char* name, int32_t window) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    d3_ReleaseTextureRef(w->background);
    w->background = nullptr;
    if (!name || !name[0]) return;
    w->background = d3_GetTextureRef(name, 0);
    if (!w->background) {
        char line[200];
        std::snprintf(line, sizeof line, "d2_SetBackgroundTexture(): Could not open %s.BMP name", name);
        err_Message(line);
        return;
    }
    w->backgroundAlpha = 0.5f;
}

// Paints from back to front: a black fill, then just one of shading, texture or picture, then the
// tiles, then the paintbox. Shading wins over a texture, and a texture over a picture.
void d2_DrawWindowBackground(D2Window* w) {
    if (!w) return;
    if ((w->flags & D2W_OPAQUE) && d2_State.white && d2_State.white->texture) {
        PlyQuad* q = plyshp_DrawQuad(w->x, w->y, w->w, w->h, d2_State.white->texture, nullptr);
        plyshp_SetQuadColor(q, 0, 0, 0);
    }
    int32_t ix = w->x + w->insetLeft, iy = w->y + w->insetTop;
    int32_t iw = w->w - w->insetLeft - w->insetRight, ih = w->h - w->insetTop - w->insetBottom;
    if (w->flags & D2W_TRANSLUCENT) {
        // Within the clip of the windows around it.
        int32_t l = ix > shp_Clip.left ? ix : shp_Clip.left, t = iy > shp_Clip.top ? iy : shp_Clip.top;
        int32_t r = ix + iw < shp_Clip.right ? ix + iw : shp_Clip.right;
        int32_t b = iy + ih < shp_Clip.bottom ? iy + ih : shp_Clip.bottom;
        d2_ShadeRect(l, t, r - l, b - t, w->backgroundAlpha);
    } else if (w->background && w->background->texture) {
        // The texture is drawn at once and not queued, so quads already waiting are sent first to
        // stay behind it.
        if (plyshp_QueueLength > 0) plyshp_Flush(0, nullptr, nullptr);
        plyshp_DrawTextureNow(ix, iy, iw, ih, w->background->texture, w->backgroundAlpha);
    } else if (w->picture) {
        plyshp_DrawShapeAt(w->x - w->scrollX, w->y - w->scrollY, w->picture, 1.0f, 255, 255, 255);
    }
    if (w->tile >= 0) {
        PlyBank* bank = bankOf(w->tile);
        PlyShape* t = plyshp_GetShape(bank, 0);
        if (t && t->width > 0 && t->height > 0) {
            ShpClip keep = shp_Clip;
            int32_t l = keep.left > w->x ? keep.left : w->x, r = keep.right < w->x + w->w ? keep.right : w->x + w->w;
            int32_t tp = keep.top > w->y ? keep.top : w->y, b = keep.bottom < w->y + w->h ? keep.bottom : w->y + w->h;
            d2_SetClip(l, tp, r, b);
            int32_t cols = w->w / t->width;
            int32_t rows = (int32_t)((float)w->h / (float)t->height + 1.5f);
            // Starts above the window by the part of a tile already scrolled past: scrollY 70 with
            // tiles of 32 starts 6 pixels higher.
            int32_t y0 = w->y - w->scrollY % t->height;
            // The remainder of a negative number is negative in C++, which would start the first
            // row below the top edge. At -10 with tiles of 32, going back one tile starts 22
            // pixels above it instead.
            if (w->scrollY < 0) y0 -= t->height;
            for (int32_t row = 0; row < rows; row++)
                for (int32_t c = 0; c < cols; c++) shp_ShowShape(w->x + c * t->width, y0 + row * t->height, nullptr, bank, 0);
            shp_Clip = keep;
        }
    }
    if (w->paintbox && w->paintbox->texture) {
        // The texture may be larger than the size asked for, for instance rounded up to a power of
        // two, so the quad is given the allocated size as well.
        PlyQuad* q = plyshp_DrawSurfaceQuad(w->x, w->y, w->w, w->h, w->paintbox, w->paintbox->allocWidth,
                                            w->paintbox->allocHeight);
        plyshp_SetQuadColor(q, 255, 255, 255);
    }
}

// Shapes 0 to 3 of the bank are the corners: top left, top right, bottom left and bottom right.
// The two named borders use fixed 8-pixel pieces; others take their sizes from the graphic
// entries.
void d2_DrawWindowBorder(D2Window* w) {
    if (!w || w->border < 0) return;
    int32_t b = w->border;
    PlyBank* bank = bankOf(b);
    if (!bank) return;
    auto put = [&](int shape, int32_t px, int32_t py) { shp_ShowShape(px, py, nullptr, bank, shape); };
    int32_t x = w->x, y = w->y, ww = w->w, hh = w->h;
    if (eightPixelBorder(b)) {
        put(0, x, y);
        put(1, x + ww - 8, y);
        put(2, x, y + hh - 8);
        put(3, x + ww - 8, y + hh - 8);
        // Only whole pieces are laid between the corners: a width of 200 takes (200 - 16) / 8 =
        // 23.
        for (int32_t i = 0; i < (ww - 16) / 8; i++) {
            put(5, x + 8 + i * 8, y);
            put(8, x + 8 + i * 8, y + hh - 8);
        }
        for (int32_t i = 0; i < (hh - 16) / 8; i++) {
            put(11, x, y + 8 + i * 8);
            put(13, x + ww - 8, y + 8 + i * 8);
        }
        if (w->flags & D2W_CORNERS) {
            put(16, x - 2, y - 2);
            put(16, x + ww - 6, y - 2);
            put(16, x - 2, y + hh - 6);
            put(16, x + ww - 6, y + hh - 6);
        }
        return;
    }
    int32_t cw = entryW(b), ch = entryH(b);
    put(0, x, y);
    put(1, x + ww - cw, y);
    put(2, x, y + hh - ch);
    put(3, x + ww - cw, y + hh - ch);
    int32_t tw = entryW(b + 4), th = entryH(b + 4);
    if (tw > 0)
        for (int32_t i = 0; i < (ww - 2 * cw) / tw; i++) {
            put(4 + i % 4, x + cw + i * tw, y + 10);
            put(4 + i % 4, x + cw + i * tw, y + hh - th - 11);
        }
    int32_t sw = entryW(b + 10), sh = entryH(b + 10);
    if (sh > 0) {
        int32_t n = (hh - 2 * ch) / sh;
        for (int32_t i = 0; i < n; i++) {
            // Shape 8 opens the column and 9 closes it, with 10 to 13 taking turns between. The
            // right side runs one piece behind the left, so at i = 1 the left shows 11 and the
            // right 10.
            int left = i == 0 ? 8 : i == n - 1 ? 9 : 10 + i % 4;
            int right = i == 0 ? 8 : i == n - 1 ? 9 : 10 + (i - 1) % 4;
            put(left, x + 10, y + ch + i * sh);
            put(right, x + ww - sw - 10, y + ch + i * sh);
        }
    }
}

void d2_DrawWindow(int32_t window, GfxSurface* surface) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    int32_t measuring = d2_Measuring;
    d2_Measuring = 1;
    for (int32_t i = 0; i < w->objectCount; i++) {
        const D2Object* o = d2_Obj(w->objects[i]);
        if (o && o->inUse && o->type == D2T_WINDOW) {
            const D2Window* c = d2_Win(o->sub);
            if (c && (c->flags & D2W_FIT)) d2_LayoutWindowText(surface, c->number);
        }
    }
    if (w->flags & D2W_FIT) d2_LayoutWindowText(surface, window);
    // The saved value is put back instead of 0, because the caller may itself be measuring;
    // background and border are then skipped below.
    d2_Measuring = measuring;
    d2_SetScrollStep(w);
    D2Object* down = d2_Obj(w->downButton);
    D2Object* up = d2_Obj(w->upButton);
    D2Window* s = nullptr;
    if (down && down->inUse) s = d2_Win(down->scrolls);
    if (!s && up && up->inUse) s = d2_Win(up->scrolls);
    if (s) {
        // Counts the pending scroll, so the button goes off as soon as the end has been requested:
        // 250 + 30 + 200 < 500 still holds, but with 20 more pending it does not.
        if (down && down->inUse) d2_EnableObject(down->number, s->scrollY + s->pendingY + s->h < s->contentHeight);
        if (up && up->inUse) d2_EnableObject(up->number, s->scrollY != 0);
        D2Object* count = d2_Obj(w->lineCountText);
        if (count && count->inUse && s->lineStep > 0) {
            char text[24];
            // Rounds to the nearest line: 500 pixels at 48 a line show as 10.
            std::snprintf(text, sizeof text, "%d", (int)((float)s->contentHeight / (float)s->lineStep + 0.5f));
            d2_SetText(count->number, text);
        }
    }
    // Steps before anything is painted, so that background and text use the same offset.
    d2_StepScroll(window);
    if (!d2_Measuring) d2_DrawWindowBackground(w);
    if (w->flags & D2W_TEXT) d2_LayoutWindowText(surface, window);
    // The window's rectangle within the clip the redraw set (its parents').
    ShpClip c = shp_Clip;
    d2_SetClip(c.left > w->x ? c.left : w->x, c.top > w->y ? c.top : w->y,
               c.right < w->x + w->w ? c.right : w->x + w->w, c.bottom < w->y + w->h ? c.bottom : w->y + w->h);
    if ((w->flags & D2W_BORDER) && !d2_Measuring) d2_DrawWindowBorder(w);
    if (w->redraw > 0) w->redraw--;
    // Opens the clip to the whole screen instead of restoring the one found on entry; a caller
    // that needs a narrower clip must set it again.
    d2_SetClip(0, 0, d2_State.screenWidth, d2_State.screenHeight);
}

void d2_WinRemoveObject(D2Window* w, int32_t object) {
    if (!w || !w->objects) return;
    for (int32_t i = 0; i < w->objectCount; i++) {
        if (w->objects[i] != object) continue;
        // Closing the gap keeps the order, and with it the icons at the front that d2_StepScroll
        // skips.
        std::memmove(&w->objects[i], &w->objects[i + 1], sizeof(int32_t) * (size_t)(w->objectCount - i - 1));
        w->objectCount--;
        return;
    }
}

namespace {
// Prepares a slot for a new value of whatever kind by freeing its old text. valueCount becomes the
// highest slot used plus one, so setting slot 5 first gives 6.
D2Window* valueSlot(int32_t window, int slot) {
    D2Window* w = d2_Win(window);
    if (!w || slot < 0 || slot >= D2_WIN_VALUES) return nullptr;
    m_free(w->valueTexts[slot]);
    w->valueTexts[slot] = nullptr;
    if (slot >= w->valueCount) w->valueCount = slot + 1;
    return w;
}
} // namespace

void d2_SetWindowValue(int32_t window, int slot, int32_t value) {
    if (D2Window* w = valueSlot(window, slot)) {
        w->values[slot] = value;
        w->valueKinds[slot] = D2V_NUMBER;
    }
}

// Stores the number of the text, not its words, so the wording is looked up at each read.
void d2_SetWindowValueLabel(int32_t window, int slot, int32_t label) {
    if (D2Window* w = valueSlot(window, slot)) {
        w->values[slot] = label;
        w->valueKinds[slot] = D2V_LABEL;
    }
}

// Keeps its own copy, cut to D2_WIN_TEXT - 1 bytes. The slot's old text is freed before the new
// one is read, so text must not point to it. A null text or a failed allocation reads back as
// empty.
void d2_SetWindowValueText(int32_t window, int slot, const char* text) {
    D2Window* w = valueSlot(window, slot);
    if (!w) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > D2_WIN_TEXT - 1) n = D2_WIN_TEXT - 1;
    char* copy = (char*)m_alloc_debug(n + 1, "d2_t:value");
    if (copy && n) std::memcpy(copy, text, n);
    w->valueTexts[slot] = copy;
    w->values[slot] = 0;
    w->valueKinds[slot] = D2V_TEXT;
}

// Null means that the slot does not exist or holds no text, as with a number. A text or label that
// cannot be found gives an empty string instead.
const char* d2_WindowValueText(const D2Window* w, int slot) {
    if (!w || slot < 0 || slot >= D2_WIN_VALUES) return nullptr;
    if (w->valueKinds[slot] == D2V_TEXT) return w->valueTexts[slot] ? w->valueTexts[slot] : "";
    if (w->valueKinds[slot] == D2V_LABEL) {
        int32_t id = w->values[slot];
        if (id < 0 || id >= TXT_MAX_TEXTS || !txt_Text[id]) return "";
        return txt_Text[id];
    }
    return nullptr;
}
