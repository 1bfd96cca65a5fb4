// The day's weather plan as the day-start message draws it, the daylight position
// and the light blend, through the program's install on the headless engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "tests/townview/townview_wiring_fixture.h"
#include "base/random.h"
#include "base/timebase.h"
#include "tests/layers/hook_reset.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/tiny_town.h"
#include "town/sv_session.h"
#include "town/sv_weather.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_proto.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/save/ls_hooks.h"

namespace {

// Compares the kind and the four hourly arrays byte for byte, so two winds are equal only when
// their floats have the same bits. lastStepHour is left out on purpose of the comparison: it tells
// how far the hourly step has come, not what was drawn.
bool samePlan(const SvWeatherPlan& a, const SvWeatherPlan& b)
{
    return a.kind == b.kind && std::memcmp(a.intensity, b.intensity, sizeof a.intensity) == 0 &&
           std::memcmp(a.thunder, b.thunder, sizeof a.thunder) == 0 &&
           std::memcmp(a.windX, b.windX, sizeof a.windX) == 0 && std::memcmp(a.windZ, b.windZ, sizeof a.windZ) == 0;
}

using DayWeather = WeatherTest;

TEST_F(DayWeather, OneSeedOnePlanWithItsValuesInRange)
{
    dayStart(1, 4242);
    // A copy is needed because the next dayStart writes its plan over the same global.
    const SvWeatherPlan first = sv_WeatherPlan;
    dayStart(1, 4242);
    EXPECT_TRUE(samePlan(first, sv_WeatherPlan)) << "the same seed draws the same day";
    EXPECT_EQ(sv_WeatherPlan.lastStepHour, -1) << "the hourly step runs in the next frame";
    dayStart(1, 4243);
    EXPECT_FALSE(samePlan(first, sv_WeatherPlan));

    // The complete set of intensities an hour may hold. A value between them, such as 300, fails
    // the count and is printed.
    const std::set<int> levels = {0, 149, 150, 499, 500, 999, 1000};
    // Seeds 1 to 39 go to days 0, 1 and 2 through seed % 3, so day 3, the season that snows, never
    // comes up and the kind must be rain each time.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        dayStart(int(seed % 3), seed);
        const SvWeatherPlan& p = sv_WeatherPlan;
        EXPECT_EQ(p.kind, SV_WEATHER_RAIN);
        for (int h = 0; h < 24; ++h) {
            EXPECT_TRUE(levels.count(p.intensity[h])) << p.intensity[h];
            EXPECT_GE(p.thunder[h], 0);
            EXPECT_LE(p.thunder[h], 2);
            // Hours at 999 or 1000 may carry thunder 0, 1 or 2; an hour at 500 or less must have
            // 0.
            if (p.intensity[h] < 999) {
                EXPECT_EQ(p.thunder[h], 0) << "thunder only in the heaviest rain";
            }
            // The wind is kept as a unit vector, so the squares of its two parts add up to 1
            // within rounding.
            EXPECT_NEAR(p.windX[h] * p.windX[h] + p.windZ[h] * p.windZ[h], 1.0f, 1e-5f);
        }
        const float turn = std::atan2(p.windX[23], p.windZ[23]) - std::atan2(p.windX[0], p.windZ[0]);
        EXPECT_LE(std::fabs(std::remainder(turn, 6.2831853f)), 23 * 0.175f + 1e-4f) << "the wind turns slowly";
    }
    // The effects seen here belong to the loop's last pass, seed 39 on day 0.
    ASSERT_NE(d3t_RainEffect, nullptr) << "seasons 0-2: the rain system";
    EXPECT_EQ(d3t_SnowEffect, nullptr);
    // The checks below go through layer pointers, so the test ends here when there is no sky.
    ASSERT_NE(d3_Work.sky, nullptr) << "the town's sky";
    EXPECT_EQ(sv_Sky.a.layer->alpha, 255);
    EXPECT_STREQ(sv_Sky.haze.texture, "sky_dunkel_01");
    // The hourly step's cloud change and fade reach the engine's layer.
    sv_SetCloudTexture(&sv_Sky.b, "Sky_Mittel_01");
    EXPECT_STREQ(sv_Sky.b.texture, "Sky_Mittel_01");
    EXPECT_NE(sv_Sky.b.layer->texture, nullptr);
    // Only the target is read back. No frame runs between the call and the check, so the layer's
    // alpha need not have moved yet.
    sv_FadeCloudLayer(&sv_Sky.b, 255, 1500);
    EXPECT_EQ(sv_Sky.b.layer->fadeTarget, 255);
}

