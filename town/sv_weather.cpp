// The day's weather plan, the town sky's cloud layers, the weather light sets
// and the daylight blend.
#include "town/sv_weather.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "base/timebase.h"
#include "town/sv_session.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lightphase.h"
#include "units/d3/d3_sky.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/save/ls_hooks.h"

// Plans the weather of 24 hours and turns the plan and the clock into rain, snow, clouds and
// light. sv_PlanDayWeather draws a new plan or keeps a loaded one, builds the effects and the sky,
// and has sv_ApplyWeatherLight write the key colours into the loaded universes. sv_UpdateDaylight
// then maps the time to a position from 0 to 600, blends between the neighbouring key colours and
// mixes in the darkness of the haze layer. The key times come from sv_SetDaylightTimes, which must
// run for a season before its times count. The plan's draws come from the general generator, so
// their number and order matter.
SvWeatherPlan sv_WeatherPlan = {SV_WEATHER_RAIN, {}, {}, {}, {}, -1};
SvSky sv_Sky = {};
SvDaylight sv_Daylight = {
    {{4, 0, 4 * 3600}, {6, 0, 6 * 3600}, {12, 0, 12 * 3600}, {16, 0, 16 * 3600}, {18, 0, 18 * 3600},
     {19, 0, 19 * 3600}},
    -100, -1, 1, -1, 0, 0, 0, 0, 0, 0, 0.0f};
SbBank* sv_ThunderBank = nullptr;

