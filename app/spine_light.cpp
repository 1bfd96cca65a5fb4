// The light and fog update: the town's light presets taken to the time of day as a
// whole (a redraw has no earlier position to move on from), and the fog after them.
#include "app/spine_light.h"

#include "app/options.h"
#include "town/sv_location.h"
#include "town/sv_weather.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lightphase.h"
#include "world/gm_time.h"

namespace {

constexpr int32_t kView3D = 0x40;

}  // namespace

void main_UpdateLight(int32_t flags)
{
    if (!d3_Running || !(flags & kView3D) || d3_CurrentUniverse != 0)
        return;
    if (!sv_CurBuilding && !sv_CurSite)
        d3_FogScale = 1.0f - float(opt_Settings.fog_plane) * 0.01f;
    const float x = float(sv_DaylightPosition(&Jetzt)) * 0.01f;
    const int segment = int(x);
    d3_BlendLightPreset(segment % 7, x - float(segment), 1.0f, 1);
    d3_MixLightPresets(0, 1, sv_SkyDarkness());
}
