// Digital outputs: a validating layer over the sound library that keeps, per output, which
// sample handles and streams were made on it. Results: 0 success, -1 failure; every call is -1
// while the library is not started.
#pragma once

#include "platform/sound_library.h"

#include <cstddef>
#include <cstdint>

constexpr unsigned SFX_REACQUIRE_MSG = 2023;
constexpr int SFX_MAX_OUTPUTS = 16;

struct SfxWaveFormat {
    uint16_t tag;  // 1 = PCM
    uint16_t channels;
    uint32_t rate;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits;
};

struct SfxOutput {
    SlOutput* driver;
    SfxWaveFormat format;
    int32_t used;   // samples plus streams allocated on it
    int32_t slots;  // handle slots, copied when opened
};

// Posts a window message (the window procedure answers SFX_REACQUIRE_MSG with
// sfx_ReacquireOutput(output, window, message)).
using SfxPostMessage = void (*)(void* window, unsigned message, void* output, long param);
void sfx_SetMessagePoster(SfxPostMessage post);

int sfx_Startup();
int sfx_Shutdown();
bool sfx_IsStarted();
int sfx_OpenDigOutput(SfxOutput** out, int channels, int bits, int rate);
int sfx_CloseDigOutput(SfxOutput* out);
int sfx_CloseAllOutputs();
int sfx_SetMasterVolume(SfxOutput* out, int volume);
int sfx_ReleaseOutput(SfxOutput* out);
int sfx_ReleaseAll();
void sfx_ReacquireOutput(SfxOutput* out, void* window, unsigned message);
void sfx_ReacquireAll(void* window, unsigned message);
int sfx_GetChannelCount(int* count);
int sfx_SetChannelCount(int count);
int sfx_CountOutputs();

int sfx_AllocSample(SfxOutput* out, SlSample** sample);
int sfx_ReleaseSample(SlSample* s);
int sfx_ReleaseOutputSamples(SfxOutput* out);
int sfx_ReleaseAllSamples();
int sfx_OpenStream(SfxOutput* out, const char* path, SlStream** stream);
int sfx_CloseStream(SlStream* s);
int sfx_CloseOutputStreams(SfxOutput* out);
int sfx_CloseAllStreams();

// A RIFF image of size bytes: its header's size is believed only as far as the bytes go.
int sfx_SetSampleFile(SlSample* s, const void* wav_image, size_t size);
int sfx_SetNamedSampleFile(SlSample* s, const char* type_name, const void* data, uint32_t size);
int sfx_SetSampleType(SlSample* s, int format, int flags);
int sfx_InitSample(SlSample* s);
int sfx_StartSample(SlSample* s);
int sfx_StopSample(SlSample* s);
int sfx_ResumeSample(SlSample* s);
int sfx_EndSample(SlSample* s);
int sfx_SetSampleRate(SlSample* s, int rate);
int sfx_GetSampleRate(SlSample* s, int* rate);
int sfx_SetSampleVolume(SlSample* s, int volume);
int sfx_GetSampleVolume(SlSample* s, int* volume);
int sfx_SetSamplePan(SlSample* s, int pan);
int sfx_GetSamplePan(SlSample* s, int* pan);
int sfx_SetSampleLoopCount(SlSample* s, int loops);
int sfx_GetSampleLoopCount(SlSample* s, int* loops);
int sfx_SampleStatus(SlSample* s);
int sfx_GetSampleMsPosition(SlSample* s, int* total_ms);
int sfx_GetSamplePosition(SlSample* s, int* position);
int sfx_SetSampleMsPosition(SlSample* s, int ms);
int sfx_RegisterEOSCallback(SlSample* s, SlSampleCallback cb);
int sfx_ActiveSampleCount(SfxOutput* out, int* count);

int sfx_StartStream(SlStream* s);
int sfx_PauseStream(SlStream* s, int pause);
int sfx_SetStreamRate(SlStream* s, int rate);
int sfx_GetStreamRate(SlStream* s, int* rate);
int sfx_SetStreamVolume(SlStream* s, int volume);
int sfx_GetStreamVolume(SlStream* s, int* volume);
int sfx_SetStreamPan(SlStream* s, int pan);
int sfx_GetStreamPan(SlStream* s, int* pan);
int sfx_SetStreamLoopCount(SlStream* s, int loops);
int sfx_GetStreamLoopCount(SlStream* s, int* loops);
int sfx_SetStreamMsPosition(SlStream* s, int ms);
int sfx_GetStreamPosition(SlStream* s, int* ms);
int sfx_GetStreamLength(SlStream* s, int* ms);
int sfx_StreamStatus(SlStream* s);
int sfx_RegisterStreamCallback(SlStream* s, SlStreamCallback cb);
