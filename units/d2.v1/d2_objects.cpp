// GUI objects: the record table, creation from graphics and texts, the
// setters screens use, deletion, and the hit test over the z-order.
#include "units/d2.v1/d2_objects.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_anim.h"
#include "units/d2.v1/shp_shape.h"

// Keeps the GUI objects as fixed records addressed by number, with d2_ZOrder holding the same
// numbers in stacking order; d2_OpenObjects has to succeed before anything can be created. A
// creator takes a free record from d2_AllocObject, fills it by type and, for a window, joins it to
// the window's list and clip, giving the record back if a step fails. Objects of types below 64
// hold a counted reference to their graphic, which d2_DeleteObject returns. d2_HitTest walks the
// z-order from its high end and leaves what it finds in the shared hover and window numbers.
D2Object* d2_Objects = nullptr;
int32_t d2_HoveredObject = -1;
int32_t d2_ObjectUnderMouse = -1;
int32_t d2_WindowUnderMouse = -1;
int32_t d2_ScrollTarget = -1;
int32_t d2_HighestObject = -1;

namespace {

// Cuts the text to size - 1 characters so the terminator fits; null counts as an empty text. The
// size must be at least 1, or size - 1 wraps around.
void copyText(char* dst, size_t size, const char* src) {
    if (!src) src = "";
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Both edges count as inside: x = 10 with w = 20 accepts 10 to 30, which is 21 columns.
bool inRect(const D2Object& o, int32_t x, int32_t y) {
    return x >= o.x && x <= o.x + o.w && y >= o.y && y <= o.y + o.h;
}

void setClipToScreen(D2Object& o) {
    o.clipX0 = 0;
    o.clipY0 = 0;
    o.clipX1 = d2_State.screenWidth;
    o.clipY1 = d2_State.screenHeight;
}

void clipToWindow(D2Object& o, const D2Window& w) {
    o.clipX0 = w.x;
    o.clipY0 = w.y;
    o.clipX1 = w.x + w.w;
    o.clipY1 = w.y + w.h;
}

// The picture that a graphic resolves to: data, shape number, type, size.
bool takeGraphic(D2Object& o, int32_t graphic) {
    void* data = nullptr;
    int used = -1;
    // The number that comes back in used may differ from the one asked for. The record keeps used,
    // because the reference count has to go to the entry really in use.
    d2_ResolveGraphic(graphic, &data, &used);
    if (used < 0) return false;
    o.graphic = used;
    o.data = data;
    o.sub = d2_State.shapeIndex;
    const GfxEntry& e = d2_State.entries[used];
    // Data of types 16 and up is not a shape bank, so it must not be read through PlyBank.
    PlyBank* bank = e.type < 16 ? (PlyBank*)data : nullptr;
    o.type = e.type;
    switch (e.type) {
    case 1:
    case 4:
        o.w = bank ? bank->maxWidth : e.width;
        o.h = bank ? bank->maxHeight : e.height;
        o.picW = o.w;
        o.picH = o.h;
        break;
    case 5:
    case 8: {
        PlyShape* s = plyshp_GetShape(bank, o.sub);
        o.w = s ? s->width : e.width;
        o.h = s ? s->height : e.height;
        // The object takes the size of its own shape, while picW and picH keep the largest size in
        // the bank.
        o.picW = bank ? bank->maxWidth : o.w;
        o.picH = bank ? bank->maxHeight : o.h;
        break;
    }
    case 17:
        // Width and height are 16-bit values at bytes 12 and 14, so at least 16 bytes are needed.
        // With less data the size stays as it was, 0 in a new record.
        if (data && e.size >= 16) {
            const uint8_t* raw = (const uint8_t*)data;
            o.w = (int16_t)by_GetU16(raw + 12);
            o.h = (int16_t)by_GetU16(raw + 14);
        }
        o.sub = 2;
        break;
    default:
        o.w = e.width;
        o.h = e.height;
        break;
    }
    if (e.type == 8) o.button = 1;
    return true;
}

// Objects of type 64 and up take no reference on a graphic, so they must not return one. This test
// has to match the places that call d2_AddRefcount.
void dropGraphic(const D2Object& o) {
    if (o.type < 64 && o.graphic >= 0) d2_SubRefcount(o.graphic);
}

// Common set-up of a window form: place the object at (window x + x,
// window y + y) less the scroll offsets given, attach it.
D2Window* usableWindow(int32_t window) { return d2_Win(window); }

// Reports the full window to the user as well as to the caller, so call it once for each attempt
// to add something.
bool windowFull(const D2Window* w) {
    if (w->objectCount < D2_WIN_OBJECTS) return false;
    err_Message("Too many objects on window!");
    return true;
}

// The content height can grow here but not shrink, so a short object added later does not cut off
// a taller one.
void raiseContent(D2Window* w, int32_t bottom) {
    if (bottom > w->contentHeight) w->contentHeight = bottom;
}

// A full window drops the number without a word; callers test windowFull before they get here.
void appendToWindow(D2Window* w, int32_t object) {
    if (w->objectCount < D2_WIN_OBJECTS) w->objects[w->objectCount++] = object;
}

int32_t makeText(int32_t x, int32_t y, const char* text, int32_t font) {
    int32_t n = d2_AllocObject();
    if (n < 0) return -1;
    D2Object& o = d2_Objects[n];
    o.type = D2T_TEXT;
    o.graphic = -1;
    // 256 characters and the terminator. d2_SetText relies on this size when it writes into the
    // buffer later, and d2_DeleteObject frees it by the object's type.
    o.text = (char*)m_alloc_debug(257, "d2:ShowTxt");
    if (o.text) copyText(o.text, 257, text);
    o.font = font;
    o.x = x;
    o.y = y;
    o.w = d2_TextWidth(o.text, font) + 96;
    // A negative font has no bank to measure, so the line height of d2_Font stands in.
    PlyBank* bank = font >= 0 ? (PlyBank*)d2_GetGraphic(font) : nullptr;
    o.h = bank ? bank->maxHeight : d2_Font.lineHeight;
    o.drawState = 2;
    setClipToScreen(o);
    return n;
}

int32_t makeBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels) {
    if (w <= 0 || h <= 0 || !pixels) return -1;
    GfxSurface d{};
    d.width = w;
    d.height = h;
    d.bpp = 16;
    // The surface is made before the record is taken, so a failure here leaves nothing to undo,
    // and a full object table costs just the surface.
    GfxSurface* s = gfx_CreateSurface(&d, 0);
    if (!s) return -1;
    if (gfx_LockSurface(s) && s->pixels) {
        // Source rows are packed w pixels apart, while surface rows lie pitch bytes apart, so each
        // row is copied by itself. With w = 10, row 3 starts at source pixel 30 and at byte 3 *
        // pitch of the surface.
        for (int32_t r = 0; r < h; r++) std::memcpy(s->pixels + (size_t)r * s->pitch, pixels + (size_t)r * w, (size_t)w * 2);
    }
    gfx_UnlockSurface(s);
    int32_t n = d2_AllocObject();
    if (n < 0) {
        gfx_FreeSurface(s);
        return -1;
    }
    D2Object& o = d2_Objects[n];
    o.type = D2T_BITMAP;
    o.graphic = -1;
    o.surface = s;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.drawState = 2;
    setClipToScreen(o);
    return n;
}

// Declared ahead because it and d2_SetObjectPos call each other: moving a window moves its
// content, which may hold windows again.
void moveWindowContent(D2Window* win, int32_t dx, int32_t dy);

} // namespace

