// The software mixer behind the sound library, and its SDL audio device.
#include "platform/sound_library.h"

#include "platform/sound_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxOutputs = 32;
constexpr int kStreamChunk = 4096;  // frames decoded at a time

// One playing voice: a position in 32.32 source frames and its settings.
struct Voice {
    int status = SL_STATUS_FREE;
    int rate = 0;
    int volume = 127;
    int pan = 63;
    // 0 plays without end; otherwise loops_left counts down from this at each end of the data.
    int loops = 1;
    int loops_left = 1;
    // The high 32 bits are the frame index, the low 32 bits the fraction: 1.5 frames is
    // 0x180000000.
    uint64_t pos = 0;
};

}  // namespace

// The mixer and the decoding thread both work on pcm, each under g_lock. Every new file gets a new
// job number, by which a late decoding thread sees that its frames are no longer wanted.
struct SlSample {
    SlOutput* out = nullptr;
    Voice v;
    SlPcm pcm;                  // the frames decoded so far
    uint64_t job = 0;           // the file being decoded into pcm (0 none)
    bool decoding = false;      // the decoding thread still appends to pcm
    int64_t total = 0;          // frames of the whole file, as far as known
    int type_format = 0;
    int type_flags = 0;
    SlSampleCallback cb = nullptr;
};

struct SlStream {
    SlOutput* out = nullptr;
    Voice v;
    SlFileReader* file = nullptr;
    int channels = 0;
    int src_rate = 0;
    int64_t frames = 0;          // as the file tells; 0 when unknown
    std::vector<int16_t> chunk;  // decoded frames from chunk_start
    int64_t chunk_start = 0;
    int chunk_frames = 0;
    int64_t end_frame = -1;      // first frame past the end, once seen
    SlStreamCallback cb = nullptr;
};

// Owns its samples and streams. The format fields are just recorded: mixing is 16-bit stereo at
// g_mix_rate for every output.
struct SlOutput {
    int channels = 2;
    int bits = 16;
    int rate = 44100;
    int master = 127;
    bool released = false;
    std::vector<SlSample*> samples;
    std::vector<SlStream*> streams;
};

