// Positional sound sources: distance volume, direction pan, the per-frame step.
#include "sound/d3snd_source.h"

#include "base/memory.h"
#include "sound/snd_base.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Keeps a fixed table of sources and derives volume and pan from where a source's scene object
// lies relative to the listener. The callbacks given to d3snd_SetWorld and the table from
// d3snd_Init both have to be there before anything is attached. d3snd_Attach links record and
// object both ways, d3snd_UpdateAll refreshes the linked records frame by frame, and d3snd_Stop
// undoes the link. A source may outlive its play handle: out of earshot the handle is given up,
// and later a new one is fetched by the stored name.
const D3sndWorld* g_world = nullptr;
D3sndSource* g_sources = nullptr;
int g_count = 0;

void releaseHandle(D3sndSource* s)
{
    sb_MarkSample3D(s->handle, 0);
    s->handle = nullptr;
}

bool listener(D3sndVec* pos, D3sndVec* axis)
{
    return g_world && g_world->listener && g_world->listener(pos, axis);
}

bool objectPos(D3SceneObject* o, D3sndVec* p)
{
    return g_world && g_world->object_position && g_world->object_position(o, p);
}

D3sndSource* d3snd_FindFree()
{
    for (int i = 0; i < g_count; ++i)
        if (!g_sources[i].object)
            return &g_sources[i];
    return nullptr;
}

// Averages a linear and a quadratic falloff over the range. With volume 100, range 10 m and
// distance 5 m the linear part is 50, the quadratic part 75 and the result 62 after truncation. A
// range of 0 cannot divide by zero, since nothing then counts as inside.
void d3snd_UpdateVolume(D3sndSource* s)
{
    D3sndVec lp, axis, op;
    if (!listener(&lp, &axis) || !objectPos(s->object, &op))
        return;
    double dx = op.x - lp.x, dy = op.y - lp.y, dz = op.z - lp.z;
    double d = std::sqrt(dx * dx + dy * dy + dz * dz) * D3SND_METRES;
    double R = s->range, V = s->volume;
    int volume = 0;
    bool inside = R - d > 0;
    if (inside) {
        int linear = static_cast<int>(V * (R - d) / R);
        if (linear < 0)
            linear = 0;
        int quadratic = static_cast<int>(V - d * d * V / (R * R));
        volume = static_cast<int>((quadratic + linear) * 0.5);
    }
    // Volumes of 5 and below count as inaudible and take the stopping branch.
    if (inside && volume > 5) {
        if (s->handle) {
            sb_SetSampleVolume(s->handle, volume);
            // A finite sound that has ended is left alone; a silent source with loops 0 goes on to
            // be started again.
            if (sb_IsSamplePlaying(s->handle) || s->loops != 0)
                return;
            s->quiet = 0;
            if (s->delay == 0)
                d3snd_Play(s, 0, 0, 0);
            else
                sb_SetHandleStopped(s->handle, 0);
        } else {
            SbHandle h = sb_GetSampleHandle(nullptr, s->name);
            if (!h)
                return;
            s->handle = h;
            sb_MarkSample3D(h, 1);
            sb_SetSampleLoopCount(h, s->loops);
            sb_SetSampleVolume(h, volume);
            d3snd_Play(s, 0, s->loops, static_cast<int>(s->delay));
        }
    } else if (s->handle) {
        sb_SetSampleVolume(s->handle, inside ? volume : 0);
        sb_StopSampleHandle(s->handle, 0);
        // A kept source holds on to its handle, so d3snd_Play can resume it instead of starting it
        // afresh.
        if (!s->keep)
            releaseHandle(s);
    }
}