namespace {

// Key times of the daylight, minutes after midnight, by season.
constexpr int kKeyMinutes[4][6] = {
    {390, 510, 630, 1050, 1170, 1290},
    {300, 420, 540, 1140, 1260, 1380},
    {420, 540, 660, 1020, 1140, 1260},
    {480, 600, 690, 960, 1020, 1140},
};

// Seven key colours (r, g, b, fourth) per set; colour i belongs to daylight position 100 i.
typedef float LightSet[7][4];
constexpr LightSet kRainLights = {{133, 131, 255, 307}, {119, 143, 218, 350}, {213, 180, 160, 375},
                                  {255, 206, 123, 511}, {255, 185, 86, 511},  {162, 129, 197, 326},
                                  {133, 131, 255, 307}};
constexpr LightSet kRainLights4 = {{133, 112, 255, 472}, {111, 141, 181, 453}, {187, 211, 154, 370},
                                   {255, 194, 117, 511}, {255, 175, 58, 414},  {204, 192, 181, 419},
                                   {133, 112, 255, 472}};
constexpr LightSet kRainAmbient = {{26, 15, 71, 0}, {23, 34, 55, 0}, {68, 51, 43, 0}, {99, 78, 40, 0},
                                   {71, 56, 37, 0}, {34, 22, 52, 0}, {26, 15, 71, 0}};
constexpr LightSet kSnowLights = {{116, 131, 255, 273}, {108, 143, 200, 302}, {125, 177, 160, 321},
                                  {142, 199, 221, 341}, {167, 175, 172, 346}, {142, 138, 200, 355},
                                  {113, 131, 255, 263}};
constexpr LightSet kSnowLights4 = {{133, 112, 255, 321}, {119, 148, 144, 438}, {122, 146, 144, 375},
                                   {147, 182, 197, 355}, {136, 129, 144, 336}, {154, 192, 206, 311},
                                   {133, 112, 255, 316}};
constexpr LightSet kSnowAmbient = {{17, 15, 71, 0}, {14, 27, 58, 0}, {14, 22, 58, 0}, {20, 32, 55, 0},
                                   {20, 24, 61, 0}, {20, 12, 46, 0}, {17, 15, 71, 0}};

constexpr float kCloudValues[3] = {3.0f, 0.8f, -0.25f};

void logBad(const char* what)
{
    err_LogLine(__FILE__, __LINE__, what, ERR_CH_ERROR);
}

// Brings a value into lo..hi and logs each correction: a rain chance of 130 becomes 100, one of -5
// becomes 0.
int clampLogged(int v, int lo, int hi, const char* what)
{
    if (v >= lo && v <= hi)
        return v;
    char line[160];
    std::snprintf(line, sizeof line, "sv_weather: %s %d out of %d..%d, clamped", what, v, lo, hi);
    logBad(line);
    return v < lo ? lo : hi;
}

// 0, 149/150, 499/500, 999/1000 of a draw.
int quantise(int v)
{
    // The lowest bit of the draw picks between the two values of a step: 720 gives 999 and 701
    // gives 1000, 600 gives 499, 251 gives 150, and 250 or less gives no rain. Both top values
    // pass the test for thunder in sv_PlanDayWeather.
    if (v > 700)
        return 999 + v % 2;
    if (v > 500)
        return 499 + v % 2;
    if (v > 250)
        return 149 + v % 2;
    return 0;
}

int secondsOf(const GameTime* t)
{
    return (60 * int(t->stunde) + t->minute) * 60;
}

bool universeLoaded()
{
    return d3_Universe && d3_Universe->loaded;
}

// The town universe's sky as the engine holds it (the work state while the town is current).
D3Sky*& townSky()
{
    // A reference to the engine's own pointer, so that callers can create or clear the sky in
    // place. It is bound to the universe current at the call; after a switch it must be fetched
    // again.
    return d3_CurrentUniverse == 0 ? d3_Work.sky : d3_Universes[0].sky;
}

// Fills the record even without a sky, so alpha and texture are known while there is no engine
// layer. Alpha and fade target start equal, which means no fade is under way.
void setLayer(SvCloudLayer* l, const char* texture, int alpha, D3Sky* sky)
{
    *l = SvCloudLayer{};
    std::snprintf(l->texture, sizeof l->texture, "%s", texture);
    std::memcpy(l->values, kCloudValues, sizeof kCloudValues);
    l->alpha = l->fadeTarget = alpha;
    if (sky)
        l->layer = d3sky_CreateLayer(sky, 0, texture, uint32_t(alpha), kCloudValues[0], 0.0f, kCloudValues[1],
                                     kCloudValues[2]);
}

void buildSky()
{
    D3Sky*& sky = townSky();
    if (d3_Running && !sky)
        sky = d3sky_Create(-0.95f, -0.2f, 600.0f);
    // Our layer pointers are valid only in the sky they were made in. If the town has another sky
    // by now, they are simply forgotten. The removal must come before setLayer, which clears the
    // pointers.
    if (sky && sv_Sky.sky == sky) {
        for (SvCloudLayer* l : {&sv_Sky.a, &sv_Sky.b, &sv_Sky.haze})
            if (l->layer)
                d3sky_RemoveLayer(sky, l->layer);
    }
    sv_Sky.sky = sky;
    // Only the first layer starts visible. The haze starts at 0, so a new day begins without
    // darkness.
    setLayer(&sv_Sky.a, "Sky_Schoen_01", 255, sky);
    setLayer(&sv_Sky.b, "Sky_Schoen_02", 0, sky);
    setLayer(&sv_Sky.haze, "sky_dunkel_01", 0, sky);
    sv_Sky.present = 1;
}

// Makes the effects fit the kind of weather: rain removes snow, snow removes rain, and the mixed
// kind keeps or creates both. An effect that already exists is used again, and m then has no
// influence, as it is passed only on creation.
void buildPrecipitation(int kind, int m)
{
    if (kind == SV_WEATHER_RAIN) {
        if (d3t_SnowEffect) {
            d3t_DeleteSnow(d3t_SnowEffect);
            d3t_SnowEffect = nullptr;
        }
        if (!d3t_RainEffect)
            d3t_RainEffect = d3t_CreateRain(m);
        if (d3t_RainEffect)
            d3t_SetRainParams(d3t_RainEffect, 1, D3T_COUNT, 0);
        return;
    }
    if (kind == SV_WEATHER_SNOW && d3t_RainEffect) {
        d3t_DeleteRain(d3t_RainEffect);
        d3t_RainEffect = nullptr;
    }
    if (kind == SV_WEATHER_BOTH && !d3t_RainEffect)
        d3t_RainEffect = d3t_CreateRain(m);
    if (!d3t_SnowEffect)
        d3t_SnowEffect = d3t_CreateSnow(m);
    if (d3t_SnowEffect) {
        d3t_SetSnowParams(d3t_SnowEffect, 2, D3T_COUNT, 0, D3T_COVER, 255);
        d3t_SetSnowParams(d3t_SnowEffect, 1, D3T_COUNT, 0);
    }
}

struct LightSets {
    const LightSet* plain;
    const LightSet* flag4;
};

int8_t colourLight(D3SceneObject* o, void* user)
{
    const LightSets* s = static_cast<const LightSets*>(user);
    if (!o->light)
        return 1;
    // Lights with the stored flag take their colours from the second table of the same weather.
    const LightSet& set = (o->flagsB & D3B_STORED) ? *s->flag4 : *s->plain;
    for (int i = 0; i < 6; ++i) {
        D3LightPresetSlot& p = o->light->presets[i];
        p.colour = {set[i][0], set[i][1], set[i][2]};
        p.intensity = set[i][3];
    }
    return 1;
}

int8_t phaseOffset(D3SceneObject* o, void* user)
{
    const float sign = *static_cast<const float*>(user);
    // The draw is made before the test for a light, so each object visited costs one draw, lit or
    // not. A draw of 0.5 gives an offset of 0.6, with the sign the caller chose.
    const float v = 0.3f + 0.6f * rnd_Float();
    if (o->light)
        o->light->phaseOffset = sign * v;
    return 1;
}

// The haze layer's opacity as 0..1, so alpha 51 gives 0.2. It counts only while the haze still has
// its dark texture; with another one the result is 0.
float darkness()
{
    const SvCloudLayer& h = sv_Sky.haze;
    if (!sv_Sky.present || std::strcmp(h.texture, "sky_dunkel_01") != 0)
        return 0.0f;
    // The engine's layer is asked first, because sv_FadeCloudLayer writes the target into our
    // record at once, before the fade has run.
    const int alpha = (h.layer && sv_Sky.sky == townSky()) ? h.layer->alpha : h.alpha;
    return float(alpha) / 255.0f;
}

}  // namespace

