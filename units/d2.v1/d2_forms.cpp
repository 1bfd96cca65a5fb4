// Forms: the 48 form records, the reader of ".form" files (versions 0 and
// 2) that makes their windows and objects, the placements, and forms drawn
// into textures with their hit test through the 3D pick.
#include "units/d2.v1/d2_forms.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objdraw.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_textures.h"

// Keeps a fixed table of forms, each a group of windows built from the records of one file, and
// moves, shows, draws and closes them as a unit. Loading takes a free record, makes the windows
// and their objects through the window layer, and stores the window numbers; later calls reach the
// windows through that list or through the form pointer set on the objects. A form made for
// textures also owns two work surfaces and two clean copies. Drawing copies clean to work and then
// adds windows and objects, while the hit test turns a picked texel back into form coordinates.
D2Form d2_Forms[D2_FORMS];
int32_t d2_CurrentForm = 0;
int32_t d2_TextureMouseX = 0, d2_TextureMouseY = 0;
char d2_TextureMouseName[64] = {0};

namespace {

// Both numbers arrive as long, so a format must print them with %ld; a format that uses fewer of
// the arguments ignores the rest. Text over 299 characters is cut.
void logf(const char* fmt, const char* name, long a = 0, long b = 0) {
    char line[300];
    std::snprintf(line, sizeof line, fmt, name, a, b);
    err_Message(line);
}

// A name field of 64 bytes, always terminated.
void nameAt(const uint8_t* rec, uint32_t off, char out[64]) {
    // Copies 63 of the 64 bytes and writes the last one itself, so a field filled to its end is
    // still a valid string.
    std::memcpy(out, rec + off, 63);
    out[63] = 0;
}

int16_t i16(const uint8_t* rec, uint32_t off) { return (int16_t)by_GetU16(rec + off); }
int32_t i32(const uint8_t* rec, uint32_t off) { return (int32_t)by_GetU32(rec + off); }

// An empty name silently gives the default font. A name that is unknown, or that belongs to an
// entry of a type other than 7, gives the same font but logs the form.
int32_t fontByName(const char* name, const char* form) {
    int32_t base = d2_State.named[D2G_FONT];
    if (!name[0]) return base;
    int32_t f = d2_FindObject(name);
    if (f < 0 || d2_State.entries[f].type != 7) {
        logf("d2_LoadForm(): %s: unknown font, \"_FONT\" used", form);
        return base;
    }
    return f;
}

// Sets the back pointer to the form on the window's own object and on its contents. It has to run
// after the objects are made, since d2_ShowForm finds a form's objects by this pointer alone. The
// pointer stays valid because the records sit in a fixed array.
void linkWindowObjects(int32_t window, D2Form* form) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    if (D2Object* wo = d2_Obj(w->object)) wo->form = form;
    for (int32_t i = 0; i < w->objectCount; i++)
        if (D2Object* o = d2_Obj(w->objects[i]); o && o->inUse) o->form = form;
}

