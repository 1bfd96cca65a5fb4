// Builders of the goods and market-row commands.
#include "world/cm_markt.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_markt.h"

namespace {

// Differences wrap like the executor's sums.
int32_t diff(int32_t a, int32_t b)
{
    // Unsigned subtraction wraps, where signed overflow would be undefined. For example 2147483647
    // - (-1) gives -2147483648, and adding that to -1 with wrapping leads back to 2147483647.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

} // namespace

// The payload order differs from the parameter order: the city byte at 30 comes before the amount
// at 31. Goods are cut to 16 bits and the city to 8.
int cm_RequestSellObjekt(int32_t target, int32_t source, int prot, int32_t amount, int city, int32_t price)
{
    cm_Command r = cm_Blank(CM_SELL_OBJEKT);
    cm_SetI32(&r, 16, target);
    cm_SetI32(&r, 20, source);
    cm_SetU16(&r, 24, static_cast<uint16_t>(prot));
    cm_SetI32(&r, 26, 0);
    cm_SetU8(&r, 30, static_cast<uint8_t>(city));
    cm_SetI32(&r, 31, amount);
    cm_SetI32(&r, 35, price);
    return cm_PutCommand(&r);
}

int cm_RequestSetMarktRaum(const MarktZeile* row, int city)
{
    if (!row)
        return -1;
    cm_Command r = cm_Blank(CM_SET_MARKTRAUM);
    cm_SetU8(&r, 16, static_cast<uint8_t>(city));
    // Copies the row as it lies in memory, so a change to the layout of MarktZeile changes this
    // command too.
    std::memcpy(cm_Bytes(&r, 17), row, sizeof(MarktZeile));
    return cm_PutCommand(&r);
}

int cm_RequestAddMarktRaum(int city, const MarktZeile* wanted)
{
    const MarktZeile* jetzt = wanted ? gm_GetMarktRaum(city, wanted->ware) : nullptr;
    if (!jetzt)
        return -1;
    cm_Command r = cm_Blank(CM_ADD_MARKTRAUM);
    cm_SetU8(&r, 16, static_cast<uint8_t>(city));
    cm_SetU16(&r, 17, wanted->ware);
    // Sends changes instead of totals, so other changes made before execution survive: wanted 120
    // against a current 100 sends 20, and a row that has meanwhile dropped to 90 ends at 110.
    cm_SetI32(&r, 19, diff(wanted->zaehler16, jetzt->zaehler16));
    cm_SetI32(&r, 23, diff(wanted->zaehler20, jetzt->zaehler20));
    cm_SetI32(&r, 27, diff(wanted->zaehler24, jetzt->zaehler24));
    cm_SetF32(&r, 31, wanted->ziel - jetzt->ziel);
    cm_SetF32(&r, 35, wanted->basis - jetzt->basis);
    cm_SetF32(&r, 39, wanted->wert44 - jetzt->wert44);
    cm_SetF32(&r, 43, wanted->preis - jetzt->preis);
    return cm_PutCommand(&r);
}
