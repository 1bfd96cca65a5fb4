/*
 * Fills the scene slot of the savegame hooks with callbacks that pass the open file on to the 3D
 * engine. Saving walks the building table and hands over two parallel arrays, scene nodes and the
 * identifiers of their buildings. Loading hands over bind, which turns such an identifier back
 * into a building record, so the building table has to be loaded first. Without an engine hook
 * each callback returns 0.
 */
#include "world/save/ls_scene_section.h"

#include <vector>

#include "base/error.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/f3_bind.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/save/ls_hooks.h"

namespace {

int save(VfsFile* f)
{
    if (!d3_ModelHooks.saveTownScene) {
        err_LogText("ls_SaveScene(): no 3D engine for the town scene");
        return 0;
    }
    std::vector<uint32_t> nodes;
    std::vector<int32_t> owners;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        // Copied out: the packed record's fields are not aligned.
        const GebaeudeInst& g = lpGebaeudeINST[i];
        const uint32_t node = g.hNode;
        const int32_t id = g.id;
        if (g.prot && node) {
            nodes.push_back(node);
            owners.push_back(id);
        }
    }
    return d3_ModelHooks.saveTownScene(f, nodes.data(), owners.data(), int(nodes.size()));
}

// An owner that gm_GetGebaeude does not find leaves its node unnamed.
void bind(uint32_t node, int32_t owner)
{
    if (GebaeudeInst* g = gm_GetGebaeude(owner))
        f3_NameSceneNode(node, g, F3_GEBAEUDE);
}

int load(VfsFile* f)
{
    if (!d3_ModelHooks.loadTownScene) {
        err_LogText("ls_LoadScene(): no 3D engine for the town scene");
        return 0;
    }
    return d3_ModelHooks.loadTownScene(f, bind);
}

int check(VfsFile* f)
{
    return d3_ModelHooks.checkTownScene ? d3_ModelHooks.checkTownScene(f) : 0;
}

} // namespace

void ls_InstallSceneSection()
{
    ls_Hooks.section[LS_SEC_SCENE] = LsSection{save, load, check};
}

void ls_RemoveSceneSection()
{
    ls_Hooks.section[LS_SEC_SCENE] = LsSection{};
}
