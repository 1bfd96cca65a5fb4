// Builders of the production and single-object commands.
#pragma once
#include <cstdint>

enum {
    CM_PRODUKTION = 18, CM_MOVE_OBJEKT = 19, CM_REMOVE_WARE = 20, CM_NEW_OBJEKT = 21,
    CM_REMOVE_OBJEKT = 43, CM_NEW_INFO_OBJEKT = 45, CM_DEL_OBJEKT = 74,
};

// Production runs of a product in a workshop store. The slot, or -1 (as all below).
int cm_RequestProduktion(int32_t store, int prot, int32_t runs);
// Moves an object from the source thing's list to the destination's.
int cm_RequestMoveObjekt(int32_t destination, int32_t source, int32_t object);
// Removes the last display unit of goods from a store.
int cm_RequestRemoveWare(int32_t store, int prot);
// One new object under the parent with its 31-byte value area.
int cm_RequestNewObjekt(int32_t parent, int prot, const uint8_t data[31]);
// Deletes an object from the owner's list, or from a room's (room -1: the building's own).
int cm_RequestRemoveObjekt(int32_t owner, int32_t room, int32_t object);
// A bookkeeping object under the parent: the value and, packed, the second value
// (low 16 bits) and third value (bits 16-23).
int cm_RequestNewInfoObjekt(int32_t parent, int32_t value, uint32_t packed);
// Deletes an object wherever it lies.
int cm_RequestDelObjekt(int32_t object);
