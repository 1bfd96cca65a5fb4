// Ending the events of a person who leaves the game, and the three queries of
// whether an action between two persons is already under way.
#pragma once
#include <cstdint>

struct Spieler;

void he_ClearPersonEvents(const Spieler* person);
// The credits (type 35) this machine computes whose borrower (type data word 1) is
// the person end at once.
void he_EndCreditEvents(int32_t personId);
int he_HasNoThreat(const Spieler* a, const Spieler* b);
int he_HasNoIntimidation(const Spieler* a, const Spieler* b);
int he_HasNoPamphlet(const Spieler* a, const Spieler* b, int* count);
// 0 while a haunting (type 136) of the actor runs against the target (word 1), else 1.
int he_CheckNoHaunting(const Spieler* target, const Spieler* actor);
struct HeEvent;
// The theatre play (type 160) whose value is the building's identifier, or null.
HeEvent* he_FindTheatreEvent(int32_t buildingId);
