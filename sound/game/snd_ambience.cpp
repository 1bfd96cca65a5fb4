// Rain, gusts, outdoor animals by season, the market murmur and the ambient loops of the
// current building. The random trials draw from the general generator (presentation only;
// every executor reseeds before its own draws).
#include "sound/game/snd_ambience.h"

#include "base/random.h"
#include "characters/ch_sound_hooks.h"
#include "sound/d3snd_source.h"
#include "sound/d3sndw_water.h"
#include "sound/sfx_output.h"
#include "sound/snd_base.h"
#include "sound/snd_frame.h"
#include "sound/game/sv_sound_hooks.h"
#include "units/Msx/msx.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Decides pass by pass which outdoor sounds and which building track are heard. snd_Weather drives
// the rain loops and gusts, snd_Ambience the animals, the market volume and the building track.
// Both need a listener over a floor and snd_AmbientActive set; without these they stop the rain
// and the crickets. Loops live in static handles that are checked with alive() and made anew when
// lost, while single sounds are started and forgotten. snd_ResetAmbience puts the seasons and
// trial times back to their start.
constexpr int kSummer = 1;
constexpr int kWinter = 3;

const char* const kRainNames[6] = {"LeichtNah_l_01", "LeichtFern_l_01", "MittelNah_l_01",
                                   "MittelFern_l_01", "StarkNah_l_01",   "StarkFern_l_01"};

struct Gust {
    float chance, volume;
    uint32_t interval;
};
const Gust kGusts[4] = {{0.7f, 0.5f, 16000}, {0.3f, 0.2f, 27000}, {0.9f, 0.6f, 12000}, {0.5f, 0.4f, 20000}};

// One outdoor sound: chance, volume, count and interval per season, the last trial.
struct AmbienceKind {
    float chance[4];
    float volume[4];
    int count[4];
    uint32_t interval[4];
    uint32_t lastTrial[4];
};

enum { BIRDS, CRICKETS, CHICKENS, HORSES, DOGS, KINDS };
// Columns are the four seasons, rows follow the enum above. The zero counts of HORSES and DOGS are
// not read, because animals() plays those once; a kind whose count serves as a modulus needs at
// least 1.
AmbienceKind s_kinds[KINDS] = {
    {{0.9f, 0.7f, 0.3f, 0.15f}, {0.7f, 0.7f, 0.25f, 0.2f}, {2, 2, 1, 1}, {4000, 5000, 17000, 30000}, {}},
    {{0.45f, 0.9f, 0.2f, 0.0f}, {0.3f, 0.7f, 0.2f, 0.0f}, {2, 4, 1, 1}, {7000, 5000, 18000, 500000}, {}},
    {{0.4f, 0.7f, 0.8f, 0.2f}, {0.5f, 0.5f, 0.5f, 0.4f}, {2, 2, 2, 2}, {30000, 20000, 12000, 23000}, {}},
    {{0.5f, 0.6f, 0.3f, 0.2f}, {0.6f, 0.6f, 0.6f, 0.5f}, {0, 0, 0, 0}, {27000, 25000, 20000, 22000}, {}},
    {{0.6f, 0.9f, 0.6f, 0.4f}, {0.6f, 0.6f, 0.6f, 0.5f}, {0, 0, 0, 0}, {20000, 17000, 20000, 20000}, {}},
};

SbBank* s_rainBank = nullptr;
SbHandle s_rain[SND_RAIN_HANDLES];
int s_rainSeason = -1;
uint32_t s_lastGust = 0;

SbHandle s_locusts;      // the occasional cricket loop
SbHandle s_locustsPerm;  // the permanent summer loop
int s_season = -1;

D3sndSource* s_market = nullptr;
hTrack* s_ambient = nullptr;
char s_ambientName[64] = "";
char s_failedAmbient[64] = "";  // not tried again until the place's ambience changes

// A handle that still holds its play slot (not given to another sound since).
bool alive(SbHandle h) { return h && sb_GetSampleVolume(h) >= 0; }

// Truncates, then limits to 0..127. rainBands relies on the lower limit when the listener is above
// 2600 units and the near share turns negative.
int clampVolume(float v)
{
    const int i = static_cast<int>(v);
    return std::clamp(i, 0, 127);
}

// Forgets the handle as well, so the next need makes a new loop instead of touching the old one.
void stopNow(SbHandle& h)
{
    if (h) {
        sb_SetSampleDelay(h, 0);
        sb_StopSampleHandle(h, 0);
    }
    h = nullptr;
}

