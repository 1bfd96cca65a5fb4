// Least forms of the scene view's session services: the light times by season,
// the scroll form and the town map bitmap (kept as a mark until the map exists).
#include "town/sv_session.h"

#include "units/d2.v1/d2_forms.h"
#include "world/gm_time.h"

namespace {

// Dawn begins, dawn ends, day, dusk begins, dusk ends, night, by season:
// around the working hours (8-20, 7-21, 8-20, 9-19).
constexpr int32_t kLight[4][6] = {
    {6 * 60, 7 * 60 + 30, 8 * 60, 19 * 60 + 30, 20 * 60 + 30, 21 * 60},
    {5 * 60, 6 * 60 + 30, 7 * 60, 20 * 60 + 30, 21 * 60 + 30, 22 * 60},
    {6 * 60, 7 * 60 + 30, 8 * 60, 19 * 60 + 30, 20 * 60 + 30, 21 * 60},
    {7 * 60, 8 * 60 + 30, 9 * 60, 18 * 60 + 30, 19 * 60 + 30, 20 * 60},
};
int32_t s_times[6];
int s_mapLoaded = 0;

}  // namespace

int sv_GetSeason(const GameTime* time)
{
    return time ? gm_GetJahreszeit(time) : 0;
}

void sv_SetDaylightTimes(const GameTime* time)
{
    const int season = sv_GetSeason(time) & 3;
    for (int i = 0; i < 6; ++i)
        s_times[i] = kLight[season][i];
}

const int32_t* sv_DaylightTimes()
{
    return s_times;
}

void map_LoadMapBitmap()
{
    s_mapLoaded = 1;
}

void map_FreeMapBitmap()
{
    s_mapLoaded = 0;
}
