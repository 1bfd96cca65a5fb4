// The common head of the masters' action requests and the cart repair.
#include "ai/ai_requests.h"

#include <cstring>

#include "world/cm_events.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

// Fills the raw byte records by which masters ask for actions. The head clears the whole buffer
// first, so callers add their own fields after it and may overwrite its time, as the repair does.
void ai_RequestHead(uint8_t req[HE_REQUEST_BYTES], int type, const GebaeudeInst* work)
{
    std::memset(req, 0, HE_REQUEST_BYTES);
    req[4] = uint8_t(type);
    const Spieler* owner = work && work->besitzer < GM_MAX_SPIELER ? &SpielerTab[work->besitzer] : nullptr;
    gm_SetI32(req, 8, owner ? owner->id : -1);
    gm_SetI32(req, 12, work ? work->id : -1);
    const GameTime now = Jetzt;
    std::memcpy(req + 40, &now, sizeof now);
    req[54] = 1;
}

int ai_RequestRepair(const GebaeudeInst* work, const ObjektInst* cart)
{
    uint8_t req[HE_REQUEST_BYTES];
    ai_RequestHead(req, 16, work);
    GameTime due = Jetzt;
    gm_AddTime(&due, 0, 0, 10);
    std::memcpy(req + 40, &due, sizeof due);
    gm_SetI32(req, 88, cart->id);
    // Sends the condition that is lacking: a cart at 70 gives 30.
    gm_SetI32(req, 92, 100 - int32_t(cart->zustand));
    gm_SetI32(req, 100, 5);
    gm_SetI32(req, 132, 0);
    return cm_RequestCreateHE(req);
}
