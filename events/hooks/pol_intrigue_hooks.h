// What the politicians, candidates and the persons' hostile actions ask of the computer
// characters' finders, the offices, the crimes, the notices and the town view. Filled
// by the offices' install (and the town view's for the door test); null without them,
// each with its fallback stated here.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

struct PolIntrigueHooks {
    // amt_FindChrInRange: up to n person indexes that pass the filter words and the
    // favour window; the count. Fallback: 0 (nobody walks).
    int (*findChrInRange)(const Spieler* searcher, int n, const uint32_t* flags, int lo, int hi, uint16_t* out);
    // amt_FindBuilding (the events' amt_FindChrByType): 1 and a building identifier in
    // out for a random building passing the filters. Fallback: 0.
    int (*findBuilding)(const Spieler* searcher, int mode, uint32_t maskLow, uint32_t maskHigh, int lo, int hi,
                        int32_t* out);
    // amt_FindOffenesAmt: the highest open office type up to n with at most one
    // applicant, 0 none. Fallback: 0.
    int (*findOffenesAmt)(int n);
    // amt_CreateKandidat: the send slot of the candidate's creation, -1 refused.
    // Fallback: -1.
    int (*createKandidat)(int office);
    // amt_InitKandidat: equips the new candidate and lets him apply. Fallback: nothing.
    void (*initKandidat)(Spieler* candidate, int office);
    // gs_GetOffeneStraftaten: the open crimes of the person known to the holder (at
    // most 32 identifiers in list); the count. Fallback: 0.
    int (*offeneStraftaten)(int32_t personId, int32_t* list, int holderIndex);
    // amt_GetAemterOfSpieler with the council level of the office held: 1 and the level,
    // 0 when the person holds none; -1 when he holds one whose row is not found.
    // Fallback: 0.
    int (*amtLevel)(const Spieler* person, int* level);
    // amt_VerteileEinkommen: the relation between the person and every other holder of
    // an office of the level changes by the amount. Fallback: nothing.
    void (*verteileEinkommen)(const Spieler* person, int level, int32_t amount);
    // msg_NotifyPamphlet8381..8383. Fallback: nothing told.
    void (*notifyPamphlet8381)(int32_t author);
    void (*notifyPamphlet8382)(int32_t target);
    void (*notifyPamphlet8383)(int32_t target, int32_t author);
    // sv_IsAtDoor: the person's figure at the building's door or inside. Fallback: a
    // person without a figure is there, one with a figure only when not walking.
    bool (*isAtDoor)(const Spieler* person, const GebaeudeInst* building);
};

inline PolIntrigueHooks pol_IntrigueHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_IntrigueHooksSlots[] = {
    {"findChrInRange"},     {"findBuilding"},       {"findOffenesAmt"},     {"createKandidat"},
    {"initKandidat"},       {"offeneStraftaten"},   {"amtLevel"},           {"verteileEinkommen"},
    {"notifyPamphlet8381"}, {"notifyPamphlet8382"}, {"notifyPamphlet8383"}, {"isAtDoor"},
};
static_assert(hook_Covers<PolIntrigueHooks>(pol_IntrigueHooksSlots));