namespace {

// Recursive because end callbacks run while the mixer holds it and may call back into the library.
std::recursive_mutex g_lock;
bool g_started = false;
std::string g_error;
long g_pref_handles = 64;
long g_pref_manual = 0;
std::vector<SlOutput*> g_outputs;
int g_mix_rate = 0;
uint64_t g_mixed = 0;
SDL_AudioDeviceID g_device = 0;
std::vector<int32_t> g_acc;
std::vector<int16_t> g_scratch;

using Lock = std::lock_guard<std::recursive_mutex>;

uint64_t stepFor(int rate)
{
    // Without a usable rate the step is one whole frame. 22050 Hz into a 44100 Hz mix gives
    // 0x80000000, half a source frame per output frame.
    if (g_mix_rate <= 0 || rate <= 0)
        return uint64_t(1) << 32;
    return (static_cast<uint64_t>(rate) << 32) / static_cast<uint64_t>(g_mix_rate);
}

// Gains in 1/4096 for the left and right channel.
void gains(const SlOutput* o, const Voice& v, int* gl, int* gr)
{
    int64_t base = int64_t(v.volume) * o->master * 4096 / (127 * 127);
    // Full volumes give a base of 4096. Pan 63 yields 64/64 and 63/63, both sides full; pan 0
    // silences the right and pan 127 the left, while the other side stays full.
    int left = std::min(64, 127 - v.pan);
    int right = std::min(63, v.pan);
    *gl = static_cast<int>(base * left / 64);
    *gr = static_cast<int>(base * right / 63);
}

// Called at the end of the data: true to go on from the start.
bool wrapLoop(Voice& v)
{
    if (v.loops == 0)
        return true;
    // With two loops the first end leaves 1 and goes on, the second leaves 0 and finishes the
    // voice.
    if (--v.loops_left > 0)
        return true;
    v.status = SL_STATUS_DONE;
    return false;
}

// The point frac/65536 of the way from a to b. The difference of two full-scale
// values times frac does not fit an int: work in 64 bits.
int lerp(int a, int b, int frac)
{
    int64_t v = a + ((int64_t(b - a) * frac) >> 16);
    return static_cast<int>(std::clamp<int64_t>(v, -32768, 32767));
}

// lerp in 32 bits: frac splits into its high and low byte, and the two shifts floor as the
// one shift of the 64-bit product would. The result lies between a and b: no clamp needed.
inline int lerp32(int a, int b, int frac)
{
    // For d = 100 and frac = 0x8080 the parts are 12800 and 50, and 12850 >> 8 gives 50, as
    // 3289600 >> 16 does. The largest difference, 65535, times 255 stays within an int.
    int d = b - a;
    return a + ((d * (frac >> 8) + ((d * (frac & 0xFF)) >> 8)) >> 8);
}

// Mixes m frames from pos on, where every frame and the one after it lie in the data.
template <int Ch>
uint64_t mixRun(const int16_t* d, int32_t* acc, int m, uint64_t pos, uint64_t step, int gl, int gr)
{
    const int second = Ch > 1 ? 1 : 0;
    // Interpolation uses just the upper 16 bits of the fraction, so when these are zero the copy
    // gives the same result, whatever the lower 16 hold.
    if (step == (uint64_t(1) << 32) && (pos & 0xFFFF0000u) == 0) {
        // The output's rate and on a whole frame: a straight copy, which vectorises.
        const int16_t* a = d + static_cast<int64_t>(pos >> 32) * Ch;
        for (int i = 0; i < m; ++i) {
            acc[2 * i] += (a[i * Ch] * gl) >> 12;
            acc[2 * i + 1] += (a[i * Ch + second] * gr) >> 12;
        }
        return pos + uint64_t(m) * step;
    }
    for (int i = 0; i < m; ++i) {
        const int16_t* a = d + static_cast<int64_t>(pos >> 32) * Ch;
        int frac = static_cast<int>((pos >> 16) & 0xFFFF);
        acc[2 * i] += (lerp32(a[0], a[Ch], frac) * gl) >> 12;
        acc[2 * i + 1] += (lerp32(a[second], a[Ch + second], frac) * gr) >> 12;
        pos += step;
    }
    return pos;
}

// Mixes a sample into acc; returns true when it ended in this block.
bool mixSample(SlSample* s, int32_t* acc, int frames)
{
    // n counts what is decoded so far and can grow between blocks, but not within one, since the
    // caller holds g_lock.
    const int64_t n = s->pcm.frames;
    const int ch = s->pcm.channels;
    const int16_t* d = s->pcm.data.data();
    if (n <= 0 && !s->decoding) {
        s->v.status = SL_STATUS_DONE;
        return true;
    }
    int gl, gr;
    gains(s->out, s->v, &gl, &gr);
    const uint64_t step = stepFor(s->v.rate);
    uint64_t pos = s->v.pos;
    const int second = ch > 1 ? 1 : 0;
    for (int i = 0; i < frames;) {
        int64_t ip = static_cast<int64_t>(pos >> 32);
        // A high step over short data may pass its end several times, hence a loop. n is above 0
        // once a wrap is reached, because empty data has returned already.
        while (ip >= n) {
            if (s->decoding) {
                s->v.pos = pos;     // the rest is not decoded yet: wait there
                return false;
            }
            if (!wrapLoop(s->v)) {
                // Parks the voice exactly at the end, so the position reads as the full length.
                s->v.pos = static_cast<uint64_t>(n) << 32;
                return true;
            }
            // Keeps the overshoot: with 100 frames, position 100.5 goes on at 0.5.
            pos -= static_cast<uint64_t>(n) << 32;
            ip = static_cast<int64_t>(pos >> 32);
        }
        if (ip + 1 < n && (ch == 1 || ch == 2)) {
            // The frames before the last one of the data: no checks within the run.
            const uint64_t limit = static_cast<uint64_t>(n - 1) << 32;
            // Rounds up to the number of output frames that start before the last source frame:
            // with 10 frames, position 7.5 and step 0.5, it is 3 (7.5, 8 and 8.5). It is at least
            // 1 here, so the outer loop moves on.
            uint64_t m = step ? (limit - pos + step - 1) / step : uint64_t(frames - i);
            int run = static_cast<int>(std::min<uint64_t>(m, uint64_t(frames - i)));
            pos = ch == 2 ? mixRun<2>(d, acc + 2 * i, run, pos, step, gl, gr)
                          : mixRun<1>(d, acc + 2 * i, run, pos, step, gl, gr);
            i += run;
            continue;
        }
        // The last frame has no follower and is blended with itself. Data with more than two
        // channels takes this path throughout, and its first two channels are heard.
        int64_t ip1 = ip + 1 < n ? ip + 1 : ip;
        int frac = static_cast<int>((pos >> 16) & 0xFFFF);
        const int16_t* a = d + ip * ch;
        const int16_t* b = d + ip1 * ch;
        int l = lerp(a[0], b[0], frac);
        int r = lerp(a[second], b[second], frac);
        acc[2 * i] += (l * gl) >> 12;
        acc[2 * i + 1] += (r * gr) >> 12;
        pos += step;
        ++i;
    }
    s->v.pos = pos;
    return false;
}

// The decoded frame at index ip of a stream, or null past its end.
const int16_t* streamFrame(SlStream* s, int64_t ip)
{
    if (ip >= s->chunk_start && ip < s->chunk_start + s->chunk_frames)
        return s->chunk.data() + (ip - s->chunk_start) * s->channels;
    if (s->end_frame >= 0 && ip >= s->end_frame)
        return nullptr;
    // Reading on directly behind the window needs no seek; a jump, such as a loop or a set
    // position, does.
    if (ip != s->chunk_start + s->chunk_frames && !sl_FileSeek(s->file, ip))
        return nullptr;
    s->chunk_start = ip;
    // Overwrites the window, so a frame pointer returned earlier no longer holds its frame.
    s->chunk_frames = sl_FileRead(s->file, s->chunk.data(), kStreamChunk);
    if (s->chunk_frames <= 0) {
        s->chunk_frames = 0;
        s->end_frame = ip;
        return nullptr;
    }
    return s->chunk.data();
}

// Works like mixSample, but on a window of the file, and returns true when the stream ended in
// this block. The end is noticed by streamFrame giving null.
bool mixStream(SlStream* s, int32_t* acc, int frames)
{
    int gl, gr;
    gains(s->out, s->v, &gl, &gr);
    const uint64_t step = stepFor(s->v.rate);
    const int second = s->channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i) {
        int64_t ip = static_cast<int64_t>(s->v.pos >> 32);
        const int16_t* a = streamFrame(s, ip);
        if (!a) {
            // Past the end: the next loop goes on by what this step overshot it, as a
            // sample's does, so every loop lasts its exact length.
            int64_t end = s->end_frame >= 0 ? s->end_frame : s->frames;
            // With no length known, or one beyond the frame that failed, that frame itself counts
            // as the end.
            if (end <= 0 || end > ip)
                end = ip;
            do {
                // An end of 0 means that not even the first frame can be read; subtracting it
                // would get nowhere.
                if (end == 0 || !wrapLoop(s->v)) {
                    s->v.status = SL_STATUS_DONE;
                    return true;
                }
                s->v.pos -= static_cast<uint64_t>(end) << 32;
                ip = static_cast<int64_t>(s->v.pos >> 32);
            } while (ip >= end);
            a = streamFrame(s, ip);
            if (!a) {
                s->v.status = SL_STATUS_DONE;
                return true;
            }
        }
        int l = a[0], r = a[second];
        // At the window's last frame the value is used as it is: reading the next one would
        // overwrite the window that a points into.
        if (ip + 1 < s->chunk_start + s->chunk_frames) {
            const int16_t* b = a + s->channels;
            int frac = static_cast<int>((s->v.pos >> 16) & 0xFFFF);
            l = lerp(l, b[0], frac);
            r = lerp(r, b[second], frac);
        }
        acc[2 * i] += (l * gl) >> 12;
        acc[2 * i + 1] += (r * gr) >> 12;
        s->v.pos += step;
    }
    return false;
}

