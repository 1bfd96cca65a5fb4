// Fires and storm. The town fire runs on the machine that asked for it and requests
// one shared house fire every ten minutes; a house fire shows its flames, sounds and
// scripts on every machine while its owner moves the water carriers, damages the
// building and ends it; the storm's owner damages the buildings it strikes.
#include "events/types/ht_fire.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "hud/io_text.h"
#include "events/core/he_msgbox.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_queue.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"

namespace {

// The CAT_ values are compared with the kategorie field of a building's prototype. TEXT_FIRE and
// ICON_FIRE belong to the message box shown when a house fire starts.
enum : int { CAT_WELL = 3, CAT_MARKET = 10, TEXT_FIRE = 17111, ICON_FIRE = 1517, SPEAKER_NONE = -8 };
const char kFireScript[] = "specialEvents\\hausbrand.esc";

void voice(int speaker, const char* name, int variant, uint32_t value)
{
    if (snd_EventHooks.playVoice)
        snd_EventHooks.playVoice(speaker, name, variant, value);
}

// Gives -1 for a null building, prototype 0 or a missing table. That equals neither CAT_ constant,
// so such a building never counts as a well or a market.
int category(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

// The result must be tested before out is read: without a building, a model or the hook, out is
// not written.
bool position(const GebaeudeInst* g, float out[3])
{
    return g && g->hNode && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(g->hNode, out);
}



// Counts from hour 0 of the current day, so the hour may run past 23: hour 25 becomes 1500
// minutes, and the carry into the next day is left to ht_AddMinutes.
GameTime todayAt(int hour)
{
    GameTime t{Jetzt.tag, 0, 0, 0};
    ht_AddMinutes(&t, 60 * hour);
    return t;
}

// A data word of -1 means no building. The id is looked up again on each call because the building
// can disappear while the event lives, so callers check for null.
GebaeudeInst* building(const HeEvent* e, int word)
{
    const int32_t id = he_DataWord(e, word);
    return id == -1 ? nullptr : gm_GetGebaeude(id);
}

// The answer differs from machine to machine, since AktSpieler is the local player. The
// GM_NO_SPIELER test keeps a machine without a player from matching a building whose nutzer holds
// that same value.
bool runByCurrentPlayer(const GebaeudeInst* g)
{
    return g && AktSpieler != GM_NO_SPIELER && g->nutzer == AktSpieler;
}

// ---- Type 79's flames -------------------------------------------------------------------

void scriptName(const HeEvent* e, int stage, char out[48])
{
    // Serial and stage together keep the scripts of several fires apart: serial 12 at stage 1
    // gives "brand_he_12_1". stopFlames finds the scripts by building the same name again, so the
    // format must stay common to both.
    std::snprintf(out, 48, "brand_he_%i_%i", int(e->serial), stage);
}

// The stage's flames at its dummy (presentation: the offset comes from a draw of this
// machine's own that leaves the shared generator as it was).
void showFlames(HeEvent* e, GebaeudeInst* g, int stage)
{
    static const char* const kDummies[3] = {"dummy_FAHNE", "dummy_RAUCH_0", "dummy_BRAND"};
    // The selected universe is changed for the whole function and put back at its end. An early
    // return in between would leave the wrong one selected.
    const int previous = d3_ModelHooks.selectUniverse ? d3_ModelHooks.selectUniverse(0, 1) : 0;
    // Stage 0 plays a single sound, stage 1 attaches a loop that lasts until he_RunBrand detaches
    // it at the end of the fire, and stage 2 adds no sound.
    if (stage == 1 && snd_EventHooks.attachLoop3D)
        snd_EventHooks.attachLoop3D(g->hNode, "Brand_l", 107, 2200.0f);
    else if (stage == 0 && snd_EventHooks.playAt3D)
        snd_EventHooks.playAt3D(g->hNode, "Stichflamme_s", 107, 2200.0f);
    auto find = [&](const char* name) { return d3_ModelHooks.findObject ? d3_ModelHooks.findObject(g->hNode, name) : 0u; };
    // The place is looked for in three steps: the stage's own dummy, then dummy_FAHNE, then the
    // position of the building itself. If that fails too, p keeps its zeros.
    uint32_t dummy = find(kDummies[stage]);
    if (!dummy)
        dummy = find("dummy_FAHNE");
    float p[3] = {0, 0, 0};
    if (!dummy || !d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(dummy, p))
        position(g, p);
    int32_t args[3];
    {
        HtLocalDraws draws(e, 100 + stage);
        // rnd_Int(64) - 32 shifts the flames by -32 to 31 units on the first and third axes; the
        // second is lowered by a fixed 20.
        args[0] = int32_t(p[0] + float(rnd_Int(64) - 32));
        args[1] = int32_t(p[1] - 20.0f);
        args[2] = int32_t(p[2] + float(rnd_Int(64) - 32));
    }
    char name[48];
    scriptName(e, stage, name);
    evt_RunEventScript(kFireScript, name, args, 3);
    if (d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(previous, 1);
}

// Tries the three stage names whatever stage the fire had reached; find answers -1 for a script
// that is not there. The serial is part of the name, so this has to run before the event is freed.
void stopFlames(const HeEvent* e)
{
    if (!evt_EventHooks.find || !evt_EventHooks.stop)
        return;
    for (int stage = 0; stage < 3; ++stage) {
        char name[48];
        scriptName(e, stage, name);
        const int32_t s = evt_EventHooks.find(name);
        if (s != -1)
            evt_EventHooks.stop(s);
    }
}

// The person ids fill words 3 to 18, with -1 for an empty place. Word 19 already holds
// HF_TOWN_FIRE, so n must stay below HF_CARRIER_COUNT.
int32_t carrier(const HeEvent* e, int n)
{
    return he_DataWord(e, HF_CARRIERS + n);
}

// Persons standing in the building with no errand become water carriers (owner).
void callCarriers(HeEvent* e, GebaeudeInst* g, const GebaeudeInst* well)
{
    // n counts the carriers found and is also the next free place, so the ids are stored without
    // gaps and the search ends at 16.
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < HF_CARRIER_COUNT; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || s.lebt == 0 || !s.hFigur || !ch_ModelHooks.building ||
            ch_ModelHooks.building(s.hFigur) != g->id)
            continue;
        // Only a person with no event, or with one of type 4, is taken; someone busy with another
        // kind of event stays with it.
        const HeEvent* busy = he_Event(s.hEvent);
        const int kind = busy ? busy->type : 0;
        if (kind != 0 && kind != 4)
            continue;
        // The person is first freed from the old event and stopped, then sent off. A stop
        // requested after the walk would cancel the walk to the well.
        cm_RequestChangePlayerHe(s.id, -1, -1);
        cm_RequestChrStop(s.id);
        cm_RequestChrGotoBuilding(s.id, well->id, -1, nullptr, 1, "Brand");
        {
            // 200 + n gives each carrier a draw of their own, apart from the 100 + stage used for
            // the flames. The animation count comes out as 1 or 2.
            HtLocalDraws draws(e, 200 + n);
            cm_RequestChrPlayAnim(s.id, "arbeit/schoepfen", 1 + rnd_Int(2));
        }
        he_SetDataWord(e, HF_CARRIERS + n, s.id);
        ++n;
    }
}

// Carriers outside with nothing queued walk on: near the door to the well, else back.
void moveCarriers(const HeEvent* e, GebaeudeInst* g, const GebaeudeInst* well)
{
    float door[3];
    const uint32_t d = d3_ModelHooks.findObject ? d3_ModelHooks.findObject(g->hNode, "dummy_TUER") : 0;
    // door is filled only when hasDoor is true. The distance test below checks hasDoor first and
    // so never reads unset coordinates.
    const bool hasDoor = d && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(d, door);
    for (int n = 0; n < HF_CARRIER_COUNT; ++n) {
        const Spieler* s = gm_GetSpieler(carrier(e, n));
        // A carrier still inside a building is left alone; -1 means outdoors. Without the building
        // hook nobody is moved.
        if (!s || !s->hFigur || !ch_ModelHooks.building || ch_ModelHooks.building(s->hFigur) != -1)
            continue;
        if (ch_ModelHooks.runningAction && ch_ModelHooks.runningAction(s->hFigur) != -1)
            continue;
        float p[3];
        // Near means within 80 units on each axis separately, a box around the door and not a
        // sphere.
        const bool atDoor = hasDoor && ch_ModelHooks.position && ch_ModelHooks.position(s->hFigur, p) &&
                            std::fabs(p[0] - door[0]) <= 80 && std::fabs(p[1] - door[1]) <= 80 &&
                            std::fabs(p[2] - door[2]) <= 80;
        // A carrier at the door goes to the well and one met anywhere else outdoors goes to the
        // burning house, which makes them walk to and fro. Without a well or a known door the
        // target is always the house.
        const GebaeudeInst* to = atDoor && well ? well : g;
        cm_RequestChrGotoBuilding(s->id, to->id, -1, nullptr, 1, "Brand");
    }
}

// Only marks the event. The state -1 branch of he_RunBrand stops the flames, the sound and the
// carriers; freeing the event here would skip that.
void endFire(HeEvent* e)
{
    e->state = -1;
}

}  // namespace

