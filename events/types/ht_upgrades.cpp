// Buildings changed over game time: a computer master's new part (2), the upgrade to
// the next prototype (30), a room upgrade (31) and the demolition (32).
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/gv_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_figure.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Type 2: prototype u16 at 0, roomId, buyCmd, masterMessage.
enum { D_PROT = 0, D_ROOM = 1, D_BUY = 2, D_MASTER = 3 };
// Types 30-32: buildingId; type 31 prototype u16 at 4.
enum { U_GEB = 0, U_PROT = 4 };
enum { SYS_ROOM_DETAIL = 4 };

// An index can be free in two ways: it is the "none" value itself, or its record carries that
// value as its own index. Both give null.
Spieler* personAt(uint16_t index)
{
    Spieler* s = index != GM_NO_SPIELER ? gm_SpielerAt(index) : nullptr;
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// The category of a finished part's message.
int32_t partIcon(const GebaeudeInst* g, bool masterMessage)
{
    const Spieler* owner = gm_FindPersonByThing(g);
    // All of these conditions must hold for 1547; a building without an owner gets 1542.
    if (masterMessage && ht_Category(g) != 6 && owner && owner->art == 1 && (owner->ownerFlags & 1))
        return 1547;
    return 1542;
}

// The message has a fixed size of 124 bytes: building id at 0, room id at 4, zeros after that. A
// room of -1 is passed on as it is.
void roomDetail(const GebaeudeInst* g, int32_t room)
{
    uint8_t data[124] = {};
    std::memcpy(data, &g->id, 4);
    std::memcpy(data + 4, &room, 4);
    cm_RequestSysMessage(SYS_ROOM_DETAIL, data);
}

// An object that is gone or belongs to another building gives false, and partArrived then uses the
// text without a room.
bool inTree(const GebaeudeInst* g, int32_t id)
{
    const ObjektInst* o = gm_GetObjekt(id);
    return o && o->owner == g->id;
}

// The part has arrived: its graveyard section or its town event, the messages, the
// room's refresh.
void partArrived(HeEvent* e, GebaeudeInst* g, ObjektInst* neu)
{
    const int prot = ht_DataU16(e, D_PROT);
    const int32_t roomId = he_DataWord(e, D_ROOM);
    const Spieler* user = personAt(g->nutzer);
    // Prototypes 505, 509 and 513 are passed on as sections 1, 2 and 3. A building without a user
    // sends -1 as the person.
    if (prot == 505 || prot == 509 || prot == 513) {
        if (gv_EventHooks.requestAusbau)
            gv_EventHooks.requestAusbau(user ? user->id : -1, g->id, prot == 505 ? 1 : prot == 509 ? 2 : 3);
    } else if (prot == 301) {
        // The building's id is given twice, as an argument of the request and as word 0 of its
        // data.
        if (const Spieler* town = ht_TownPerson())
            ht_RequestLocal(HE_EVT_GEBAEUDE, town->id, g->id, HE_F_NETWORK, {{0, g->id}});
    }
    if (user && user->art == 6) {
        char text[HE_TEXT_MAX];
        const int32_t icon = partIcon(g, he_DataWord(e, D_MASTER) != 0);
        const ObjektInst* room = inTree(g, roomId) ? gm_GetObjekt(roomId) : nullptr;
        // The part's name has text number 2472 + 2 * prot, so prototype 301 gives 3074. A room of
        // prototype 253 is treated like no room at all.
        ht_Format(text, sizeof text, room && room->prot != 253 ? 7211 : 7213, {g, io_Id(2472 + 2 * prot)});
        if (room && room->prot != 253) {
            char contact[HE_CONTACT_NAME] = "ob_";
            const ObjektProt* p = gm_ObjProt(prot);
            // Builds the contact name as "ob_" and the prototype's name in capitals. The loop
            // stops one place before the end of the array, which was zeroed at the start, so the
            // string stays terminated. The cast is needed because toupper is undefined for
            // negative chars.
            for (int i = 0; p && p->name[i] && i < 31 && i + 4 < HE_CONTACT_NAME; ++i)
                contact[3 + i] = char(std::toupper(static_cast<unsigned char>(p->name[i])));
            he_MessageBoxQuickjump(user->id, g->id, text, 0, icon, g->id, roomId, contact, "_NACHRICHTEN_HS_53");
        } else {
            he_MessageBoxQuickjump(user->id, g->id, text, 0, icon, g->id, -1, nullptr, "_NACHRICHTEN_HS_54");
        }
        // The new part's marks go to every machine.
        cm_RequestSetFlags(neu->id, int(offsetof(ObjektInst, flags)), 1, 0xa0, 0);
    }
    // Sent for every building, whether its user is human or not.
    roomDetail(g, roomId);
}

}  // namespace

// ---- Type 2 ---------------------------------------------------------------------------

