// The day's weather plan that the scene view draws every morning, the town
// sky's three cloud layers (A and B take turns, the third is the haze) as the
// hourly weather step sets them, and the daylight: the six key times of the
// season and the blend of the scene lights through the day.
#pragma once
#include <cstdint>

#include "base/hook_slots.h"

struct SbBank;
struct GameTime;
struct D3Sky;
struct D3SkyLayer;

// Precipitation kind of a day: rain (seasons 0-2), snow, or snow and rain (season 3).
enum { SV_WEATHER_RAIN = 0, SV_WEATHER_SNOW = 1, SV_WEATHER_BOTH = 2 };

struct SvWeatherPlan {
    int32_t kind;                   // SV_WEATHER_*
    int32_t intensity[24];          // per hour: 0, 149/150, 499/500, 999/1000
    float windX[24], windZ[24];     // sine and cosine of the wind angle per hour
    int32_t thunder[24];            // 0..2; only with rain at 999 or more
    int32_t lastStepHour;           // hour of the last weather step, -1 after a new plan
};

struct SvCloudLayer {
    char texture[32];
    float values[3];                // the cloud record's three values the layer takes over
    int32_t alpha;                  // current alpha, 0..255
    int32_t fadeTarget;
    int32_t fadeTime;
    float speed;
    D3SkyLayer* layer;              // the engine's layer, null without a sky
};

struct SvSky {
    int32_t present;                // the town universe has a sky
    SvCloudLayer a, b, haze;
    D3Sky* sky;                     // the town universe's sky, null before the first plan
};

// One key time of the light table.
struct SvLightTime {
    uint8_t hour, minute;
    int32_t seconds;                // after midnight
};

struct SvDaylight {
    SvLightTime times[6];
    int32_t lastPosition;           // 0..600 of the last light update; -100 forces a jump
    int32_t lastUniverse;
    int32_t firstUpdate;            // 1 until the first update after program start
    int32_t lastSegment;            // -1 at program start
    int32_t flashActive;
    int32_t phaseCounter;           // 0, 1, 2: the morning and afternoon light-phase offsets given
    uint32_t flashStart, flashLength;   // the lightning flash (ticks), written by the weather frame
    int32_t cameraFlight;           // a camera flight runs: the lights keep their blend
    int32_t segment;                // of the last blend
    float fraction;
};

extern SvWeatherPlan sv_WeatherPlan;
extern SvSky sv_Sky;
extern SvDaylight sv_Daylight;
// The thunder sample bank (null while not loaded).
extern SbBank* sv_ThunderBank;

// What the weather asks of the layers above: the wind of the day (season, game day,
// the sine and cosine tables, which the wind negates in place for the drift of rain
// and snow). Null: the wind keeps its state.
struct SvWeatherHooks {
    void (*initWind)(int season, int day, float* sine, float* cosine);
};
inline SvWeatherHooks sv_WeatherHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot sv_WeatherHooksSlots[] = {
    {"initWind"},
};
static_assert(hook_Covers<SvWeatherHooks>(sv_WeatherHooksSlots));

// The weather of a day: draw 1 draws a new plan from the general generator; draw 0
// rebuilds the rain, snow, sky and lights from the stored plan (after loading a game).
void sv_PlanDayWeather(const GameTime* time, int draw);
// The rain chance of a season from the current town's record, 0..100.
int sv_RainChance(int season);
// Writes the colour set of the day's kind into the current universe's lights and ambient.
void sv_ApplyWeatherLight();
// Per frame: the daylight position of the time and the lights' blend.
void sv_UpdateDaylight(const GameTime* time);
// The daylight position 0..600 of a time under the light table.
int sv_DaylightPosition(const GameTime* time);
// How dark the sky's haze makes the town, 0..1 (0 without a sky or a dark haze).
float sv_SkyDarkness();
// The plan as the savegame keeps it, and back; saved values out of range are clamped and logged.
struct LsWetter;
void sv_GetWetter(LsWetter* out);
void sv_PutWetter(const LsWetter* in);
// Whether a universe has a weather object (the town's rain, snow or sky).
bool sv_HasWeather(int universe);
// A layer's fade: the target alpha over a time; the shadow record takes the target at once.
void sv_FadeCloudLayer(SvCloudLayer* layer, int alpha, int time);
// A layer's texture: the shadow record's name and the engine layer's picture.
void sv_SetCloudTexture(SvCloudLayer* layer, const char* texture);
// Removes the town's rain, snow and sky (the session's end).
void sv_FreeWeather();
