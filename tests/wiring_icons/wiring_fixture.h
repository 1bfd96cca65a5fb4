// The town scene for the icon, site and script-host suites: the engine on the GL
// device, the tiny town with the program's install, a building node bound to the
// smithy, and the back buffer saved and read as a picture.
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3d8.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/tiny_town.h"

struct HeEvent;

class WiringTown : public CharTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    void SetUp() override;
    void TearDown() override;
    // A building group named after its prototype at x, z with a box model of the height
    // in the colour, bound to the building as its scene node.
    D3SceneObject* building(GebaeudeInst* g, float x, float z, float height, uint32_t argb);
    // A box stock mesh of the size and colour.
    D3StockMesh* box(const char* name, D3Vector lo, D3Vector hi, uint32_t argb);
    // A file of text under the data folder, its folders made.
    bool put(const std::string& relative, const std::string& text);
    // The frame drawn, the back buffer saved as BMP and locked for reading.
    bool picture(const char* file);
    uint32_t pixel(int x, int y) const;
    void endPicture();
    // The screen rectangle's centre of an object; false when it is not on the screen.
    bool centre(D3SceneObject* o, int* x, int* y);
    TinyTown town;
    D8Surface* back_ = nullptr;
    D8LockedRect lock_{};
    float ambient_[3] = {};
};

// Channel tests of 0xRRGGBB: the channel leads the other two by margin.
bool wt_Leads(uint32_t rgb, int channel, int margin);
