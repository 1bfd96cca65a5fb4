// The book of the book screens: its page forms on the book mesh's page-slot textures,
// the page turns with their animations, and the closing that gives every texture back.
#include "town/sv_book.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/error.h"
#include "base/input.h"
#include "base/memory.h"
#include "town/sv_frame_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3_tools/d3t_anim.h"
#include "units/d3_tools/d3t_motion.h"

namespace {

const char* const kBank = "objekte\\buecher.sbf";
const char* const kForward = "buch\\Buch_vorblaettern.baf";
const char* const kBackward = "buch\\Buch_zurueckblaettern.baf";
const char* const kForwardName = "Buch_vorblaettern";
const char* const kBackwardName = "Buch_zurueckblaettern";
constexpr int32_t kTurnFlags = 18;   // keep the last frame, stop at the end

void play(const char* name)
{
    if (sv_FrameHooks.playSample)
        sv_FrameHooks.playSample(kBank, name);
}

// The page-slot materials of the book's mesh, with the device textures they hold now.
void collectSwaps(SvBook* b)
{
    if (!b->object || !b->object->draw)
        return;
    // Looks through every level of detail, since each has its own materials for the page slots.
    for (D3MeshInstance& inst : b->object->draw->lod) {
        if (!inst.stock || !inst.textures)
            continue;
        for (int i = 0; i < inst.stock->materialCount; ++i) {
            D3TextureEntry* e = inst.textures[i];
            if (!e)
                continue;
            // Several materials can share one texture entry. Recording it once keeps its saved
            // texture the original.
            bool known = false;
            for (int k = 0; k < b->swapCount && !known; ++k)
                known = b->swaps[k].entry == e;
            for (int slot = 1; slot <= SV_BOOK_SLOTS && !known; ++slot)
                for (int half = 0; half < 2 && !known; ++half) {
                    char name[64];
                    sv_BookSlotName(slot, half, name, sizeof name);
                    if (strcasecmp(e->name, name) != 0)
                        continue;
                    // Set even when the table is full, which ends both searches for this entry.
                    known = true;
                    if (b->swapCount >= SV_BOOK_SWAPS) {
                        err_Message("sv_OpenBook(): too many page materials");
                        continue;
                    }
                    // The texture is ensured before it is saved, so that restoring puts back a
                    // loaded one.
                    ts_EnsureTexture(e);
                    b->swaps[b->swapCount++] = {e, e->texture, slot, half};
                }
        }
    }
}

// The table stays filled, so this can be repeated, and it is before every binding of pages.
void restoreTextures(SvBook* b)
{
    for (int k = 0; k < b->swapCount; ++k)
        b->swaps[k].entry->texture = b->swaps[k].before;
}

// Binds the pages first .. first + 3 to the slots 1 .. 4, the others to none; a
// bound page takes input, the others none.
void bindPages(SvBook* b, int first)
{
    // Each form copies its slot's own page picture, so every slot shows it again first.
    restoreTextures(b);
    for (int p = 0; p < b->count; ++p) {
        // With first = 2, pages 2 to 5 get slots 1 to 4, and every other page gets 0.
        const int slot = p >= first && p < first + SV_BOOK_SLOTS ? p - first + 1 : 0;
        b->slotOf[p] = slot;
        if (!slot) {
            d2_FreeFormBackground(b->pages[p]);
            d2_SetFormInput(b->pages[p], 0);
            continue;
        }
        char upper[64], lower[64];
        sv_BookSlotName(slot, 0, upper, sizeof upper);
        sv_BookSlotName(slot, 1, lower, sizeof lower);
        d2_SetFormBackground(b->pages[p], upper, lower);
        d2_SetFormInput(b->pages[p], 1);
    }
    // A second pass, because the first must finish reading the slots' own pictures before the
    // materials are switched to the forms' work textures. A form without such a texture leaves the
    // original in place.
    for (int p = 0; p < b->count; ++p) {
        const D2Form* f = d2_Form(b->pages[p]);
        if (!f || !b->slotOf[p])
            continue;
        for (int k = 0; k < b->swapCount; ++k)
            if (b->swaps[k].slot == b->slotOf[p] && f->work[b->swaps[k].half] && f->work[b->swaps[k].half]->texture)
                b->swaps[k].entry->texture = f->work[b->swaps[k].half]->texture;
    }
}

D3MeshInstance* instanceOf(SvBook* b)
{
    return b->object && b->object->draw ? &b->object->draw->lod[0] : nullptr;
}

// A finished turn keeps its last frame and stays in its slot, so the ended flag has to be tested
// as well.
bool running(const D3AnimSlot& s)
{
    return s.stream && (s.state & D3AS_ACTIVE) && !(s.playFlags & D3AF_ENDED);
}

// Closes the forms loaded so far and frees the book. The mesh must have its own textures back
// before this, since bound entries point at the forms' textures.
void freeBook(SvBook* b)
{
    for (int p = 0; p < b->count; ++p)
        if (b->pages[p] > 0)
            d2_CloseForm(b->pages[p]);
    m_free(b);
}

}  // namespace

