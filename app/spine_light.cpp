// The light and fog update: the town's light presets taken to the time of day as a
// whole (a redraw has no earlier position to move on from), and the fog after them.
#include "app/spine_light.h"

#include <cstring>
#include <initializer_list>

#include "app/options.h"
#include "town/sv_session.h"
#include "town/sv_frame.h"
#include "town/sv_weather.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lightphase.h"
#include "world/gm_time.h"

namespace {

constexpr int32_t kView3D = 0x40;

// The alpha of the dark cloud layer as a fraction; 0 without a sky or that layer.
float darkness()
{
    if (!sv_Sky.present)
        return 0.0f;
    for (const SvCloudLayer* l : {&sv_Sky.a, &sv_Sky.b, &sv_Sky.haze})
        if (!std::strcmp(l->texture, "sky_dunkel_01"))
            return float(l->alpha < 0 ? 0 : l->alpha > 255 ? 255 : l->alpha) / 255.0f;
    return 0.0f;
}

}  // namespace

int main_DaylightPosition(int32_t t, const int32_t keyMinutes[6])
{
    int32_t k[6];
    for (int i = 0; i < 6; ++i)
        k[i] = keyMinutes[i] * 60;
    // Position at each key and the span to the next.
    static constexpr int32_t kAt[6] = {0, 100, 200, 400, 500, 600};
    if (t < k[0])
        return 0;
    for (int i = 0; i < 5; ++i)
        if (t < k[i + 1])
            return k[i + 1] > k[i] ? kAt[i] + (kAt[i + 1] - kAt[i]) * (t - k[i]) / (k[i + 1] - k[i]) : kAt[i];
    return 600;
}

void main_UpdateLight(int32_t flags)
{
    if (!d3_Running || !(flags & kView3D) || d3_CurrentUniverse != 0)
        return;
    if (!sv_Frame.interior && !sv_Frame.site)
        d3_FogScale = 1.0f - float(opt_Settings.fog_plane) * 0.01f;
    const int32_t t = (60 * int32_t(Jetzt.stunde) + Jetzt.minute) * 60;
    const float x = float(main_DaylightPosition(t, sv_DaylightTimes())) * 0.01f;
    const int segment = int(x);
    d3_BlendLightPreset(segment % 7, x - float(segment), 1.0f, 1);
    d3_MixLightPresets(0, 1, darkness());
}