// Gives null for a bad number or when the tables do not exist, which lets the setters take -1 from
// a failed creator without harm. It does not look at inUse; callers test that themselves.
D2Object* d2_Obj(int32_t object) {
    if (!d2_Objects || object < 0 || object >= D2_OBJECTS) return nullptr;
    return &d2_Objects[object];
}

// Old tables are dropped first, so a second call starts afresh. If either allocation fails, both
// are released and 0 is returned, so the two tables exist together or not at all.
int d2_OpenObjects() {
    d2_FreeObjectTables();
    d2_ZOrder = (int32_t*)m_alloc_debug(sizeof(int32_t) * D2_OBJECTS, "d2:zorder");
    d2_Objects = (D2Object*)m_alloc_debug(sizeof(D2Object) * D2_OBJECTS, "d2:obj");
    if (!d2_ZOrder || !d2_Objects) {
        d2_FreeObjectTables();
        return 0;
    }
    for (int i = 0; i < D2_OBJECTS; i++) {
        // -1 marks an empty z-order slot; d2_Obj turns it into null when the hit test walks the
        // slots.
        d2_ZOrder[i] = -1;
        d2_Objects[i].number = i;
    }
    d2_ZCount = 0;
    d2_HighestObject = -1;
    d2_HoveredObject = d2_ObjectUnderMouse = d2_WindowUnderMouse = d2_ScrollTarget = -1;
    d2_Backdrop = -1;
    d2_PendingHint = -1;
    d2_ResetWindows();
    d2_ResetForms();
    d2_ResetInputIcons();
    d2_ResetInput();
    shp_ResetAnimSlots();
    return 1;
}

