// The screens' side of the item table (world/ob_item_table.h): the picks, the test of a
// building aimed at, and what a worn-off item asks of its own machine.
#pragma once
#include <cstdint>

#include "world/ob_item_table.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// The first object of the prototype in the whole table is an active item aimed at the
// building.
bool ob_IsActiveItemOf(const GebaeudeInst* building, int kind);
// A random item kind not in the exclusion list of n kinds; 0 when all are excluded.
uint16_t ob_RandomItemKind(int n, const uint16_t* excluded);
// A random item kind of a level in low..high; 0 when none.
uint16_t ob_RandomItemOfLevel(int low, int high);

// A worn-off item on this machine: the owner's note for a local human, command 25 for
// the spoiled building of 376, and command 17 that takes the unit from a person whose
// character this machine computes.
void ob_ItemWornOff(const Spieler* person, const ObjektInst* item, const ObItemDef* row);
// Whether this machine computes the person's character (the computer characters' own
// test; null: never).
extern bool (*ob_RunsLocally)(const Spieler* person);

// Fills the hooks the model, the events and the computer characters read.
void ob_InstallItems();