// Reads parallel arrays of 48 slots: x at 12, y at 108, type at 208, name at 400 and parameter at
// 3472. Each array ends where the next begins or before it, for example 400 + 48 * 64 = 3472, so
// count must not exceed D2_FORM_OBJECTS. An object whose graphic or label is not found is skipped
// without a message.
void makeObjects(const uint8_t* rec, bool v2, int32_t window, int count) {
    for (int k = 0; k < count; k++) {
        int32_t ox = i16(rec, 12 + 2 * k), oy = i16(rec, 108 + 2 * k);
        int32_t type = i32(rec, 208 + 4 * k);
        int32_t param = i32(rec, 3472 + 4 * k);
        char name[64];
        nameAt(rec, 400 + 64 * k, name);
        // Types below 64 are plain graphics looked up by name; the other kinds are compared one by
        // one, and an unknown type makes nothing.
        if (type < 64) {
            int32_t g = d2_FindObject(name);
            if (g < 0) continue;
            int32_t obj = d2_WinAddShape(ox, oy, g, window);
            D2Object* o = d2_Obj(obj);
            if (!o) continue;
            // Only the parameters 18 and 8 change the new object. Each sets one flag and clears
            // the other, so these two branches never leave both set.
            if (param == 18) {
                o->toggle = 1;
                o->button = 0;
            } else if (param == 8) {
                o->button = 1;
                o->toggle = 0;
            }
        } else if (type == D2T_INPUT) {
            // One parameter carries three bytes: 0x00140A03 passes 10 from bits 8 to 15, 20 from
            // bits 16 to 23, and 3 from the low byte.
            d2_WinOpenInputIconSized(ox, oy, (param >> 8) & 255, (param >> 16) & 255, (uint32_t)(param & 255), window);
        } else if (type == D2T_TEXT) {
            if (!name[0]) continue;
            int32_t label = txt_FindLabel(name);
            if (label < 0 || !txt_Text[label]) continue;
            int32_t obj = d2_WinAddText(ox, oy, txt_Text[label], window);
            // A text object keeps its label number in the graphic field, and that is the number
            // the texture hit test returns for it.
            if (D2Object* o = d2_Obj(obj)) o->graphic = label;
        } else if (type == D2T_SLIDER) {
            int32_t g = d2_FindObject(name);
            if (g < 0) continue;
            // Version 0 records carry no slider lengths.
            int32_t length = v2 ? rec[3868 + k] : 100;
            d2_WinAddSlider(ox, oy, length, 0, 100, g, (uint32_t)(param & 255), window);
        }
    }
}

// Moves the window's reference from the old tile to the new one, so that the old graphic can be
// evicted and the new one is held. An entry number outside the table leaves the tile as it was.
void setTile(D2Window* w, int32_t tile) {
    if (!w || tile < 0 || tile >= d2_State.count) return;
    if (w->tile >= 0) d2_SubRefcount(w->tile);
    w->tile = tile;
    d2_AddRefcount(tile);
}

void freeSurfaces(D2Form& f) {
    for (int i = 0; i < 2; i++) {
        gfx_FreeSurface(f.work[i]);
        gfx_FreeSurface(f.clean[i]);
        f.work[i] = f.clean[i] = nullptr;
    }
}

// Only wipes the record. Surfaces must be freed beforehand, as their pointers are lost here.
void clearForm(D2Form& f, int32_t n) {
    std::memset(&f, 0, sizeof f);
    f.number = n;
}

// A window lies directly on the screen when its own object names no containing window. A window
// number that finds nothing gives false.
bool topLevel(int32_t window) {
    D2Window* w = d2_Win(window);
    D2Object* o = w ? d2_Obj(w->object) : nullptr;
    return o && !o->window;
}

// Windows are moved through their object, not by writing x and y into the window record.
void moveWindow(int32_t window, int32_t x, int32_t y) {
    D2Window* w = d2_Win(window);
    if (w) d2_SetObjectPos(x, y, w->object);
}

} // namespace

void d2_ResetForms() {
    for (int i = 0; i < D2_FORMS; i++) clearForm(d2_Forms[i], i);
    d2_CurrentForm = 0;
}

void d2_FreeAllForms() {
    for (int i = 0; i < D2_FORMS; i++) {
        freeSurfaces(d2_Forms[i]);
        clearForm(d2_Forms[i], i);
    }
    d2_CurrentForm = 0;
}

// Number 0 and a form without windows both give null, even when the latter is in use. Code that
// must reach such an empty form has to test inUse itself, as d2_CloseForm does.
D2Form* d2_Form(int32_t form) {
    if (form < 1 || form >= D2_FORMS || !d2_Forms[form].windowCount) return nullptr;
    return &d2_Forms[form];
}

