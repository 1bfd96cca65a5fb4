// A new game's population: judges, ordinary persons and town fighters, the rival
// dynasties, businesses and homes, the office buildings, the council with its office
// holders and families, the town's ownership and sale offers and the start relations.
// Every change is a command, so every machine builds the same town.
#pragma once
#include <cstdint>

struct GebaeudeInst;

enum : int { INIT_KATEGORIEN = 34, INIT_RAT = 30 };

extern const int init_GegnerBerufe[8];
extern const int init_GegnerGeld[5];
extern const int init_GegnerAttribut[5];
extern const int init_RatsBerufListe[15];
extern const int init_StandBasis[10];
extern const int init_RatsGeld[10];
// Business value per building category (0 town-owned, 1 business, 2 office, 3 unchanged).
extern const int8_t init_Betriebswert[INIT_KATEGORIEN];

// 1.
int init_NewGame(int city);
void init_StartBevoelkerung();
void init_CreateGegner(int count, int length, int* berufe);
void init_Betriebe();
void init_SpielerBetrieb(GebaeudeInst* building);
void init_Betrieb(GebaeudeInst* building);
void init_Stadtrat();
// Profession codes for count new council members with their offices.
void init_RatsBerufe(int count, int* out, const int* aemter);
// The number of commands the last init_NewGame put (for the benchmark).
int init_NewGameCommands();
