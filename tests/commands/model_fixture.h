// A small game model for the command suites: a few persons, one building and
// one object, built the same way each time.
#pragma once
#include <cstdint>

struct Spieler;
struct GebaeudeInst;
struct ObjektInst;

struct CmdFixture {
    int32_t personA, personB, personC;      // identifiers
    int32_t building, object;
};

// Builds the model (prototype files written once to a temporary folder);
// false when the model could not be set up.
bool cmf_Build(CmdFixture* out);
void cmf_BuildForLockstep();
const CmdFixture& cmf_Last();