void stopRain()
{
    for (SbHandle& h : s_rain)
        stopNow(h);
}

void stopCrickets()
{
    stopNow(s_locusts);
    stopNow(s_locustsPerm);
}

int season() { return gm_GetJahreszeit(&Jetzt) & 3; }

int rainIntensity()
{
    const int n = sv_SoundHooks.rainIntensity ? sv_SoundHooks.rainIntensity() : 0;
    return n > 0 ? n : 0;
}

// The listener's height above the ground; false without a floor or a camera.
bool listenerHeight(float* height)
{
    const D3sndWorld* w = d3snd_World();
    if (!w || !w->has_floor || !w->has_floor() || !w->listener)
        return false;
    D3sndVec cam, axis;
    if (!w->listener(&cam, &axis))
        return false;
    const float ground = w->terrain_height ? w->terrain_height(&cam) : 0.0f;
    *height = cam.y - ground;
    return true;
}

// A rain loop of the band at a volume: made on first need, else only its volume set.
void rainLoop(int which, int volume)
{
    SbHandle& h = s_rain[which];
    if (alive(h))
        sb_SetSampleVolume(h, volume);
    else
        h = sb_GetSampleHandleEx(s_rainBank, kRainNames[which], 0, 63, volume, 0, 0);
}

void drip(int volume, uint32_t delay, uint32_t firstDelay)
{
    SbHandle& h = s_rain[SND_RAIN_TROPFEN];
    if (alive(h)) {
        sb_SetSampleDelay(h, delay);
        sb_SetSampleVolume(h, volume);
    } else {
        h = sb_GetSampleHandleEx(s_rainBank, "Tropfen_s", 0, 63, volume, 0, int(firstDelay));
    }
}

// Neighbouring strengths cross-fade with n, and height splits each strength between its near and
// far loop. With n at 324 on the ground, m is 175 of 350, so both near loops get 44 and both far
// ones 0; at height 1300 all four get 22. From 999 on the strength no longer changes the mix.
void rainBands(int n, float a)
{
    const float near = 2600.0f - a;
    auto N = [near](float x) { return clampVolume(near * x * 88.9f); };
    auto F = [a](float x) { return clampVolume(a * x * 88.9f); };
    bool want[6] = {};
    int volume[6] = {};
    auto set = [&](int which, int v) {
        want[which] = true;
        volume[which] = v;
    };
    int dripVolume;
    uint32_t delay, firstDelay;
    if (n < 149) {
        const float x = float(n) / (2600.0f * 149.0f);
        set(SND_RAIN_LEICHT_NAH, N(x));
        set(SND_RAIN_LEICHT_FERN, F(x));
        dripVolume = volume[SND_RAIN_LEICHT_NAH];
        delay = firstDelay = 4000;
    } else if (n < 499) {
        const float m = float(n - 149);
        set(SND_RAIN_MITTEL_NAH, N(m / (2600.0f * 350.0f)));
        set(SND_RAIN_MITTEL_FERN, F(m / (2600.0f * 350.0f)));
        set(SND_RAIN_LEICHT_NAH, N((350.0f - m) / (2600.0f * 350.0f)));
        set(SND_RAIN_LEICHT_FERN, F((350.0f - m) / (2600.0f * 350.0f)));
        dripVolume = volume[SND_RAIN_MITTEL_NAH];
        delay = firstDelay = 3000;
    } else if (n < 999) {
        const float m = float(n - 499);
        set(SND_RAIN_STARK_NAH, N(m / (2600.0f * 500.0f)));
        set(SND_RAIN_STARK_FERN, F(m / (2600.0f * 500.0f)));
        set(SND_RAIN_MITTEL_NAH, N((500.0f - m) / (2600.0f * 500.0f)));
        set(SND_RAIN_MITTEL_FERN, F((500.0f - m) / (2600.0f * 500.0f)));
        dripVolume = volume[SND_RAIN_STARK_NAH];
        delay = 2000;
        firstDelay = 2600;
    } else {
        set(SND_RAIN_STARK_NAH, N(1.0f / 2600.0f));
        set(SND_RAIN_STARK_FERN, F(1.0f / 2600.0f));
        dripVolume = volume[SND_RAIN_STARK_NAH];
        delay = firstDelay = 1000;
    }
    // Loops that the current band does not use are stopped here, so a change of band leaves
    // nothing running from before.
    for (int i = 0; i < 6; ++i) {
        if (want[i])
            rainLoop(i, volume[i]);
        else
            stopNow(s_rain[i]);
    }
    drip(dripVolume, delay, firstDelay);
}

