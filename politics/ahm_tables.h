// The alchemist prototypes and recipes: read from the compiled alchemy.dfn at
// engine start, or built from alchemy_data.ini and compiled into it.
#pragma once
#include <cstdint>

#include "politics/ahm_offers.h"

enum { AHM_MAX_PROTOTYPEN = 100, AHM_MAX_REZEPTE = 100, AHM_NAMEN = 25 };
enum : uint32_t { AHM_DFN_MAGIC = 0x61486D52u };   // "RmHa"
#define AHM_DFN_FILE "/gamedata/ai/alchemy.dfn"
#define AHM_INI_NAME "alchemy_data.ini"

struct AlchemistPrototyp {
    uint8_t skill[4];       // 0..252
    uint8_t alter;          // 18..30
    int32_t rezept;         // object prototype number of his recipe
};

struct AhmRezept {
    int32_t objektProt;     // the product; the recipe's identifier
    float faktor1;          // 0..1
    float faktor2;          // 0..1
};

extern AlchemistPrototyp* ahm_Prototypen;
extern int32_t ahm_PrototypAnzahl;
extern AhmRezept* ahm_Rezepte;
extern int32_t ahm_RezeptAnzahl;

// Without the authoring flag: the tables from alchemy.dfn (emptied when it is missing
// or damaged), result 1. With it: from the INI, then alchemy.dfn is written; 0 when
// the INI gives no tables or the file cannot be written. A load that gives tables
// shuffles the deck with a new seed.
int ahm_Load(int authoring);
// The tables from the INI; false (tables empty) when a count is below 1 or above 100.
bool ahm_ReadIni();
// The tables from alchemy.dfn; false (tables empty) on a missing file, a wrong magic,
// a count outside 1..100 or a short read.
bool ahm_ReadDfn();
// Writes the tables in the file's layout; false when it cannot be written whole.
bool ahm_WriteDfn(const char* path);
// Frees both tables; the counts become 0.
void ahm_Free();
// The recipe with that identifier, null when unknown.
const AhmRezept* ahm_GetRezept(int32_t rezept);

// Shuffles the prototype list from the deck's seed; with a new seed the seed is drawn
// from the clock first and the name positions, strides and deal index start anew.
void ahm_ShuffleAngebote(bool newSeed);
// Deals the three offers (every round start); reshuffles when the list is used up.
void ahm_DealAngebote();
// Offer n (0..2), null otherwise.
AhmOffer* ahm_GetAngebot(int n);

// The authoring source's path (null: alchemy_data.ini beside the program), and the
// millisecond clock a new deck seed comes from (null: the time base's).
void ahm_SetIniPath(const char* path);
void ahm_SetSeedClock(uint32_t (*clock)());
