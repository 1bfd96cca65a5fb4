// Natural goods brought in by a building's workers: herbs from the nearest wood (20),
// animals (21) and the harvest of one ripe field plot of a farm (40).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "units/d3/d3_engine.h"
#include "world/cm_building.h"
#include "world/cm_figure.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_city.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"

namespace {

// Types 20 and 21: byte 0 workerCount, u16 at 2 goodsPrototype; type 20 word 1
// returnRoom, word 2 placeId; type 21 word 2 returnRoom.
enum { G_COUNT = 0, G_GOODS = 2, G_RETURN20 = 1, G_PLACE = 2, G_RETURN21 = 2 };
// Type 40: farm, worker, script, slot key, u16 plant at 16, plantCmd (word 5).
enum { E_FARM = 0, E_WORKER = 1, E_SCRIPT = 2, E_SLOT = 3, E_PLANT = 16, E_CMD = 5 };
enum { PROT_LAGER = 42, PROT_TIERE = 221, PROT_FELD = 253, KAT_WALD = 11 };

// Both tables are indexed by season, the day number modulo 4. The end hour no longer belongs to
// working time.
const int kWorkStart[4] = {8, 7, 8, 9};
const int kWorkEnd[4] = {20, 21, 20, 19};

// Null for the empty id -1 and for a person no longer found. The helpers below use it to pass over
// missing workers.
Spieler* worker(int32_t id)
{
    return id != -1 ? gm_GetSpieler(id) : nullptr;
}

// Clears the workers' link to the event. It reads the ids from the event's own list, so it has to
// run before he_Free.
void releaseAll(const HeEvent* e)
{
    for (int32_t w : e->extra)
        if (const Spieler* s = worker(w))
            sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
}

// Returns how many workers were still found; he_RunKraeuterSammeln ends the trip when that is 0.
int walkAll(const HeEvent* e, int32_t building, int32_t room, const char* label, bool stop)
{
    int n = 0;
    for (int32_t w : e->extra) {
        if (!worker(w))
            continue;
        if (stop)
            cm_RequestChrStop(w);
        cm_RequestChrGotoBuilding(w, building, room, nullptr, 0, label);
        ++n;
    }
    return n;
}

// Missing workers are ignored, so one who has disappeared cannot hold the group up. With nobody
// left the answer is true.
bool allAt(const HeEvent* e, int32_t building)
{
    for (int32_t w : e->extra)
        if (worker(w) && !sv_IsPersonAtBuilding(w, building))
            return false;
    return true;
}

// Adds to the event's last due time and not to the current time. A caller that wants a delay from
// now sets runTime to Jetzt first.
void later(HeEvent* e, int minutes)
{
    ht_AddMinutes(&e->runTime, minutes);
}

// The category-11 building whose model is nearest to the building's; null none.
GebaeudeInst* nearestWood(const GebaeudeInst* g)
{
    // Without a model or the position hook there is nothing to measure from, and the caller gets
    // the same null as when no wood exists.
    float at[3];
    if (!g->hNode || !d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(g->hNode, at))
        return nullptr;
    GebaeudeInst* best = nullptr;
    double bound = 1e8;
    // Handles are the table index plus 1, so index 0 is asked for as handle 1.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* w = gm_GebaeudeOfHandle(uint32_t(i) + 1);
        float p[3];
        if (!w || !w->prot || ht_Category(w) != KAT_WALD || !w->hNode || !d3_ModelHooks.worldPosition(w->hNode, p))
            continue;
        const double dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
        const double d = dx * dx + dy * dy + dz * dz;
        // bound is a plain distance and is squared for the comparison with the squared d, which is
        // why the root is stored below. Woods further away than 1e8 units would not be found.
        if (d < bound * bound) {
            bound = __builtin_sqrt(d);
            best = w;
        }
    }
    return best;
}

// The yield's notice to a human event person unless the owner's marks keep it quiet.
void yieldNotice(const HeEvent* e, GebaeudeInst* g, const char* text, int32_t contact)
{
    const Spieler* s = gm_GetSpieler(e->personId);
    if (ht_IsHuman(s) && ht_OwnerCategory(g, 1, 0) == 0)
        he_MessageBoxQuickjump(s->id, -1, text, 0, 1516, g->id, contact, nullptr, nullptr);
}

