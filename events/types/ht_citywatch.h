// The city watch: the town patrol (67), the raid (68), the patrol of the surroundings
// (101) and the catch of a criminal by a town patrol.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;

enum : int { HE_STREIFE = 67, HE_RAZZIA = 68, HE_UEBERFALL = 72, HE_UMLAND_PATROL = 101 };
// Type 67's words.
enum : int {
    HW_TARGET = 0, HW_START = 1, HW_WAYPOINTS = 2, HW_GUARDS = 6, HW_DETECTED = 10, HW_WAYPOINT_INDEX = 11,
    HW_LAPS_BYTE = 48,
};
// Type 68's words.
enum : int { HR_TARGET = 0, HR_START = 1, HR_FIGHT_CMD = 2, HR_FIGHT_CUT = 3 };
// Type 101's words (the place name in bytes 0..31).
enum : int { HU_HOME = 8, HU_HOME_ROOM = 9, HU_FIGHT_CUT = 10, HU_CUT_CMD = 11 };
enum : int { HW_FILE_PROT = 202, HW_GUARD_ROOM = 326, HW_PLACE_BYTES = 32 };

void he_AllocStreife(HeEvent* event);
void he_RunStreife(HeEvent* event);
void he_AllocRazzia(HeEvent* event);
void he_RunRazzia(HeEvent* event);
void he_AllocUmlandPatrol(HeEvent* event);
void he_RunUmlandPatrol(HeEvent* event);

struct HePatrolDetection {
    GebaeudeInst* building;
    float range;
    HeEvent* criminal;
    HeEvent* patrol;            // out: the type-67 event that caught him
};
// 1 when a town patrol near the building catches the criminal of the event.
int he_PatrolDetect(HePatrolDetection* detection);

// The place name of a type 72 or 101 event (bytes 0..31), cut to 31 characters and
// logged when it has no zero byte.
void ht_PlaceName(const HeEvent* event, char out[HW_PLACE_BYTES + 1]);
// The raid's search: found when k x 125 < draw + f x 100 (k from the target's
// production value, f from the watch's file on it).
bool ht_RaidFinds(float k, float f, int draw);
