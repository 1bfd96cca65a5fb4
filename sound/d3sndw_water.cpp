// Water ambience: rings of rays around the listener find flowing water and splash places.
#include "sound/d3sndw_water.h"

#include "base/memory.h"
#include "sound/snd_base.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Finds water near the listener by following rays outwards over the floor, and turns the finds
// into at most two water loops plus a rare splash. d3sndw_Init builds the ray tables, without
// which d3sndw_Update only stops the sounds. The update walks the rays ring by ring, merges those
// that reach the same kind of water, and hands the finds to the two records in g_water. These
// records have no object and stand outside the table of d3snd_UpdateAll, so their volume and pan
// are set here.
int snd_AmbientActive = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kStep = 39.37f;  // one metre in scene units
constexpr int kMaxRings = 30;

struct WaterKind {
    const char* sample;
    int volume;
    int range;  // in rings
};

// Indexed by the number water_kind returns. Kinds 1 to 3 become loops, kinds 4 and 5 single
// splashes, and the scan relies on that split.
const WaterKind kKinds[6] = {
    {nullptr, 0, 0},
    {"FliesstSchnell_l", 70, 30},
    {"FliesstMittel_l", 70, 25},
    {"FliesstLangsam_l", 70, 20},
    {"Platsch_s", 70, 15},
    {"Platsch_s", 60, 10},
};

// A ray's progress: off the floor for the rest of the scan, on dry ground, on the first ring of a
// stretch of water, or further inside it. Reacting to kReached alone makes water sound from its
// near edge.
enum : unsigned char { kOff = 0, kDry = 1, kReached = 2, kInside = 3 };

struct Found {
    int kind;
    int volume;
    int pan;
};

int g_n = 0;
float* g_sine = nullptr;
unsigned char* g_kind = nullptr;
unsigned char* g_state = nullptr;
D3sndSource g_water[2];
int g_last_universe = -1;
uint32_t g_last_splash = 0;

void stopSource(D3sndSource* s, bool release)
{
    if (!s->handle)
        return;
    sb_StopSampleHandle(s->handle, 0);
    if (release) {
        sb_MarkSample3D(s->handle, 0);
        s->handle = nullptr;
        s->name[0] = 0;
    }
}

void stopBoth(bool release)
{
    stopSource(&g_water[0], release);
    stopSource(&g_water[1], release);
}

bool plays(const D3sndSource* s, const char* sample)
{
    const char* n = s->handle ? sb_GetHandleEntryName(s->handle) : nullptr;
    return n && std::strcmp(n, sample) == 0;
}

bool idle(const D3sndSource* s) { return !s->handle || !sb_IsSamplePlaying(s->handle); }

// Gives a source a fresh reserved handle for a sample unless it already has one.
bool takeFor(D3sndSource* s, const char* sample)
{
    if (plays(s, sample))
        return true;
    stopSource(s, true);
    SbHandle h = sb_GetSampleHandle(nullptr, sample);
    if (!h)
        return false;
    sb_MarkSample3D(h, 1);
    s->handle = h;
    std::snprintf(s->name, sizeof s->name, "%s", sample);
    return true;
}

// The water source for a kind: slot -1 for the first found kind, else the slot the first took.
D3sndSource* d3sndw_SourceFor(int kind, int* slot)
{
    const char* sample = kKinds[kind].sample;
    int pick;
    // Leaving a sample on the source that already plays it avoids cutting and restarting it.
    // Source 0 is taken over when both are busy with other samples.
    if (*slot < 0) {
        if (idle(&g_water[0]) || plays(&g_water[0], sample))
            pick = 0;
        else if (idle(&g_water[1]) || plays(&g_water[1], sample))
            pick = 1;
        else
            pick = 0;
    } else {
        pick = 1 - *slot;
    }
    if (!takeFor(&g_water[pick], sample))
        return nullptr;
    *slot = pick;
    return &g_water[pick];
}

void freeState()
{
    m_free(g_sine);
    m_free(g_kind);
    m_free(g_state);
    g_sine = nullptr;
    g_kind = nullptr;
    g_state = nullptr;
    g_n = 0;
}

}  // namespace

int d3sndw_Init(int n)
{
    if (n <= 4)
        return 0;
    d3sndw_Exit();
    g_sine = static_cast<float*>(m_alloc_debug(sizeof(float) * size_t(n), "d3sndw_Init"));
    g_kind = static_cast<unsigned char*>(m_alloc_debug(size_t(n), "d3sndw_Init"));
    g_state = static_cast<unsigned char*>(m_alloc_debug(size_t(n), "d3sndw_Init"));
    if (!g_sine || !g_kind || !g_state) {
        freeState();
        return 0;
    }
    g_n = n;
    // Ray i points 2*pi*i/n to the right of forward, so its sine is its share to the side: with 8
    // rays, ray 2 has 1 and ray 6 has -1.
    for (int i = 0; i < n; ++i)
        g_sine[i] = static_cast<float>(std::sin(2 * kPi * i / n));
    for (D3sndSource& s : g_water) {
        s = D3sndSource{};
        s.handle = nullptr;
    }
    g_last_universe = -1;
    g_last_splash = 0;
    return 1;
}

void d3sndw_Exit()
{
    stopBoth(true);
    freeState();
}

D3sndSource* d3sndw_Source(int index) { return index == 0 || index == 1 ? &g_water[index] : nullptr; }

