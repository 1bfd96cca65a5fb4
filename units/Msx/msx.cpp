// The music thread, its tracks, track fades, the queue and the master fade.
#include "units/Msx/msx.h"

#include "sound/sfx_output.h"
#include "sound/snd_base.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Plays music and ambient tracks as streams on two separate outputs, with track fades, a queued
// follower per track and a fade of the whole music output. Callers reach a slot of g_tracks by
// name or pointer; msx_StartTrack opens and starts its stream, and a thread calls msx_Update at
// intervals of a little over 50 ms to move the fades on, close ended music and start the queued
// track. One recursive lock guards the slots and the fade state. msx_Init has to come first;
// without its outputs the play calls hand back g_dummy and nothing sounds.
hTrack g_tracks[MSX_TRACKS];
hTrack g_dummy;
SfxOutput* g_music = nullptr;
SfxOutput* g_ambient = nullptr;
char g_folder[256] = "";
// Milliseconds of playing position that a track fade over the full volume takes.
int g_fade_time = 10000;
int g_master = 127;
int g_ambient_master = 127;
float g_factor = 1.0f;
float g_fade_from = 1.0f;
// Negative while no master fade runs.
float g_fade_to = -1.0f;
uint32_t g_fade_duration = 5000;
uint32_t g_fade_begin = 0;

// Recursive because the public calls use each other with the lock held, such as msx_PlayTrack
// calling msx_StartTrack and msx_Update calling msx_SetMasterVolume.
std::recursive_mutex g_lock;
std::thread g_thread;
std::atomic<bool> g_stop{false};
std::atomic<int64_t> g_last_reading{0};
std::atomic<uint64_t> g_steps{0};

using Lock = std::lock_guard<std::recursive_mutex>;

// Accepts only pointers into g_tracks, so the g_dummy handed out without an output is turned away.
bool known(const hTrack* t) { return t >= g_tracks && t < g_tracks + MSX_TRACKS; }

// A stopped track is still found through its stored length. That keeps its position and volume for
// a later start, until another name takes the slot.
hTrack* find(const char* name)
{
    if (!name)
        return nullptr;
    for (hTrack& t : g_tracks)
        if (std::strcmp(t.name, name) == 0 && (t.playing || t.stream || t.length))
            return &t;
    return nullptr;
}

// A slot that only remembers a stopped track counts as free. A queued track is not playing but
// holds an open stream, which protects its slot.
hTrack* msx_FreeTrack()
{
    for (hTrack& t : g_tracks)
        if (!t.playing && !t.stream)
            return &t;
    return nullptr;
}

// Returns null for a name that does not fit the slot rather than cutting it, since a cut name
// would open another path and never match in find. A newly taken slot is cleared, so nothing of
// its former track remains.
hTrack* findOrTake(const char* name)
{
    if (!name || std::strlen(name) >= sizeof g_tracks[0].name)
        return nullptr;
    hTrack* t = find(name);
    if (t)
        return t;
    t = msx_FreeTrack();
    if (!t)
        return nullptr;
    std::memset(t, 0, sizeof *t);
    std::snprintf(t->name, sizeof t->name, "%s", name);
    return t;
}

hTrack* msx_PlayingTrack()
{
    for (hTrack& t : g_tracks)
        if (t.playing && !t.bAmbient)
            return &t;
    return nullptr;
}

// Kind 1 fades in, 2 fades out. The start is a stream position and not a clock time, so a fade
// advances only as the stream plays.
void msx_BeginFade(hTrack* t, int kind)
{
    if (!t->playing || (kind != 1 && kind != 2))
        return;
    int pos = 0;
    if (t->stream && sfx_GetStreamPosition(t->stream, &pos) == 0)
        t->position = pos;
    t->fade_start = t->position;
    t->fade_base = t->volume;
    t->fade = kind;
}

void closeStream(hTrack* t)
{
    if (t->stream)
        sfx_CloseStream(t->stream);
    t->stream = nullptr;
}

// The track queued behind t takes over.
void resumeNext(hTrack* t)
{
    // The link is cleared first, so a follower is started once. One whose stream was closed in the
    // meantime is dropped.
    hTrack* n = t->next;
    t->next = nullptr;
    if (n && n->stream) {
        sfx_PauseStream(n->stream, 0);
        n->playing = 1;
        n->queued = 0;
    }
}

void closeAll()
{
    for (hTrack& t : g_tracks) {
        closeStream(&t);
        t.playing = 0;
        t.queued = 0;
        t.next = nullptr;
    }
}

