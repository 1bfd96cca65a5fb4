// Town statistics: the 8 x 8 sector grid over the town map (crime marks, building
// values, danger and activity), the city indicator record that command 65 carries,
// the town level, its history, the population averages, the resident capacity table
// and two small town queries (the capacity table is gm_GetHausKapazitaet of the homes).
#pragma once
#include <cstdint>

#include "world/gm_time.h"

struct GebaeudeInst;

// Residents: living persons of kind 0 or 1.
int32_t stat_GetEinwohner();

enum { STAT_SEKTOREN = 8, STAT_CITY_STATS_BYTES = 58, STAT_HISTORY = 16 };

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
// Value i of a record as an integer (4, 7, 8) and setting one.
int32_t stat_InfoInt(const CityInfo& info, int i);
void stat_SetInfoInt(CityInfo* info, int i, int32_t v);

// One history entry: unemployment, danger, homelessness, main value, level.
struct CityHistory {
    float arbeitslos, gefahr, obdachlos, haupt;
    int32_t stufe;
};

// Session start: sectors, record, history, tax history, city event state, the
// population averages and the town level.
void stat_Reset();
// Clears the grid and the record only.
void stat_ResetSektoren();
// Fills the model's hooks the statistics serve (the time command's level update) and
// registers the statistics section of the savegame.
void stat_Open();

// The sector of grid cell (x, y), null outside 0..7; writable for the savegame.
const CitySector* stat_GetSektor(int x, int y);
CitySector* stat_SektorAt(int x, int y);
// The sector of a world position on the town's super map; 0 off the map.
int stat_PosToSektor(const float pos[3], int* outX, int* outY);
// The sector of a building's model; 0 without one (the server) or off the map.
int stat_GebaeudeSektor(const GebaeudeInst* building, int* outX, int* outY);
// Round end: building counts and average values per sector.
void stat_UpdateSektoren();
// A new crime at a place (building identifier): draws the fallback sector (rnd(8), then
// rnd(8)) on every call; an unknown place changes nothing; a building without a model
// or off the map takes the fallback sector. The crime type's mark weight goes to the
// sector and its neighbourhood. 1 when marked.
int stat_AddCrimeToSektor(int32_t placeId, int crimeType, int* outX, int* outY);
// The exact reverse, when a crime's limitation runs out.
int stat_CrimeToSektor(int32_t placeId, int crimeType);
// A random world point in a sector; 0 without the town's super map.
int stat_RandomPointInSektor(int x, int y, float out[3]);
// Danger, spread and activity from the open crimes.
void stat_CalcSektorGefahr();

// Computes a record (runs stat_CalcSektorGefahr and fills the activity).
void stat_CalcCityInfo(CityInfo* out);
// The global client's round-end step: computes, smooths and sends command 65.
void stat_SendCityStats();
// The 58-byte payload of command 65 from a record with its target and current level.
void stat_PutCityStats(uint8_t* out, const CityInfo& info);
// Command 65 on every machine: 1 when taken; a payload with a value that is not
// finite, a negative count or level or an impossible time is refused with a log
// line and changes nothing (0).
int stat_ExecCityStats(const uint8_t* payload);
const CityInfo& stat_CurrentCityInfo();
// The time command's step: the town level moves towards its target by day.
void stat_UpdateLevel();
// Round end: the newest history entry.
void stat_StoreHistory();
const CityHistory* stat_GetHistory();   // STAT_HISTORY entries, oldest first
CityHistory* stat_HistoryAt(int i);     // null outside 0..15 (the savegame)
// The current record with its level fields (the savegame).
CityInfo* stat_CityInfoAt();
// Copies the current record with value 6 replaced by the current level; its main
// value (0 for a null out).
float stat_GetCityInfo(CityInfo* out);
// Population average i (0..4); 126 for any other index.
uint8_t stat_GetDurchschnitt(int i);

// What the city report shows on day 8 and every fourth day after: main text 0 when
// none, the four indicator texts and the closing text; problem text t (t, t + 1) or 0.
struct StatReport {
    int haupt;
    int texte[5];
    int problem;
};
// The report of today's record and history; false when the day reports nothing.
bool stat_MakeCityReport(StatReport* out);
// Sends the report to every human player of this machine.
void stat_CityReport();

float stat_GesetzZufriedenheit();
float stat_GesetzFaktor();
float stat_CrimeIndex(int levels[12]);

// Upgrade levels of buildings 1..32 over their highest levels; 0 when there are none.
float gm_GetStadtGroesse();
// A random building for a person to go to (identifier), -1 for no person.
int32_t gm_RandomStadtGebaeude(const struct Spieler* person);

// One person's line of the statistic dump ("day;index;identifier;kind;cash;wealth"),
// handed to the sink when one is set (null: no dump).
void stat_SetDumpSink(void (*sink)(const char* line));
void stat_Dump(int index);
