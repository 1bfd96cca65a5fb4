// Characters keeping out of each other's way: the coarse cell grid, the copies
// of the ground classes that repairs restore, neighbours near a character, the
// conflict test and path repair of walks, and the idle stepping aside.
#pragma once
#include <cstdint>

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
// Writes the class into the cells of the universe's super map within the diamond
// |dc| + |dr| < n (rows and columns 1 to N - 2) and widens the dirty rectangle.
void ch_MarkCells(int column, int row, int universe, int32_t klass, int n);
// Copies the classes of the dirty rectangle back from the map's copy; empties it.
void ch_RestoreCells(D3SuperMap* map);
// The conflict test and path repair of c's walk (45) against the list: the number of
// new waypoints; 0 no conflict or only slowing down; -1 no new path; -2 on the goal.
int ch_GetNewPath(ChCharacter* c, int count, ChCharacter** list);
// The coarse cell (60 units) of a world point over the map's origin.
void ch_CoarseCell(const D3SuperMap* map, const D3Vector* point, int* column, int* row);
// When the current universe changed: the copies of the town and the interior refreshed.
void ch_RefreshCopies();
// Forgets the universes whose classes were copied.
void ch_ForgetCopies();
// The free spot an idle character steps aside to (the body's own cell when none).
D3Vector ch_StepAsideSpot(ChCharacter* c);
// Idle stepping aside from ch_Update: a walk to a free spot when others stand close.
void ch_StepAside(ChCharacter* c);
