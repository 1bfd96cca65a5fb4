// What the person model asks of the game screens: items carried, debt collection and
// the crime notice of a dead person. Filled by the screens (the item test by the model's
// own item table, world/ob_item_table.h); null without them (no item is held, nothing
// is collected, no notice, a worn-off item asks nothing of its machine).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct ObItemDef;
struct ObjektInst;
struct Spieler;

struct ScrPersonsHooks {
    // ob_HasItem: whether the person holds an active item of the prototype.
    bool (*hasItem)(const Spieler* person, int objektProt);
    // gm_CollectDebt (person id, index, amount, text): the amount collected.
    int32_t (*collectDebt)(int32_t personId, int index, int32_t amount, int textId);
    // msg_NotifyCharacter5959 (person id).
    void (*notifyCharacter5959)(int32_t personId);
    // ob_ItemWornOff: what an item that has just worn off asks of this machine (the
    // owner's note, commands 25 and 17); the expiry step has cleared it already.
    void (*itemWornOff)(const Spieler* person, const ObjektInst* item, const ObItemDef* row);
};

inline ScrPersonsHooks scr_PersonsHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot scr_PersonsHooksSlots[] = {
    {"hasItem"},
    {"collectDebt"},
    {"notifyCharacter5959"},
    {"itemWornOff"},
};
static_assert(hook_Covers<ScrPersonsHooks>(scr_PersonsHooksSlots));
