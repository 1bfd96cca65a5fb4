// Walking on the super map: walks to a cell (45) and along waypoints the game
// sends (58), walkable cells near a cell, paths thinned into waypoints, carts
// dragged behind their characters, and the frame's footstep count.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

struct ChAction;
struct ChCharacter;
struct ChTransport;

enum : int { CH_PATH_CELLS = 512, CH_WAYPOINT_BUFFER = 256 };

// The step sample of universes without a floor ("normal_s"; scripts set it).
extern char ch_StepSample[32];

// A walkable cell near (column, row) within rings diamonds; flags 0x01 or 0x10 the best
// cell (nearest to from plus reference), else the first met; 0x10 the cell itself when walkable.
bool ch_FindWalkableCell(const D3SuperMap* map, const D3Vector* from, const D3Vector* reference, int column, int row,
                         int* outColumn, int* outRow, int rings, int flags);
// The path cells (column, row pairs) as waypoints into out (capacity pairs); their number.
int ch_ThinPath(const ChCharacter* character, const uint8_t* path, int length, uint8_t* out, int capacity,
                const D3SuperMap* map);
// Frees the waypoint buffer of a walk action (45, 58).
void ch_FreeWaypoints(ChAction* walk);
// The walk handlers of 45 and 58.
void ch_WalkToCell(ChAction* a);
void ch_WalkOnPath(ChAction* a);
// Keeps the body on the ground; the ground class under it.
int ch_FollowGround(ChAction* walk);
// Turns the body towards the waypoint point of a walk a little (58: the waypoint walk's bands).
void ch_WalkOnPathRotation(ChAction* walk);
ChAction* ch_QueueWalkToObject(ChCharacter* character, D3SceneObject* object);
ChAction* ch_QueueWalkToObjectFacing(ChCharacter* character, D3SceneObject* object);

// Waypoints of a peer for the running waypoint walk (58) of a character: two
// (column, row) pairs at index and index + 1 of a path of count (clamped to 256).
enum : int {
    CH_PATHDATA_OK = 1, CH_PATHDATA_NO_WALK = 0, CH_PATHDATA_BAD_INDEX = -1, CH_PATHDATA_BAD_CELL = -2,
    CH_PATHDATA_OWN = 2,    // the figure walks the path it shares itself: nothing to write
};
int ch_WritePathData(ChCharacter* character, int32_t index, int32_t count, const uint8_t points[4]);

ChTransport* ch_AttachTransport(ChCharacter* character, D3SceneObject* object);
void ch_DetachTransport(ChCharacter* character);
void ch_UpdateTransport(ChCharacter* character, int force);

void ch_ResetFootsteps();
// Footsteps started in this frame (at most three).
int ch_FootstepsThisFrame();