bool ht_PickDisasterBuildings(HeEvent* e, bool skipWells)
{
    GebaeudeInst* list[GM_MAX_GEBAEUDE];
    int n = 0;
    // Candidates need a prototype and a model. Offices and markets are left out, and wells too
    // when skipWells is set.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || !g->hNode || gm_IsAmtsgebaeude(g) || category(g) == CAT_MARKET ||
            (skipWells && category(g) == CAT_WELL))
            continue;
        list[n++] = g;
    }
    // Clearing words 1 to 15 first lets readers take -1 as no building when fewer neighbours are
    // found. Word 16 has another use and is not touched.
    for (int w = 1; w <= HF_NEIGHBOURS; ++w)
        he_SetDataWord(e, w, -1);
    // A building is drawn only if the word holds -1. A given origin is not held against the
    // candidate rules, and a given id that finds no building makes the call fail instead of
    // causing a draw.
    GebaeudeInst* origin = building(e, HF_ORIGIN);
    if (he_DataWord(e, HF_ORIGIN) == -1 && n > 0)
        origin = list[rnd_Int(n)];
    if (!origin) {
        he_SetDataWord(e, HF_ORIGIN, -1);
        return false;
    }
    he_SetDataWord(e, HF_ORIGIN, origin->id);
    float o[3], p[3];
    // An origin without a position still counts as a success; it just has no neighbours.
    if (!position(origin, o))
        return true;
    const float radius = float(he_DataWord(e, HF_RADIUS));
    int k = 1;
    // Takes the first 15 matches in table order, not the nearest 15. The radius applies to each
    // axis: with 1000, a building 900 away on two axes is included although its distance is about
    // 1273.
    for (int i = 0; i < n && k <= HF_NEIGHBOURS; ++i) {
        if (list[i] == origin || !position(list[i], p))
            continue;
        if (std::fabs(p[0] - o[0]) <= radius && std::fabs(p[1] - o[1]) <= radius &&
            std::fabs(p[2] - o[2]) <= radius)
            he_SetDataWord(e, k++, list[i]->id);
    }
    return true;
}

