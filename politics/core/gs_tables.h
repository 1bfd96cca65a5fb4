// The town's law table (29 laws and their current values), the store of
// committed crimes, the evidence store and the crime counter, the law command
// and the savegame section. Every machine and the server hold them alike.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/gm_digest.h"
#include "world/gm_time.h"

struct VfsFile;

enum : int { GS_LAWS = 29, GS_CRIMES = 512, GS_EVIDENCE = 2048, GS_CRIME_BYTES = 41, GS_SET_GESETZ_BYTES = 9 };

struct StraftatTyp {
    uint8_t index;
    uint8_t kind;           // 0 number, 1 five settings, 2 yes/no, 3 three settings
    int32_t min, max;
    int32_t strafe;         // non-zero for the 18 laws that describe a crime
    int32_t verjaehrung;    // rounds a crime stays on record
    int32_t op;             // condition operator 1..7, 0 none
    int32_t gesetz;         // current law value
    uint8_t amt, amtSlot;
    uint8_t delikt;         // 0..17, 255 no crime
};

// One committed crime as command 34 carries it and the statistics read it by offset.
#pragma pack(push, 1)
struct Straftat {
    int32_t stId;           // 0 -1 free
    GameTime zeit;          // 4
    int32_t opfer;          // 18 victim, -1 none
    int32_t taeter;         // 22 perpetrator, -1 none
    int16_t tage;           // 26 rounds left until limitation
    uint8_t typ;            // 28 law index
    int32_t wert;           // 29 the act's value
    int32_t ding;           // 33 building or object, -1 none
    int32_t zustand;        // 37 0 free, 1 open, else the trial event's serial
    int32_t seed;           // 41 placing draw of the sender
};
#pragma pack(pop)
static_assert(sizeof(Straftat) == 45, "command 34 copies the record whole");
static_assert(offsetof(Straftat, zeit) == 4 && offsetof(Straftat, opfer) == 18 && offsetof(Straftat, taeter) == 22);
static_assert(offsetof(Straftat, tage) == 26 && offsetof(Straftat, typ) == 28 && offsetof(Straftat, wert) == 29);
static_assert(offsetof(Straftat, ding) == 33 && offsetof(Straftat, zustand) == 37 && offsetof(Straftat, seed) == 41);

struct Beweis {
    int32_t owner;
    int32_t stId;
};

extern Straftat gs_Straftat[GS_CRIMES];
extern Beweis gs_Beweis[GS_EVIDENCE];
extern int32_t gs_CrimeCounter;

// Counter 0, every crime record and evidence entry free; the law values stay.
void gs_Init();
// The law values of program start.
void gs_ResetGesetze();
// Row index copied out; false for an index outside 0..28.
bool gs_GetStraftatTyp(int index, StraftatTyp* out);
// The current value of a law; 0 outside 0..28.
int gs_GetGesetz(int index);
// The row whose office is the person's current office type and whose slot is 1 or 2.
bool gs_GetGesetzOfAmt(int32_t personId, int slot, StraftatTyp* out);
// Command 70 with the value clamped into the row's range; -1 for an index above 28
// or a proposer that names a free slot (-1 stands for none).
int gs_RequestSetGesetz(int32_t proposerId, int index, int32_t value);
// Executor body of command 70: false (nothing changed, logged) for an index above
// 28 or a value outside the row's range.
bool gs_ExecSetGesetz(const uint8_t* block);
int gs_FindFreeStraftat();
int gs_FindStraftat(int32_t crimeId);
// -2 when the owner holds evidence on the crime already, else the first free
// entry, -1 when none is free.
int gs_FindBeweisSlot(int32_t owner, int32_t crimeId);
bool gs_AddBeweis(int32_t crimeId, int32_t owner);
int gs_fio_Save(VfsFile* file);
// 0 on a bad law count, a law value outside its range or a cut section; nothing
// changes then.
int gs_fio_Load(VfsFile* file);
int gs_fio_Check(VfsFile* file);
// Sets the savegame's laws section.
void gs_InstallSaveSection();
void gs_RemoveSaveSection();
// The laws, the crimes and the evidence in use for the state digest.
void gs_DigestSection(gm_DigestVisit visit, void* ctx);
