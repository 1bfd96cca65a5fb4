// What the action events ask of the script engine: effect and builder scripts loaded
// under a tag, run with integer arguments, found by tag and stopped. Null until the
// program binds it; without it no script runs and the events go on without.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct EvtEventHooks {
    // Loads a script file under a tag; its handle, -1 when it cannot be loaded.
    int32_t (*load)(const char* file, const char* tag);
    // Runs a loaded script with count integer arguments; 0 when it does not start.
    int (*run)(int32_t script, const int32_t* args, int count);
    // The script loaded under a tag, -1 none.
    int32_t (*find)(const char* tag);
    void (*stop)(int32_t script);
};

inline EvtEventHooks evt_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot evt_EventHooksSlots[] = {
    {"load"},
    {"run"},
    {"find"},
    {"stop"},
};
static_assert(hook_Covers<EvtEventHooks>(evt_EventHooksSlots));

// Loads and runs a script once; false when nothing ran.
inline bool evt_RunEventScript(const char* file, const char* tag, const int32_t* args, int count)
{
    if (!evt_EventHooks.load || !evt_EventHooks.run)
        return false;
    const int32_t s = evt_EventHooks.load(file, tag);
    return s != -1 && evt_EventHooks.run(s, args, count) != 0;
}
