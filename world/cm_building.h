// Builders of the building commands: allocation, creation with the 3D group, upgrade,
// removal, owner and user, homes, plants, smoke, the dark corner and the regulars'
// table of taverns, espionage records and cannons.
#pragma once
#include <cstdint>

enum : int {
    CM_ALLOC_GEB = 10, CM_KILL_OBJEKT = 14, CM_SET_PFLANZE = 44, CM_SET_BESITZER = 56,
    CM_SET_WOHNUNG = 57, CM_SET_GEB_UPGRADE = 58, CM_REMOVE_GEB = 59, CM_START_SMOKE = 66,
    CM_REFRESH_WOHNSITZ = 67, CM_CREATE_GEB = 76, CM_DUNKLE_ECKE = 83, CM_STAMMTISCH = 84,
    CM_SET_SPIONAGE = 94, CM_KANONE = 102, CM_KANONE_SCHUSS = 103,
};

// Four-letter codes of types 83, 84 and 102 (big-endian characters).
enum : uint32_t {
    CM_CODE_CLER = 0x636C6572, CM_CODE_BUY = 0x62757920, CM_CODE_JOIN = 0x6A6F696E,
    CM_CODE_LEAV = 0x6C656176, CM_CODE_ATCN = 0x6154436E, CM_CODE_DTCN = 0x6454436E,
};

// Objects below a building that these commands keep their values in (value-area
// offsets of ObjektInst; 36-39 hold the object's action event and stay free).
enum : int {
    GM_PROT_DUNKLE_ECKE = 300,  // i32 offers at 28, 32, 41 (-1 empty); i32 day of clearing at 45
    GM_PROT_STAMMTISCH = 301,   // i32 seats at 28, 32, 41, 45 (person ids, -1 free)
    GM_PROT_SPIONAGE = 202,     // i32 target 28, i32 value 32, u8 value 40, u8 progress 41,
                                // 14 value bytes at 45
};
extern const int cm_DunkleEckeAngebot[3];
extern const int cm_StammtischPlatz[4];
enum : int { CM_DUNKLE_ECKE_TAG = 45 };

int cm_RequestAllocGeb(int prot, int32_t owner, const uint8_t* ext48, uint16_t flags);
int cm_RequestKillObjekt(int32_t id);
int cm_RequestSetPflanze(int32_t building, int x, int y, int pflanze, int gefaellt, int32_t claim);
// New owner and user of a building (person identifiers, -1 none). The slot, or -1.
int cm_RequestSetBesitzer(int32_t building, int32_t owner, int32_t user);
// The person moves into the building as his home. The slot, or -1.
int cm_RequestSetWohnung(int32_t person, int32_t building);
int cm_RequestSetGebUpgrade(int32_t building);
int cm_RequestRemoveGeb(int32_t building);
int cm_RequestStartSmoke(int32_t building);
int cm_RequestRefreshWohnsitz(int32_t person);
int cm_RequestCreateGeb(int32_t owner, int prot, const float pos[4], const float dir[3]);
// 20-byte block: code, person, building, offer value, text value.
int cm_RequestDunkleEcke(const uint8_t block[20]);
// 12-byte block: code, person, building.
int cm_RequestStammtisch(const uint8_t block[12]);
int cm_RequestSetSpionage(int32_t spyingBuilding, const uint8_t block[28]);
// 8-byte block: code, building.
int cm_RequestKanone(const uint8_t block[8]);
int cm_RequestKanoneSchuss(const uint8_t record[128]);
