// The town's wind: planned once a game day with the day's weather, advanced with
// the game time by the frame step, read by the cannon balls and the cannon screen.
#pragma once

// The current wind: direction x, y (always 0), z and the speed in metres per second.
struct PhyWindVector {
    float x, y, z, speed;
};

// Plans the wind of a day from the 24 hourly direction components; negates the
// caller's arrays in place afterwards (the weather's rain and snow drift reads them).
// A season outside 0..3 takes the last row of the factors.
void phy_InitWind(int season, int day, float* dirX, float* dirZ);
// Advances the wind to the current game time; an earlier time changes nothing.
void phy_UpdateWind();
// Valid for the whole run; callers copy from it.
const PhyWindVector* phy_GetWindVector();
// The current speed as a fraction 0..1.
float phy_GetWindStrength();
// The speed clamped to 0..60 and divided by 60.
float phy_SpeedFraction(float speed);
// Back to the state before the first planning (tests, a new session).
void phy_ResetWind();
