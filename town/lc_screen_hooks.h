// What the location handlers open of the game screens and the offices: the
// production, storage and transport screens, the staff books and the master letter. Filled by the program
// from the screens' and offices' own functions; a null entry opens nothing.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

struct LcScreenHooks {
    // trade_OpenTransportScreen.
    void (*transportScreen)(GebaeudeInst* building);
    // trade_TransportScreen with a mode word (2 sale, 4 purchase, 9 a market stall).
    int (*transportMode)(GebaeudeInst* building, int mode);
    // staff_PersonalBook and staff_SoeldnerBook with the book's dummy name.
    void (*personalBook)(GebaeudeInst* building, const char* dummy);
    void (*soeldnerBook)(GebaeudeInst* building, const char* dummy);
    // office_ShowMeisterbrief.
    void (*showMeisterbrief)(GebaeudeInst* building);
    // trade_ProductionScreen and trade_StorageScreen (with the room object list, null
    // for the building's whole tree).
    int (*productionScreen)(GebaeudeInst* building);
    int (*storageScreen)(GebaeudeInst* building, ObjektInst* rooms);
    // lc_Training: the training screen of a den's or a guard house's room.
    void (*training)(GebaeudeInst* building);
    // lc_Ausruestung: the equipment screen of a fighters' building.
    void (*ausruestung)(GebaeudeInst* building);
    // msg_NotifyChurch8374 (payer, church, price, the priest's share) and
    // msg_NotifyChurch8378 (confessor, church): the notes to a human priest.
    void (*notifyChurch8374)(int32_t payerId, int32_t churchId, int32_t price, int32_t share);
    void (*notifyChurch8378)(int32_t confessorId, int32_t churchId);
};
inline LcScreenHooks lc_ScreenHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot lc_ScreenHooksSlots[] = {
    {"transportScreen"},
    {"transportMode"},
    {"personalBook"},
    {"soeldnerBook"},
    {"showMeisterbrief"},
    {"productionScreen"},
    {"storageScreen"},
    {"training"},
    {"ausruestung"},
    {"notifyChurch8374"},
    {"notifyChurch8378"},
};
static_assert(hook_Covers<LcScreenHooks>(lc_ScreenHooksSlots));