// ---- Type 78 --------------------------------------------------------------------------

void he_AllocGrossBrand(HeEvent* e)
{
    // The requesting machine alone runs it: its draws come from the event's own seed.
    HtLocalDraws draws(e, 0);
    // The result is not needed. If nothing was found, the origin and HF_LAST are both -1, and
    // he_RunGrossBrand passes through states 1 and 2 to state 3 without requesting a fire.
    ht_PickDisasterBuildings(e, true);
    // HF_LAST equal to the origin is the sign by which state 1 recognises the first house.
    he_SetDataWord(e, HF_LAST, he_DataWord(e, HF_ORIGIN));
    e->runTime = Jetzt;
    // A fire asked for at night starts in the working hours.
    if (Jetzt.stunde > 20 || Jetzt.stunde < 7) {
        // From 21 to 23 the start moves to the next day, from 0 to 6 it stays on the same day; the
        // hour is then 8 to 17. Asked for at 22 on day 5, the fire starts on day 6. Hour 20 still
        // starts at once.
        GameTime t = Jetzt;
        if (Jetzt.stunde > 20)
            t.tag += 1;
        t.stunde = uint16_t(8 + rnd_Int(10));
        e->runTime = t;
    }
}

// State 0 announces the fire, state 1 chooses a building and state 2 requests its fire and returns
// to 1. When no building is left, state 2 moves on to state 3, which waits for the house fires to
// end.
void he_RunGrossBrand(HeEvent* e)
{
    switch (e->state) {
    case 0:
        voice(SPEAKER_NONE, "Brand_Beginn", -1, 100);
        e->state = 1;
        break;
    case 1: {
        // The origin first, then the building nearest to the one burnt last.
        const int32_t last = he_DataWord(e, HF_LAST);
        int32_t next = -1;
        // True just once, because state 2 wipes the origin word when it requests that fire.
        if (last != -1 && he_DataWord(e, HF_ORIGIN) == last) {
            next = last;
        } else {
            float from[3], p[3];
            float best = 1e8f;
            // If the last building is gone or has no position, the distances stay 0 and the first
            // building left in word order is taken, since a later 0 is not smaller than the best.
            const bool known = position(gm_GetGebaeude(last), from);
            for (int w = 0; w <= HF_NEIGHBOURS; ++w) {
                const int32_t id = he_DataWord(e, w);
                const GebaeudeInst* g = id == -1 || id == last ? nullptr : gm_GetGebaeude(id);
                if (!g)
                    continue;
                float d = 0;
                if (known && position(g, p))
                    d = std::sqrt((p[0] - from[0]) * (p[0] - from[0]) + (p[1] - from[1]) * (p[1] - from[1]) +
                                  (p[2] - from[2]) * (p[2] - from[2]));
                if (d < best) {
                    best = d;
                    next = id;
                }
            }
        }
        he_SetDataWord(e, HF_LAST, next);
        e->runTime = Jetzt;
        e->state = 2;
        break;
    }
    case 2: {
        const int32_t id = he_DataWord(e, HF_LAST);
        if (id == -1) {
            e->state = 3;
            break;
        }
        // Striking the building out keeps it from burning twice and brings the series to an end
        // after at most 16 fires.
        for (int w = 0; w <= HF_NEIGHBOURS; ++w)
            if (he_DataWord(e, w) == id)
                he_SetDataWord(e, w, -1);
        HeRequest r = he_NewRequest(HE_EVT_BRAND, e->personId, id, HE_F_NETWORK, Jetzt);
        // Writes a 32-bit word into the request's byte array; word n begins at byte 4 * n, the
        // layout he_DataWord reads later.
        auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
        put(HF_BUILDING, id);
        put(HF_STRENGTH, 25);
        put(HF_MESSAGE, 1);
        // The serial ties the house fire to this event; state 3 searches for it.
        put(HF_TOWN_FIRE, e->serial);
        he_SendRequest(r);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        e->state = 1;
        break;
    }
    case 3: {
        // One house fire that still carries this serial is enough to keep the town fire alive, and
        // the search is repeated ten minutes later.
        HeSearch s{};
        const int32_t pairs[2] = {HE_KEY_TYPE, HE_EVT_BRAND};
        for (HeEvent* f = he_FindFirstIn(&s, 1, pairs); f; f = he_FindNextIn(&s))
            if (he_DataWord(f, HF_TOWN_FIRE) == e->serial) {
                e->runTime = Jetzt;
                ht_AddMinutes(&e->runTime, 10);
                return;
            }
        voice(SPEAKER_NONE, "Brand_Ende", -1, 100);
        he_Free(e);
        break;
    }
    default:
        he_Free(e);
        break;
    }
}

