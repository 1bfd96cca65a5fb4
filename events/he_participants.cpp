// The participant slots of an action event, by person index: the person's
// identifier goes into the first free slot and out of the first that holds it.
#include "events/he_participants.h"

#include "world/gm_records.h"

namespace {

int32_t* slotsOf(HeEvent* event)
{
    return event && he_ParticipantHooks.slots ? he_ParticipantHooks.slots(event) : nullptr;
}

// The identifier of a person in use, -1 otherwise.
int32_t idOf(uint16_t person)
{
    if (person >= GM_MAX_SPIELER || SpielerTab[person].index == GM_NO_SPIELER)
        return -1;
    return SpielerTab[person].id;
}

}  // namespace

int he_AddToSlots(int32_t* slots, int32_t id)
{
    if (!slots || id == -1)
        return 0;
    int free = -1;
    for (int i = 0; i < HE_PARTICIPANTS; ++i) {
        if (slots[i] == id)
            return 1;
        if (slots[i] == -1 && free < 0)
            free = i;
    }
    if (free < 0)
        return 0;
    slots[free] = id;
    return 1;
}

int he_RemoveFromSlots(int32_t* slots, int32_t id)
{
    if (!slots || id == -1)
        return 0;
    for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (slots[i] == id) {
            slots[i] = -1;
            return 1;
        }
    return 0;
}

int he_CountSlots(const int32_t* slots)
{
    int n = 0;
    for (int i = 0; slots && i < HE_PARTICIPANTS; ++i)
        n += slots[i] != -1 ? 1 : 0;
    return n;
}

int he_AddParticipant(uint16_t person, HeEvent* event)
{
    return he_AddToSlots(slotsOf(event), idOf(person));
}

int he_RemoveParticipant(uint16_t person, HeEvent* event)
{
    return he_RemoveFromSlots(slotsOf(event), idOf(person));
}

int he_CountParticipants(HeEvent* event)
{
    return he_CountSlots(slotsOf(event));
}
