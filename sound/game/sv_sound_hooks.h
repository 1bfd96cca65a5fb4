// What the game sound asks of the town view: the place shown, the market-place object,
// the person list's selection, the rain of the current weather and the shop scripts'
// contexts. Filled by the town view; null without it (menus, server, tests), each entry
// with the fallback stated beside it.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct D3SceneObject;
struct GebaeudeInst;
struct ObjektInst;

struct SvSoundHooks {
    // A player's town-view turn runs. Fallback: no (no music is chosen).
    bool (*townViewActive)();
    // The building whose interior is shown. Fallback: none.
    GebaeudeInst* (*building)();
    // The building site shown outdoors. Fallback: none.
    GebaeudeInst* (*site)();
    // The current room object. Fallback: none.
    ObjektInst* (*room)();
    // The 3D object of the town's market place. Fallback: none (no market murmur).
    D3SceneObject* (*marketObject)();
    // Whether the person of a table index is marked selected in the person list.
    // Fallback: nobody is.
    bool (*selected)(int index);
    // The rain intensity of the current weather, 0 without a rain record. Fallback: 0.
    int32_t (*rainIntensity)();
    // Whether a building runs its work script. Fallback: no.
    bool (*workScriptRuns)(const GebaeudeInst* building);
    // The shopkeeper (person table index) and the building of a shop script's context;
    // false when the context names none. Fallback: none.
    bool (*shopContext)(int32_t context, int* person, GebaeudeInst** building);
};

inline SvSoundHooks sv_SoundHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot sv_SoundHooksSlots[] = {
    {"townViewActive"},
    {"building"},
    {"site"},
    {"room"},
    {"marketObject"},
    {"selected"},
    {"rainIntensity"},
    {"workScriptRuns"},
    {"shopContext"},
};
static_assert(hook_Covers<SvSoundHooks>(sv_SoundHooksSlots));
