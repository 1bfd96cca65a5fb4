// Thieves and robbers against a building: the break-in (63), the watch of a building
// that leaves an espionage record (64) and the robbers' looting raid (117).
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct ObjektInst;

enum : int { HE_EINBRUCH = 63, HE_GEB_SPIONAGE = 64, HE_RAUBZUG = 117 };
// Type data words.
enum : int { HB_TARGET = 0, HB_HOME = 1, HB_CRIME_CMD = 2, HB_PATROL = 3, HB_PATROL_BUILDING = 4 };
enum : int { HB_RECORD_PROT = 202, HB_TARGET_STORE = 42, HB_HOME_STORE = 278, HB_MAX_WATCH = 2880 };

void he_AllocEinbruch(HeEvent* e);
void he_RunEinbruch(HeEvent* e);
void he_AllocGebSpionage(HeEvent* e);
void he_RunGebSpionage(HeEvent* e);
void he_AllocRaubzug(HeEvent* e);
void he_RunRaubzug(HeEvent* e);

// The watch's length in minutes: the size class (at least 1), the thieves' mean
// attribute 2 (at least 1) and their number; at most two days.
int ht_WatchMinutes(int sizeClass, int meanAttribute, int thieves);
// The break-in's chance: the knowledge (0..100, -1 without a record) and the security.
float ht_BurglaryChance(int knowledge, int32_t security);
// The espionage record of a home building on a target, null none.
ObjektInst* ht_SpyRecord(const GebaeudeInst* home, int32_t target);