// Checks the whole size before it takes a form record. From there on nothing makes the load fail:
// a window that cannot be made is logged and left out, and the form number is still returned, even
// for a count of zero.
int32_t d2_LoadFormBytes(int32_t x, int32_t y, const char* name, const uint8_t* bytes, long size) {
    if (!name) name = "";
    if (!bytes || size < 4) {
        logf("d2_LoadForm(): %s: file too short", name);
        return -1;
    }
    // Version 2 has an 8 byte header with the count at offset 4; version 0 has just the count at
    // offset 0. In version 0 the tested byte is the top byte of that count, which is zero for any
    // count up to 96, so the two cannot be confused there.
    bool v2 = bytes[3] == '2';
    long base = v2 ? 8 : 4;
    long recSize = v2 ? D2_FORM_V2_RECORD : D2_FORM_V0_RECORD;
    if (size < base) {
        logf("d2_LoadForm(): %s: file too short", name);
        return -1;
    }
    int32_t count = (int32_t)by_GetU32(bytes + base - 4);
    if (count < 0) {
        logf("d2_LoadForm(): %s: bad window count %ld", name, count);
        return -1;
    }
    if (count > D2_FORM_WINDOWS) {
        logf("d2_LoadForm(): %s: %ld windows, the first %ld read", name, count, D2_FORM_WINDOWS);
        count = D2_FORM_WINDOWS;
    }
    // Uses the count after clamping, so records past the limit need not be present. Three version
    // 2 windows need 8 + 3 * 4124 = 12380 bytes. Dividing the size avoids a product that might
    // overflow.
    if ((size - base) / recSize < count) {
        logf("d2_LoadForm(): %s: truncated (%ld bytes for %ld windows)", name, size, count);
        return -1;
    }
    int32_t n = -1;
    // The search starts at 1, which leaves 0 free to mean "the current form" in d2_SetForm. With
    // all 47 records taken the load returns -1.
    for (int32_t i = 1; i < D2_FORMS && n < 0; i++)
        if (d2_Forms[i].windowCount == 0 && !d2_Forms[i].inUse) n = i;
    if (n < 0) return -1;
    D2Form& form = d2_Forms[n];
    clearForm(form, n);
    // Marked in use at once, so that a form without windows keeps its number.
    form.inUse = 1;
    // Maps record positions to window numbers, because parents are named by record. form.windows
    // has no gaps: if the second of three records fails, it holds the first and third, and its
    // positions no longer match the file.
    int32_t made[D2_FORM_WINDOWS];
    for (int32_t i = 0; i < count; i++) {
        made[i] = -1;
        const uint8_t* rec = bytes + base + (long)i * recSize;
        int32_t wx = i16(rec, 0), wy = i16(rec, 2), ww = i16(rec, 4), wh = i16(rec, 6);
        uint32_t flags = (uint32_t)i32(rec, 8);
        int32_t parent = i32(rec, v2 ? 3792 : 3732);
        int32_t pw = -1;
        if (parent != 0) {
            // Parent numbers count from 1 and 0 means none. A parent must be an earlier record
            // that was really made, so a window can never be its own ancestor.
            if (parent >= 1 && parent <= i && made[parent - 1] >= 0) pw = made[parent - 1];
            else logf("d2_LoadForm(): %s: window %ld names parent %ld, made top-level", name, i + 1, parent);
        }
        int32_t win;
        if (pw >= 0) {
            D2Window* p = d2_Win(pw);
            // Records hold parent and child in the same coordinates, but a child window is made at
            // an offset from its parent: a parent at 100, 50 and a child at 130, 80 give 30, 30.
            win = d2_WinAddWindow(wx - p->x, wy - p->y, ww, wh, flags, pw);
        } else {
            win = d2_CreateWindow(wx, wy, ww, wh, flags);
        }
        if (win < 0) {
            logf("d2_LoadForm(): %s: window %ld could not be made", name, i + 1);
            continue;
        }
        made[i] = win;
        form.windows[form.windowCount] = win;
        D2Window* w = d2_Win(win);
        // Version 2 names its font, tile and border as text, which is why its parent field lies at
        // 3792 rather than 3732 and the margins follow at 3860.
        if (v2) {
            char text[64];
            nameAt(rec, 3916, text);
            if (text[0]) d2_SetBackgroundTexture(text, win);
            float alpha;
            uint32_t bits = by_GetU32(rec + 3980);
            std::memcpy(&alpha, &bits, 4);
            // Written as a negated range test so that a NaN also ends up as 0; comparing for "less
            // than 0 or greater than 1" would let it through.
            if (!(alpha >= 0.0f && alpha <= 1.0f)) alpha = 0.0f;
            // A translucent window without a usable alpha gets 0.65. Without that flag, 0 stays 0.
            w->backgroundAlpha = (flags & D2W_TRANSLUCENT) && alpha == 0.0f ? 0.65f : alpha;
            nameAt(rec, 3728, text);
            d2_SetObjectFont(w->object, fontByName(text, name));
            nameAt(rec, 3796, text);
            if (text[0]) setTile(w, d2_FindObject(text));
            w->marginLeft = i16(rec, 3860);
            w->marginRight = i16(rec, 3862);
            w->marginTop = i16(rec, 3864);
            w->marginBottom = i16(rec, 3866);
            if (flags & D2W_BORDER) {
                nameAt(rec, 3984, text);
                int32_t b = text[0] ? d2_FindObject(text) : -1;
                w->border = b >= 0 ? b : d2_State.named[D2G_WIN_BORDER];
            }
        }
        form.windowCount++;
        int32_t objects = i16(rec, 204);
        // The count comes from the file and drives reads from arrays of 48 slots, so it is held to
        // 0 to 48 before makeObjects sees it.
        if (objects < 0 || objects > D2_FORM_OBJECTS) {
            logf("d2_LoadForm(): %s: window %ld holds %ld objects, clamped", name, i + 1, objects);
            objects = objects < 0 ? 0 : D2_FORM_OBJECTS;
        }
        makeObjects(rec, v2, win, objects);
        char title[64];
        nameAt(rec, 3664, title);
        // The title keeps the label number, with -1 for a record that names none. The text itself
        // is copied into the window's own buffer and cut to fit.
        w->title = -1;
        if (title[0]) {
            int32_t label = txt_FindLabel(title);
            if (label >= 0 && txt_Text[label] && w->text) {
                std::strncpy(w->text, txt_Text[label], D2_WIN_TEXT - 1);
                w->text[D2_WIN_TEXT - 1] = 0;
            }
            w->title = label;
        }
        // Version 0 stores entry numbers instead of names. Font 0 means the default, and any other
        // number must be a type 7 entry; a tile of 0 or below means no tile.
        if (!v2) {
            w->marginLeft = i16(rec, 3740);
            w->marginRight = i16(rec, 3742);
            w->marginTop = i16(rec, 3744);
            w->marginBottom = i16(rec, 3746);
            int32_t font = i16(rec, 3728);
            if (font == 0) font = d2_State.named[D2G_FONT];
            else if (font < 0 || font >= d2_State.count || d2_State.entries[font].type != 7) {
                logf("d2_LoadForm(): %s: window %ld names no font, \"_FONT\" used", name, i + 1);
                font = d2_State.named[D2G_FONT];
            }
            d2_SetObjectFont(w->object, font);
            int32_t tile = i32(rec, 3736);
            if (tile > 0) setTile(w, tile);
        }
        linkWindowObjects(win, &form);
    }
    form.input = 1;
    form.shown = 1;
    form.number = n;
    d2_CurrentForm = n;
    std::snprintf(form.name, sizeof form.name, "%s", name);
    if (form.windowCount > 0) {
        D2Window* first = d2_Win(form.windows[0]);
        // A position of 0, 0 keeps the place from the file. Only the first window is moved, then
        // pulled left if it sticks out on the right: width 200 at x 700 on an 800 wide screen goes
        // to 600.
        if (x != 0 || y != 0) moveWindow(first->number, x, y);
        if (first->x + first->w > d2_State.screenWidth) moveWindow(first->number, d2_State.screenWidth - first->w, first->y);
    }
    return n;
}

