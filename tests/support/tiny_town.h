// A tiny town model for the suites: the standard prototype files loaded, name texts
// installed and a handful of persons, buildings, goods and a cart created from a seed.
#pragma once
#include <cstdint>
#include <string>

struct GebaeudeInst;
struct ObjektInst;
struct ProtoFiles;

struct TinyTown {
    uint16_t stadt = 0xFFFF;        // the town person (kind 10)
    uint16_t spieler = 0xFFFF;      // the local human player (kind 6)
    uint16_t rivale = 0xFFFF;       // a computer-run player (kind 5)
    uint16_t meister = 0xFFFF;      // a master working in the smithy
    GebaeudeInst* werkstatt = nullptr;  // the player's joinery (prototype 41)
    GebaeudeInst* schmiede = nullptr;   // the smithy (prototype 21)
    GebaeudeInst* wohnsitz = nullptr;   // the player's residence (prototype 2)
    GebaeudeInst* markt = nullptr;      // the market place, owned by the town
    GebaeudeInst* rathaus = nullptr;    // the town hall
    ObjektInst* karren = nullptr;       // a small cart of the joinery
};

// Starts the memory table when needed, writes the standard prototype files into a
// fresh folder, loads them and installs the test name texts. True on success.
bool tt_OpenModel();
// The same with other prototype files.
bool tt_OpenModel(const ProtoFiles& protos);
// For benches: the error handler without its box, the model of the stocked
// prototypes (ProtoFiles::stocked), no connection and a
// cleared command layer, once a program. True when the model is open.
bool tt_OpenOnce();
// The name texts the suites use (also installed by tt_OpenModel).
const char* tt_Text(int group, int index);
// Clears the model's instances and builds the tiny town from the seed.
bool tt_Build(TinyTown* out, uint32_t seed);
