// Our sound library: outputs, sample handles and file streams over one software mixer.
// The mixer makes 16-bit stereo; each handle has a volume 0..127, a pan 0..127 (63 middle),
// a playback rate, a loop count (0 = endless) and an end callback. Sound files (WAV, MP3)
// are decoded with libsndfile: samples from memory, streams from files.
//
// The mixer runs on a clock it is given: normally the SDL audio device pulls blocks from it;
// with the preference SL_PREF_MANUAL_CLOCK set before the first output opens no device is
// opened and the caller advances the clock with sl_Advance or sl_Mix.
#pragma once

#include <cstddef>
#include <cstdint>

struct SlOutput;
struct SlSample;
struct SlStream;

// Status values of samples and streams.
enum : int {
    SL_STATUS_FREE = 1,     // nothing attached
    SL_STATUS_DONE = 2,     // attached and ready, or played to its end
    SL_STATUS_PLAYING = 4,
    SL_STATUS_STOPPED = 8,  // paused, can be resumed
    SL_STATUS_HELD = 16     // playing while its output's device is given back
};

// Preferences.
enum : int {
    SL_PREF_HANDLES = 1,       // handle slots per output (default 64)
    SL_PREF_MANUAL_CLOCK = 2   // 1: no device, the caller drives the mixer
};

using SlSampleCallback = void (*)(SlSample*);
using SlStreamCallback = void (*)(SlStream*);

// Library.
int sl_Startup();                 // 1 on success
void sl_Shutdown();               // closes every output, stream and sample
bool sl_IsStarted();
const char* sl_LastError();
long sl_GetPreference(int pref);
long sl_SetPreference(int pref, long value);  // returns the previous value

// Outputs. The first open output fixes the mixing rate.
int sl_OpenOutput(SlOutput** out, int channels, int bits, int rate);  // 0 on success
void sl_CloseOutput(SlOutput* out);
void sl_SetMasterVolume(SlOutput* out, int volume);
int sl_MasterVolume(SlOutput* out);
int sl_ReleaseDevice(SlOutput* out);    // 1 on success; the output stays silent until reacquired
int sl_ReacquireDevice(SlOutput* out);  // 1 on success
int sl_ActiveSampleCount(SlOutput* out);

// Clock. Each call mixes every open output; sl_Mix writes interleaved stereo frames.
int sl_MixRate();
void sl_Mix(int16_t* dst, int frames);
void sl_Advance(int ms);
uint64_t sl_MixedFrames();

// Samples.
SlSample* sl_AllocSample(SlOutput* out);
void sl_ReleaseSample(SlSample* s);
void sl_InitSample(SlSample* s);
int sl_SetSampleFile(SlSample* s, const void* data, size_t size, const char* type_name);  // 1 ok
void sl_SetSampleType(SlSample* s, int format, int flags);
void sl_StartSample(SlSample* s);
void sl_StopSample(SlSample* s);
void sl_ResumeSample(SlSample* s);
void sl_EndSample(SlSample* s);
void sl_SetSampleRate(SlSample* s, int rate);
int sl_SampleRate(SlSample* s);
void sl_SetSampleVolume(SlSample* s, int volume);
int sl_SampleVolume(SlSample* s);
void sl_SetSamplePan(SlSample* s, int pan);
int sl_SamplePan(SlSample* s);
void sl_SetSampleLoopCount(SlSample* s, int loops);
int sl_SampleLoopCount(SlSample* s);
int sl_SampleStatus(SlSample* s);
void sl_SampleMsPosition(SlSample* s, int* total_ms, int* current_ms);
int sl_SamplePosition(SlSample* s);  // in source frames
void sl_SetSampleMsPosition(SlSample* s, int ms);
SlSampleCallback sl_SetSampleEndCallback(SlSample* s, SlSampleCallback cb);

// Streams from sound files.
SlStream* sl_OpenStream(SlOutput* out, const char* path);
void sl_CloseStream(SlStream* s);
void sl_StartStream(SlStream* s);
void sl_PauseStream(SlStream* s, int pause);
void sl_SetStreamRate(SlStream* s, int rate);
int sl_StreamRate(SlStream* s);
void sl_SetStreamVolume(SlStream* s, int volume);
int sl_StreamVolume(SlStream* s);
void sl_SetStreamPan(SlStream* s, int pan);
int sl_StreamPan(SlStream* s);
void sl_SetStreamLoopCount(SlStream* s, int loops);
int sl_StreamLoopCount(SlStream* s);
void sl_SetStreamMsPosition(SlStream* s, int ms);
void sl_StreamMsPosition(SlStream* s, int* total_ms, int* current_ms);
int sl_StreamStatus(SlStream* s);
SlStreamCallback sl_SetStreamEndCallback(SlStream* s, SlStreamCallback cb);
