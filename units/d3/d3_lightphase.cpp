/*
 * Blends the lighting of one phase into the next, with phase 6 running on into phase 0.
 * d3_BlendLightPreset walks the lights, has d3_BlendLight write each one's preset mix into its
 * live fields, and then mixes the ambient, second and fog values into d3_Work. d3_MixLightPresets
 * reads those fog entries, so it shows the current blend only when called after it.
 */
#include "units/d3/d3_lightphase.h"

#include "units/d3/d3_engine.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_view.h"

int d3_LastLightPhase = -1;
int d3_LastFogEntry = -1;
float d3_FogScale = 1.0f;

namespace {

inline float mix(float a, float b, float f) { return (1.0f - f) * a + f * b; }

inline D3Vector mix(const D3Vector& a, const D3Vector& b, float f)
{
    return {mix(a.x, b.x, f), mix(a.y, b.y, f), mix(a.z, b.z, f)};
}

// NaN fails both comparisons, so it is refused along with values outside 0 to 1.
inline bool validFraction(float f) { return f >= 0.0f && f <= 1.0f; }

struct BlendArgs {
    int phase;
    float fraction;
};

int8_t blendOne(D3SceneObject* o, void* user)
{
    const BlendArgs* a = static_cast<const BlendArgs*>(user);
    const float v = float(a->phase) + a->fraction;
    const int whole = int(v);
    d3_BlendLight(o, whole, v - float(whole));
    return 1;
}

struct ScaleArgs {
    float scale;
};

// Multiplies the intensity in place, so it has to follow a blend that has just rewritten it; a
// second pass without one would compound the scale.
int8_t scaleOne(D3SceneObject* o, void* user)
{
    if (o->type == D3_DIRLIGHT) o->extra2.y *= static_cast<const ScaleArgs*>(user)->scale;
    return 1;
}

}  // namespace

int d3_BlendLight(D3SceneObject* l, int phase, float fraction)
{
    if (!l || phase < 0 || phase > 6 || !validFraction(fraction) || l->type < D3_LIGHT || !l->light) return 0;
    float f = fraction + l->light->phaseOffset;
    // The light's own offset can carry it into the next phase: phase 6 with fraction 0.75 and
    // offset 0.5 gives 1.25, which becomes phase 0 at 0.25.
    if (f > 1.0f) {
        f -= 1.0f;
        phase = (phase + 1) % 7;
    } else if (f < -1.0f) {
        f += 1.0f;
        phase = (phase + 6) % 7;
    }
    const D3LightPresetSlot& cur = l->light->presets[phase];
    const D3LightPresetSlot& next = l->light->presets[(phase + 1) % 7];
    const D3LightPresetSlot& prev = l->light->presets[(phase + 6) % 7];
    const bool shadow = l->type == D3_SHADOWLIGHT;
    auto lit = [shadow](const D3LightPresetSlot& s) { return s.intensity != 0.0f || shadow; };
    // The intensity fades only if the previous, current and next slots are all lit; otherwise it
    // switches at the halfway point. With 0.8 now and 0 next, f = 0.4 gives 0.8 and f = 0.6 gives
    // 0. Shadow lights count as lit even at 0, so they fade.
    float intensity = 0.0f;
    if (lit(prev) && lit(cur) && lit(next))
        intensity = mix(cur.intensity, next.intensity, f);
    else if (lit(cur) && f < 0.5f)
        intensity = cur.intensity;
    else if (lit(next) && f >= 0.5f)
        intensity = next.intensity;
    l->extra2.y = intensity;
    l->extra2.x = mix(cur.radius, next.radius, f);
    l->extra2.z = mix(cur.falloff, next.falloff, f);
    l->extra1 = mix(cur.colour, next.colour, f);
    const D3Vector pos = mix(cur.position, next.position, f), rot = mix(cur.rotation, next.rotation, f);
    d3_SetPosition(l, &pos);
    d3_SetRotation(l, &rot);
    return 1;
}

int d3_BlendLightPreset(int phase, float fraction, float scale, int refresh)
{
    if (phase < 0 || phase > 6 || !validFraction(fraction)) return 0;
    BlendArgs args = {phase, fraction};
    d3_ForEachObject(nullptr, nullptr, D3M_LIGHTS, blendOne, &args);
    if (scale != 1.0f) {
        ScaleArgs s = {scale};
        d3_ForEachObject(nullptr, nullptr, D3M_DIRLIGHT, scaleOne, &s);
    }
    const int next = (phase + 1) % 7;
    const float f = fraction;
    const D3LightPreset& a = d3_Work.presets[phase];
    const D3LightPreset& b = d3_Work.presets[next];
    for (int i = 0; i < 3; i++) {
        d3_Work.ambient[i] = mix(a.ambient[i], b.ambient[i], f) * scale;
        d3_Work.second[i] = mix(a.second[i], b.second[i], f);
    }
    for (int e = 0; e < 6; e++) {
        D3FogEntry& out = d3_Work.fog[e];
        // The top byte keeps its old value. The lower three are mixed one by one so that no
        // channel carries into another: 16 and 32 at 0.5 give 24.
        uint32_t colour = out.colour & 0xff000000u;
        for (int c = 0; c < 3; c++) {
            const float ca = float((a.fog[e].colour >> (8 * c)) & 0xff), cb = float((b.fog[e].colour >> (8 * c)) & 0xff);
            colour |= (uint32_t(int(mix(ca, cb, f))) & 0xffu) << (8 * c);
        }
        out.colour = colour;
        out.start = mix(a.fog[e].start, b.fog[e].start, f);
        out.end = mix(a.fog[e].end, b.fog[e].end, f);
    }
    d3fl_Refresh(refresh);
    d3_LastLightPhase = phase;
    // Phase 6 takes the night colour of phase 0: the sky keeps colours for 0 to 5 only.
    if (d3_Work.sky) d3sky_BlendPhaseColours(d3_Work.sky, phase == 6 ? 0 : phase, next == 6 ? 0 : next, f);
    return 1;
}

int d3_MixLightPresets(int a, int b, float fraction)
{
    if (a < 0 || a > 5 || b < 0 || b > 5 || !validFraction(fraction)) return 0;
    const D3FogEntry& ea = d3_Work.fog[a];
    const D3FogEntry& eb = d3_Work.fog[b];
    uint32_t colour = 0;
    for (int c = 0; c < 3; c++) {
        const float ca = float((ea.colour >> (8 * c)) & 0xff), cb = float((eb.colour >> (8 * c)) & 0xff);
        colour |= (uint32_t(int(ca + fraction * (cb - ca))) & 0xffu) << (8 * c);
    }
    // Starts of 100 and 200 at fraction 0.25 give 125, and a d3_FogScale of 0.8 brings the fog in
    // to 100.
    const float start = (ea.start + fraction * (eb.start - ea.start)) * d3_FogScale;
    const float end = (ea.end + fraction * (eb.end - ea.end)) * d3_FogScale;
    d3_SetFog(start, end, colour);
    d3_LastFogEntry = a;
    return 1;
}
