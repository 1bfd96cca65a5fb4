// Builders of the building commands.
#include "world/cm_building.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/cm_record.h"

int cm_RequestSetBesitzer(int32_t building, int32_t owner, int32_t user)
{
    cm_Command r = cm_Blank(CM_SET_BESITZER);
    cm_SetI32(&r, 16, building);
    cm_SetI32(&r, 20, owner);
    cm_SetI32(&r, 24, user);
    return cm_PutCommand(&r);
}

int cm_RequestSetWohnung(int32_t person, int32_t building)
{
    cm_Command r = cm_Blank(CM_SET_WOHNUNG);
    cm_SetI32(&r, 16, building);
    cm_SetI32(&r, 20, person);
    return cm_PutCommand(&r);
}