void gusts(int sea, int n, uint32_t now)
{
    const Gust& g = kGusts[sea];
    // Rain shortens the wait by 8 per unit of strength: an interval of 16000 with n at 500 is over
    // after 12000. The mark is set before the chance is drawn, so a failed trial also has to wait
    // again.
    if (g.interval > uint32_t(8 * n) + (now - s_lastGust))
        return;
    s_lastGust = now;
    if (float(rnd_Draw()) / 32767.0f + g.chance <= 1.0f)
        return;
    static const char* const names[3] = {"Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s"};
    // Stronger rain opens up more names: n up to 31 gives the first, 32 to 81 one of the first
    // two, 82 and more one of all three.
    const int e = 8 * n;
    const char* name = names[0];
    if (e >= 651)
        name = names[rnd_Draw() % 3];
    else if (e > 250)
        name = names[rnd_Draw() % 2];
    sb_GetSampleHandleEx(nullptr, name, 1, 63, int(g.volume * 127.0f), 0, 0);
}

SbHandle playOnce(const char* name, int loops, int volume)
{
    return sb_GetSampleHandleEx(nullptr, name, loops, 63, volume, 0, 0);
}

// A sound's trial: due after its interval (and a little), then its chance.
bool due(AmbienceKind& k, int sea, uint32_t now)
{
    // A fresh random addition of 0 to 1999 blurs the interval at each call, so an interval of 4000
    // falls due between 4001 and 6000. The mark moves whether or not chance() then succeeds.
    if (uint32_t(rnd_Draw() % 2000) + k.interval[sea] >= now - k.lastTrial[sea])
        return false;
    k.lastTrial[sea] = now;
    return true;
}

// Succeeds with about the given probability: 0.9 needs a draw of 3277 or more, and 0 cannot
// succeed while draws stay within 32767.
bool chance(const AmbienceKind& k, int sea) { return float(rnd_Draw()) / 32767.0f + k.chance[sea] > 1.0f; }

// A due trial may start the occasional loop and, in summer, makes or adjusts the permanent one
// whatever the chance said. That one runs at half volume, 44 instead of 88 on the ground. Between
// trials the volumes of living loops just follow the height. Rain above 100 stops both loops, as
// does winter outside a trial.
void crickets(int sea, int n, float c, uint32_t now)
{
    AmbienceKind& k = s_kinds[CRICKETS];
    if (n < 100 && due(k, sea, now)) {
        if (chance(k, sea)) {
            int loops = 0;
            if (SlSample* s = alive(s_locusts) ? sb_GetHandleSample(s_locusts) : nullptr)
                sfx_GetSampleLoopCount(s, &loops);
            // A playing loop whose count reads above 2 is left alone, so occasional loops do not
            // pile up.
            if (!alive(s_locusts) || !sb_IsSamplePlaying(s_locusts) || loops <= 2)
                s_locusts = playOnce("Grillen_l", rnd_Draw() % k.count[sea] + 2, clampVolume(c * k.volume[sea] * 127.0f));
        }
        if (sea == kSummer) {
            const int v = clampVolume(c * k.volume[kSummer] * 127.0f) / 2;
            if (alive(s_locustsPerm))
                sb_SetSampleVolume(s_locustsPerm, v);
            else
                s_locustsPerm = playOnce("Grillen_l", 0, v);
        } else {
            stopNow(s_locustsPerm);
        }
        return;
    }
    if (n <= 100 && sea != kWinter) {
        const int v = clampVolume(c * k.volume[sea] * 127.0f) / 2;
        if (alive(s_locusts))
            sb_SetSampleVolume(s_locusts, v);
        if (alive(s_locustsPerm))
            sb_SetSampleVolume(s_locustsPerm, v);
    } else {
        stopCrickets();
    }
}

