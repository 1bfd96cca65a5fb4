// What walking asks of the game: sharing the waypoints of a walk that one machine
// computes for all (walk flag 0x02). Filled by the figure commands when they open;
// null: nothing is shared.
#pragma once
#include <cstdint>

struct ChWalkHooks {
    // cm_RequestChrPathData: up to two waypoints (column, row bytes) from index of a path
    // of count waypoints for the named figure; the command's slot or -1.
    int (*sharePath)(const char* figure, int index, int count, const uint8_t* points, int n);
};

inline ChWalkHooks ch_WalkHooks{};