TEST_F(DayWeather, ChanceAndSeasonDecideKindRainAndThunder)
{
    // The kinds mask must match exactly. At chance 100 in season 3 the 30 seeds have to bring both
    // snow alone and the mixed kind, and rain alone not once; at chance 0 a kind is still chosen
    // although no hour is wet.
    const struct {
        int chance, day;        // day 3: season 3
        int kinds;              // bit per kind seen over the seeds
        bool anyWet, anyThunder;
    } cases[] = {
        {0, 0, 1 << SV_WEATHER_RAIN, false, false},
        {0, 3, 1 << SV_WEATHER_SNOW, false, false},
        {100, 1, 1 << SV_WEATHER_RAIN, true, true},
        {100, 3, (1 << SV_WEATHER_SNOW) | (1 << SV_WEATHER_BOTH), true, false},
    };
    for (const auto& c : cases) {
        // The chance has to be in place before dayStart, which draws the plan from it.
        setChance(c.chance);
        int kinds = 0;
        bool wet = false, thunder = false, dryHour = false;
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            dayStart(c.day, seed * 7919u);
            kinds |= 1 << sv_WeatherPlan.kind;
            // The flags gather over 30 seeds of 24 hours, 720 hours a case, so wet and dryHour can
            // both end up true.
            for (int h = 0; h < 24; ++h) {
                wet |= sv_WeatherPlan.intensity[h] > 0;
                dryHour |= sv_WeatherPlan.intensity[h] == 0;
                thunder |= sv_WeatherPlan.thunder[h] > 0;
            }
        }
        EXPECT_EQ(kinds, c.kinds) << "chance " << c.chance << " day " << c.day;
        EXPECT_EQ(wet, c.anyWet) << c.chance;
        EXPECT_EQ(thunder, c.anyThunder) << "no thunder in season 3";
        if (c.chance == 100) {
            EXPECT_TRUE(dryHour) << "a low draw still ends at 0";
        }
    }
    EXPECT_NE(d3t_SnowEffect, nullptr) << "season 3 snows";
}

TEST_F(DayWeather, DrawZeroDrawsNothingAndRebuildsFromTheStoredPlan)
{
    // The plan is filled by hand for hour 9 only. Its wind 0.6 and 0.8 is a unit vector, as 0.36 +
    // 0.64 is 1.
    sv_WeatherPlan.kind = SV_WEATHER_SNOW;
    sv_WeatherPlan.intensity[9] = 500;
    sv_WeatherPlan.windX[9] = 0.6f;
    sv_WeatherPlan.windZ[9] = 0.8f;
    const SvWeatherPlan stored = sv_WeatherPlan;
    // Seeding with 99 makes the generator's state 99, so a state still at 99 after the call shows
    // that not one number was taken.
    rnd_Seed(99);
    const GameTime t{5, 10, 0, 0};
    sv_PlanDayWeather(&t, 0);
    EXPECT_EQ(rnd_GetState(), 99u) << "nothing drawn";
    EXPECT_TRUE(samePlan(stored, sv_WeatherPlan));
    ASSERT_NE(d3t_SnowEffect, nullptr);
    EXPECT_EQ(d3t_RainEffect, nullptr) << "snow alone";
    // Hour 9 holds 500, the largest intensity of the stored day, and that number becomes the
    // capacity.
    EXPECT_EQ(d3t_SnowEffect->capacity, 500) << "made for the day's heaviest hour";
}

