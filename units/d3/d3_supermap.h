// The super map: a grid of ground heights and classes over a universe, built
// from its floor and the faces of its meshes.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

enum { D3SM_WORDS = 7, D3SM_CLASSES = 15 };

// Ground classes; 0 and 13 are the cells nobody may stand on.
enum : int32_t {
    D3SM_BLOCKED = 0, D3SM_UNNAMED = 1, D3SM_WATER = 10, D3SM_PATH = 11, D3SM_INNERPATH = 12, D3SM_BORDER = 13,
    D3SM_OTHER = 14,
};

struct D3SuperMap {
    float originX, originY, originZ;
    float stepX;
    float heightStep;
    float stepZ;                    // negative when built: rows run towards smaller z
    int32_t size;
    int32_t* entries;               // seven words a cell (class first), or none
    uint8_t* heights;
    uint32_t mask;                  // exclusion bits of objects left out
};

// size: N, positive with entries, negative for heights only; N a power of two up to 256.
D3SuperMap* d3sm_Create(D3Floor* floor, int size, uint32_t mask);
void d3sm_Destroy(D3SuperMap* map);
// Memory statistics: the record with its heights and cell entries.
int d3sm_MemSize(const D3SuperMap* map);
int d3sm_Build(D3SuperMap* map, D3Floor* floor);
// Column, row and height outputs; height may be null.
bool d3sm_3D2SuperMap(const D3SuperMap* map, const D3Vector* point, int* column, int* row, float* height);
bool d3sm_CellToWorld(const D3SuperMap* map, int column, int row, D3Vector* out);
bool d3sm_FindNearest(const D3SuperMap* map, int column, int row, int* outColumn, int* outRow);
bool d3sm_ScreenToCell(const D3SuperMap* map, float screenX, float screenY, int* column, int* row);
int d3sm_GroundKind(D3Floor* floor, int column, int row);
void d3sm_FillEnclosed(D3SuperMap* map, int32_t a, int32_t b);
// Grid points are column, row pairs; heights in map units. Write mode: bit 0 obstacle,
// bit 1 heights, bit 2 walkway.
void d3sm_RasterTriangle(const float* points, const int* heights, uint8_t* heightMap, int n, int mode,
                         int32_t* entries, int radius);
// Forgets the layer classes kept for a floor that goes away.
void d3sm_ForgetFloor(const D3Floor* floor);

inline int32_t d3sm_Class(const D3SuperMap* map, int column, int row)
{
    return map->entries[(row * map->size + column) * D3SM_WORDS];
}
