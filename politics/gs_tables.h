// The town's law table (29 laws and their current values), the store of
// committed crimes, the evidence store and the crime counter, with their
// savegame section. Every machine holds them alike.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

struct VfsFile;

enum : int { GS_LAWS = 29, GS_CRIMES = 512, GS_EVIDENCE = 2048, GS_CRIME_BYTES = 41 };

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

struct Straftat {
    int32_t stId;           // -1 free
    GameTime zeit;
    int32_t opfer, taeter;
    int16_t tage;
    uint8_t typ;
    int32_t wert;
    int32_t ding;
    int32_t zustand;        // 0 free, 1 open, else the trial event's serial
    int32_t seed;
};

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
int gs_fio_Save(VfsFile* file);
// 0 on a bad law count or a cut section; nothing changes then.
int gs_fio_Load(VfsFile* file);
int gs_fio_Check(VfsFile* file);
// Sets the savegame's laws section.
void gs_InstallSaveSection();
void gs_RemoveSaveSection();
