// Cannon balls: the body of a ball, the launch with the wind of the moment, the
// scatter, the flight step once per time-base tick against the town's ground, and
// the aiming search of the computer players. Metres, kilograms, seconds; positions
// in world units (inches).
#pragma once
#include <cstddef>
#include <cstdint>

#include "units/d3/d3_types.h"

struct D3SuperMap;

struct BallisticBody {
    float density;      // kg/m3
    float radius;       // m
    float area;         // 2 pi r^2
    float volume;       // 4/3 pi r^3
    float mass;         // kg
};

enum : int32_t { PHY_SHOT_FREE = 0, PHY_SHOT_FLYING = 1, PHY_SHOT_LANDED = 2, PHY_SHOT_LOST = 3 };

// One shot in flight; travels byte for byte in the cannon fire command.
struct BallisticShot {
    D3Vector launchVelocity;    // 0 after scatter
    float launchSpeed;          // 12
    D3Vector velocity;          // 16
    float speed;                // 28 as set by the launch or the scatter
    D3Vector start;             // 32 units
    uint32_t reserved44;        // 44
    D3Vector position;          // 48 units
    uint32_t reserved60;        // 60
    D3Vector wind;              // 64 m/s
    float windSpeed;            // 76 0..60
    float area;                 // 80
    float mass;                 // 84
    float energy;               // 88 J at landing, 0 when lost
    int32_t state;              // 92 PHY_SHOT_*
    int32_t stepTick;           // 96 the tick up to which the shot is integrated
    uint32_t steps;             // 100
};
static_assert(sizeof(BallisticShot) == 104, "the shot is a wire record");
static_assert(offsetof(BallisticShot, launchSpeed) == 12 && offsetof(BallisticShot, velocity) == 16);
static_assert(offsetof(BallisticShot, speed) == 28 && offsetof(BallisticShot, start) == 32);
static_assert(offsetof(BallisticShot, position) == 48 && offsetof(BallisticShot, wind) == 64);
static_assert(offsetof(BallisticShot, windSpeed) == 76 && offsetof(BallisticShot, area) == 80);
static_assert(offsetof(BallisticShot, mass) == 84 && offsetof(BallisticShot, energy) == 88);
static_assert(offsetof(BallisticShot, state) == 92 && offsetof(BallisticShot, stepTick) == 96);
static_assert(offsetof(BallisticShot, steps) == 100);

// 0 (body untouched) for a negative density or radius.
int phy_InitBall(float density, float radius, BallisticBody* body);
// The launch speeds two forces give the body.
void phy_AccelFromForce(float forceA, float forceB, const BallisticBody* body, float out[2]);
void phy_LaunchProjectile(BallisticShot* shot, const D3Vector* position, const D3Vector* direction, float force,
                          float radius, float density);
// 0 without change once the shot has taken a step.
int phy_ScatterProjectile(BallisticShot* shot, float spreadU, const D3Vector* axisU, float spreadW,
                          const D3Vector* axisW, float speedSpread);
// A shot taken from the cannon fire command: its step tick becomes the local tick, so
// every machine makes the same steps from it. 1 in flight; 0 for a shot not in flight
// (a shot with an unknown state or a value that is not finite is marked lost).
int phy_ReceiveShot(BallisticShot* shot);
// 1 while in flight (also when no step was due), 0 once landed, lost or not flying.
int phy_StepProjectileA(BallisticShot* shot);
int phy_StepProjectileB(BallisticShot* shot);
// 1 when the step from `from` to `to` reaches the ground (`to` may move to the contact).
int phy_GroundHit(const D3SuperMap* map, const D3Vector* from, D3Vector* to, int fromCellX, int fromCellZ,
                  int* toCellX, int* toCellZ);
// limits: speed min, speed max, elevation min, elevation max (radians). 0 on success,
// -1 when no solution was found; yaw is written in both cases.
int phy_AimSolution(const D3Vector* from, const D3Vector* to, const float limits[4], float* elevation, float* yaw,
                    float* speed, D3Vector* direction, D3Vector* up, D3Vector* side);