float sv_SkyDarkness()
{
    return darkness();
}

int sv_RainChance(int season)
{
    const CityRecord* town = init_StadtIndex < INIT_STAEDTE ? &CityTab[init_StadtIndex] : nullptr;
    if (!town)
        return 0;
    int32_t p;
    // Copies the four bytes as a signed integer whatever type the field is declared with, so that
    // clampLogged can judge them. Without a valid town the chance was already returned as 0.
    std::memcpy(&p, &town->regen[season & 3], sizeof p);
    return clampLogged(p, 0, 100, "rain chance");
}

void sv_SetDaylightTimes(const GameTime* time)
{
    const int season = sv_GetSeason(time) & 3;
    for (int k = 0; k < 6; ++k) {
        // For season 0 the first key time is 390 minutes, which gives hour 6, minute 30 and 23400
        // seconds.
        const int m = kKeyMinutes[season][k];
        SvLightTime& t = sv_Daylight.times[k];
        t.hour = uint8_t(m / 60);
        t.minute = uint8_t(m - 60 * t.hour);
        t.seconds = (60 * t.hour + t.minute) * 60;
    }
}

// With draw 1 a new day is drawn; any other value keeps the plan as it stands, as after loading,
// and only rebuilds effects, sky and light from it.
void sv_PlanDayWeather(const GameTime* time, int draw)
{
    SvWeatherPlan& plan = sv_WeatherPlan;
    const int season = sv_GetSeason(time) & 3;
    const int p = sv_RainChance(season);
    if (draw == 1) {
        plan.kind = SV_WEATHER_RAIN;
        if (season == 3)
            plan.kind = rnd_Int(100) < p / 2 ? SV_WEATHER_BOTH : SV_WEATHER_SNOW;
        std::memset(plan.intensity, 0, sizeof plan.intensity);
        std::memset(plan.thunder, 0, sizeof plan.thunder);
        for (int h = 0; h < 24; ++h) {
            int v = 0;
            // The chance decides twice, whether the hour is wet and how strong it can get. With p
            // 40 the second draw is bounded by 400, so the hour reaches 150 at most; the top step
            // needs a chance above 70.
            if (rnd_Int(100) < p)
                v = rnd_Int(10 * p);
            plan.intensity[h] = quantise(v);
            // Thunder is drawn only for hours of the top step, and not when snow is part of the
            // weather.
            if (plan.kind == SV_WEATHER_RAIN && plan.intensity[h] >= 999)
                plan.thunder[h] = rnd_Int(3);
        }
        float a = rnd_Float() * 6.2831853f;
        // The sense of rotation is drawn once for the day. From a random start the wind then turns
        // by up to 0.175 radians an hour, about 10 degrees, and does not turn back. Sine and
        // cosine of one angle keep the direction at length 1.
        const float step = rnd_Draw() <= 16383 ? 0.175f : -0.175f;
        for (int h = 0; h < 24; ++h) {
            plan.windX[h] = std::sin(a);
            plan.windZ[h] = std::cos(a);
            a += rnd_Float() * step;
        }
    }
    // The wind of a new day; after loading, the savegame's wind block holds (planning
    // again would draw and turn the stored directions round once more).
    if (draw == 1 && sv_WeatherHooks.initWind)
        sv_WeatherHooks.initWind(season, time->tag, plan.windX, plan.windZ);
    plan.lastStepHour = -1;
    sv_Daylight.flashStart = sv_Daylight.flashLength = 0;
    int m = 0;
    for (int v : plan.intensity)
        m = v > m ? v : m;
    // The particle systems place their drops with the general generator: only this
    // machine's effects, so the draws the day's plan leaves stay the same everywhere.
    const uint32_t drawn = rnd_GetState();
    buildPrecipitation(plan.kind, m);
    buildSky();
    rnd_Seed(drawn);

    // sv_ApplyWeatherLight writes only into the current universe, so each loaded one is selected
    // in turn and the one from before is restored afterwards.
    const int before = d3_CurrentUniverse;
    for (int u = 0; u < D3_UNIVERSES; ++u) {
        const bool current = u == d3_CurrentUniverse;
        if (!(current ? universeLoaded() : d3_Universes[u].loaded))
            continue;
        if (!current)
            d3_SelectUniverse(u, 1);
        sv_ApplyWeatherLight();
    }
    if (d3_CurrentUniverse != before)
        d3_SelectUniverse(before, 1);

    // Position -100 is at least 100 away from any real one, so the next full update counts as a
    // jump. The phase counter at 0 lets the light offsets be given out again.
    sv_Daylight.lastPosition = -100;
    sv_Daylight.phaseCounter = 0;
    sv_UpdateDaylight(time);
}

