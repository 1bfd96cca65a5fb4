// The town's round-end money: taxes and their history, rents and debts, office
// incomes, every person's wealth history and trend, the richest person, the faith law
// and the effect of a church service. Money moves through the money commands.
#pragma once
#include <cstdint>

struct GebaeudeInst;

enum { STAT_STEUER_ZAHLEN = 1, STAT_STEUER_HISTORIE = 2, STAT_STEUER_RUNDEN = 17, STAT_STEUER_ARTEN = 5 };

// One person's taxes of a round: kind (0 empty), amount and rate in percent per slot.
struct SteuerBescheid {
    uint8_t art[6];
    int32_t betrag[6];
    int32_t satz[6];
};

struct AmtsEinkommen {
    uint8_t amt1, amt2, titel;
    int32_t einkommen1, einkommen2, einkommenTitel;
};

// The church service: the priest in (person index, 0xFFFF none); count and total of
// the donations out.
struct GottesdienstErgebnis {
    uint16_t priester;
    int32_t anzahl;
    int32_t summe;
};

// Clears the tax history and the richest-person cache (stat_Reset).
void stat_ResetSteuer();
// Series 0..4 (tax kinds 1..5): 17 values, the oldest first; null outside.
int32_t* stat_TaxHistory(int series);

// 1, or 0 for a free slot, a dead person or a minor. Flags: STAT_STEUER_ZAHLEN sends
// the payments, STAT_STEUER_HISTORIE adds the amounts to the history.
int stat_GetSteuer(int index, SteuerBescheid* out, int flags);
// The round's tax step: 3 on the client that does the global work, 2 on the others.
void stat_SteuerRunde(int flags);
// The faith law on days divisible by 4 (global client).
void stat_GlaubensRunde();
// Rents and debts (global client).
void stat_CollectMiete();
int stat_PayAmtsEinkommen(int index, int pay, AmtsEinkommen* out);
void stat_PayAllAmtsEinkommen();
// Wealth history and trend of every living person (global client).
void stat_UpdateVermoegenTrend();
// The richest living person of kind below 10, cached per game day; 0 with index -1
// and wealth 3200 when there is none.
int stat_GetReichsterSpieler(int* index, int32_t* wealth);
int stat_GottesdienstEffekt(GebaeudeInst* church, GottesdienstErgebnis* io);
// The 17 lines of the tax window: round number and income tax of that round.
void stat_TaxWindowLines(int32_t rounds[STAT_STEUER_RUNDEN], int32_t amounts[STAT_STEUER_RUNDEN]);
// The treasury: the object of prototype 277 in town building 1; -1 without it.
int32_t stat_TreasuryId();

// Registers the statistics section of the savegame (stat_Open).
void stat_OpenSave();
