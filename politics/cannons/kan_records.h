// The cannons' eight records as the savegame holds them (the time of the last
// update, the aim record, per record the building, loads, model, three flight
// slots and their active words), kept as their saved bytes until the cannons
// step them.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

struct VfsFile;

enum : int { KAN_RECORDS = 8, KAN_RECORD_BYTES = 284, KAN_OLD_RECORD_BYTES = 276, KAN_AIM_BYTES = 32 };

struct KanSaved {
    GameTime lastUpdate;
    uint8_t aim[KAN_AIM_BYTES];
    uint8_t record[KAN_RECORDS][KAN_RECORD_BYTES];
};

extern KanSaved kan_Saved;

// The live cannons write their records into the saved bytes before a save and take
// them back after a load (null: the bytes are kept as read).
struct KanSaveHooks {
    void (*beforeSave)();
    void (*afterLoad)();
};
extern KanSaveHooks kan_SaveHooks;

// Every record without a building (-1), loads 1.0.
void kan_ResetSaved();
int kan_fio_Save(VfsFile* file);
// Reads files below the current layout as the older, shorter records.
int kan_fio_Load(VfsFile* file);
int kan_fio_Check(VfsFile* file);
void kan_InstallSaveSection();
void kan_RemoveSaveSection();
