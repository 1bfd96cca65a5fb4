// Shared set-up of the round-end suites: the tiny town with a few more prototypes
// (a bank of class 2, workshops of categories 4, 16 and 19, the tavern's room, dark
// corner and regulars' table, a graveyard prototype), the town-life stand-ins, the
// action events opened in loop-back, and a recorder of the executed commands.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tiny_town.h"
#include "world/cm_record.h"

struct HeEvent;
struct ObjektInst;

enum : int {
    RE_G_BANK = 14,         // category 5, size class 2
    RE_G_KAT4 = 11,         // category 4
    RE_G_KAT19 = 12,        // category 19
    RE_G_KAT16 = 39,        // category 16
    RE_G_KAT9 = 26,         // category 9
    RE_G_FRIEDHOF = 72,     // category 29
    RE_G_WIRT = 53,         // category 22, the tavern
    RE_O_WIRTSRAUM = 288,
};

// The model of the suites (tl_Install and the event pool included); the round-end
// sleeps do nothing.
void re_Open(TinyTown* town, uint32_t seed = 4242);
void re_Close();

// Records every executed command (after its executor stamped seeds and identifiers).
void re_StartNoting();
std::vector<cm_Command> re_StopNoting();

// Steps the command layer until nothing waits to be sent.
void re_Drain();

// A tavern of the town person with its room, dark corner and regulars' table.
GebaeudeInst* re_Tavern(uint16_t owner, ObjektInst** table, ObjektInst** corner);
// Live events of a type (in pool order).
std::vector<HeEvent*> re_Events(int type);
// An unregistered type gets handlers that keep the event alive.
void re_KeepType(int type);

class RoundEndTest : public ::testing::Test {
protected:
    void SetUp() override { re_Open(&town); }
    void TearDown() override { re_Close(); }
    TinyTown town;
};
