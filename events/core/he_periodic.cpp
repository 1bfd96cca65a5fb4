// The events that must always exist (church services, the town's standing events, the
// immigration, the bard, a human's supervisors) and the small round-end upkeep beside
// them: the lease offer, old dark corners, empty seats at the regulars' tables and the
// taverns' round accounts. Everything goes out as commands.
#include "events/core/he_periodic.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "hud/io_text.h"
#include "events/hooks/pol_roundend_hooks.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_file.h"

// Writes the words one after the other from data byte 0, four bytes each, so the caller must keep
// nWords within the request's data. With nWords 0, words may be null. The result is that of
// he_SendRequest.
int he_RequestEvent(int type, int32_t personId, int32_t value, uint8_t flags, const GameTime& due,
                    const int32_t* words, int nWords, int32_t param0)
{
    HeRequest r = he_NewRequest(type, personId, value, flags, due);
    r.param[0] = param0;
    for (int i = 0; i < nWords; ++i)
        by_PutI32(r.data + 4 * i, words[i]);
    return he_SendRequest(r);
}

namespace {

enum : int {
    T_GOTTESDIENST = 43, T_SIM_PERSONAL = 58, T_MARKT_SUPERVISOR = 59,
    T_PACHT = 103, T_BARDE = 107, T_EINWANDERUNG = 109, T_115 = 115, T_122 = 122, T_134 = 134,
    T_152 = 152, T_162 = 162, T_166 = 166,
};
// The K_ values are compared with the building's category, not with its prot. P_RAUM is the prot
// of an object in the building's tree.
enum : int { K_KIRCHE = 7, K_WIRTSHAUS = 22, K_LABOR = 30, P_RAUM = 288 };

int32_t aktSpielerId()
{
    const Spieler* sp = gm_SpielerAt(AktSpieler);
    return sp ? sp->id : -1;
}

int32_t townId()
{
    const Spieler* t = he_TownPerson();
    return t ? t->id : -1;
}

int category(const GebaeudeInst& g)
{
    return gm_GebKategorie(g.prot);
}

// The first argument of he_FindFirst is the number of key and value pairs that follow; it must
// change with them.
bool live(int type)
{
    return he_FindFirst(1, HE_KEY_TYPE, type) != nullptr;
}

bool liveWithValue(int type, int32_t value)
{
    return he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_VALUE, value) != nullptr;
}

int request(int type, int32_t personId, int32_t value, uint8_t flags, const GameTime& due,
            const int32_t* words = nullptr, int nWords = 0)
{
    return he_RequestEvent(type, personId, value, flags, due, words, nWords);
}

// Sends nothing while an event of the type is found, so it can be called every round without
// adding a second one.
void ensure(int type, int32_t personId)
{
    if (!live(type))
        request(type, personId, -1, HE_F_NETWORK, Jetzt);
}

// Frees here directly, without a command. It is used only for types that are started with
// HE_F_LOCAL.
void freeFirst(int type)
{
    if (HeEvent* e = he_FindFirst(1, HE_KEY_TYPE, type))
        he_Free(e);
}

// The regulars' table or dark corner inside a tavern's room 288.
ObjektInst* inTavernRoom(GebaeudeInst* g, int prot)
{
    // Two steps: the room in the building's tree, then the object among the room's children. If
    // either is missing the result is null and the callers skip the tavern.
    ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(g), P_RAUM);
    return room ? gm_FindInBaum(gm_FirstChild(room), prot) : nullptr;
}

int32_t lawValue(int type)
{
    // Without the hook the law counts as level 2.
    return gm_Hooks.gesetzStufe ? gm_Hooks.gesetzStufe(type) : 2;
}

}  // namespace

int32_t he_GrowthWaitMs = 30000;

// The remembered pointer is used only if its record is still in use and still the town's;
// otherwise the person table is searched. Null when there is no town person.
Spieler* he_TownPerson()
{
    if (ls_StadtPerson && ls_StadtPerson->index != GM_NO_SPIELER && ls_StadtPerson->art == GM_KIND_STADT)
        return ls_StadtPerson;
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == GM_KIND_STADT)
            return &SpielerTab[i];
    return nullptr;
}

// Limited to 0 to 4, so 7 gives 4 and -3 gives 0. Without the hook it is 2.
int he_Difficulty()
{
    const int d = gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
    return d < 0 ? 0 : d > 4 ? 4 : d;
}

// ---- Set-up and round end ----------------------------------------------------------

void he_EnsureImmigration()
{
    ensure(T_EINWANDERUNG, aktSpielerId());
}

void he_EnsureBard()
{
    ensure(T_BARDE, aktSpielerId());
}

