// Exchanging the live game model with a stored one.
#include "world/gm_modell.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/memory.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/gv_friedhof.h"

// Holds a second game model and exchanges it with the live one by swapping contents, so the live
// tables and counters stay at their addresses. gm_NewModell makes an empty store, gm_SwapModell
// exchanges it in place, and a second call brings the former state back. After a swap the store
// holds what was live, and gm_FreeModell frees the side records it holds at that moment.
struct GmModell {
    GebaeudeInst gebaeude[GM_MAX_GEBAEUDE];
    ObjektInst objekte[GM_MAX_OBJEKTE];
    Spieler spieler[GM_MAX_SPIELER];
    SpielerExtra extra[GM_MAX_EXTRA];
    int8_t beziehung[GM_MAX_SPIELER][GM_MAX_SPIELER];
    int8_t beziehung2[GM_MAX_SPIELER][GM_MAX_SPIELER];
    uint8_t* pflanzen[GM_MAX_GEBAEUDE];
    uint8_t* labor[GM_MAX_GEBAEUDE];
    GraveyardField* friedhof[GM_MAX_GEBAEUDE];
    int32_t naechsteId, anzahlObjekte, anzahlSpieler, npcNummer, anzahlMenschen;
    uint16_t aktSpieler;
    GameTime jetzt;
    uint8_t stadt[GM_STADT_BYTES];
};

namespace {

// T is deduced as the whole array type, so sizeof covers a full table; the buffer is just as large
// and therefore sits on the heap.
template <typename T> void swapBytes(T& a, T& b)
{
    auto tmp = std::make_unique<uint8_t[]>(sizeof(T));
    std::memcpy(tmp.get(), &a, sizeof(T));
    std::memcpy(&a, &b, sizeof(T));
    std::memcpy(&b, tmp.get(), sizeof(T));
}

} // namespace

GmModell* gm_NewModell()
{
    GmModell* m = static_cast<GmModell*>(m_alloc_debug(sizeof(GmModell), "f3_gm:Modell"));
    if (!m)
        return nullptr;
    // Only values whose empty state is not zero are written; the rest must arrive zeroed, since
    // gm_FreeModell frees whatever side pointers it finds.
    for (Spieler& s : m->spieler) {
        s.index = GM_NO_SPIELER;
        s.id = -1;
    }
    for (SpielerExtra& x : m->extra)
        x.nummer = 0xFFFF;
    m->naechsteId = 1;
    m->aktSpieler = GM_NO_SPIELER;
    return m;
}

void gm_SwapModell(GmModell* m)
{
    if (!m)
        return;
    if (lpGebaeudeINST)
        swapBytes(*reinterpret_cast<GebaeudeInst(*)[GM_MAX_GEBAEUDE]>(lpGebaeudeINST), m->gebaeude);
    if (lpObjekteINST)
        swapBytes(*reinterpret_cast<ObjektInst(*)[GM_MAX_OBJEKTE]>(lpObjekteINST), m->objekte);
    swapBytes(SpielerTab, m->spieler);
    swapBytes(SpielerExtraTab, m->extra);
    swapBytes(SpielerBeziehung, m->beziehung);
    swapBytes(SpielerBeziehung2, m->beziehung2);
    gm_SwapSideRecords(m->pflanzen, m->labor);
    gv_SwapRecords(m->friedhof);
    std::swap(NaechsteId, m->naechsteId);
    std::swap(AnzahlObjekte, m->anzahlObjekte);
    std::swap(AnzahlSpieler, m->anzahlSpieler);
    std::swap(NpcNummer, m->npcNummer);
    std::swap(AnzahlMenschen, m->anzahlMenschen);
    std::swap(AktSpieler, m->aktSpieler);
    swapBytes(Jetzt, m->jetzt);
    gm_SwapStadtDaten(m->stadt);
    // A query without keys leaves the cursor at -1, so a search begun in the other model cannot go
    // on in this one.
    gm_FindObjekt(nullptr, 0);
    gm_FindGebaeude(0);
}

void gm_FreeModell(GmModell* m)
{
    if (!m)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        m_free(m->pflanzen[i]);
        m_free(m->labor[i]);
        gv_FreeRecord(m->friedhof[i]);
    }
    m_free(m);
}
