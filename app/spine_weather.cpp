// Weather steps and the GUI centre.
#include "app/spine_weather.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/options.h"
#include "app/spine.h"
#include "base/random.h"
#include "base/timebase.h"
#include "sound/sb_library.h"
#include "town/sv_weather.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_time.h"

namespace {

// The cloud textures, light, medium and heavy, in one list.
const char* const kClouds[] = {
    "Sky_Schoen_01", "Sky_Schoen_02", "Sky_Leicht_01", "Sky_Leicht_02",
    "Sky_Mittel_01", "Sky_Mittel_02", "Sky_Mittel_03",
    "sky_schwer_01", "sky_schwer_02", "sky_dunkel_01",
};
constexpr int kCloudCount = int(sizeof kClouds / sizeof kClouds[0]);
constexpr float kCloudValues[3] = {3.0f, 0.8f, -0.25f};
constexpr int kFade = 1500;

WeatherFrameState s_frame = {0, 0, -1};

// Wraps the hour into 0 to 23, so callers may pass h - 1 or h + 1: -1 reads hour 23 and 24 reads
// hour 0.
int intensity(int hour)
{
    return sv_WeatherPlan.intensity[((hour % 24) + 24) % 24];
}

// A texture of the intensity's class, never the one the layer shows.
int chooseCloud(int e, const char* shown)
{
    // The ranges index kClouds: below 50 the draw gives 0 to 3, from 50 it gives 4 to 6, and from
    // 150 it gives 7 or 8.
    int first = 0, variants = 4;
    if (e >= 150) {
        first = 7;
        variants = 2;
    } else if (e >= 50) {
        first = 4;
        variants = 3;
    }
    int i = first + rnd_Int(variants);
    // A repeat moves on by one entry, so 8 becomes 9, an entry the draw itself does not yield.
    if (std::strcmp(kClouds[i], shown) == 0)
        i = (i + 1) % kCloudCount;
    return i;
}

void setCloud(SvCloudLayer* layer, int i)
{
    sv_SetCloudTexture(layer, kClouds[i]);
    std::memcpy(layer->values, kCloudValues, sizeof kCloudValues);
}

}  // namespace

void main_UpdateWeather()
{
    SvWeatherPlan& plan = sv_WeatherPlan;
    const int h = Jetzt.stunde % 24;
    plan.lastStepHour = h;
    D3SnowInfo* snow = d3t_SnowEffect;
    D3RainInfo* rain = d3t_RainEffect;

    const int now = intensity(h);
    if (snow)
        d3t_SetSnowParams(snow, 1, D3T_FADE, now, 1000);
    if (rain) {
        int amount = now;
        // When snow is present too, rain falls only at odd intensities and at a fifth of the
        // strength: 75 gives 15, 80 gives 0.
        if (snow)
            amount = (now % 2 == 1) ? now / 5 : 0;
        d3t_SetRainParams(rain, 1, D3T_FADE, amount, 1000);
    }
    // Wind and clouds use the strongest of the previous, current and next hour, so the sky builds
    // up before the rain and lingers after it.
    const int e = std::max({intensity(h - 1), now, intensity(h + 1)});
    const float wx = plan.windX[h], wz = plan.windZ[h];
    if (snow)
        d3t_SetSnowParams(snow, 1, D3T_WIND, int(float(e) * -wx * 2.0f), int(float(e) * -wz * 2.0f), 1000);
    if (rain)
        d3t_SetRainParams(rain, 1, D3T_WIND, int(float(e) * -wx * 0.5f), int(float(e) * -wz * 0.5f), 1000);

    if (!sv_Sky.present)
        return;
    SvSky& sky = sv_Sky;
    // The 150 keeps the clouds moving at intensity 0. A wind of length 1 at e = 50 gives m = 25,
    // hence speeds of 18.75, 25 and 37.5 for the layers a, b and haze.
    const float m = std::sqrt(wx * wx + wz * wz) * float(e + 150) * 0.125f;
    // A texture is changed on b while b is invisible, or on a while b stands at full alpha, and b
    // is then faded in or out. At values in between a fade is still running and both textures
    // stay.
    if (sky.b.alpha == 0) {
        setCloud(&sky.b, chooseCloud(e, sky.b.texture));
        sv_FadeCloudLayer(&sky.b, 255, kFade);
    } else if (sky.b.alpha == 255) {
        setCloud(&sky.a, chooseCloud(e, sky.a.texture));
        sv_FadeCloudLayer(&sky.b, 0, kFade);
    }
    sky.a.speed = m * 0.75f;
    sky.b.speed = m;
    // Haze starts just above 96 and rises slowly: e = 100 gives 6 + 96 = 102. With no intensity it
    // fades out completely, over a longer time.
    if (e != 0)
        sv_FadeCloudLayer(&sky.haze, e * 64 / 1000 + 96, 1000);
    else
        sv_FadeCloudLayer(&sky.haze, 0, 2500);
    sky.haze.speed = m * 1.5f;
}

