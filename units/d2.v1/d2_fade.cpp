// Fades over the screen, drawn as immediate textured quads.
#include "units/d2.v1/d2_fade.h"

#include "base/memory.h"
#include "base/timebase.h"
#include "units/d2.v1/d3_texref.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_textures.h"

namespace {

// Runs a fixed table of screen fades, each a texture drawn over a rectangle with an alpha worked
// out from the time base. d2_AddFade fills a slot and returns a handle, d2_UpdateFades steps and
// draws the occupied slots in slot order, and a finished fade marked FADE_REMOVE frees itself.
// Handles carry the slot's generation, so one kept too long finds nothing instead of a newer fade
// in the same slot.
FadeInfo* g_slot[D2_FADES];
int32_t g_gen[D2_FADES];

int slotOf(D2Fade f) {
    if (f <= 0) return -1;
    int slot = f & 31;
    if (!g_slot[slot] || g_gen[slot] != (f >> 5)) return -1;
    return slot;
}

} // namespace

D2Fade d2_AddFade(int32_t x, int32_t y, int32_t w, int32_t h, const char* texture, int32_t duration, uint32_t flags) {
    int slot = 0;
    while (slot < D2_FADES && g_slot[slot]) slot++;
    if (slot == D2_FADES) return 0;
    FadeInfo* f = (FadeInfo*)m_alloc_debug(sizeof(FadeInfo), "d2:fadeinfo");
    if (!f) return 0;
    f->x = x;
    f->y = y;
    f->width = w;
    f->height = h;
    f->duration = duration;
    f->flags = flags;
    f->texture = d3_GetTextureRef(texture, 0);
    // Both times start equal, so the first step measures its gap from the creation of the fade.
    f->start = f->lastStep = tb_RawCount.load();
    f->alpha = (flags & FADE_OUT) ? 1.0f : 0.0f;
    g_slot[slot] = f;
    // The generation keeps 26 bits, which with 5 slot bits leaves the handle positive, and it
    // skips 0, so no handle equals 0. The first fade in slot 3 gets (1 << 5) | 3 = 35.
    g_gen[slot] = (g_gen[slot] + 1) & 0x3FFFFFF;
    if (g_gen[slot] == 0) g_gen[slot] = 1;
    return (g_gen[slot] << 5) | slot;
}

void d2_RemoveFade(D2Fade fade) {
    int slot = slotOf(fade);
    if (slot < 0) return;
    FadeInfo* f = g_slot[slot];
    g_slot[slot] = nullptr;
    d3_ReleaseTextureRef(f->texture);
    m_free(f);
}

void d2_StepFade(D2Fade fade, GfxSurface*) {
    int slot = slotOf(fade);
    if (slot < 0) return;
    FadeInfo* f = g_slot[slot];
    uint32_t now = tb_RawCount.load();
    uint32_t elapsed = now - f->start;
    // After a gap of more than 3 counts this step reckons with only 3 of them: start 100, lastStep
    // 110 and now 150 give 13, not 50.
    if (now - f->lastStep > 3) elapsed = f->lastStep + 3 - f->start;
    float part = f->duration > 0 ? (float)elapsed / (float)f->duration : (elapsed > 0 ? 1.0f : 0.0f);
    float a = (f->flags & FADE_IN) ? part : 1.0f - part;
    if (!(a > 0.0f)) a = 0.0f;
    if (!(a < 1.0f)) a = 1.0f;
    f->alpha = a;
    if (f->texture && f->texture->texture)
        plyshp_DrawTextureNow(f->x, f->y, f->width, f->height, f->texture->texture, a);
    // FADE_DONE is set after drawing and tested in the next step, so the final alpha is drawn once
    // more before removal. The return is needed because the record is freed by then.
    if ((f->flags & FADE_DONE) && (f->flags & FADE_REMOVE)) {
        d2_RemoveFade(fade);
        return;
    }
    if (((f->flags & FADE_IN) && a >= 1.0f) || ((f->flags & FADE_OUT) && a <= 0.0f)) f->flags |= FADE_DONE;
    f->lastStep = now;
}

void d2_UpdateFades() {
    for (int i = 0; i < D2_FADES; i++)
        if (g_slot[i]) d2_StepFade((g_gen[i] << 5) | i, nullptr);
}

void d2_RemoveAllFades() {
    for (int i = 0; i < D2_FADES; i++)
        if (g_slot[i]) d2_RemoveFade((g_gen[i] << 5) | i);
}

// Ends fades early: those with FADE_REMOVE go at once, the others are only marked done and stay in
// the table until removed.
void d2_ExpireFades() {
    for (int i = 0; i < D2_FADES; i++) {
        if (!g_slot[i]) continue;
        if (g_slot[i]->flags & FADE_REMOVE) d2_RemoveFade((g_gen[i] << 5) | i);
        else g_slot[i]->flags |= FADE_DONE;
    }
}

const FadeInfo* d2_GetFade(D2Fade fade) {
    int slot = slotOf(fade);
    return slot < 0 ? nullptr : g_slot[slot];
}

int d2_CountFades() {
    int n = 0;
    for (FadeInfo* f : g_slot) n += f != nullptr;
    return n;
}
