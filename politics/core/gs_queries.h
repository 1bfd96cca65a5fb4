// Queries over the open crimes and the evidence on them: a person's count and penalty
// sum, and the perpetrators a holder of evidence knows of.
#pragma once
#include <cstdint>

enum { GS_TAETER_MAX = 32 };

// Open crimes (state 1) of the perpetrator.
int gs_CountStraftaten(int32_t personId);
// The sum of the penalty values of his open crimes.
float gs_SumStraftatStrafe(int32_t personId);
// Perpetrators of open crimes on which the holder (person index) holds evidence, at
// most 32, most crimes first (first seen on ties), with their crime counts.
int gs_GetTaeterListe(int32_t* ids, int32_t* counts, int holderIndex);

struct Spieler;
struct Straftat;

// Perpetrators of the crimes in use (open or in a trial) on which the holder holds
// evidence: totals and how many are open, most first, at most 32.
int gs_GetBeweisUebersicht(int32_t* ids, int32_t* open, int32_t* total, int holderIndex);
// Record indices (or crime identifiers) of the perpetrator's crimes the holder holds
// evidence on, in evidence order, at most 32, the rest -1; the count.
int gs_GetBeweiseGegen(int32_t perpetratorId, int* indices, int holderIndex);
int gs_GetStraftatenMitBeweis(int32_t perpetratorId, int32_t* ids, int holderIndex);
// The open crimes (not yet in a trial) of the person that the holder holds evidence
// on: their identifiers, at most 32; the count.
int gs_GetOffeneStraftaten(int32_t personId, int32_t* ids, int holderIndex);
// The number of those crimes, counted up to 33.
int gs_CountBeweiseGegen(int32_t perpetratorId, int holderIndex);
// The person with the most crimes in use on which the player holds no evidence; up to
// n of their identifiers and the count. Null and 0 when there is none.
const Spieler* gs_FindUnentdecktenTaeter(const Spieler* player, int n, int32_t* ids, int* count);
// Sorts copies of crime records by law index, lowest first.
void gs_SortStraftaten(int count, Straftat* records);
