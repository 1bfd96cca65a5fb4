// What the person model asks of the game screens: items carried, debt collection and
// the crime notice of a dead person. Filled by the screens; null without them (no item
// is held, nothing is collected, no notice).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

struct ScrPersonsHooks {
    // ob_HasItem: whether the person holds an active item of the prototype.
    bool (*hasItem)(const Spieler* person, int objektProt);
    // gm_CollectDebt (person id, index, amount, text): the amount collected.
    int32_t (*collectDebt)(int32_t personId, int index, int32_t amount, int textId);
    // msg_NotifyCharacter5959 (person id).
    void (*notifyCharacter5959)(int32_t personId);
};

inline ScrPersonsHooks scr_PersonsHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot scr_PersonsHooksSlots[] = {
    {"hasItem"},
    {"collectDebt"},
    {"notifyCharacter5959"},
};
static_assert(hook_Covers<ScrPersonsHooks>(scr_PersonsHooksSlots));
