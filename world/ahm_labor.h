// The laboratory record of a laboratory building (prototypes 75-77) in the savegame:
// 60 bytes, field by field, where other buildings write their extension area.
#pragma once

struct GebaeudeInst;
struct VfsFile;

int ahm_fio_SaveLabor(VfsFile* file, GebaeudeInst* building);
// Gives the building its record when it has none, then fills it. 1 or 0.
int ahm_fio_LoadLabor(VfsFile* file, GebaeudeInst* building);
// Reads a record as the loader would and keeps nothing.
int ahm_fio_CheckLabor(VfsFile* file);

// Fills the savegame's laboratory entries (gm_Install calls it).
void ahm_OpenLabor();
