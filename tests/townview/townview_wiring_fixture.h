// The town view's wiring fixture: the tiny town, the headless engine and the program's
// install; the town's rain chance 40, the weather and daylight state fresh.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "app/spine_install.h"
#include "tests/layers/hook_reset.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/tiny_town.h"
#include "town/sv_weather.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/cm_session.h"
#include "world/gm_proto.h"
#include "world/init_city.h"

class WeatherTest : public ::testing::Test {
protected:
    const HookReset hooks_;
    TinyTown town;
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 77));
        D3Settings s = d3set_Windowed(640, 480, 64, 8);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        d3_CreateCameras();
        main_InstallAll();
        init_StadtIndex = 0;
        setChance(40);
        sv_WeatherPlan = SvWeatherPlan{};
        sv_Daylight.firstUpdate = 1;
        sv_Daylight.lastSegment = -1;
        sv_Daylight.cameraFlight = 0;
        sv_Daylight.flashStart = sv_Daylight.flashLength = 0;
        cmt_TakeLog();
    }
    void TearDown() override
    {
        if (d3t_RainEffect)
            d3t_DeleteRain(d3t_RainEffect);
        if (d3t_SnowEffect)
            d3t_DeleteSnow(d3t_SnowEffect);
        d3t_RainEffect = nullptr;
        d3t_SnowEffect = nullptr;
        sv_FreeWeather();
        d3_Exit();
        gm_Exit();
    }
    static void setChance(int p)
    {
        for (int s = 0; s < 4; ++s)
            CityTab[0].regen[s] = p;
    }
    // The day-start message through the command layer, as the round start sends it.
    static void dayStart(int day, uint32_t seed)
    {
        uint8_t data[124] = {};
        const int32_t words[2] = {day, int32_t(seed)};
        std::memcpy(data, words, sizeof words);
        ASSERT_EQ(cmt_Wait(cm_RequestSysMessage(0, data)), 1);
    }
    // A loaded universe with lights: a plain sun, a sun with flag 4, a lamp (the
    // name's first letter gives a light's kind).
    static void loadedUniverse(int number)
    {
        d3_SelectUniverse(number, 1);
        d3_Universe->loaded = 1;
        sun = spawn(D3_DIRLIGHT, "pSun");
        sun4 = spawn(D3_DIRLIGHT, "pSun4");
        sun4->flagsB |= D3B_STORED;
        lamp = spawn(D3_LIGHT, "Lamp");
    }
    static D3SceneObject* spawn(int type, const char* name)
    {
        D3SceneObject* o = d3_SpawnObject(type, name);
        d3_LinkObject(o);
        return o;
    }
    static inline D3SceneObject* sun = nullptr;
    static inline D3SceneObject* sun4 = nullptr;
    static inline D3SceneObject* lamp = nullptr;
};
