// Least forms of the scene view's session services: the light times by season,
// the scroll form and the town map bitmap (kept as a mark until the map exists).
#include "town/sv_session.h"

#include "units/d2.v1/d2_forms.h"
#include "world/gm_time.h"

namespace {

// The six daylight key times by season, minutes after midnight: night ends, dawn
// ends, day, dusk begins, dusk ends, night.
constexpr int32_t kLight[4][6] = {
    {390, 510, 630, 1050, 1170, 1290},
    {300, 420, 540, 1140, 1260, 1380},
    {420, 540, 660, 1020, 1140, 1260},
    {480, 600, 690, 960, 1020, 1140},
};
// Before the first call: 04:00, 06:00, 12:00, 16:00, 18:00, 19:00.
int32_t s_times[6] = {240, 360, 720, 960, 1080, 1140};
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