void d2_DeleteAllObjects() {
    if (!d2_Objects) return;
    // Forms go first, then windows, then whatever objects are left. The last loop may run over
    // numbers already deleted, since d2_DeleteObject ignores records not in use.
    d2_FreeAllForms();
    for (int i = 0; i < D2_WINDOWS; i++)
        if (d2_Windows[i].inUse) d2_DeleteWindow(i);
    for (int i = 0; i <= D2_LAST_OBJECT; i++) d2_DeleteObject(i);
    d2_ClearBackdropShape();
    // The banks go with the graphics cache: no slot or cursor keeps one.
    shp_ResetAnimSlots();
    d2_Cursor.bank = nullptr;
    d2_Cursor.anim = -1;
}

// Releases just the two tables. Texts, surfaces and graphic references held by the records are
// given back by d2_DeleteObject, so that has to run before.
void d2_FreeObjectTables() {
    m_free(d2_ZOrder);
    m_free(d2_Objects);
    d2_ZOrder = nullptr;
    d2_Objects = nullptr;
    d2_ZCount = 0;
    d2_HighestObject = -1;
}

// Hands out the lowest free number, so a deleted object's number is soon used again and a stored
// number may come to mean another object. Returns -1 when 0 to 510 are all taken.
int32_t d2_AllocObject() {
    if (!d2_Objects || !d2_ZOrder) return -1;
    for (int32_t i = 0; i <= D2_LAST_OBJECT; i++) {
        D2Object& o = d2_Objects[i];
        if (o.inUse) continue;
        std::memset(&o, 0, sizeof o);
        o.number = i;
        o.inUse = 1;
        // These fields hold numbers or positions for which 0 is a real value, so the cleared
        // record needs -1 to say none.
        o.graphic = -1;
        o.extra = -1;
        o.hintX = o.hintY = -1;
        o.scrolls = -1;
        o.font = d2_State.named[D2G_FONT];
        d2_ZPush(i);
        if (i > d2_HighestObject) d2_HighestObject = i;
        return i;
    }
    return -1;
}

int32_t d2_AddShape(int32_t x, int32_t y, int32_t graphic) {
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count) return -1;
    int32_t n = d2_AllocObject();
    if (n < 0) return -1;
    D2Object& o = d2_Objects[n];
    // On failure the record still has graphic -1, so deleting it returns no reference that was
    // never taken.
    if (!takeGraphic(o, graphic)) {
        d2_DeleteObject(n);
        return -1;
    }
    o.x = x;
    o.y = y;
    o.clipX0 = shp_Clip.left;
    o.clipY0 = shp_Clip.top;
    o.clipX1 = shp_Clip.right;
    o.clipY1 = shp_Clip.bottom;
    o.drawState = 2;
    d2_AddRefcount(o.graphic);
    // For an animation, sub changes its meaning here from the shape number to the animation slot,
    // which d2_SetObjectPos and d2_DeleteObject then use.
    if (o.type == D2T_ANIM) o.sub = shp_AddAnimSlot(x, y, (PlyBank*)o.data, 0);
    return n;
}

