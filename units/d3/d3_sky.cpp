// The sky: its layers and fades, the screen grid and its world directions,
// and the drawing of the layers behind everything.
#include "units/d3/d3_sky.h"

#include <cmath>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

// Zero until d3sky_SetDefaultColors or another writer fills it; d3sky_BlendPhaseColours reads it
// as it stands.
uint32_t d3sky_PhaseColours[6];

namespace {

constexpr uint32_t kFvf = D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR | D8FVF_TEX1;
constexpr uint32_t kStride = 32;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// The field order is fixed by kFvf, and the device steps through the buffer by kStride: 16 bytes
// of position, 8 of colours, 8 of texture pair. Change all three together.
struct SkyVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(SkyVertex) == kStride, "pre-transformed, two colours, one pair");

// View direction of grid point (row, column) from the frustum's corner directions.
D3Vector viewDirection(int row, int column)
{
    // Blends the corners along the top and bottom edges by column, then between the edges by row.
    // Row 0, column 7 gives s = 1 and t = 0, which is the top right corner. Blended directions
    // come out shorter than unit length, hence the normalising at the end.
    const D3Vector* c = d3_Frustum.corners;   // top left, top right, bottom right, bottom left
    const float s = float(column) / 7.0f, t = float(row) / 5.0f;
    const D3Vector top = {c[0].x + (c[1].x - c[0].x) * s, c[0].y + (c[1].y - c[0].y) * s,
                          c[0].z + (c[1].z - c[0].z) * s};
    const D3Vector bottom = {c[3].x + (c[2].x - c[3].x) * s, c[3].y + (c[2].y - c[3].y) * s,
                             c[3].z + (c[2].z - c[3].z) * s};
    D3Vector d = {top.x + (bottom.x - top.x) * t, top.y + (bottom.y - top.y) * t, top.z + (bottom.z - top.z) * t};
    d3_VecNormalize(&d);
    return d;
}

