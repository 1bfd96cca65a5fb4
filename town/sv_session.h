// What the session steps call of the scene view: the day's light times and
// season, the scroll form and the town map bitmap.
#pragma once
#include <cstdint>

struct GameTime;

// The season 0..3 of a game time.
int sv_GetSeason(const GameTime* time);
// Sets the light table's six key times from the season's row (sv_weather.cpp).
void sv_SetDaylightTimes(const GameTime* time);
void map_LoadMapBitmap();
void map_FreeMapBitmap();