// Half 0 is the upper and 1 the lower texture: slot 2, half 1 gives Buch_Seite2_unten_ns_nm.
// collectSwaps matches these names without regard to case.
void sv_BookSlotName(int slot, int half, char* out, int size)
{
    std::snprintf(out, size_t(size), half ? "Buch_Seite%i_unten_ns_nm" : "Buch_Seite%i_oben_ns_nm", slot);
}

SvBook* sv_OpenBook(const char* name, const char* replacement, int count, const char* const* forms)
{
    if (count < 1 || count > SV_BOOK_PAGES || !forms) {
        err_Message("sv_OpenBook(): a book needs 1 to 16 pages");
        return nullptr;
    }
    auto* b = static_cast<SvBook*>(m_alloc_debug(sizeof(SvBook), "f3_sv:OpenBook:b"));
    if (!b)
        return nullptr;
    D3SceneObject* found = name ? d3t_FindObjectByName(name, 1) : nullptr;
    if (!found) {
        m_free(b);
        return nullptr;
    }
    b->object = found;
    if (replacement) {
        // The replacement stands exactly where the found object stands, which is only hidden so
        // that closing can show it again.
        D3SceneObject* made = d3_CreateObject(found->parent, &found->position, &found->rotation, replacement);
        if (!made) {
            err_Message("sv_OpenBook(): no book mesh");
            m_free(b);
            return nullptr;
        }
        d3_ShowObject(found, 0);
        b->hidden = found;
        b->object = made;
    }
    b->next = b->prev = -1;
    b->current = 0;
    // Grows with each loaded form, so a failure halfway closes just the forms that exist.
    b->count = 0;
    for (int k = 0; k < count; ++k) {
        const int32_t form = forms[k] ? d2_LoadFormAt(0, 0, forms[k]) : -1;
        if (form < 1) {
            // Nothing of the book stays: forms, replacement and hidden object as before.
            err_Message("sv_OpenBook(): a page form is missing");
            if (b->hidden) {
                d3_RemoveObject(b->object);
                d3_ShowObject(b->hidden, 1);
            }
            freeBook(b);
            return nullptr;
        }
        b->pages[b->count++] = form;
    }
    // Must come before the first binding, which works through the table filled here.
    collectSwaps(b);
    bindPages(b, 0);
    for (int k = 0; k < b->count; ++k) {
        d2_DrawFormBackground(b->pages[k]);
        if (k >= 3)
            d2_SetFormInput(b->pages[k], 0);
    }
    if (d3d_StateCache.wBuffer) {
        d3d_SetZBufferMode(0);
        // Remembered so that closing switches the mode back only if it was changed here.
        b->zSwitched = 1;
    }
    play("Aufklappen_s");
    return b;
}

void sv_CloseBook(SvBook* b)
{
    if (!b)
        return;
    // Comes first, while the mesh and the page forms whose textures it uses still exist.
    restoreTextures(b);
    if (b->hidden) {
        d3t_DetachAllObjectAnims(b->object);
        d3_RemoveObject(b->object);
        d3_ShowObject(b->hidden, 1);
    } else if (b->object) {
        d3t_DetachAllObjectAnims(b->object);
    }
    for (int32_t arrow : {b->next, b->prev})
        if (arrow >= 0)
            d2_DeleteObject(arrow);
    if (b->zSwitched)
        d3d_SetZBufferMode(1);
    // The camera goes back only if sv_ViewBook moved it.
    if (b->viewed && d3_ActiveCamera) {
        const D3Vector at = {b->camera[0], b->camera[1], b->camera[2]};
        const D3Vector turn = {b->camera[3], b->camera[4], b->camera[5]};
        d3_SetPosition(d3_ActiveCamera, &at);
        d3_SetRotation(d3_ActiveCamera, &turn);
    }
    freeBook(b);
    play("Zuklappen_s");
}

