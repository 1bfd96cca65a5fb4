// The eight participant slots of an action event: person identifiers, -1
// for a free slot. The event module says where an event keeps them.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct HeEvent;

constexpr int HE_PARTICIPANTS = 8;

// Filled by the event module when it starts; a null entry (or a null answer)
// means the event has no slots: adding and removing do nothing, the count is 0.
struct HeParticipantHooks {
    int32_t* (*slots)(HeEvent* event);
};
inline HeParticipantHooks he_ParticipantHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_ParticipantHooksSlots[] = {
    {"slots"},
};
static_assert(hook_Covers<HeParticipantHooks>(he_ParticipantHooksSlots));

// Adds the person's identifier to the first free slot unless a slot holds it
// already; with all eight taken nothing changes. 1 when the person is in a
// slot afterwards, 0 otherwise.
int he_AddParticipant(uint16_t person, HeEvent* event);
// Frees the first slot that holds the person's identifier; 1 when one did.
int he_RemoveParticipant(uint16_t person, HeEvent* event);
// The slots that are not -1.
int he_CountParticipants(HeEvent* event);

// The same on a slot array of eight.
int he_AddToSlots(int32_t* slots, int32_t id);
int he_RemoveFromSlots(int32_t* slots, int32_t id);
int he_CountSlots(const int32_t* slots);
