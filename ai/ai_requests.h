// The action requests the masters send: the common head (owner, workplace, now,
// flags 1) and the repair of a cart.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct ObjektInst;

// A zeroed request of the type for the workplace: person = its owner's identifier,
// value = its identifier, due now, flag byte 1.
void ai_RequestHead(uint8_t req[HE_REQUEST_BYTES], int type, const GebaeudeInst* work);
// Repair (type 16): due now plus 10 game seconds; cart, 100 minus its condition, 5, 0.
int ai_RequestRepair(const GebaeudeInst* work, const ObjektInst* cart);
