// Digital outputs and the handle slots recorded on each.
#include "sound/sfx_output.h"

#include "platform/bytes.h"
#include "base/memory.h"
#include "platform/paths.h"
#include "sound/snd_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool g_started = false;
bool g_hook_registered = false;
// Number of slots for outputs opened from now on. While it is 0, the first output to open takes
// the library's handle preference instead.
int32_t g_slot_count = 0;
// The three tables share one index: entry o holds an output, its sample slots and its stream
// slots. A null output means a free index, and a null handle means a free slot.
SfxOutput* g_outputs[SFX_MAX_OUTPUTS];
SlSample** g_samples[SFX_MAX_OUTPUTS];
SlStream** g_streams[SFX_MAX_OUTPUTS];
SfxPostMessage g_post = nullptr;

// Runs at process exit, for a program that ends without sfx_Shutdown. The check keeps the library
// from being shut down twice.
void exitHook()
{
    if (sl_IsStarted())
        sl_Shutdown();
}

int sfx_FreeOutputSlot()
{
    for (int i = 0; i < SFX_MAX_OUTPUTS; ++i)
        if (!g_outputs[i])
            return i;
    return -1;
}

// Compares addresses without reading through out, so a pointer missing from the table is turned
// down before the callers use its fields.
int sfx_FindOutput(const SfxOutput* out)
{
    if (!out)
        return -1;
    for (int i = 0; i < SFX_MAX_OUTPUTS; ++i)
        if (g_outputs[i] == out)
            return i;
    return -1;
}

// Samples and streams have separate tables but share one allowance, used. With 4 slots, 3 samples
// and 1 stream bring used to 4, and another stream is refused although its table still has 3 null
// entries.
template <class T>
int freeSlot(int o, T** slots)
{
    SfxOutput* out = g_outputs[o];
    if (out->slots == 0 || out->used >= out->slots)
        return -1;
    for (int i = 0; i < out->slots; ++i)
        if (!slots[i])
            return i;
    return -1;
}

int sfx_FreeSampleSlot(int o) { return freeSlot(o, g_samples[o]); }
int sfx_FreeStreamSlot(int o) { return freeSlot(o, g_streams[o]); }

// Output index and slot of a recorded handle, searching the outputs in table order.
template <class T>
bool findHandle(const T* h, T** const* tables, int* out_index, int* slot)
{
    // Empty slots hold null, so a null handle would otherwise match the first free slot.
    if (!h)
        return false;
    for (int o = 0; o < SFX_MAX_OUTPUTS; ++o) {
        if (!g_outputs[o])
            continue;
        for (int i = 0; i < g_outputs[o]->slots; ++i) {
            if (tables[o][i] == h) {
                *out_index = o;
                *slot = i;
                return true;
            }
        }
    }
    return false;
}

// Gate of the sample operations below: the handle must stand in some output's table, so a released
// one is refused without reaching the library. The position found is not needed and is dropped.
bool knownSample(const SlSample* s)
{
    int o, i;
    return g_started && findHandle(s, g_samples, &o, &i);
}

bool knownStream(const SlStream* s)
{
    int o, i;
    return g_started && findHandle(s, g_streams, &o, &i);
}

}  // namespace

int sfx_FindSampleSlot(const SlSample* s)
{
    int o, i;
    return findHandle(s, g_samples, &o, &i) ? i : -1;
}

int sfx_FindSampleOutput(const SlSample* s)
{
    int o, i;
    return findHandle(s, g_samples, &o, &i) ? o : -1;
}

int sfx_FindStreamSlot(const SlStream* s)
{
    int o, i;
    return findHandle(s, g_streams, &o, &i) ? i : -1;
}

int sfx_FindStreamOutput(const SlStream* s)
{
    int o, i;
    return findHandle(s, g_streams, &o, &i) ? o : -1;
}

void sfx_SetMessagePoster(SfxPostMessage post) { g_post = post; }

bool sfx_IsStarted() { return g_started; }

int sfx_Startup()
{
    if (g_started)
        return -1;
    // atexit keeps every registration, so a second start after a shutdown must not add the hook
    // again.
    if (!g_hook_registered) {
        std::atexit(exitHook);
        g_hook_registered = true;
    }
    sl_Startup();
    (void)sl_LastError();
    g_started = true;
    return 0;
}

