// The characters behind the game model's figure hooks and the interpreter's
// character hooks. Handles are slot + 1; scene nodes go through the engine's
// node handles.
#include "characters/ch_hooks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/random.h"
#include "characters/ch_action.h"
#include "characters/ch_anim.h"
#include "characters/ch_character.h"
#include "world/hooks/ch_model_hooks.h"
#include "characters/ch_walk.h"
#include "script/evt.h"
#include "script/evt_host.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

// The handle is resolved afresh on each call, so no character pointer is kept between calls; the
// hooks below test the result for null where they read its fields.
ChCharacter* of(uint32_t h)
{
    return ch_FromHandle(h);
}

// Gives 0 for a null object and also while the engine's table has no handleOf entry, so a caller
// cannot tell the two cases apart.
uint32_t nodeOf(D3SceneObject* o)
{
    return o && d3_CharacterNodeHooks.handleOf ? d3_CharacterNodeHooks.handleOf(o) : 0;
}

// The way back from nodeOf: node 0 or an unfilled objectOf entry gives null.
D3SceneObject* objectOf(uint32_t node)
{
    return node && d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(node) : nullptr;
}

// Queueing may give no action; the label is then dropped. Longer text is cut to the label's size.
void label(ChAction* a, const char* text)
{
    if (a && text) std::snprintf(a->label, sizeof a->label, "%s", text);
}

// Only the head of the action list counts. An action of the wanted type that waits behind another
// one is not found.
ChAction* firstOf(uint32_t h, int type)
{
    ChCharacter* c = of(h);
    return c && c->actions && c->actions->type == type ? c->actions : nullptr;
}

// Queues the action with the numbers its type takes, then writes what does not fit into those
// numbers straight into the new action. Nothing is written when queueing gives no action.
void queueRequest(uint32_t h, const ChActionRequest* r)
{
    ChCharacter* c = of(h);
    if (!c || !r) return;
    ChAction* a = nullptr;
    switch (r->type) {
    case CH_ACT_MOVE2UNIVERSE:
        // The order universe, building, room matters beyond this call: putAktion in ch_save.cpp
        // reads the three numbers back in the same order.
        a = ch_QueueAction(c, r->type, {r->universe, r->buildingId, r->roomId});
        if (a) {
            // The precision limits the read to the request's own field, so a name that fills it
            // without a closing zero is still copied correctly. The follow and label texts below
            // are copied the same way.
            std::snprintf(a->payload.act.name2, sizeof a->payload.act.name2, "%.*s", int(sizeof r->dummy), r->dummy);
            a->payload.act.usePosition = r->hasPosition ? 1 : 0;
            a->payload.act.position = {r->pos[0], r->pos[1], r->pos[2]};
        }
        break;
    case CH_ACT_FADE: a = ch_QueueAction(c, r->type, {r->in}); break;
    // The universe is the first number here, while the walk types in the default branch take it
    // third, after x and y.
    case CH_ACT_WALKRANDOM: a = ch_QueueAction(c, r->type, {r->universe}); break;
    default:
        a = ch_QueueAction(c, r->type, {r->x, r->y, r->universe});
        // The type is tested on the queued action, because this branch also serves types that have
        // no walk payload. The flags are OR-ed in, so those already set by queueing stay.
        if (a && a->type == CH_ACT_WALK) {
            a->payload.walk.flags |= uint32_t(r->flags);
            std::snprintf(a->payload.walk.followedName, sizeof a->payload.walk.followedName, "%.*s",
                          int(sizeof r->follow), r->follow);
        }
        break;
    }
    if (a) std::snprintf(a->label, sizeof a->label, "%.*s", int(sizeof r->label), r->label);
}

}  // namespace

