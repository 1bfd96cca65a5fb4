// The action-event pool: 1024 slots with the listed table, the type table with
// its names, creation and freeing, the one search, the three ways of running
// (by the clock, every frame, at the round end), expiry when the person is gone,
// and the handles (slot and generation) that other modules keep.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

// ---- Pool -----------------------------------------------------------------------------
// The slot table (read-only for others), its high mark and the serial counter.
const HeEvent* he_Slot(int slot);
int he_HighMark();
int he_ListedHighMark();
// The event of a listed-table entry, null when free.
HeEvent* he_ListedAt(int entry);
int32_t he_NextSerial();
void he_SetNextSerial(int32_t serial);
int he_CountLive();

// Handles: 0 none; a handle of a freed or reused slot names nothing.
uint32_t he_Handle(const HeEvent* event);
HeEvent* he_Event(uint32_t handle);
int he_SlotOf(const HeEvent* event);

// Makes the event from a request (command 28 on every machine). Null when refused;
// otherwise the record, which its alloc handler may already have freed (type 0 then).
HeEvent* he_Create(const HeRequest* request);
void he_Free(HeEvent* event);
void he_FreeAll();

// Search: count key/value pairs (0 type, 1 serial, 2 person index, 3 value). One search
// at a time: a new he_FindFirst abandons the one in progress. A search keeps its place
// in the slot table, so the caller may free what it returned before asking again.
enum { HE_KEY_TYPE = 0, HE_KEY_SERIAL = 1, HE_KEY_PERSON = 2, HE_KEY_VALUE = 3 };
HeEvent* he_FindFirst(int count, ...);
HeEvent* he_fn_Handlung();
// A search that stays apart from the one cursor: for loops inside other loops.
struct HeSearch {
    int key[4];
    int cursor;                 // -1 none
    bool first;
};
HeEvent* he_FindFirstIn(HeSearch* s, int count, const int32_t* pairs);
HeEvent* he_FindNextIn(HeSearch* s);
// The live event of a serial, null none.
HeEvent* he_FindSerial(int32_t serial);
// A crime's witnesses: the persons of the live spying events (type 24) on the
// offender, in pool order; the count, at most max.
int he_Witnesses(int32_t offenderId, int32_t* out, int max);

// ---- Types ----------------------------------------------------------------------------
int he_RegisterType(int type, HeHandler alloc, HeHandler run);
bool he_TypeUsable(int type);
HeHandler he_RunHandler(int type);
// "HE_..." for types 0..114, "" for the others.
const char* he_TypeName(int type);
extern const char HeTypeNames[HE_NAMED_TYPES][32];

int he_Init();
int he_Exit();

// ---- Running --------------------------------------------------------------------------
void he_RunDue();
void he_RunListed();
void he_RunRoundEndEvents();
void he_ExpireIfPersonGone(HeEvent* event);
void he_ExpirePersonEvents(uint16_t personIndex);
void he_TouchEvent(HeEvent* event);
void he_SetPerson(HeEvent* event, uint16_t personIndex);
// The handler of an event's type, called on it (nothing for a free slot).
void he_CallRun(HeEvent* event);

// Hooks into the command layer, the game model, the savegame and the digest (he_hooks.cpp).
void he_InstallHooks();