int sfx_Shutdown()
{
    if (!g_started)
        return -1;
    // Handles go before their outputs, and the outputs before the library. g_started stays true
    // until the end because each of these three calls refuses to work without it.
    sfx_CloseAllStreams();
    sfx_ReleaseAllSamples();
    sfx_CloseAllOutputs();
    sl_Shutdown();
    g_started = false;
    return 0;
}

int sfx_OpenDigOutput(SfxOutput** out, int channels, int bits, int rate)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!g_started)
        return -1;
    int slot = sfx_FreeOutputSlot();
    if (slot < 0)
        return -1;
    SfxOutput* rec = static_cast<SfxOutput*>(m_alloc_debug(sizeof(SfxOutput), "sfx_OpenDigOutput"));
    if (!rec)
        return -1;
    rec->format.tag = 1;
    rec->format.channels = static_cast<uint16_t>(channels);
    rec->format.rate = static_cast<uint32_t>(rate);
    // For 2 channels of 16 bits at 22050, a block is 2 * (16 / 8) = 4 bytes and a second is 88200
    // bytes.
    rec->format.block_align = static_cast<uint16_t>(channels * (bits / 8));
    rec->format.bytes_per_second = static_cast<uint32_t>(channels * (bits / 8) * rate);
    rec->format.bits = static_cast<uint16_t>(bits);
    if (sl_OpenOutput(&rec->driver, channels, bits, rate) != 0) {
        m_free(rec);
        return -1;
    }
    g_outputs[slot] = rec;
    // The new record is already in the table, so a count of 1 means it is the only output, and
    // sfx_SetChannelCount still accepts a change at that count. A nonzero number set earlier is
    // kept.
    if (sfx_CountOutputs() == 1 && g_slot_count == 0)
        sfx_SetChannelCount(static_cast<int>(sl_GetPreference(SL_PREF_HANDLES)));
    size_t n = static_cast<size_t>(g_slot_count > 0 ? g_slot_count : 0);
    // The extra byte keeps the request above zero when n is 0. freeSlot reads null as free and
    // nothing here clears the tables, so they rely on m_alloc_debug giving zero-filled memory.
    g_samples[slot] =
        static_cast<SlSample**>(m_alloc_debug(n * sizeof(SlSample*) + 1, "sfx_OpenDigOutput"));
    g_streams[slot] =
        static_cast<SlStream**>(m_alloc_debug(n * sizeof(SlStream*) + 1, "sfx_OpenDigOutput"));
    if (!g_samples[slot] || !g_streams[slot]) {
        m_free(g_samples[slot]);
        m_free(g_streams[slot]);
        g_samples[slot] = nullptr;
        g_streams[slot] = nullptr;
        g_outputs[slot] = nullptr;
        sl_CloseOutput(rec->driver);
        m_free(rec);
        return -1;
    }
    rec->used = 0;
    // Fixed here to match the length of both tables. The loops over this output's slots are
    // bounded by it and not by g_slot_count, which may change later.
    rec->slots = static_cast<int32_t>(n);
    *out = rec;
    return 0;
}

int sfx_CloseDigOutput(SfxOutput* out)
{
    if (!g_started)
        return -1;
    int o = sfx_FindOutput(out);
    if (o < 0)
        return -1;
    // Give the library back what was made on this output before its tables go.
    sfx_CloseOutputStreams(out);
    sfx_ReleaseOutputSamples(out);
    sl_CloseOutput(out->driver);
    m_free(g_samples[o]);
    m_free(g_streams[o]);
    g_samples[o] = nullptr;
    g_streams[o] = nullptr;
    g_outputs[o] = nullptr;
    m_free(out);
    return 0;
}

int sfx_CloseAllOutputs()
{
    if (!g_started)
        return -1;
    int rc = 0;
    for (int i = 0; i < SFX_MAX_OUTPUTS; ++i)
        if (g_outputs[i] && sfx_CloseDigOutput(g_outputs[i]) != 0)
            rc = -1;
    return rc;
}

// A volume outside 0 to 127 is refused and not clamped: 128 gives -1 and the library is not
// called.
int sfx_SetMasterVolume(SfxOutput* out, int volume)
{
    if (!g_started || sfx_FindOutput(out) < 0 || volume < 0 || volume > 127)
        return -1;
    sl_SetMasterVolume(out->driver, volume);
    return 0;
}