TEST_F(DayWeather, BadChancesAndSavedPlansAreClampedAndLogged)
{
    // Each case pairs the chance that is set with the one read back: 250 and 70000 come down to
    // 100, -5 comes up to 0.
    const struct {
        int chance, read;
    } cases[] = {{250, 100}, {-5, 0}, {70000, 100}};
    for (const auto& c : cases) {
        setChance(c.chance);
        EXPECT_EQ(sv_RainChance(1), c.read);
        EXPECT_TRUE(cmt_LogHas("rain chance")) << c.chance;
    }
    setChance(100000);
    dayStart(1, 5);     // 10 x 100000 no longer reaches the generator cut to 16 bits
    // With the chance cut to 100 the product is 10 x 100, which gives the ceiling of 1000 checked
    // for every hour.
    for (int v : sv_WeatherPlan.intensity)
        EXPECT_LE(v, 1000);

    // The record starts at zero and gets one bad value per rule: a kind out of range, an intensity
    // too high and one too low, a thunder above 2 and a wind part that is no number.
    LsWetter bad{};
    bad.art = 7;
    bad.intensitaet[3] = 99999;
    bad.intensitaet[4] = -1;
    bad.donner[5] = 3;
    bad.sinus[6] = NAN;
    // The hook takes the saved record over into sv_WeatherPlan, where the checks below look for
    // the clamped values.
    ls_Hooks.putWetter(&bad);
    EXPECT_EQ(sv_WeatherPlan.kind, SV_WEATHER_BOTH);
    EXPECT_EQ(sv_WeatherPlan.intensity[3], 1000);
    EXPECT_EQ(sv_WeatherPlan.intensity[4], 0);
    EXPECT_EQ(sv_WeatherPlan.thunder[5], 2);
    EXPECT_TRUE(std::isfinite(sv_WeatherPlan.windX[6]));
    // The log is taken once into a string, so both searches run over the same text and a failure
    // can print it.
    const std::string log = cmt_TakeLog();
    EXPECT_NE(log.find("saved weather kind"), std::string::npos) << log;
    EXPECT_NE(log.find("saved wind"), std::string::npos) << log;

    // The way back is checked too: what would be saved next holds the clamped values, 1000 in
    // place of 99999, and not the bad ones that came in.
    LsWetter back{};
    ls_Hooks.getWetter(&back);
    EXPECT_EQ(back.art, SV_WEATHER_BOTH);
    EXPECT_EQ(back.intensitaet[3], 1000);
}

using Daylight = WeatherTest;

TEST_F(Daylight, PositionsOfTheSeasonsKeyTimes)
{
    const GameTime spring{0, 12, 0, 0};
    sv_SetDaylightTimes(&spring);
    EXPECT_EQ(sv_Daylight.times[0].hour, 6);
    EXPECT_EQ(sv_Daylight.times[0].minute, 30);
    // 1290 minutes are 21:30, kept as seconds of the day.
    EXPECT_EQ(sv_Daylight.times[5].seconds, 1290 * 60);
    // The position climbs from 0 to 600 between 6:30 and 21:30 and stays at the ends outside. 7:30
    // is 60 of the 120 minutes to 8:30, so 50. From 17:30 to 21:30 it gains 200 in 240 minutes:
    // 20:00 is 150 minutes in and gives 400 + 125 = 525, while 21:29 gives 599 because the
    // fraction is dropped.
    const struct {
        int hour, minute, position;
    } cases[] = {{0, 0, 0}, {6, 29, 0}, {6, 30, 0}, {7, 30, 50}, {8, 30, 100}, {10, 30, 200}, {14, 0, 300},
                 {17, 30, 400}, {20, 0, 525}, {21, 29, 599}, {21, 30, 600}, {23, 59, 600}};
    for (const auto& c : cases) {
        const GameTime t{0, uint16_t(c.hour), c.minute, 0};
        EXPECT_EQ(sv_DaylightPosition(&t), c.position) << c.hour << ":" << c.minute;
    }
    const GameTime winter{3, 12, 0, 0};
    // The key times are shared state, so they must be set again for day 3 before a winter position
    // is asked for.
    sv_SetDaylightTimes(&winter);
    const GameTime eight{3, 8, 0, 0};
    EXPECT_EQ(sv_DaylightPosition(&eight), 0) << "winter mornings are dark longer";
}

