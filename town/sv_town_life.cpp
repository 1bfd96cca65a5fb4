// A person's current action: command 71 carries every change, so the event's
// participants, its counters and the person's action type stay equal on all machines.
#include "town/sv_town_life.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "town/sv_weather.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "script/evt.h"
#include "town/sv_he_display.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "world/cm_events.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/init_scene.h"

namespace {

// Moves a person from one event to another and keeps what depends on it in step: the event's
// participant slots, its two worker counters, the person's action type and his event handle.
// sv_RequestChangePlayerHE changes nothing itself and only sends the command; the hook set in
// sv_InstallTownLifeHooks receives it and runs sv_ApplyChangePlayerHE, which leaves the old event
// before it joins the new one. A second group of functions tells whether a figure stands at a
// building, by its distance to the door or, without a usable node, by the building noted in the
// figure.
constexpr int kRoomBuildingScene = 253, kLaboratoryCategory = 30, kHarvest = 40, kHarvestLastStage = 3;
constexpr int kGotoRoom = 51, kEnterUniverse = 57, kDoorRange = 750, kBuildingRange = 650,
              kWideDoorRange = 1950, kNodeRange = 3250, kWideDoorCategory = 10;

int category(const GebaeudeInst* g)
{
    return g && g->prot ? gm_GebKategorie(g->prot) : -1;
}

// Buildings of these categories let sendToRoom move a figure outside the working hours too.
bool anyHour(const GebaeudeInst* g)
{
    const int c = category(g);
    return c == 4 || c == 19 || c == 29;
}

ChCharacter* figure(const Spieler* s)
{
    return s && s->hFigur ? ch_FromHandle(s->hFigur) : nullptr;
}

EvtScript* scriptOf(const ChCharacter* c)
{
    return c && c->scriptId != -1 ? evt_FindScriptById(c->scriptId) : nullptr;
}

// The identifier is cleared even when its script is no longer found, so that scriptOf does not
// look for it again. A null figure is allowed.
void stopScript(ChCharacter* c)
{
    if (EvtScript* sc = scriptOf(c))
        evt_StopScript(sc);
    if (c)
        c->scriptId = -1;
}

// The types whose counters must be recounted when someone joins; leave recounts for the same ones.
bool counts(int type)
{
    switch (type) {
    case 3: case 4: case 8: case 9: case 20: case 21: case 140: return true;
    default: return false;
    }
}

int participants(const HeEvent* e)
{
    int n = 0;
    for (int32_t x : e->extra)
        n += x != -1;
    return n;
}

// Empties his slots first, because the recount and the test for the last participant below must
// see the list without him. Slots are set to -1 and not closed up.
void leave(HeEvent* o, Spieler* p)
{
    for (int32_t& x : o->extra)
        if (x == p->id)
            x = -1;
    switch (o->type) {
    case 3: case 4: case 8: case 9:
        sv_CountEventWorkersIn(o);
        break;
    case 20: case 21: case 140:
        sv_CountEventWorkersIn(o);
        if (participants(o) == 0)
            he_TouchEvent(o);
        break;
    case 22: case 136: case 137: case 141: case 143:
        // These types end with the first participant who leaves, without a look at the others. The
        // event must not be used after this call.
        he_Free(o);
        break;
    case kHarvest:
        stopScript(figure(p));
        // Before the last stage the harvest is set back to state -1 and due now; from stage 3 on
        // its state stands.
        if (o->state < kHarvestLastStage) {
            o->runTime = Jetzt;
            o->state = -1;
        }
        break;
    case 72: case 73: case 117: case 161:
        if (participants(o) == 0)
            he_TouchEvent(o);
        break;
    default:
        break;
    }
}

// Takes the first free slot and enters a person only once: 12 joining {7, -1, 9, -1} gives {7, 12,
// 9, -1}, while 9 joining changes nothing. A full list stays as it is.
void join(HeEvent* n, const Spieler* p)
{
    bool in = false;
    for (int32_t x : n->extra)
        in |= x == p->id;
    for (int32_t& x : n->extra)
        if (!in && x == -1) {
            x = p->id;
            in = true;
        }
    if (counts(n->type))
        sv_CountEventWorkersIn(n);
}

void sendToRoom(GebaeudeInst* b, ObjektInst* r, const Spieler* p)
{
    // The scene is made ready before the hours and the figure are looked at, so it exists even
    // when nobody is sent there. Room prototype 253 stands for the building's own scene.
    const int u = r->prot == kRoomBuildingScene ? init_EnsureBuildingScene(b) : init_EnsureObjectScene(r);
    if (!sv_InWorkingHours() && !anyHour(b))
        return;
    ChCharacter* c = figure(p);
    // A figure already in the target universe gets no new actions and keeps its script.
    if (u < 0 || u >= D3_UNIVERSES || !c || c->universe == &d3_Universes[u])
        return;
    ch_QueueAction(c, kGotoRoom, {u, b ? b->id : -1, r->id});
    ch_QueueAction(c, kEnterUniverse, {u});
    stopScript(c);
}

Spieler* personAt(int32_t i, const char* who)
{
    // The range is tested before the cast, since 65536 cut to 16 bits would pass as person 0.
    Spieler* p = i >= 0 && i < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(i)) : nullptr;
    if (!p) {
        char line[96];
        std::snprintf(line, sizeof line, "%s(): no person %d", who, i);
        err_Message(line);
    }
    return p;
}

