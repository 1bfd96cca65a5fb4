// The town's 42 office seats, the 40 office type rows, the read-only queries on
// them, the rules of eligibility, votes and favour, and the offices section of the
// savegame. Every machine and the server hold the seats alike.
#pragma once
#include <cstdint>

#include "world/gm_digest.h"

struct Spieler;
struct VfsFile;

enum : int {
    AMT_SEATS = 42, AMT_SEATS_OLD = 37, AMT_COUNCIL_SEATS = 30, AMT_TYPES = 40, AMT_SEAT_BYTES = 15,
    AMT_MAX_APPLICANTS = 4, AMT_VERSION_42 = 65617,
};
// Seat states.
enum : uint8_t { AMT_UNSET = 0, AMT_HELD = 1, AMT_CHALLENGED = 2, AMT_OPEN = 3, AMT_CLOSED = 4 };

struct Amt {
    uint8_t number;         // equal to the record's position
    int32_t holder;         // person identifier, -1 vacant
    uint8_t type;           // 1..39
    int32_t applicants;     // applications counted (at most 4 are taken)
    uint8_t state;          // AMT_UNSET .. AMT_CLOSED
    int32_t challenger;     // mover of a deposition, -1 none
};

struct AmtTyp {
    int32_t type;
    int32_t council;        // 1..6 town councils, 7 guild masters, 8 high offices, 0 none
    uint32_t rank;          // read as a byte
    int32_t income;
    uint32_t twoSeats;      // read as a byte
    float weight;           // favour weight
};

// An entry of a list of open offices; empty: type 0, preference -100, rank 0.
struct AmtOffen {
    uint8_t type;
    float preference;
    uint8_t rank;
};

extern Amt amt_Aemter[AMT_SEATS];

void amt_Init();
// Row n copied, 1; row 0 and 0 for n outside 0..39.
int amt_GetAmtTyp(int type, AmtTyp* out);
int amt_GetAmtTypGruppe(int type);
int amt_GetAmtRang(int type);
int amt_GetAmt(int type, Amt* out);
int amt_GetAmtByNummer(int number, Amt* out);
Spieler* amt_GetInhaberOfTyp(int type);
int amt_GetAemterOfSpieler(const Spieler* person, AmtTyp* row, Amt* out);
int amt_GetAemterOfLevel(int council, int capacity, Amt* out);
int amt_GetBesetzteAemterOfLevel(int council, int capacity, Amt* out);
int amt_GetZunftAemter(int all, int capacity, Amt* out);
bool amt_HasZunftmeister();
Spieler* amt_GetSonderAmtWaehler(int specialOffice);
void amt_SetInhaberAmt38(int32_t personId);
void amt_SetInhaberAmt39(int32_t personId);
int amt_IsBewerbbar(const Spieler* person, int type, float* preference);
int amt_GetBewerbbareAemterOffen(const Spieler* person, int capacity, AmtOffen* out);
int amt_GetBewerbbareAemter(const Spieler* person, int capacity, AmtOffen* out, int* full);
int amt_FindOffenesAmt(int type);
bool amt_HasStimmrecht(const Spieler* person, int type);
int amt_GetWaehler(int type, int capacity, Spieler** out);
int amt_GetStimmAemter(const Spieler* person, int capacity, uint8_t* outTypes);
float amt_GetGunstBonus(const Spieler* a, const Spieler* b, int standing, int weightFlag);
float amt_GetRatsGunst(const Spieler* person, int council);
int amt_fio_SaveAemter(VfsFile* file);
// 0 (the table stays as it was, logged) on a count other than 42 (37 below
// version 65617), a cut section or a seat out of order.
int amt_fio_LoadAemter(VfsFile* file, int32_t version);
int amt_fio_CheckAemter(VfsFile* file, int32_t version);
// Sets the savegame's offices section (starting from amt_Init).
void amt_InstallSaveSection();
void amt_RemoveSaveSection();
// The seats for the state digest.
void amt_DigestSection(gm_DigestVisit visit, void* ctx);
