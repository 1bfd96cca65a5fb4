// Town statistics as far as the model and the commands read and change them: the
// residents, the sector grid's crime marks and the current city indicator record.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

// Residents: living persons of kind 0 or 1.
int32_t stat_GetEinwohner();

enum { STAT_SEKTOREN = 8, STAT_CITY_STATS_BYTES = 58 };

struct CitySector {
    uint16_t nachbarMarken;     // crime marks of the sector and its neighbours
    uint16_t marken;            // crime marks of the sector
    uint8_t gebaeude;
    int32_t gebaeudeWert;
    float gefahr, streuung, aktivitaet;
};

// The current indicator record (ten values) and the town level.
struct CityInfo {
    float werte[10];            // 4 and 7, 8 are integers stored by their bits
    float zielStufe;
    float stufe;
    float rate;
    GameTime letzteStufe;
};

// Clears the grid and the record (session start).
void stat_ResetSektoren();
// The sector of grid cell (x, y), null outside 0..7.
const CitySector* stat_GetSektor(int x, int y);
// A new crime at a place (building identifier): draws the fallback sector (rnd(8), then
// rnd(8)) on every call; a place without building or 3D model changes nothing. The
// crime type's mark weight goes to the sector and its neighbourhood. 1 when marked.
int stat_AddCrimeToSektor(int32_t placeId, int crimeType, int* outX, int* outY);
// Command 65 on every machine: the 58 payload bytes become the current record.
void stat_ExecCityStats(const uint8_t* payload);
const CityInfo& stat_CurrentCityInfo();
