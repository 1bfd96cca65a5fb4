// The most frequent refusals in one place: too few action points, too little
// money of a town's currency on a person or in a store, and a note about the
// owner of a building. Each answers and, when refusing, shows its box.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// 1 when the amount is 0 or the person has at least that many action points;
// else text 116 with the amount in a box and 0.
int hud_CheckActionPoints(const Spieler* person, int32_t amount);
// 1 when the amount is 0 or the money of the town's currency below the
// person's objects comes to it; else text 117 with the town and 0.
int hud_CheckCityMoney(const Spieler* person, int32_t amount, int city);
// The same below the root object; the text is 118 for a store of prototype
// 322, 119 for prototype 277, else 117 (box flags 0x4).
int hud_CheckStoreMoney(const ObjektInst* store, const ObjektInst* root, int32_t amount, int city);
// 1 with text 120 shown (box flags 0x100) when the building's owner exists and
// has bit 0 of his flag word set; else 0 and nothing shown.
int hud_NoteForOwner(const GebaeudeInst* building);