// ---- Type 79 --------------------------------------------------------------------------

void he_AllocBrand(HeEvent* e)
{
    for (int n = 0; n < HF_CARRIER_COUNT; ++n)
        he_SetDataWord(e, HF_CARRIERS + n, -1);
    e->runTime = Jetzt;
    e->stepTime = Jetzt;
    e->data[HF_STAGE_BYTE] = 0;
    e->pendingCmd = -1;
    // localCmd[1] holds the last stage this machine has shown. Starting at -1 makes stage 0 count
    // as new.
    e->localCmd[1] = -1;
    GebaeudeInst* g = building(e, HF_BUILDING);
    if (!g) {
        he_Free(e);
        return;
    }
    // A well nearby weakens the fire.
    float factor = 1.0f;
    float a[3], b[3];
    if (const GebaeudeInst* well = gm_FindNaechstesGebaeude(g, CAT_WELL); well && position(g, a) && position(well, b)) {
        const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                  (a[2] - b[2]) * (a[2] - b[2]));
        // The factor is distance / 1000, at most 1.5. Strength 25 becomes 12 at a distance of 500
        // and 37 from 1500 on, because the fraction is cut off. Without a well or a position it
        // stays 25.
        factor = std::fmin(1.5f, d * 0.001f);
    }
    he_SetDataWord(e, HF_STRENGTH, int32_t(float(he_DataWord(e, HF_STRENGTH)) * factor));
}

