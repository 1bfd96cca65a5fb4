// Building places and roads: the size table of the place kinds, and the road laid from
// a new building's front and door to the nearest road, painted into the town floor's
// texture map. Without a 3D engine (server, model tests) no road is laid.
#pragma once
#include <cstdint>

#include "world/save/ls_file.h"

enum : int { RD_PATH_MAX = 1024, RD_PLAETZE_MAX = 256, RD_ROAD = 6, RD_ROAD2 = 11 };

struct D3FloorView;

// The work state of one road: the town floor, the temporary super map, the road layers
// and two path lists of (x, y) cells.
struct RdState {
    const D3FloorView* floor;
    uint32_t map;
    int einfach, prunk;
    uint8_t path1[RD_PATH_MAX * 2];
    int len1;
    uint8_t path2[RD_PATH_MAX * 2];
    int len2;
};

// The size record of a place kind (case-insensitive), or null (logged).
BauplatzGroesse* rd_GetBKSize(const char* kind);
// Adds a kind with its corners unless it is there; the record, null when the table is full.
BauplatzGroesse* rd_AddBKSize(const char* kind, const float min[3], const float max[3]);
// A point in an object's coordinates as floor cells (fractions kept).
void rd_LocalToCell(float* x, float* y, const float point[3], uint32_t object, const RdState* state);
// Fills the quad of four corner cells: the texture value into the floor's texture map,
// the occupancy value into the super map (255 leaves that map alone). Cells outside the
// floor are skipped.
void rd_FillQuad(RdState* state, const float corner[4][2], int texture, int occupancy);
void rd_AllBauplatzToSupermap(RdState* state, uint32_t place);
void rd_MarkBauplaetze(RdState* state);
// A path from the cell to the target (negative: the nearest road cell) into path1.
int rd_PathToRoad(RdState* state, int fromX, int fromY, int toX, int toY);
// Lays the road of a new building on its place; 1 when laid.
int rd_BuildRoad(uint32_t model, int gebProt);
