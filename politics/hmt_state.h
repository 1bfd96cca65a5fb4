// The historical offices' five state values (-1 none) and their savegame section.
#pragma once
#include <cstdint>

struct VfsFile;

enum : int { HMT_CURRENT_39 = 0, HMT_NEXT_39, HMT_CURRENT_38, HMT_NEXT_38, HMT_SPECIAL_INDEX, HMT_STATE_VALUES };

extern int32_t hmt_State[HMT_STATE_VALUES];

// All five values -1.
void hmt_ClearState();
int hmt_fio_Save(VfsFile* file);
// False with all five values -1 when a read fails.
int hmt_fio_Load(VfsFile* file);
int hmt_fio_Check(VfsFile* file);
void hmt_InstallSaveSection();
void hmt_RemoveSaveSection();
// This year's special office (35, 36, 37) of the saved special index; 0 when the index
// is not 0..2.
int hmt_GetSonderAmt();
