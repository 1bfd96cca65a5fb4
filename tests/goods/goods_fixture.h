// The goods suites' model: the tiny town with a ring (carried goods), boards made of
// wood, a market row for each traded good, the own town's currency, and helpers to
// run the builders and read stacks.
#pragma once
#include <cstdint>

#include "tests/support/tiny_town.h"
#include "world/gm_markt.h"
#include "world/gm_records.h"

enum : int { GF_RING = 200 };   // kind 8: persons carry at most 3

// Opens the command layer and the model and builds the town (CityTab[0] with currency,
// market rows of wood, boards and rings). False when the model could not be set up.
bool gf_Build(TinyTown* town);
// The lockstep form (same model, no outputs).
void gf_BuildForLockstep();
// The joinery's store (prototype 42).
ObjektInst* gf_Store(const TinyTown& town);
// The cart's load record (prototype 477).
ObjektInst* gf_Load(const TinyTown& town);
// The amount of a prototype in a thing's list (0 when none) and the stack.
int32_t gf_Menge(int32_t thing, int prot);
ObjektInst* gf_Stack(int32_t thing, int prot);
// The row of the own town.
MarktZeile* gf_Row(int prot);
// The money of a person.
int32_t gf_Geld(uint16_t person);
