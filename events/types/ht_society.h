// Town society: the regulars' tables and church services, trials and punishments,
// courtship and family, the accident, illness and tavern sweeps and the immigration.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"
#include "events/types/ht_intrigue.h"  // HE_AMT_VERGABE, which type 96 requests

struct GebaeudeInst;
struct Spieler;

enum : int {
    HE_SITZUNG = 34, HE_STAMMTISCH_MSG = 41, HE_STAMMTISCH = 42, HE_GOTTESDIENST = 43, HE_PROZESS = 44,
    HE_WERBUNG = 65, HE_ESKORTE_VERHINDERN = 90, HE_GELDSTRAFE = 91, HE_PRANGER = 92, HE_NACHWUCHS = 93,
    HE_BERUFSAUSBILDUNG = 94, HE_UNI = 95, HE_TALENT_SPIELER = 96, HE_SIM_UNFALL = 102,
    HE_SIM_WIRTSHAUS = 104, HE_SIM_EINWANDERUNG = 109, HE_SIM_KRANKHEITEN = 112,
};

// The regulars' table codes: four characters, the first in the lowest byte.
constexpr uint32_t ht_Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}
inline constexpr uint32_t HT_ST_JOIN = ht_Code("nioj"), HT_ST_LEAVE = ht_Code("vael"),
                          HT_ST_CLEAR = ht_Code("relc"), HT_ST_MEETING = ht_Code("cexe"),
                          HT_ST_NEW = ht_Code(" wen");
enum : int { HT_P_STAMMTISCH = 301, HT_P_PREDIGT = 437, HT_P_MET = 377, HT_P_WEIN = 378 };
// The church building's donation field (i32).
enum : int { HT_GEB_SPENDE = 101 };
// The tavern's room that holds the drinks (searched with children).
enum : int { HT_P_SCHANKRAUM = 288 };

// Type 42's words and type 44's places.
enum : int { HT_ST_TAVERN = 0, HT_ST_MEETING_BYTE = 4, HT_ST_ANNOUNCE = 5 };
enum : int {
    HT_PZ_ACCUSER = 0, HT_PZ_ACCUSED = 1, HT_PZ_JUDGE = 2, HT_PZ_ASSESSOR1 = 3, HT_PZ_ASSESSOR2 = 4,
    HT_PZ_SIXTH = 5, HT_PZ_COURT_BYTE = 24, HT_PZ_TIME_BYTE = 25, HT_PZ_MARK = 10,
};
// Type 65's places.
enum : int {
    HT_WB_SUITOR = 0, HT_WB_COURTED = 1, HT_WB_VISITS = 12, HT_WB_NEEDED = 13, HT_WB_DUE = 14,
    HT_WB_WEDDING = 15, HT_WB_LEVEL = 16, HT_WB_PRICE = 5,
};
enum : uint32_t { HT_SP_ENGAGED = 0x40000 };

// The regulars' table's announcements (he_UnitHooks.stammtischMember).
void he_StammtischMember(uint32_t code, int32_t tavernId, int32_t tableId, int32_t personId);

// The gifts of a courtship's next visit.
void he_SetWerbungGeschenke(HeEvent* e, const Spieler* suitor, const Spieler* courted);
// The wedding's time for a state-5 run at the given time: two hours on, minute 0,
// moved to 11:00 the next day after 22:00 and to 11:00 the same day before 07:00.
GameTime ht_WeddingTime(const GameTime& now);
// The gift levels of a suitor of council level a (the twelve levels from a / 2 shuffled,
// the first three taken) and a gift's price at the two persons' wealth.
void ht_GiftLevels(int a, int32_t out[3]);
int32_t ht_GiftPrice(int32_t wealthA, int32_t wealthB, int level);
// An accident at a workplace of the safety value with the draw x (0..100).
bool ht_AccidentHappens(float safety, float x);
// A talent training's gain, cut so that the talent stays at most 252.
int ht_TalentGain(int talent, int gain);

// The sweeps' candidate tests and the tavern a guest is in (null none).
bool he_IsUnfallKandidat(int index);
bool he_IsKrankheitKandidat(int index);
GebaeudeInst* he_FindGastWirtshaus(int index);
// The stride table of the accident and illness sweeps.
extern const int32_t ht_SweepStrides[16];
bool ht_SweepStrideKnown(int32_t stride);
// What a guest with the money buys at the two prices (after the 1.5 factor) with the
// drinks in stock: 377, 378, 0 only the guest count, -1 nothing. coin is the 0/1 draw
// used when he can afford both.
int ht_GuestChoice(int32_t money, int32_t p1, int32_t p2, bool has377, bool has378, int coin);
// The illness chance of a person with a home of the prototype: the homeless chance less
// the home's reduction, at least 0.
float ht_IllnessChance(float homeless, const GebaeudeInst* home);

// The immigration's measure (state 1): threshold and step from the indicators.
struct HtMeasure {
    float threshold, step;
    int next;               // 2, 6 or 7
};
HtMeasure ht_ImmigrationMeasure(float homeless, int32_t inhabitants, int32_t capacity, float discontent,
                                int32_t changes);

// The handlers (he_RegisterEventsA registers them).
void he_AllocWerbung(HeEvent* e);
void he_RunWerbung(HeEvent* e);
void he_AllocNachwuchs(HeEvent* e);
void he_RunNachwuchs(HeEvent* e);
void he_AllocBerufsausbildung(HeEvent* e);
void he_RunBerufsausbildung(HeEvent* e);
void he_AllocUni(HeEvent* e);
void he_RunUni(HeEvent* e);
void he_AllocTalentSpieler(HeEvent* e);
void he_RunTalentSpieler(HeEvent* e);
void he_AllocSitzung(HeEvent* e);
void he_RunSitzung(HeEvent* e);
void he_AllocStammtischMsg(HeEvent* e);
void he_RunStammtischMsg(HeEvent* e);
void he_AllocStammtisch(HeEvent* e);
void he_RunStammtisch(HeEvent* e);
void he_AllocGottesdienst(HeEvent* e);
void he_RunGottesdienst(HeEvent* e);
void he_AllocProzess(HeEvent* e);
void he_RunProzess(HeEvent* e);
void he_AllocEskorteVerhindern(HeEvent* e);
void he_RunEskorteVerhindern(HeEvent* e);
void he_AllocGeldstrafe(HeEvent* e);
void he_RunGeldstrafe(HeEvent* e);
void he_AllocPranger(HeEvent* e);
void he_RunPranger(HeEvent* e);
void he_AllocSimUnfall(HeEvent* e);
void RunSimUnfall(HeEvent* e);
void he_AllocSimKrankheiten(HeEvent* e);
void RunSimKrankheiten(HeEvent* e);
void he_AllocSimWirtshaus(HeEvent* e);
void he_RunSimWirtshaus(HeEvent* e);
void he_AllocSimEinwanderung(HeEvent* e);
void he_RunSimEinwanderung(HeEvent* e);