void ch_InstallModelHooks()
{
    ch_InstallTownHooks();
    ChModelHooks& h = ch_ModelHooks;
    h.create = [](const char* model, const float pos[3]) {
        // A null position becomes (0, 0, 0).
        const D3Vector p = {pos ? pos[0] : 0.0f, pos ? pos[1] : 0.0f, pos ? pos[2] : 0.0f};
        return ch_Handle(ch_New(model, &p));
    };
    h.destroy = [](uint32_t ch) { ch_Delete(of(ch)); };
    // An unknown handle gives 0, which is also the number of a real universe.
    h.universe = [](uint32_t ch) { return of(ch) ? d3_UniverseNumber(of(ch)->universe) : 0; };
    h.node = [](uint32_t ch) { return of(ch) ? nodeOf(of(ch)->body) : 0u; };
    // The preload takes an array of names, so the address of the single name serves as an array of
    // one.
    h.preloadAnimation = [](uint32_t ch, const char* name) { ch_PreloadAnimations(of(ch), 1, &name); };
    h.attachTransport = [](uint32_t ch, uint32_t mesh) { ch_AttachTransport(of(ch), objectOf(mesh)); };
    h.transport = [](uint32_t ch) {
        ChCharacter* c = of(ch);
        return c && c->transport ? nodeOf(c->transport->object) : 0u;
    };
    h.setVisible = [](uint32_t ch, int on) {
        if (of(ch)) ch_SetVisible(of(ch), on);
    };
    // The third argument lands in the character's room, the same field that setInside writes.
    h.setPlace = [](uint32_t ch, int32_t building, int32_t room) {
        if (ChCharacter* c = of(ch)) {
            c->building = building;
            c->room = room;
        }
    };
    h.inUniverse = [](int u, int n) -> uint32_t {
        for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
            ChCharacter* c = ch_Get(i);
            // The order of the tests matters: n is counted down only for a character that has a
            // body and lives in the universe. With n = 1 and matches in slots 2 and 5, slot 2
            // lowers n to 0 and slot 5 is returned. A negative n finds nothing.
            if (c && c->body && d3_UniverseNumber(c->universe) == u && n-- == 0) return ch_Handle(c);
        }
        return 0;
    };
    h.position = [](uint32_t ch, float out[3]) {
        ChCharacter* c = of(ch);
        // On false, out is left untouched.
        if (!c || !c->body) return false;
        D3Vector w;
        // The body's position is relative to its parent, so it is converted before it is handed
        // out.
        d3_ParentToWorld(c->body, &c->body->position, &w);
        out[0] = w.x;
        out[1] = w.y;
        out[2] = w.z;
        return true;
    };
    h.place = [](uint32_t ch, const float pos[3]) {
        // pos must not be null here, unlike in create.
        const D3Vector p = {pos[0], pos[1], pos[2]};
        ch_SetPosition(of(ch), &p);
    };
    h.isTransporter = [](uint32_t ch) { return of(ch) && of(ch)->transport; };
    h.randomStandDummy = [](int u) -> const char* {
        // The name is returned in one shared buffer, so the next call overwrites it; a caller that
        // keeps it must copy it.
        static char name[64];
        if (u < 0 || u >= D3_UNIVERSES) return nullptr;
        // The dummy lookup takes no universe argument, so u is made the current one for the length
        // of this call. The range is tested first.
        ChUniverseScope scope(u);
        D3SceneObject* o = ch_GetRandomStandDummy(rnd_Draw());
        if (!o) return nullptr;
        std::snprintf(name, sizeof name, "%s", o->name);
        return name;
    };
    h.textureSetCount = [](uint32_t ch) {
        D3MeshInstance* inst = ch_DrawnInstance(of(ch));
        return inst && inst->stock ? int(inst->stock->setCount) : 0;
    };
    h.setTextureSet = [](uint32_t ch, int set) {
        // The set is stored in one byte: 300 would become 44.
        if (ChCharacter* c = of(ch)) c->textureSet = uint8_t(set);
    };
    h.textureName = [](uint32_t ch, int n) -> const char* {
        D3MeshInstance* inst = ch_DrawnInstance(of(ch));
        if (!inst || !inst->stock || !inst->textures || n < 0 || n >= inst->stock->materialCount) return nullptr;
        // A material without a texture gives an empty name, not null, because null marks the end
        // and a caller counting up to it would stop too early.
        return inst->textures[n] ? inst->textures[n]->name : "";
    };
    h.mesh = [](uint32_t ch) { return of(ch) ? nodeOf(of(ch)->body) : 0u; };
    h.building = [](uint32_t ch) { return of(ch) ? of(ch)->building : -1; };
    h.setInside = [](uint32_t ch, int32_t building, int32_t room) {
        if (ChCharacter* c = of(ch)) {
            c->building = building;
            c->room = room;
        }
    };
    h.findByName = [](const char* name) { return ch_Handle(ch_FindByName(name)); };
    h.setName = [](uint32_t ch, const char* name) {
        ChCharacter* c = of(ch);
        if (c && c->body && name) std::snprintf(c->body->name, sizeof c->body->name, "%s", name);
    };
    h.queueAction = queueRequest;
    h.queueWalkToObject = [](uint32_t ch, uint32_t node, const char* text) {
        label(ch_QueueWalkToObject(of(ch), objectOf(node)), text);
    };
    h.queuePlayAnimation = [](uint32_t ch, const char* name, int repetitions, const char* text) {
        label(ch_QueuePlayAnimationEx(of(ch), name, repetitions, 1.0f), text);
    };
    h.clearActions = [](uint32_t ch) { ch_ClearActions(of(ch)); };
    h.setPosition = [](uint32_t ch, const float pos[3]) {
        const D3Vector p = {pos[0], pos[1], pos[2]};
        ch_SetPosition(of(ch), &p);
    };
    h.useGate = [](uint32_t ch, uint32_t from, uint32_t to, int u, int32_t building, int32_t room, const char* text) {
        D3SceneObject* gate = objectOf(from);
        D3SceneObject* arrival = objectOf(to);
        // ch_UseGate takes the arrival's name before the gate's, the reverse of this hook's from
        // and to. A node that cannot be resolved is passed as an empty name.
        label(ch_UseGate(of(ch), arrival ? arrival->name : "", gate ? gate->name : "", u, building, room), text);
    };
    h.runningAction = [](uint32_t ch) {
        ChCharacter* c = of(ch);
        return c && c->actions ? int(c->actions->type) : -1;
    };
    // Hands out the action's own buffer for the caller to fill in place, so the pointer must not
    // be kept beyond the action. The capacity is written only on success, and setWaypointCount
    // then tells how much of the buffer is used.
    h.waypoints = [](uint32_t ch, int* capacity) -> uint8_t* {
        ChAction* a = firstOf(ch, CH_ACT_WALKPATH);
        if (!a || !a->payload.walk.waypoints) return nullptr;
        if (capacity) *capacity = CH_WAYPOINT_BUFFER;
        return a->payload.walk.waypoints;
    };
    h.setWaypointCount = [](uint32_t ch, int count) {
        if (ChAction* a = firstOf(ch, CH_ACT_WALKPATH))
            a->payload.walk.count = count < 0 ? 0 : (count > CH_WAYPOINT_BUFFER ? CH_WAYPOINT_BUFFER : count);
    };
    h.room = [](uint32_t ch) { return of(ch) ? of(ch)->room : -1; };
    h.replaceMesh = [](uint32_t ch, uint32_t mesh, const char* meshName, const char* textureSet) {
        ChCharacter* c = of(ch);
        D3SceneObject* body = objectOf(mesh);
        if (!c || !body) return;
        // The animations are stopped while c->body is still the old mesh. The old body is not
        // deleted here.
        ch_StopAllAnims(c);
        c->body = body;
        std::snprintf(c->modelName, sizeof c->modelName, "%s", meshName ? meshName : "");
        std::snprintf(c->typeFolder, sizeof c->typeFolder, "%s", textureSet ? textureSet : "");
        // The joined name is rebuilt only if both parts, the underscore and the closing zero fit;
        // parts of 10 and 5 characters need at least 17 bytes. Otherwise the former typeName
        // stays.
        if (std::strlen(c->modelName) + std::strlen(c->typeFolder) + 1 < sizeof c->typeName)
            std::snprintf(c->typeName, sizeof c->typeName, "%.31s", (std::string(c->modelName) + "_" + c->typeFolder).c_str());
        // These point to nodes found for the old body, so they are forgotten together with it.
        c->rightHand = c->leftHand = c->head = nullptr;
    };
    h.runsScript = [](uint32_t ch) { return of(ch) && of(ch)->scriptId != -1; };
    h.stopScript = [](uint32_t ch) {
        ChCharacter* c = of(ch);
        if (!c || c->scriptId == -1)
            return;
        if (EvtScript* sc = evt_FindScriptById(c->scriptId))
            evt_StopScript(sc);
        // The id is cleared even when the script was no longer found, so runsScript reports false
        // from here on.
        c->scriptId = -1;
    };
    h.writePathData = [](uint32_t ch, int32_t index, int32_t count, const uint8_t points[4]) {
        return ch_WritePathData(of(ch), index, count, points);
    };
}

// Sets just these two entries and leaves the rest of the record as it was. The interpreter passes
// the owner as an untyped pointer, which must be a ChCharacter or null; a null owner stands at -1,
// -1.
void ch_FillEvtHost(EvtHost* host)
{
    if (!host) return;
    host->ownerPlace = [](void* character, int32_t* building, int32_t* room) {
        const auto* c = static_cast<const ChCharacter*>(character);
        if (building) *building = c ? c->building : -1;
        if (room) *room = c ? c->room : -1;
    };
    host->setOwnerScriptId = [](void* character, int32_t id) {
        if (auto* c = static_cast<ChCharacter*>(character)) c->scriptId = id;
    };
}

void ch_InstallEvtHost()
{
    // The interpreter is given the address, so the record has to outlive this call.
    static EvtHost host;
    // Resets the entries to their defaults; it must come before the ones below are filled, or it
    // would wipe them.
    host = EvtHost{};
    host.currentUniverse = [] { return int32_t(d3_CurrentUniverse); };
    host.selectUniverse = [](int32_t number, int32_t quiet) { return int32_t(d3_SelectUniverse(number, quiet)); };
    ch_FillEvtHost(&host);
    evt_SetHost(&host);
}