// Text a directly followed by text b.
void twoTexts(char* out, int capacity, int a, std::initializer_list<IoArg> aArgs, int b,
              std::initializer_list<IoArg> bArgs)
{
    // The second text is written over the first one's end mark with the capacity that remains:
    // after 10 characters in a buffer of 512 it gets 502. If the first fills the buffer, the
    // second is dropped.
    ht_Format(out, capacity, a, aArgs);
    const size_t n = std::strlen(out);
    if (n + 1 < size_t(capacity))
        ht_Format(out + n, capacity - int(n), b, bArgs);
}

// Null covers a missing farm, a missing slot table and an unknown key alike. The slot is looked up
// again on each run and no pointer is kept in the event.
PflanzenSlot* slotOf(GebaeudeInst* farm, int32_t key)
{
    PflanzenSlot* slots = farm ? pfl_Slots(gm_GetPflanzenKarte(farm)) : nullptr;
    return slots ? pfl_FindSlot(slots, key) : nullptr;
}

bool interiorShown(GebaeudeInst* farm)
{
    // A negative number means no interior. The test keeps it from matching a negative current
    // universe.
    const int u = init_InnenUniversum(farm);
    return u >= 0 && u == d3_CurrentUniverse;
}

// Runs the farm's harvest script of a phase ("Ernten_start_", "Ernten_end_"); its handle.
int32_t harvestScript(HeEvent* e, GebaeudeInst* farm, const PflanzenSlot* slot, const char* phase)
{
    // Returns -1 when a prototype, a hook or the script file is missing. Callers store the result
    // directly in E_SCRIPT, where -1 means no script.
    const GebaeudeProt* fp = gm_GebProt(farm->prot);
    const PflanzenProt* pp = pfl_GetPrototype(ht_DataU16(e, E_PLANT));
    if (!fp || !pp || !evt_EventHooks.load || !evt_EventHooks.run)
        return -1;
    char file[256];
    // The file name is the phase, the plant's name and the farm's name, inside the folder named
    // after the farm.
    std::snprintf(file, sizeof file, "%slocations/%s/%s%s_%s.esc", "x:\\engine\\gfx\\scripts\\", fp->name, phase,
                  pp->name, fp->name);
    const int32_t s = evt_EventHooks.load(file, file);
    if (s == -1)
        return -1;
    // Several growth stages can share one model: stage 6 with 2 stages per model asks for model 3.
    // A stored 0 counts as 1 and avoids a division by zero.
    const int divisor = pp->stufenProModell ? pp->stufenProModell : 1;
    // The slot record keeps no variant of its own: 0.
    const int32_t args[3] = {he_DataWord(e, E_WORKER), 0, int32_t(slot->stufe / divisor)};
    evt_EventHooks.run(s, args, 3);
    return s;
}

// Releases the worker before the event goes, so that the person is not left tied to a freed event.
// A null worker is allowed.
void endHarvest(HeEvent* e, const Spieler* w)
{
    if (w)
        sv_ChangePlayerHE(nullptr, nullptr, w->index, nullptr);
    he_Free(e);
}

}  // namespace

bool ht_Daylight(const GameTime& t)
{
    // The second modulo keeps the index in 0 to 3 for negative days too: day -1 gives 3. Day 5
    // gives season 1, with work from 7:00 until just before 21:00.
    const int season = ((t.tag % 4) + 4) % 4;
    return t.stunde >= kWorkStart[season] && t.stunde < kWorkEnd[season];
}

// ---- Type 20 --------------------------------------------------------------------------

void he_AllocKraeuterSammeln(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(e->value);
    int n = 0;
    // Ties the workers to this event. If none of them can be found the trip does not start, and
    // the event is freed at once.
    for (int32_t w : e->extra)
        if (const Spieler* s = worker(w)) {
            sv_ChangePlayerHE(g, nullptr, s->index, e);
            ++n;
        }
    if (!n) {
        he_Free(e);
        return;
    }
    e->runTime = Jetzt;
    later(e, 5);
    e->state = 1;
}

