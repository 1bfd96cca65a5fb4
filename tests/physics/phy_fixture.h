// A small ground for the cannon balls: universe 0's super map, n x n cells of
// 200 units with uneven heights, and the shots' time base.
#pragma once
#include <cstdint>
#include <vector>

#include "base/timebase.h"
#include "cutscenes/phy_ballistics.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"

struct PhyGround {
    D3SuperMap map{};
    std::vector<uint8_t> heights;
    explicit PhyGround(int n = 16)
    {
        heights.resize(size_t(n * n));
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = uint8_t((i * 37) % 23);
        map.size = n;
        map.stepX = map.stepZ = 200.0f;
        map.heightStep = 4.0f;
        map.heights = heights.data();
        d3_Universes[0].superMap = &map;
    }
    ~PhyGround() { d3_Universes[0].superMap = nullptr; }
    PhyGround(const PhyGround&) = delete;
    PhyGround& operator=(const PhyGround&) = delete;
};

inline void phy_SetTick(uint32_t t)
{
    tb_Tick.store(t);
}