// The library answers nonzero for success, which becomes 0 here. The output and its handles stay
// recorded.
int sfx_ReleaseOutput(SfxOutput* out)
{
    if (!g_started || sfx_FindOutput(out) < 0)
        return -1;
    return sl_ReleaseDevice(out->driver) ? 0 : -1;
}

int sfx_ReleaseAll()
{
    if (!g_started)
        return -1;
    int rc = 0;
    for (SfxOutput* o : g_outputs)
        if (o && sfx_ReleaseOutput(o) != 0)
            rc = -1;
    return rc;
}

// When the library cannot take the device back, the same message is posted again with out as its
// parameter, so the window procedure calls here for another try. An output closed in the meantime
// is no longer in the table, which ends the cycle. Without a poster there is only the one try.
void sfx_ReacquireOutput(SfxOutput* out, void* window, unsigned message)
{
    if (!g_started || sfx_FindOutput(out) < 0 || message < 1024)
        return;
    if (!sl_ReacquireDevice(out->driver) && g_post)
        g_post(window, message, out, 0);
}

void sfx_ReacquireAll(void* window, unsigned message)
{
    if (!g_started)
        return;
    for (SfxOutput* o : g_outputs)
        if (o)
            sfx_ReacquireOutput(o, window, message);
}

// Fails while no output is open and no count has been set, since the number is still undecided
// then. With an output open, 0 is a valid answer.
int sfx_GetChannelCount(int* count)
{
    if (!g_started || !count)
        return -1;
    if (sfx_CountOutputs() == 0 && g_slot_count == 0)
        return -1;
    *count = g_slot_count;
    return 0;
}

// Allowed with one output open, but that output keeps the slots it was opened with. With two or
// more open the call is refused.
int sfx_SetChannelCount(int count)
{
    if (!g_started || sfx_CountOutputs() > 1 || count < 0)
        return -1;
    g_slot_count = count;
    sl_SetPreference(SL_PREF_HANDLES, count);
    return 0;
}

int sfx_CountOutputs()
{
    int n = 0;
    for (SfxOutput* o : g_outputs)
        n += o != nullptr;
    return n;
}

int sfx_AllocSample(SfxOutput* out, SlSample** sample)
{
    if (sample)
        *sample = nullptr;
    if (!g_started || !sample)
        return -1;
    int o = sfx_FindOutput(out);
    if (o < 0)
        return -1;
    // A slot is found before the library is asked, so a full output never leaves a library handle
    // with nowhere to record it.
    int slot = sfx_FreeSampleSlot(o);
    if (slot < 0)
        return -1;
    SlSample* s = sl_AllocSample(out->driver);
    if (!s)
        return -1;
    g_samples[o][slot] = s;
    out->used++;
    *sample = s;
    return 0;
}

// The handle is looked up over all outputs, so the caller need not name one. Lowering used makes
// room for either a sample or a stream.
int sfx_ReleaseSample(SlSample* s)
{
    int o, i;
    if (!g_started || !findHandle(s, g_samples, &o, &i))
        return -1;
    sl_ReleaseSample(s);
    g_samples[o][i] = nullptr;
    g_outputs[o]->used--;
    return 0;
}

int sfx_ReleaseOutputSamples(SfxOutput* out)
{
    int o = sfx_FindOutput(out);
    if (!g_started || o < 0)
        return -1;
    int rc = 0;
    // Each release clears its slot and lowers used, so the loop is bounded by slots, which does
    // not change.
    for (int i = 0; i < out->slots; ++i)
        if (g_samples[o][i] && sfx_ReleaseSample(g_samples[o][i]) != 0)
            rc = -1;
    return rc;
}

int sfx_ReleaseAllSamples()
{
    if (!g_started)
        return -1;
    int rc = 0;
    for (SfxOutput* o : g_outputs)
        if (o && sfx_ReleaseOutputSamples(o) != 0)
            rc = -1;
    return rc;
}

int sfx_OpenStream(SfxOutput* out, const char* path, SlStream** stream)
{
    if (stream)
        *stream = nullptr;
    if (!g_started || !stream || !path)
        return -1;
    int o = sfx_FindOutput(out);
    if (o < 0)
        return -1;
    int slot = sfx_FreeStreamSlot(o);
    if (slot < 0)
        return -1;
    SlStream* s = sl_OpenStream(out->driver, path_Resolve(path).c_str());
    if (!s) {
        (void)sl_LastError();
        return -1;
    }
    g_streams[o][slot] = s;
    out->used++;
    *stream = s;
    return 0;
}

