// What the session steps ask of the characters' owners: sending a figure home
// in the morning.
// Filled by the owners; null: nothing done.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct ChSessionHooks {
    // The building identifier where the person's figure stands, -1 outside or none.
    int32_t (*standsAt)(uint16_t personIndex);
    // Stops the figure's script, clears its actions and, for a place other than
    // -1, queues action 51 to it with the label "Beamed home".
    void (*sendHome)(uint16_t personIndex, int32_t buildingId);
};
inline ChSessionHooks ch_SessionHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ch_SessionHooksSlots[] = {
    {"standsAt"},
    {"sendHome"},
};
static_assert(hook_Covers<ChSessionHooks>(ch_SessionHooksSlots));
