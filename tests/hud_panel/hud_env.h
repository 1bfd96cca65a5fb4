// The HUD suites: the 2D interface on the HUD graphics file over a null
// device of 640 x 480, the tooltip and hotkey forms, a small text table, a
// tiny town with a building of three rooms, and the town view, tutorial,
// spine and event bar seen through their hook tables, set from the fields below.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/d2/d2_env.h"
#include "tests/support/picture.h"
#include "tests/support/tiny_town.h"

struct GebaeudeInst;
struct ObjektInst;

// Prototypes of the fixture beside the tiny town's.
enum : int {
    HE_G_PLAN = 60,         // a workshop (category 18) with the rooms below
    HE_G_MARKET_10 = 44,    // the tiny town's market place (category 10)
    HE_ROOM_A = 19, HE_ROOM_B = 21, HE_ROOM_C = 20,   // rooms: marker shapes 1551, 1554, 1559
    HE_GOOD_341 = 341,      // goods made by workshops 41 to 43
    HE_GOOD_NONE = 600,     // goods (kind 32, no weapon) nobody makes
};
constexpr int HE_W = 640, HE_H = 480;

// What the hooks answer.
struct HudView {
    GebaeudeInst* interior = nullptr;
    GebaeudeInst* location = nullptr;
    ObjektInst* room = nullptr;
    GebaeudeInst* chosen = nullptr;
    int32_t counter = 0;
    int32_t loopDepth = 1;
    int32_t locationDepth = -1;
    int32_t unwound = 0;            // levels the HUD asked to unwind
    int32_t townViewCalls = 0;      // asks to return to the town view
    int32_t speed = 80;
    int32_t speedSets = 0;
    int32_t panelMode = 1;
    int32_t curRes = 0;
    uint8_t mode = 0;
    int32_t pending = 0;            // the trading screen's balance
    int32_t barCount = 0;
    int32_t barWindow = -1;
    int32_t quickSaves = 0;
    std::string status;             // the last status line
    std::vector<ObjektInst*> roomChanges;
};
extern HudView he_View;

class HudEnv : public D2Env {
protected:
    void SetUp() override;
    void TearDown() override;
    // The building of the plan prototype, owned by the player.
    GebaeudeInst* planBuilding();
    ObjektInst* roomOf(GebaeudeInst* b, int prot);
    // Writes a ground plan picture (w x h, grey) and its map (mw x mh, white)
    // for the plan prototype; the map's pixels set by the caller's lambda.
    void writePlan(int w, int h, int mw, int mh, const std::vector<std::vector<int>>& markers,
                   const char* name = "riss_PLANHAUS");
    // A text of the table.
    static void text(int id, const char* bytes);
    TinyTown town;
    // Set by a picture suite before SetUp: the picture device in place of the
    // null device.
    bool gl = false;
    PictureEngine picture;
};

// The text of a window, "" without one.
std::string he_WindowText(int32_t window);
// The number of objects of a window with the graphic.
int he_CountGraphic(int32_t window, int32_t graphic);
