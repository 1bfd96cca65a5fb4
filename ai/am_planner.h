// Method choice, recursive planning and execution by the desires of a computer-run
// person, with the standard estimates the methods use.
#pragma once
#include <cstdint>

struct Spieler;
struct AmParamBlock;
struct GebaeudeInst;

enum { AM_DESIRES = 14, AM_TRAEGHEIT = 13 };
// "APS" .. "TRAEGHEIT" by index.
extern const char* const am_DesireNames[AM_DESIRES];

// The standard, dominant-only and risky estimates (out short, out long, slot, person,
// sub-request, block 1, block 2) -> qualifies. The risky one takes a crime row's weight
// (1.0 without a row: weight < 0).
int amt_ScoreDesires(float* shortScore, float* longScore, int slot, Spieler* person, int sub, AmParamBlock* b1,
                     AmParamBlock* b2);
int amt_ScoreDesiresShort(float* shortScore, float* longScore, int slot, Spieler* person, int sub,
                          AmParamBlock* b1, AmParamBlock* b2);
int amt_ScoreDesiresLong(float* shortScore, float* longScore, int slot, Spieler* person, float rowWeight);
// Level 10, 30, 50: 1, 2, 4 shares of 0.5 % of the building's value; other levels 0.
int32_t amt_BuildingValueShare(const GebaeudeInst* building, int level);

// The method class mask the estimates use: the record's, or 1 while a planning
// searches for a person whose mask is 0.
uint8_t am_ClassMask(const Spieler* person);

int am_ChooseMethod(int personIndex);
int am_PlanMethod(int requester, int personIndex, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_DoMethod(int personIndex);

void am_PushVisited(int id);
void am_PopVisited();
bool am_IsVisited(int id);
int am_VisitedCount();

// Round end: fresh behaviour traits for the kind-3 persons this machine computes.
void am_RandomizeGroup3();