// The limit of 100 characters keeps the path whole: with folder, ending and terminator it takes at
// most 112 of the 128 bytes.
int32_t d2_LoadForm(int32_t x, int32_t y, const char* name) {
    if (!name || std::strlen(name) > 100) return -1;
    char path[128];
    std::snprintf(path, sizeof path, "forms\\%s.form", name);
    VfsFile* f = vfs_Tfopen(path, "rb");
    if (!f) return -1;
    // Read up to the header and 96 records; a packed file gives no length
    // before it is read.
    long cap = 8 + (long)D2_FORM_WINDOWS * D2_FORM_V2_RECORD + 1;
    uint8_t* bytes = (uint8_t*)m_alloc_debug((size_t)cap, "d2:form");
    long got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the end, an error or
    // a full buffer. Whether enough arrived is decided by the size check in d2_LoadFormBytes.
    while (bytes && got < cap) {
        int r = vfs_fread(bytes + got, 1, (size_t)(cap - got), f);
        if (r <= 0) break;
        got += r;
    }
    vfs_fclose(f);
    if (!bytes) return -1;
    int32_t n = d2_LoadFormBytes(x, y, name, bytes, got);
    m_free(bytes);
    return n;
}

void d2_CloseForm(int32_t form) {
    if (form < 1 || form >= D2_FORMS || !d2_Forms[form].inUse) return;
    D2Form& f = d2_Forms[form];
    // Goes backwards because a parent is always made before its children; this way the children
    // are deleted while their parent still exists.
    for (int32_t i = f.windowCount - 1; i >= 0; i--) d2_DeleteWindow(f.windows[i]);
    freeSurfaces(f);
    clearForm(f, form);
}