void d3sndw_Update()
{
    const D3sndWorld* w = d3snd_World();
    D3sndVec lp, axis;
    if (!w || !g_n || !w->has_floor || !w->has_floor() || !w->listener ||
        !w->listener(&lp, &axis) || !snd_AmbientActive || !w->water_kind) {
        stopBoth(true);
        return;
    }
    int universe = w->current_universe ? w->current_universe() : 0;
    // After a change of universe one pass is spent on stopping; the scan goes on with the next.
    if (universe != g_last_universe) {
        g_last_universe = universe;
        stopBoth(true);
        return;
    }
    float terrain = w->terrain_height ? w->terrain_height(&lp) : 0.0f;
    // Loudness falls in a straight line with the height above ground: 500 units give a factor of
    // 0.75, and 2000 or more give 0.
    int h = static_cast<int>(lp.y - terrain);
    if (h > 2000)
        h = 2000;
    // The height factor, kept within 0..1 below the ground too.
    double height = (2000 - h) * 0.0005;
    height = height < 0 ? 0 : height > 1 ? 1 : height;
    int under = w->water_kind(&lp);
    if (under < 0)
        return;

    double fx = axis.x, fz = axis.z;
    double fl = std::sqrt(fx * fx + fz * fz);
    // Looking straight up or down leaves no horizontal direction to normalise, so a fixed one is
    // used.
    if (fl < 1e-9) {
        fx = 0;
        fz = 1;
    } else {
        fx /= fl;
        fz /= fl;
    }

    Found found[2];
    int nfound = 0;
    unsigned char start = kDry;
    // Flowing water under the listener is a find of its own, in the centre. Rays that start inside
    // it must cross dry ground before they can report water again.
    if (under >= 1 && under <= 3) {
        found[nfound++] = {under, static_cast<int>(kKinds[under].volume * height), 63};
        start = kInside;
    }
    for (int i = 0; i < g_n; ++i) {
        g_state[i] = start;
        g_kind[i] = 0;
    }
    const uint32_t now = snd_Now();
    // Nearer rings are looked at first, so the scan can end as soon as two loops are found.
    for (int r = 1; r < kMaxRings && nfound < 2; ++r) {
        for (int i = 0; i < g_n; ++i) {
            if (g_state[i] == kOff)
                continue;
            double a = 2 * kPi * i / g_n;
            double c = std::cos(a), s = std::sin(a);
            // Turned from the forward direction towards the right.
            double dx = fx * c + fz * s, dz = fz * c - fx * s;
            D3sndVec p{static_cast<float>(lp.x + dx * r * kStep), lp.y,
                       static_cast<float>(lp.z + dz * r * kStep)};
            int k = w->water_kind(&p);
            if (k < 0) {
                g_state[i] = kOff;
            } else if (k == 0 || k > 5) {
                g_state[i] = kDry;
            } else if (g_state[i] == kDry) {
                g_state[i] = kReached;
                g_kind[i] = static_cast<unsigned char>(k);
            } else if (g_state[i] == kReached) {
                g_state[i] = kInside;
            }
        }
        for (int i = 0; i < g_n && nfound < 2; ++i) {
            int k = g_kind[i];
            if (g_state[i] != kReached || k == 0 || kKinds[k].range < r)
                continue;
            double sum = g_sine[i];
            int count = 1;
            g_kind[i] = 0;
            // Merges the rays that reached this kind on the ring into one find; clearing their
            // kind keeps them from starting another.
            for (int j = 0; j < g_n; ++j) {
                if (j != i && g_kind[j] == k) {
                    sum += g_sine[j];
                    ++count;
                    g_kind[j] = 0;
                }
            }
            // The mean sine runs from -1 to 1 and so maps to 0 to 126; equal water on both sides
            // lands at 63.
            int pan = static_cast<int>((sum / count + 1) * 63);
            double V = kKinds[k].volume, R = kKinds[k].range;
            // Quadratic falloff in rings: kind 1 at ring 15 of its 30 gives 52 at ground level.
            int volume = static_cast<int>((V - V * r * r / (R * R)) * height);
            if (k <= 3) {
                found[nfound++] = {k, volume, pan};
            } else {
                // A splash plays when the last mark lies between 60000 and 120000 ticks back. A
                // longer gap just renews the mark, so no splash comes right after a long pause.
                uint32_t since = now - g_last_splash;
                if (since > 60000 && since < 120000) {
                    sb_GetSampleHandleEx(nullptr, kKinds[k].sample, 1, pan, volume, 0, 0);
                    g_last_splash = now;
                } else if (since >= 120000) {
                    g_last_splash = now;
                }
            }
        }
    }
    // Two finds of one kind less than 31 pan steps apart count as the same water, and the one
    // found first stays.
    if (nfound == 2 && found[0].kind == found[1].kind && std::abs(found[0].pan - found[1].pan) < 31)
        nfound = 1;
    if (nfound == 0) {
        stopBoth(false);
        return;
    }
    int slot = -1;
    for (int f = 0; f < nfound; ++f) {
        D3sndSource* s = d3sndw_SourceFor(found[f].kind, &slot);
        if (!s)
            continue;
        sb_SetSampleVolume(s->handle, found[f].volume);
        sb_SetSamplePan(s->handle, found[f].pan);
        if (!sb_IsSamplePlaying(s->handle))
            d3snd_Play(s, 0, 0, 0);
    }
    if (nfound == 1 && slot >= 0)
        stopSource(&g_water[1 - slot], false);
}
