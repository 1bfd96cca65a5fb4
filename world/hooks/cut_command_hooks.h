// What the cutscene and combat commands ask of the cutscene queue and the running
// combat. Filled by the cutscene module; null without it, and a command that needs a
// null entry fails alike on every machine. Cutscenes, decision records and fighters
// are 32-bit handles of that module, 0 = none.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

enum { CUT_REQUEST_BYTES = 276, CUT_DECISION_BYTES = 860, CUT_FIGHTER_ENTRY = 44, CUT_PARTICIPANTS = 16 };
// A fighter entry's order kinds (its second word): 0 none to 8.
enum { CUT_ORDER_KINDS = 9 };

struct CutCommandHooks {
    // The queue: cut_Add (a copy of the 276-byte request; 0 when the 96 slots are
    // taken), cut_FindCut, cut_Free, cut_AddParticipant / cut_RemoveParticipant.
    uint32_t (*add)(const uint8_t* request);
    uint32_t (*find)(int32_t id);
    void (*free)(int32_t id);
    bool (*addParticipant)(int32_t id, int32_t player);
    bool (*removeParticipant)(int32_t id, int32_t player);
    // The cutscene identifier counter.
    int32_t (*nextId)();
    void (*setNextId)(int32_t id);
    // Fields of a queued cutscene.
    int (*type)(uint32_t cut);
    int32_t (*participant)(uint32_t cut, int n);        // -1 none
    void (*setFlag80)(uint32_t cut, bool on);
    void (*setValue)(uint32_t cut, int32_t value);
    void (*setMaster)(uint32_t cut, int32_t player);
    int32_t (*masterOf)(uint32_t cut);                  // -1 none
    // The running cutscene's identifier (-1 none).
    int32_t (*runningId)();
    // The decision record of a participant (860 bytes, null none) and its sent flag.
    uint8_t* (*decision)(int32_t player);
    void (*clearSent)(uint8_t* decision);

    // The running combat's identifier (-1 none).
    int32_t (*combatId)();
    // kampf_GetFighterEntry: the 44-byte entry of a fighter in a decision record
    // (added in the first free slot; null when the table is full).
    uint8_t* (*fighterEntry)(uint8_t* decision, int32_t fighterId);
    // kampf_GetFighter (0 none) and its fields.
    uint32_t (*fighter)(int32_t id);
    bool (*fighterActive)(uint32_t fighter);
    // Damage shown above the fighter, life reduced, state set.
    void (*damage)(uint32_t fighter, int32_t damage, int32_t state);
    // The figure's pose and value (false: no figure), and setting them.
    bool (*pose)(uint32_t fighter, float position[3], float direction[3], int32_t* value);
    void (*setPosition)(uint32_t fighter, const float position[3]);
    void (*setDirection)(uint32_t fighter, const float direction[3]);
    void (*setValue2)(uint32_t fighter, int32_t value);
    int32_t (*fighterValue)(uint32_t fighter);
    // kampf_ExJubeln .. kampf_ExStatusText: action 1 to 7 with the 44-byte block.
    void (*action)(int action, const uint8_t* block);
};

inline CutCommandHooks cut_CommandHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot cut_CommandHooksSlots[] = {
    {"add"},
    {"find"},
    {"free"},
    {"addParticipant"},
    {"removeParticipant"},
    {"nextId"},
    {"setNextId"},
    {"type"},
    {"participant"},
    {"setFlag80"},
    {"setValue"},
    {"setMaster"},
    {"masterOf"},
    {"runningId"},
    {"decision"},
    {"clearSent"},
    {"combatId"},
    {"fighterEntry"},
    {"fighter"},
    {"fighterActive"},
    {"damage"},
    {"pose"},
    {"setPosition"},
    {"setDirection"},
    {"setValue2"},
    {"fighterValue"},
    {"action"},
};
static_assert(hook_Covers<CutCommandHooks>(cut_CommandHooksSlots));