int sfx_CloseStream(SlStream* s)
{
    int o, i;
    if (!g_started || !findHandle(s, g_streams, &o, &i))
        return -1;
    sl_CloseStream(s);
    g_outputs[o]->used--;
    g_streams[o][i] = nullptr;
    return 0;
}

int sfx_CloseOutputStreams(SfxOutput* out)
{
    int o = sfx_FindOutput(out);
    if (!g_started || o < 0)
        return -1;
    int rc = 0;
    for (int i = 0; i < out->slots; ++i)
        if (g_streams[o][i] && sfx_CloseStream(g_streams[o][i]) != 0)
            rc = -1;
    return rc;
}

int sfx_CloseAllStreams()
{
    if (!g_started)
        return -1;
    int rc = 0;
    for (SfxOutput* o : g_outputs)
        if (o && sfx_CloseOutputStreams(o) != 0)
            rc = -1;
    return rc;
}

// ---- sample operations ----

int sfx_SetSampleFile(SlSample* s, const void* wav_image, size_t size)
{
    if (!knownSample(s) || !wav_image)
        return -1;
    const unsigned char* b = static_cast<const unsigned char*>(wav_image);
    // The first 12 bytes hold the RIFF tag, the size and the form type, so the size read below
    // stays inside the image.
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0) {
        (void)sl_LastError();
        return -1;
    }
    // The RIFF size field leaves out the 8 bytes of the tag and itself. A field of 1000 in a
    // 2000-byte image passes on 1008 bytes, and in a 600-byte image 600. The sum is 64-bit because
    // 0xFFFFFFFF plus 8 would wrap to 7 in 32 bits.
    uint64_t riff = uint64_t(by_GetU32(b + 4)) + 8u;
    if (sl_SetSampleFile(s, wav_image, static_cast<size_t>(std::min<uint64_t>(riff, size)), ".wav"))
        return 0;
    (void)sl_LastError();
    return -1;
}

int sfx_SetNamedSampleFile(SlSample* s, const char* type_name, const void* data, uint32_t size)
{
    if (!knownSample(s))
        return -1;
    return sl_SetSampleFile(s, data, size, type_name) ? 0 : -1;
}

// Each use makes one function that checks the handle and forwards it. Nothing is read back from
// the library, so 0 means only that the handle was known and the call was made.
#define SFX_SAMPLE_OP(name, call)   \
    int name(SlSample* s)           \
    {                               \
        if (!knownSample(s))        \
            return -1;              \
        call(s);                    \
        return 0;                   \
    }

SFX_SAMPLE_OP(sfx_InitSample, sl_InitSample)
SFX_SAMPLE_OP(sfx_StartSample, sl_StartSample)
SFX_SAMPLE_OP(sfx_StopSample, sl_StopSample)
SFX_SAMPLE_OP(sfx_ResumeSample, sl_ResumeSample)
SFX_SAMPLE_OP(sfx_EndSample, sl_EndSample)

#define SFX_SAMPLE_SET_GET(setter, getter, sl_set, sl_get) \
    int setter(SlSample* s, int value)                     \
    {                                                      \
        if (!knownSample(s))                               \
            return -1;                                     \
        sl_set(s, value);                                  \
        return 0;                                          \
    }                                                      \
    int getter(SlSample* s, int* value)                    \
    {                                                      \
        if (!knownSample(s) || !value)                     \
            return -1;                                     \
        *value = sl_get(s);                                \
        return 0;                                          \
    }

SFX_SAMPLE_SET_GET(sfx_SetSampleRate, sfx_GetSampleRate, sl_SetSampleRate, sl_SampleRate)
SFX_SAMPLE_SET_GET(sfx_SetSampleVolume, sfx_GetSampleVolume, sl_SetSampleVolume, sl_SampleVolume)
SFX_SAMPLE_SET_GET(sfx_SetSamplePan, sfx_GetSamplePan, sl_SetSamplePan, sl_SamplePan)
SFX_SAMPLE_SET_GET(sfx_SetSampleLoopCount, sfx_GetSampleLoopCount, sl_SetSampleLoopCount,
                   sl_SampleLoopCount)

