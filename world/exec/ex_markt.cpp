// Executors of the market goods rows: a whole row (type 63) and differences (type 64).
#include "world/exec/ex_catalog.h"

#include <cmath>
#include <cstring>

#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/gm_markt.h"

namespace {

// Overwrites or adjusts one goods row, found by city and prototype. Both executors get the row
// through findRow, which logs a bad city or prototype and returns null. They then test the
// floating-point values and write only when all of them are finite, so a refused command leaves
// the row as it was.
MarktZeile* findRow(int city, int prot, const char* fn)
{
    if (city >= GM_MAERKTE) {
        ex_Refuse(fn, "city", city);
        return nullptr;
    }
    if (!ex_ProtOk(prot)) {
        ex_Refuse(fn, "prototype", prot);
        return nullptr;
    }
    return gm_GetMarktRaum(city, prot);
}

// Adds in unsigned arithmetic, because signed overflow is undefined: 2147483647 plus 1 becomes
// -2147483648.
int32_t wrapped(int32_t field, int32_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(field) + static_cast<uint32_t>(v));
}

}  // namespace

int cm_ExSetMarktRaum(cm_Command* r, cm_CmdStatus* st)
{
    // Copied into a local first, as byte 17 need not be aligned for the struct and the row names
    // its own prototype.
    MarktZeile row;
    std::memcpy(&row, cm_Bytes(r, 17), sizeof row);
    MarktZeile* z = findRow(cm_U8(r, 16), row.ware, "cm_ExSetMarktRaum");
    if (!z)
        return 1;
    for (float f : {row.nachfrage, row.ziel, row.basis, row.wert44, row.preis})
        if (!std::isfinite(f)) {
            ex_Refuse("cm_ExSetMarktRaum", "non-finite value in the row of prototype", row.ware);
            return 1;
        }
    *z = row;
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExAddMarktRaum(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExAddMarktRaum";
    MarktZeile* z = findRow(cm_U8(r, 16), cm_U16(r, 17), fn);
    if (!z)
        return 1;
    float d[4];
    for (int i = 0; i < 4; i++) {
        d[i] = cm_F32(r, 31 + 4 * i);
        if (!std::isfinite(d[i])) {
            ex_Refuse(fn, "non-finite difference at", 31 + 4 * i);
            return 1;
        }
    }
    // Two finite floats can still add up to infinity, so the sums are tested before the first
    // field changes.
    float sum[4] = {z->ziel + d[0], z->basis + d[1], z->wert44 + d[2], z->preis + d[3]};
    for (float f : sum)
        if (!std::isfinite(f)) {
            ex_Refuse(fn, "non-finite sum of prototype", z->ware);
            return 1;
        }
    z->zaehler16 = wrapped(z->zaehler16, cm_I32(r, 19));
    z->zaehler20 = wrapped(z->zaehler20, cm_I32(r, 23));
    z->zaehler24 = wrapped(z->zaehler24, cm_I32(r, 27));
    z->ziel = sum[0];
    z->basis = sum[1];
    z->wert44 = sum[2];
    z->preis = sum[3];
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}
