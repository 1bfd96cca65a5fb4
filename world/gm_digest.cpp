// The state digest of the game model.
#include "world/gm_digest.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "base/bytes.h"
#include "world/gm_markt.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    void i32(int32_t v)
    {
        uint8_t b[4];
        by_PutI32(b, v);
        bytes(b, 4);
    }
};

// A copy of the record with the presentation handles zeroed.
template <typename T> void record(Fnv& f, int index, const T& rec, std::initializer_list<size_t> masked)
{
    uint8_t copy[sizeof(T)];
    std::memcpy(copy, &rec, sizeof(T));
    for (size_t ofs : masked)
        std::memset(copy + ofs, 0, 4);
    f.i32(index);
    f.bytes(copy, sizeof copy);
}

} // namespace

uint64_t gm_Digest()
{
    Fnv f;
    f.i32(NaechsteId);
    f.i32(AnzahlObjekte);
    f.i32(AnzahlSpieler);
    f.i32(NpcNummer);
    f.i32(AnzahlMenschen);
    f.bytes(&Jetzt, sizeof Jetzt);
    if (lpObjekteINST)
        for (int i = 0; i < GM_MAX_OBJEKTE; i++)
            if (lpObjekteINST[i].prot)
                record(f, i, lpObjekteINST[i], {offsetof(ObjektInst, hNode), offsetof(ObjektInst, hFigur)});
    f.i32(-1);
    if (lpGebaeudeINST)
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot)
                record(f, i, lpGebaeudeINST[i], {offsetof(GebaeudeInst, hNode)});
    f.i32(-1);
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index != GM_NO_SPIELER)
            // The head icon comes from this machine's figures and name list: presentation.
            record(f, i, SpielerTab[i], {offsetof(Spieler, hEvent), offsetof(Spieler, hFigur),
                                         offsetof(Spieler, kopfIcon)});
    f.i32(-1);
    for (int i = 0; i < GM_MAX_EXTRA; i++)
        record(f, i, SpielerExtraTab[i], {});
    f.bytes(SpielerBeziehung, sizeof SpielerBeziehung);
    f.bytes(SpielerBeziehung2, sizeof SpielerBeziehung2);
    uint64_t stadt = gm_StadtDigest();   // markets, cities, town index, price caches
    f.bytes(&stadt, sizeof stadt);
    return f.h;
}