// Form 0 keeps the current form, so several windows of one form can be selected in turn by n
// alone.
int d2_SetForm(int32_t form, int32_t n) {
    if (form != 0) d2_CurrentForm = form;
    D2Form* f = d2_CurrentForm >= 1 && d2_CurrentForm < D2_FORMS ? &d2_Forms[d2_CurrentForm] : nullptr;
    if (!f || n < 0 || n >= f->windowCount) {
        err_Message("d2_SetForm(): invalid win number");
        return 0;
    }
    d2_CurrentWindow = f->windows[n];
    return 1;
}

int32_t d2_GetFormWindow(int32_t form, int32_t n) {
    D2Form* f = d2_Form(form);
    if (!f || n < 0 || n >= f->windowCount) return -1;
    return f->windows[n];
}

// With form -1, w is a window number itself; otherwise it is a position within the form's window
// list.
int32_t d2_GetWinObject(int32_t form, int32_t w, int32_t n) {
    int32_t window = form == -1 ? w : d2_GetFormWindow(form, w);
    D2Window* win = d2_Win(window);
    if (!win || n < 0 || n >= win->objectCount) return -1;
    return win->objects[n];
}

void d2_ShowForm(int32_t form, int show) {
    D2Form* f = d2_Form(form);
    if (!f || !d2_Objects) return;
    // Scans the whole object table, which also reaches the windows' own objects. Objects are
    // matched by their form pointer, so one without it keeps its state.
    for (int32_t i = 0; i <= D2_LAST_OBJECT; i++)
        if (d2_Objects[i].inUse && d2_Objects[i].form == f) d2_Objects[i].hidden = !show;
    f->shown = show;
}