void msx_Thread()
{
    const int64_t step = std::chrono::duration_cast<Clock::duration>(
                             std::chrono::milliseconds(50)).count();
    while (!g_stop.load()) {
        int64_t reading = Clock::now().time_since_epoch().count();
        // Both readings are in clock ticks, hence the converted step. With exact sleeps of 23 ms
        // the checks fall at 23, 46 and 69 ms, so the update runs on the third.
        if (reading - g_last_reading.load() > step) {
            g_last_reading.store(reading);
            Lock l(g_lock);
            msx_Update();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(23));
    }
}

}  // namespace

// Returns -1 when already running; msx_Exit must come before another start. Each failure closes
// the outputs opened so far. The thread starts last, when the slots and fade values it reads are
// set.
int msx_Init(int channels, int bits, int rate)
{
    if (g_music || g_ambient)
        return -1;
    std::memset(&g_dummy, 0, sizeof g_dummy);
    for (hTrack& t : g_tracks)
        std::memset(&t, 0, sizeof t);
    if (sfx_OpenDigOutput(&g_music, channels, bits, rate) != 0) {
        g_music = nullptr;
        return -1;
    }
    if (sfx_OpenDigOutput(&g_ambient, channels, bits, rate) != 0) {
        sfx_CloseDigOutput(g_music);
        g_music = nullptr;
        g_ambient = nullptr;
        return -1;
    }
    g_factor = 1.0f;
    g_fade_to = -1.0f;
    g_master = 127;
    g_ambient_master = 127;
    g_stop.store(false);
    g_last_reading.store(Clock::now().time_since_epoch().count());
    try {
        g_thread = std::thread(msx_Thread);
    } catch (...) {
        sfx_CloseDigOutput(g_ambient);
        sfx_CloseDigOutput(g_music);
        g_music = nullptr;
        g_ambient = nullptr;
        return -1;
    }
    return 0;
}

void msx_SetPath(const char* folder)
{
    if (!folder)
        folder = "";
    size_t n = std::strlen(folder);
    // Leaves room for an added separator and the closing zero; a longer folder is ignored and the
    // old one stays.
    if (n + 2 > sizeof g_folder)
        return;
    Lock l(g_lock);
    std::memcpy(g_folder, folder, n + 1);
    if (n == 0 || (folder[n - 1] != '\\' && folder[n - 1] != '/')) {
        g_folder[n] = '\\';
        g_folder[n + 1] = 0;
    }
}

void msx_Exit()
{
    g_stop.store(true);
    // Joined before taking the lock: the thread needs the lock for its update, so waiting for it
    // with the lock held could hang forever.
    if (g_thread.joinable())
        g_thread.join();
    Lock l(g_lock);
    // Streams are closed before the outputs they were opened on.
    closeAll();
    if (g_music)
        sfx_CloseDigOutput(g_music);
    if (g_ambient)
        sfx_CloseDigOutput(g_ambient);
    g_music = nullptr;
    g_ambient = nullptr;
}

hTrack* msx_PlayTrack(const char* name, int loop)
{
    if (!g_music)
        return &g_dummy;
    Lock l(g_lock);
    hTrack* t = findOrTake(name);
    if (!t)
        return nullptr;
    t->bAmbient = 0;
    return msx_StartTrack(t, loop) == 0 ? t : nullptr;
}

int msx_StartTrack(hTrack* t, int loop)
{
    // Without outputs a start counts as done, so callers need no special case for a silent game.
    if (!g_music || !g_ambient)
        return 0;
    Lock l(g_lock);
    if (!known(t))
        return -1;
    if (!t->playing) {
        if (!t->stream) {
            std::string path = std::string(g_folder) + t->name;
            // bAmbient picks the output at opening time, so it must be set before this call.
            if (sfx_OpenStream(t->bAmbient ? g_ambient : g_music, path.c_str(), &t->stream) != 0) {
                t->stream = nullptr;
                return -1;
            }
        }
        // A zero length means it has not been read yet. The full volume 127 is set along with it,
        // so a volume chosen later survives a restart.
        if (t->length == 0) {
            int len = 0;
            sfx_GetStreamLength(t->stream, &len);
            t->length = len;
            t->target = 127;
        }
        // Music goes on where it stopped only with at least 10 seconds left. With a length of
        // 180000, position 60000 resumes and fades in from silence, while 175000 leaves 5000 and
        // starts from the beginning. Ambient tracks resume at any position; their volume comes
        // from msx_PlayAmbient afterwards.
        if (t->position > 0 && (t->bAmbient || t->length - t->position > 9999)) {
            sfx_PauseStream(t->stream, 1);
            sfx_SetStreamVolume(t->stream, 0);
            sfx_SetStreamMsPosition(t->stream, t->position);
            if (!t->bAmbient) {
                t->volume = 0;
                t->fade_base = 0;
                t->fade = 1;
                t->fade_start = t->position;
            }
        } else {
            t->position = 0;
            t->volume = t->target;
            t->fade = 0;
            sfx_StartStream(t->stream);
            // The stream is held while position and volume are set, and it stays held if the track
            // has to queue.
            sfx_PauseStream(t->stream, 1);
            sfx_SetStreamMsPosition(t->stream, 0);
            sfx_SetStreamVolume(t->stream, t->target);
        }
        sfx_SetStreamLoopCount(t->stream, loop ? 0 : 1);
        // One music track plays at a time: the new one waits behind the current one, which fades
        // out and starts it through resumeNext. Ambient tracks skip this and may sound together.
        hTrack* cur = t->bAmbient ? nullptr : msx_PlayingTrack();
        if (!cur) {
            t->queued = 0;
            sfx_PauseStream(t->stream, 0);
            t->playing = 1;
        } else {
            cur->next = t;
            t->queued = 1;
            msx_BeginFade(cur, 2);
        }
    } else if (t->fade == 2) {
        msx_BeginFade(t, 1);
    }
    return 0;
}