// State 1 sends the workers to the wood, 2 waits for them there, 3 sends them home and 4 waits at
// the building and books the herbs. A missing wood or building leads to -1 or straight to the end,
// without a yield.
void he_RunKraeuterSammeln(HeEvent* e)
{
    // Outside working hours a trip stands still in whatever state it is and is tried again in
    // five-minute steps. The closing states are exempt, so a trip can also be ended at night.
    if (e->state != -1 && e->state != -2 && !ht_Daylight(Jetzt)) {
        later(e, 5);
        return;
    }
    if (e->personId == -1 || !gm_GetSpieler(e->personId)) {
        if (e->state != -1 && e->state != -2) {
            he_Free(e);
            return;
        }
    }
    GebaeudeInst* g = ht_Building(e->value);
    const int32_t returnRoom = he_DataWord(e, G_RETURN20);
    switch (e->state) {
    case 1: {
        GebaeudeInst* wood = g ? nearestWood(g) : nullptr;
        if (!wood) {
            e->state = -1;
            return;
        }
        // The wood is chosen once and remembered, so state 2 checks the arrival at the same place
        // the workers were sent to.
        he_SetDataWord(e, G_PLACE, wood->id);
        walkAll(e, wood->id, -1, "Kräuter", true);
        e->state = 2;
        return;
    }
    case 2: {
        const int32_t place = he_DataWord(e, G_PLACE);
        if (!ht_Building(place)) {
            e->state = -1;
            return;
        }
        // One worker still on the way holds the group back; the check is repeated after five
        // minutes.
        if (!allAt(e, place)) {
            later(e, 5);
            return;
        }
        e->state = 3;
        // The ten minutes of gathering begin when the last worker has arrived.
        later(e, 10);
        return;
    }
    case 3:
        if (!g) {
            e->state = -1;
            return;
        }
        // If no worker is left the trip ends without a yield.
        if (walkAll(e, g->id, returnRoom, "Kräuter", true) == 0) {
            he_Free(e);
            return;
        }
        e->state = 4;
        later(e, 5);
        return;
    case 4: {
        if (!g) {
            he_Free(e);
            return;
        }
        if (!allAt(e, g->id)) {
            later(e, 5);
            return;
        }
        // The workers are free from here on; the booking needs only the building and the event's
        // data.
        releaseAll(e);
        ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(g), PROT_LAGER);
        const int goods = ht_DataU16(e, G_GOODS);
        if (store) {
            const int32_t p = eval_GetProduktionWert(g, ht_Category(g) == 32 ? 30 : 11, 1);
            int32_t a;
            {
                HtLocalDraws draws(e, 4);
                // Yield is the worker count times 9 to 14, raised by p / 90. Three workers, a draw
                // of 10 and p = 45 give 45. The count comes from the event's data, so a worker
                // lost on the way does not lower it.
                a = int32_t(double(e->data[G_COUNT]) * double(9 + rnd_Int(6)) * (1.0 + double(p) / 90.0));
            }
            // In season 3 the yield is halved, 45 to 22, unless the building has flag 0x20.
            if (gm_GetJahreszeit(&Jetzt) == 3 && !(g->flags2 & 0x20))
                a = int32_t(double(a) * 0.5);
            // Limits the yield to what the store can take. Goods number 0 books nothing and sends
            // no notice.
            const int32_t n = a > 0 && goods ? gm_FreeStorageFor(store, goods, a) : 0;
            if (goods) {
                char text[HE_TEXT_MAX];
                // When no unit can be stored, the person gets a different text and nothing is
                // booked.
                if (n > 0) {
                    cm_RequestSellObjekt(store->id, -1, goods, n, init_StadtIndex, 0);
                    twoTexts(text, sizeof text, 6146, {io_Id(6141), g}, 6147, {int(n), io_Id(2472 + 2 * goods)});
                } else {
                    ht_Format(text, sizeof text, 6148, {io_Id(6141), g});
                }
                yieldNotice(e, g, text, returnRoom);
            }
        }
        he_Free(e);
        return;
    }
    case -1:
    case -2:
        // The way home needs the building; if that is gone, the workers are just released where
        // they are.
        if (g)
            walkAll(e, g->id, returnRoom, "Kräuter", true);
        releaseAll(e);
        he_Free(e);
        return;
    default:
        return;
    }
}

// ---- Type 21 --------------------------------------------------------------------------

void he_AllocGetierFangen(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(e->value);
    for (int32_t w : e->extra)
        if (const Spieler* s = worker(w))
            sv_ChangePlayerHE(g, nullptr, s->index, e);
    // Counts from the event's start time and not from the current time.
    e->runTime = e->startTime;
    later(e, 1);
}

