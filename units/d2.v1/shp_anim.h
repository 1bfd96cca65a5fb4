// Animated shapes: 48 slots that step the frames of a textured bank by the
// time base's third ticks.
#pragma once
#include <cstdint>

struct PlyBank;
struct GfxSurface;

constexpr int SHP_ANIM_SLOTS = 48;

// Animation modes of a bank.
enum : uint8_t { SHP_ANIM_LOOP = 0, SHP_ANIM_STOP = 1, SHP_ANIM_FREE = 3 };

struct AnimSlot {
    PlyBank* bank;          // null: the slot is free
    int32_t counter;        // the frame being counted
    uint8_t stopped;        // counting has ended
    uint8_t accumulator;
    uint16_t shown;         // the frame drawn
    uint32_t shadow;
    uint8_t direction;      // 0 forward, 1 backward
    int16_t x, y;
};

extern AnimSlot shp_AnimSlots[SHP_ANIM_SLOTS];

int shp_AddAnimSlot(int32_t x, int32_t y, PlyBank* bank, uint32_t flags);
void shp_ClearAnimSlot(int slot);
void shp_UpdateAnimSlots();
void shp_DrawAnimSlot(int slot, GfxSurface* surface);
// Frees every slot and takes the third-tick count as the last update.
void shp_ResetAnimSlots();
