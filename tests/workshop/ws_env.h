// The workshop suites' model: the tiny town's joinery with its store and a
// catalogue, the real command layer and action events, the 2D interface on the GUI
// fixture's graphics, and the person bar as a table the suite fills.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "events/core/he_pool.h"
#include "tests/d2/gui_env.h"
#include "tests/support/tiny_town.h"

enum : int {
    WS_NAGEL = 20,          // product of kind 23: 3 HOLZ a batch
    WS_ZANGE = 21,          // product of kind 4: 5 HOLZ a batch
    WS_BEIL = 22,           // product of kind 4: 2 HOLZ and 1 BRETT a batch
    WS_GOODS0 = 320,        // 17 goods kinds 320..336 (kind 23), clear of the carts 308..310
    WS_KONTOR = 71,         // transport office
    WS_KAT9 = 60,           // a building of category 9
    WS_KAT5 = 61,           // a building of category 5
    WS_STRASSE = 68,        // the road building, where carts wait under way
};

struct WsBarRow {
    uint16_t person;
    bool selected;
};

// The model alone: the town, its hooks and the joinery's empty store.
class WsModel {
public:
    // Builds the model (a second machine's model built alike).
    void buildModel();
    // Undoes the hooks buildModel set and closes the model.
    void closeModel();
    // Runs the queued commands.
    void step();
    // The live events of a type at the joinery.
    int count(int type);
    HeEvent* first(int type);
    // The joinery's catalogue object (prototype 255) with a product offered (amount 2).
    ObjektInst* catalogue();
    // The joinery's master grade (the rights of the one who runs it).
    static int masterCode();
    // Sets a person's cash.
    static void setMoney(int32_t person, int32_t amount);
    void offer(int product, int32_t amount = 2);
    TinyTown town;
    ObjektInst* lager = nullptr;    // the joinery's store (prototype 42)
    int32_t spieler = -1;
    static std::vector<WsBarRow> bar;
    static std::vector<int32_t> moved;   // persons moved into an event (serial, -1 none)
    static int filterAnswer;
    static int comments;                 // worker comments played
};

class WsEnv : public D2Gui, public WsModel {
protected:
    void SetUp() override;
    void TearDown() override;
};