// State 0 sends the workers off and sets the time of the catch, state 1 books the animals once
// that time has passed, and -1 releases the workers.
void he_RunGetierFangen(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(e->value);
    if (e->state == 0) {
        for (int32_t w : e->extra) {
            const Spieler* s = worker(w);
            // Each worker goes to their own workplace, which need not be the event's building. One
            // without a workplace is not sent anywhere.
            const GebaeudeInst* work = s ? gm_Arbeitsplatz(s) : nullptr;
            if (!work || !work->prot)
                continue;
            cm_RequestChrStop(w);
            cm_RequestChrGotoBuilding(w, work->id, he_DataWord(e, G_RETURN21), nullptr, 0, "Getier");
        }
        HtLocalDraws draws(e, 0);
        e->runTime = Jetzt;
        gm_AddTime(&e->runTime, 2, rnd_Int(30), 0);
        e->state = 1;
        return;
    }
    if (e->state == 1) {
        // The event checks the time itself, and strictly: a run at exactly the due time still
        // returns.
        if (!ht_Before(e->runTime, Jetzt))
            return;
        // This object only serves as the contact of the notice. If the building has none of this
        // kind, its store from gm_GetLager is used instead.
        ObjektInst* animals = g ? gm_FindInBaum(gm_FirstObjekt(g), PROT_TIERE) : nullptr;
        if (g && !animals)
            animals = gm_GetLager(g);
        ObjektInst* store = g ? gm_FindInBaum(gm_FirstObjekt(g), PROT_LAGER) : nullptr;
        if (store) {
            const int goods = ht_DataU16(e, G_GOODS);
            const int32_t p = eval_GetProduktionWert(g, 11, 1);
            int32_t c;
            {
                HtLocalDraws draws(e, 1);
                // Yield is 5 to 9, raised by p percent: a draw of 8 with p = 50 gives 12. Unlike
                // the herbs, it does not depend on the number of workers.
                c = int32_t(double(5 + rnd_Int(5)) * (1.0 + 0.01 * double(p)));
            }
            cm_RequestSellObjekt(store->id, -1, goods, c, init_StadtIndex, 0);
            char text[HE_TEXT_MAX];
            twoTexts(text, sizeof text, 6153, {io_Id(6149), g}, 6154, {int(c), io_Id(2472 + 2 * goods)});
            yieldNotice(e, g, text, animals ? animals->id : -1);
        }
        // The next run releases the workers and frees the event, the same way as for a cancelled
        // one. This is also reached when there is no store and nothing was booked.
        e->state = -1;
        return;
    }
    if (e->state == -1 || e->state == -2) {
        releaseAll(e);
        he_Free(e);
    }
}

// ---- Type 40 --------------------------------------------------------------------------

void he_AllocErnten(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    e->state = 0;
    GebaeudeInst* farm = ht_Building(he_DataWord(e, E_FARM));
    PflanzenSlot* slot = slotOf(farm, he_DataWord(e, E_SLOT));
    Spieler* w = worker(he_DataWord(e, E_WORKER));
    // A farm without the named slot means bad event data, so the worker is released before the
    // event is reported. If the farm itself is missing, the normal end at the bottom applies.
    if (farm && !slot) {
        if (w)
            sv_ChangePlayerHE(nullptr, nullptr, w->index, nullptr);
        return ht_EndDamaged(e, "the slot key names no plant slot");
    }
    // The plot must be unclaimed, and the worker must not be in another harvest already, or two
    // events would direct the same person.
    if (slot && slot->claim == -1 && w) {
        const HeEvent* busy = w->hEvent ? he_Event(w->hEvent) : nullptr;
        if (!busy || busy->type != HE_ERNTEN) {
            sv_ChangePlayerHE(farm, gm_FindInBaum(gm_FirstObjekt(farm), PROT_FELD), w->index, e);
            // Asks for the plot to be claimed under this event's serial, with its plant unchanged.
            // The command number is kept so that state 0 can wait for it.
            he_SetDataWord(e, E_CMD, cm_RequestSetPflanze(farm->id, slot->x, slot->y, slot->pflanze, 1, e->serial));
            he_SetDataWord(e, E_SCRIPT, -1);
            // The plant is remembered here because state 3 empties the plot and still needs to
            // know what was grown.
            ht_SetDataU16(e, E_PLANT, slot->pflanze);
            return;
        }
    }
    endHarvest(e, w);
}

