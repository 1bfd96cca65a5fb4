// Ending the events of a person who leaves the game, and the three queries of
// whether an action between two persons is already under way.
#pragma once

struct Spieler;

void he_ClearPersonEvents(const Spieler* person);
int he_HasNoThreat(const Spieler* a, const Spieler* b);
int he_HasNoIntimidation(const Spieler* a, const Spieler* b);
int he_HasNoPamphlet(const Spieler* a, const Spieler* b, int* count);
