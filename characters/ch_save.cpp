// The savegame's character entries: a figure as its record (mesh and texture
// names, place, flags, position, rotation, hand object), a figure made again from
// its record and bound to its person or cart, and the action pool entry by entry.
#include "characters/ch_save.h"

#include <cstdio>
#include <cstring>

#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "characters/ch_walk.h"
#include "platform/bytes.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/kampf_unit_hooks.h"
#include "world/init_scene.h"
#include "world/save/ls_hooks.h"

namespace {

// A room whose prot has this value gets no scene of its own; placeUniverse then looks at the
// building instead.
enum : int { ROOM_WITHOUT_SCENE = 253 };

// Writes x, y and z at offsets 0, 4 and 8, so out needs 12 bytes. getVector reads the same layout.
void putVector(uint8_t* out, const D3Vector& v)
{
    by_PutF32(out, v.x);
    by_PutF32(out + 4, v.y);
    by_PutF32(out + 8, v.z);
}

D3Vector getVector(const uint8_t* in)
{
    return {by_GetF32(in), by_GetF32(in + 4), by_GetF32(in + 8)};
}

// The building and room of a saved place as they stand now (-1 when gone) and the
// universe they show: a room's interior, an official building's, else the town.
// An interior target (a universe change) always takes the building's scene.
int placeUniverse(int32_t* buildingId, int32_t* roomId, bool interior)
{
    GebaeudeInst* g = *buildingId != -1 ? gm_GetGebaeude(*buildingId) : nullptr;
    ObjektInst* room = g && *roomId != -1 ? gm_GetObjekt(*roomId) : nullptr;
    // A room that now belongs to another building is dropped, while the building itself is kept.
    if (room && gm_FindOwnerBuilding(room) != g)
        room = nullptr;
    *roomId = room ? room->id : -1;
    if (!g) {
        *buildingId = -1;
        return 0;
    }
    // Stays 0, the town, when neither case applies: a figure saved in an ordinary building without
    // a room is shown in the town but keeps its building id.
    int u = 0;
    if (room && room->prot != ROOM_WITHOUT_SCENE)
        u = init_EnsureObjectScene(room);
    else if (interior || gm_IsAmtsgebaeude(g))
        u = init_EnsureBuildingScene(g);
    if (u < 0 || u >= D3_UNIVERSES) {
        // No interior to stand in: the town.
        *buildingId = *roomId = -1;
        return 0;
    }
    return u;
}

bool getCharakter(uint32_t handle, LsCharakter* out)
{
    const ChCharacter* c = ch_FromHandle(handle);
    if (!c || !out)
        return false;
    // Cleared first, so the bytes behind short names and between fields are zero in the record.
    std::memset(out, 0, sizeof *out);
    out->slot = c->slot;
    std::snprintf(out->name, sizeof out->name, "%s", c->typeName);
    out->gebaeudeId = c->building;
    out->raumId = c->room;
    out->flags = c->flags;
    std::snprintf(out->modell, sizeof out->modell, "%s", c->modelName);
    std::snprintf(out->textur, sizeof out->textur, "%s", c->typeFolder);
    // A character without a body is saved with the place it was loaded with.
    putVector(out->position, c->body ? c->body->position : c->loadPosition);
    putVector(out->rotation, c->body ? c->body->rotation : c->loadRotation);
    // Hidden counts if either the flag or the body's type says so. It has its own field because
    // putCharakter strips the flag and hides the figure again through ch_SetVisible.
    out->versteckt = (c->flags & CHF_HIDDEN) || (c->body && c->body->type == D3_HIDDEN) ? 1 : 0;
    // The attached object's name goes first; without one the remembered name is saved.
    const char* hand = c->rightHand ? c->rightHand->name : c->handObjectName;
    std::snprintf(out->handObjekt, sizeof out->handObjekt, "%s", hand);
    return true;
}

// The saved mesh, else the person's current model.
bool createBody(ChCharacter* c, const LsCharakter* in, const Spieler* person, const D3Vector& at)
{
    char mesh[128];
    // A model name containing this spelling is replaced whole by the mesh's spelling: with the
    // texture "a" the mesh becomes "holzfaeller_a".
    if (std::strstr(in->modell, "hozfaeller"))
        std::snprintf(mesh, sizeof mesh, "holzfaeller_%s", in->textur);
    else
        std::snprintf(mesh, sizeof mesh, "%s_%s", in->modell, in->textur);
    if (ch_CreateMesh(c, mesh, &at))
        return true;
    // Only a person has a second choice; a cart's figure whose saved mesh cannot be made fails
    // here.
    const SpielerModel* m = person ? gm_ChooseSpielerModel(person->index) : nullptr;
    return m && ch_CreateMesh(c, m->name, &at);
}

void bindToPerson(ChCharacter* c, Spieler* s)
{
    const uint32_t h = ch_Handle(c);
    std::snprintf(c->body->name, sizeof c->body->name, "sp_%i", s->id);
    c->body->ownerWord = uint32_t(s->id);
    // The index is combined with a fixed marker in the high bits: index 5 gives 0x3000005.
    c->body->ownerWord2 = uint32_t(s->index) | 0x3000000u;
    // The handle is stored before the calls below, since they are given the person and not the
    // figure.
    s->hFigur = h;
    gm_ResetSpielerModel(s);
    if (kampf_UnitHooks.showWaffe)
        kampf_UnitHooks.showWaffe(s);
}

void bindToCart(ChCharacter* c, ObjektInst* o, const D3Vector& at, const D3Vector& rot)
{
    const uint32_t h = ch_Handle(c);
    char name[32];
    std::snprintf(name, sizeof name, "sp_%i", o->id);
    const uint32_t node = ch_ModelHooks.node ? ch_ModelHooks.node(h) : 0;
    // With the engine's table filled, binding goes through its node handle; otherwise the name and
    // owner word are set directly on the body.
    if (node && d3_ModelHooks.bindToObjekt) {
        d3_ModelHooks.bindToObjekt(node, o->id, name);
    } else {
        std::snprintf(c->body->name, sizeof c->body->name, "%s", name);
        c->body->ownerWord = uint32_t(o->id);
    }
    o->hFigur = h;
    // Only objects with prot 308 to 310 get a cart mesh; for others the figure alone is bound.
    if (o->prot < 308 || o->prot > 310 || !d3_ModelHooks.createMesh)
        return;
    static const char* const kMeshes[3] = {"ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"};
    const float pos[3] = {at.x, at.y, at.z};
    // prot 308 picks the first name and 310 the last.
    const uint32_t mesh = d3_ModelHooks.createMesh(0, pos, kMeshes[o->prot - 308]);
    if (!mesh)
        return;
    if (d3_ModelHooks.setRotation) {
        const float r[3] = {rot.x, rot.y, rot.z};
        d3_ModelHooks.setRotation(mesh, r);
    }
    const Spieler* owner = gm_GetObjektBesitzer(o);
    // The set follows from the owner's wappen: 5 gives 108. A wappen of 153 wraps to 0, which like
    // a missing owner leaves the mesh's set unchanged.
    const int set = owner && gm_IsPlayerKind(owner->art) && owner->wappen ? (owner->wappen + 103) % 256 : 0;
    if (set && d3_ModelHooks.selectTextureSet)
        d3_ModelHooks.selectTextureSet(mesh, set);
    if (ch_ModelHooks.attachTransport)
        ch_ModelHooks.attachTransport(h, mesh);
    if (d3_ModelHooks.bindToObjekt)
        d3_ModelHooks.bindToObjekt(mesh, o->id, nullptr);
    o->hNode = mesh;
}

bool putCharakter(const LsCharakter* in, Spieler* person, ObjektInst* object)
{
    // A figure whose owner is gone stays out: nothing could reach it.
    if (!in || (!person && !object))
        return false;
    // Handles are slot + 1, so taking the saved slot gives the figure the handle it had when
    // saved.
    ChCharacter* c = ch_CreateInSlot(in->slot);
    if (!c)
        return false;
    int32_t building = in->gebaeudeId, room = in->raumId;
    // Corrects building and room in place and keeps their universe current until the function
    // returns, so body, hand object and cart mesh are all made there.
    ChUniverseScope scope(placeUniverse(&building, &room, false));
    const D3Vector at = getVector(in->position), rot = getVector(in->rotation);
    if (!createBody(c, in, person, at)) {
        // The slot was already taken, so a figure without a body is deleted again.
        ch_Delete(c);
        return false;
    }
    c->building = building;
    c->room = room;
    // Idle and paused are not carried over; hidden is applied at the end instead.
    c->flags = uint16_t(in->flags & ~(CHF_IDLE | CHF_PAUSED | CHF_HIDDEN));
    c->loadPosition = at;
    c->loadRotation = rot;
    d3_SetRotation(c->body, &rot);
    if (in->handObjekt[0])
        ch_AttachObject(c, CH_HAND_RIGHT, in->handObjekt);
    // The person wins if both owners are given.
    if (person)
        bindToPerson(c, person);
    else
        bindToCart(c, object, at, rot);
    if (in->versteckt || (in->flags & CHF_HIDDEN))
        ch_SetVisible(c, 0);
    return true;
}

bool getAktion(int n, LsAktion* out)
{
    ChActionSaved s;
    if (!out || !ch_SaveAction(n, &s))
        return false;
    std::memset(out, 0, sizeof *out);
    out->typ = s.type;
    out->wort4 = s.step;
    out->charakter = s.owner;
    // The sizes come from the destination here and in putAktion, so each pair of arrays must have
    // the same size in both records.
    std::memcpy(out->feld1, s.data, sizeof out->feld1);
    std::memcpy(out->feld2, s.timing, sizeof out->feld2);
    std::memcpy(out->daten, s.payload, sizeof out->daten);
    out->schluss = s.abort;
    out->vorher = s.prev;
    out->nachher = s.next;
    return true;
}

// The savegame hands over every entry in pool order; the last one closes the pool.
void putAktion(int n, const LsAktion* in)
{
    // An empty entry loads nothing but must still be handed over, because the test at the end
    // depends on n.
    if (in && in->typ) {
        ChActionSaved s{};
        s.type = in->typ;
        s.step = in->wort4;
        s.owner = in->charakter;
        std::memcpy(s.data, in->feld1, sizeof s.data);
        std::memcpy(s.timing, in->feld2, sizeof s.timing);
        std::memcpy(s.payload, in->daten, sizeof s.payload);
        s.abort = in->schluss;
        s.prev = in->vorher;
        s.next = in->nachher;
        if (s.type == CH_ACT_MOVE2UNIVERSE) {
            // Interior universes are numbered as they load: the target again from its place.
            int32_t building = s.data[1], room = s.data[2];
            // The saved universe number is not reused. With interior set, a building without a
            // room still leads to its own scene; if the building is gone, the target becomes 0,
            // -1, -1.
            s.data[0] = building != -1 ? placeUniverse(&building, &room, true) : 0;
            s.data[1] = building;
            s.data[2] = room;
        }
        ch_LoadAction(n, &s);
    }
    // An entry's neighbours may come later in the pool, so linking waits until the last one is
    // loaded.
    if (n == LS_AKTIONEN - 1)
        ch_LinkLoadedActions();
}

}  // namespace

void ch_InstallSaveHooks()
{
    ls_Hooks.getCharakter = getCharakter;
    ls_Hooks.deleteAllCharacters = ch_DeleteAll;
    ls_Hooks.putCharakter = putCharakter;
    ls_Hooks.getAktion = getAktion;
    ls_Hooks.putAktion = putAktion;
}