// Compares each axis by itself, so the range is a box and not a sphere: with range 750 an offset
// of 700 on all three axes is near, though the distance is about 1212.
bool near(const D3Vector& a, const D3Vector& b, float range)
{
    return std::fabs(a.x - b.x) <= range && std::fabs(a.y - b.y) <= range && std::fabs(a.z - b.z) <= range;
}

D3Vector worldOf(const D3SceneObject* o)
{
    const D3Vector zero{0, 0, 0};
    D3Vector w{};
    d3_LocalToWorld(o, &zero, &w);
    return w;
}

// Null when the building has no node or the hook is not filled; the callers then compare building
// identifiers instead.
D3SceneObject* nodeOf(const GebaeudeInst* b)
{
    return b && b->hNode && d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(b->hNode) : nullptr;
}

}  // namespace

// The steps depend on their order: the figure is sent off first, then the old event is left while
// the person's handle still names it, and only at the end are type and handle overwritten. A bad
// index is reported and changes nothing.
void sv_ApplyChangePlayerHE(GebaeudeInst* b, ObjektInst* r, int32_t i, HeEvent* n, int type)
{
    Spieler* p = personAt(i, "sv_ChangePlayerHE");
    if (!p)
        return;
    HeEvent* o = he_Event(p->hEvent);
    if (o == n) {
        // Nothing changes here; where the event is another machine's only (a local
        // one), its type still comes with the command.
        p->szene384 = uint8_t(type);
        return;
    }
    if (!b)
        b = gm_Arbeitsplatz(p);
    if (r)
        sendToRoom(b, r, p);
    if (o) {
        // Only a person without an event has his script examined here, and only one with "pause"
        // in its name is stopped; other scripts run on. If sendToRoom has already stopped the
        // script, nothing is found.
        leave(o, p);
    } else if (EvtScript* sc = scriptOf(figure(p))) {
        if (std::strstr(sc->name, "pause") || std::strstr(sc->name, "Pause"))
            stopScript(figure(p));
    }
    if (n)
        join(n, p);
    // The executor runs on every machine: the byte is written here, not by a delta,
    // and from the command, not from an event this machine may not have.
    p->szene384 = uint8_t(type);
    // The handle is 0 without an event on this machine and for an event of type 0, even while the
    // type byte above says otherwise.
    p->hEvent = n && n->type != 0 ? he_Handle(n) : 0;
}

void sv_ApplyChangePlayerHE(GebaeudeInst* b, ObjektInst* r, int32_t i, HeEvent* n)
{
    sv_ApplyChangePlayerHE(b, r, i, n, n ? n->type : 0);
}

void sv_RequestChangePlayerHE(GebaeudeInst* b, ObjektInst* r, int32_t i, HeEvent* n)
{
    const Spieler* p = personAt(i, "sv_ChangePlayerHE");
    // Event and type must both agree for the command to be saved. If only the type byte differs,
    // the command still goes out and sets it right.
    if (!p || (he_Event(p->hEvent) == n && p->szene384 == (n ? n->type : 0)))
        return;
    // The room names its building; without a room the building changes nothing.
    (void)b;
    cm_RequestChangePlayerHe(p->id, r ? r->id : -1, n ? n->serial : -1, n ? n->type : 0);
}

// Sets both counters to zero and builds them again from the slots, so it may be called any number
// of times. A person without a workplace or with an unknown building prototype counts nowhere.
void sv_CountEventWorkersIn(HeEvent* e)
{
    if (!e)
        return;
    e->param[0] = e->param[1] = 0;
    for (int32_t x : e->extra) {
        const Spieler* s = x != -1 ? gm_GetSpieler(x) : nullptr;
        const GebaeudeInst* w = s ? gm_Arbeitsplatz(s) : nullptr;
        const GebaeudeProt* proto = w ? gm_GebProt(w->prot) : nullptr;
        if (!proto)
            continue;
        // The first counter goes before the second, so nobody is counted twice. In a building of
        // the laboratory category that has a laboratory, everyone goes to the first counter
        // whatever his kind.
        if (s->dienerArt == proto->arbeiterCode[0] || (category(w) == kLaboratoryCategory && gm_GetLabor(w)))
            ++e->param[0];
        else if (s->dienerArt == proto->arbeiterCode[1])
            ++e->param[1];
    }
}

