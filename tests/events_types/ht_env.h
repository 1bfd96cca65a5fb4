// The event-type suites' model: the tiny town with extra goods, deposits and the
// road buildings, the real command layer and the action events with their real
// registration lists; the town view's and trade screens' least forms recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "events/core/he_pool.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"

enum {
    HTP_TISCH = 10,         // product: work 60, needs 2 HOLZ
    HTP_NULLARBEIT = 11,    // product without a work amount
    HTP_ERZ = 12,           // raw material, take amount 5
    HTP_ADER = 13,          // deposit (kind 23)
    HTP_ADER2 = 14,         // deposit (kind 23)
    HTG_BUERGERHAUS = 5,    // a residence (build time 2)
    HTG_STRASSE = 68,       // the road building
    HTG_69 = 69,
    HTP_HAUSRAUM = 18,      // main room of a category-1 home
    HTP_GASTRAUM = 288,     // a tavern's guest room
    HTG_WIRT = 53,          // tavern (category 22)
};

struct HtWorkCall {
    int32_t person;
    int32_t serial;
    int start;
};

class HtEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
public:
    // The suites' prototypes (the server's game data is written from them too).
    static ProtoFiles protos();
    static HeRequest req(int type, int32_t personId, uint8_t flags, int32_t value);
    HeEvent* make(const HeRequest& r);
    // One free plot for every kind (the town view's plot hooks), and the build
    // request's group file: the one of the prototype in data word 1 that the
    // construction's start accepts.
    static void onePlot();
    static void groupFile(HeRequest* r);
    // Runs the queued commands.
    void step();
    // The live events of a type.
    int count(int type);
    // Sets the clock directly (handlers run by hand).
    void at(int32_t day, int hour, int minute);
    TinyTown town;
    int32_t spieler = -1, rivale = -1, meister = -1, stadtId = -1;
    GebaeudeInst* strasse = nullptr;
    GebaeudeInst* g69 = nullptr;
    ObjektInst* lager = nullptr;        // the joinery's storage (prototype 42)
    static std::vector<HtWorkCall> work;
};
