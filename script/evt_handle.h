// Handle table: the integers that scripts hold for records of the game (scripts, characters,
// objects, particle systems, sample banks, play handles, callbacks). A handle is an index
// plus a generation, so a stale or made-up integer never reaches a record.
#pragma once
#include <cstdint>

enum EvhKind : int32_t {
  EVH_SCRIPT = 1,
  EVH_CHARACTER = 2,
  EVH_OBJECT = 3,
  EVH_PARTICLES = 4,
  EVH_BANK = 5,
  EVH_SOUND = 6,
  EVH_CALLBACK = 7,
  EVH_RAIN = 8,
};

// A new handle for the record (never 0); 0 when the table is full or the record is null.
int32_t evh_Add(int32_t kind, void* record);
// The record, or null for 0, a stale handle, a made-up one or another kind. Silent.
void* evh_Get(int32_t handle, int32_t kind);
// As evh_Get, but a non-zero handle that names no record is reported on the current script.
void* evh_Use(int32_t handle, int32_t kind);
// Ends a handle: every copy of it is stale from now on.
void evh_Remove(int32_t handle);
// Ends every handle of the record.
void evh_RemoveRecord(void* record);
// A live handle of the record of that kind, or a new one (0 for a null record or a full
// table): a record handed to scripts again keeps one handle.
int32_t evh_For(int32_t kind, void* record);
// Live handles.
int32_t evh_Count();
// Ends every handle and frees the table.
void evh_Clear();
