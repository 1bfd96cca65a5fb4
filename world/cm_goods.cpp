// Builders of the production and single-object commands.
#include "world/cm_goods.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/cm_record.h"

int cm_RequestProduktion(int32_t store, int prot, int32_t runs)
{
    cm_Command r = cm_Blank(CM_PRODUKTION);
    cm_SetI32(&r, 16, store);
    // The product number is cut to 16 bits and takes two bytes, which puts the runs at the
    // unaligned offset 22.
    cm_SetU16(&r, 20, static_cast<uint16_t>(prot));
    cm_SetI32(&r, 22, runs);
    return cm_PutCommand(&r);
}

int cm_RequestMoveObjekt(int32_t destination, int32_t source, int32_t object)
{
    // Destination comes before source, in the parameters as in the record; swapping them would
    // reverse the move.
    cm_Command r = cm_Blank(CM_MOVE_OBJEKT);
    cm_SetI32(&r, 16, destination);
    cm_SetI32(&r, 20, source);
    cm_SetI32(&r, 24, object);
    return cm_PutCommand(&r);
}

int cm_RequestRemoveWare(int32_t store, int prot)
{
    cm_Command r = cm_Blank(CM_REMOVE_WARE);
    cm_SetI32(&r, 16, store);
    cm_SetU16(&r, 20, static_cast<uint16_t>(prot));
    return cm_PutCommand(&r);
}

int cm_RequestNewObjekt(int32_t parent, int prot, const uint8_t data[31])
{
    cm_Command r = cm_Blank(CM_NEW_OBJEKT);
    cm_SetI32(&r, 16, parent);
    cm_SetU16(&r, 20, static_cast<uint16_t>(prot));
    // The caller's array must hold 31 full bytes, which fill offsets 22 to 52. With null the area
    // stays as cm_Blank left it.
    if (data)
        std::memcpy(cm_Bytes(&r, 22), data, 31);
    return cm_PutCommand(&r);
}

int cm_RequestRemoveObjekt(int32_t owner, int32_t room, int32_t object)
{
    cm_Command r = cm_Blank(CM_REMOVE_OBJEKT);
    cm_SetI32(&r, 16, owner);
    // A room of -1 is passed on as it is, not resolved here.
    cm_SetI32(&r, 20, room);
    cm_SetI32(&r, 24, object);
    return cm_PutCommand(&r);
}

int cm_RequestNewInfoObjekt(int32_t parent, int32_t value, uint32_t packed)
{
    cm_Command r = cm_Blank(CM_NEW_INFO_OBJEKT);
    // Unlike the other builders here, the fields start at 20; offset 16 is not set.
    cm_SetI32(&r, 20, parent);
    cm_SetI32(&r, 24, value);
    // A packed 0x00051234 puts 0x1234 at offset 28 and 5 at offset 30. Bits 24 to 31 are dropped.
    cm_SetU16(&r, 28, static_cast<uint16_t>(packed & 0xFFFF));
    cm_SetU8(&r, 30, static_cast<uint8_t>((packed >> 16) & 0xFF));
    return cm_PutCommand(&r);
}

int cm_RequestDelObjekt(int32_t object)
{
    cm_Command r = cm_Blank(CM_DEL_OBJEKT);
    cm_SetI32(&r, 16, object);
    return cm_PutCommand(&r);
}
