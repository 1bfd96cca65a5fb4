// Builders of the person commands.
#pragma once
#include <cstdint>

enum : int { CM_ADD_AP = 90 };

// Adds change to the person's action points (the executor clamps to 0..50).
int cm_RequestAddAP(int32_t person, int32_t change);