bool sv_IsAtDoor(const Spieler* p, const GebaeudeInst* b)
{
    const ChCharacter* c = figure(p);
    if (D3SceneObject* node = nodeOf(b)) {
        if (!c || !c->body)
            return false;
        const D3SceneObject* door = d3_FindObject(node, 0xffffffffu, nullptr, "dummy_TUER");
        // A figure that still has actions queued does not count as being at the door, however near
        // it is. Without a door object the building's own node is measured.
        return near(worldOf(door ? door : node), worldOf(c->body), kDoorRange) && !c->actions;
    }
    return c && b && c->building == b->id;
}

namespace {

bool figureAtBuilding(const GebaeudeInst* b, const ChCharacter* c)
{
    D3SceneObject* node = nodeOf(b);
    // Positions are compared only while the figure is in universe 0; anywhere else the building
    // noted in the figure decides.
    if (node && c && c->body && c->universe == &d3_Universes[0]) {
        const D3SceneObject* door = d3_FindObject(node, 0xffffffffu, nullptr, "dummy_TUER");
        // Without a door the distance runs from the building's node, hence the largest range. A
        // figure 1000 from the door is at a building of category 10 but not at another one.
        const float range = !door ? kNodeRange : category(b) == kWideDoorCategory ? kWideDoorRange : kBuildingRange;
        return near(worldOf(door ? door : node), worldOf(c->body), range);
    }
    return c && b && c->building == b->id;
}

}  // namespace

bool sv_IsPersonAtBuildingIn(const GebaeudeInst* b, const Spieler* p)
{
    return figureAtBuilding(b, figure(p));
}

bool sv_IsThingAtBuilding(int32_t thing, int32_t building)
{
    const GebaeudeInst* b = gm_GetGebaeude(building);
    // The identifier is tried as a person first and as an object only if there is none. An unknown
    // building gives false in both cases.
    if (const Spieler* p = gm_GetSpieler(thing))
        return sv_IsPersonAtBuildingIn(b, p);
    // A cart: its puller's figure.
    const ObjektInst* o = gm_GetObjekt(thing);
    const uint32_t h = o ? uint32_t(o->hFigur) : 0;
    return h && figureAtBuilding(b, ch_FromHandle(h));
}

int sv_WeaponOf(const Spieler* p)
{
    return sv_TownLifeHooks.weaponProt && p ? sv_TownLifeHooks.weaponProt(p) : 0;
}

void sv_InstallTownLifeHooks()
{
    sv_HeTypesHooks.changePlayerHE = sv_RequestChangePlayerHE;
    sv_HeTypesHooks.countEventWorkers = sv_CountEventWorkersIn;
    sv_HeTypesHooks.isPersonAtBuilding = sv_IsThingAtBuilding;
    sv_HeTypesHooks.registerHeDisplay = sv_RegisterHeDisplay;
    sv_HeTypesHooks.setWeatherHour = [](int hour, int32_t intensity, int32_t thunder) {
        // Hours outside 0..23 are ignored, as they would write past the plan's arrays.
        if (hour >= 0 && hour < 24) {
            sv_WeatherPlan.intensity[hour] = intensity;
            sv_WeatherPlan.thunder[hour] = thunder;
        }
    };
    sv_ModelHooks.changePlayerHE = [](GebaeudeInst* b, ObjektInst* r, uint16_t i, int32_t serial, int32_t type) {
        // An event this machine does not have is found as null, but its type is still passed on:
        // serial 812 with type 20 then leaves the person with handle 0 and type 20. Serial -1 or a
        // type out of range gives type 0.
        HeEvent* n = serial != -1 ? he_FindSerial(serial) : nullptr;
        sv_ApplyChangePlayerHE(b, r, i, n, serial != -1 && type > 0 && type < HE_TYPES ? type : 0);
    };
    sv_ModelHooks.endPlayerAction = [](int32_t id) {
        // The hook gets an identifier, while the change wants the person's index.
        if (const Spieler* s = gm_GetSpieler(id))
            sv_ApplyChangePlayerHE(nullptr, nullptr, s->index, nullptr);
    };
}
