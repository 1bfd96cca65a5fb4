// The transport suites' model: the tiny town with its joinery (the player's), the
// market, the rival's smithy and a transport office trading with a second town, the
// real command layer and the 2D interface on the GUI fixture's graphics.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/d2/gui_env.h"
#include "tests/support/tiny_town.h"

struct GebaeudeInst;
struct ObjektInst;
struct TransportState;

enum : int {
    TP_KONTOR = 71,         // the transport office
    TP_PARTNER = 1,         // the office's partner town
    TP_WARE = 300,          // goods kind 23 (goods slots)
    TP_SONDER = 301,        // goods of kind 4 (special slots)
    TP_ITEM = 302,          // a carried item of kind 8 (special slots, three to a person)
};

// One goods command as it executed.
struct TpMove {
    int32_t to, from;
    int goods;
    int32_t units, price;
    int town;
    bool operator==(const TpMove& o) const
    {
        return to == o.to && from == o.from && goods == o.goods && units == o.units && price == o.price &&
               town == o.town;
    }
};
std::ostream& operator<<(std::ostream& os, const TpMove& m);

// The model alone: the town, its hooks, the markets and the office.
class TpModel {
public:
    void buildModel();
    void closeModel();
    // Runs the queued commands.
    void step();
    static void setMoney(int32_t person, int32_t amount);
    // The goods commands executed since the recording started.
    static std::vector<TpMove> moves();
    // The place's slots filled and drawn into the window; a pick set on the slot of
    // the goods (special or goods table).
    static void drawPlace(TransportState* s, int32_t window);
    static bool pick(int goods, int32_t amount);
    TinyTown town;
    ObjektInst* lager = nullptr;    // the joinery's store
    GebaeudeInst* kontor = nullptr; // the office (owned by the town)
    ObjektInst* einkauf = nullptr;  // its purchase container (476)
    int32_t spieler = -1;
    static std::vector<std::string> statusLines;
};

class TpEnv : public D2Gui, public TpModel {
protected:
    void SetUp() override;
    void TearDown() override;
    int32_t window = -1;
};
