// The engine over a small data folder: layer textures below textures/ and
// floor maps below boden/, written by the test before the folder is mounted.
#pragma once
#include <string>
#include <vector>

#include "tests/d3frame/frame_fixture.h"
#include "tests/support/floor_writer.h"
#include "units/d3/d3_floor.h"

class FloorTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts the folder again, so that files written since are seen.
    void remount();
    // A description of the named maps with cell size 10, height scale 1 and the layers given.
    D3FloorDesc desc(const char* name, const char* textureName, std::vector<const char*> layers) const;
    // A floor from maps in memory (embedded in the description).
    D3Floor* embedded(const FloorMaps& maps, std::vector<const char*> layers);
    std::string root;
};

// Layers whose "_high" textures the fixture writes: SAND (red), WIESE (green),
// WASSER (brown), WEG_WIESE (grey), WEG, ERDE and MOOR (grey), and the default water
// texture (blue).
