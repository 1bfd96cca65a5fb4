// The death of a person: the plain death of an accident (113) and the full death with
// its cutscene, heir and settlement (114); the model's request of a death event.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum : int { HE_DIE_PLAYER = 113, HE_KILL_PLAYER = 114 };
// Type data words of both.
enum : int { HD_PERSON = 0, HD_CUT = 1, HD_CUT_SLOT = 2 };

void he_AllocDiePlayer(HeEvent* event);
void he_RunDiePlayer(HeEvent* event);
void he_AllocKillPlayer(HeEvent* event);
void he_RunKillPlayer(HeEvent* event);

// Type 114 for the dying person (person, value -1, now, shared): the model's death.
void he_RequestKillPlayer(int32_t personId);