int32_t d2_WinAddShape(int32_t x, int32_t y, int32_t graphic, int32_t window) {
    D2Window* w = usableWindow(window);
    if (!w || windowFull(w)) return -1;
    // Positions are given in window content and turned into screen positions: a window at x = 100
    // scrolled by 20 puts x = 5 at 85.
    int32_t n = d2_AddShape(w->x - w->scrollX + x, w->y - w->scrollY + y, graphic);
    if (n < 0) return -1;
    if (!d2_AttachToWindow(n, window)) {
        d2_DeleteObject(n);
        return -1;
    }
    return n;
}

int32_t d2_WinAddShapeFrame(int32_t x, int32_t y, int32_t graphic, int32_t window, int32_t scale) {
    D2Window* w = usableWindow(window);
    if (!w || windowFull(w)) return -1;
    // Just the vertical scroll offset is taken off here; x stays fixed to the window's left edge.
    int32_t n = d2_AddShape(w->x + x, w->y - w->scrollY + y, graphic);
    if (n < 0) return -1;
    if (!d2_AttachToWindow(n, window)) {
        d2_DeleteObject(n);
        return -1;
    }
    D2Object& o = d2_Objects[n];
    // Attaching has clipped the object to the window; this opens the clip to the whole screen
    // again, so it must come after the attach.
    setClipToScreen(o);
    d2_ScaleObject(n, scale);
    // The attach measured the unscaled height, so the bottom is raised again after scaling. With y
    // = 40, height 30 and scale 2, the attach gave 40 + 30 + 4 = 74 and this gives 100.
    raiseContent(w, y + o.h);
    return n;
}

int32_t d2_AddTextButton(int32_t x, int32_t y, int32_t graphic, const char* text) {
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count) return -1;
    int32_t n = d2_AllocObject();
    if (n < 0) return -1;
    D2Object& o = d2_Objects[n];
    void* data = nullptr;
    int used = -1;
    d2_ResolveGraphic(graphic, &data, &used);
    if (used < 0) {
        d2_DeleteObject(n);
        return -1;
    }
    o.graphic = used;
    o.data = data;
    // The type is set here and not taken from the graphic's entry, which is why takeGraphic is not
    // used.
    o.type = D2T_TEXTBUTTON;
    o.button = 1;
    o.style = D2S_LIGHT | D2S_LIGHTTEST;
    o.x = x;
    o.y = y;
    o.h = d2_State.entries[used].height;
    o.drawState = 2;
    setClipToScreen(o);
    d2_AddRefcount(o.graphic);
    // The width comes from the text and the shapes in the bank, so type and data must be set
    // before this call.
    d2_SetButtonText(n, text);
    return n;
}

int32_t d2_WinAddTextButton(int32_t x, int32_t y, int32_t graphic, const char* text, int32_t window) {
    D2Window* w = usableWindow(window);
    if (!w) return -1;
    // Scroll offsets are not applied: the button is placed from the window's corner however far
    // the content has scrolled.
    int32_t n = d2_AddTextButton(w->x + x, w->y + y, graphic, text);
    if (n < 0) return -1;
    // A full window keeps no button outside it.
    if (!d2_AttachToWindow(n, window)) {
        d2_DeleteObject(n);
        return -1;
    }
    return n;
}

int32_t d2_WinAddText(int32_t x, int32_t y, const char* text, int32_t window) {
    D2Window* w = usableWindow(window);
    if (!w || windowFull(w)) return -1;
    // Uses the window's own font, which d2_SetObjectFont on the window object sets.
    int32_t n = makeText(w->x + x, w->y - w->scrollY + y, text, w->font);
    if (n < 0) return -1;
    D2Object& o = d2_Objects[n];
    clipToWindow(o, *w);
    o.window = w;
    D2Object* wo = d2_Obj(w->object);
    o.form = wo ? wo->form : nullptr;
    if (wo) o.hidden = wo->hidden;
    // Does the work of d2_AttachToWindow by hand, with the bottom taken straight from the content
    // position y and without the 4 extra units the attach adds.
    raiseContent(w, y + o.h);
    d2_InsertZOrder(n, window);
    appendToWindow(w, n);
    return n;
}

