// The cutscene request queue: 96 request records, the request identifier counter,
// the type table and the running request. Every change runs inside a command
// executor or the lockstep frame step, so every machine holds the same queue.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/gm_time.h"

enum : int { CUT_SLOTS = 96, CUT_TYPES = 12, CUT_MAX_PARTICIPANTS = 16, CUT_TYPE_DATA = 152 };

// Request flags (byte 38).
enum : uint8_t {
    CUT_F_ROUND_END = 0x01,
    CUT_F_MASTER_RUNS = 0x02,
    CUT_F_STARTED = 0x04,
    CUT_F_PLACE = 0x10,
    CUT_F_CINEMASCOPE = 0x20,
    CUT_F_NO_SYNC = 0x40,
    CUT_F_NETWORK = 0x80,
};

#pragma pack(push, 1)
struct Cut {
    int32_t id;             // -1 free slot
    int32_t run;
    uint8_t typ;
    uint8_t reserved9[3];
    int32_t master;         // person id, -1 none
    int32_t answer;         // the invitation box's answer; no step reads it
    int32_t key;            // building id of the place, -1 none
    GameTime faellig;
    uint8_t flags;
    uint8_t reserved39;
    int32_t announced;
    int32_t form;
    uint8_t anzahl;         // participants; 0 hides the request
    uint8_t byte49;
    uint8_t reserved50[2];
    int32_t teilnehmer[CUT_MAX_PARTICIPANTS];
    uint8_t byte116;
    uint8_t reserved117[3];
    int32_t seed;
    uint8_t typDaten[CUT_TYPE_DATA];
};
#pragma pack(pop)
static_assert(sizeof(Cut) == 276, "the request travels byte for byte");
static_assert(offsetof(Cut, key) == 20 && offsetof(Cut, flags) == 38 && offsetof(Cut, anzahl) == 48);
static_assert(offsetof(Cut, teilnehmer) == 52 && offsetof(Cut, seed) == 120 && offsetof(Cut, typDaten) == 124);

struct CutDecision;
typedef void (*CutMainFn)(Cut* cut);
typedef void (*CutDecideFn)(CutDecision* decision, void* question);
typedef bool (*CutInfoFn)(Cut* cut);

struct CutTyp {
    CutMainFn main;
    CutDecideFn local;
    CutDecideFn remote;
    CutInfoFn info;
    uint8_t parallel;
};

extern Cut cut_Queue[CUT_SLOTS];
extern CutTyp cut_Typ[CUT_TYPES];
extern int32_t cut_NextId;          // starts at 1; saved

void cut_SetType(int type, CutMainFn main, CutDecideFn local, CutDecideFn remote, CutInfoFn info,
                 uint8_t parallel);
Cut* cut_FindFreeSlot();
// Copies the request into the first free slot under the current counter value; null
// when the queue is full or the record names a type above 11 or more than 16 persons.
Cut* cut_Add(const uint8_t* request);
bool cut_AddParticipant(int32_t id, int32_t person);
bool cut_RemoveParticipant(int32_t id, int32_t person);
void cut_Free(int32_t id);
Cut* cut_FindCut(int32_t id);
Cut* cut_FindByTypeKey(int type, int32_t key);
bool cut_IsParticipant(int32_t person, const Cut* cut);
Cut* cut_NextRoundEndCut();
int cut_TypeOf(const Cut* cut);

// The request cut_Exec is running (null between cutscenes) and whether this machine
// runs it silently; the scheduler sets both.
extern Cut* cut_Running;
extern bool cut_Silent;

// Handles of the hook tables: slot + 1, 0 none.
uint32_t cut_Handle(const Cut* cut);
Cut* cut_OfHandle(uint32_t handle);

// The queue's entries of the command, event and savegame hooks, and its digest section.
void cut_InstallQueue();
