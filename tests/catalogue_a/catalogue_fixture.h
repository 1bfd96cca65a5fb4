// The building, person and figure suites' model: the tiny town with a tavern (dark
// corner and regulars' table), two resident homes, a plantation, a weapon prototype, and a
// recording stand-in for the characters and the 3D engine that keeps the queued actions
// of every figure as text lines.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/tiny_town.h"
#include "world/cm_record.h"

enum : int {
    CF_HAUSRAUM = 18,       // main room of a resident home
    CF_ECKE = 300,          // dark corner
    CF_TISCH = 301,         // regulars' table
    CF_SPIONAGE = 202,
    CF_WAFFE = 340,
    CF_G_WIRT = 53,         // tavern (category 22)
    CF_G_PLANTAGE = 30,
};

struct CfTown {
    TinyTown t;
    GebaeudeInst* haus1 = nullptr;   // resident homes (prototype 1, capacity 8)
    GebaeudeInst* haus2 = nullptr;
    GebaeudeInst* wirt = nullptr;
    GebaeudeInst* plantage = nullptr;
    int32_t spieler = -1, rivale = -1, meister = -1, stadt = -1;
};

// Opens the command layer and the model and builds the town; false when it failed.
bool cf_Build(CfTown* town);
// The lockstep form (same model, no outputs).
void cf_BuildForLockstep();

// Runs a record as a foreign command (slot -1) through the execution step.
void cf_RunForeign(const cm_Command& record);

// ---- Recording characters and 3D stand-in --------------------------------------------
struct CfFigures {
    // Installs the hooks (characters and 3D); reset() removes them.
    void install();
    void reset();
    // A figure "sp_<id>" for the person (or named) in a universe, inside a building (-1 none)
    // and room object (-1 none). Its handle.
    uint32_t add(const std::string& name, int universe, int32_t building = -1, int32_t room = -1);
    uint32_t addFor(int32_t person, int universe, int32_t building = -1, int32_t room = -1);
    // A dummy node of a universe at a world position (x, z give the walk-grid cell).
    uint32_t dummy(const std::string& name, int universe, float x, float z);
    // Actions recorded for a figure, one line each.
    std::vector<std::string>& log(uint32_t ch);
    // The figure's running action type and its waypoint array.
    void setRunning(uint32_t ch, int type, int capacity);
    std::vector<uint8_t>& waypoints(uint32_t ch);
    int waypointCount(uint32_t ch);
};
extern CfFigures cf_Figures;
