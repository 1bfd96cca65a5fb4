// Builders of the building commands: owner and user, homes.
#pragma once
#include <cstdint>

enum { CM_SET_BESITZER = 56, CM_SET_WOHNUNG = 57 };

// New owner and user of a building (person identifiers, -1 none). The slot, or -1.
int cm_RequestSetBesitzer(int32_t building, int32_t owner, int32_t user);
// The person moves into the building as his home. The slot, or -1.
int cm_RequestSetWohnung(int32_t person, int32_t building);
