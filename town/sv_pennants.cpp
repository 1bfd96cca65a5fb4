// Pennants, coat of arms and chimney smoke on the buildings' scene nodes.
#include "town/sv_pennants.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "script/evt.h"
#include "town/lc_townview.h"
#include "town/sv_he_display.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "world/cm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/sv_model_hooks.h"

namespace {

// Decorates buildings in the 3D town with pennants, recolours pennants and carts when a coat of
// arms changes, and runs chimney smoke for producing workers. No list of pennants is kept: they
// are found again by searching a building's subtree for meshes whose names contain kPennant.
// Creating does not look for existing pennants, so the sweeps remove them or check for them first.
// The sweeps and the smoke start switch to universe 0 and afterwards restore the universe selected
// before. Smoke is remembered per building slot in sv_SmokeScript, where -1 means none.
constexpr const char* kPennant = "sp_WIMPEL";
constexpr const char* kPennantAnim = "sonstiges\\sp_WIMPEL.baf";
constexpr const char* kSmokeScript = "effekte\\Schornstein_dunkel.esc";
constexpr int kPennantKind = 4, kCartKind = 29, kNoSmokeCategory = 7, kNpcKind = 10, kProduction = 4;

bool human(const Spieler* s)
{
    // Kinds 5 to 7 count as human; a null person does not.
    return s && s->art >= 5 && s->art <= 7;
}

const Spieler* ownerOf(const GebaeudeInst* b)
{
    return b && b->besitzer != GM_NO_SPIELER ? gm_SpielerAt(b->besitzer) : nullptr;
}

// The objects of the mask in the node's own subtree.
std::vector<D3SceneObject*> walk(D3SceneObject* node, uint32_t mask)
{
    // Collected into a list first, so callers can create or remove objects without changing the
    // subtree while it is being walked.
    std::vector<D3SceneObject*> all;
    if (!node)
        return all;
    d3_ForEachObject(node->universe, node, mask | D3M_ONLY, [](D3SceneObject* o, void* user) -> int8_t {
        static_cast<std::vector<D3SceneObject*>*>(user)->push_back(o);
        return 1;
    }, &all);
    return all;
}

D3Vector worldOf(const D3SceneObject* o)
{
    // The object's own origin, taken through its transform, is its place in the world.
    const D3Vector zero{0, 0, 0};
    D3Vector w{};
    d3_LocalToWorld(o, &zero, &w);
    return w;
}

// The set's textures are read as entries; each gets its device texture here, as the
// object's own got theirs when it was made.
void textureSet(D3SceneObject* o, int set)
{
    // Nothing more is done if the object has no chosen mesh or the set cannot be selected.
    if (!o || !o->chosen || !SelectTextureSet(o, o->chosen, set, 0))
        return;
    const D3MeshInstance* inst = o->chosen;
    for (int i = 0; inst->stock && inst->textures && i < inst->stock->materialCount; ++i)
        if (inst->textures[i])
            ts_EnsureTexture(inst->textures[i]);
}

int pennantSet(int32_t wappen)
{
    // Unsigned arithmetic and the modulo keep the set within 0 to 255. Arms 1440 give 1542 % 256 =
    // 6, and arms 0 give set 102.
    return int((uint32_t(wappen) + SV_ARMS_SETS) % 256);
}

int selectTown()
{
    // The caller must hand this value to restore(), or the game goes on with the town selected.
    const int previous = d3_CurrentUniverse;
    if (previous != 0)
        d3_SelectUniverse(0, 1);
    return previous;
}

void restore(int previous)
{
    // Compared with the current universe, not with 0, because sv_ApplyWappen selects further ones
    // in between.
    if (previous != d3_CurrentUniverse && previous >= 0)
        d3_SelectUniverse(previous, 1);
}

int slotOf(const GebaeudeInst* b)
{
    // The slot is the distance from the start of the table, so b must point into lpGebaeudeINST
    // and not to a copy.
    return int(b - lpGebaeudeINST);
}

bool complete(const HeEvent* e)
{
    // A missing event is not complete, so a worker without one keeps the chimney smoking.
    return e && (e->state == 2 || e->state < 0);
}

void stopSmoke(const GebaeudeInst* b)
{
    // A reference into the table: setting it to -1 below frees the slot even when the script can
    // no longer be found.
    int32_t& id = sv_SmokeScript[slotOf(b)];
    if (EvtScript* sc = id != -1 ? evt_FindScriptById(id) : nullptr)
        evt_StopScript(sc);
    id = -1;
}

}  // namespace

