// Weather steps: cloud classes and the next-texture rule, rain under snow,
// wind from the neighbouring hours, one step per game hour.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "app/spine_weather.h"
#include "base/random.h"
#include "base/timebase.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_view.h"
#include "tests/spine/spine_fixture.h"
#include "town/sv_weather.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_time.h"

namespace {

// Runs the weather step on plans written by hand. Each row calls fresh for new rain and snow
// records where it needs them, then plan for the hours, then the step; TearDown deletes the
// records before the base class resets the rest.
class WeatherSteps : public SpineTest {
protected:
    void TearDown() override
    {
        drop();
        SpineTest::TearDown();
    }
    // Fresh records for one row: rain, and snow when asked.
    void fresh(bool snow)
    {
        drop();
        d3t_RainEffect = d3t_CreateRain(0);
        d3t_SnowEffect = snow ? d3t_CreateSnow(0) : nullptr;
        ASSERT_NE(d3t_RainEffect, nullptr);
    }
    void drop()
    {
        d3t_DeleteRain(d3t_RainEffect);
        d3t_DeleteSnow(d3t_SnowEffect);
        d3t_RainEffect = nullptr;
        d3t_SnowEffect = nullptr;
    }
    // Sets the intensity of an hour and its two neighbours around the clock: hour 0 has 23 before
    // it, and 23 has 0 after it. It also puts the time at ten past that hour and clears
    // lastStepHour, so the next step runs even when the last row used the same hour.
    void plan(int hour, int before, int now, int next)
    {
        sv_WeatherPlan.intensity[(hour + 23) % 24] = before;
        sv_WeatherPlan.intensity[hour] = now;
        sv_WeatherPlan.intensity[(hour + 1) % 24] = next;
        at(hour, 10, 0, &Jetzt);
        sv_WeatherPlan.lastStepHour = -1;
    }
};

TEST_F(WeatherSteps, CloudClassesAndTheNextTexture)
{
    struct Row {
        int intensity;
        const char* shown;                  // texture layer B shows
        std::set<std::string> drawn;        // every texture the class gives
    };
    // 49 and 50, and 149 and 150, are the two sides of the class limits. In the last two rows
    // layer B already shows a texture of the class; a draw of that same one gives the next in the
    // sequence instead. So Sky_Leicht_02 turns into Sky_Mittel_01 and Sky_Mittel_03 into
    // sky_schwer_01, each from the next heavier class.
    const Row rows[] = {
        {49, "", {"Sky_Schoen_01", "Sky_Schoen_02", "Sky_Leicht_01", "Sky_Leicht_02"}},
        {50, "", {"Sky_Mittel_01", "Sky_Mittel_02", "Sky_Mittel_03"}},
        {149, "", {"Sky_Mittel_01", "Sky_Mittel_02", "Sky_Mittel_03"}},
        {150, "", {"sky_schwer_01", "sky_schwer_02"}},
        {0, "Sky_Leicht_02", {"Sky_Schoen_01", "Sky_Schoen_02", "Sky_Leicht_01", "Sky_Mittel_01"}},
        {100, "Sky_Mittel_03", {"Sky_Mittel_01", "Sky_Mittel_02", "sky_schwer_01"}},
    };
    sv_Sky.present = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.intensity);
        std::set<std::string> seen;
        // Many draws are needed for every texture of a class to turn up; the fixed seeds make them
        // the same in each run.
        for (uint32_t seed = 1; seed <= 64; ++seed) {
            rnd_Seed(seed);
            plan(12, r.intensity, r.intensity, r.intensity);
            // Set again for each seed, because the step writes its new texture over the name.
            // Alpha 0 makes layer B the one that takes the new clouds.
            std::strcpy(sv_Sky.b.texture, r.shown);
            sv_Sky.b.alpha = 0;
            main_UpdateWeather();
            seen.insert(sv_Sky.b.texture);
            EXPECT_EQ(sv_Sky.b.fadeTarget, 255);
            EXPECT_FLOAT_EQ(sv_Sky.b.values[0], 3.0f);
        }
        EXPECT_EQ(seen, r.drawn);
    }
    // With layer B opaque, layer A takes the new clouds and B fades out.
    plan(12, 60, 60, 60);
    std::strcpy(sv_Sky.a.texture, "Sky_Mittel_01");
    sv_Sky.b.alpha = 255;
    // No seed is set here: the texture layer A shows must not come again, whatever is drawn.
    main_UpdateWeather();
    EXPECT_STRNE(sv_Sky.a.texture, "Sky_Mittel_01");
    EXPECT_EQ(sv_Sky.b.fadeTarget, 0);
}