void sv_BookPages(SvBook* b)
{
    if (!b)
        return;
    // Binding gives input to four pages, but only the two open ones may react.
    for (int p = 0; p < b->count; ++p)
        if (p != b->current && p != b->current + 1)
            d2_SetFormInput(b->pages[p], 0);
    if (in_Mouse.lclick && d2_ClickedObject) {
        if (b->prev >= 0 && d2_ClickedObject->number == b->prev)
            sv_BookPrev(b);
        else if (b->next >= 0 && d2_ClickedObject->number == b->next)
            sv_BookNext(b);
    }
    // Redraws one of the two open pages per call, in turn: with current = 4, pages 4 and 5
    // alternate. The check below covers a last page without a partner.
    b->redraw ^= 1;
    const int page = b->current + b->redraw;
    if (page < b->count)
        d2_DrawFormBackground(b->pages[page]);
}

int sv_TurnBookPage(SvBook* b, int step)
{
    if (!b || (step != 2 && step != -2))
        return 0;
    const bool back = step < 0;
    // With 5 pages, a turn from 2 to 4 is allowed and one from 4 to 6 refused.
    if (back ? b->current - 2 < 0 : b->current + 2 >= b->count)
        return 0;
    D3MeshInstance* inst = instanceOf(b);
    if (inst) {
        for (D3AnimSlot& s : inst->slots) {
            if (!s.stream)
                continue;
            char stream[64];
            // A copy, so the name does not depend on the stream that d3_StopAnim is about to stop.
            std::snprintf(stream, sizeof stream, "%s", s.stream->name);
            if (strcasecmp(stream, kForwardName) == 0) {
                if (back)
                    continue;
                if (running(s))
                    return 0;
                d3_StopAnim(inst, stream);
            } else if (strcasecmp(stream, kBackwardName) == 0) {
                // Turning back stops an earlier backward turn even while it runs; turning forward
                // waits until it has ended.
                if (!running(s) || back)
                    d3_StopAnim(inst, stream);
                else
                    return 0;
            }
        }
        // Refuses the turn while anything still moves the book, including a forward turn that was
        // passed over above when going back.
        for (const D3AnimSlot& s : inst->slots)
            if (running(s))
                return 0;
    }
    // Both directions bind the lower pair to slots 1 and 2 and the higher to 3 and 4: turning from
    // 2 to 4 and from 4 to 2 both bind pages 2 to 5.
    bindPages(b, back ? b->current - 2 : b->current);
    const bool animated = d3t_AttachObjectAnim(b->object, back ? kBackward : kForward, kTurnFlags) != 0;
    // The page changes even when the animation could not be attached.
    b->current += step;
    // The click that turned is seen once more and refused while the turn runs; without
    // an animation it would turn on to the book's end.
    if (animated)
        sv_BookKey(b);
    play("Umblaettern_s");
    return 1;
}

int sv_BookNext(SvBook* b)
{
    return sv_TurnBookPage(b, 2);
}

int sv_BookPrev(SvBook* b)
{
    return sv_TurnBookPage(b, -2);
}

void sv_BookKey(SvBook* b)
{
    if (!b || !in_Mouse.lclick)
        return;
    if (d2_ClickedGraphic == SV_BOOK_NEXT_GRAPHIC)
        sv_BookNext(b);
    else if (d2_ClickedGraphic == SV_BOOK_PREV_GRAPHIC)
        sv_BookPrev(b);
}

void sv_ViewBook(SvBook* b)
{
    D3SceneObject* cam = d3_ActiveCamera;
    // The viewed flag keeps a second call from saving the book view over the camera's original
    // place.
    if (!b || !b->object || !cam || b->viewed)
        return;
    // A camera motion still running would move the camera away again.
    d3t_EndCameraMotion();
    const float keep[6] = {cam->position.x, cam->position.y, cam->position.z,
                           cam->rotation.x, cam->rotation.y, cam->rotation.z};
    // Position first, then rotation, the order in which sv_CloseBook reads them back.
    std::memcpy(b->camera, keep, sizeof keep);
    b->viewed = 1;
    D3Vector at;
    d3_ParentToWorld(b->object, &b->object->position, &at);
    // Over the pages' middle (the cover's top), turned down by kPitch.
    constexpr float kPitch = 1.05f, kDistance = 150.0f, kPages = 33.0f;
    // The sine of 1.05 is about 0.87 and the cosine 0.50, so the eye stands about 33 + 130 = 163
    // above the book and 75 towards negative z.
    const D3Vector eye = {at.x, at.y + kPages + kDistance * std::sin(kPitch), at.z - kDistance * std::cos(kPitch)};
    const D3Vector turn = {-kPitch, 0.0f, 0.0f};
    d3_SetPosition(cam, &eye);
    d3_SetRotation(cam, &turn);
}

int sv_BookSlotOf(const SvBook* b, int page)
{
    // Gives 0 for a null book, a page out of range and a page that is not bound.
    return b && page >= 0 && page < b->count ? b->slotOf[page] : 0;
}
