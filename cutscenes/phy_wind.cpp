// The wind's planning from the day's directions, its advance with the game time
// and the current wind that the shots and the cannon screen read.
#include "cutscenes/phy_wind.h"

#include <cmath>

#include "base/random.h"
#include "cutscenes/phy_wind_state.h"
#include "world/gm_time.h"

namespace {

// Plans a day's wind as an hourly base speed, swing and rate in phy_Wind, then runs a sine phase
// forward with the game clock. phy_InitWind plans the day, phy_UpdateWind adds the time since the
// stored stamp and rewrites s_current, and the getters read s_current alone. A phy_Wind filled
// from a savegame therefore shows in the getters no sooner than the next phy_UpdateWind.
const float kTwoPi = 6.2831853f;
const float kPi = 3.1415927f;

// Per season: a, s, s0, q0, q; the last row serves every other value.
struct SeasonRow {
    float a, s, s0, q0, q;
};
const SeasonRow kRows[5] = {
    {0.25f, 0.3f, 0.2f, 5.0f, kTwoPi},
    {0.05f, 0.4f, 0.1f, 3.0f, kPi},
    {0.5f, 0.2f, 0.3f, 5.0f, kTwoPi},
    {0.25f, 0.5f, 0.0f, 3.0f, kPi},
    {0.5f, 0.5f, 0.0f, 2.0f, kTwoPi},
};

PhyWindVector s_current = {0.0f, 0.0f, 1.0f, 25.0f};

}  // namespace

void phy_InitWind(int season, int day, float* dirX, float* dirZ)
{
    WindState& w = phy_Wind;
    w.day = day;
    w.hour = 6;
    w.minute = 0;
    for (int h = 0; h < PHY_WIND_HOURS; ++h) {
        w.dirX[h] = dirX[h];
        w.dirZ[h] = dirZ[h];
        dirX[h] = -dirX[h];
        dirZ[h] = -dirZ[h];
    }
    const SeasonRow& k = kRows[season >= 0 && season <= 3 ? season : 4];
    for (int h = 0; h < PHY_WIND_HOURS; ++h) {
        // Named values fix the order of the draws; a call takes 24 * 3 + 1 = 73 numbers from the
        // general generator.
        const float r1 = rnd_Float();
        const float r2 = rnd_Float();
        const float r3 = rnd_Float();
        // In season 2 with r1 = 0.5 the base is 1 + 60 * 0.5 * 0.5 = 16 m/s.
        w.base[h] = 1.0f + 60.0f * k.a * r1;
        w.swing[h] = k.s0 + 60.0f * k.s * r2;
        w.rate[h] = (k.q0 + r3) * k.q;
    }
    w.phase = kTwoPi * rnd_Float();
    s_current = {w.dirX[6], 0.0f, w.dirZ[6], w.base[6] + std::fabs(w.swing[6] * std::sin(w.phase))};
}

void phy_UpdateWind()
{
    WindState& w = phy_Wind;
    GameTime last{};
    last.tag = w.day;
    last.stunde = uint16_t(w.hour);
    last.minute = w.minute;
    const float hours = float(gm_DiffMinutes(&last, &Jetzt)) * 0.016666668f;
    if (hours < 0.0f)
        return;
    const int h = int(Jetzt.stunde) % PHY_WIND_HOURS;
    w.phase += hours * w.rate[h];
    // The factor 0.5 * (1 + sin) stays within 0..1, so the speed moves between base and base +
    // swing.
    s_current = {w.dirX[h], 0.0f, w.dirZ[h], w.base[h] + w.swing[h] * 0.5f * (1.0f + std::sin(w.phase))};
    w.day = Jetzt.tag;
    w.hour = Jetzt.stunde;
    w.minute = Jetzt.minute;
}

const PhyWindVector* phy_GetWindVector()
{
    return &s_current;
}

float phy_GetWindStrength()
{
    return phy_SpeedFraction(s_current.speed);
}

float phy_SpeedFraction(float speed)
{
    // The negated test also sends a NaN to 0.
    if (!(speed > 0.0f))
        return 0.0f;
    if (speed >= 60.0f)
        return 1.0f;
    return speed / 60.0f;
}

void phy_ResetWind()
{
    phy_Wind = WindState{};
    s_current = {0.0f, 0.0f, 1.0f, 25.0f};
}
