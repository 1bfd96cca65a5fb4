// Town disasters: the town fire (78) that sets a building and its neighbours alight one
// after the other, the burning building (79) and the storm (80).
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;

enum : int { HE_EVT_GROSS_BRAND = 78, HE_EVT_BRAND = 79, HE_EVT_WIRBELSTURM = 80 };
// Type data words.
enum : int {
    HF_ORIGIN = 0, HF_LAST = 16, HF_RADIUS = 17, HF_DAMAGE = 16,    // 78 and 80
    HF_BUILDING = 0, HF_STRENGTH = 1, HF_STAGE_BYTE = 8, HF_CARRIERS = 3, HF_TOWN_FIRE = 19,
    HF_WARNED = 20, HF_MESSAGE = 22,                                // 79
};
enum : int { HF_CARRIER_COUNT = 16, HF_NEIGHBOURS = 15 };

void he_AllocGrossBrand(HeEvent* event);
void he_RunGrossBrand(HeEvent* event);
void he_AllocBrand(HeEvent* event);
void he_RunBrand(HeEvent* event);
void he_AllocWirbelsturm(HeEvent* event);
void he_RunWirbelsturm(HeEvent* event);

// The buildings a town fire or a storm may strike (origin -1: one drawn); the origin
// goes to word 0, up to 15 neighbours within the radius to words 1..15. False none.
bool ht_PickDisasterBuildings(HeEvent* event, bool skipWells);