D3SceneObject* sv_BuildingNode(const GebaeudeInst* b)
{
    // Also null as long as the objectOf hook is not set; callers take that as a building without a
    // node.
    return b && b->hNode && d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(b->hNode) : nullptr;
}

void sv_CreatePennants(GebaeudeInst* b)
{
    D3SceneObject* node = sv_BuildingNode(b);
    const Spieler* owner = ownerOf(b);
    if (!node || !human(owner))
        return;
    char anim[64];
    std::snprintf(anim, sizeof anim, "%s", kPennantAnim);
    // The path is loaded with forward slashes, as sonstiges/sp_WIMPEL.baf.
    for (char* c = anim; *c; ++c)
        if (*c == '\\')
            *c = '/';
    // The demo groups keep their pennant places as points.
    for (D3SceneObject* d : walk(node, D3M_GROUP | D3M_POINT)) {
        if (strcasecmp(d->name, "dummy_FAHNE") != 0)
            continue;
        const D3Vector at = worldOf(d), turn{0.0f, 3.14159265f, 0.0f};
        D3SceneObject* o = d3_CreateObject(node, &at, &turn, kPennant);
        if (!o)
            continue;
        D3Matrix m;
        d3_EulerToMatrix(&turn, &m);
        // Both at and turn are world values, so they are set as the world transform and not
        // relative to the building's node.
        d3_SetWorldTransform(o, &at, &m);
        textureSet(o, pennantSet(owner->wappen));
        o->ownerKind = kPennantKind;
        // If the stream does not load, the pennant stays, only without its animation.
        if (o->chosen && d3_LoadAnimStream(anim, kPennant, 0))
            d3_StartAnim(o->chosen, kPennant, 1, 0, D3AS_ACTIVE);
    }
}

int sv_RemovePennantsOfNode(D3SceneObject* node)
{
    int removed = 0;
    // With 40 pennants the first round takes 32 and the second 8. Each round searches anew, so no
    // pointer to a removed object is used again.
    for (;;) {
        std::vector<D3SceneObject*> found;
        for (D3SceneObject* o : walk(node, D3M_MESH))
            if (std::strstr(o->name, kPennant) && found.size() < SV_PENNANTS_PER_CALL)
                found.push_back(o);
        if (found.empty())
            return removed;
        int round = 0;
        for (D3SceneObject* o : found)
            round += d3_RemoveObject(o) ? 1 : 0;
        removed += round;
        // A short round was the last one. A round that removed nothing also ends the loop, which
        // would otherwise find the same objects forever.
        if (found.size() < SV_PENNANTS_PER_CALL || round == 0)
            return removed;
    }
}

int sv_RemovePennants(GebaeudeInst* b)
{
    return sv_RemovePennantsOfNode(sv_BuildingNode(b));
}

void sv_RenewOtherPennants()
{
    if (!lpGebaeudeINST)
        return;
    const int previous = selectTown();
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* b = &lpGebaeudeINST[i];
        const Spieler* owner = b->prot ? ownerOf(b) : nullptr;
        // The current player's own buildings and those with flag bit 0 set keep what they have.
        if (!human(owner) || owner->index == AktSpieler || (b->flags & 1))
            continue;
        // Removal has to come first, or the building would carry two pennants at each place.
        sv_RemovePennants(b);
        sv_CreatePennants(b);
    }
    restore(previous);
}

void sv_EnsurePennants()
{
    if (!lpGebaeudeINST)
        return;
    const int previous = selectTown();
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* b = &lpGebaeudeINST[i];
        D3SceneObject* node = b->prot ? sv_BuildingNode(b) : nullptr;
        if (!node || !human(ownerOf(b)))
            continue;
        // A single pennant is enough to count; a building that has only some of them is not filled
        // up.
        bool flying = false;
        for (D3SceneObject* o : walk(node, D3M_MESH))
            flying |= std::strstr(o->name, kPennant) != nullptr;
        if (!flying)
            sv_CreatePennants(b);
    }
    restore(previous);
}

