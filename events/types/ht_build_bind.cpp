// The construction's hook table filled from the script interpreter and the scene:
// the builder scripts run bound to the town universe, a builder's arrival comes back
// through a game callback, and the finished model gets its season, markers and road.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "characters/d3_model_bind.h"
#include "events/core/he_pool.h"
#include "events/types/ht_construction.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/types/ht_hooks.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_types.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/rd_roads.h"

namespace {

constexpr int32_t kTown = 0;
int32_t s_arrived = 0;      // the builder-arrival callback's handle

// The builder script reports a figure back: CallUserFunctionExtended(callback, figure, event).
void arrived(int32_t figure, int32_t event)
{
    he_BuilderArrived(static_cast<D3SceneObject*>(evh_Get(figure, EVH_OBJECT)), he_Event(uint32_t(event)));
}

int32_t arrivalCallback()
{
    if (!s_arrived || !evh_Get(s_arrived, EVH_CALLBACK))
        s_arrived = ecmd_RegisterUserFunction2(arrived);
    return s_arrived;
}

// Number 0: the builder script's (door, figure, arrival callback, event); otherwise the
// second builder animation's (site, door, number). Both run in the town whatever is
// shown. The script's handle, -1 when it did not start.
int32_t runScript(const char* script, D3SceneObject* door, D3SceneObject* figure, int number, HeEvent* event)
{
    if (!script || !door || !figure)
        return -1;
    EvtScript* sc = evt_LoadScriptFile(script);
    if (!sc)
        return -1;
    sc->universeBound = 1;
    sc->universe = kTown;
    const int32_t handle = sc->handle;
    EvtArg args[4] = {};
    int n = 0;
    if (number == 0) {
        args[0].i = evh_For(EVH_OBJECT, door);
        args[1].i = evh_For(EVH_OBJECT, figure);
        args[2].i = arrivalCallback();
        args[3].i = int32_t(he_Handle(event));
        n = 4;
    } else {
        args[0].i = evh_For(EVH_OBJECT, figure);
        args[1].i = evh_For(EVH_OBJECT, door);
        args[2].i = number;
        n = 3;
    }
    if (!evt_RunScriptArgs(sc, n, args) || !evh_Get(handle, EVH_SCRIPT))
        return -1;
    return handle;
}

void stopScript(int32_t script)
{
    if (auto* sc = static_cast<EvtScript*>(evh_Get(script, EVH_SCRIPT)))
        evt_StopScript(sc);
}

int8_t seasonSet(D3SceneObject* o, void* user)
{
    if (o->draw)
        for (D3MeshInstance& inst : o->draw->lod)
            if (inst.stock)
                SelectTextureSet(o, &inst, *static_cast<const int*>(user), 0);
    return 1;
}

// The finished model in the scene: the season's textures, shown, out of the cluster,
// the owner's pennants, the free places' markers and the road to it.
void finishScene(int32_t building, D3SceneObject* model)
{
    GebaeudeInst* g = gm_GetGebaeude(building);
    if (!g || !model)
        return;
    const int before = d3_CurrentUniverse;
    if (before != kTown)
        d3_SelectUniverse(kTown, 1);
    int set = gm_GetJahreszeit(&Jetzt);
    d3_ForEachObject(nullptr, model, D3M_MESH | D3M_HIDDEN | D3M_ONLY, seasonSet, &set);
    const uint32_t node = d3mb_Handle(model);
    if (d3_ModelHooks.clusterRemove)
        d3_ModelHooks.clusterRemove(node);
    d3_ShowTree(model, 1);
    const Spieler* boss = gm_SpielerAt(g->besitzer);
    if (boss && boss->art >= 5 && boss->art <= 7 && sv_ModelHooks.unlinkBuildingNode)
        sv_ModelHooks.unlinkBuildingNode(g);
    if (lc_SetupHooks.updateBauplatzMarkers)
        lc_SetupHooks.updateBauplatzMarkers();
    if (node)
        rd_BuildRoad(node, g->prot);
    if (before != kTown)
        d3_SelectUniverse(before, 1);
}

// The events' own scripts (effects): loaded under a tag, run bound to the town with
// integer arguments; handles are the interpreter's script handles.
struct Tagged {
    char tag[32];
    int32_t handle;
};
Tagged s_tagged[16];

int32_t findTagged(const char* tag)
{
    for (const Tagged& t : s_tagged)
        if (tag && t.handle && std::strncmp(t.tag, tag, sizeof t.tag) == 0 && evh_Get(t.handle, EVH_SCRIPT))
            return t.handle;
    return -1;
}

int32_t loadTagged(const char* file, const char* tag)
{
    EvtScript* sc = file ? evt_LoadScriptFile(file) : nullptr;
    if (!sc)
        return -1;
    sc->universeBound = 1;
    sc->universe = kTown;
    Tagged* slot = &s_tagged[0];
    for (Tagged& t : s_tagged)
        if (!t.handle || !evh_Get(t.handle, EVH_SCRIPT)) {
            slot = &t;
            break;
        }
    std::snprintf(slot->tag, sizeof slot->tag, "%s", tag ? tag : "");
    slot->handle = sc->handle;
    return sc->handle;
}

int runTagged(int32_t script, const int32_t* values, int count)
{
    auto* sc = static_cast<EvtScript*>(evh_Get(script, EVH_SCRIPT));
    if (!sc || count < 0 || count > 8)
        return 0;
    EvtArg args[8] = {};
    for (int i = 0; i < count; ++i)
        args[i].i = values[i];
    return evt_RunScriptArgs(sc, count, args) != 0;
}

}  // namespace

void ht_BindBuildHooks()
{
    evt_EventHooks.load = loadTagged;
    evt_EventHooks.run = runTagged;
    evt_EventHooks.find = findTagged;
    evt_EventHooks.stop = stopScript;
    ht_BuildHooks.runScript = runScript;
    ht_BuildHooks.stopScript = stopScript;
    ht_BuildHooks.finishScene = finishScene;
}
