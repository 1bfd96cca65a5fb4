// Animation slots: a frame lasts two third-tick units while the interface
// draws faster than that; the bank's mode says what happens at the end.
#include "units/d2.v1/shp_anim.h"

#include <cstring>

#include "base/timebase.h"
#include "units/d2.v1/plyshp_quad.h"

// Plays shape animations from a fixed table in which a null bank marks a free slot.
// shp_AddAnimSlot claims the first free entry, shp_UpdateAnimSlots advances the frames by the time
// passed since the shared last tick, and shp_DrawAnimSlot draws the frame last chosen. The slots
// borrow their banks, so a bank must outlive the slots that point to it.
AnimSlot shp_AnimSlots[SHP_ANIM_SLOTS];

namespace {

uint32_t g_lastThird = 0;

bool valid(int slot) { return slot >= 0 && slot < SHP_ANIM_SLOTS; }

} // namespace

int shp_AddAnimSlot(int32_t x, int32_t y, PlyBank* bank, uint32_t flags) {
    if (!bank) return -1;
    for (int i = 0; i < SHP_ANIM_SLOTS; i++) {
        AnimSlot& s = shp_AnimSlots[i];
        if (s.bank) continue;
        std::memset(&s, 0, sizeof s);
        s.bank = bank;
        s.shadow = flags & 1;
        s.x = (int16_t)x;
        s.y = (int16_t)y;
        return i;
    }
    return -1;
}

void shp_ClearAnimSlot(int slot) {
    if (valid(slot)) std::memset(&shp_AnimSlots[slot], 0, sizeof(AnimSlot));
}

void shp_UpdateAnimSlots() {
    uint32_t now = tb_ThirdTick.load();
    // Unsigned subtraction stays right when the tick count wraps: 3 - 0xFFFFFFFF gives 4.
    uint32_t elapsed = now - g_lastThird;
    if (elapsed == 0) return;
    g_lastThird = now;
    if (elapsed > 255) elapsed = 255;
    for (AnimSlot& s : shp_AnimSlots) {
        if (!s.bank || s.stopped) continue;
        uint32_t acc = s.accumulator + elapsed;
        s.accumulator = (uint8_t)(acc > 255 ? 255 : acc);
        // One update moves a slot by one frame at most. Two updates of 1 tick make one step, and
        // so does a single gap of 7, whose surplus is dropped.
        if (s.accumulator <= 1) continue;
        s.counter += s.direction ? -1 : 1;
        s.accumulator = 0;
        int32_t count = s.bank->count;
        uint8_t mode = s.bank->animMode;
        if (s.counter >= count || s.counter < 0) {
            bool forward = s.counter >= count;
            if (mode == SHP_ANIM_LOOP) {
                // A backward loop re-enters at count - 2: with 5 frames the counter goes from -1
                // to 3.
                s.counter = forward ? 0 : (count >= 2 ? count - 2 : 0);
                s.shown = (uint16_t)s.counter;
            } else if (mode == SHP_ANIM_STOP) {
                s.stopped = 1;
                s.shown = 0;
            } else if (mode == SHP_ANIM_FREE) {
                std::memset(&s, 0, sizeof s);
                continue;
            } else {
                // Other modes hold the frame reached last.
                s.stopped = 1;
                s.counter = forward ? count - 1 : 0;
                s.shown = (uint16_t)(s.counter < 0 ? 0 : s.counter);
            }
        } else {
            s.shown = (uint16_t)s.counter;
        }
        if (count > 0 && s.shown > count - 1) s.shown = (uint16_t)(count - 1);
    }
}

void shp_DrawAnimSlot(int slot, GfxSurface* surface) {
    if (!valid(slot) || !shp_AnimSlots[slot].bank) return;
    const AnimSlot& s = shp_AnimSlots[slot];
    // The shadow goes first so that the shape covers it.
    if (s.shadow) shp_ShowShapeDark(s.x + 6, s.y + 6, surface, s.bank, s.shown);
    shp_ShowShape(s.x, s.y, surface, s.bank, s.shown);
}

void shp_ResetAnimSlots() {
    std::memset(shp_AnimSlots, 0, sizeof shp_AnimSlots);
    g_lastThird = tb_ThirdTick.load();
}