TEST_F(WeatherSteps, RainUnderSnow)
{
    struct Row {
        bool snow;
        int intensity;
        int rain;
    };
    // Under snow, 25 still gives a little rain and 24 none, so the two rows mark the limit.
    // Without snow the rain takes the plan's value unchanged.
    const Row rows[] = {{true, 25, 5}, {true, 24, 0}, {true, 0, 0}, {false, 25, 25}, {false, 24, 24}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.snow ? "snow " : "") << r.intensity);
        fresh(r.snow);
        plan(9, 0, r.intensity, 0);
        main_UpdateWeather();
        EXPECT_EQ(d3t_RainEffect->fadeTo, r.rain);
        if (r.snow) {
            EXPECT_EQ(d3t_SnowEffect->fadeTo, r.intensity);
        }
    }
}

TEST_F(WeatherSteps, WindFromTheNeighbouringHours)
{
    struct Row {
        int hour, before, now, next;
        int strength;   // the largest of the three
    };
    // The strongest hour is once the one before and once the one after; the third row has no
    // weather at all. The last row has hour 0, so its 120 lies in slot 23 and tests the step over
    // midnight.
    const Row rows[] = {{14, 80, 0, 40, 80}, {14, 10, 0, 90, 90}, {0, 0, 0, 0, 0}, {0, 120, 30, 0, 120}};
    sv_Sky.present = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "hour " << r.hour << " strength " << r.strength);
        // Clears the wind and intensities of the row before. It has to come ahead of plan, which
        // sets lastStepHour to -1 again.
        sv_WeatherPlan = SvWeatherPlan{};
        fresh(true);
        sv_WeatherPlan.windX[r.hour] = 1.0f;
        sv_WeatherPlan.windZ[r.hour] = -0.5f;
        plan(r.hour, r.before, r.now, r.next);
        main_UpdateWeather();
        // The effects get the plan's wind with its sign turned, half as strong for rain and double
        // for snow, cut to whole thousandths. With strength 80 and wind (1, -0.5) rain gets
        // int(-40) and int(20), so -0.04 and 0.02, and snow gets -0.16 and 0.08.
        const int e = r.strength;
        // Winds travel in thousandths.
        EXPECT_FLOAT_EQ(d3t_RainEffect->windTo[0], float(int(float(e) * -1.0f * 0.5f)) * 0.001f);
        EXPECT_FLOAT_EQ(d3t_RainEffect->windTo[1], float(int(float(e) * 0.5f * 0.5f)) * 0.001f);
        EXPECT_FLOAT_EQ(d3t_SnowEffect->windTo[0], float(int(float(e) * -1.0f * 2.0f)) * 0.001f);
        EXPECT_FLOAT_EQ(d3t_SnowEffect->windTo[1], float(int(float(e) * 0.5f * 2.0f)) * 0.001f);
        // sqrt(1.25) is the length of the wind (1, -0.5). For strength 80 layer B moves at 1.118 *
        // 230 * 0.125, about 32.1, and layer A at three quarters of that; with strength 0 the 150
        // keeps the clouds moving.
        const float m = std::sqrt(1.25f) * float(e + 150) * 0.125f;
        EXPECT_FLOAT_EQ(sv_Sky.b.speed, m);
        EXPECT_FLOAT_EQ(sv_Sky.a.speed, m * 0.75f);
        // Whole-number division: 80 gives 5120 / 1000 = 5, so 101, and 120 gives 7, so 103.
        // Without any strength the haze fades to 0, and takes longer over it.
        EXPECT_EQ(sv_Sky.haze.fadeTarget, e ? e * 64 / 1000 + 96 : 0);
        EXPECT_EQ(sv_Sky.haze.fadeTime, e ? 1000 : 2500);
    }
}

TEST_F(WeatherSteps, OneStepPerGameHour)
{
    at(9, 0, 0, &Jetzt);
    // The first frame does the step and notes hour 9; the next two find the hour already done.
    for (int i = 0; i < 3; ++i)
        MASTER(nullptr, MF_WEATHER);
    EXPECT_EQ(count(15), 1);
    EXPECT_EQ(sv_WeatherPlan.lastStepHour, 9);
    at(10, 0, 0, &Jetzt);
    MASTER(nullptr, MF_WEATHER);
    EXPECT_EQ(count(15), 2);
}

