// The item picks, the test of a building aimed at, and what a worn-off item asks of
// this machine.
#include "screens/items/ob_items.h"

#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/hooks/scr_event_hooks.h"
#include "hud/io_text.h"
#include "world/cm_delta.h"
#include "world/cm_markt.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/init_city.h"
#include "world/gm_spieler.h"
#include "world/hooks/scr_persons_hooks.h"

bool (*ob_RunsLocally)(const Spieler* person) = nullptr;

namespace {

const ObItemDef* itemOf(const ObjektInst* o)
{
    return o ? ob_FindCarriedItemDef(o->prot) : nullptr;
}

}  // namespace

bool ob_IsActiveItemOf(const GebaeudeInst* g, int kind)
{
    // A kind outside the item table is refused before the object search.
    if (!g || !ob_FindItemDef(kind))
        return false;
    // Only the first object found of this prototype is tested. Another one aimed at the same
    // building does not count while the first is idle or aimed elsewhere.
    const ObjektInst* o = gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_PROT, kind);
    return itemOf(o) && ob_ItemActive(o) && ob_ItemTarget(o) == g->id;
}

uint16_t ob_RandomItemKind(int n, const uint16_t* excluded)
{
    // Starts at a random row and walks on, wrapping, until a kind is not excluded. The walk ends
    // after one round, so a full exclusion list gives 0. A row behind excluded ones is drawn more
    // often, as it inherits their draws.
    int r = rnd_Int(OB_ITEM_ROWS);
    for (int step = 0; step < OB_ITEM_ROWS; ++step) {
        const uint16_t kind = uint16_t(ob_ItemTable[r].kind);
        if (n <= 0 || !excluded)
            return kind;
        bool out = false;
        for (int i = 0; i < n && !out; ++i)
            out = excluded[i] == kind;
        if (!out)
            return kind;
        r = (r + 1) % OB_ITEM_ROWS;
    }
    return 0;
}

uint16_t ob_RandomItemOfLevel(int low, int high)
{
    // The same wrapping walk with the level as its test; both bounds are included. A range with
    // low above high matches no row and gives 0.
    int r = rnd_Int(OB_ITEM_ROWS);
    for (int step = 0; step < OB_ITEM_ROWS; ++step) {
        const ObItemDef& d = ob_ItemTable[r];
        if (d.level >= low && d.level <= high)
            return uint16_t(d.kind);
        r = (r + 1) % OB_ITEM_ROWS;
    }
    return 0;
}

void ob_ItemWornOff(const Spieler* s, const ObjektInst* o, const ObItemDef* d)
{
    if (!s || !o || !d)
        return;
    // The note needs both: a person of art 6 and the current player of this machine.
    if (s->art == 6 && s->index == AktSpieler) {
        char name[128];
        char text[512];
        name[0] = text[0] = 0;
        io_FormatText(name, sizeof name, 2472 + 2 * int(d->kind));
        io_FormatText(text, sizeof text, 7113, {IoArg(static_cast<const char*>(name))});
        he_MessageBox(s->id, -1, text, 0, 1516, "_NACHRICHTEN_HS_37");
    }
    // Takes back the building flag 0x20 that useSpoilBuilding set. The building is known only from
    // the target stored in the item, so the target must still be there at this point.
    if (d->kind == 376)
        cm_RequestSetFlags(ob_ItemTarget(o), offsetof(GebaeudeInst, flags), 1, 0, 0x20);
    // With ob_RunsLocally unset no sale is requested here. Persons of art 7 are left out before
    // the test is asked.
    if (s->art != 7 && ob_RunsLocally && ob_RunsLocally(s))
        cm_RequestSellObjekt(-1, o->owner, o->prot, 1, init_StadtIndex, 0);
}

void ob_InstallItems()
{
    // Until this has run, the hooks do not lead here. The event side passes a building id, which
    // the lambda turns into the record; an id without one ends as false.
    scr_PersonsHooks.itemWornOff = ob_ItemWornOff;
    scr_EventHooks.isActiveItemOf = [](int32_t building, int item) {
        return ob_IsActiveItemOf(gm_GetGebaeude(building), item);
    };
}