int32_t d2_AddTextAt(int32_t x, int32_t y, const char* text) {
    return makeText(x, y, text, d2_State.named[D2G_FONT]);
}

int32_t d2_AddBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels) {
    return makeBitmap(x, y, w, h, pixels);
}

int32_t d2_WinAddBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t window) {
    D2Window* win = usableWindow(window);
    if (!win || windowFull(win)) return -1;
    int32_t n = makeBitmap(win->x - win->scrollX + x, win->y - win->scrollY + y, w, h, pixels);
    if (n < 0) return -1;
    if (!d2_AttachToWindow(n, window)) {
        d2_DeleteObject(n);
        return -1;
    }
    return n;
}

// Returns 0 and changes nothing on the object when the window is full, leaving the caller to
// delete it. Otherwise the object takes over the window's form, clip and hidden state. It keeps
// its screen position, so the caller must have placed it already.
int d2_AttachToWindow(int32_t object, int32_t window) {
    D2Object* o = d2_Obj(object);
    D2Window* w = d2_Win(window);
    if (!o || !o->inUse || !w) return 0;
    if (windowFull(w)) return 0;
    d2_InsertZOrder(object, window);
    o->window = w;
    D2Object* wo = d2_Obj(w->object);
    o->form = wo ? wo->form : nullptr;
    clipToWindow(*o, *w);
    if (wo) o->hidden = wo->hidden;
    // The bottom in the window's content, which scrolls by the offset.
    raiseContent(w, o->y + o->h - w->y + w->scrollY + 4);
    appendToWindow(w, object);
    return 1;
}

void d2_SetObjectGraphic(int32_t object, int32_t graphic) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse || !d2_State.entries || graphic < 0 || graphic >= d2_State.count) return;
    // The old reference goes back while o->graphic still names the old entry.
    dropGraphic(*o);
    int32_t type = o->type;
    void* data = nullptr;
    int used = -1;
    d2_ResolveGraphic(graphic, &data, &used);
    if (used < 0) {
        // The old reference is already returned; -1 keeps d2_DeleteObject from returning it a
        // second time.
        o->graphic = -1;
        return;
    }
    o->graphic = used;
    o->data = data;
    o->sub = d2_State.shapeIndex;
    o->w = d2_State.entries[used].width;
    o->h = d2_State.entries[used].height;
    setClipToScreen(*o);
    // The object keeps its type even if the new graphic's entry has another, so the type decides
    // about the reference just as in dropGraphic.
    if (type < 64) d2_AddRefcount(used);
}

void d2_SetObjectPos(int32_t x, int32_t y, int32_t object) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    // The step is worked out before x and y are overwritten, because a window's content is moved
    // by the same distance.
    int32_t dx = x - o->x, dy = y - o->y;
    o->x = x;
    o->y = y;
    if (o->type == D2T_WINDOW) {
        D2Window* w = d2_Win(o->sub);
        o->clipX0 = x;
        o->clipY0 = y;
        o->clipX1 = x + o->w;
        o->clipY1 = y + o->h;
        if (w) {
            w->x = x;
            w->y = y;
            moveWindowContent(w, dx, dy);
        }
        return;
    }
    setClipToScreen(*o);
    if (o->window) {
        const D2Window& w = *o->window;
        // The clip becomes the overlap of screen and window: on a screen 640 wide, a window from
        // 600 to 700 leaves 600 to 640.
        if (o->clipX0 < w.x) o->clipX0 = w.x;
        if (o->clipY0 < w.y) o->clipY0 = w.y;
        if (o->clipX1 > w.x + w.w) o->clipX1 = w.x + w.w;
        if (o->clipY1 > w.y + w.h) o->clipY1 = w.y + w.h;
    }
    if (o->type == D2T_ANIM && o->sub >= 0 && o->sub < SHP_ANIM_SLOTS) {
        // The animation slot keeps a position of its own, in 16 bits, and would stay behind
        // without this.
        shp_AnimSlots[o->sub].x = (int16_t)x;
        shp_AnimSlots[o->sub].y = (int16_t)y;
    }
}

