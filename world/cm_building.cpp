// Builders of the building commands.
#include "world/cm_building.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/cm_record.h"

// Each builder packs its arguments at fixed byte offsets of a cm_Command and returns what
// cm_PutCommand gives for it. The record starts from cm_Blank, either directly or through one(),
// which also stores a first value at offset 16. The builders themselves change no building or
// person. The two tables list the value-area offsets where the dark corner keeps its offers and
// the regulars' table its seats.
const int cm_DunkleEckeAngebot[3] = {28, 32, 41};
const int cm_StammtischPlatz[4] = {28, 32, 41, 45};

namespace {

int put(cm_Command& r)
{
    return cm_PutCommand(&r);
}

cm_Command one(int type, int32_t a)
{
    cm_Command r = cm_Blank(type);
    cm_SetI32(&r, 16, a);
    return r;
}

}  // namespace

int cm_RequestAllocGeb(int prot, int32_t owner, const uint8_t* ext48, uint16_t flags)
{
    if (prot == 0)
        return -1;
    cm_Command r = cm_Blank(CM_ALLOC_GEB);
    cm_SetU16(&r, 20, uint16_t(prot));
    cm_SetI32(&r, 22, owner);
    cm_SetU16(&r, 26, flags);
    // The flag at 28 tells whether the 48 bytes at 32 were supplied; without them that area stays
    // as cm_Blank left it.
    cm_SetI32(&r, 28, ext48 ? 1 : 0);
    if (ext48)
        std::memcpy(cm_Bytes(&r, 32), ext48, 48);
    return put(r);
}

int cm_RequestKillObjekt(int32_t id)
{
    cm_Command r = one(CM_KILL_OBJEKT, id);
    return put(r);
}

int cm_RequestSetPflanze(int32_t building, int x, int y, int pflanze, int gefaellt, int32_t claim)
{
    cm_Command r = cm_Blank(CM_SET_PFLANZE);
    cm_SetI32(&r, 20, building);
    cm_SetU8(&r, 24, uint8_t(x));
    cm_SetU8(&r, 25, uint8_t(y));
    cm_SetU16(&r, 26, uint16_t(pflanze));
    // Any non-zero gefaellt travels as 1, and the claim follows unaligned at 29.
    cm_SetU8(&r, 28, gefaellt ? 1 : 0);
    cm_SetI32(&r, 29, claim);
    return put(r);
}

int cm_RequestSetBesitzer(int32_t building, int32_t owner, int32_t user)
{
    cm_Command r = cm_Blank(CM_SET_BESITZER);
    cm_SetI32(&r, 16, building);
    cm_SetI32(&r, 20, owner);
    cm_SetI32(&r, 24, user);
    return put(r);
}

int cm_RequestSetWohnung(int32_t person, int32_t building)
{
    cm_Command r = cm_Blank(CM_SET_WOHNUNG);
    // The building goes first at 16 and the person at 20, the reverse of the parameter order.
    cm_SetI32(&r, 16, building);
    cm_SetI32(&r, 20, person);
    return put(r);
}

int cm_RequestSetGebUpgrade(int32_t building)
{
    cm_Command r = one(CM_SET_GEB_UPGRADE, building);
    return put(r);
}

int cm_RequestRemoveGeb(int32_t building)
{
    cm_Command r = one(CM_REMOVE_GEB, building);
    return put(r);
}

int cm_RequestStartSmoke(int32_t building)
{
    cm_Command r = one(CM_START_SMOKE, building);
    return put(r);
}

int cm_RequestRefreshWohnsitz(int32_t person)
{
    cm_Command r = one(CM_REFRESH_WOHNSITZ, person);
    return put(r);
}

int cm_RequestCreateGeb(int32_t owner, int prot, const float pos[4], const float dir[3])
{
    // The number travels in one byte at 24, so a larger one is refused instead of being cut: 256
    // would arrive as 0.
    if (prot == 0 || prot > 255)
        return -1;
    cm_Command r = one(CM_CREATE_GEB, owner);
    cm_SetU8(&r, 24, uint8_t(prot));
    // The position fills 25 to 40 and the direction 41 to 52, unaligned behind the one-byte
    // number. A null pointer sends zeros.
    for (int i = 0; i < 4; i++)
        cm_SetF32(&r, 25 + 4 * i, pos ? pos[i] : 0.0f);
    for (int i = 0; i < 3; i++)
        cm_SetF32(&r, 41 + 4 * i, dir ? dir[i] : 0.0f);
    return put(r);
}

int cm_RequestDunkleEcke(const uint8_t block[20])
{
    cm_Command r = cm_Blank(CM_DUNKLE_ECKE);
    std::memcpy(cm_Bytes(&r, 16), block, 20);
    return put(r);
}

int cm_RequestStammtisch(const uint8_t block[12])
{
    cm_Command r = cm_Blank(CM_STAMMTISCH);
    std::memcpy(cm_Bytes(&r, 16), block, 12);
    return put(r);
}

int cm_RequestSetSpionage(int32_t spyingBuilding, const uint8_t block[28])
{
    cm_Command r = cm_Blank(CM_SET_SPIONAGE);
    // The block follows the building id directly and fills 24 to 51.
    cm_SetI32(&r, 20, spyingBuilding);
    std::memcpy(cm_Bytes(&r, 24), block, 28);
    return put(r);
}

int cm_RequestKanone(const uint8_t block[8])
{
    cm_Command r = cm_Blank(CM_KANONE);
    std::memcpy(cm_Bytes(&r, 16), block, 8);
    return put(r);
}

int cm_RequestKanoneSchuss(const uint8_t record[128])
{
    cm_Command r = cm_Blank(CM_KANONE_SCHUSS);
    std::memcpy(cm_Bytes(&r, 16), record, 128);
    return put(r);
}
