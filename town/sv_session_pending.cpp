// The season of a game time.
#include "town/sv_session.h"

#include "units/d2.v1/d2_forms.h"
#include "world/gm_time.h"

int sv_GetSeason(const GameTime* time)
{
    return time ? gm_GetJahreszeit(time) : 0;
}
