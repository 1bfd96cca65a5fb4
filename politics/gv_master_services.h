// What the graveyard's master asks of the graveyard: room for undead workers, a body
// to raise, the most neglected grave and a grave's place in its section. The raising
// itself is a least form: it refuses until the graveyard's commands exist.
#pragma once
#include <cstdint>

struct GebaeudeInst;

int gv_HasPlatzFuerUntote(GebaeudeInst* graveyard, int flag);
// An occupied grave from a random start and its first body: the grave's identifier
// (its number in the record), the body's person identifier, the body's index in its
// section; false when none.
bool gv_FindBody(GebaeudeInst* graveyard, int32_t* grave, int32_t* body, int32_t* index);
int gv_RequestErweckung(GebaeudeInst* graveyard, int32_t body, int32_t index, int32_t grave, int crime);
// The owned grave with the lowest care below the limit, -1 none.
int32_t gv_FindVerwahrlostesGrab(GebaeudeInst* graveyard, int limit);
// The grave's index in its section, -1 none.
int32_t gv_GetGraveIndex(GebaeudeInst* graveyard, int32_t grave);
// The grave the person owns (its number in its graveyard's record), -1 none.
int32_t gv_FindGrabOfBesitzer(int32_t personId);
// Fills the master's graveyard entries.
void gv_InstallMasterServices();
