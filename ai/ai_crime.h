// The masters of the town guard, the thieves' guild and the robbers' camp: they equip
// and train their men and, in every third hour from 07:00, send them out.
#pragma once
#include <cstdint>

struct Spieler;

// AI flag bit: acted in the current hour.
enum : uint32_t { AI_MF_ACTED = 0x20 };

void ai_CalcMeisterWache(Spieler* master);
void ai_CalcMeisterDiebe(Spieler* master);
void ai_CalcMeisterRaeuber(Spieler* master);
// Chooses and pursues an attack target: 1 when a spying or attack is under way or was
// requested, 0 without a target or with too few men.
int ai_CalcAngriff(Spieler* master, int idle);

// The eight ambush and patrol places.
extern const char* const ai_AuflauerPlaetze[8];
// The spy report's fields (object prototype 202, value-area offsets).
enum : int { AI_SPY_TARGET = 28, AI_SPY_QUALITY = 40, AI_SPY_LEVEL = 41 };
// The thieves' den's held person (i32, -1 none).
enum : int { AI_GEB_GEFANGENER = 149 };