void main_WeatherFrame()
{
    if (d3t_RainEffect)
        d3t_UpdateRain(d3t_RainEffect);
    if (d3t_SnowEffect)
        d3t_UpdateSnow(d3t_SnowEffect);

    const int h = Jetzt.stunde % 24;
    const int thunder = sv_WeatherPlan.thunder[h];
    // Drawn once per frame: a chance of 1 in 300, and at level 3 a second draw that raises it to
    // about 1 in 75.
    if (thunder && (rnd_Int(300) == 0 || (thunder == 3 && rnd_Int(100) == 0))) {
        s_frame.thunderTick = tb_Tick.load();
        // Gives 8 to 15 ticks, which is also the length of the flash.
        s_frame.thunderDelay = 8 + rnd_Int(8);
        // The flash lights the scene from the thunder's tick for its delay.
        sv_Daylight.flashStart = s_frame.thunderTick;
        sv_Daylight.flashLength = uint32_t(s_frame.thunderDelay);
        if (sv_ThunderBank)
            sb_GetSampleHandleEx(sv_ThunderBank, "DonnerMittel_s", 1, 63, int(opt_Derived.weatherVolume * 127.0f),
                                 0, 0);
    }
    if (d3_CurrentUniverse != 0)
        return;
    const int minute = Jetzt.minute;
    // Sun rays need rain or snow in the previous hour, none in this one, an hour from 11 to 17 and
    // a minute past 30. Each such frame then has 31 chances in 128, until sunRayHour records the
    // start and blocks another.
    if (h >= 11 && h <= 17 && intensity(h - 1) > 0 && intensity(h) == 0 && minute > 30) {
        if (rnd_Int(128) > 96 && !d3t_SunRays && s_frame.sunRayHour == -1) {
            d3t_SunRays = d3t_CreateSunRays();
            s_frame.sunRayHour = h;
        }
    }
    // Rays started at 14:40 begin to fade at 15:31; clearing the hour lets a later dry spell start
    // new ones.
    if (s_frame.sunRayHour != -1 && h > s_frame.sunRayHour && minute > 30) {
        if (d3t_SunRays)
            d3t_FadeOutSunRays(d3t_SunRays, 1);
        s_frame.sunRayHour = -1;
    }
}

void main_SetGuiCentre(uint32_t flags)
{
    if (flags & MF_RENDER) {
        float x = d3_View.x + d3_View.width * 0.5f, y = d3_View.y + d3_View.height * 0.5f;
        // With the scene shown, the centre moves left and down in proportion to the interface
        // scale: at scale 2 by 12 and 20 pixels.
        if (flags & MF_SCENE) {
            x -= 6.0f * d2_State.scale;
            y += 10.0f * d2_State.scale;
        }
        d2_State.centreX = int(x);
        d2_State.centreY = int(y);
    } else {
        d2_State.centreX = d2_State.screenWidth / 2;
        d2_State.centreY = d2_State.screenHeight / 2;
    }
}

const WeatherFrameState* main_WeatherFrameState()
{
    return &s_frame;
}

// Resets only the recorded state; an existing d3t_SunRays effect is not touched.
void main_ResetWeatherFrame()
{
    s_frame = WeatherFrameState{0, 0, -1};
}