TEST_F(WeatherSteps, SunRaysAfterAShowerAndThunder)
{
    // Rain at 11, none at 12: past the half hour the rays come, and go an hour later.
    sv_WeatherPlan.intensity[11] = 40;
    at(12, 20, 0, &Jetzt);
    for (int i = 0; i < 200; ++i)
        main_WeatherFrame();
    EXPECT_EQ(main_WeatherFrameState()->sunRayHour, -1) << "not before the half hour";
    at(12, 40, 0, &Jetzt);
    // The rays need not start at the first call, so the frame is repeated until they do, at most
    // 200 times.
    for (int i = 0; i < 200 && main_WeatherFrameState()->sunRayHour == -1; ++i)
        main_WeatherFrame();
    EXPECT_EQ(main_WeatherFrameState()->sunRayHour, 12);
    // Twenty past the next hour is still too early for the rays to go. After the half hour a
    // single call must end them.
    at(13, 20, 0, &Jetzt);
    main_WeatherFrame();
    EXPECT_EQ(main_WeatherFrameState()->sunRayHour, 12);
    at(13, 40, 0, &Jetzt);
    main_WeatherFrame();
    EXPECT_EQ(main_WeatherFrameState()->sunRayHour, -1);

    // Thunder rolls only in an hour with the flag set, and lights the flash that
    // the daylight step shows for the thunder's delay.
    sv_Daylight.flashStart = sv_Daylight.flashLength = 0;
    at(15, 0, 0, &Jetzt);
    for (int i = 0; i < 2000; ++i)
        main_WeatherFrame();
    EXPECT_EQ(main_WeatherFrameState()->thunderTick, 0u);
    EXPECT_EQ(sv_Daylight.flashLength, 0u) << "no thunder, no flash";
    sv_WeatherPlan.thunder[15] = 3;
    // A tick that is not 0 is needed, since thunderTick 0 stands for no thunder; an odd value
    // shows that both the thunder and the flash took their start from it.
    tb_Tick.store(4321);
    for (int i = 0; i < 2000 && !main_WeatherFrameState()->thunderTick; ++i)
        main_WeatherFrame();
    EXPECT_EQ(main_WeatherFrameState()->thunderTick, 4321u);
    EXPECT_GE(main_WeatherFrameState()->thunderDelay, 8);
    EXPECT_LE(main_WeatherFrameState()->thunderDelay, 15);
    EXPECT_EQ(sv_Daylight.flashStart, 4321u);
    EXPECT_EQ(sv_Daylight.flashLength, uint32_t(main_WeatherFrameState()->thunderDelay));
    sv_Daylight.flashStart = sv_Daylight.flashLength = 0;
}

TEST_F(WeatherSteps, GuiCentre)
{
    // The view and the 2D state are global and the fixture does not reset them. The checks below
    // do not end the test on failure, so the copies are put back in any case.
    const D3View saved = d3_View;
    d3_View.x = 0;
    d3_View.y = 40;
    d3_View.width = 800;
    d3_View.height = 520;
    const D2State keep = d2_State;
    d2_State.scale = 1.5f;
    d2_State.screenWidth = 640;
    d2_State.screenHeight = 480;
    struct Row {
        uint32_t flags;
        int x, y;
    };
    // With MF_RENDER the centre is that of the 3D view, 0 + 800 / 2 and 40 + 520 / 2. MF_SCENE
    // moves it by -9 and 15, which is -6 and 10 at the scale of 1.5. Without MF_RENDER it is the
    // middle of the 640 by 480 screen, and MF_SCENE changes nothing.
    const Row rows[] = {{MF_RENDER, 400, 300}, {MF_RENDER | MF_SCENE, 391, 315}, {MF_SCENE, 320, 240}, {0, 320, 240}};
    for (const Row& r : rows) {
        main_SetGuiCentre(r.flags);
        EXPECT_EQ(d2_State.centreX, r.x) << std::hex << r.flags;
        EXPECT_EQ(d2_State.centreY, r.y) << std::hex << r.flags;
    }
    d3_View = saved;
    d2_State = keep;
}

}  // namespace
