// The masters' equipment checks and the farm's plant map: the floor of the farm's
// interior scene, its layer grid and the names of its eight layers.
#include "app/spine_master_services.h"

#include "ai/ai_master_hooks.h"
#include "cutscenes/cmb_helper.h"
#include "screens/ob_train.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "world/init_scene.h"

namespace {

bool plantMap(GebaeudeInst* farm, AiPlantMap* out)
{
    const int u = farm ? init_EnsureBuildingScene(farm) : -1;
    if (u < 0 || u >= D3_UNIVERSES)
        return false;
    const D3Floor* f = u == d3_CurrentUniverse ? d3_Work.floor : d3_Universes[u].floor;
    if (!f || !f->texture)
        return false;
    out->width = f->size;
    out->cells = f->texture;
    for (int i = 0; i < 8; ++i)
        out->areas[i] = f->layerNames[i];
    return true;
}

}  // namespace

void main_InstallMasterServices()
{
    ai_MasterHooks.equipment = cmb_Helper;
    ai_MasterHooks.canTrainHere = ob_CanTrainHere;
    ai_MasterHooks.plantMap = plantMap;
}