TEST_F(Daylight, SegmentsBlendTheWeatherColoursAndLampsGetTheirOffsets)
{
    loadedUniverse(1);
    const GameTime day{0, 0, 0, 0};
    sv_SetDaylightTimes(&day);
    // The kind is set by hand and the plan is called with draw 0, so the colours below depend on
    // this choice and on no seed.
    sv_WeatherPlan.kind = SV_WEATHER_RAIN;
    const GameTime noon{0, 14, 0, 0};
    sv_PlanDayWeather(&noon, 0);
    // 14:00 is position 300, the very start of segment 3, so nothing of the next colour is mixed
    // in.
    EXPECT_EQ(sv_Daylight.segment, 3);
    EXPECT_FLOAT_EQ(sv_Daylight.fraction, 0.0f);
    EXPECT_FLOAT_EQ(sun->extra1.x, 255.0f) << "colour 3 of the plain rain set";
    EXPECT_FLOAT_EQ(sun->extra1.z, 123.0f);
    EXPECT_FLOAT_EQ(sun->extra2.y, 511.0f) << "the fourth value as the intensity";
    EXPECT_FLOAT_EQ(sun4->extra1.z, 117.0f) << "flag 4: its own set";
    EXPECT_FLOAT_EQ(d3_Work.ambient[0], 99.0f);
    const float morning = lamp->light->phaseOffset;
    // The lamp's offset is a random draw, so only its range can be checked: 0.3 to 0.9 here, the
    // same range below zero in the afternoon.
    EXPECT_GE(morning, 0.3f);
    EXPECT_LE(morning, 0.9f);

    // Less than 10 along: the blend stays.
    sun->extra1.x = 1.0f;
    // 14:10 is 10 of the 210 minutes to 17:30, about 4 positions further. The 1.0 written by hand
    // survives only if the update leaves the sun alone.
    const GameTime soon{0, 14, 10, 0};
    sv_UpdateDaylight(&soon);
    EXPECT_FLOAT_EQ(sun->extra1.x, 1.0f);
    // Into the next segment: the afternoon offsets.
    const GameTime evening{0, 18, 30, 0};
    // 18:30 is 60 of 240 minutes into the last stretch, so position 450.
    sv_UpdateDaylight(&evening);
    EXPECT_EQ(sv_Daylight.segment, 4);
    EXPECT_LE(lamp->light->phaseOffset, -0.3f);
    EXPECT_GE(lamp->light->phaseOffset, -0.9f);

    // Snow: the other sets, written into every loaded universe.
    sv_WeatherPlan.kind = SV_WEATHER_SNOW;
    // The time is noon again as in the rain check, so the change of the sun from 255 to 142 comes
    // from the kind alone.
    sv_PlanDayWeather(&noon, 0);
    EXPECT_FLOAT_EQ(sun->extra1.x, 142.0f);
    EXPECT_FLOAT_EQ(sun4->extra1.x, 147.0f);
    EXPECT_FLOAT_EQ(d3_Work.ambient[0], 20.0f);
}

TEST_F(Daylight, FlashAndFlightHoldTheBlend)
{
    loadedUniverse(2);
    const GameTime morning{0, 7, 30, 0};
    sv_SetDaylightTimes(&morning);
    sv_PlanDayWeather(&morning, 0);
    EXPECT_EQ(sv_Daylight.segment, 0);
    // 7:30 is position 50, half of segment 0.
    EXPECT_FLOAT_EQ(sv_Daylight.fraction, 0.5f);
    EXPECT_FLOAT_EQ(sun->extra1.x, 126.0f) << "halfway from colour 0 to 1";

    // The flash starts at the current tick and is long enough to be still running at the update
    // below.
    sv_Daylight.flashStart = tb_Tick.load();
    sv_Daylight.flashLength = 100000;
    const GameTime later{0, 12, 0, 0};
    sv_UpdateDaylight(&later);
    EXPECT_EQ(sv_Daylight.flashActive, 1);
    EXPECT_EQ(sv_Daylight.segment, 0) << "no blend while the flash lasts";
    // A length of 0 ends the flash, and the flight is set before the update, so from here the
    // flight alone holds the blend.
    sv_Daylight.flashLength = 0;
    sv_Daylight.cameraFlight = 1;
    sv_UpdateDaylight(&later);
    EXPECT_EQ(sv_Daylight.flashActive, 0);
    EXPECT_EQ(sv_Daylight.segment, 0) << "nor during a camera flight";
    sv_Daylight.cameraFlight = 0;
    // The same time as in the two held updates now moves the blend: 12:00 is 90 of the 210 minutes
    // after 10:30, so position 242 and segment 2.
    sv_UpdateDaylight(&later);
    EXPECT_EQ(sv_Daylight.segment, 2);
}

using DayWeatherLockstep = WeatherTest;

TEST_F(DayWeatherLockstep, OneMessageOnePlanWhateverTheMachineShows)
{
    // The reference run has no town built and no interior loaded; its plan, digest and generator
    // state are kept for the second run.
    dayStart(2, 31337);
    const SvWeatherPlan bare = sv_WeatherPlan;
    const uint64_t bareDigest = gm_Digest();
    const uint32_t bareState = rnd_GetState();

    ASSERT_TRUE(tt_Build(&town, 77));
    loadedUniverse(3);
    loadedUniverse(4);
    dayStart(2, 31337);
    EXPECT_TRUE(samePlan(bare, sv_WeatherPlan));
    EXPECT_EQ(gm_Digest(), bareDigest);
    // The machine with interiors drew only its lamp's offset, after the plan.
    const uint32_t shown = rnd_GetState();
    // The generator is put back to where the bare run ended and one float is taken, standing for
    // the lamp's offset. A second draw on the machine with interiors would leave another state.
    rnd_Seed(bareState);
    rnd_Float();
    EXPECT_EQ(shown, rnd_GetState());
}

}  // namespace