void sv_ApplyWappen(int32_t i)
{
    // The range is checked before the cast to 16 bits, which would turn 65536 into person 0.
    const Spieler* p = i >= 0 && i < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(i)) : nullptr;
    if (!p || !lpGebaeudeINST)
        return;
    const int previous = selectTown();
    for (int n = 0; n < GM_MAX_GEBAEUDE; ++n) {
        GebaeudeInst* b = &lpGebaeudeINST[n];
        if (!b->prot || b->besitzer != p->index)
            continue;
        for (D3SceneObject* o : walk(sv_BuildingNode(b), D3M_MESH))
            if (std::strstr(o->name, kPennant))
                textureSet(o, pennantSet(p->wappen));
    }
    // Arms 0 and SV_ARMS_FIRST itself leave the carts' textures as they are.
    const bool arms = human(p) && p->wappen != 0 && p->wappen != SV_ARMS_FIRST;
    for (int n = 0; lpObjekteINST && n < GM_MAX_OBJEKTE; ++n) {
        const ObjektInst& o = lpObjekteINST[n];
        // Objects name their owner by person id, whereas buildings are matched by table index
        // above.
        if (!o.prot || o.owner != p->id || gm_ObjArt(o.prot) != kCartKind || !o.hFigur)
            continue;
        ChCharacter* c = ch_FromHandle(o.hFigur);
        if (!c || !c->universe)
            continue;
        // A cart may stand in another universe than the town, so its own is selected before its
        // textures are touched.
        d3_SelectUniverse(int(c->universe - d3_Universes), 1);
        // Carts count their sets from SV_ARMS_FIRST: arms 1440 are set 7 here but set 6 on a
        // pennant.
        if (arms && c->body)
            textureSet(c->body, p->wappen - SV_ARMS_FIRST);
    }
    restore(previous);
}

void sv_StartSmoke(GebaeudeInst* b)
{
    if (!b || !lpGebaeudeINST || !b->prot || gm_GebKategorie(b->prot) == kNoSmokeCategory || !sv_BuildingNode(b))
        return;
    const Spieler* worker = nullptr;
    // The search ends at the first living worker who is producing here; his event alone decides
    // below.
    for (int i = 0; i < GM_MAX_SPIELER && !worker; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index != GM_NO_SPIELER && s.lebt > 0 && s.art != kNpcKind && gm_Arbeitsplatz(&s) == b &&
            s.szene384 == kProduction)
            worker = &s;
    }
    if (!worker || complete(he_Event(worker->hEvent))) {
        stopSmoke(b);
        return;
    }
    // Smoke already rising is not started twice. Outside working hours none starts, but the hour
    // alone does not stop a running one.
    if (sv_SmokeScript[slotOf(b)] != -1 || !sv_InWorkingHours())
        return;
    const int previous = selectTown();
    if (D3SceneObject* chimney = d3_FindObject(sv_BuildingNode(b), D3M_ALL, nullptr, "dummy_RAUCH_0")) {
        const D3Vector at = worldOf(chimney);
        if (EvtScript* sc = evt_LoadScriptFile(kSmokeScript)) {
            // The script takes whole numbers, so the fractions of the position are cut off: 12.9
            // becomes 12.
            const EvtArg args[3] = {{int32_t(at.x), nullptr}, {int32_t(at.y), nullptr}, {int32_t(at.z), nullptr}};
            // The id is stored only once the script runs; otherwise the slot stays -1 and the next
            // call tries again.
            if (evt_RunScriptArgs(sc, 3, args) >= 0)
                sv_SmokeScript[slotOf(b)] = sc->id;
        }
    }
    restore(previous);
}

void sv_InstallPennantHooks()
{
    sv_ModelHooks.removePennants = [](uint32_t node) {
        if (d3_CharacterNodeHooks.objectOf)
            sv_RemovePennantsOfNode(d3_CharacterNodeHooks.objectOf(node));
    };
    sv_ModelHooks.unlinkBuildingNode = sv_CreatePennants;
    cm_Hook.applyWappen = [](int32_t personId) {
        // The hook passes a person id, while sv_ApplyWappen expects a table index.
        if (const Spieler* s = gm_GetSpieler(personId))
            sv_ApplyWappen(s->index);
    };
}
