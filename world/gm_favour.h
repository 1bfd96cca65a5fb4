// Chances and rankings by favour and wealth, relation changes to everyone, and the
// condition of objects and buildings. Changes go out as commands.
#pragma once
#include <cstdint>

struct GebaeudeInst;

// True when a random fraction + 0.15 is below favour(a, b) x 0.01 x c / d.
bool gm_ChanceByFavour(int a, int b, float c, float d);
// A relation change of a towards every person in use (mode 1).
void gm_ChangeRelationToAll(int32_t aId, int32_t value);
// The favour of the building owner: a relation change of the owner towards everyone.
void gm_ChangeFavour(const GebaeudeInst* building, int32_t amount);
// The person in use whose relation towards b is the lowest (first on ties); 0xffff none.
uint16_t gm_FindSchlechtesteBeziehung(int bIndex);
// 1 + the persons of kind below 10, other than a, whose economy value is at least a's
// plus the margin; 0 outside the table.
int gm_CountRivals(int aIndex, int32_t margin);
// The five persons of kind below 10 with the highest economy values, falling; empty
// places index 0xffff and value 0.
void gm_TopPersons(uint16_t index[5], int32_t value[5]);
// Adds change to an object's condition (nothing when it would fall below 0).
void gm_ChangeObjektZustand(int32_t change, int32_t objektId);
// Changes a building's condition within 0..100; at 0 a building of most categories is
// removed and the human players are told.
void gm_ChangeGebaeudeZustand(GebaeudeInst* building, int32_t change);
// Pays the amount out of the town hall's treasury; the command slot or -1.
int gm_CityTreasuryPay(int32_t amount);
// 1 when the person has absence rounds left.
int gm_IsAbwesend(const struct Spieler* person);
