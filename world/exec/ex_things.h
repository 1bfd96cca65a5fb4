// What the goods and money executors share: things named by identifier with their
// lists and holders, range checks of payload numbers, 64-bit products and the refusal
// log line.
#pragma once
#include <cstdint>

#include "world/cm_exec.h"
#include "world/gm_records.h"

struct ExThing {
    int kind = 0;                   // GM_FOUND_*
    GebaeudeInst* geb = nullptr;
    ObjektInst* obj = nullptr;
    Spieler* sp = nullptr;
    GmListHead list;
    Spieler* holder = nullptr;      // who pays and is paid for the thing
};

// Finds a thing by identifier; false when none holds it.
bool ex_FindThing(int32_t id, ExThing* out);
// The same for an executor: an unknown identifier is refused with a log line
// ("<function>(): unknown <what> <id> refused").
bool ex_FindKnown(const char* function, const char* what, int32_t id, ExThing* out);
// The person in a building's user field, or null.
Spieler* ex_Nutzer(const GebaeudeInst* g);

// Payload numbers: a city with a currency, an object prototype of the table.
bool ex_CityOk(int city);
bool ex_ProtOk(int prot);
// a x b (or a + b) when the result fits in an i32.
bool ex_Mul(int32_t a, int32_t b, int32_t* out);
bool ex_Add(int32_t a, int32_t b, int32_t* out);
// Free object slots.
int ex_FreeSlots();
// Whether adding amount to the list's stack of the prototype needs a new object
// (false when a stack exists), and whether the sum stays inside an i32.
bool ex_NeedsNew(GmListHead list, int prot);
bool ex_AddFits(GmListHead list, int prot, int32_t amount);

// "<function>(): <what> <value> refused" to the error log.
void ex_Refuse(const char* function, const char* what, long long value);

// An executor's success with its result kind and record.
int ex_Ok(cm_CmdStatus* st, int kind = CM_RESULT_NONE, void* result = nullptr);
// A failure that still names the kind of record it would have made.
int ex_FailWithKind(cm_CmdStatus* st, int kind);
