// Profession lines and estate classes of profession and servant codes.
#pragma once
#include <cstdint>

// The profession line (1-16) of a profession-and-grade code; 0 for none.
int gm_GetBeruf(int code);
// Estate class of a profession code: 0 for lines 10-14, else 2.
int gm_GetBerufsStand(int code);
// Estate class of a servant kind: 0 for 1-4, 7-12 and 15-24, else 2.
int gm_StandOfBerufCode(int dienerArt);

struct GameTime;
struct Spieler;

// Grade 1 (highest) to 6 of a code; 0 outside the lines and for line 16.
int gm_GetGrad(int code);
// The code of a line and grade; 0 for lines outside 1-15.
int gm_GetBerufCode(int line, int grad);
// The best code a person has in a line: his own, else his extra record's, else 0.
int gm_GetSpielerGrad(int index, int line);
// Stores a new code; working days restart and a player's best codes are kept.
void gm_SetBeruf(int index, int code);
// Set when a player's best codes changed (the interface clears it).
extern bool gm_BerufGeaendert;

int gm_BerufToGebaeude(int line);
int gm_GetBerufsGebaeude(int code);
int gm_GetBerufOfGebaeude(int kategorie);
int gm_GetBerufOfAmt(int amt);
int gm_GetBerufNummer(int code);
int gm_GetBerufsTalente(int line, int* a, int* b);
int gm_GetStadtGebaeudeOfBeruf(int code);

// Effective attribute n (0-4) as a fraction 0-1 (-1 for none or n above 4), and x 252.
float gm_GetAttribut(const Spieler* person, int n);
int gm_GetAttribut252(const Spieler* person, int n);
float gm_CalcMischWert(float x, float y);
float gm_CompareAttribut(const Spieler* a, const Spieler* b, int n);
// The fraction of the work towards the next grade; the end time when not yet done.
float gm_GetArbeitsFortschritt(int index, GameTime* end);

// Ailment fields 1-9 of the ailment word.
struct KrankheitInfo {
    int32_t nummer;
    float verlust;          // life loss per level
    int32_t stufen;         // number of levels
};
int gm_GetFaehigkeitInfo(int field, KrankheitInfo* out);
// The level of an ailment field in a person's ailment word.
int gm_GetKrankheit(const Spieler* person, int field);

// Requests a promotion as two value commands: the servant kind one step up (12 or 11
// in the workplaces of prototypes 32 and 31), the working days 0. Returns -1.
int gm_BefoerdereSpieler(const Spieler* person);
// Council level + 1 of the person's office (0 free or dead, 1 none, 11 at level 10);
// unless stop, the father's when at least as high. The partner form reads the second
// office type.
int gm_GetAmtStufe(int index, int stop);
int gm_GetAmtStufeMitPartner(int index, int stop);

// Ailments given and cured through delta commands on the ailment word; the life is
// lowered through gm_AddLeben. They draw from the general generator and run on the
// machine that decides.
int gm_PickNeueFaehigkeit(const Spieler* person, int* field, float* leben);
float gm_PestInfect(const Spieler* person);
int gm_GainFaehigkeitA(const Spieler* person);
int gm_GainFaehigkeitB(const Spieler* person);
int gm_MedicusHeilung(const Spieler* person);
int gm_LoseFaehigkeitA(const Spieler* person);
int gm_LoseFaehigkeitB(const Spieler* person);