namespace {
void moveWindowContent(D2Window* win, int32_t dx, int32_t dy) {
    for (int32_t i = 0; i < win->objectCount; i++) {
        D2Object* c = d2_Obj(win->objects[i]);
        if (c && c->inUse) d2_SetObjectPos(c->x + dx, c->y + dy, c->number);
    }
}
} // namespace

void d2_CenterObjectX(int32_t object) {
    D2Object* o = d2_Obj(object);
    // Objects without the centred flag stay where they are, so the flag must be set before the
    // call.
    if (!o || !o->inUse || !o->centred) return;
    int32_t left = 0, width = d2_State.screenWidth;
    if (o->window) {
        left = o->window->x;
        width = o->window->w;
    }
    // In a window at x = 100 of width 300, an object 80 wide goes to 100 + (300 - 80) / 2 = 210.
    d2_SetObjectPos(left + (width - o->w) / 2, o->y, object);
}

// The width is stored even if the object is not centred; just the move depends on the flag.
void d2_CenterObject(int32_t object, int32_t width) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    o->w = width;
    d2_CenterObjectX(object);
}

void d2_ShowObject(int32_t object, int show) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    o->hidden = !show;
    if (o->type != D2T_WINDOW) return;
    D2Window* w = d2_Win(o->sub);
    if (!w) return;
    // The state is passed down to the whole content, through nested windows too. Showing a window
    // therefore also shows an object in it that was hidden on its own.
    for (int32_t i = 0; i < w->objectCount; i++) d2_ShowObject(w->objects[i], show);
}

void d2_EnableObject(int32_t object, int enable) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    o->disabled = !enable;
    o->grey = !enable;
}

// Factors above 1 enlarge and factors below -1 shrink: 2 turns a width of 10 into 20, -2 turns it
// into 5. The values -1, 0 and 1 leave the size alone. The factor works on the current size, so
// repeated calls add up.
void d2_ScaleObject(int32_t object, int32_t factor) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    if (o->type != D2T_PICTURE && o->type != D2T_BANKPIC && o->type != D2T_BUTTON) return;
    o->scale = factor;
    if (factor > 1) {
        o->w *= factor;
        o->h *= factor;
    } else if (factor < -1) {
        o->w /= -factor;
        o->h /= -factor;
    }
}

void d2_SetText(int32_t object, const char* text) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse || !o->text) return;
    copyText(o->text, 257, text);
    // Centred and right-aligned texts keep their width. Others take the measured width, without
    // the 96 that makeText adds.
    if (!o->centred && !o->rightAligned) o->w = d2_TextWidth(o->text, o->font);
}

void d2_SetButtonText(int32_t object, const char* text) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    copyText(o->label, sizeof o->label, text);
    if (o->type == D2T_TEXTBUTTON) {
        PlyBank* bank = (PlyBank*)o->data;
        PlyShape* a = plyshp_GetShape(bank, 0);
        PlyShape* b = plyshp_GetShape(bank, 1);
        // The text sits between shapes 0 and 1 of the bank: a text of 50 with ends of 8 each gives
        // 50 + 8 + 8 + 4 = 70.
        o->w = d2_TextWidth(o->label, d2_State.named[D2G_FONT]) + (a ? a->width : 0) + (b ? b->width : 0) + 4;
    } else if (o->type == D2T_PICTURE || o->type == D2T_BANKPIC || o->type == D2T_BUTTON) {
        int32_t pic = o->picW > 0 ? o->picW : 24;
        // A centred label does not widen the picture; otherwise the label and a gap of 6 are
        // added. 24 stands in when no picture width is known.
        o->w = o->centred ? pic : d2_TextWidth(o->label, o->font) + 6 + pic;
    }
}

void d2_SetTooltip(int32_t object, const char* text) {
    D2Object* o = d2_Obj(object);
    if (o && o->inUse) copyText(o->caption, sizeof o->caption, text);
}