// Goes through each window's object list, then records the state in the form, which the texture
// hit test reads to skip forms with input off.
void d2_SetFormInput(int32_t form, int enable) {
    D2Form* f = d2_Form(form);
    if (!f) return;
    for (int32_t i = 0; i < f->windowCount; i++) {
        D2Window* w = d2_Win(f->windows[i]);
        for (int32_t k = 0; w && k < w->objectCount; k++) d2_EnableObject(w->objects[k], enable);
    }
    f->input = enable;
}

// Centres each top-level window by itself, so two of them end up over the same middle point.
// Windows inside others are left alone.
void d2_CenterForm(int32_t form) {
    D2Form* f = d2_Form(form);
    if (!f) return;
    for (int32_t i = 0; i < f->windowCount; i++) {
        D2Window* w = d2_Win(f->windows[i]);
        if (w && topLevel(w->number)) moveWindow(w->number, d2_State.centreX - w->w / 2, d2_State.centreY - w->h / 2);
    }
}

void d2_SetWindowPos(int32_t form, uint32_t flags) {
    D2Form* f = d2_Form(form);
    if (!f) return;
    for (int32_t i = 0; i < f->windowCount; i++)
        if (topLevel(f->windows[i])) d2_PlaceWindowAt(f->windows[i], flags);
}

// Bit 1 centres across and bit 2 centres down; a missing bit keeps that coordinate.
void d2_PlaceWindowAt(int32_t window, uint32_t flags) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    int32_t x = w->x, y = w->y;
    if (flags & 1) x = d2_State.centreX - w->w / 2;
    if (flags & 2) y = d2_State.centreY - w->h / 2;
    moveWindow(window, x, y);
}

void d2_SetFormPosition(int32_t form, uint32_t flags) {
    int32_t first = d2_GetFormWindow(form, 0);
    if (first >= 0) d2_PlaceWindow(first, flags);
}

// Fits a window laid out for an 800 wide screen to the real one without changing its size. Bit 1
// handles x and bit 2 handles y.
void d2_PlaceWindow(int32_t window, uint32_t flags) {
    D2Window* w = d2_Win(window);
    if (!w) return;
    float s = (float)d2_State.screenWidth / 800.0f;
    if (s <= 0.0f) return;
    int32_t x = w->x, y = w->y;
    // Shifts x by the distance between the two screen middles: at width 1600, s is 2 and the shift
    // is 800 - 400 = 400.
    if (flags & 1) x = x + d2_State.centreX - (int32_t)((float)d2_State.centreX / s);
    // Scales the window's middle line, not its top edge: y 200 and height 100 at s = 2 give 250 *
    // 2 - 50 = 450.
    if (flags & 2) y = (int32_t)((float)(y + w->h / 2) * s) - w->h / 2;
    if (x > d2_State.screenWidth - w->w) x = d2_State.screenWidth - w->w;
    if (y > d2_State.screenHeight - w->h) y = d2_State.screenHeight - w->h;
    moveWindow(window, x, y);
}

void d2_BringFormToFront(int32_t form) {
    D2Form* f = d2_Form(form);
    if (!f) return;
    for (int32_t i = 0; i < f->windowCount; i++) d2_BringWindowToFront(f->windows[i]);
}

// Loads a form for drawing into textures. Its objects are marked hidden, but the drawing and hit
// test for textures below do not look at that mark.
int32_t d2_LoadFormAt(int32_t x, int32_t y, const char* name) {
    int32_t n = d2_LoadForm(x, y, name);
    if (n < 0) return -1;
    D2Form& f = d2_Forms[n];
    for (int32_t i = 0; i < f.windowCount; i++) {
        D2Window* w = d2_Win(f.windows[i]);
        if (!w) continue;
        if (D2Object* wo = d2_Obj(w->object)) wo->hidden = 1;
        for (int32_t k = 0; k < w->objectCount; k++)
            if (D2Object* o = d2_Obj(w->objects[k])) o->hidden = 1;
    }
    f.onTextures = 1;
    for (int i = 0; i < 2; i++) {
        GfxSurface d{};
        d.width = d.height = D2_FORM_TEXTURE;
        d.bpp = 32;
        // A surface may fail to be made and the form number is still returned, so later users test
        // each pointer. The surfaces belong to the form and go when it is closed.
        f.work[i] = gfx_CreateSurface(&d, GFX_RENDERTARGET | GFX_INTERFACE);
        f.clean[i] = gfx_CreateSurface(&d, GFX_RENDERTARGET | GFX_INTERFACE);
    }
    return n;
}

