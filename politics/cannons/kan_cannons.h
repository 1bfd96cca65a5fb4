// The town's cannons: eight records of three cannons each with their readiness and
// up to three balls in flight, the add and fire commands, the frame step with reload
// and impact, and the figures the cannon screen and the computer characters use.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

struct GebaeudeInst;
struct Spieler;

enum : int { KAN_SLOTS = 3, KAN_SHOT_BYTES = 104, KAN_FIRE_BYTES = 128 };
enum : uint32_t { KAN_F_OWN = 1, KAN_F_FLYING = 2, KAN_F_REMOVE = 4 };
enum : int { KAN_IDLE = 0, KAN_FLYING = 1, KAN_LANDED = 2, KAN_LOST = 3 };

struct KanHit {
    int32_t gebaeude;   // -1 none
    float distanz;
    int32_t art;        // 1 direct, 2 near
    float schaden;
};

// The impact data block of a record (56 bytes).
struct KanTrefferDaten {
    int32_t slot;
    int32_t gebaeude;   // the firing building
    KanHit hit[3];
};

typedef void (*KanTrefferCallback)(int record, KanTrefferDaten* data);

struct KanonenRecord {
    int32_t gebaeude;
    uint32_t flags;
    float ladung[KAN_SLOTS];
    int32_t modell;
    uint8_t kugel[KAN_SLOTS][KAN_SHOT_BYTES];
    int32_t aktiv[KAN_SLOTS];
    bool kugelObjekt[KAN_SLOTS];
    KanTrefferCallback trefferCallback;
    KanTrefferDaten* trefferDaten;
};

extern KanonenRecord kan_Records[8];
extern KanTrefferDaten kan_Daten[8];
extern GameTime kan_LastUpdate;

// Every record free with full readiness; the last update now.
void kan_Init();
KanonenRecord* kan_FindKanone(int32_t buildingId);
int kan_SendAdd(const GebaeudeInst* building);
bool kan_AddGebaeude(int32_t buildingId);
bool kan_RemoveGebaeude(int32_t buildingId);
// The slot of the last command sent, -1 when refused.
int kan_Abfeuern(const GebaeudeInst* building, const Spieler* shooter, const uint8_t* shot1, const uint8_t* shot2,
                 const uint8_t* shot3, float cost, int32_t actionPoints, int32_t money);
// The fire command's building has a record, its paying cannon is 0..2 and its cost a
// number (else refused with a log line).
bool kan_CheckSchuss(const uint8_t* payload);
// Executor of the fire command (128 bytes); own: this machine sent it.
bool kan_ExecSchuss(const uint8_t* payload, bool own);
void kan_Update();
int kan_SetTrefferCallback(int32_t buildingId, KanTrefferCallback fn, KanTrefferDaten* data);
void kan_RemoveKugeln();
// The impact of a ball of power P at a point for a record; own: this machine fired.
void kan_Treffer(int record, float power, const float at[3], bool own);

// Figures.
float kan_GetTrefferChance(int level, int p, int shots);
bool kan_GetStufe(const Spieler* person, int level, int p, int shots, int32_t* actionPoints, int32_t* money);
void kan_GetStufenKosten(int level, int32_t out[8]);
void kan_GetRuestungsStufe(const GebaeudeInst* building, int* first, int* second);
void kan_GetStreuung(const GebaeudeInst* building, float* a, float* b);
float kan_GetAusruestung(const GebaeudeInst* building);

// The saved bytes from the live records and back (a load clears the slots in flight).
void kan_ToSaved();
void kan_FromSaved();
// Fills the unit hooks and the save hooks of the cannon records.
void kan_Install();
// The records' commands as the server library runs them: records added and removed
// as everywhere, a shot checked but not flown (the server has no town to fly it over,
// and its slots would never come free).
void kan_InstallShared();
