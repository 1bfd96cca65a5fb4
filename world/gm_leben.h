// Life values of persons and the mean favour over a list of persons.
#pragma once
#include <cstdint>

struct Spieler;

// Base life for the person's age; -1 for a free record or a dead person.
float gm_GetLebenBasis(const Spieler* person);
// Base life plus the life modifier, at least 0; -1 for a free or dead person.
float gm_GetLeben(const Spieler* person);
// Current life over base life; 0 for a free or dead person.
float gm_GetLebenRatio(const Spieler* person);
// Changes a person's life by amount through commands: the life modifier (an undead's
// end life) by delta; a life that runs out to 0 is a death (the alive byte cleared,
// the death event requested). The new life value, 0 when the person died, -1 for a
// free slot, a dead person or kind 10.
float gm_AddLeben(int index, int32_t amount);
// Favour of person a towards person b in percent, 0 to 100 (100 for himself, 50
// when either index is 0xffff). Only the relation term so far.
float gm_GetFavour(int aIndex, int bIndex, int flag);
// Mean favour of person a towards the listed persons, 0.5 when none of them exists.
float gm_AverageFavour(int aIndex, int count, const int32_t* ids);
