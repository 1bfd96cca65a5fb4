// What the cutscene services ask of the layers beside them: voices and music of the
// game's sound, the season and weather light and the detail view of the town's
// locations. Filled by the program spine; a null entry gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct SbBank;

struct CutServiceHooks {
    // A sample bank of the language folder. Fallback: none.
    SbBank* (*loadVoiceBank)(const char* name, int flags);
    // Releases a bank. Fallback: nothing, 0.
    int (*unloadBank)(SbBank* bank);
    // A voice sample; the play handle, 0 none. Fallback: 0.
    uint32_t (*playVoice)(int speaker, SbBank* bank, const char* entry, int variant);
    // A voice sample through the sound queue. Fallback: 0.
    uint32_t (*playVoiceQueued)(int speaker, SbBank* bank, const char* entry, int variant, uint32_t value);
    // Clears the sound queue and begins a special music passage (null: no new music).
    // Fallback: nothing.
    void (*beginMusic)(const char* file);
    // Ends the special music passage. Fallback: nothing.
    void (*endMusic)();
    // The location scenes' two season callbacks over every mesh of the current universe,
    // then the season's textures. Fallback: nothing.
    void (*applySeason)();
    // The weather light set (winter scenes). Fallback: nothing.
    void (*applyWeatherLight)();
    // The building's detail view for a room prototype. Fallback: nothing.
    void (*showDetails)(GebaeudeInst* building, int roomProt);
};

inline CutServiceHooks cut_ServiceHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot cut_ServiceHooksSlots[] = {
    {"loadVoiceBank"},
    {"unloadBank"},
    {"playVoice"},
    {"playVoiceQueued"},
    {"beginMusic"},
    {"endMusic"},
    {"applySeason"},
    {"applyWeatherLight"},
    {"showDetails"},
};
static_assert(hook_Covers<CutServiceHooks>(cut_ServiceHooksSlots));