// In state 0 the stage byte climbs from 0 to 3, four minutes a step, with new flames at stages 0,
// 1 and 2. State 1 then burns the building down step by step until the strength is used up, and -1
// or -2 cleans up.
void he_RunBrand(HeEvent* e)
{
    GebaeudeInst* g = building(e, HF_BUILDING);
    const int stage = e->data[HF_STAGE_BYTE];
    if (e->state == -1 || e->state == -2) {
        // Only the owner sends the carriers back, otherwise the same walks would be requested by
        // several machines. The flames and sound below are local and are stopped on whichever
        // machine gets here.
        if (ht_Owns(e) && g) {
            for (int n = 0; n < HF_CARRIER_COUNT; ++n)
                if (const Spieler* s = gm_GetSpieler(carrier(e, n))) {
                    cm_RequestChrStop(s->id);
                    cm_RequestChrGotoBuilding(s->id, g->id, -1, nullptr, 0, "Brand");
                }
        }
        stopFlames(e);
        if (g && g->hNode && snd_EventHooks.detach3D)
            snd_EventHooks.detach3D(g->hNode);
        he_Free(e);
        return;
    }
    if (e->state != 0 && e->state != 1) {
        he_Free(e);
        return;
    }
    // Every machine shows the flames of a new stage once.
    if (e->state == 0 && g && !(g->flags & 1) && stage <= 2 && g->hNode && e->localCmd[1] != stage) {
        // Noted per machine and not in the shared stage byte, so one machine's display does not
        // stop another's.
        e->localCmd[1] = stage;
        // Voice and message box appear at the first stage and only for the local player who uses
        // the building; the box also needs HF_MESSAGE to be set.
        if (runByCurrentPlayer(g) && stage == 0) {
            voice(SPEAKER_NONE, "Brand_Betroffen", 0, 0);
            if (he_DataWord(e, HF_MESSAGE) && AktSpieler != GM_NO_SPIELER) {
                char text[HE_BOX_TEXT_MAX];
                const IoArg args[1] = {IoArg(static_cast<const GebaeudeInst*>(g))};
                if (io_FormatTextArgs(text, sizeof text, TEXT_FIRE, args, 1) >= 0)
                    he_MessageBoxQuickjump(SpielerTab[AktSpieler].id, -1, text, 0, ICON_FIRE, g->id, -1, nullptr,
                                           nullptr);
            }
        }
        showFlames(e, g, stage);
    }
    // Below this line the owner alone changes the event. The display has to stay above it, or the
    // other machines would show no flames.
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    const GebaeudeInst* well = g ? gm_FindNaechstesGebaeude(g, CAT_WELL) : nullptr;
    if (e->state == 0) {
        // A vanished building goes through state 1, where the missing building ends the fire.
        if (!g) {
            e->runTime = Jetzt;
            e->state = 1;
            return;
        }
        if (g->flags & 1) {
            endFire(e);
            return;
        }
        // Byte value 3 means the three sets of flames have been shown, so the burning begins.
        if (stage > 2) {
            e->state = 1;
            return;
        }
        if (!g->hNode) {
            endFire(e);
            return;
        }
        e->stepTime = Jetzt;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 4);
        // Happens once per fire, since the stage byte is raised right after it.
        if (stage == 1 && well)
            callCarriers(e, g, well);
        e->data[HF_STAGE_BYTE] = uint8_t(stage + 1);
        return;
    }
    // Burning.
    int32_t strength = he_DataWord(e, HF_STRENGTH);
    // Also catches a fire that a very near well reduced to strength 0: it ends before it does
    // damage.
    if (strength <= 0 || !g) {
        endFire(e);
        return;
    }
    // The damage is a third of the value for the time since stepTime, cut to a whole number: 4
    // gives 1, 30 gives 10 and 2 gives nothing.
    const int m = gm_AddWerkzeit(&e->stepTime, &Jetzt);
    const int32_t burnt = int32_t(float(m) * 0.16666667f * 2.0f);
    const int rain = ht_CartHooks.rainDrops ? ht_CartHooks.rainDrops() : 0;
    // Rain uses up the fire's strength faster but leaves the damage as it is. With burnt 1 and
    // rain 1000 the factor is 2.4, so the strength drops by 2 and the building loses 1.
    strength -= int32_t(float(burnt) * (1.0f + float(rain) * 0.002f * 0.7f));
    he_SetDataWord(e, HF_STRENGTH, strength);
    const int left = int(g->zustand) - burnt;
    gm_ChangeGebaeudeZustand(g, -burnt);
    const uint32_t tick = uint32_t(he_DataWord(e, HF_WARNED));
    // HF_WARNED holds the time of the last warning in seconds, and 525 must have passed. With
    // steps of four minutes, the ones 4 and 8 minutes after a warning stay silent and the one at
    // 12 may speak.
    if (runByCurrentPlayer(g) && uint32_t(Jetzt.minute + 60 * (Jetzt.stunde + 24 * Jetzt.tag)) * 60 - tick > 525) {
        // Expected condition 20 gives variant 0, 8 gives 1 and 0 gives 2. Above 25 there is no
        // warning and the stored time is not changed.
        const int variant = left <= 0 ? 2 : (left <= 10 ? 1 : (left <= 25 ? 0 : -1));
        if (variant >= 0) {
            voice(SPEAKER_NONE, "Brand_Zerstoert", variant, 0);
            he_SetDataWord(e, HF_WARNED, (Jetzt.minute + 60 * (Jetzt.stunde + 24 * Jetzt.tag)) * 60);
        }
    }
    e->stepTime = Jetzt;
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 4);
    if (stage < 3)
        e->state = 0;
    moveCarriers(e, g, well);
    if (strength <= 0)
        endFire(e);
}

