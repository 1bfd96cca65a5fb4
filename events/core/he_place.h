// Where a person belongs: his morning's workplace, his place for the night and the
// tavern he picks for an evening out.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

// 1 and the target of the person's morning walk (building, room -1 none), or 0 when
// he has none, is busy, away or already there.
int he_GetArbeitsplatz(const Spieler* person, int32_t* building, int32_t* room);
// 1 and the person's place for the night (building, room -1 none); with a scene out
// also the universe of its interior (-1 none). 0 when he has none.
int he_FindCharacterPlace(const Spieler* person, int32_t* building, int32_t* room, int* scene);
// 1 and the tavern (building, its guest room) that the person chooses among n
// candidates by their takings and their distance from his home; 0 when none fits.
int he_PickByDistanceAndSkill(const Spieler* person, int n, GebaeudeInst* const* candidates, int32_t* building,
                              int32_t* room);
