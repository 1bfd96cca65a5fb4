// The working economy's facts of a client's save, read through the demo tool's load.
#include "tests/economy/economy_save.h"

#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "tools/demodata/dd_scenario.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/eval_price.h"
#include "world/gm_time.h"

namespace {

// A bit of a person's stateFlags.
constexpr uint32_t kAtWorkToday = 0x1000;
// The numbers belong to different sets: 4 and 15 are event types, 477 and 278 object prototypes,
// 29 an object kind and 9 a building category.
constexpr int kProduction = 4, kTransport = 15, kHold = 477, kStallStore = 278, kCartKind = 29, kTraderCategory = 9;

bool isStall(int prot)
{
    return (prot >= 146 && prot <= 151) || prot == 731;
}

// Adds up the goods of all stalls by prototype, so the same goods in two stalls become one sum. A
// stall without a store adds nothing.
void readStalls(EconSave& s)
{
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
        ObjektInst& room = lpObjekteINST[i];
        if (!room.prot || !isStall(room.prot))
            continue;
        ObjektInst* store = gm_FindInListe(gm_ListOf(&room), kStallStore);
        // hKind leads to the first object inside and hNext to its neighbour; the walk ends when a
        // handle gives no object.
        for (ObjektInst* g = store ? gm_ObjektOfHandle(store->hKind) : nullptr; g; g = gm_ObjektOfHandle(g->hNext))
            s.stallStock[g->prot] += gm_GetLagerMenge(store, g);
    }
}

// A person the computer runs, not a servant: neither a human player nor the town.
bool computerPerson(const Spieler* p)
{
    // Null gives false, so callers can pass a failed lookup straight in. The index test drops
    // unused slots.
    return p && p->index != GM_NO_SPIELER && p->art != 6 && p->art != 7 && p->art != 10 && p->dienerArt == 0;
}

// The two passes split the employed by dienerArt: those with one become workers, those without one
// but with a beruf give their money. Titles are taken whether or not the person has a workplace.
void readPersons(EconSave& s)
{
    for (const Spieler& p : SpielerTab) {
        const GebaeudeInst* work = p.index != GM_NO_SPIELER ? gm_Arbeitsplatz(&p) : nullptr;
        if (!work || p.dienerArt == 0)
            continue;
        EconWorker w;
        w.id = p.id;
        w.workplace = work->id;
        w.workplaceProt = work->prot;
        w.atWorkToday = (p.stateFlags & kAtWorkToday) != 0;
        // Event type 0 stands for no running event, whether the handle is unset or finds nothing.
        const HeEvent* e = p.hEvent ? he_Event(p.hEvent) : nullptr;
        w.eventType = e ? e->type : 0;
        const ChCharacter* c = p.hFigur ? ch_FromHandle(p.hFigur) : nullptr;
        w.figure = c != nullptr;
        w.figureBuilding = c ? c->building : -1;
        s.workers.push_back(w);
    }
    for (const Spieler& p : SpielerTab) {
        const GebaeudeInst* work = p.index != GM_NO_SPIELER ? gm_Arbeitsplatz(&p) : nullptr;
        if (work && p.dienerArt == 0 && p.beruf != 0)
            s.money[p.id] = eval_GetGeld(&p);
        if (computerPerson(&p))
            s.computerTitles[p.id] = p.stand;
    }
}

// Amounts of the same goods are summed: entries of 5 and 3 give 8. A null cart or one without a
// hold gives an empty map.
std::map<int, int> holdOf(const ObjektInst* cart)
{
    std::map<int, int> goods;
    ObjektInst* hold = cart ? gm_FindInListe(gm_ListOfId(cart->id), kHold) : nullptr;
    for (ObjektInst* g = hold ? gm_ObjektOfHandle(hold->hKind) : nullptr; g; g = gm_ObjektOfHandle(g->hNext))
        goods[g->prot] += g->menge;
    return goods;
}

// An empty cart still gets its entry, with no goods in it.
void readCarts(EconSave& s)
{
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
        if (lpObjekteINST[i].prot && gm_ObjArt(lpObjekteINST[i].prot) == kCartKind)
            s.holds[lpObjekteINST[i].id] = holdOf(&lpObjekteINST[i]);
}

void readEvents(EconSave& s)
{
    // Slots below the high mark can be free, so null and type 0 are passed over.
    for (int i = 0; i < he_HighMark(); ++i) {
        const HeEvent* e = he_Slot(i);
        if (!e || !e->type)
            continue;
        ++s.events[e->type];
        if (computerPerson(gm_GetSpieler(e->personId)))
            ++s.computerEvents[e->type];
        if (e->type == kTransport) {
            EconTrip t;
            t.cart = e->value;
            t.person = e->personId;
            const ObjektInst* cart = gm_GetObjekt(e->value);
            // For a transport the event's value is the cart's id. If that cart cannot be found the
            // trip is still listed, with workshop 0 and no cargo.
            t.workshop = cart ? gm_GetI32(cart, OBJ_KARREN_GEB) : 0;
            t.cargo = holdOf(cart);
            s.trips.push_back(t);
        }
        if (e->type != kProduction)
            continue;
        EconProduction p;
        p.building = e->value;
        // The goods are the low 16 bits of the word: 0x00030115 gives 0x0115, which is 277.
        p.goods = he_DataWord(e, 0) & 0xFFFF;
        for (int32_t id : e->extra) {
            const Spieler* w = id != -1 ? gm_GetSpieler(id) : nullptr;
            // A listed worker counts while his own current event is this very one. A production
            // whose workers are all elsewhere is still recorded, with an empty list.
            if (w && he_Event(w->hEvent) == e)
                p.workers.push_back(id);
        }
        s.productions.push_back(p);
    }
}

void readBuildings(EconSave& s)
{
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot)
            continue;
        const Spieler* owner = gm_SpielerAt(g.besitzer);
        // The owner must exist and not be PLAYER, and the building must contain object 255.
        if (gm_GetGebaeudeGruppe(g.prot) == 1 && owner && owner->art != PLAYER &&
            gm_FindInBaum(gm_FirstObjekt(&g), 255))
            s.computerWorkshops.push_back(+g.id);
        if (gm_GebKategorie(g.prot) != kTraderCategory)
            continue;
        // The walk stays on the building's own list, so a cart inside another object is not
        // counted.
        for (ObjektInst* o = gm_FirstObjekt(&g); o; o = gm_ObjektOfHandle(o->hNext))
            s.traderCarts += gm_ObjArt(o->prot) == kCartKind;
        // A building adds at most 1, however many stores it has.
        s.traderStores += gm_FindInBaum(gm_FirstObjekt(&g), kStallStore) != nullptr;
    }
}

}  // namespace

// The load fills global tables that the readers then walk, so one save is read at a time and
// closed last. The readers fill separate fields and may run in any order. The result keeps numbers
// and no pointers, so it outlives the close. A failed load returns early with none of the facts
// read.
EconSave econ_ReadSave(const std::string& dataFolder, const std::string& save)
{
    EconSave s;
    if (!dd_LoadSave(dataFolder, save, &s.error))
        return s;
    s.hour = Jetzt.stunde;
    s.minute = Jetzt.minute;
    readStalls(s);
    readPersons(s);
    readEvents(s);
    readCarts(s);
    readBuildings(s);
    dd_CloseSave();
    return s;
}
