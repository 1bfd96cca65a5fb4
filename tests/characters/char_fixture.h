// Characters on the engine over a recording device: box bodies with a right-hand
// point, animation streams listed under the names the characters resolve, frames
// of the time base with the engine's animation pass and ch_Update, and flat walk
// grids made by hand.
#pragma once
#include <cstdint>
#include <string>

#include "characters/ch_action.h"
#include "characters/ch_anim.h"
#include "characters/ch_character.h"
#include "characters/ch_frame.h"
#include "tests/d3anim/anim_fixture.h"

class CharTest : public AnimTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A box body stock mesh of 8 vertices with the point "d3_RightHand" at hand.
    D3StockMesh* bodyMesh(const char* name, D3Vector hand = {12, 30, 0});
    // A listed stream "<anim>_<folder>" for bodies of 8 vertices.
    D3AnimStream* stream(const std::string& anim, const std::string& folder, int frames, int stampStep = 1,
                         int loopStart = 0);
    // A character of the type (its body mesh made on first use) in the current universe.
    ChCharacter* make(const char* type, D3Vector position = {0, 0, 0});
    // n frames: the tick raised by step, the animation pass, ch_Update.
    void frames(int n, int step = 1);
    // A flat walk grid of n x n cells of size step at the origin, class 1 inside a border of 13.
    D3SuperMap* flatGrid(int universe, int n, float step);
    uint32_t tick_ = 1000;
};

// Colour families of the pictures (0xRRGGBB): the channels named stand 60 above the rest.
inline int char_Channel(uint32_t c, int shift) { return int((c >> shift) & 255); }
inline bool char_Reddish(uint32_t c)
{
    return char_Channel(c, 16) > char_Channel(c, 8) + 60 && char_Channel(c, 16) > char_Channel(c, 0) + 60;
}
inline bool char_Bluish(uint32_t c)
{
    return char_Channel(c, 0) > char_Channel(c, 16) + 60 && char_Channel(c, 0) > char_Channel(c, 8) + 60;
}
inline bool char_Yellowish(uint32_t c)
{
    return char_Channel(c, 16) > char_Channel(c, 0) + 60 && char_Channel(c, 8) > char_Channel(c, 0) + 60;
}
