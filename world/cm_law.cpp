// Builders of the law, office, graveyard, alchemy, town and route commands.
#include "world/cm_law.h"

#include <cstring>
#include <initializer_list>

#include "base/random.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_route.h"

namespace {

// Copies n raw bytes to offset 16, where the payload begins. The bytes go out as given, so n has
// to match what the executor reads for this type and the caller's block must hold at least that
// many. A null block is answered with -1 before any record is built.
int block(int type, const uint8_t* bytes, int n)
{
    if (!bytes)
        return -1;
    cm_Command r = cm_Blank(type);
    std::memcpy(cm_Bytes(&r, 16), bytes, size_t(n));
    return cm_PutCommand(&r);
}

// Stores the values one after another from offset 16, four bytes each, so {crime, holder, value}
// lands at 16, 20 and 24. The order inside the braces is therefore the payload layout.
int values(int type, std::initializer_list<int32_t> v)
{
    cm_Command r = cm_Blank(type);
    int at = 16;
    for (int32_t x : v) {
        cm_SetI32(&r, at, x);
        at += 4;
    }
    return cm_PutCommand(&r);
}

}  // namespace

int cm_RequestAddStraftat(const uint8_t* record)
{
    if (!record)
        return -1;
    cm_Command r = cm_Blank(CM_ADD_STRAFTAT);
    // The copy has to come first: the id, state and seed set below overwrite the caller's bytes at
    // 16, 53 and 57.
    std::memcpy(cm_Bytes(&r, 16), record, GS_STRAFTAT_BYTES);
    // Without a hook the counter counts as 0, so the record gets id 1.
    int32_t counter = pol_CommandHooks.crimeCounter ? pol_CommandHooks.crimeCounter() : 0;
    cm_SetI32(&r, 16, counter + 1);
    cm_SetI32(&r, 53, 1);
    cm_SetI32(&r, 57, rnd_Draw());
    return cm_PutCommand(&r);
}

int cm_RequestVerjaehrung(int32_t crime, int32_t force)
{
    return values(CM_VERJAEHRUNG, {crime, force});
}

int cm_RequestAddBeweis(int32_t crime, int32_t holder)
{
    return values(CM_ADD_BEWEIS, {crime, holder});
}

int cm_RequestDelBeweis(int32_t crime, int32_t holder, int32_t value)
{
    return values(CM_DEL_BEWEIS, {crime, holder, value});
}

int cm_RequestSetProzess(int32_t accuser, int32_t accused, int32_t state, int32_t flag)
{
    return values(CM_SET_PROZESS, {accuser, accused, state, flag});
}

int cm_RequestCityStats(const uint8_t* record) { return block(CM_CITY_STATS, record, 58); }
int cm_RequestAmtBewerbung(const uint8_t* b) { return block(CM_AMT_BEWERBUNG, b, 7); }
int cm_RequestSetAmt(const uint8_t* b) { return block(CM_SET_AMT, b, 15); }
int cm_RequestSetGesetz(const uint8_t* b) { return block(CM_SET_GESETZ, b, 9); }
int cm_RequestCityEvent(const uint8_t* b) { return block(CM_CITY_EVENT, b, 40); }
int cm_RequestSesselTausch(const uint8_t* b) { return block(CM_SESSEL_TAUSCH, b, 10); }
int cm_RequestGvAction(const uint8_t* b) { return block(CM_GV_ACTION, b, 31); }
int cm_RequestUmbettung(const uint8_t* b) { return block(CM_UMBETTUNG, b, 25); }
int cm_RequestErwecken(const uint8_t* b) { return block(CM_ERWECKEN, b, 25); }
int cm_RequestNeuerAlchemist(const uint8_t* b) { return block(CM_NEUER_ALCHEMIST, b, 36); }
int cm_RequestAhmAction(const uint8_t* b) { return block(CM_AHM_ACTION, b, 24); }

int cm_RequestSetRoute(int32_t cart, const RtPoint* route)
{
    int n = rt_CountPoints(route);
    // Cuts the route to the whole points that fit the attachment; n is sent too, so it must equal
    // the number of points attached.
    if (n > int(CM_ATTACH_MAX) / int(RT_POINT_BYTES))
        n = int(CM_ATTACH_MAX) / int(RT_POINT_BYTES);
    if (n > 0) {
        uint8_t data[CM_ATTACH_MAX];
        const RtPoint* p = route;
        for (int i = 0; i < n; ++i, p = p->next)
            rt_PointToWire(p, data + RT_POINT_BYTES * i);
        // Fails when other data is still waiting. Returning here keeps this route command from
        // being sent with that data.
        if (!cm_AttachData(n * RT_POINT_BYTES, data))
            return -1;
    }
    // Comes after attaching, because cm_PutCommand takes the pending data along. An empty route
    // sends n = 0 with nothing attached.
    return values(CM_SET_ROUTE, {cart, n});
}

int cm_RequestClearRoute(int32_t cart)
{
    return values(CM_CLEAR_ROUTE, {cart});
}
