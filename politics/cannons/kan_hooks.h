// What the cannons' frame step asks of the ball flight, the town scene and its
// effects. Filled by the program's install; null without them: a ball in flight is
// lost, no building is hit and nothing is drawn or heard.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct KanFrameHooks {
    // The projectile step of a flight model (0 the first, else the second) on the
    // 104 flight bytes: 1 while flying.
    int (*step)(int model, uint8_t shot[104]);
    // The ball's scene object of a record's slot: shown (created when missing) at a
    // position, and removed.
    void (*showBall)(int record, int slot, const float pos[3]);
    void (*removeBall)(int record, int slot);
    // A building's box in the town scene; false without a scene object.
    bool (*buildingBox)(int32_t buildingId, float min[3], float max[3]);
    // Smoke and explosion at the point (larger with a hit) and the sound "Explosion"
    // at a building (-1 none).
    void (*explosion)(const float pos[3], bool hit, int32_t soundBuildingId);
    // msg_NotifyResidence16497 (building id, severity 0..2).
    void (*notifyHit)(int32_t buildingId, int severity);
};

inline KanFrameHooks kan_FrameHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot kan_FrameHooksSlots[] = {
    {"step"}, {"showBall"}, {"removeBall"}, {"buildingBox"}, {"explosion"}, {"notifyHit"},
};
static_assert(hook_Covers<KanFrameHooks>(kan_FrameHooksSlots));