// Birds are skipped at rain strength 350 and up and keep their volume at all heights, while the
// other animals scale with c.
void animals(int sea, int n, float c, uint32_t now)
{
    AmbienceKind& birds = s_kinds[BIRDS];
    if (n < 350 && due(birds, sea, now)) {
        const int v = clampVolume(birds.volume[sea] * 127.0f);
        if (chance(birds, sea))
            playOnce("Voegel_s", rnd_Draw() % birds.count[sea] + 1, v);
        // A second call that does not depend on the chance above; remainders 7 to 9 pass, about 3
        // trials in 10.
        if (rnd_Draw() % 10 > 6)
            playOnce("Voegel_s", rnd_Draw() % birds.count[sea] + 1, v);
    }
    crickets(sea, n, c, now);
    AmbienceKind& dogs = s_kinds[DOGS];
    if (due(dogs, sea, now) && chance(dogs, sea))
        playOnce("Bellt_s", 1, clampVolume(c * dogs.volume[sea] * 127.0f));
    AmbienceKind& horses = s_kinds[HORSES];
    if (due(horses, sea, now) && chance(horses, sea))
        playOnce(rnd_Draw() % 10 < 5 ? "Wiehern_s" : "Schnauben_s", 1,
                 clampVolume(c * horses.volume[sea] * 127.0f));
    AmbienceKind& chickens = s_kinds[CHICKENS];
    if (due(chickens, sea, now) && chance(chickens, sea))
        playOnce("Gackern_s", rnd_Draw() % chickens.count[sea] + 1, clampVolume(c * chickens.volume[sea] * 127.0f));
}

D3SceneObject* marketObject() { return sv_SoundHooks.marketObject ? sv_SoundHooks.marketObject() : nullptr; }

// Grows with the crowd: 20 per character nearby, so 6 give 120 and 7 reach the cap of 127. Without
// the counting hook the volume is 0. The handle follows when d3snd_UpdateAll next runs.
void marketVolume()
{
    if (s_market && !s_market->object)
        s_market = nullptr;  // the sources were stopped under it
    D3SceneObject* o = marketObject();
    if (!s_market || !o)
        return;
    const D3sndWorld* w = d3snd_World();
    D3sndVec p{};
    int count = 0;
    if (ch_SoundHooks.countNear && w && w->object_position && w->object_position(o, &p)) {
        const int universe = w->object_universe ? w->object_universe(o) : 0;
        const float point[3] = {p.x, p.y, p.z};
        count = ch_SoundHooks.countNear(universe, 0, point, 900.0f);
    }
    d3snd_SetVolume(s_market, std::min(20 * count, 127));
}

void stopAmbientTrack()
{
    if (s_ambient)
        msx_StopAmbient(s_ambient);
    s_ambient = nullptr;
    s_ambientName[0] = 0;
}

int charactersHere()
{
    if (!ch_SoundHooks.count)
        return 0;
    const D3sndWorld* w = d3snd_World();
    return ch_SoundHooks.count(w && w->current_universe ? w->current_universe() : 0, 0);
}

// Picks the track the current building calls for, then compares it with the running one: the same
// name just follows the volume, another name replaces it, and none stops it. The volume grows with
// the characters present; at 9 each, 7 give 63 and 8 reach the cap of 64.
void locationTrack()
{
    GebaeudeInst* g = sv_SoundHooks.building ? sv_SoundHooks.building() : nullptr;
    const char* want = nullptr;
    int volume = 0, startVolume = 0;
    if (g && g->prot && snd_AmbientActive) {
        const int kind = gm_GebKategorie(g->prot);
        const ObjektInst* room = sv_SoundHooks.room ? sv_SoundHooks.room() : nullptr;
        const int roomProt = room ? room->prot : 0;
        const int b = charactersHere();
        if (kind == 22 && roomProt == 288) {
            want = "Athmos\\Athmo_Witshaus.mp3";
            volume = std::min(9 * b, 64);
            startVolume = 5;
        } else if (kind == 8 || kind == 14 || kind == 18 || kind == 20 || kind == 21) {
            // Without a running work script want stays null, and a track still playing is stopped
            // below.
            if (sv_SoundHooks.workScriptRuns && sv_SoundHooks.workScriptRuns(g))
                want = "Athmos\\Athmo_Handwerk.mp3";
            volume = startVolume = std::min(6 * b, 64);
        } else if (kind == 7 && roomProt == 247) {
            want = "Athmos\\Athmo_Schreibstube.mp3";
            volume = startVolume = std::min(6 * b, 64);
        }
    }
    if (!want) {
        stopAmbientTrack();
        s_failedAmbient[0] = 0;
        return;
    }
    if (s_ambient && std::strcmp(s_ambientName, want) == 0) {
        msx_SetTrackVolume(s_ambient, volume);
        return;
    }
    stopAmbientTrack();
    if (std::strcmp(s_failedAmbient, want) == 0)
        return;
    s_ambient = msx_PlayAmbient(want, startVolume);
    if (s_ambient)
        std::snprintf(s_ambientName, sizeof s_ambientName, "%s", want);
    else
        std::snprintf(s_failedAmbient, sizeof s_failedAmbient, "%s", want);
}

}  // namespace