float wrap(float a)
{
    // fmod keeps the sign of its argument, so a negative angle gets one turn added: -pi/2 becomes
    // 3 pi/2.
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

// Runs only while grid is -1. Without an active camera it returns with grid still -1, so nothing
// is drawn and the next d3sky_Draw tries again.
void buildGrid(D3Sky* sky)
{
    const D3SceneObject* cam = d3_ActiveCamera;
    if (!cam) return;
    const D3Matrix& m = cam->matrix;
    // The matrix's third column is the view axis in world space, so the heading is 0 looking along
    // +z and pi/2 looking along +x.
    sky->heading = wrap(std::atan2(m.m[0][2], m.m[2][2]));
    for (int r = 0; r < D3SKY_ROWS; r++)
        for (int c = 0; c < D3SKY_COLUMNS; c++) {
            const int p = r * D3SKY_COLUMNS + c;
            const D3Vector v = viewDirection(r, c);
            // The camera matrix takes world into view space: its transpose turns back.
            D3Vector w = {v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2],
                          v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
                          v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
            d3_VecNormalize(&w);
            sky->world[p] = w;
            sky->above[p] = w.y > sky->horizon ? 1 : 0;
            // The height of the unit direction is turned into a byte: with fadeBase 0.1 and
            // fadeScale 1000, a height of 0.2 gives 100. The clamp must come before the cast,
            // since a float outside the byte's range has no defined conversion.
            float f = (w.y - sky->fadeBase) * sky->fadeScale;
            f = f < 0.0f ? 0.0f : f > 255.0f ? 255.0f : f;
            sky->fade[p] = uint8_t(f);
        }
    uint16_t list[D3SKY_INDICES];
    int n = 0;
    for (int r = 0; r < D3SKY_ROWS - 1; r++)
        for (int c = 0; c < D3SKY_COLUMNS - 1; c++) {
            const int p = r * D3SKY_COLUMNS + c;
            // The corners of the cell: p + 8 and p + 9 lie one row down, so these offsets depend
            // on D3SKY_COLUMNS being 8.
            const int q[4] = {p, p + 1, p + 8, p + 9};
            bool all = true, lit = false;
            for (int i : q) {
                all = all && sky->above[i];
                lit = lit || sky->fade[i] > 0;
            }
            // All four corners must be above the horizon, because drawLayer leaves the vertices of
            // other points unwritten. A cell whose four fades are all 0 is dropped too. With no
            // cell dropped, 5 * 7 cells of 6 indices fill the list's 210 entries exactly.
            if (!all || !lit) continue;
            const uint16_t tri[6] = {uint16_t(p), uint16_t(p + 1), uint16_t(p + 8),
                                     uint16_t(p + 1), uint16_t(p + 9), uint16_t(p + 8)};
            std::memcpy(list + n, tri, sizeof tri);
            n += 6;
        }
    sky->indexCount = n;
    if (sky->indices && n > 0) {
        uint8_t* out = nullptr;
        if (!d8_Failed(sky->indices->Lock(0, uint32_t(n) * 2, &out, D8LOCK_DISCARD)) && out) {
            std::memcpy(out, list, size_t(n) * 2);
            sky->indices->Unlock();
        }
    }
    // Marks the grid as built. A later turn of the camera shows only after grid is set back to -1.
    sky->grid = D3SKY_POINTS;
}

inline bool opaque(const D3SkyLayer* l)
{
    // Tests the present alpha, so a layer in the middle of a fade does not count as opaque and the
    // layers below it are still drawn.
    return l->alpha == 255 && !(l->key & (TS_ADDITIVE | TS_ALPHATEST));
}

void drawLayer(D3Sky* sky, D3SkyLayer* l)
{
    if (!l->texture || sky->grid <= 0 || l->alpha == 0) return;
    d3d_Device->SetTexture(0, l->texture->texture);
    const bool additive = l->key & TS_ADDITIVE;
    d3d_SetMaterialStates(l->alpha, additive ? 1 : 0, 0, (l->key & TS_ALPHATEST) ? 1 : 0, 0);
    uint32_t colour;
    // Additive layers have the sky's brightness multiplied into their colour: red 0xE0 at
    // brightness 0xFF gives 224 * 255 / 256 = 223. Other layers take the colour unscaled. In both
    // cases the top byte is the layer's own alpha.
    if (additive) {
        const uint32_t k = sky->colour >> 24;
        const uint32_t r = ((sky->colour >> 16) & 0xff) * k / 256, g = ((sky->colour >> 8) & 0xff) * k / 256,
                       b = (sky->colour & 0xff) * k / 256;
        colour = (uint32_t(l->alpha) << 24) | (r << 16) | (g << 8) | b;
    } else {
        colour = (uint32_t(l->alpha) << 24) | (sky->colour & 0xffffffu);
    }
    uint8_t* out = nullptr;
    // The layers share one vertex buffer, rewritten for each of them. Discarding on lock gives
    // fresh memory, so a draw still pending from the previous layer keeps its vertices.
    if (d8_Failed(sky->vertices->Lock(0, D3SKY_POINTS * kStride, &out, D8LOCK_DISCARD)) || !out) return;
    SkyVertex* v = reinterpret_cast<SkyVertex*>(out);
    const D3View& view = d3_View;
    // Texture units per radian: with uRepeat 4, a quarter turn moves u by exactly 1.
    const float uScale = l->uRepeat * 0.5f / kPi;
    for (int r = 0; r < D3SKY_ROWS; r++)
        for (int c = 0; c < D3SKY_COLUMNS; c++) {
            const int p = r * D3SKY_COLUMNS + c;
            if (!sky->above[p]) continue;
            SkyVertex& x = v[p];
            // Column 0 falls on the left edge of the view and column 7 on the right; rows 0 to 5
            // span top to bottom in the same way.
            x.x = float(view.left) + float(c) * float(view.right - view.left) / 7.0f;
            x.y = float(view.top) + float(r) * float(view.bottom - view.top) / 5.0f;
            x.z = 1.0f;
            x.rhw = 1.0f;
            x.diffuse = colour;
            x.specular = uint32_t(sky->fade[p]) << 24;
            // The heading within the view and the camera's heading are added instead of taking the
            // angle of the world direction, which would jump by a full turn between neighbouring
            // points where it passes pi.
            x.u = (sky->viewHeading[p] + sky->heading) * uScale + l->uOffset;
            // v falls as the direction rises: with vBase 1 and vScale 1, a height of 0.25 gives
            // 0.75.
            x.v = l->vBase - l->vScale * sky->world[p].y;
        }
    sky->vertices->Unlock();
    d3d_Device->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, D3SKY_POINTS, 0, uint32_t(sky->indexCount / 3));
}

}  // namespace

// Relies on a zeroed block: the list head is not set here, and d3sky_RestoreBuffers first releases
// whatever buffer pointers it finds. The frustum must already be set up, since the view headings
// are computed from it.
D3Sky* d3sky_Create(float horizon, float fadeBase, float fadeScale)
{
    auto* sky = static_cast<D3Sky*>(m_alloc_debug(sizeof(D3Sky), "d3_sky:Create"));
    if (!sky) return nullptr;
    sky->colour = 0xffffffffu;
    sky->horizon = horizon;
    sky->fadeBase = fadeBase;
    sky->fadeScale = fadeScale;
    // Starting from the current tick keeps the first frame's time step from covering all the time
    // before creation.
    sky->lastTick = int32_t(tb_Tick.load());
    d3sky_RestoreBuffers(sky);
    d3sky_Reset(sky, 1);
    return sky;
}