// Expects g_lock held. A null dst moves the voices on without output, as sl_Advance needs;
// otherwise dst takes 2 * frames values.
void mixLocked(int16_t* dst, int frames)
{
    if (static_cast<int>(g_acc.size()) < frames * 2)
        g_acc.resize(static_cast<size_t>(frames) * 2);
    std::fill(g_acc.begin(), g_acc.begin() + frames * 2, 0);
    // Callbacks wait until both lists are walked, since one that allocates or releases a voice
    // changes those lists.
    std::vector<SlSample*> ended;
    std::vector<SlStream*> ended_streams;
    for (SlOutput* o : g_outputs) {
        if (o->released)
            continue;
        for (SlSample* s : o->samples)
            if (s->v.status == SL_STATUS_PLAYING && mixSample(s, g_acc.data(), frames) && s->cb)
                ended.push_back(s);
        for (SlStream* s : o->streams)
            if (s->v.status == SL_STATUS_PLAYING && mixStream(s, g_acc.data(), frames) && s->cb)
                ended_streams.push_back(s);
    }
    // Clipping happens once, on the sum: 30000 and 10000 from two voices give 32767.
    if (dst)
        for (int i = 0; i < frames * 2; ++i)
            dst[i] = static_cast<int16_t>(std::clamp(g_acc[i], -32768, 32767));
    g_mixed += static_cast<uint64_t>(frames);
    for (SlSample* s : ended)
        if (s->cb)
            s->cb(s);
    for (SlStream* s : ended_streams)
        if (s->cb)
            s->cb(s);
}

