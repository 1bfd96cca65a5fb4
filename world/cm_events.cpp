// Builders of the action-event commands.
#include "world/cm_events.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/cm_record.h"

namespace {

void putTime(cm_Command* r, int offset, const GameTime& t)
{
    cm_SetI32(r, offset, t.tag);
    cm_SetU16(r, offset + 4, t.stunde);
    cm_SetI32(r, offset + 6, t.minute);
    cm_SetI32(r, offset + 10, t.sekunde);
}

}  // namespace

int cm_RequestSetHE(int state, uint32_t event)
{
    HeUpdateFields fields;
    std::memset(&fields, 0, sizeof fields);
    if (!event || !he_CommandHooks.updateFields || !he_CommandHooks.updateFields(event, &fields))
        return -1;
    return cm_RequestSetHEFields(state, &fields);
}

int cm_RequestSetHEFields(int state, const HeUpdateFields* f)
{
    if (!f)
        return -1;
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = CM_SET_HE;
    cm_SetI32(&r, 16, f->serial);
    putTime(&r, 20, f->startTime);
    putTime(&r, 34, f->runTime);
    putTime(&r, 48, f->stepTime);
    cm_SetU8(&r, 62, static_cast<uint8_t>(static_cast<int8_t>(state)));
    // The name always ends inside its 32 bytes.
    char* name = reinterpret_cast<char*>(cm_Bytes(&r, 63));
    std::memcpy(name, f->typeName, HE_TYPE_NAME);
    name[HE_TYPE_NAME - 1] = 0;
    if (!cm_AttachData(HE_DATA_BYTES, f->data))
        return -1;
    return cm_PutCommand(&r);
}