// The layers go first, because d3sky_RemoveLayer needs the sky's list to unlink each one and
// release its texture.
void d3sky_Dispose(D3Sky* sky)
{
    if (!sky) return;
    while (sky->first) d3sky_RemoveLayer(sky, sky->first);
    d3sky_ReleaseBuffers(sky);
    m_free(sky);
}

void d3sky_Exit()
{
    d3sky_Dispose(d3_Work.sky);
    d3_Work.sky = nullptr;
}

// List order is drawing order: a layer put first lies beneath the others, an appended one on top.
// The key's low byte becomes the starting alpha, so 0x100FF makes an additive layer at 255.
D3SkyLayer* d3sky_CreateLayer(D3Sky* sky, int first, const char* textureName, uint32_t textureKey, float uRepeat,
                              float uOffset, float vScale, float vBase)
{
    if (!sky || !textureName) return nullptr;
    auto* l = static_cast<D3SkyLayer*>(m_alloc_debug(sizeof(D3SkyLayer), "d3_sky:CreateLayer"));
    if (!l) return nullptr;
    l->uRepeat = uRepeat;
    l->uOffset = uOffset;
    l->vScale = vScale;
    l->vBase = vBase;
    l->key = textureKey;
    l->fadeStart = l->fadeTarget = l->alpha = uint8_t(textureKey & 0xff);
    // A finished fade: d3sky_Draw then computes the alpha as fadeTarget, which equals the starting
    // value.
    l->progress = 1.0f;
    l->texture = ts_LoadTexture(textureName, textureKey, 0, 0);
    ts_EnsureTexture(l->texture);
    if (first || !sky->first) {
        l->next = sky->first;
        sky->first = l;
    } else {
        D3SkyLayer* last = sky->first;
        while (last->next) last = last->next;
        last->next = l;
    }
    return l;
}

// Walks the links themselves, so the head needs no special case. A layer that is not on this sky's
// list is neither released nor freed.
void d3sky_RemoveLayer(D3Sky* sky, D3SkyLayer* layer)
{
    if (!sky || !layer) return;
    for (D3SkyLayer** link = &sky->first; *link; link = &(*link)->next)
        if (*link == layer) {
            *link = layer->next;
            ts_ReleaseTexture(layer->texture);
            m_free(layer);
            return;
        }
}

void d3sky_SetLayerSpeed(D3Sky* sky, D3SkyLayer* layer, float speed)
{
    if (!sky || !layer) return;
    // A speed of 1000 becomes -0.001 per tick, so u falls by one whole wrap in 1000 ticks.
    layer->speed = speed * -1e-6f;
}

void d3sky_FadeLayer(D3Sky* sky, D3SkyLayer* layer, int alpha, int ticks)
{
    if (!sky || !layer) return;
    // Starting from the present alpha lets a new fade interrupt a running one without a jump. From
    // 255 to 55 over 100 ticks, the alpha is 205 after 25 ticks. With ticks 0 a running fade stops
    // at the alpha it has reached.
    layer->fadeStart = layer->alpha;
    if (ticks == 0) {
        layer->progress = 1.0f;
        layer->rate = 0.0f;
        layer->fadeTarget = layer->alpha;
        return;
    }
    layer->progress = 0.0f;
    layer->fadeTarget = uint8_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    layer->rate = 1.0f / float(ticks);
}

void d3sky_SetLayerTexture(D3SkyLayer* layer, const char* textureName)
{
    if (!layer) return;
    ts_ReleaseTexture(layer->texture);
    // The layer's key is used again, so blending flags stay as they were; alpha and scrolling are
    // not touched.
    layer->texture = ts_LoadTexture(textureName, layer->key, 0, 0);
    ts_EnsureTexture(layer->texture);
}

// The view headings depend only on the frustum, so a turned camera needs just the rebuild, while a
// changed frustum needs headings nonzero as well.
void d3sky_Reset(D3Sky* sky, int headings)
{
    if (!sky) return;
    sky->grid = -1;
    if (!headings) return;
    for (int r = 0; r < D3SKY_ROWS; r++)
        for (int c = 0; c < D3SKY_COLUMNS; c++) {
            const D3Vector v = viewDirection(r, c);
            sky->viewHeading[r * D3SKY_COLUMNS + c] = std::atan2(v.x, v.z);
        }
}

// Buffers in the default pool must be released before the device can be reset. The pointers are
// cleared, so repeated calls do no harm, and grid goes to -1 because the index list is lost with
// its buffer.
void d3sky_ReleaseBuffers(D3Sky* sky)
{
    if (!sky) return;
    if (sky->vertices) sky->vertices->Release();
    if (sky->indices) sky->indices->Release();
    sky->vertices = nullptr;
    sky->indices = nullptr;
    sky->grid = -1;
}

