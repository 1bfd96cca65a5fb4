// The town's weather from the day's plan: the hourly step (rain, snow, wind,
// clouds), the per-frame step (drops, flakes, thunder, sun rays) and the point
// the GUI centres its forms on.
#pragma once
#include <cstdint>

void main_UpdateWeather();
void main_WeatherFrame();
void main_SetGuiCentre(uint32_t flags);

// Thunder and sun rays as the weather frame left them.
struct WeatherFrameState {
    uint32_t thunderTick;           // tick of the last thunder, 0 none
    int32_t thunderDelay;
    int32_t sunRayHour;             // -1 none
};
const WeatherFrameState* main_WeatherFrameState();
void main_ResetWeatherFrame();
