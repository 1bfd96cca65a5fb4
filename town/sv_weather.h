// The day's weather plan that the scene view makes every morning, and the
// town sky's three cloud layers (A and B take turns, the third is the haze)
// as the hourly weather step sets them.
#pragma once
#include <cstdint>

struct SbBank;
struct D3tPrecipitation;

enum { SV_WEATHER_NONE = 0, SV_WEATHER_RAIN = 1, SV_WEATHER_SNOW = 2 };

struct SvWeatherPlan {
    int32_t kind;                   // SV_WEATHER_*
    int32_t intensity[24];          // precipitation per hour
    float windX[24], windZ[24];
    int32_t thunder[24];            // 0 none, 3 strong
    int32_t lastStepHour;           // hour of the last weather step, -1 after a new plan
};

struct SvCloudLayer {
    char texture[32];
    float values[3];                // the cloud record's three values the layer takes over
    int32_t alpha;                  // current alpha, 0..255
    int32_t fadeTarget;
    int32_t fadeTime;
    float speed;
};

struct SvSky {
    int32_t present;                // the town universe has a sky
    SvCloudLayer a, b, haze;
};

extern SvWeatherPlan sv_WeatherPlan;
extern SvSky sv_Sky;
// The thunder sample bank (null while not loaded).
extern SbBank* sv_ThunderBank;

// The weather of a new day. Built with the town view; until then no plan is made.
void sv_PlanDayWeather(int day);
// Whether a universe has a weather object (the town's rain, snow or sky).
bool sv_HasWeather(int universe);
// A layer's fade: the target alpha over a time; the least form takes the target at once.
void sv_FadeCloudLayer(SvCloudLayer* layer, int alpha, int time);
