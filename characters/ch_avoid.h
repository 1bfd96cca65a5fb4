// Characters keeping out of each other's way: the coarse cell grid, the copies
// of the ground classes that repairs restore, neighbours near a character and the
// idle stepping aside. The path repair of walks comes with the walking.
#pragma once

#include "units/d3/d3_types.h"

struct ChCharacter;

enum : int { CH_NEAR_MAX = 16 };

void ch_OpenAvoidance();
void ch_CloseAvoidance();
// The characters other than c in its universe and building whose body is shown and
// lies within 300 (ch_FindNear) or, not walking, within d (ch_FindNearIdle); their count.
int ch_FindNear(ChCharacter* c, ChCharacter** out);
int ch_FindNearIdle(ChCharacter* c, ChCharacter** out, float d);
// Copies all ground classes of the town's or the current interior's super map.
void ch_CopyCells(D3SuperMap* map);
// When the current universe changed: the copies of the town and the interior refreshed.
void ch_RefreshCopies();
// Forgets the universes whose classes were copied.
void ch_ForgetCopies();
// The free spot an idle character steps aside to (the body's own cell when none).
D3Vector ch_StepAsideSpot(ChCharacter* c);
// Idle stepping aside from ch_Update; the walk is queued once walking exists.
void ch_StepAside(ChCharacter* c);
