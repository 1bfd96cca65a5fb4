// The season of a game time, and the least forms of the town map bitmap (kept
// as a mark until the map exists).
#include "town/sv_session.h"

#include "units/d2.v1/d2_forms.h"
#include "world/gm_time.h"

namespace {

int s_mapLoaded = 0;

}  // namespace

int sv_GetSeason(const GameTime* time)
{
    return time ? gm_GetJahreszeit(time) : 0;
}

void map_LoadMapBitmap()
{
    s_mapLoaded = 1;
}

void map_FreeMapBitmap()
{
    s_mapLoaded = 0;
}