void he_EnsureEvent122()
{
    ensure(T_122, aktSpielerId());
}

// One service event per building of the church category. The building id is the event's value, and
// liveWithValue uses it to see which buildings already have theirs.
void he_EnsureServices()
{
    if (!lpGebaeudeINST)
        return;
    const int32_t town = townId();
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || category(g) != K_KIRCHE || liveWithValue(T_GOTTESDIENST, g.id))
            continue;
        const int32_t word0 = 0;
        request(T_GOTTESDIENST, town, g.id, HE_F_NETWORK, Jetzt, &word0, 1);
    }
}

void he_EnsureEvents134()
{
    ensure(T_134, townId());
    ensure(T_162, townId());
}

void he_EnsureEvents152()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || category(g) != K_LABOR || liveWithValue(T_152, g.id))
            continue;
        const int32_t alchemist = pol_RoundEndHooks.laborSpieler ? pol_RoundEndHooks.laborSpieler(&g) : -1;
        // The event needs a person: if the id finds none, nothing is sent and a later call tries
        // again.
        if (gm_GetSpieler(alchemist))
            request(T_152, alchemist, g.id, HE_F_NETWORK, Jetzt);
    }
}

// The second field in full plus a share of both together; a higher law level lowers the share.
// Level 2 gives (0.3 + 0.7) * 0.5 = 0.5, so fields of 1000 and 200 give 200 + 600 = 800. The
// fields are widened to 64 bits so that their sum cannot overflow.
int32_t he_LeaseAmount(const GebaeudeInst* g, int law)
{
    const int64_t a = gm_GetI32(g, HE_WIRT_EINNAHMEN);
    const int64_t b = gm_GetI32(g, HE_WIRT_GAESTE);
    const double share = ((5 - law) * 0.1 + 0.7) * 0.5 * double(a + b);
    return int32_t(b + int64_t(share));
}

void he_OfferLease()
{
    // The random number is drawn only once tag has reached 8. Moving the tests around would change
    // how many numbers are drawn.
    if (Jetzt.tag < 8 || rnd_Int(4) != 0 || live(T_PACHT) || !lpGebaeudeINST)
        return;
    const Spieler* town = he_TownPerson();
    if (!town)
        return;
    // Holds one building for each prot in the loop below; another prot there needs another place
    // here.
    GebaeudeInst* candidates[3];
    int n = 0;
    for (int prot : {32, 30, 31})
        if (GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_PROT, prot); g && g->besitzer == town->index)
            candidates[n++] = g;
    if (n == 0)
        return;
    GebaeudeInst* g = candidates[rnd_Int(n)];
    int32_t amount = he_LeaseAmount(g, lawValue(7));
    // A building whose fields give no amount is priced by its value instead, raised by a random
    // part.
    if (amount <= 0)
        amount = int32_t((rnd_Float() + 1.0f) * eval_GebaeudeWert(g, 100));
    const int32_t words[2] = {g->id, amount};
    request(T_PACHT, town->id, g->id, HE_F_NETWORK, Jetzt, words, 2);
}

void he_ClearDarkCorners()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || category(g) != K_WIRTSHAUS)
            continue;
        const ObjektInst* ecke = inTavernRoom(&g, GM_PROT_DUNKLE_ECKE);
        // A difference of 1 is still left alone: with tag 10 a corner from 9 stays and one from 8
        // is cleared. The 64-bit subtraction cannot overflow.
        if (!ecke || int64_t(Jetzt.tag) - gm_GetI32(ecke, CM_DUNKLE_ECKE_TAG) <= 1)
            continue;
        uint8_t block[20];
        by_PutU32(block, CM_CODE_CLER);
        by_PutI32(block + 4, -1);
        by_PutI32(block + 8, g.id);
        by_PutI32(block + 12, -1);
        by_PutI32(block + 16, -1);
        cm_RequestGroupBegin("clear dunkle ecke");
        cm_RequestDunkleEcke(block);
        cm_RequestGroupEnd("clear dunkle ecke");
    }
}

// Goes through the seats of each tavern's table and asks for those to be freed whose person is
// missing or dead. The table itself is not written here; each seat goes out as its own command
// group.
void he_ClearRegularsTables()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || category(g) != K_WIRTSHAUS)
            continue;
        const ObjektInst* tisch = inTavernRoom(&g, GM_PROT_STAMMTISCH);
        if (!tisch)
            continue;
        for (int ofs : cm_StammtischPlatz) {
            const int32_t id = gm_GetI32(tisch, ofs);
            if (id == -1)
                continue;
            const Spieler* sp = gm_GetSpieler(id);
            // The seat is kept only if the record exists and both signs of life agree.
            if (sp && sp->lebt != 0 && sp->art != GM_KIND_TOT)
                continue;
            uint8_t block[12];
            by_PutU32(block, CM_CODE_LEAV);
            by_PutI32(block + 4, id);
            by_PutI32(block + 8, g.id);
            cm_RequestGroupBegin("stammtisch supervisor");
            cm_RequestStammtisch(block);
            cm_RequestGroupEnd("stammtisch supervisor");
        }
    }
}

