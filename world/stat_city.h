// Town statistics as far as the model reads them.
#pragma once
#include <cstdint>

// Residents: living persons of kind 0 or 1.
int32_t stat_GetEinwohner();