// Packs the lines into one string with a bar after each: "ab" and "c" become "ab|c|". Pass exactly
// count pointers to char; null gives an empty line. A bar inside a line would split it in two for
// d2_GetObjectLine.
void d2_SetObjectLines(int32_t object, int count, ...) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    char list[sizeof o->names] = {0};
    size_t used = 0;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; i++) {
        const char* t = va_arg(ap, const char*);
        if (!t) t = "";
        size_t n = std::strlen(t);
        // Room is kept for the bar and the terminator. The first line that does not fit ends the
        // list, even if a later one were short enough.
        if (used + n + 1 >= sizeof list) break;
        std::memcpy(list + used, t, n);
        used += n;
        list[used++] = '|';
    }
    va_end(ap);
    list[used] = 0;
    std::memcpy(o->names, list, sizeof list);
}

// Skips n bars and copies up to the next one: from "ab|c|", n = 1 gives "c" and n = 2 finds
// nothing. When there is no such line, out is left untouched, so the caller should preset it. It
// needs up to 227 bytes.
void d2_GetObjectLine(int32_t object, int n, char* out) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse || !out || n < 0) return;
    const char* p = o->names;
    for (int i = 0; i < n; i++) {
        p = std::strchr(p, '|');
        if (!p) return;
        p++;
    }
    const char* end = std::strchr(p, '|');
    if (!end) return;
    std::memcpy(out, p, (size_t)(end - p));
    out[end - p] = 0;
}

void d2_SetObjectData(int32_t object, uint32_t value) {
    D2Object* o = d2_Obj(object);
    if (o && o->inUse) o->sliderFlags = value;
}

void d2_SetObjectLink(int32_t object, int32_t kind, int32_t index) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    o->linkKind = kind;
    o->linkIndex = kind == D2L_NONE ? 0 : index;
}

void d2_SetObjectFont(int32_t object, int32_t font) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    o->font = font;
    if (o->type == D2T_WINDOW) {
        // The window's font is used for texts added afterwards; texts already there keep theirs.
        if (D2Window* w = d2_Win(o->sub)) w->font = font;
    }
}

// Reads the size from the bank, so scaling does not show in it. Returns 1 with a size of 0 by 0
// when the picture data is missing; either pointer may be null.
int d2_GetObjectGraphicSize(int32_t object, int32_t* w, int32_t* h) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return 0;
    if (o->type != D2T_PICTURE && o->type != D2T_BANKPIC && o->type != D2T_BUTTON) return 0;
    PlyBank* bank = (PlyBank*)o->data;
    int32_t pw = 0, ph = 0;
    if (o->type == D2T_PICTURE) {
        pw = bank ? bank->maxWidth : 0;
        ph = bank ? bank->maxHeight : 0;
    } else if (PlyShape* s = plyshp_GetShape(bank, o->sub)) {
        pw = s->width;
        ph = s->height;
    }
    if (w) *w = pw;
    if (h) *h = ph;
    return 1;
}

void d2_DeleteObject(int32_t object) {
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse) return;
    // What the type owns is released first, while the record still says what it is and where its
    // resources are; the record is cleared at the end.
    switch (o->type) {
    case D2T_ANIM: shp_ClearAnimSlot(o->sub); break;
    case D2T_TEXTBUTTON:
        if (o->window) o->window->alignedButtons = 0;
        break;
    case D2T_WINDOW: d2_FreeWindow(o->sub); break;
    case D2T_INPUT: d2_FreeInputIcon(o); break;
    case D2T_TEXT:
    case D2T_TEXTITEM:
        m_free(o->text);
        o->text = nullptr;
        break;
    case D2T_BITMAP:
        gfx_FreeSurface(o->surface);
        o->surface = nullptr;
        break;
    default: break;
    }
    dropGraphic(*o);
    if (o->window) d2_WinRemoveObject(o->window, object);
    d2_ZRemove(object);
    // Steps down by one without searching for the next object in use. The number stays an upper
    // limit: after deleting 4 and then 5 it is 4, though 4 is free.
    if (object == d2_HighestObject) d2_HighestObject--;
    if (d2_HoveredObject == object) d2_HoveredObject = -1;
    if (d2_ObjectUnderMouse == object) d2_ObjectUnderMouse = -1;
    if (d2_PendingHint == object) d2_PendingHint = -1;
    // Clearing the record also clears inUse, which frees the number for d2_AllocObject.
    std::memset(o, 0, sizeof *o);
    o->number = object;
}