void msx_StopTrack(hTrack* t, int fade)
{
    if (!g_music)
        return;
    Lock l(g_lock);
    if (!known(t) || !t->playing)
        return;
    // With a fade the track plays on after the return; msx_Update closes it once it is silent.
    if (fade) {
        msx_BeginFade(t, 2);
        return;
    }
    int pos = 0;
    // The position is read before the stream closes, so that a later start can resume there.
    if (t->stream && sfx_GetStreamPosition(t->stream, &pos) == 0)
        t->position = pos;
    if (t->stream)
        sfx_PauseStream(t->stream, 1);
    closeStream(t);
    t->playing = 0;
    t->fade = 0;
}

void msx_StopTrackByName(const char* name, int fade)
{
    if (!g_music)
        return;
    Lock l(g_lock);
    if (hTrack* t = find(name))
        msx_StopTrack(t, fade);
}

// A queued track is held and gives 0. Without a music output the answer is 1 for any track.
int msx_IsTrackPlaying(hTrack* t)
{
    if (!g_music)
        return 1;
    Lock l(g_lock);
    return known(t) && t->stream && sfx_StreamStatus(t->stream) == SL_STATUS_PLAYING ? 1 : 0;
}

void msx_SetTrackVolume(hTrack* t, int volume)
{
    if (!g_music)
        return;
    Lock l(g_lock);
    if (!known(t) || volume < 0 || volume > 127)
        return;
    t->target = volume;
    // During a fade only the target changes and the fade works towards it; setting the stream here
    // would make the volume jump.
    if (t->fade == 0 && t->playing) {
        t->volume = volume;
        if (t->stream)
            sfx_SetStreamVolume(t->stream, volume);
    }
}

void msx_SetTrackVolumeByName(const char* name, int volume)
{
    if (!g_music)
        return;
    Lock l(g_lock);
    if (hTrack* t = find(name))
        msx_SetTrackVolume(t, volume);
}

hTrack* msx_PlayAmbient(const char* name, int volume)
{
    if (!g_ambient)
        return &g_dummy;
    Lock l(g_lock);
    hTrack* t = findOrTake(name);
    if (!t)
        return nullptr;
    t->bAmbient = 1;
    // An open stream may belong to the music output, so it is closed and msx_StartTrack opens it
    // anew on the ambient one.
    if (t->stream) {
        closeStream(t);
        t->playing = 0;
    }
    if (msx_StartTrack(t, 1) != 0)
        return nullptr;
    msx_SetTrackVolume(t, volume);
    return t;
}

void msx_StopAmbient(hTrack* t)
{
    if (!g_ambient)
        return;
    Lock l(g_lock);
    if (known(t) && t->bAmbient)
        msx_StopTrack(t, 0);
}

void msx_SetMasterVolume(int volume)
{
    if (!g_music)
        return;
    Lock l(g_lock);
    g_factor = g_factor < 0 ? 0 : g_factor > 1 ? 1 : g_factor;
    if (volume < 0 || volume > 127)
        return;
    sfx_SetMasterVolume(g_music, static_cast<int>(volume * g_factor));
    // The unscaled volume is kept, because msx_Update passes it back in on every step; storing the
    // scaled one would shrink it each time. Volume 100 at factor 0.5 sets 50 and keeps 100.
    g_master = volume;
}

void msx_SetAmbientVolume(int volume)
{
    if (!g_ambient)
        return;
    Lock l(g_lock);
    if (sfx_SetMasterVolume(g_ambient, volume) == 0)
        g_ambient_master = volume;
}

