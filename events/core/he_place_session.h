// Where a person's figure belongs at the start of a day.
#pragma once
#include <cstdint>

// The identifier of the building the person belongs in (his home, else his
// workplace), -1 none.
int32_t he_FindCharacterPlace(uint16_t personIndex);