// The sine of the signed angle between the listener's axis and the object gives the pan: 63
// straight ahead, 126 at 90 degrees to the right, 0 at 90 degrees to the left. Directly behind
// gives the centre as well, as does an object at the listener's own position.
void d3snd_UpdatePan(D3sndSource* s)
{
    D3sndVec lp, axis, op;
    if (!s->handle || !listener(&lp, &axis) || !objectPos(s->object, &op))
        return;
    double dx = op.x - lp.x, dy = op.y - lp.y, dz = op.z - lp.z;
    double dl = std::sqrt(dx * dx + dy * dy + dz * dz);
    double al = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y +
                          double(axis.z) * axis.z);
    double a = 0;
    if (dl > 1e-6 && al > 1e-6) {
        double c = (dx * axis.x + dy * axis.y + dz * axis.z) / (dl * al);
        c = c > 1 ? 1 : c < -1 ? -1 : c;
        a = std::acos(c);
        // The side: the vertical part of axis x direction (positive to the right).
        double side = axis.z * dx - axis.x * dz;
        if (side < 0)
            a = -a;
        if (std::fabs(a) < 1e-6)
            a = 0;
    }
    sb_SetSamplePan(s->handle, static_cast<int>(std::sin(a) * 63.5 + 63));
}

}  // namespace

void d3snd_SetWorld(const D3sndWorld* world) { g_world = world; }

const D3sndWorld* d3snd_World() { return g_world; }

int d3snd_Init(int n)
{
    if (g_sources)
        return -1;
    if (n <= 0)
        n = 10;
    g_sources = static_cast<D3sndSource*>(m_alloc_debug(sizeof(D3sndSource) * size_t(n), "d3snd_Init"));
    if (!g_sources)
        return -1;
    for (int i = 0; i < n; ++i)
        g_sources[i].handle = nullptr;
    g_count = n;
    return 0;
}

void d3snd_Exit()
{
    if (!g_sources)
        return;
    d3snd_StopAll();  // no object may keep a link to a freed source
    m_free(g_sources);
    g_sources = nullptr;
    g_count = 0;
}

// Takes the range in scene units, so 2200 is stored as 55.88 m. Attaching starts nothing: with
// loops at 1, d3snd_UpdateVolume sets the volume or stops the handle, and d3snd_Play has to
// follow.
D3sndSource* d3snd_Attach(SbHandle handle, D3SceneObject* object, int volume, float range)
{
    if (!handle || !object || !g_world || (g_world->source_of && g_world->source_of(object)))
        return nullptr;
    D3sndSource* s = d3snd_FindFree();
    if (!s)
        return nullptr;
    const char* name = sb_GetHandleEntryName(handle);
    if (!name)
        return s;
    sb_MarkSample3D(handle, 1);
    std::snprintf(s->name, sizeof s->name, "%s", name);
    s->object = object;
    if (g_world->set_source)
        g_world->set_source(object, s);
    s->handle = handle;
    s->volume = volume;
    s->range = range * D3SND_METRES;
    s->loops = 1;
    s->delay = 0;
    // Holds the handle through the first update, which would otherwise release it when the object
    // starts out of earshot.
    s->keep = D3SND_KEEP;
    d3snd_UpdateVolume(s);
    d3snd_UpdatePan(s);
    s->keep = 0;
    s->quiet = 0;
    return s;
}

D3sndSource* d3snd_AttachByName(const char* sample, const char* object, int volume, float range)
{
    if (!g_world || !g_world->find_object || !sample || !object)
        return nullptr;
    D3SceneObject* o = g_world->find_object(object);
    if (!o)
        return nullptr;
    SbHandle h = sb_GetSampleHandle(nullptr, sample);
    D3sndSource* s = d3snd_Attach(h, o, volume, range);
    if (!s && h)
        sb_MarkSample3D(h, 0);
    return s;
}

void d3snd_Play(D3sndSource* s, int fade_in, int loops, int delay)
{
    if (!s || !s->handle || !sb_GetHandleEntryName(s->handle))
        return;
    sb_SetSampleLoopCount(s->handle, loops);
    s->loops = loops;
    s->delay = static_cast<uint32_t>(delay);
    if (s->keep)
        sb_ResumeSampleHandle(s->handle);
    else
        sb_PlaySampleHandle(s->handle, fade_in, delay);
    s->quiet = 0;
}