void d3sky_RestoreBuffers(D3Sky* sky)
{
    if (!sky) return;
    d3sky_ReleaseBuffers(sky);
    // Without a device both pointers stay null; d3sky_Draw then still advances the layers but
    // draws nothing.
    if (d3d_Device) {
        const uint32_t usage = D8USAGE_DYNAMIC | D8USAGE_WRITEONLY | D8USAGE_DONOTCLIP;
        d3d_Device->CreateVertexBuffer(D3SKY_POINTS * kStride, usage, kFvf, D8POOL_DEFAULT, &sky->vertices);
        d3d_Device->CreateIndexBuffer(D3SKY_INDICES * 2, usage, D8FMT_INDEX16, D8POOL_DEFAULT, &sky->indices);
    }
    sky->grid = -1;
}

void d3sky_SetDefaultColors()
{
    static const uint32_t colours[6] = {0xFF000040u, 0xFFE08080u, 0xFFE0E0E0u,
                                        0xFFFFFFFFu, 0xFFE0E0E0u, 0xFFE08080u};
    std::memcpy(d3sky_PhaseColours, colours, sizeof colours);
}

bool d3sky_Draw(D3Sky* sky)
{
    if (!sky) return false;
    if (sky->grid == -1) buildGrid(sky);
    const int32_t now = int32_t(tb_Tick.load());
    const float dt = float(now - sky->lastTick);
    sky->lastTick = now;
    sky->lastDt = dt;
    for (D3SkyLayer* l = sky->first; l; l = l->next) {
        // Fades and scrolling advance before the early exits below, so a sky that is not drawn
        // this frame still keeps time.
        l->progress += dt * l->rate;
        if (l->progress > 1.0f) {
            l->progress = 1.0f;
            l->rate = 0.0f;
        }
        float a = float(l->fadeStart) + (float(l->fadeTarget) - float(l->fadeStart)) * l->progress;
        a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
        l->alpha = uint8_t(a);
        // The offset is kept within one wrap so that it does not lose precision as it grows: 0.95
        // plus 0.1 becomes 0.05, and a negative remainder gets 1 added.
        l->uOffset = std::fmod(l->uOffset + l->speed * dt, 1.0f);
        if (l->uOffset < 0.0f) l->uOffset += 1.0f;
    }
    // The last opaque layer from the second on hides those below it.
    D3SkyLayer* start = sky->first;
    if (start)
        for (D3SkyLayer* l = start->next; l; l = l->next)
            if (opaque(l)) start = l;
    if (!start || sky->grid <= 0 || sky->indexCount == 0 || d3_RenderLock > 1) return true;
    if (!d3d_Device || !sky->vertices || !sky->indices) return true;
    // The grid spans exactly the view, so clipping is not needed, and with depth off the sky
    // leaves no depth behind to hide the scene. Both states are put back after the layers.
    d3d_Device->SetRenderState(D8RS_Clipping, 0);
    d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
    d3d_Device->SetVertexShader(kFvf);
    d3d_Device->SetStreamSource(0, sky->vertices, kStride);
    d3d_Device->SetIndices(sky->indices, 0);
    for (D3SkyLayer* l = start; l; l = l->next) drawLayer(sky, l);
    d3d_Device->SetRenderState(D8RS_Clipping, 1);
    d3d_Device->SetRenderState(D8RS_DepthMode,
                               !d3d_DepthOn ? D8ZB_FALSE : d3d_StateCache.wBuffer ? D8ZB_USEW : D8ZB_TRUE);
    // The device holds a reference to bound buffers, so they are unbound here to let
    // d3sky_ReleaseBuffers really free them.
    d3d_Device->SetIndices(nullptr, 0);
    d3d_Device->SetStreamSource(0, nullptr, 0);
    return true;
}

void d3sky_BlendPhaseColours(D3Sky* sky, int phase, int next, float fraction)
{
    if (!sky || phase < 0 || phase > 5 || next < 0 || next > 5) return;
    const uint32_t a = d3sky_PhaseColours[phase], b = d3sky_PhaseColours[next];
    uint32_t out = 0;
    // Each byte is blended by itself, brightness included. Halfway from 0xFF000040 to 0xFFE08080
    // gives 0xFF704060. A fraction outside 0 to 1 is cut off at the byte's limits.
    for (int s = 0; s < 32; s += 8) {
        const float x = float((a >> s) & 0xff), y = float((b >> s) & 0xff);
        float v = x + (y - x) * fraction;
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        out |= uint32_t(v) << s;
    }
    sky->colour = out;
}
