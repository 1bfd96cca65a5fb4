// Persons, extra records and relations.
#pragma once
#include <cstdint>

#include "world/gm_records.h"
#include "world/gm_time.h"

// Person kinds 0-9.
enum : int {
    DUMMY_NPC = 0,
    MEISTER_NPC = 1,
    POLITICIAN_NPC = 2,
    AI_NPC = 3,
    NPC = 4,
    PLAYER = 5,
    REMOTE_PLAYER = 6,
    RELATIVE_PLAYER = 7,
    USED_PLAYER = 8,
    INVISIBLE_NPC = 9,
    GM_KIND_STADT = 10,
    GM_KIND_TOT = 15,
    GM_KIND_AVATAR = 16,
};

enum : int { GM_WAPPEN_ERSTES = 1434, GM_WAPPEN_LETZTES = 1441, GM_KOPF_ICON = 1593 };

// Crests a person may bear: one of the eight, or 0 for a record never given one.
inline bool gm_WappenGueltig(int64_t w)
{
    return w == 0 || (w >= GM_WAPPEN_ERSTES && w <= GM_WAPPEN_LETZTES);
}
// Head icon numbers: -1 none, else a graphic number of the name list.
inline bool gm_KopfIconGueltig(int64_t icon)
{
    return icon >= -1 && icon <= GM_KOPF_ICON + 0xFFFF;
}

// The current player's person index (0xFFFF none).
extern uint16_t AktSpieler;

Spieler* gm_GetSpieler(int32_t id);
uint16_t gm_NewSpieler(int art, int32_t vater, int32_t mutter, int alter, GebaeudeInst* geb,
                       int beruf, int dienerArt, int geschlecht);
int gm_GetAlter(uint16_t index);
SpielerExtra* gm_GetSpielerExtra(const Spieler* sp);
void gm_GetGeburtsdatum(const Spieler* sp, Datum* out);
int gm_GetTodesdatum(const Spieler* sp, Datum* out);
bool gm_CountKinder(const Spieler* sp, int* count);
void gm_GetBerufZeile(int code, uint8_t out[6]);
int gm_RandomAttributWert(int base);
void gm_ShuffleBytes(int n, uint8_t* bytes);
void gm_Shuffle(int n, int32_t* values);
void gm_ShuffleInts(int n, int32_t* values);
// Clears every person, the extra records, the relations and the counters.
void gm_ClearSpieler();
// The person at a table index when the slot is used.
Spieler* gm_SpielerAt(uint16_t index);
// Player kinds 5-7.
inline bool gm_IsPlayerKind(int art)
{
    return art >= PLAYER && art <= RELATIVE_PLAYER;
}