// ---- Type 80 --------------------------------------------------------------------------

void he_AllocWirbelsturm(HeEvent* e)
{
    // Every machine draws the same origin from the event's seed.
    HtLocalDraws draws(e, 0);
    ht_PickDisasterBuildings(e, false);
    e->runTime = Jetzt;
    e->pendingCmd = -1;
    // -1 means this machine has not set the storm's weather yet.
    e->localCmd[1] = -1;
}

void he_RunWirbelsturm(HeEvent* e)
{
    if (e->state == 0 && e->localCmd[1] != 0) {
        // Heavy rain and strong thunder for the three hours after this one (every machine).
        e->localCmd[1] = 0;
        // Stops at hour 23 and does not wrap: a storm at 14 sets hours 15 to 17, one at 22 only
        // hour 23, and one at 23 none.
        for (int h = Jetzt.stunde + 1; h <= Jetzt.stunde + 3 && h <= 23; ++h)
            if (sv_HeTypesHooks.setWeatherHour)
                sv_HeTypesHooks.setWeatherHour(h, 1000, 2);
    }
    if (e->state == 1 || e->state < 0 || e->state > 1) {
        // Damage needs the HF_DAMAGE word to be set and is requested by the owner alone. The
        // origin and its neighbours lose 5 to 9 points each; empty words and vanished buildings
        // are passed over.
        if (e->state == 1 && ht_Owns(e) && he_DataWord(e, HF_DAMAGE)) {
            HtLocalDraws draws(e, 1);
            for (int w = 0; w <= HF_NEIGHBOURS; ++w)
                if (GebaeudeInst* g = building(e, w))
                    gm_ChangeGebaeudeZustand(g, -(5 + rnd_Int(5)));
        }
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    // Aims at the full hour: a storm handled at 14:40 is due at 16:00. At 23 the sum is 25, which
    // todayAt counts on from the start of the day.
    e->runTime = todayAt(Jetzt.stunde + 2);
    e->state = 1;
}
