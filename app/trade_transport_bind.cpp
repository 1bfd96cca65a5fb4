// The transport screen's hook table bound to the town view: the stall panel's info
// buttons, the town-map picker for a cart's target, the routing window and the
// position of a building's model.
#include "app/trade_transport_bind.h"

#include "screens/trade_transport_hooks.h"
#include "town/map_townmap.h"
#include "town/rt_windows.h"
#include "town/sv_info_panel.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "world/gm_records.h"

namespace {

GebaeudeInst* pickBuilding(int flags, const PersonFilter* filter, const char* caption)
{
    return static_cast<GebaeudeInst*>(map_PickTarget(flags, filter, caption, nullptr, nullptr));
}

int buildingModel(const GebaeudeInst* b, float pos[3])
{
    D3SceneObject* o = b && b->hNode && d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(b->hNode)
                                                                        : nullptr;
    if (!o)
        return 0;
    D3Vector w{};
    d3_ParentToWorld(o, &o->position, &w);
    pos[0] = w.x;
    pos[1] = w.y;
    pos[2] = w.z;
    return 1;
}

}  // namespace

void main_InstallTransportHooks()
{
    trade_TransportHooks.infoButton = sv_CreateInfoButton;
    trade_TransportHooks.pickBuilding = pickBuilding;
    trade_TransportHooks.routingWindow = rt_RoutingWindow;
    trade_TransportHooks.buildingModel = buildingModel;
}
