// What the game model asks of the action events. Filled by the event module; null
// without it. Events are 32-bit handles into the event pool, 0 = none.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct HeModelHooks {
    // An object is deleted while this event runs on it: when the event's flags have
    // bit 1, request its update with the value 255 and keep the request's slot.
    void (*endObjektAction)(uint32_t event);
    // The sum of the bonuses the person's running events of type 130 give
    // attribute n (the first bonus where the first attribute byte is n, else the
    // second where the second byte is n).
    float (*attributBonus)(int personIndex, int n);
    // Whether the person takes part in a running event of the type.
    bool (*nimmtTeil)(int personIndex, int type);
    // he_ExpirePersonEvents: an heir takes over a dead player (gm_InheritSpieler).
    void (*expirePersonEvents)(uint16_t personIndex);
    // he_ClearPersonEvents: the open events a leaving person takes part in end.
    void (*clearPersonEvents)(const struct Spieler* person);
};

inline HeModelHooks he_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_ModelHooksSlots[] = {
    {"endObjektAction"},
    {"attributBonus"},
    {"nimmtTeil"},
    {"expirePersonEvents"},
    {"clearPersonEvents"},
};
static_assert(hook_Covers<HeModelHooks>(he_ModelHooksSlots));
