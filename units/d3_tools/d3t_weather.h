// Rain and snow: screen-space particle clouds in a box before the camera that
// fall, drift with the wind, move against the camera's own motion and wrap at
// the box's faces; rain drawn as streaks, snow as textured flakes, through the
// module's two dynamic vertex buffers. The sun rays are in d3t_sunrays.h and
// the camera's frame step in d3t_motion.h, both included for the callers.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"
#include "units/d3_tools/d3t_motion.h"
#include "units/d3_tools/d3t_sunrays.h"

class D8VertexBuffer;

// x, y, z in the box [-1, 1) of camera space; factors; screen points of the head and the tail.
struct D3RainDrop {
    float x, y, z;
    float length, wind, fall;
    float headX, headY, tailX, tailY;
};
// As a drop: the top corner and the opposite corner.
struct D3SnowFlake {
    float x, y, z;
    float size, wind, fall;
    float topX, topY, cornerX, cornerY;
};

struct D3RainInfo {
    int32_t count;                  // stepped and drawn
    int32_t capacity;               // allocated
    int32_t fadeFrom, fadeTo;
    D3RainDrop* drops;
    float windFrom[2];              // x, z
    float wind[2];
    float windTo[2];
    uint32_t lastTick;
    uint32_t fadeStart, fadeEnd;    // equal when no fade runs
    uint32_t windStart, windEnd;
    D3Vector cameraAngles;
    D3Vector cameraPosition;
};

struct D3SnowInfo {
    int32_t count;
    int32_t capacity;
    int32_t fadeFrom, fadeTo;
    D3SnowFlake* flakes;
    float windFrom[2];
    float wind[2];
    float windTo[2];
    uint32_t lastTick;
    uint32_t fadeStart, fadeEnd;
    uint32_t windStart, windEnd;
    D3Vector cameraAngles;
    D3Vector cameraPosition;
    float cover;                    // kept for the weather code
    D3TextureEntry* texture;        // "Schneeflocke"
};

// Commands of d3t_SetRainParams and d3t_SetSnowParams, each followed by its int arguments.
enum : int {
    D3T_COUNT = 0,                  // count
    D3T_FADE = 1,                   // count, ticks
    D3T_WIND = 2,                   // wind x, wind z (thousandths), ticks
    D3T_COVER = 3,                  // level (snow only)
};

// The town's effects: each exists only while it rains or snows.
extern D3RainInfo* d3t_RainEffect;
extern D3SnowInfo* d3t_SnowEffect;

D3RainInfo* d3t_CreateRain(int count);
D3SnowInfo* d3t_CreateSnow(int count);
void d3t_DeleteRain(D3RainInfo* rain);
void d3t_DeleteSnow(D3SnowInfo* snow);
// n commands follow, each a kind and its int arguments; an unknown kind takes none.
void d3t_SetRainParams(D3RainInfo* rain, int n, ...);
void d3t_SetSnowParams(D3SnowInfo* snow, int n, ...);
// Step and draw, once per frame after the scene.
void d3t_UpdateRain(D3RainInfo* rain);
void d3t_UpdateSnow(D3SnowInfo* snow);

void d3t_Open();
void d3t_Close();
void d3t_CreateBuffers();
void d3t_ReleaseBuffers();
// The two buffers, null when not created.
D8VertexBuffer* d3t_RainBuffer();
D8VertexBuffer* d3t_SnowBuffer();
