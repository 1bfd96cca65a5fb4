// The tiny town with the prototypes the betterment methods look for: residences 4-7,
// lodgings 1-3, wells 8-10, dungeon 17-19, town hall 36-38 with its treasury 277, a
// guild hall (category 23, treasury 322), a moneylender (category 5), a tavern 55
// with its regulars' table 301, the talent rooms 20, 21, 23 and a part 104.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/ai_planning.h"
#include "tests/ai/ai_fixture.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int {
    AMW_TOWN_HALL = 36, AMW_DUNGEON = 17, AMW_LODGING = 1, AMW_WELL = 8, AMW_GUILD_HALL = 24,
    AMW_BANK = 50, AMW_TAVERN = 55, AMW_RESIDENCE = 4, AMW_WORKSHOP = 20,
    AMW_PART = 104, AMW_PART2 = 105, AMW_ROOM = 100, AMW_TREASURY = 277, AMW_GUILD_TREASURY = 322,
    AMW_TABLE = 301, AMW_ITEM = 2, AMW_PRICE = 3200,
};

// Opens the town with these prototypes; the market is open and the town hall (owned
// by the town) holds a treasury with `townCash`.
bool amw_Build(TinyTown* town, int32_t townCash = 500000);
// A building of the prototype owned by the person (index, 0xFFFF none), condition 100.
GebaeudeInst* amw_Building(int prot, uint16_t owner);
// Money of the town's currency directly below an object.
void amw_Money(ObjektInst* holder, int32_t amount);
// A person of the kind with cash, no children, no spouse, no flags.
Spieler& amw_Person(int art, int32_t cash = 0);
// The town hall and its treasury.
GebaeudeInst* amw_TownHall();
ObjektInst* amw_Treasury();
int32_t amw_CashOf(const Spieler& s);
int32_t amw_TreasuryCash(const ObjektInst* t);
// A sale offer (event 27) of the building at the price; an event of a type for a
// person with type-data words 0 and 1.
void amw_Event(int type, const Spieler* person, int32_t value, int32_t word0, int32_t word1 = 0);
// One free plot (node 77) for every kind of building, or none.
void amw_Plots(bool on);
// The blocks as the planner hands them.
AmParamBlock amw_Block(uint8_t kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0, float share = 0.0f);

class AmWorld : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override;
    void TearDown() override;
};
