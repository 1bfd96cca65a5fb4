// The local mission records (128, not shared game state) and their savegame
// section; the scenario byte is mis_CategoryByte.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

struct VfsFile;

enum : int { MIS_RECORDS = 128, MIS_SECTION_BYTES = 1 + 31 * MIS_RECORDS };

struct MisAuftrag {
    int32_t mission;        // 0 free
    int32_t person;
    GameTime start;         // all zero: the condition does not hold
    int32_t reserve;
    int32_t progress;
    uint8_t success;
};

extern MisAuftrag mis_Auftrag[MIS_RECORDS];

// Clears every record (a new game; mis_Reset when a game ends).
void mis_Init();
void mis_Reset();
// Enters the mission for the person in the first free record: its index, -1
// when all 128 are used.
int mis_AddMission(int32_t personId, int32_t mission);
int mis_fio_Save(VfsFile* file);
// 0 on a cut section; nothing changes then.
int mis_fio_Load(VfsFile* file);
int mis_fio_Check(VfsFile* file);
void mis_InstallSaveSection();
void mis_RemoveSaveSection();
