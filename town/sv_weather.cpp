// The weather plan record and the town sky's cloud layers.
#include "town/sv_weather.h"

#include "units/d3_tools/d3t_weather.h"

SvWeatherPlan sv_WeatherPlan = {SV_WEATHER_NONE, {}, {}, {}, {}, -1};
SvSky sv_Sky = {};
SbBank* sv_ThunderBank = nullptr;

void sv_PlanDayWeather(int) {}

bool sv_HasWeather(int universe)
{
    return universe == 0 && (d3t_RainEffect || d3t_SnowEffect || sv_Sky.present);
}

void sv_FadeCloudLayer(SvCloudLayer* layer, int alpha, int time)
{
    layer->fadeTarget = alpha;
    layer->fadeTime = time;
    layer->alpha = alpha;
}
