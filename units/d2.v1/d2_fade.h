// Fades: a texture laid over a screen rectangle with a rising or falling
// alpha, counted in time-base events. Fades are named by handles (slot and
// generation), so a fade that removed itself is simply no longer found.
#pragma once
#include <cstdint>

struct D3TextureEntry;
struct GfxSurface;

enum : uint32_t { FADE_IN = 1, FADE_OUT = 2, FADE_DONE = 4, FADE_REMOVE = 8 };
constexpr int D2_FADES = 32;

typedef int32_t D2Fade; // 0: none

struct FadeInfo {
    uint32_t flags;
    int32_t x, y, width, height;
    int32_t duration;
    uint32_t start, lastStep;
    D3TextureEntry* texture;
    float alpha;           // alpha of the last step
};

D2Fade d2_AddFade(int32_t x, int32_t y, int32_t w, int32_t h, const char* texture, int32_t duration, uint32_t flags);
void d2_RemoveFade(D2Fade fade);
void d2_StepFade(D2Fade fade, GfxSurface* screen);
void d2_UpdateFades();
void d2_RemoveAllFades();
void d2_ExpireFades();
// The record behind a handle, null once the fade is gone.
const FadeInfo* d2_GetFade(D2Fade fade);
int d2_CountFades();