void d2_RemoveObject(int32_t object) { d2_DeleteObject(object); }

namespace {

bool windowObjectHolds(const D2Object& o, int32_t x, int32_t y) {
    return o.inUse && o.type == D2T_WINDOW && inRect(o, x, y) && !d2_OnTextureForm(&o) && y >= o.clipY0 &&
           y <= o.clipY1 && !o.disabled && !o.hidden;
}

} // namespace

// Returns the window's number, not that of its object, and stores it in d2_WindowUnderMouse.
// Higher z-order slots win; hidden and disabled windows are passed over.
int32_t d2_WindowAt(int32_t x, int32_t y) {
    d2_WindowUnderMouse = -1;
    if (!d2_ZOrder || !d2_Objects) return -1;
    for (int32_t s = D2_OBJECTS - 1; s >= 0; s--) {
        const D2Object* o = d2_Obj(d2_ZOrder[s]);
        if (o && windowObjectHolds(*o, x, y)) {
            d2_WindowUnderMouse = o->sub;
            return o->sub;
        }
    }
    return -1;
}

int32_t d2_HitTest(int32_t x, int32_t y) {
    d2_WindowAt(x, y);
    d2_ScrollTarget = -1;
    d2_ObjectUnderMouse = -1;
    d2_HoveredObject = -1;
    if (!d2_ZOrder || !d2_Objects) return -1;
    for (int32_t s = D2_OBJECTS - 1; s >= 0; s--) {
        const D2Object* o = d2_Obj(d2_ZOrder[s]);
        if (!o || !windowObjectHolds(*o, x, y)) continue;
        const D2Window* w = d2_Win(o->sub);
        // Windows that do not scroll by lines are looked through, so the scroll target can lie
        // beneath the window found by d2_WindowAt.
        if (w && w->lineStep > 0) {
            d2_ScrollTarget = o->sub;
            break;
        }
    }
    for (int32_t s = D2_OBJECTS - 1; s >= 0; s--) {
        const D2Object* o = d2_Obj(d2_ZOrder[s]);
        if (!o || !o->inUse || !inRect(*o, x, y) || d2_OnTextureForm(o) || o->hidden) continue;
        int32_t cx0 = o->clipX0, cy0 = o->clipY0, cx1 = o->clipX1, cy1 = o->clipY1;
        if (o->window) {
            const D2Window& w = *o->window;
            // An object in a window is tested against the window's rectangle, cut by the window
            // object's clip, and not against its own clip.
            cx0 = w.x;
            cy0 = w.y;
            cx1 = w.x + w.w;
            cy1 = w.y + w.h;
            if (const D2Object* wo = d2_Obj(w.object)) {
                if (wo->clipX0 > cx0) cx0 = wo->clipX0;
                if (wo->clipY0 > cy0) cy0 = wo->clipY0;
                if (wo->clipX1 < cx1) cx1 = wo->clipX1;
                if (wo->clipY1 < cy1) cy1 = wo->clipY1;
            }
        }
        if (x < cx0 || x > cx1 || y < cy0 || y > cy1) continue;
        // Plain pictures and texts do not catch the mouse, so something beneath them can still be
        // hit.
        if (!o->hoverTarget && !o->toggle && o->type != D2T_INPUT && !o->button) continue;
        if (o->disabled) {
            // The topmost disabled object is remembered, but the search goes on, and an enabled
            // object further down replaces it.
            if (d2_ObjectUnderMouse < 0) d2_ObjectUnderMouse = o->number;
            continue;
        }
        d2_HoveredObject = o->number;
        d2_ObjectUnderMouse = o->number;
        if (o->window) d2_WindowUnderMouse = o->window->number;
        // Text buttons answer 1 or 2 by their style; other objects return their graphic number,
        // which is -1 for those without one. Use d2_HoveredObject to tell whether something was
        // hit.
        if (o->type == D2T_TEXTBUTTON) return (o->style & D2S_ANSWER1) ? 1 : 2;
        return o->graphic;
    }
    int32_t r = d2_HitTestFormTexture(x, y);
    if (r == -1) d2_HoveredObject = -1;
    return r;
}