// Returns whether the form is drawn into textures. Unless both names are given it changes nothing,
// so it can serve as a plain query.
int d2_SetFormBackground(int32_t form, const char* name1, const char* name2) {
    D2Form* f = d2_Form(form);
    if (!f || !f->onTextures) return 0;
    if (name1 && name2) {
        d2_FreeFormBackground(form);
        d2_LoadFormBackground(form, name1, name2);
        d2_DrawFormBackground(form);
    }
    return 1;
}

void d2_FreeFormBackground(int32_t form) {
    D2Form* f = d2_Form(form);
    if (!f) return;
    for (int i = 0; i < 2; i++) {
        // Puts the clean image back over whatever was drawn. Emptying the name below then takes
        // this texture out of the hit test.
        if (f->clean[i] && f->work[i]) gfx_Blit(0, 0, D2_FORM_TEXTURE, D2_FORM_TEXTURE, f->clean[i], 0, 0, f->work[i]);
        f->textures[i][0] = 0;
    }
}

void d2_LoadFormBackground(int32_t form, const char* name1, const char* name2) {
    D2Form* f = d2_Form(form);
    if (!f) return;
    const char* names[2] = {name1, name2};
    for (int i = 0; i < 2; i++) {
        // The name is kept even if no such texture is found, because the hit test looks it up
        // again each time.
        std::snprintf(f->textures[i], sizeof f->textures[i], "%s", names[i] ? names[i] : "");
        D3TextureEntry* t = f->textures[i][0] ? ts_FindTexture(f->textures[i]) : nullptr;
        // Each texture's image goes into its own clean copy, from its top.
        if (t && t->texture && f->clean[i])
            gfx_BlitFromTexture(0, 0, D2_FORM_TEXTURE, D2_FORM_TEXTURE, t->texture, 0, 0, f->clean[i]);
    }
}

// Treats the form as 256 wide and 512 high, split over two textures. Each half starts from its
// clean copy, so drawing again does not pile up on the last result.
void d2_DrawFormBackground(int32_t form) {
    D2Form* f = d2_Form(form);
    if (!f || !f->onTextures) return;
    for (int h = 0; h < 2; h++) {
        GfxSurface* work = f->work[h];
        if (!work || !(work->kind & GFX_RENDERTARGET)) {
            err_Message("Invalid form surface flags nicht da.... blah");
            return;
        }
        if (f->clean[h]) gfx_Blit(0, 0, D2_FORM_TEXTURE, D2_FORM_TEXTURE, f->clean[h], 0, 0, work);
        int32_t shift = D2_FORM_TEXTURE * h;
        int first = plyshp_QueueLength;
        ShpClip keep = shp_Clip;
        for (int32_t i = 0; i < f->windowCount; i++) {
            D2Window* w = d2_Win(f->windows[i]);
            if (!w) continue;
            d2_SetClip(0, 0, D2_FORM_TEXTURE, D2_FORM_TEXTURE);
            // The drawing code works from the stored position, so it is moved up for the second
            // half and put back at once: y 300 is drawn at 44 in texture 1.
            w->y -= shift;
            d2_DrawWindow(w->number, work);
            w->y += shift;
            for (int32_t k = 0; k < w->objectCount; k++) {
                D2Object* o = d2_Obj(w->objects[k]);
                if (!o || !o->inUse) continue;
                int t = o->type;
                // Text needs a positive drawState. Window objects are not in this list, as the
                // outer loop draws each window of the form in its own turn.
                bool drawn = t == D2T_PICTURE || t == D2T_ANIM || t == D2T_BANKPIC || t == D2T_BUTTON ||
                             t == D2T_INPUT || (t == D2T_TEXT && o->drawState > 0) || t == D2T_SLIDER;
                if (!drawn) continue;
                auto lim = [](int32_t v) { return v < 0 ? 0 : v > D2_FORM_TEXTURE ? D2_FORM_TEXTURE : v; };
                // Cuts the clip box to the texture. A box from row 240 to 280 becomes 240 to 256
                // in the first half and 0 to 24 in the second.
                d2_SetClip(lim(o->clipX0), lim(o->clipY0 - shift), lim(o->clipX1), lim(o->clipY1 - shift));
                o->y -= shift;
                d2_DrawObject(o, work);
                o->y += shift;
            }
        }
        shp_Clip = keep;
        // Draws only the quads queued since first into this surface, then cuts the queue back, so
        // that quads queued earlier by others stay waiting and these are not drawn twice.
        plyshp_Flush(first, gfx_RenderToSurface, work);
        plyshp_QueueLength = first;
    }
}