void d3snd_StopSound(D3sndSource* s, int fade)
{
    if (s)
        sb_StopSampleHandle(s->handle, fade);
}

void d3snd_SetKeepPlaying(D3sndSource* s, int on)
{
    if (!s)
        return;
    if (on) {
        // Comes before keep is set, so a source not yet kept is played from the start rather than
        // resumed.
        d3snd_Play(s, 0, 0, 0);
        s->keep = D3SND_KEEP;
    } else {
        s->keep = 0;
    }
}

// The value is just stored; the handle's own volume follows at the next d3snd_UpdateVolume.
void d3snd_SetVolume(D3sndSource* s, int volume)
{
    if (s)
        s->volume = volume;
}

int d3snd_IsPlaying(D3sndSource* s)
{
    return s && s->handle ? sb_IsSamplePlaying(s->handle) : 0;
}

// Releases the handle whatever keep says and clears the engine's back link, so that the record is
// free and the object can be attached again.
D3SceneObject* d3snd_Stop(D3sndSource* s)
{
    if (!s)
        return nullptr;
    if (s->handle) {
        sb_StopSampleHandle(s->handle, 0);
        releaseHandle(s);
    }
    D3SceneObject* o = s->object;
    if (o && g_world && g_world->set_source)
        g_world->set_source(o, nullptr);
    s->object = nullptr;
    s->keep = 0;
    return o;
}

D3SceneObject* d3snd_Detach(D3sndSource* s) { return s ? d3snd_Stop(s) : nullptr; }

void d3snd_StopAll()
{
    for (int i = 0; i < g_count; ++i)
        if (g_sources[i].object)
            d3snd_Stop(&g_sources[i]);
}

// Plays a sound once with the volume and pan of this moment, through a temporary record that no
// object links to, so later movement does not change it.
int d3snd_PlayAt(SbHandle handle, D3SceneObject* object, int volume, float range)
{
    if (!handle || !object || !sb_IsOpen())
        return 0;
    D3sndSource tmp{};
    tmp.handle = handle;
    tmp.object = object;
    tmp.loops = 1;
    tmp.volume = volume;
    tmp.range = range * D3SND_METRES;
    sb_SetSampleLoopCount(handle, 1);
    sb_SetHandleStopped(handle, 0);
    sb_MarkSample3D(handle, 0);
    // Pan goes first because d3snd_UpdateVolume may drop the record's handle, and without one no
    // pan is set.
    d3snd_UpdatePan(&tmp);
    d3snd_UpdateVolume(&tmp);
    if (sb_GetSampleVolume(handle) <= 0)
        return 0;
    return sb_PlaySampleHandle(handle, 0, 0) == 0 ? 1 : 0;
}

void d3snd_UpdateAll()
{
    if (!g_world)
        return;
    int current = g_world->current_universe ? g_world->current_universe() : 0;
    for (int i = 0; i < g_count; ++i) {
        D3sndSource* s = &g_sources[i];
        if (!s->object)
            continue;
        int u = g_world->object_universe ? g_world->object_universe(s->object) : current;
        if (u == current) {
            d3snd_UpdateVolume(s);
            d3snd_UpdatePan(s);
            if (!s->handle || sb_IsSamplePlaying(s->handle))
                continue;
            // From the 501st quiet frame on, a finite sound gives back its whole record, while one
            // with loops 0 loses its handle but stays attached.
            if (++s->quiet > 500 && !s->keep) {
                if (s->loops != 0) {
                    d3snd_Stop(s);
                } else {
                    sb_SetHandleStopped(s->handle, 1);
                    releaseHandle(s);
                }
            }
        } else if (s->handle) {
            sb_StopSampleHandle(s->handle, 0);
            if (!s->keep)
                releaseHandle(s);
        }
    }
}
