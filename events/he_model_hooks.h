// What the game model asks of the action events. Filled by the event module; null
// without it. Events are 32-bit handles into the event pool, 0 = none.
#pragma once
#include <cstdint>

struct HeModelHooks {
    // An object is deleted while this event runs on it: when the event's flags have
    // bit 1, request its update with the value 255 and keep the request's slot.
    void (*endObjektAction)(uint32_t event);
};

inline HeModelHooks he_ModelHooks{};
