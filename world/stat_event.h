// The town's disaster state (plague, great fire, storm): one small record that only
// command 86 changes, on every machine alike.
#pragma once
#include <cstdint>

enum { STAT_CITY_EVENT_BYTES = 36, STAT_CITY_EVENT_PAYLOAD = 40 };

// Four-letter codes of command 86, first character in the most significant byte.
enum : uint32_t {
    STAT_EV_INIT = 0x696E6974, STAT_EV_SET = 0x73657420, STAT_EV_ENBL = 0x656E626C, STAT_EV_DSBL = 0x6473626C,
};

struct CityEventState {
    int32_t enabled;            // 1 enabled, 0 disabled, -1 not yet set up
    int32_t count;
    int32_t tag;
    float zuwachs;
    float zufallFaktor;
    float akku;
    float schwelle;
    int32_t aktiv;              // 0 none, 1 plague, 2 great fire, 3 storm
    int32_t letzte;
};
static_assert(sizeof(CityEventState) == STAT_CITY_EVENT_BYTES, "the state travels in command 86");

void stat_GetCityEvent(CityEventState* out);
// Zero with enabled -1 (session start).
void stat_ResetCityEvent();
// The executor body of command 86 (the 36-byte state and the code); 1 when the code
// is one of the four, 0 (nothing changed) otherwise.
int stat_ExecCityEvent(const uint8_t* payload);
// Sends 'init' with a fresh state (count 0, today, accumulator 0, no disasters yet);
// the slot or -1.
int stat_RequestCityEvent(int32_t enabled, float increment, float randomFactor, float threshold);
// The round-end step of the client that does the round's global work: sets the state
// up on the first round end (threshold by the difficulty), else stat_RunCityEvent.
void stat_CityEventRoundEnd();
// Grows the pressure, schedules a disaster (an action event of the town person) when it
// passes the threshold, and sends the new state; nothing while a disaster still runs.
void stat_RunCityEvent();
// The payload of a state and a code (40 bytes).
void stat_PutCityEvent(uint8_t* out, const CityEventState& state, uint32_t code);