void sv_ApplyWeatherLight()
{
    if (!universeLoaded())
        return;
    // Snow and the mixed kind share the snow colours; only pure rain uses the rain tables.
    const bool rain = sv_WeatherPlan.kind == SV_WEATHER_RAIN;
    LightSets sets = {rain ? &kRainLights : &kSnowLights, rain ? &kRainLights4 : &kSnowLights4};
    d3_ForEachObject(nullptr, nullptr, D3M_DIRLIGHT, colourLight, &sets);
    const LightSet& ambient = rain ? kRainAmbient : kSnowAmbient;
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < 3; ++c) {
            // The ambient colours go both into the work state and into the universe itself, so the
            // two agree. The tables' fourth column is not used here.
            d3_Work.presets[i].ambient[c] = ambient[i][c];
            d3_Universe->presets[i].ambient[c] = ambient[i][c];
        }
}

// Before the first key time the position is 0, after the last it is 600. With the times of season
// 0, 14:00 lies halfway between 10:30 and 17:30, which gives 200 + 200 * 12600 / 25200 = 300.
int sv_DaylightPosition(const GameTime* time)
{
    const int t = secondsOf(time);
    int k[6];
    for (int i = 0; i < 6; ++i)
        k[i] = sv_Daylight.times[i].seconds;
    // Each segment's start position and width on the 0..600 scale.
    static constexpr int kBase[5] = {0, 100, 200, 400, 500};
    // Six key times bound five segments, but there are seven colours; the middle segment is
    // therefore twice as wide and passes colour 3 at its centre.
    static constexpr int kWidth[5] = {100, 100, 200, 100, 100};
    if (t < k[0])
        return 0;
    for (int i = 0; i < 5; ++i)
        if (t < k[i + 1]) {
            const int span = k[i + 1] - k[i];
            // Two equal key times would give a span of 0; the test keeps the division from
            // failing.
            return kBase[i] + (span > 0 ? kWidth[i] * (t - k[i]) / span : 0);
        }
    return 600;
}

void sv_UpdateDaylight(const GameTime* time)
{
    SvDaylight& d = sv_Daylight;
    const int p = sv_DaylightPosition(time);
    const float f = darkness();
    // A running flash goes before everything else. It returns without noting the position, so the
    // first update afterwards still sees how far the day has moved on.
    if (universeLoaded() && tb_Tick.load() < d.flashStart + d.flashLength) {
        d3_MixLightPresets(0, 2, 1.0f);
        d.flashActive = 1;
        return;
    }
    if (d.flashActive) {
        d3_MixLightPresets(0, 1, f);
        d.flashActive = 0;
    }
    const int moved = p > d.lastPosition ? p - d.lastPosition : d.lastPosition - p;
    // Moves of less than 10 positions skip the costlier blend and only renew the darkness: from
    // 300 the next blend comes at 310. A camera flight holds the blend back as well, however far
    // the time has moved.
    if ((!d.firstUpdate && moved < 10 && d3_CurrentUniverse == d.lastUniverse) || d.cameraFlight) {
        d3_MixLightPresets(0, 1, f);
        return;
    }
    // The first update, a move of 100 or more and a change of universe are passed on as a jump.
    const int jump = d.firstUpdate || moved >= 100 || d3_CurrentUniverse != d.lastUniverse ? 1 : 0;
    d.firstUpdate = 0;
    d.lastUniverse = d3_CurrentUniverse;
    d.lastPosition = p;
    // Splits the position into key colour and remainder: 250 gives segment 2 and fraction 0.5,
    // halfway from colour 2 to colour 3.
    const float x = float(p) * 0.01f;
    const int whole = int(x);
    const int i = whole % 7;
    if (i != d.lastSegment && universeLoaded()) {
        // The offsets are dealt out twice per plan: positive at the first change of segment,
        // negative once segment 3 or a later one is reached. The counter keeps further changes
        // from drawing again until sv_PlanDayWeather resets it.
        if (i >= 0 && d.phaseCounter == 0) {
            float sign = 1.0f;
            d3_ForEachObject(nullptr, nullptr, D3M_LIGHT | D3M_FLICKER, phaseOffset, &sign);
            ++d.phaseCounter;
        } else if (i >= 3 && d.phaseCounter == 1) {
            float sign = -1.0f;
            d3_ForEachObject(nullptr, nullptr, D3M_LIGHT | D3M_FLICKER, phaseOffset, &sign);
            ++d.phaseCounter;
        }
        d.lastSegment = i;
    }
    d.segment = i;
    d.fraction = x - float(whole);
    d3_BlendLightPreset(i, d.fraction, 1.0f, jump);
    d3_MixLightPresets(0, 1, f);
}

