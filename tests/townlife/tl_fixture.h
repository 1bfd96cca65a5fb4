// Shared set-up of the town-life suites: the tiny town in loop-back, the statistics
// cleared, and small stand-ins for the 3D engine's super map (64 cells per side,
// cell (x, y) at world (10 x + 5, 0, 10 y + 5)), the law levels, the crime and office
// tables and the message boxes.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tiny_town.h"

struct TlBox {
    int32_t to;
    int text;
    std::vector<int> args;
};

struct TlWorld {
    int levels[29];                 // current law level per crime type (2 by default)
    int32_t markWeight = 5;         // crime-mark weight of every type
    int32_t officeIncome = 0;       // income value of every office type
    uint8_t officeBonus = 0;
    bool guild = false;             // every guild hall open
    std::vector<TlBox> boxes;
    std::vector<std::string> loaded;    // model files the plant stand-in loaded
    std::vector<uint32_t> removed;      // nodes removed
    std::vector<std::pair<uint32_t, int>> shown;
    uint8_t crimes[512][45];
    int32_t crimeCounter = 1000;
};
TlWorld& tl();

// The node handle of a model standing in sector (x, y) (its centre cell).
uint32_t tl_NodeInSektor(int x, int y);
// Installs the stand-ins (3D hooks with or without the plant models).
void tl_Install(bool withModels);
void tl_Remove();

class TownLife : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A resident (kind 0) aged 30 with an optional home and workplace.
    uint16_t resident(GebaeudeInst* home, GebaeudeInst* work);
    // Pays a person (identifier) money from nobody (negative: takes it, unchecked).
    void give(int32_t person, int32_t amount);
    TinyTown town;
};