void he_AllocUpgradeDummy(HeEvent* e)
{
    const ObjektProt* p = gm_ObjProt(ht_DataU16(e, D_PROT));
    e->runTime = Jetzt;
    // The prototype's work value is taken as minutes; an unknown prototype is due at once.
    ht_AddMinutes(&e->runTime, p ? int(p->arbeit) : 0);
}

// State 0 only moves on, state 1 waits for the work time and orders the part, state 2 waits for
// the order's result and hands it to partArrived.
void he_RunUpgradeDummy(HeEvent* e)
{
    switch (e->state) {
    case 0:
        e->state = 1;
        return;
    case 1: {
        if (!ht_Before(e->runTime, Jetzt))
            return;
        // Checked before ordering, so that no part is bought for a building that has gone in the
        // meantime.
        if (!ht_Building(e->value)) {
            he_Free(e);
            return;
        }
        // The receiver is the room and the source is -1, so the part comes from no other storage;
        // the price is 0.
        he_SetDataWord(e, D_BUY, cm_RequestSellObjekt(he_DataWord(e, D_ROOM), -1, ht_DataU16(e, D_PROT), 1,
                                                      init_StadtIndex, 0));
        e->state = 2;
        return;
    }
    case 2: {
        const int32_t slot = he_DataWord(e, D_BUY);
        // Only an order still under way waits. A slot of -1, an order that was never sent, falls
        // through and ends the event without a part.
        if (slot != -1 && cm_GetCmdState(slot) == 0)
            return;
        // The result is an untyped pointer, so its kind must be checked before the cast. A refused
        // order leaves neu null.
        ObjektInst* neu = slot != -1 && cm_GetCmdState(slot) == 1 && cm_GetCmdResultKind(slot) == CM_RESULT_OBJECT
                              ? static_cast<ObjektInst*>(cm_GetCmdResult(slot))
                              : nullptr;
        // Looked up afresh, since the building may have gone while the order was travelling.
        GebaeudeInst* g = ht_Building(e->value);
        if (neu && g)
            partArrived(e, g, neu);
        he_Free(e);
        return;
    }
    default:
        // An ended part leaves the pool rather than waiting there for the game's end.
        he_Free(e);
        return;
    }
}

// ---- Type 30 --------------------------------------------------------------------------

void he_AllocGebUpgraden(HeEvent* e)
{
    e->startTime = e->runTime = Jetzt;
    GebaeudeInst* g = ht_BuildingOrFree(e, he_DataWord(e, U_GEB));
    if (!g)
        return;
    const GebaeudeProt* now = gm_GebProt(g->prot);
    const GebaeudeProt* next = gm_GebProt(g->prot + 1);
    // The duration is the difference in building work in days, as hours: from 10 to 13 gives 72. A
    // missing prototype, or one that needs no more work than the present one, gives 24.
    int32_t h = now && next ? 24 * (int32_t(next->bauArbeit) - int32_t(now->bauArbeit)) : 0;
    if (h <= 0)
        h = 24;
    gm_AddTime(&e->runTime, h, 0, 0);
    e->value = g->id;
    // One upgrade at a time: the flag travels by command, so an upgrade already
    // requested here is found among the events.
    HeSearch s{};
    const int32_t keys[4] = {HE_KEY_TYPE, HE_GEB_UPGRADEN, HE_KEY_VALUE, g->id};
    for (HeEvent* o = he_FindFirstIn(&s, 2, keys); o; o = he_FindNextIn(&s)) {
        if (o != e) {
            he_Free(e);
            return;
        }
    }
    // Both early exits leave the flag as it is, for it belongs to the upgrade already running.
    if (g->flagWort & HT_GEB_UPGRADE) {
        he_Free(e);
        return;
    }
    ht_GebFlags(g, HT_GEB_UPGRADE, 0);
}

void he_RunGebUpgraden(HeEvent* e)
{
    GebaeudeInst* g = ht_MarkedStep(e, e->value, HT_GEB_UPGRADE);
    if (!g)
        return;
    const Spieler* s = gm_GetSpieler(e->personId);
    char text[HE_TEXT_MAX];
    if (s && s->art == 6) {
        ht_Format(text, sizeof text, 6119, {g});
        he_MessageBoxQuickjump(s->id, s->id, text, 0, ht_OwnerCategory(g, 1547, 1526), g->id, -1, nullptr,
                               "_NACHRICHTEN_HS_51");
    }
    // The owner has had his own message, so this text goes to every other human. Upgrades by
    // persons of kind 5 are announced as well, but they get no message of their own.
    if (s && (s->art == 5 || s->art == 6)) {
        ht_Format(text, sizeof text, 7218, {io_Person(s->index), io_Person(s->index), io_Id(1180 + 14 * int(g->prot))});
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler* h = gm_SpielerAt(uint16_t(i));
            if (ht_IsHuman(h) && h != s)
                he_MessageBoxQuickjump(h->id, -1, text, 0, 1543, g->id, -1, nullptr, "_NACHRICHTEN_HS_52");
        }
    }
    // The upgrade is requested while the mark still stands; the mark is taken back only
    // afterwards.
    cm_RequestSetGebUpgrade(g->id);
    ht_GebFlags(g, 0, HT_GEB_UPGRADE);
    he_Free(e);
}