// The pick is called through a pointer, so another function can take its place; with null, no
// texture is ever hit.
D2TexturePick d2_TexturePick = d3_PickTexturePoint;

int d2_OnTextureForm(const D2Object* o) { return o && o->form && o->form->onTextures; }

// Tries the forms in number order and stops at the first texture picked. It returns 1 or 2 for a
// text button, the graphic field for other objects, and -1 for none. When no texture is picked,
// the hover and mouse values keep their old contents.
int32_t d2_HitTestFormTexture(int32_t x, int32_t y) {
    for (int32_t n = 1; n < D2_FORMS; n++) {
        D2Form& f = d2_Forms[n];
        if (!f.inUse || !f.onTextures || !f.input) continue;
        for (int t = 0; t < 2; t++) {
            if (!f.textures[t][0]) continue;
            D3TextureEntry* tex = ts_FindTexture(f.textures[t]);
            float u = 0, v = 0;
            if (!tex || !d2_TexturePick || !d2_TexturePick(x, y, nullptr, tex, &u, &v)) continue;
            float side = tex->size > 0 ? (float)tex->size : (float)D2_FORM_TEXTURE;
            // Texture 1 is the lower half, so its rows start at 256: u 0.5 and v 0.25 on a 256
            // texture give 128, 320, the same coordinates the objects use.
            int32_t tu = (int32_t)(u * side), tv = (int32_t)(v * side) + D2_FORM_TEXTURE * t;
            d2_TextureMouseX = tu;
            d2_TextureMouseY = tv;
            std::snprintf(d2_TextureMouseName, sizeof d2_TextureMouseName, "%s", f.textures[t]);
            // Later windows are tested first, so a child wins over its parent. Within a window the
            // first matching object wins, and both edges of its box count as inside.
            for (int32_t i = f.windowCount - 1; i >= 0; i--) {
                D2Window* w = d2_Win(f.windows[i]);
                for (int32_t k = 0; w && k < w->objectCount; k++) {
                    D2Object* o = d2_Obj(w->objects[k]);
                    if (!o || !o->inUse) continue;
                    if (tu < o->x || tu > o->x + o->w || tv < o->y || tv > o->y + o->h) continue;
                    // A window object only notes which window is under the mouse; the search goes
                    // on for an object inside it.
                    if (o->type == D2T_WINDOW) {
                        d2_WindowUnderMouse = o->sub;
                        continue;
                    }
                    d2_HoveredObject = o->number;
                    d2_ObjectUnderMouse = o->number;
                    d2_WindowUnderMouse = w->number;
                    if (o->type == D2T_TEXTBUTTON) return (o->style & D2S_ANSWER1) ? 1 : 2;
                    return o->graphic;
                }
            }
            d2_HoveredObject = -1;
            return -1;
        }
    }
    return -1;
}