int sfx_SetSampleType(SlSample* s, int format, int flags)
{
    if (!knownSample(s))
        return -1;
    sl_SetSampleType(s, format, flags);
    return 0;
}

int sfx_SampleStatus(SlSample* s)
{
    if (!knownSample(s))
        return -1;
    return sl_SampleStatus(s);
}

// Asks the library for the total time and passes null for the other one, so the current position
// is not fetched.
int sfx_GetSampleMsPosition(SlSample* s, int* total_ms)
{
    if (!knownSample(s) || !total_ms)
        return -1;
    sl_SampleMsPosition(s, total_ms, nullptr);
    return 0;
}

int sfx_GetSamplePosition(SlSample* s, int* position)
{
    if (!knownSample(s) || !position)
        return -1;
    *position = sl_SamplePosition(s);
    return 0;
}

int sfx_SetSampleMsPosition(SlSample* s, int ms)
{
    if (!knownSample(s))
        return -1;
    sl_SetSampleMsPosition(s, ms);
    return 0;
}

int sfx_RegisterEOSCallback(SlSample* s, SlSampleCallback cb)
{
    if (!knownSample(s))
        return -1;
    sl_SetSampleEndCallback(s, cb);
    return 0;
}

// The count is the library's own and differs from out->used, which covers all allocated samples
// and streams, active or not.
int sfx_ActiveSampleCount(SfxOutput* out, int* count)
{
    if (!g_started || sfx_FindOutput(out) < 0 || !count)
        return -1;
    *count = sl_ActiveSampleCount(out->driver);
    return 0;
}

// ---- stream operations ----

int sfx_StartStream(SlStream* s)
{
    if (!knownStream(s))
        return -1;
    sl_StartStream(s);
    return 0;
}

int sfx_PauseStream(SlStream* s, int pause)
{
    if (!knownStream(s))
        return -1;
    sl_PauseStream(s, pause);
    return 0;
}

// The stream counterpart of the sample pairs above. Setters pass value on without a range check,
// and getters write to *value only for a known stream.
#define SFX_STREAM_SET_GET(setter, getter, sl_set, sl_get) \
    int setter(SlStream* s, int value)                     \
    {                                                      \
        if (!knownStream(s))                               \
            return -1;                                     \
        sl_set(s, value);                                  \
        return 0;                                          \
    }                                                      \
    int getter(SlStream* s, int* value)                    \
    {                                                      \
        if (!knownStream(s) || !value)                     \
            return -1;                                     \
        *value = sl_get(s);                                \
        return 0;                                          \
    }

SFX_STREAM_SET_GET(sfx_SetStreamRate, sfx_GetStreamRate, sl_SetStreamRate, sl_StreamRate)
SFX_STREAM_SET_GET(sfx_SetStreamVolume, sfx_GetStreamVolume, sl_SetStreamVolume, sl_StreamVolume)
SFX_STREAM_SET_GET(sfx_SetStreamPan, sfx_GetStreamPan, sl_SetStreamPan, sl_StreamPan)
SFX_STREAM_SET_GET(sfx_SetStreamLoopCount, sfx_GetStreamLoopCount, sl_SetStreamLoopCount,
                   sl_StreamLoopCount)

int sfx_SetStreamMsPosition(SlStream* s, int ms)
{
    if (!knownStream(s))
        return -1;
    sl_SetStreamMsPosition(s, ms);
    return 0;
}

// The library gives total and current time through two pointers, with null for the one not wanted.
// This call asks for the second, sfx_GetStreamLength for the first.
int sfx_GetStreamPosition(SlStream* s, int* ms)
{
    if (!knownStream(s) || !ms)
        return -1;
    sl_StreamMsPosition(s, nullptr, ms);
    return 0;
}

int sfx_GetStreamLength(SlStream* s, int* ms)
{
    if (!knownStream(s) || !ms)
        return -1;
    sl_StreamMsPosition(s, ms, nullptr);
    return 0;
}

int sfx_StreamStatus(SlStream* s)
{
    if (!knownStream(s))
        return -1;
    return sl_StreamStatus(s);
}

int sfx_RegisterStreamCallback(SlStream* s, SlStreamCallback cb)
{
    if (!knownStream(s))
        return -1;
    sl_SetStreamEndCallback(s, cb);
    return 0;
}