// ---- Type 31 --------------------------------------------------------------------------

void he_AllocGebRaumUpgraden(HeEvent* e)
{
    e->startTime = e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 5, 0, 0);
    GebaeudeInst* g = ht_BuildingOrFree(e, he_DataWord(e, U_GEB));
    if (!g)
        return;
    e->value = g->id;
    // A building already marked is accepted as well; only the mark is not requested a second time.
    if (!(g->flagWort & HT_GEB_ROOM_UPGRADE))
        ht_GebFlags(g, HT_GEB_ROOM_UPGRADE, 0);
}

// State 0 orders the part and takes the mark back, state 1 looks for the part in the building, and
// any other state clears the mark and ends.
void he_RunGebRaumUpgraden(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(e->value);
    const int prot = ht_DataU16(e, U_PROT);
    if (e->state == 0) {
        if (g) {
            cm_RequestSellObjekt(g->id, -1, prot, 1, init_StadtIndex, 0);
            ht_GebFlags(g, 0, HT_GEB_ROOM_UPGRADE);
        }
        // Also reached without a building; the next step then finds no part and frees the record.
        e->state = 1;
        return;
    }
    if (e->state == 1) {
        // The part is found by its prototype, not by the order's result, so any object of that
        // prototype in the building will do. If none is there, no message goes out.
        const ObjektInst* o = g ? gm_FindInBaum(gm_FirstObjekt(g), prot) : nullptr;
        if (o) {
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 7211, {g, io_Id(2472 + 2 * prot)});
            he_MessageBoxQuickjump(e->personId, e->personId, text, 0, partIcon(g, true), g->id, o->id, nullptr,
                                   "_NACHRICHTEN_HS_53");
            if (gm_IsAmtsgebaeude(g)) {
                const ObjektInst* first = gm_FirstObjekt(g);
                // An office building without objects sends -1 as its room.
                roomDetail(g, first ? first->id : -1);
            }
        }
        he_Free(e);
        return;
    }
    if (g)
        ht_GebFlags(g, 0, HT_GEB_ROOM_UPGRADE);
    he_Free(e);
}

// ---- Type 32 --------------------------------------------------------------------------

void he_AllocGebAbreissen(HeEvent* e)
{
    // A missing building is not handled here; the first run looks it up again and gives up there.
    if (GebaeudeInst* g = ht_Building(he_DataWord(e, U_GEB)))
        ht_GebFlags(g, HT_GEB_DEMOLITION, 0);
    e->runTime = Jetzt;
}

void he_RunGebAbreissen(HeEvent* e)
{
    if (e->state == 0) {
        GebaeudeInst* g = ht_BuildingOrFree(e, he_DataWord(e, U_GEB));
        if (!g)
            return;
        // Sends home everybody whose workplace is this building before it disappears. The script
        // is stopped first, so that it does not compete with the walk.
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler* s = gm_SpielerAt(uint16_t(i));
            if (!s || s->index == GM_NO_SPIELER || gm_Arbeitsplatz(s) != g)
                continue;
            cm_RequestStopChrScript(s->id);
            int32_t home = -1, room = -1;
            // A person without a home only has the script stopped. Without a known room the walk
            // goes to the building alone, and the last number changes from 0 to 1.
            if (gm_GetWohnort(s, &home, &room) && home != -1) {
                if (room != -1)
                    cm_RequestChrGotoBuilding(s->id, home, room, nullptr, 0, "GebAbreissen");
                else
                    cm_RequestChrGotoBuilding(s->id, home, -1, nullptr, 1, "GebAbreissen");
            }
        }
        e->runTime = Jetzt;
        // The removal comes in a later step, so those sent home get five minutes' start.
        ht_AddMinutes(&e->runTime, 5);
        e->state = 1;
        return;
    }
    GebaeudeInst* g = ht_Building(he_DataWord(e, U_GEB));
    if (e->state == 1) {
        // A building that is gone or of category 15 ends the event with no announcement and no
        // removal.
        if (!g || ht_Category(g) == 15) {
            he_Free(e);
            return;
        }
        char text[HE_TEXT_MAX];
        ht_Format(text, sizeof text, 7250, {io_Person(g->nutzer), g});
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler* h = gm_SpielerAt(uint16_t(i));
            // The building's user is named in the text and does not get it himself.
            if (ht_IsHuman(h) && h->index != g->nutzer)
                he_MessageBox(h->id, -1, text, 0, 1517, "_NACHRICHTEN_HS_67");
        }
        cm_RequestRemoveGeb(g->id);
        he_Free(e);
        return;
    }
    he_Free(e);
}
