// Grid path search over a super map: a bidirectional weighted A* whose open and
// closed sets live in the map's own cell words, so a search allocates nothing.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

enum : int { PATH_CLASSES = 6, PATH_GROUND_CLASSES = 15 };

// Cost of entering a cell, by movement class (row) and the cell's ground class
// (column); negative: the class cannot enter it.
extern const float path_ClassCosts[PATH_CLASSES][PATH_GROUND_CLASSES];

// The caller's buffer: cells written, cells that fit, and capacity x (column, row) bytes.
struct PathBuffer {
    int32_t count;
    int32_t capacity;
    uint8_t* cells;
};

// The way from start to goal for a movement class, start first, cut at the buffer's
// capacity. Returns the start cell's index, or -1: refused (no map, a coordinate off
// the grid, a class outside 0-5; the buffer untouched) or no way (count 0).
int path_FindPath(PathBuffer* buffer, D3SuperMap* map, int startX, int startY, int goalX, int goalY,
                  int movementClass);

// The search number the next search raises (tests drive it up to the wrap).
uint16_t path_SearchNumber();
void path_SetSearchNumber(uint16_t number);
