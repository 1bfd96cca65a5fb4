// Music and long ambient loops streamed from files in the music folder, on two outputs (music
// and ambience). A worker thread steps fades and track changes at most every 50 ms; every call
// and the step share one re-entrant lock.
#pragma once

#include <cstdint>

struct SlStream;
struct SfxOutput;

struct hTrack {
    char name[256];  // relative to the music folder
    SlStream* stream;
    uint8_t playing;
    uint8_t queued;
    uint8_t bAmbient;
    int32_t length;    // ms, 0 until first opened
    int32_t position;  // ms, also the resume position
    int32_t fade_start;
    int32_t fade;  // 0 none, 1 in, 2 out
    int32_t target;
    int32_t volume;
    int32_t fade_base;
    hTrack* next;
};

constexpr int MSX_TRACKS = 10;

int msx_Init(int channels, int bits, int rate);
void msx_SetPath(const char* folder);
void msx_Exit();
hTrack* msx_PlayTrack(const char* name, int loop);
int msx_StartTrack(hTrack* track, int loop);
void msx_StopTrack(hTrack* track, int fade);
void msx_StopTrackByName(const char* name, int fade);
int msx_IsTrackPlaying(hTrack* track);
void msx_SetTrackVolume(hTrack* track, int volume);
void msx_SetTrackVolumeByName(const char* name, int volume);
hTrack* msx_PlayAmbient(const char* name, int volume);
void msx_StopAmbient(hTrack* track);
void msx_SetMasterVolume(int volume);
void msx_SetAmbientVolume(int volume);
void msx_SetFade(float factor, uint32_t time);
void msx_SetFadeTime(int ms);
void msx_Update();

// Lookups for the game's music choice and for tests.
hTrack* msx_FindTrack(const char* name);
// A copy of a track record taken under the lock (the dummy track too); 0 for null.
int msx_GetTrackInfo(const hTrack* track, hTrack* out);
SfxOutput* msx_MusicOutput();
SfxOutput* msx_AmbientOutput();
float msx_GetFadeFactor();
uint64_t msx_StepCount();  // steps the thread has run
