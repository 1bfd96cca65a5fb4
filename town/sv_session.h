// What the session steps call of the scene view: the day's light times and
// season, the scroll form, the town map bitmap, and the label and status-text
// lists (through hooks, filled by the scene view; null: nothing to clear).
#pragma once
#include <cstdint>

struct GameTime;

// The season 0..3 of a game time.
int sv_GetSeason(const GameTime* time);
// Sets the light table's six key times from the season's row.
void sv_SetDaylightTimes(const GameTime* time);
// The six key times in force (minutes after midnight).
const int32_t* sv_DaylightTimes();
void map_LoadMapBitmap();
void map_FreeMapBitmap();

struct SvSessionHooks {
    void (*clearObjectLabels)();    // sv_ClearObjectLabels
    void (*clearStatusObjects)();   // sv_ClearStatusObjects
};
inline SvSessionHooks sv_SessionHooks{};