void SDLCALL deviceCallback(void*, Uint8* stream, int len)
{
    Lock l(g_lock);
    mixLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool openDevice(int rate)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = deviceCallback;
    // With no changes allowed (the last 0) SDL converts for the hardware itself, so the callback
    // gets the format asked for.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_device) {
        g_error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

// Must run without g_lock: closing waits for the callback, which takes that lock.
void closeDevice()
{
    SDL_AudioDeviceID dev = g_device;
    g_device = 0;
    if (dev) {
        SDL_CloseAudioDevice(dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// The rate becomes 0 too, so it must be set afterwards.
void resetVoice(Voice& v)
{
    v = Voice{};
    v.status = SL_STATUS_DONE;
}

bool knownOutput(SlOutput* o)
{
    return o && std::find(g_outputs.begin(), g_outputs.end(), o) != g_outputs.end();
}

// ---- the decoding thread: the rest of a long sample, off the caller's thread ----

struct DecodeJob {
    // May point to a sample that is gone; it is followed after awaits has found it in a list,
    // under g_lock.
    SlSample* sample;
    uint64_t id;
    SlMemDecoder* decoder;
    int channels;
};

// A file of up to kSyncSeconds decodes at once; a longer one decodes its first
// kSyncFrames at once and the rest in the thread.
constexpr int64_t kSyncSeconds = 4;
// Four decode chunks, about 0.37 s at 44100 Hz, which the mixer can play while the thread starts.
constexpr int64_t kSyncFrames = 16384;

uint64_t g_nextJob = 0;

// Storage of finished copies, taken again by the next long file: a start then copies
// into memory that is already mapped.
std::mutex g_spareLock;
std::vector<std::vector<unsigned char>> g_spare;

std::vector<unsigned char> spareCopy()
{
    std::lock_guard<std::mutex> l(g_spareLock);
    std::vector<unsigned char> v;
    if (!g_spare.empty()) {
        v.swap(g_spare.back());
        g_spare.pop_back();
    }
    return v;
}

void closeDecoder(SlMemDecoder* d)
{
    std::vector<unsigned char> back;
    sl_MemClose(d, &back);
    std::lock_guard<std::mutex> l(g_spareLock);
    if (g_spare.size() < 2 && back.capacity() > 0)
        g_spare.push_back(std::move(back));
}

// Whether the sample still exists and still waits for this file (under g_lock).
bool awaits(SlSample* s, uint64_t id)
{
    // The lists are compared by address. Should a new sample get the address of a deleted one, its
    // job number still differs, as each file gets a fresh one.
    for (SlOutput* o : g_outputs)
        if (std::find(o->samples.begin(), o->samples.end(), s) != o->samples.end())
            return s->job == id;
    return false;
}

// One thread works through the queue in order. add() runs with g_lock held and then takes lock_,
// so lock_ must not be held while waiting for g_lock; the thread keeps to this by leaving lock_
// before it decodes or appends.
class Decoder {
public:
    // A std::thread destroyed while joinable ends the program, so it is joined here at the latest.
    ~Decoder() { stop(); }
    void add(const DecodeJob& j)
    {
        std::lock_guard<std::mutex> l(lock_);
        jobs_.push_back(j);
        // True for the first job and for the first after stop(), which makes the library usable
        // again after a shutdown.
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }
    // Must not be called with g_lock held, as the thread being joined may be waiting for it.
    void stop()
    {
        {
            std::lock_guard<std::mutex> l(lock_);
            stopping_ = true;
            wake_.notify_one();
        }
        // Joined outside lock_, which the thread needs to see stopping_.
        if (thread_.joinable())
            thread_.join();
        for (DecodeJob& j : jobs_)
            closeDecoder(j.decoder);
        jobs_.clear();
        std::lock_guard<std::mutex> l(g_spareLock);
        g_spare.clear();
    }

private:
    bool next(DecodeJob* j)
    {
        std::unique_lock<std::mutex> l(lock_);
        wake_.wait(l, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return false;
        *j = jobs_.front();
        jobs_.pop_front();
        return true;
    }
    bool stopping()
    {
        std::lock_guard<std::mutex> l(lock_);
        return stopping_;
    }
    void run()
    {
        DecodeJob j;
        while (next(&j)) {
            SlPcm part;
            part.channels = j.channels;
            for (bool going = true; going && !stopping();) {
                part.data.clear();
                part.frames = 0;
                // About 32768 frames are decoded at a time without g_lock, so the mixer is held up
                // just for the append below.
                const bool ended = sl_DecodeInto(j.decoder, &part, kSlDecodeChunk * 8);
                Lock l(g_lock);
                if (!awaits(j.sample, j.id))
                    break;
                SlPcm& pcm = j.sample->pcm;
                pcm.data.insert(pcm.data.end(), part.data.begin(), part.data.end());
                pcm.frames += part.frames;
                if (ended) {
                    // Cleared in the same locked step that adds the last frames; otherwise the
                    // mixer could take a temporary end for the real one.
                    j.sample->decoding = false;
                    j.sample->total = pcm.frames;
                    going = false;
                }
            }
            // Reached on every way out of the loop: finished, unwanted or stopping.
            closeDecoder(j.decoder);
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<DecodeJob> jobs_;
    std::thread thread_;
    bool stopping_ = false;
};

Decoder g_decoder;

void freeOutput(SlOutput* o)
{
    for (SlSample* s : o->samples)
        delete s;
    for (SlStream* s : o->streams) {
        sl_FileClose(s->file);
        delete s;
    }
    delete o;
}

}  // namespace

int sl_Startup()
{
    Lock l(g_lock);
    g_started = true;
    g_error.clear();
    return 1;
}

// The order matters: the decoding thread is joined before g_lock is taken, the outputs leave the
// list so that a running callback finds nothing to mix, the device closes without the lock, and
// the voices are freed last.
void sl_Shutdown()
{
    g_decoder.stop();
    std::vector<SlOutput*> outs;
    {
        Lock l(g_lock);
        outs.swap(g_outputs);
        g_started = false;
        g_mix_rate = 0;
    }
    closeDevice();
    for (SlOutput* o : outs)
        freeOutput(o);
}

bool sl_IsStarted()
{
    Lock l(g_lock);
    return g_started;
}

const char* sl_LastError()
{
    Lock l(g_lock);
    // Points into g_error, so the next call that sets an error may change the text.
    return g_error.c_str();
}

long sl_GetPreference(int pref)
{
    Lock l(g_lock);
    if (pref == SL_PREF_HANDLES)
        return g_pref_handles;
    if (pref == SL_PREF_MANUAL_CLOCK)
        return g_pref_manual;
    return 0;
}

// Returns the former value; an unknown preference changes nothing and gives 0. The manual clock is
// looked at when the first output opens.
long sl_SetPreference(int pref, long value)
{
    Lock l(g_lock);
    long old = 0;
    if (pref == SL_PREF_HANDLES) {
        old = g_pref_handles;
        g_pref_handles = value;
    } else if (pref == SL_PREF_MANUAL_CLOCK) {
        old = g_pref_manual;
        g_pref_manual = value;
    }
    return old;
}

int sl_OpenOutput(SlOutput** out, int channels, int bits, int rate)
{
    *out = nullptr;
    bool need_device = false;
    {
        Lock l(g_lock);
        if (!g_started) {
            g_error = "library not started";
            return -1;
        }
        if (channels < 1 || channels > 2 || bits != 16 || rate < 8000 || rate > 192000) {
            g_error = "unsupported output format";
            return -1;
        }
        if (static_cast<int>(g_outputs.size()) >= kMaxOutputs) {
            g_error = "too many outputs";
            return -1;
        }
        if (g_outputs.empty()) {
            g_mix_rate = rate;
            need_device = !g_pref_manual;
        }
    }
    // The lock is dropped around the opening, so SDL is not entered while holding the lock its
    // callback takes.
    if (need_device && !g_device && !openDevice(rate))
        return -1;
    Lock l(g_lock);
    SlOutput* o = new SlOutput;
    o->channels = channels;
    o->bits = bits;
    o->rate = rate;
    g_outputs.push_back(o);
    *out = o;
    return 0;
}

// Freeing under g_lock keeps a callback from mixing a voice being deleted; the device is closed
// after the lock is dropped.
void sl_CloseOutput(SlOutput* out)
{
    bool last = false;
    {
        Lock l(g_lock);
        if (!knownOutput(out))
            return;
        g_outputs.erase(std::find(g_outputs.begin(), g_outputs.end(), out));
        last = g_outputs.empty();
        if (last)
            g_mix_rate = 0;
        freeOutput(out);
    }
    if (last)
        closeDevice();
}

void sl_SetMasterVolume(SlOutput* out, int volume)
{
    Lock l(g_lock);
    if (knownOutput(out))
        out->master = std::clamp(volume, 0, 127);
}

int sl_MasterVolume(SlOutput* out)
{
    Lock l(g_lock);
    return knownOutput(out) ? out->master : 0;
}

// Voices of a released output keep their status and position and are skipped by the mixer; playing
// ones report SL_STATUS_HELD.
int sl_ReleaseDevice(SlOutput* out)
{
    Lock l(g_lock);
    if (!knownOutput(out))
        return 0;
    out->released = true;
    return 1;
}

int sl_ReacquireDevice(SlOutput* out)
{
    Lock l(g_lock);
    if (!knownOutput(out))
        return 0;
    out->released = false;
    return 1;
}

int sl_ActiveSampleCount(SlOutput* out)
{
    Lock l(g_lock);
    if (!knownOutput(out))
        return 0;
    int n = 0;
    for (SlSample* s : out->samples)
        n += s->v.status == SL_STATUS_PLAYING;
    return n;
}

int sl_MixRate()
{
    Lock l(g_lock);
    return g_mix_rate;
}

void sl_Mix(int16_t* dst, int frames)
{
    if (frames <= 0)
        return;
    Lock l(g_lock);
    mixLocked(dst, frames);
}

void sl_Advance(int ms)
{
    Lock l(g_lock);
    if (g_mix_rate <= 0 || ms <= 0)
        return;
    // 10 ms at 44100 Hz is 441 frames; blocks of at most 4096 keep the buffer small and let end
    // callbacks run between them.
    int64_t frames = int64_t(ms) * g_mix_rate / 1000;
    while (frames > 0) {
        int n = static_cast<int>(std::min<int64_t>(frames, 4096));
        mixLocked(nullptr, n);
        frames -= n;
    }
}

uint64_t sl_MixedFrames()
{
    Lock l(g_lock);
    return g_mixed;
}

// ---- samples ----

SlSample* sl_AllocSample(SlOutput* out)
{
    Lock l(g_lock);
    if (!knownOutput(out))
        return nullptr;
    SlSample* s = new SlSample;
    s->out = out;
    resetVoice(s->v);
    out->samples.push_back(s);
    return s;
}

void sl_ReleaseSample(SlSample* s)
{
    Lock l(g_lock);
    if (!s || !knownOutput(s->out))
        return;
    auto& v = s->out->samples;
    auto it = std::find(v.begin(), v.end(), s);
    if (it != v.end()) {
        v.erase(it);
        delete s;
    }
}

void sl_InitSample(SlSample* s)
{
    Lock l(g_lock);
    resetVoice(s->v);
    s->pcm = SlPcm{};
    // Job 0 matches no running job, as numbers start at 1, so a thread still decoding for this
    // sample gives up.
    s->job = 0;
    s->decoding = false;
    s->total = 0;
    s->cb = nullptr;
}

int sl_SetSampleFile(SlSample* s, const void* data, size_t size, const char*)
{
    uint64_t id;
    {
        Lock l(g_lock);
        s->v.status = SL_STATUS_DONE;
        s->v.pos = 0;
        s->pcm = SlPcm{};
        s->decoding = false;
        s->total = 0;
        id = s->job = ++g_nextJob;
    }
    // The device keeps mixing meanwhile. A long file decodes its start here and the
    // rest in the decoding thread, from a copy of the image: the caller's bytes may go.
    SlPcm pcm;
    std::string why;
    int64_t frames = 0;
    // This first opening reads the caller's bytes in place: a short file is decoded from them, and
    // a long one is opened again on a copy.
    SlMemDecoder* d = sl_MemOpen(data, size, nullptr, &pcm.channels, &pcm.rate, &frames, &why);
    const bool lengthy = d && frames > kSyncSeconds * pcm.rate;
    if (lengthy) {
        sl_MemClose(d);
        std::vector<unsigned char> copy = spareCopy();
        d = sl_MemOpen(data, size, &copy, &pcm.channels, &pcm.rate, &frames, &why);
    }
    const bool ended = d ? sl_DecodeInto(d, &pcm, lengthy ? kSyncFrames : INT64_MAX) : true;
    if (d && (ended || pcm.frames == 0)) {
        closeDecoder(d);
        d = nullptr;
    }
    Lock l(g_lock);
    if (pcm.frames == 0) {
        g_error = why.empty() ? "no frames" : why;
        return 0;
    }
    s->pcm = std::move(pcm);
    s->v.rate = s->pcm.rate;
    // The file's count may be an estimate, so it holds until the thread knows the real one.
    s->total = std::max<int64_t>(frames, s->pcm.frames);
    if (d) {
        s->decoding = true;
        // Queued under g_lock after pcm is in place, so the thread's frames are appended behind
        // the first ones.
        g_decoder.add({s, id, d, s->pcm.channels});
    } else {
        s->total = s->pcm.frames;
    }
    return 1;
}

void sl_SetSampleType(SlSample* s, int format, int flags)
{
    Lock l(g_lock);
    s->type_format = format;
    s->type_flags = flags;
}

void sl_StartSample(SlSample* s)
{
    Lock l(g_lock);
    if (s->pcm.frames <= 0)
        return;
    s->v.pos = 0;
    s->v.loops_left = s->v.loops;
    s->v.status = SL_STATUS_PLAYING;
}

void sl_StopSample(SlSample* s)
{
    Lock l(g_lock);
    if (s->v.status == SL_STATUS_PLAYING)
        s->v.status = SL_STATUS_STOPPED;
}

void sl_ResumeSample(SlSample* s)
{
    Lock l(g_lock);
    if (s->v.status == SL_STATUS_STOPPED)
        s->v.status = SL_STATUS_PLAYING;
    else if (s->v.status == SL_STATUS_DONE && s->pcm.frames > 0) {
        // A finished sample starts over with all its loops; a stopped one, above, goes on where it
        // was.
        s->v.pos = 0;
        s->v.loops_left = s->v.loops;
        s->v.status = SL_STATUS_PLAYING;
    }
}

// Sets the position to the end. The end callback is not called, as this does not pass through the
// mixer.
void sl_EndSample(SlSample* s)
{
    Lock l(g_lock);
    if (s->v.status == SL_STATUS_PLAYING || s->v.status == SL_STATUS_STOPPED) {
        s->v.status = SL_STATUS_DONE;
        s->v.pos = static_cast<uint64_t>(s->pcm.frames) << 32;
    }
}

// Changes the playing speed; the times in milliseconds still go by the file's own rate in pcm.
void sl_SetSampleRate(SlSample* s, int rate)
{
    Lock l(g_lock);
    if (rate > 0)
        s->v.rate = rate;
}

int sl_SampleRate(SlSample* s)
{
    Lock l(g_lock);
    return s->v.rate;
}

void sl_SetSampleVolume(SlSample* s, int volume)
{
    Lock l(g_lock);
    s->v.volume = std::clamp(volume, 0, 127);
}

int sl_SampleVolume(SlSample* s)
{
    Lock l(g_lock);
    return s->v.volume;
}

void sl_SetSamplePan(SlSample* s, int pan)
{
    Lock l(g_lock);
    s->v.pan = std::clamp(pan, 0, 127);
}

int sl_SamplePan(SlSample* s)
{
    Lock l(g_lock);
    return s->v.pan;
}

void sl_SetSampleLoopCount(SlSample* s, int loops)
{
    Lock l(g_lock);
    // Negative counts become 0, endless. The countdown starts afresh, even during playing.
    s->v.loops = std::max(0, loops);
    s->v.loops_left = s->v.loops;
}

int sl_SampleLoopCount(SlSample* s)
{
    Lock l(g_lock);
    return s->v.loops;
}

int sl_SampleStatus(SlSample* s)
{
    Lock l(g_lock);
    if (s->v.status == SL_STATUS_PLAYING && s->out->released)
        return SL_STATUS_HELD;
    // A done sample without frames is reported as free, so callers can tell an empty one from one
    // that played out.
    return s->pcm.frames > 0 || s->v.status != SL_STATUS_DONE ? s->v.status : SL_STATUS_FREE;
}

void sl_SampleMsPosition(SlSample* s, int* total_ms, int* current_ms)
{
    Lock l(g_lock);
    // The 1 avoids a division by 0 for an empty sample. 22050 frames at 22050 Hz are 1000 ms.
    int rate = s->pcm.rate > 0 ? s->pcm.rate : 1;
    int64_t cur = std::min<int64_t>(static_cast<int64_t>(s->v.pos >> 32), s->pcm.frames);
    if (total_ms)
        *total_ms = static_cast<int>(std::max(s->total, s->pcm.frames) * 1000 / rate);
    if (current_ms)
        *current_ms = static_cast<int>(cur * 1000 / rate);
}

int sl_SamplePosition(SlSample* s)
{
    Lock l(g_lock);
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(s->v.pos >> 32),
                                              s->pcm.frames));
}

void sl_SetSampleMsPosition(SlSample* s, int ms)
{
    Lock l(g_lock);
    // The limit is the whole length, which may lie past the decoded part; the mixer then waits
    // there for the thread.
    int64_t f = std::clamp<int64_t>(int64_t(ms) * s->pcm.rate / 1000, 0, std::max(s->total, s->pcm.frames));
    s->v.pos = static_cast<uint64_t>(f) << 32;
}

// The callback runs under g_lock, on SDL's audio thread or on the thread calling sl_Mix or
// sl_Advance.
SlSampleCallback sl_SetSampleEndCallback(SlSample* s, SlSampleCallback cb)
{
    Lock l(g_lock);
    SlSampleCallback old = s->cb;
    s->cb = cb;
    return old;
}

// ---- streams ----

SlStream* sl_OpenStream(SlOutput* out, const char* path)
{
    Lock l(g_lock);
    if (!knownOutput(out) || !path)
        return nullptr;
    int ch = 0, rate = 0;
    int64_t frames = 0;
    SlFileReader* f = sl_FileOpen(path, &ch, &rate, &frames, &g_error);
    if (!f)
        return nullptr;
    SlStream* s = new SlStream;
    s->out = out;
    s->file = f;
    s->channels = ch;
    s->src_rate = rate;
    s->frames = frames > 0 ? frames : 0;
    // Sized once for a full chunk in all channels, so the mixer does not allocate for it.
    s->chunk.resize(static_cast<size_t>(kStreamChunk) * ch);
    resetVoice(s->v);
    s->v.rate = rate;
    out->streams.push_back(s);
    return s;
}

// The file is closed under g_lock because the mixer reads from it.
void sl_CloseStream(SlStream* s)
{
    Lock l(g_lock);
    if (!s || !knownOutput(s->out))
        return;
    auto& v = s->out->streams;
    auto it = std::find(v.begin(), v.end(), s);
    if (it != v.end()) {
        v.erase(it);
        sl_FileClose(s->file);
        delete s;
    }
}

// Rewinds and refills the loops from any state; the next mixed block fetches frame 0.
void sl_StartStream(SlStream* s)
{
    Lock l(g_lock);
    s->v.pos = 0;
    s->v.loops_left = s->v.loops;
    s->v.status = SL_STATUS_PLAYING;
}

void sl_PauseStream(SlStream* s, int pause)
{
    Lock l(g_lock);
    // A stream that has not started (or has ended) is held at its position, and resuming it
    // plays from there.
    if (s->v.status == SL_STATUS_DONE)
        s->v.loops_left = s->v.loops;
    if (pause && (s->v.status == SL_STATUS_PLAYING || s->v.status == SL_STATUS_DONE))
        s->v.status = SL_STATUS_STOPPED;
    else if (!pause && (s->v.status == SL_STATUS_STOPPED || s->v.status == SL_STATUS_DONE))
        s->v.status = SL_STATUS_PLAYING;
}

void sl_SetStreamRate(SlStream* s, int rate)
{
    Lock l(g_lock);
    if (rate > 0)
        s->v.rate = rate;
}

int sl_StreamRate(SlStream* s)
{
    Lock l(g_lock);
    return s->v.rate;
}

void sl_SetStreamVolume(SlStream* s, int volume)
{
    Lock l(g_lock);
    s->v.volume = std::clamp(volume, 0, 127);
}

int sl_StreamVolume(SlStream* s)
{
    Lock l(g_lock);
    return s->v.volume;
}

void sl_SetStreamPan(SlStream* s, int pan)
{
    Lock l(g_lock);
    s->v.pan = std::clamp(pan, 0, 127);
}

int sl_StreamPan(SlStream* s)
{
    Lock l(g_lock);
    return s->v.pan;
}

void sl_SetStreamLoopCount(SlStream* s, int loops)
{
    Lock l(g_lock);
    s->v.loops = std::max(0, loops);
    s->v.loops_left = s->v.loops;
}

int sl_StreamLoopCount(SlStream* s)
{
    Lock l(g_lock);
    return s->v.loops;
}

void sl_SetStreamMsPosition(SlStream* s, int ms)
{
    Lock l(g_lock);
    int64_t f = std::max<int64_t>(0, int64_t(ms) * s->src_rate / 1000);
    // With an unknown length the position is not limited from above; the mixer handles one past
    // the end as a loop end.
    if (s->frames > 0)
        f = std::min(f, s->frames);
    s->v.pos = static_cast<uint64_t>(f) << 32;
}

void sl_StreamMsPosition(SlStream* s, int* total_ms, int* current_ms)
{
    Lock l(g_lock);
    int rate = s->src_rate > 0 ? s->src_rate : 1;
    // An end really seen goes before the file's count. If neither is known the total is 0 and the
    // position is not capped.
    int64_t total = s->end_frame >= 0 ? s->end_frame : s->frames;
    int64_t cur = static_cast<int64_t>(s->v.pos >> 32);
    if (total > 0)
        cur = std::min(cur, total);
    if (total_ms)
        *total_ms = static_cast<int>(total * 1000 / rate);
    if (current_ms)
        *current_ms = static_cast<int>(cur * 1000 / rate);
}

int sl_StreamStatus(SlStream* s)
{
    Lock l(g_lock);
    if (s->v.status == SL_STATUS_PLAYING && s->out->released)
        return SL_STATUS_HELD;
    // Unlike a sample, a finished stream is reported as done and not as free.
    return s->v.status;
}

// Called once the last loop has ended, not at each wrap.
SlStreamCallback sl_SetStreamEndCallback(SlStream* s, SlStreamCallback cb)
{
    Lock l(g_lock);
    SlStreamCallback old = s->cb;
    s->cb = cb;
    return old;
}