SbBank* snd_LoadRainBank()
{
    if (!s_rainBank)
        s_rainBank = sb_LoadSampleBank("natur\\regen.sbf", 0);
    return s_rainBank;
}

void snd_FreeRainBank()
{
    // The rain handles play from this bank, so they are stopped before it is unloaded.
    stopRain();
    if (s_rainBank)
        sb_UnloadSampleBank(s_rainBank);
    s_rainBank = nullptr;
}

// A change of season costs one pass that just stops the rain, and the next pass builds it again.
// With s_rainSeason starting at -1, the first pass is such a one.
void snd_Weather()
{
    const int sea = season();
    float a = 0.0f;
    if (!listenerHeight(&a) || !snd_AmbientActive || sea != s_rainSeason) {
        s_rainSeason = sea;
        stopRain();
        return;
    }
    const int n = rainIntensity();
    if (n == 0)
        stopRain();
    else
        rainBands(n, a);
    gusts(sea, n, snd_Now());
}

void snd_Ambience()
{
    const int sea = season();
    const uint32_t now = snd_Now();
    float a = 0.0f;
    if (!listenerHeight(&a) || !snd_AmbientActive) {
        s_season = sea;
        stopCrickets();
        // Moving the trial marks along while silent keeps the animals from all falling due at once
        // when the sounds return.
        for (AmbienceKind& k : s_kinds)
            k.lastTrial[sea] = now;
    } else {
        if (sea != s_season) {
            s_season = sea;
            stopCrickets();
        }
        // The height factor is 1 at the ground, 0.5 at 1000 units and 0 from 2000 up.
        const float c = std::clamp((2000.0f - a) * 0.0005f, 0.0f, 1.0f);
        animals(sea, rainIntensity(), c, now);
        marketVolume();
    }
    // Runs in the silenced case too, because this call is what stops the building track.
    locationTrack();
}

void snd_SetAmbientActive(int on) { snd_AmbientActive = on ? 1 : 0; }

// Can be called repeatedly: it does nothing while the source is attached, and a failed attach is
// tried again by the next call.
void snd_MarketAmbience()
{
    if (s_market && !s_market->object)
        s_market = nullptr;
    D3SceneObject* o = marketObject();
    if (s_market || !o)
        return;
    SbHandle h = sb_GetSampleHandle(nullptr, "Athmo_Marktplatz_Mono_4Bit");
    D3sndSource* s = d3snd_Attach(h, o, 127, 2200.0f);
    // d3snd_Attach can hand back a record it did not link, which the null object reveals.
    if (!s || !s->object)
        return;
    s_market = s;
    d3snd_SetKeepPlaying(s, 1);
    d3snd_Play(s, 0, 0, 0);
}

void snd_StopMarketAmbience()
{
    if (s_market && s_market->object) {
        d3snd_SetKeepPlaying(s_market, 0);
        d3snd_StopSound(s_market, 1);
        d3snd_Stop(s_market);
    }
    s_market = nullptr;
}

SbHandle snd_RainHandle(int which) { return which >= 0 && which < SND_RAIN_HANDLES ? s_rain[which] : SbHandle{}; }

SbHandle snd_CricketHandle(int permanent) { return permanent ? s_locustsPerm : s_locusts; }

// d3snd_StopAll may have freed the record in the meantime, hence the look at its object.
D3sndSource* snd_MarketSource() { return s_market && s_market->object ? s_market : nullptr; }

hTrack* snd_AmbientTrack() { return s_ambient; }

// The -1 seasons make the next passes treat the season as new. The rain bank and the market source
// stay as they are.
void snd_ResetAmbience()
{
    stopRain();
    stopCrickets();
    stopAmbientTrack();
    s_failedAmbient[0] = 0;
    s_rainSeason = s_season = -1;
    s_lastGust = 0;
    for (AmbienceKind& k : s_kinds)
        std::memset(k.lastTrial, 0, sizeof k.lastTrial);
}
