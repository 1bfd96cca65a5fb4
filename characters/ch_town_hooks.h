// What the locations ask of the characters: visibility, the walk cell, animations
// ahead of use, meshes, the transport and the queued actions. Filled by the
// characters; null: the step is skipped. Characters are the handles of Spieler.hFigur
// (a cart's of ObjektInst.hFigur).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct ChTownHooks {
    void (*setVisible)(uint32_t character, int on);                 // ch_SetVisible
    void (*onWalkableCell)(uint32_t character);                     // ch_IsOnWalkableCell (0)
    void (*preloadAnimations)(uint32_t character, int count, const char* const* names);
    void (*inflateMeshes)(uint32_t character);                      // ch_InflateMeshes
    bool (*hasTextureSets)(uint32_t character);                     // main (and second) mesh have them
    void (*updateTransport)(uint32_t character);                    // ch_UpdateTransport (1)
    void (*removeActionsOf)(int universe);                          // ch_RemoveActionsOf
    // Where a character is: its universe, building and room identifiers (-1 none).
    bool (*where)(uint32_t character, int* universe, int32_t* building, int32_t* room);
    // The character's running script (-1 none) and setting it.
    int32_t (*scriptId)(uint32_t character);
    void (*setScriptId)(uint32_t character, int32_t id);
};

inline ChTownHooks ch_TownHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ch_TownHooksSlots[] = {
    {"setVisible"},
    {"onWalkableCell"},
    {"preloadAnimations"},
    {"inflateMeshes"},
    {"hasTextureSets"},
    {"updateTransport"},
    {"removeActionsOf"},
    {"where"},
    {"scriptId"},
    {"setScriptId"},
};
static_assert(hook_Covers<ChTownHooks>(ch_TownHooksSlots));
