// What the event icons ask of the 3D scene: universes, nodes by identity and name,
// height ranges and positions, and the turning icon object itself. Nodes are the
// 32-bit handles of the scene binding (GebaeudeInst.hNode); filled with it, null
// without it (no icons).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

// How an icon is made: the values are the event module's, their meaning the engine's.
struct D3IconLook {
    uint8_t setFlags3;          // low two bits of the third flag byte set
    uint8_t clearFlags1;        // top bit of the first flag byte cleared
    uint8_t clearFlags4;        // low bit of the fourth flag byte cleared
    int32_t renderSetting;      // the 32-bit setting behind the flag bytes
    uint32_t alpha;             // d3_SetInstanceAlpha
    int32_t colour[3];          // d3t_SetObjectColor
    int32_t animFlags[3];       // d3_CreateObjAnim flag record
    int32_t animMode;
    int32_t animTicks;          // first field of the animation record
    float animAngle;            // its angle field
};

struct D3EventHooks {
    int (*currentUniverse)();
    // Makes a universe current; the previous one.
    int (*selectUniverse)(int index);
    // d3_FindObject by identity in the current universe with a type mask.
    bool (*isLive)(uint32_t node, uint32_t typeMask);
    // A town object by name (0 none).
    uint32_t (*findByName)(const char* name);
    // World position; lowest and highest world y of the node's box (false: none).
    bool (*worldPosition)(uint32_t node, float out[3]);
    bool (*heightRange)(uint32_t node, float* lowest, float* highest);
    // The icon object named after its model at a world position (0 fails).
    uint32_t (*createIcon)(const char* model, const float position[3], const D3IconLook* look);
    void (*setPosition)(uint32_t node, const float position[3]);
    void (*removeNode)(uint32_t node);
    void (*show)(uint32_t node, int on);
};

inline D3EventHooks d3_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot d3_EventHooksSlots[] = {
    {"currentUniverse"},
    {"selectUniverse"},
    {"isLive"},
    {"findByName"},
    {"worldPosition"},
    {"heightRange"},
    {"createIcon"},
    {"setPosition"},
    {"removeNode"},
    {"show"},
};
static_assert(hook_Covers<D3EventHooks>(d3_EventHooksSlots));
