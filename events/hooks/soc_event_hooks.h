// What the town-society events ask of the layers above: which persons this machine
// computes and whether a computer church owner books a sermon (the computer
// characters), the notices and talent steps of the screens, and the marriage rules
// and graves of the privileges. Filled by those layers' installs; null without them:
// every person is computed here, no computer sermon is booked, no notice, no talent
// step, a marriage is possible after three visits, and nobody owns a grave.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

struct SocAiHooks {
    // ai_CanRunLocally and ai_CanRunLocallyForOwner.
    bool (*canRunLocally)(const Spieler* person);
    bool (*canRunLocallyForOwner)(const Spieler* person);
    // ai_ChoosePartner for a church's computer owner: true with the sermon's choices
    // and person filled.
    bool (*choosePartner)(const Spieler* owner, uint8_t* choiceA, uint8_t* choiceB, int32_t* personId);
};

inline SocAiHooks soc_AiHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot soc_AiHooksSlots[] = {
    {"canRunLocally"},
    {"canRunLocallyForOwner"},
    {"choosePartner"},
};
static_assert(hook_Covers<SocAiHooks>(soc_AiHooksSlots));

struct SocScreenHooks {
    // msg_NotifyService8385 (church owner, church, sermon's person).
    void (*notifyService)(int32_t ownerId, int32_t churchId, int32_t personId);
    // ch_RaiseTalent (person, talent 0..4).
    void (*raiseTalent)(int32_t personId, int talent);
};

inline SocScreenHooks soc_ScreenHooks{};
inline constexpr HookSlot soc_ScreenHooksSlots[] = {
    {"notifyService"},
    {"raiseTalent"},
};
static_assert(hook_Covers<SocScreenHooks>(soc_ScreenHooksSlots));

struct SocPolHooks {
    // priv_CheckMarriage (a, b): -1024..-1028 or 0/1; priv_CourtingChance (a, b): 2..15.
    int (*checkMarriage)(int32_t a, int32_t b);
    int (*courtingChance)(int32_t a, int32_t b);
    // gv_FindGrabOfBesitzer (person): the grave's identifier, -1 none.
    int32_t (*findGrabOfBesitzer)(int32_t personId);
};

inline SocPolHooks soc_PolHooks{};
inline constexpr HookSlot soc_PolHooksSlots[] = {
    {"checkMarriage"},
    {"courtingChance"},
    {"findGrabOfBesitzer"},
};
static_assert(hook_Covers<SocPolHooks>(soc_PolHooksSlots));