void msx_SetFade(float factor, uint32_t time)
{
    if (!g_music)
        return;
    Lock l(g_lock);
    // Written as a negation so that a NaN factor is refused too.
    if (!(factor >= 0.0f && factor <= 1.0f))
        return;
    // Applied at once, which also keeps a zero duration out of the division in msx_Update.
    if (time == 0) {
        g_factor = factor;
        g_fade_to = -1.0f;
        msx_SetMasterVolume(g_master);
        return;
    }
    g_fade_from = g_factor;
    g_fade_to = factor;
    g_fade_duration = time;
    g_fade_begin = snd_Now();
}

void msx_SetFadeTime(int ms) { g_fade_time = ms; }

void msx_Update()
{
    Lock l(g_lock);
    g_steps.fetch_add(1);
    if (!g_music || !g_ambient)
        return;
    for (hTrack& tr : g_tracks) {
        hTrack* t = &tr;
        if (!t->playing)
            continue;
        // A playing track without a stream cannot go on, so its follower gets its turn.
        if (!t->stream) {
            t->playing = 0;
            resumeNext(t);
            continue;
        }
        int pos = 0;
        if (sfx_GetStreamPosition(t->stream, &pos) == 0)
            t->position = pos;
        int status = sfx_StreamStatus(t->stream);
        // Music that is neither playing nor held has ended by itself. Ambient tracks are left out
        // of this check and stay marked as playing until stopped.
        if (!t->bAmbient && status != SL_STATUS_PLAYING && status != SL_STATUS_HELD) {
            t->playing = 0;
            t->fade = 0;
            closeStream(t);
            resumeNext(t);
            continue;
        }
        if (t->fade == 1) {
            // Keeps the elapsed time from going negative when the stream reports a position before
            // the fade's start.
            if (t->position < t->fade_start)
                t->position = t->fade_start;
            int64_t duration = g_fade_time;
            if (t->fade_base != 0 && t->target != 0)
                duration = int64_t(t->fade_base) * g_fade_time / t->target;
            int64_t elapsed = t->position - t->fade_start;
            if (duration == 0 || elapsed >= duration) {
                t->fade = 0;
                t->volume = t->target;
            } else {
                // From silence to target 127 with a fade time of 10000, 5000 ms of playing give
                // 5000 * 127 / 10000 = 63.
                t->volume = static_cast<int32_t>(elapsed * t->target / duration);
                if (t->target - t->volume <= 1) {
                    t->fade = 0;
                    t->volume = t->target;
                }
            }
            sfx_SetStreamVolume(t->stream, t->volume);
        } else if (t->fade == 2) {
            if (t->position < t->fade_start)
                t->position = t->fade_start;
            int64_t duration =
                t->target != 0 ? int64_t(t->fade_base) * g_fade_time / t->target : 0;
            int64_t elapsed = t->position - t->fade_start;
            int64_t volume =
                duration > 0 ? (duration - elapsed) * t->target / duration : 0;
            // A fade-out ends below volume 3. From 127 to silence in 10000 ms, 4000 ms give 76,
            // and at 9764 ms the result is 2, so the stream closes and the follower starts. The
            // stored position stays for a later resume.
            if (duration == 0 || elapsed >= duration || volume < 3) {
                t->fade = 0;
                t->volume = 0;
                sfx_SetStreamVolume(t->stream, 0);
                closeStream(t);
                t->playing = 0;
                resumeNext(t);
            } else {
                t->volume = static_cast<int32_t>(volume);
                sfx_SetStreamVolume(t->stream, t->volume);
            }
        }
    }
    if (g_fade_to >= 0.0f) {
        // Unsigned subtraction stays right when the tick counter wraps round.
        uint32_t elapsed = snd_Now() - g_fade_begin;
        if (elapsed < g_fade_duration) {
            // From 1 to 0 over 5000 ms, 2000 ms give a factor of 0.6.
            g_factor = g_fade_from + (g_fade_to - g_fade_from) / g_fade_duration * elapsed;
        } else {
            g_factor = g_fade_to;
            g_fade_to = -1.0f;
        }
    }
    // Runs on every step, so a changed factor reaches the music output; the ambient output is not
    // scaled by it.
    msx_SetMasterVolume(g_master);
}

// Also finds stopped tracks whose slot has not been taken again. The pointer names a slot, which
// may later hold another track.
hTrack* msx_FindTrack(const char* name)
{
    Lock l(g_lock);
    return find(name);
}

// Copies under the lock, so the values belong to one moment; the stream and next pointers in the
// copy still refer to the live objects.
int msx_GetTrackInfo(const hTrack* t, hTrack* out)
{
    if (!t || !out)
        return 0;
    Lock l(g_lock);
    *out = *t;
    return 1;
}

SfxOutput* msx_MusicOutput() { return g_music; }

SfxOutput* msx_AmbientOutput() { return g_ambient; }

float msx_GetFadeFactor()
{
    Lock l(g_lock);
    return g_factor;
}

uint64_t msx_StepCount() { return g_steps.load(); }
