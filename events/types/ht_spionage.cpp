// The spying on a person (24). The owner plans the tour and keeps the spying until its
// end date; every machine holds the same record, so every machine finds the same
// witnesses of a crime. The spy's figure and his walk through the town are not made
// here: the spying runs without a spy and ends after its time.
#include "events/types/ht_spionage.h"

#include <cstring>

#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "world/cm_person.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"

namespace {

// The tour's steps: odd, so that a tour meets every table position.
constexpr int32_t kSteps[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
enum { kLongerSpying = 38, kBaseHours = 72 };

GameTime endDate(const HeEvent* e)
{
    GameTime t;
    std::memcpy(&t, e->data + HS_END_BYTE, sizeof t);
    return t;
}

void setEndDate(HeEvent* e, const GameTime& t)
{
    std::memcpy(e->data + HS_END_BYTE, &t, sizeof t);
}

// Another live spying of the same person on the same person.
bool twice(const HeEvent* e, int32_t spied)
{
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o != e && o->type == HE_SPIONAGE && o->serial != e->serial && o->personId == e->personId &&
            o->state != -1 && o->state != -2 && he_DataWord(o, HS_SPIED) == spied)
            return true;
    }
    return false;
}

}  // namespace

void he_AllocSpionage(HeEvent* e)
{
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    he_SetDataWord(e, HS_AGENT, -1);
    const int32_t spied = he_DataWord(e, HS_SPIED);
    if (!gm_GetSpieler(spied)) {
        e->state = -1;
        return;
    }
    {
        HtLocalDraws draws(e, 0);
        he_SetDataWord(e, HS_CURSOR, rnd_Int(256));
        he_SetDataWord(e, HS_STEP, kSteps[rnd_Int(16)]);
    }
    he_SetDataWord(e, HS_CURRENT, -1);
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 1);
    if (twice(e, spied)) {
        e->state = -1;
        return;
    }
    // Without a home named: the client's residence; without one the spying ends.
    if (!ht_Building(he_DataWord(e, HS_HOME))) {
        const GebaeudeInst* home = gm_Wohnung(gm_GetSpieler(e->personId));
        if (!home) {
            e->state = -1;
            return;
        }
        he_SetDataWord(e, HS_HOME, home->id);
    }
    // A peer's days are held to a year, so that the end date stays a date.
    int32_t days = he_DataWord(e, HS_EXTRA_DAYS);
    days = days < 0 ? 0 : days > 365 ? 365 : days;
    if (pol_PersonsHooks.privileg && (pol_PersonsHooks.privileg(kLongerSpying, e->personId) & 2))
        ++days;
    GameTime end = Jetzt;
    gm_AddTime(&end, days * 24 + kBaseHours, 0, 0);
    setEndDate(e, end);
    // No spy goes out: the spying waits for its end.
    e->runTime = end;
    e->state = 4;
}

void he_RunSpionage(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        const int32_t agent = he_DataWord(e, HS_AGENT);
        if (ht_Owns(e) && agent != -1 && gm_GetSpieler(agent))
            cm_RequestKillSpieler(agent, 1);
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    if (e->state == 4) {
        ht_AddMinutes(&e->runTime, 1);
        e->state = -1;
        return;
    }
    // The states of a spy on his tour: without one, the spying waits for its end.
    e->runTime = endDate(e);
    e->state = 4;
}
