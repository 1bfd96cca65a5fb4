// Walking characters on generated floors: a walk stream with continuous root
// travel along the body's z axis, persons named as figures, frames of a fixed
// tick step, and the cells under bodies.
#pragma once
#include <vector>

#include "tests/characters/char_fixture.h"

class WalkTest : public CharTest {
protected:
    void SetUp() override;
    // "bewegung/gehen" (and the cart's "bewegung/karren_ziehen") for a type folder:
    // 30 frames of 3 ticks, travel units per frame along z.
    void walkStreams(const char* folder, float travel = 2.0f);
    // A person "mann_MANN" named "sp_<id>" at a position.
    ChCharacter* person(int id, D3Vector position);
    // Frames of 3 ticks until the character has no actions (at most limit); frames run.
    int walkUntilIdle(ChCharacter* c, int limit = 2000);
    // The super-map cell under the body.
    void cellOf(const ChCharacter* c, int* col, int* row);
    // The ground classes of a map, one per cell.
    static std::vector<int32_t> classes(const D3SuperMap* map);
};