void sv_GetWetter(LsWetter* out)
{
    const SvWeatherPlan& p = sv_WeatherPlan;
    out->art = p.kind;
    for (int h = 0; h < 24; ++h) {
        out->intensitaet[h] = p.intensity[h];
        out->donner[h] = p.thunder[h];
        out->sinus[h] = p.windX[h];
        out->cosinus[h] = p.windZ[h];
    }
}

// Takes the saved plan with every value brought into its range, since the hours later drive
// effects and light: an intensity of 1200 becomes 1000. It builds nothing itself; that is left to
// sv_PlanDayWeather.
void sv_PutWetter(const LsWetter* in)
{
    SvWeatherPlan& p = sv_WeatherPlan;
    p.kind = clampLogged(in->art, SV_WEATHER_RAIN, SV_WEATHER_BOTH, "saved weather kind");
    bool wind = true;
    for (int h = 0; h < 24; ++h) {
        p.intensity[h] = clampLogged(in->intensitaet[h], 0, 1000, "saved rain intensity");
        p.thunder[h] = clampLogged(in->donner[h], 0, 2, "saved thunder");
        const float s = in->sinus[h], c = in->cosinus[h];
        // The test for finite values and the range must hold for both parts. If one fails, the
        // pair is replaced by (0, 1), because half a direction is of no use; the other hours keep
        // theirs.
        if (std::isfinite(s) && std::isfinite(c) && s >= -1.0f && s <= 1.0f && c >= -1.0f && c <= 1.0f) {
            p.windX[h] = s;
            p.windZ[h] = c;
        } else {
            p.windX[h] = 0.0f;
            p.windZ[h] = 1.0f;
            wind = false;
        }
    }
    // Reported once after the loop, not for each bad hour.
    if (!wind)
        logBad("sv_weather: saved wind out of -1..1, taken as north");
}

// Only universe 0, the town, has weather. An effect counts as soon as it exists, even with its
// particle count at 0.
bool sv_HasWeather(int universe)
{
    return universe == 0 && (d3t_RainEffect || d3t_SnowEffect || sv_Sky.present);
}

void sv_FadeCloudLayer(SvCloudLayer* layer, int alpha, int time)
{
    layer->fadeTarget = alpha;
    layer->fadeTime = time;
    layer->alpha = alpha;
    // The engine's layer is touched only while the town still has the sky it was made in;
    // otherwise just the record changes. The same test protects sv_SetCloudTexture.
    if (layer->layer && sv_Sky.sky && sv_Sky.sky == townSky())
        d3sky_FadeLayer(sv_Sky.sky, layer->layer, alpha, time);
}

// Null gives an empty name. Giving the haze another texture than its dark one also makes
// sv_SkyDarkness return 0.
void sv_SetCloudTexture(SvCloudLayer* layer, const char* texture)
{
    std::snprintf(layer->texture, sizeof layer->texture, "%s", texture ? texture : "");
    if (layer->layer && sv_Sky.sky && sv_Sky.sky == townSky())
        d3sky_SetLayerTexture(layer->layer, layer->texture);
}

void sv_FreeWeather()
{
    D3Sky*& sky = townSky();
    // Disposes of the sky only if it is the one recorded here, and clears the engine's pointer
    // through the reference so that nothing keeps the freed sky. The record is emptied in either
    // case, which drops the layer pointers too.
    if (sky && sky == sv_Sky.sky) {
        d3sky_Dispose(sky);
        sky = nullptr;
    }
    sv_Sky = SvSky{};
}
