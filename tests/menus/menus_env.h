// The menu suites: the client opened in this process (window, system,
// display through GL under the offscreen driver, engine) in a folder of its
// own with the menus' forms, a graphics file grown to the menus' numbers, a
// town-choice scene with a dummy per town, start files and a small text
// table; the markers and the pennant are box meshes. Input comes from input
// scripts, which inject through the devices.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct D3SceneObject;

struct MenuTown {
    std::string file;       // file name without extension
    std::string town;       // the header's town
    uint8_t dynasties = 4;
    long cutAt = -1;        // the file cut to that many bytes
};

// Towns of the scene: dummy_<NAME> at these x (z 400, y 0).
struct MenuDummy {
    const char* name;
    float x;
};
extern const MenuDummy mt_Dummies[6];

class MenuEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the start files (".CTY" unless net) and opens the client; false
    // (with a failure) when it cannot open.
    bool open(const std::vector<MenuTown>& towns, bool german = true, bool net = false);
    // Loads the input script the screen under test then steps through.
    static void script(const char* text);

public:
    // The object's screen position (the input script's projection).
    static bool project(const D3SceneObject* o, int* x, int* y);
    // The text of a window, "" without one.
    static std::string windowText(int32_t window);
    static int32_t formNamed(const char* name);
    // Reads a pixel of a BMP of 24 bits: 0xRRGGBB, -1 outside.
    static long bmpPixel(const std::string& file, int x, int y);

protected:
    std::string dir;
    bool opened = false;
};

// The first menu entry's window, where the menu's form puts it.
enum { MT_MENU_X = 250, MT_MENU_Y = 80, MT_W = 800, MT_H = 600 };
