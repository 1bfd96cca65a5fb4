/*
 * Writes the town universe into an open file, reads it back and tries a scene out without touching
 * the town. Saving lends the listed nodes the owners' identifiers for the time of the write, and
 * loading hands these identifiers to the caller's bind, which ties the new meshes to their owners.
 * The functions work through the engine's current universe: saving and checking select the earlier
 * one again, while loading leaves universe 0 selected.
 */
#include "characters/d3_scene_section.h"

#include <utility>
#include <vector>

#include "base/vfs.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "characters/d3_model_bind.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_view.h"

int d3ss_Save(VfsFile* f, const uint32_t* nodes, const int32_t* owners, int count)
{
    if (!f)
        return 0;
    const int before = d3_CurrentUniverse;
    d3_SelectUniverse(0, 1);
    std::vector<std::pair<D3SceneObject*, int32_t>> kept;
    for (int i = 0; i < count; i++) {
        D3SceneObject* o = d3mb_Object(nodes[i]);
        if (!o)
            continue;
        kept.emplace_back(o, o->ownerId);
        o->ownerId = owners[i];
    }
    const long start = vfs_ftell(f);
    d3_SaveScene(nullptr, f);
    // Restored backwards for nodes listed twice. With an own word of 5 and owners 7 and 9, kept
    // holds 5 and then 7, so the last write brings back 5.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        it->first->ownerId = it->second;
    d3_SelectUniverse(before, 1);
    return vfs_ftell(f) > start ? 1 : 0;
}

int d3ss_Load(VfsFile* f, void (*bind)(uint32_t node, int32_t owner))
{
    if (!f)
        return 0;
    // Universe 1 is selected first so that universe 0 is not the current one while it is deleted.
    d3_SelectUniverse(1, 0);
    d3_DeleteUniverse(0);
    d3_SelectUniverse(0, 1);
    if (!d3_LoadScene(nullptr, f, nullptr))
        return 0;
    if (d3_Work.floor && d3_ModelHooks.createSuperMap)
        d3_ModelHooks.createSuperMap(0, d3_Work.floor->size == 64 ? 128 : 256, true);
    // The meshes are gathered before any bind, so bind does not run in the middle of the engine's
    // walk.
    std::vector<D3SceneObject*> meshes;
    d3_ForEachObject(nullptr, nullptr, D3M_MESHES,
                     [](D3SceneObject* o, void* u) -> int8_t {
                         static_cast<std::vector<D3SceneObject*>*>(u)->push_back(o);
                         return 1;
                     },
                     &meshes);
    if (bind)
        for (D3SceneObject* o : meshes)
            if (o->ownerId > 0)
                bind(d3mb_Handle(o), o->ownerId);
    return 1;
}

int d3ss_Check(VfsFile* f)
{
    if (!f)
        return 0;
    const int before = d3_CurrentUniverse;
    const int spare = D3_UNIVERSES - 1;
    d3_SelectUniverse(spare, 1);
    const bool ok = d3_LoadScene(nullptr, f, nullptr);
    d3_SelectUniverse(before, 1);
    // Deleted only after the earlier universe is current again.
    d3_DeleteUniverse(spare);
    return ok ? 1 : 0;
}