// Closes the round for each tavern with an owner: a human owner gets a report, then the takings
// move to the last-round field and the counters are reset by a delta command. The reset also
// happens when no report is sent.
void he_TavernAccounts()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || category(g) != K_WIRTSHAUS || (g.flags & 0x01))
            continue;
        const Spieler* owner = gm_SpielerAt(g.besitzer);
        if (!owner)
            continue;
        const int32_t takings = gm_GetI32(&g, HE_WIRT_EINNAHMEN);
        const int guests = by_GetU16(reinterpret_cast<const uint8_t*>(&g) + HE_WIRT_GAESTE);
        const int served = by_GetU16(reinterpret_cast<const uint8_t*>(&g) + HE_WIRT_BEDIENT);
        // The test for guests also keeps the division below from dividing by zero.
        if ((owner->art == REMOTE_PLAYER || owner->art == RELATIVE_PLAYER) && guests > 0) {
            // 4 served of 10 is 0.4 and gives text 6305 with a voice; 5 of 10 is 0.5 and gives
            // 6306 without one.
            const bool poor = float(served) / float(guests) < 0.5f;
            char text[HE_TEXT_MAX];
            if (io_FormatText(text, sizeof text, poor ? 6305 : 6306, {&g, guests, takings}) < 0)
                text[0] = 0;
            // Contact -1 and no name let the box count as reached anywhere in this tavern.
            he_MessageBoxQuickjump(owner->id, -1, text, 0, 1532, g.id, -1, nullptr,
                                   poor ? "_NACHRICHTEN_HS_82" : nullptr);
        }
        // The new values are set in a copy and sent from there, so the building stays unchanged
        // here. The copy covers the first 169 bytes; each offset sent below must lie within them.
        uint8_t neu[169];
        std::memcpy(neu, &g, sizeof neu);
        gm_SetI32(neu, HE_WIRT_LETZTE, takings);
        gm_SetI32(neu, HE_WIRT_EINNAHMEN, 0);
        gm_SetI32(neu, HE_WIRT_GAESTE, 0);
        cm_DeltaBegin(&g, g.id);
        cm_DeltaAdd(4, 1, HE_WIRT_LETZTE, neu + HE_WIRT_LETZTE);
        cm_DeltaAdd(4, 1, HE_WIRT_EINNAHMEN, neu + HE_WIRT_EINNAHMEN);
        cm_DeltaAdd(2, 1, HE_WIRT_BEDIENT, neu + HE_WIRT_BEDIENT);
        cm_DeltaAdd(2, 1, HE_WIRT_GAESTE, neu + HE_WIRT_GAESTE);
        cm_RequestApplyDelta();
    }
}

// he_OfferLease reads the takings and guest fields that he_TavernAccounts asks to reset, so it
// stands before it.
void he_EnsureRoundEvents()
{
    he_EnsureServices();
    he_EnsureEvents134();
    he_OfferLease();
    he_ClearDarkCorners();
    he_ClearRegularsTables();
    he_TavernAccounts();
    he_EnsureEvents152();
}

void he_RoundEndNop() {}

// ---- A human player's round start --------------------------------------------------

void he_StartSimPersonal()
{
    // Unlike the starts below, this one frees no earlier event and is due at the zero time instead
    // of Jetzt.
    request(T_SIM_PERSONAL, aktSpielerId(), -1, HE_F_LOCAL, GameTime{});
}

void he_StartMarktSupervisor()
{
    // Freed before the request, as a search afterwards could find the new event. The new one
    // belongs to the person who is current now.
    freeFirst(T_MARKT_SUPERVISOR);
    request(T_MARKT_SUPERVISOR, aktSpielerId(), -1, HE_F_LOCAL, Jetzt);
}

void he_StartEvent115()
{
    freeFirst(T_115);
    // This event belongs to the town person, not to the current player.
    request(T_115, townId(), -1, HE_F_LOCAL, Jetzt);
}

void he_StartEvent166()
{
    freeFirst(T_166);
    request(T_166, aktSpielerId(), -1, HE_F_LOCAL, Jetzt);
}
