/*
 * Builds an animation stream in memory from a short description. For every frame the vertex
 * offsets are first worked out as floats; then each axis gets its own lowest value and step size,
 * and each offset is stored as one byte that counts steps above the lowest. The floats themselves
 * go into the stream only on request.
 */
#include "tests/support/anim_stream_builder.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/memory.h"

D3AnimStream* asb_Build(const AsbDesc& d)
{
    auto* s = static_cast<D3AnimStream*>(m_alloc_debug(sizeof(D3AnimStream), "d3_anim:TestStream"));
    std::snprintf(s->name, sizeof s->name, "%s", d.name);
    s->vertexCount = d.vertexCount;
    s->frameCount = d.frames;
    s->loopStart = d.loopStart;
    s->loopEnd = d.loopEnd < 0 ? d.frames - 1 : d.loopEnd;
    s->frames = static_cast<D3AnimFrame*>(m_alloc_debug(sizeof(D3AnimFrame) * size_t(d.frames), "d3_anim:TestFrames"));
    const size_t n = size_t(d.vertexCount);
    for (int f = 0; f < d.frames; f++) {
        D3AnimFrame& fr = s->frames[f];
        fr.stamp = f * d.stampStep;
        // Stamps count units of 3 ticks, the duration single ticks: with a stampStep of 2 the
        // stamps are 0, 2, 4 and each frame lasts 6.
        fr.duration = 3 * d.stampStep;
        std::vector<float> off(n * 3);
        for (size_t v = 0; v < n; v++) {
            const D3Vector o = d.offset ? d.offset(f, int(v)) : D3Vector{float(f), 0.0f, 0.0f};
            off[v * 3] = o.x;
            off[v * 3 + 1] = o.y;
            off[v * 3 + 2] = o.z;
        }
        if (d.root) fr.rootPosition = d.root(f);
        fr.quantised = static_cast<uint8_t*>(m_alloc_debug(n * 3, "d3_anim:TestQuantised"));
        for (int a = 0; a < 3; a++) {
            float lo = 1e30f, hi = -1e30f;
            for (size_t v = 0; v < n; v++) {
                lo = std::fmin(lo, off[v * 3 + size_t(a)]);
                hi = std::fmax(hi, off[v * 3 + size_t(a)]);
            }
            fr.offset[a] = lo;
            // The 255 steps span the axis from lowest to highest. Offsets from 0 to 51 give a step
            // of 0.2, and 10 becomes byte 50. When all vertices agree the step is 0, so the bytes
            // are set to 0 without dividing and the lowest value alone gives the offset.
            fr.step[a] = (hi - lo) / 255.0f;
            for (size_t v = 0; v < n; v++)
                fr.quantised[v * 3 + size_t(a)] =
                    hi > lo ? uint8_t(std::lround((off[v * 3 + size_t(a)] - lo) / fr.step[a])) : 0;
        }
        if (d.floats) {
            fr.floats = static_cast<float*>(m_alloc_debug(n * 3 * sizeof(float), "d3_anim:TestFloats"));
            for (size_t i = 0; i < n * 3; i++) fr.floats[i] = off[i];
        }
    }
    return s;
}