// State 0 waits for the claim, 1 sets the working time, 2 changes to the closing script and 3
// clears the plot, books the crop and hands the worker on to a neighbouring plot. Farm, slot and
// worker are checked again on each run, because they can vanish in between.
void he_RunErnten(HeEvent* e)
{
    GebaeudeInst* farm = ht_Building(he_DataWord(e, E_FARM));
    if (!farm) {
        he_Free(e);
        return;
    }
    PflanzenSlot* slot = slotOf(farm, he_DataWord(e, E_SLOT));
    Spieler* w = worker(he_DataWord(e, E_WORKER));
    if (!slot)
        return endHarvest(e, w);
    if (!w) {
        he_Free(e);
        return;
    }
    const int32_t cmd = he_DataWord(e, E_CMD);
    // Command state 0 counts as still under way.
    const bool marking = cmd != -1 && cm_GetCmdState(cmd) == 0;
    // Another event's claim ends this harvest. -1 is accepted, because the own claim may not have
    // arrived yet.
    if (slot->claim != -1 && slot->claim != e->serial)
        return endHarvest(e, w);
    const int plant = ht_DataU16(e, E_PLANT);
    switch (e->state) {
    case 0:
        if (marking)
            return;
        // The script is started only where the farm's interior is on screen; the harvest itself
        // goes on without it.
        if (interiorShown(farm))
            he_SetDataWord(e, E_SCRIPT, harvestScript(e, farm, slot, "Ernten_start_"));
        else
            he_SetDataWord(e, E_CMD, -1);
        e->runTime = Jetzt;
        ht_AddSeconds(&e->runTime, 1);
        e->state = 1;
        return;
    case 1: {
        he_SetDataWord(e, E_CMD, -1);
        const ObjektProt* op = gm_ObjProt(plant);
        e->runTime = Jetzt;
        // Minutes of work are stage * arbeit / 4: stage 4 with arbeit 30 takes 30 minutes. Without
        // an object prototype the time is 0.
        ht_AddMinutes(&e->runTime, int(double(slot->stufe) * double(op ? op->arbeit : 0) * 0.25));
        e->state = 2;
        return;
    }
    case 2: {
        // The start script must be stopped before its handle is overwritten, or it could no longer
        // be reached.
        const int32_t s = he_DataWord(e, E_SCRIPT);
        if (s != -1 && evt_EventHooks.stop)
            evt_EventHooks.stop(s);
        he_SetDataWord(e, E_SCRIPT, -1);
        // Checked anew, since the player may have entered or left the farm during the work.
        if (interiorShown(farm))
            he_SetDataWord(e, E_SCRIPT, harvestScript(e, farm, slot, "Ernten_end_"));
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        e->state = 3;
        return;
    }
    case 3: {
        // These values are copied first because the clearing request below may change the slot
        // they come from.
        const int stage = slot->stufe;
        const int x = slot->x, y = slot->y;
        const int32_t key = slot->id;
        cm_RequestSetPflanze(farm->id, x, y, 0, 0, -1);
        // The yield doubles with each stage: stage 1 gives 1 and stage 4 gives 8. Stage 0 gives
        // nothing, and the shift is capped at 30 so that it stays within 32 bits.
        if (ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(farm), PROT_LAGER); store && stage >= 1)
            cm_RequestSellObjekt(store->id, -1, plant, int32_t(1) << (stage > 30 ? 30 : stage - 1), init_StadtIndex,
                                 0);
        const PflanzenProt* pp = pfl_GetPrototype(plant);
        // Size plus 2 is the first distance that is too far: for size 1, a plot 2 away on both
        // axes is taken and one 3 away is not. Without a prototype only directly adjoining plots
        // count.
        const int reach = (pp ? pp->groesse : 0) + 2;
        PflanzenSlot* slots = pfl_Slots(gm_GetPflanzenKarte(farm));
        for (int i = 0; slots && i < PFL_SLOTS; ++i) {
            const PflanzenSlot& o = slots[i];
            // The next plot must grow the same plant at the same stage or higher. The plot just
            // cut is excluded by its key, because its slot may still show the old crop.
            if (o.id == key || o.stufe == 255 || o.stufe < stage || o.pflanze != plant)
                continue;
            if (std::abs(int(o.x) - x) >= reach || std::abs(int(o.y) - y) >= reach)
                continue;
            // Asks for one further harvest with the same worker, then leaves the loop.
            // he_AllocErnten refuses a worker who is still in a harvest, so endHarvest has to
            // release this one before the new event is set up.
            ht_RequestLocal(HE_ERNTEN, e->personId, farm->id, HE_F_LOCAL,
                            {{E_FARM, farm->id}, {E_WORKER, w->id}, {E_SLOT, o.id}}, 1);
            break;
        }
        return endHarvest(e, w);
    }
    case -1:
    case -2:
        // Repeats the claim request with 0 in place of 1 and the same plant, so a cancelled
        // harvest leaves the crop standing, while state 3 sets the plant to 0.
        cm_RequestSetPflanze(farm->id, slot->x, slot->y, plant, 0, e->serial);
        he_Free(e);
        return;
    default:
        return;
    }
}
