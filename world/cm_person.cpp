// Builders of the person commands.
#include "world/cm_person.h"

#include "world/cm_queue.h"
#include "world/cm_record.h"

int cm_RequestAddAP(int32_t person, int32_t change)
{
    cm_Command r = cm_Blank(CM_ADD_AP);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, change);
    return cm_PutCommand(&r);
}
