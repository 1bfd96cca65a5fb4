// Textured-quad shapes: texture planning, bank and surface conversion, the
// quad queue and its flush, immediate quads.
#include "units/d2.v1/plyshp_quad.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "platform/d3dx.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_device.h"

// Turns packed sprite banks and surfaces into textured shapes and draws them as screen-space quads
// through one dynamic vertex buffer. Conversion plans square textures, paints pixels into a tile
// or a scratch surface, and hands reference-counted tiles to the shapes that use them. Drawing
// clips each quad and appends it to a shared queue, and plyshp_Flush uploads the queue and draws
// neighbours with equal textures together. The immediate path skips the queue but shares the
// vertex buffer and the frame quad counter that sets depth. The vertex buffer must exist before a
// flush or an immediate draw can succeed.
int32_t plyshp_Compress = 1;
// Format for tiles that are not compressed. Atlas tiles are painted by plyshp_DrawShape16, which
// writes one alpha bit and five bits a channel and draws nothing unless the surface is 16 bits
// deep, so a replacement format has to match that layout.
uint32_t plyshp_TileFormat = D8FMT_A1R5G5B5;
int32_t plyshp_TileTextures = 0;
// Running total of memSize over live tiles. newTile adds and dropTile subtracts the same field, so
// a tile's memSize must not change while it is alive.
int64_t plyshp_TileMemory = 0;
int32_t plyshp_QueueLength = 0;
// Quads issued since the last plyshp_ResetQueue, queued and immediate together. It outlives a
// flush, so depth keeps stepping nearer across several flushes.
int32_t plyshp_FrameQuads = 0;
// A quad's index here is also its slot in the vertex buffer, which is created with room for
// PLY_QUEUE quads.
PlyQuad plyshp_Queue[PLY_QUEUE];

namespace {

D8VertexBuffer* g_vb = nullptr;
// True while plyshp_Flush has the quad buffer bound as stream 0; the flush clears it again before
// returning.
bool g_streamBound = false;
// Colour key in ARGB order. It matches opaque black alone, so the shape painters lift dark pixels
// off pure black to keep them visible.
constexpr uint32_t KEY_BLACK = 0xFF000000u;

// Falls back to 1024 when the device caps hold no texture limit.
int32_t maxSide() { return gfx_Caps.maxSide > 0 ? gfx_Caps.maxSide : 1024; }

// Creates a square tile and counts it. The caller must set or raise tileRefs for each shape that
// takes the tile, because dropTile frees it when that count runs out. A surface that came back
// without a texture cannot be drawn as a quad, so it is freed and reported as a failure.
GfxSurface* newTile(int32_t side, uint32_t format) {
    GfxSurface d{};
    d.width = d.height = side;
    d.format = format;
    d.bpp = 0;
    GfxSurface* s = gfx_CreateSurface(&d, 0);
    if (!s) return nullptr;
    if (!s->texture) {
        gfx_FreeSurface(s);
        return nullptr;
    }
    plyshp_TileTextures++;
    plyshp_TileMemory += s->memSize;
    return s;
}

// Gives up one shape's hold on a tile. Atlas tiles are shared by many shapes, so the texture and
// its share of the totals go when the last holder lets go. Null is accepted because a shape can
// have cells that were not filled.
void dropTile(GfxSurface* t) {
    if (!t) return;
    if (--t->tileRefs > 0) return;
    plyshp_TileTextures--;
    plyshp_TileMemory -= t->memSize;
    gfx_FreeSurface(t);
}

uint32_t tileFormat(bool mayCompress) { return plyshp_Compress && mayCompress ? (uint32_t)D8FMT_DXT5 : plyshp_TileFormat; }

// Loads a rectangle of one surface into a rectangle of another, opaque
// black becoming transparent.
bool loadRect(GfxSurface* dst, const D8Rect& dr, GfxSurface* src, const D8Rect& sr) {
    if (!dst->level || !src->level) return false;
    // D3DX converts between pixel formats during the copy, so this call is also where a plain
    // surface becomes DXT5. DX_DEFAULT leaves the filter choice to D3DX.
    return !d8_Failed(dx_LoadSurfaceFromSurface(dst->level, nullptr, &dr, src->level, nullptr, &sr, DX_DEFAULT, KEY_BLACK));
}

// Allocates a shape with room for its tile pointers and cell coordinates, at least one of each so
// that a zero count still gives a real block. The entries are not cleared here, yet plyshp_Free
// walks all the tiles, so this relies on m_alloc_debug returning zeroed memory. If either array
// fails, everything is released.
PlyShape* newShape(int32_t tiles, int32_t coords) {
    PlyShape* s = (PlyShape*)m_alloc_debug(sizeof(PlyShape), "shape");
    if (!s) return nullptr;
    s->tileCount = tiles;
    s->coordCount = coords;
    s->tiles = (GfxSurface**)m_alloc_debug(sizeof(GfxSurface*) * (size_t)(tiles > 0 ? tiles : 1), "shape_surf");
    s->coords = (PlyCoord*)m_alloc_debug(sizeof(PlyCoord) * (size_t)(coords > 0 ? coords : 1), "shape_u_coords");
    if (!s->tiles || !s->coords) {
        m_free(s->tiles);
        m_free(s->coords);
        m_free(s);
        return nullptr;
    }
    return s;
}

// The bank takes ownership of the shape; when the bank is full the shape is freed instead.
void addShape(PlyBank* b, PlyShape* s) {
    if (b->count < b->capacity) b->shapes[b->count++] = s;
    else plyshp_Free(s);
}

// Queues one quad: clip against the shape clip, texture coordinates from
// (u0, v0) over (texW, texH) texels a pixel of the span (spanW, spanH).
PlyQuad* queueQuad(float x, float y, float w, float h, float scale, D8Texture* tex, float u0, float v0, float texW,
                   float texH) {
    // A full queue is flushed to make room. The flush leaves the queue as it was when there is no
    // buffer or device or the lock fails, hence the second test, which drops the quad rather than
    // write past the array.
    if (plyshp_QueueLength >= PLY_QUEUE) plyshp_Flush(0, nullptr, nullptr);
    if (plyshp_QueueLength >= PLY_QUEUE) return nullptr;
    const ShpClip& c = shp_Clip;
    if (x + w * scale < c.left || x > c.right || y + h * scale < c.top || y > c.bottom) return nullptr;
    float cutX = 0, cutY = 0;
    // Clipping on the left or top moves the origin and remembers the cut in screen pixels, while w
    // and h stay in unscaled texels. With x = -10, clip left 0, scale 2 and w = 32, cutX is 10, w
    // becomes 27 and the texture start moves on by 5 texels.
    if (x < c.left) { cutX = c.left - x; x = (float)c.left; w -= cutX / scale; }
    if (y < c.top) { cutY = c.top - y; y = (float)c.top; h -= cutY / scale; }
    if (x + w * scale > c.right) w = (c.right - x) / scale;
    if (y + h * scale > c.bottom) h = (c.bottom - y) / scale;
    if (w <= 0 || h <= 0) return nullptr;
    PlyQuad* q = &plyshp_Queue[plyshp_QueueLength];
    // plyshp_BuildQuad leaves 0 or 1 in u and v as corner markers, and the loop below swaps them
    // for the real start and end coordinates.
    plyshp_BuildQuad(q, x, y, w, h, scale);
    float us = u0 + cutX / scale / texW, vs = v0 + cutY / scale / texH;
    float ue = us + w / texW, ve = vs + h / texH;
    for (PlyVertex& p : q->v) {
        p.u = p.u == 0 ? us : ue;
        p.v = p.v == 0 ? vs : ve;
        // Each quad lies 0.001 nearer than the one before. Depth reaches its floor of 0 after
        // about 1000 quads in a frame, and later ones share it.
        p.z = 1.0f - (float)plyshp_FrameQuads * 0.001f;
        if (p.z < 0.0f) p.z = 0.0f;
        p.rhw = (float)plyshp_FrameQuads * 0.001f + 0.01f;
        p.color = 0xFFC8C8C8u;
    }
    q->texture = tex;
    plyshp_QueueLength++;
    plyshp_FrameQuads++;
    // The pointer is into the queue, so the caller may recolour the quad until the next flush;
    // after that the slot can be reused by another quad.
    return q;
}

// Draws a shape that is one cell of a shared tile. Coordinates are scaled by the tile's allocated
// size, since that is the size the texture really has.
PlyQuad* drawAtlasShape(int32_t x, int32_t y, PlyShape* s, float scale) {
    const PlyCoord& e = s->coords[0];
    if (!e.tile || !e.tile->texture) return nullptr;
    return queueQuad((float)x, (float)y, s->width, s->height, scale, e.tile->texture, e.u, e.v,
                     (float)e.tile->allocWidth, (float)e.tile->allocHeight);
}

// The 2D layer draws its texels one to one: while it draws, stage 0 samples
// without the 3D view's anisotropy and mip levels, which smear thin glyph
// strokes; the 3D states come back afterwards.
class FlatSampling {
public:
    FlatSampling() {
        for (int i = 0; i < 4; i++) d3d_Device->GetTextureStageState(0, kStates[i], &saved_[i]);
        const uint32_t flat[4] = {D8TEXF_LINEAR, D8TEXF_LINEAR, D8TEXF_NONE, 1};
        for (int i = 0; i < 4; i++) d3d_Device->SetTextureStageState(0, kStates[i], flat[i]);
    }
    ~FlatSampling() {
        for (int i = 0; i < 4; i++) d3d_Device->SetTextureStageState(0, kStates[i], saved_[i]);
    }

private:
    static constexpr D8StageState kStates[4] = {D8TSS_MagFilter, D8TSS_MinFilter, D8TSS_MipFilter,
                                                D8TSS_MaxAnisotropy};
    uint32_t saved_[4] = {};
};

// Builds, uploads and draws one quad at once, ahead of anything still waiting in the queue. us and
// vs stretch the 0 to 1 corner coordinates, so a value of 3 runs across the texture three times
// where the sampler wraps. The shape clip is not applied here.
void immediate(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, float alpha, float us, float vs) {
    if (!tex || !d3d_Device) return;
    PlyQuad q;
    plyshp_BuildQuad(&q, (float)x, (float)y, (float)w, (float)h, 1.0f);
    // Alpha is clamped after scaling, so 0.5 gives 127 and values outside 0 to 1 end at 0 or 255.
    int a = (int)(alpha * 255.0f);
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    for (PlyVertex& p : q.v) {
        p.u *= us;
        p.v *= vs;
        p.z = 1.0f - (float)plyshp_FrameQuads * 0.001f;
        if (p.z < 0.0f) p.z = 0.0f;
        p.rhw = (float)plyshp_FrameQuads * 0.001f + 0.01f;
        p.color = ((uint32_t)a << 24) | 0xFFFFFFu;
    }
    if (!plyshp_WriteQuads(&q, 1)) return;
    d3d_SetMaterialStates(254, 0, 0, 1, 1);
    d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
    d3d_Device->SetRenderState(D8RS_Lighting, 0);
    // A scene is begun, and later ended, here when the caller has none open; Direct3D does not
    // allow nested scenes.
    bool own = !d3d_Device->InScene();
    if (own) d3d_Device->BeginScene();
    d3d_Device->SetTexture(0, tex);
    {
        FlatSampling flat;
        d3d_Device->DrawPrimitive(D8PT_TRIANGLELIST, 0, 2);
    }
    if (own) d3d_Device->EndScene();
    plyshp_FrameQuads++;
    d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_TRUE);
    d3d_Device->SetRenderState(D8RS_Lighting, 1);
}

// Number of cells of the given side needed to cover size, rounded up by adding 0.99: 130 over 64
// gives 3 and 128 over 64 gives 2. An overhang below a hundredth of a side adds no cell.
// Conversion and drawing must both use this function, or the cells land in the wrong columns.
int32_t across(int32_t size, int32_t side) { return (int32_t)((float)size / (float)side + 0.99f); }

} // namespace

int plyshp_Open() {
    if (g_vb) return 1;
    return plyshp_RestoreQuadBuffer();
}

void plyshp_Close() {
    plyshp_ReleaseQuadBuffer();
    plyshp_QueueLength = 0;
    plyshp_FrameQuads = 0;
}

// Lets go of the vertex buffer, unbinding it first if the device still has it as its stream,
// because the device holds its own reference. A buffer in the default pool has to be gone before a
// Direct3D device can be reset; plyshp_RestoreQuadBuffer makes it again afterwards.
int plyshp_ReleaseQuadBuffer() {
    if (g_vb) {
        if (d3d_Device) {
            uint32_t stride = 0;
            if (d3d_Device->StreamSource(&stride) == g_vb) d3d_Device->SetStreamSource(0, nullptr, 0);
        }
        g_vb->Release();
    }
    g_vb = nullptr;
    g_streamBound = false;
    return 1;
}

int plyshp_RestoreQuadBuffer() {
    if (g_vb) return 1;
    if (!d3d_Device) return 0;
    // One quad takes 168 bytes: six vertices of 28 bytes, each with four position floats, a colour
    // and two texture coordinates.
    return !d8_Failed(d3d_Device->CreateVertexBuffer(PLY_QUEUE * 168, D8USAGE_DYNAMIC | D8USAGE_WRITEONLY | D8USAGE_DONOTCLIP,
                                                      PLY_FVF, D8POOL_DEFAULT, &g_vb));
}

// Chooses square power-of-two texture sides to hold n cells of w by h and appends them to the
// plan, so the caller must start with an empty one. The estimate is a roughly square grid of
// cells. For 20 cells of 32 by 32, d is 160 and s rises to 256, is halved to 128 as poorly filled,
// and holds 16 cells; the 4 left over get a second texture of 128.
void plyshp_PlanTextures(int32_t n, int32_t w, int32_t h, PlyPlan* plan, int remainder) {
    if (!plan || n <= 0) return;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    int32_t d = n < 2 ? n : (int32_t)(std::sqrt((double)n) + 1);
    d *= w > h ? w : h;
    int32_t s = 2;
    while (s < d && s < maxSide()) s <<= 1;
    if (s > maxSide()) s = maxSide();
    // Halving is allowed just when a second pass may place the leftovers and a cell is still
    // smaller than half the side.
    if ((float)d / (float)s < 0.9f && s > 64 && remainder && w < s / 2 && h < s / 2) s /= 2;
    int32_t m = (s / w > 1 ? s / w : 1) * (s / h > 1 ? s / h : 1);
    int32_t o = n / m > 1 ? n / m : 1;
    for (int32_t i = 0; i < o && plan->count < (int32_t)(sizeof plan->sides / sizeof plan->sides[0]); i++)
        plan->sides[plan->count++] = s;
    // The remainder flag goes in as 0, so the recursion stops after one extra level.
    if (n % m != 0 && m < n && remainder) plyshp_PlanTextures(n - o * m, w, h, plan, 0);
}

// Paints a run-coded shape into a 32-bit surface, clipping each pixel to the allocated size. The
// row table gives each row's offset; a row starts with its run count, and each run holds a skip in
// bytes (three a pixel), a pixel count and then the colour triples. Shapes without runs are left
// undrawn.
void plyshp_DrawShape(const uint8_t* shape, GfxSurface* s, int32_t x, int32_t y) {
    if (!shape || !s || !s->pixels || s->bpp != 32 || shape[SHP_KIND] != 2) return;
    if (shp_U32(shape, SHP_RUNS) == SHP_NORUNS) return;
    uint32_t h = shp_U16(shape, SHP_HEIGHT), table = shp_U32(shape, SHP_ROWTABLE);
    for (uint32_t r = 0; r < h; r++) {
        int32_t py = y + (int32_t)r;
        uint32_t p = shp_U32(shape, table + r * 4);
        uint32_t n = shp_U32(shape, p);
        p += 4;
        int32_t px = x;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t skip = shp_U32(shape, p) / 3, len = shp_U32(shape, p + 4);
            const uint8_t* c = shape + p + 8;
            bool rowIn = py >= 0 && py < s->allocHeight;
            for (uint32_t k = 0; k < skip; k++, px++)
                if (rowIn && px >= 0 && px < s->allocWidth) s->pixels[(size_t)py * s->pitch + (size_t)px * 4 + 3] = 0;
            for (uint32_t k = 0; k < len; k++, px++) {
                if (!rowIn || px < 0 || px >= s->allocWidth) continue;
                uint8_t* o = s->pixels + (size_t)py * s->pitch + (size_t)px * 4;
                for (int ch = 0; ch < 3; ch++) {
                    float v = c[k * 3 + ch] * 1.25f;
                    // Colours are brightened by a quarter and kept within 16 to 255: 200 becomes
                    // 250, 220 stops at 255 and 0 becomes 16. The floor keeps a painted pixel from
                    // matching the black colour key in loadRect.
                    int iv = v <= 16.0f ? 16 : v > 255.0f ? 255 : (int)v;
                    o[2 - ch] = (uint8_t)iv;
                }
                // The last pixel of a run is made partly transparent, and so is the first when the
                // run is longer than three, which softens the outline.
                o[3] = ((k == 0 && len > 3) || k == len - 1) ? 192 : 255;
            }
            p += 8 + len * 3;
        }
    }
}

// Paints a shape into a 16-bit surface, from either run-coded or plain pixel data. A zero pixel is
// transparent, and each painted pixel gets the top bit as its alpha.
void plyshp_DrawShape16(const uint8_t* shape, GfxSurface* s, int32_t x, int32_t y) {
    if (!shape || !s || !s->pixels || s->bpp != 16 || shape[SHP_KIND] != 2) return;
    auto put = [&](int32_t px, int32_t py, const uint8_t* c) {
        if (px < 0 || py < 0 || px >= s->allocWidth || py >= s->allocHeight) return;
        uint16_t v = (uint16_t)(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
        // Colours that reduce to zero become the darkest grey, one step in each channel, so they
        // do not match the black key when the tile is later compressed.
        if (v == 0) v = 0x0421;
        v |= 0x8000;
        std::memcpy(s->pixels + (size_t)py * s->pitch + (size_t)px * 2, &v, 2);
    };
    auto clear = [&](int32_t px, int32_t py) {
        if (px < 0 || py < 0 || px >= s->allocWidth || py >= s->allocHeight) return;
        std::memset(s->pixels + (size_t)py * s->pitch + (size_t)px * 2, 0, 2);
    };
    uint32_t w = shp_U16(shape, SHP_WIDTH), h = shp_U16(shape, SHP_HEIGHT);
    if (shp_U32(shape, SHP_RUNS) == SHP_NORUNS) {
        for (uint32_t r = 0; r < h; r++)
            for (uint32_t k = 0; k < w; k++) {
                const uint8_t* c = shape + SHP_DATA + ((size_t)r * w + k) * 3;
                if (c[0] || c[1]) put(x + (int32_t)k, y + (int32_t)r, c);
            }
        return;
    }
    uint32_t table = shp_U32(shape, SHP_ROWTABLE);
    for (uint32_t r = 0; r < h; r++) {
        uint32_t p = shp_U32(shape, table + r * 4);
        uint32_t n = shp_U32(shape, p);
        p += 4;
        int32_t px = x;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t skip = shp_U32(shape, p) / 3, len = shp_U32(shape, p + 4);
            for (uint32_t k = 0; k < skip; k++) clear(px++, y + (int32_t)r);
            for (uint32_t k = 0; k < len; k++) put(px++, y + (int32_t)r, shape + p + 8 + k * 3);
            p += 8 + len * 3;
        }
    }
}

// Converts a packed bank into shapes, by one of two routes. Banks with wide or very uneven shapes
// cut each shape into square cells with textures of its own; the rest share atlas textures whose
// cells have the size of the bank's largest shape. The source stays with the caller, and the
// pixels are copied. A null result means the bank, or an atlas tile, could not be allocated.
PlyBank* plyshp_FromBank(const uint8_t* src) {
    if (!src) return nullptr;
    PlyBank* b = (PlyBank*)m_alloc_debug(sizeof(PlyBank), "plyshpbank");
    if (!b) return nullptr;
    uint32_t count = shp_U16(src, BANK_COUNT);
    b->hint = src[BANK_HINT];
    b->maxWidth = (uint16_t)shp_U16(src, BANK_MAXW);
    b->maxHeight = (uint16_t)shp_U16(src, BANK_MAXH);
    b->animMode = src[BANK_ANIM];
    b->frameCount = (uint16_t)shp_U16(src, BANK_FRAMECOUNT);
    b->mayCompress = b->hint != 2;
    b->capacity = (uint16_t)count;
    b->shapes = (PlyShape**)m_alloc_debug(sizeof(PlyShape*) * (count ? count : 1), "plyshpshapes");
    if (!b->shapes) {
        m_free(b);
        return nullptr;
    }
    uint8_t* bank = const_cast<uint8_t*>(src);
    int32_t mw = b->maxWidth > 0 ? b->maxWidth : 1, mh = b->maxHeight > 0 ? b->maxHeight : 1;

    bool varied = false;
    if (count >= 2 && (mw >= 128 || mh >= 128)) {
        int32_t bigW = -1, smallW = 2048, bigH = -1, smallH = 2048;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* s = shp_GetShape(bank, (int)i);
            int32_t w = (int32_t)shp_U16(s, SHP_WIDTH), h = (int32_t)shp_U16(s, SHP_HEIGHT);
            if (w > bigW) bigW = w; else if (w < smallW) smallW = w;
            if (h > bigH) bigH = h; else if (h < smallH) smallH = h;
        }
        varied = (float)bigW / (float)smallW > 2.0f || (float)bigH / (float)smallH > 2.0f;
    }

    if (mw > maxSide() || mw > 512 || varied) {
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* src1 = shp_GetShape(bank, (int)i);
            int32_t w = (int32_t)shp_U16(src1, SHP_WIDTH), h = (int32_t)shp_U16(src1, SHP_HEIGHT);
            // The cell side comes from the shorter edge, raised to a power of two and held between
            // 64 and the device limit.
            int32_t g = (int32_t)gfx_NextPow2((uint32_t)(w < h ? w : h));
            if (g > maxSide()) g = maxSide();
            if (g < 64) g = 64;
            int32_t ax = across(w, g), dn = across(h, g), t = ax * dn;
            PlyPlan plan{};
            // Four or more cells are packed into larger textures where the limits allow; otherwise
            // each cell gets a texture to itself. A shape of 1000 by 100 has a side of 128 and 8
            // cells, which the planner puts into two textures of 256, four in each.
            if (t >= 4 && g < maxSide() && g <= 512) plyshp_PlanTextures(t, g, g, &plan, 1);
            else for (int32_t k = 0; k < t && k < 512; k++) plan.sides[plan.count++] = g;
            bool packed = plan.count != t;
            PlyShape* ps = newShape(plan.count, t);
            if (!ps) continue;
            ps->width = (uint16_t)w;
            ps->height = (uint16_t)h;
            ps->tileSize = g;
            GfxSurface sd{};
            sd.width = ax * g;
            sd.height = dn * g;
            sd.format = D8FMT_A8R8G8B8;
            sd.bpp = 32;
            // The whole shape is painted once at full colour into this scratch surface, and the
            // cells are then copied out of it into the tiles.
            GfxSurface* scratch = gfx_CreateSurface(&sd, GFX_IMAGE);
            if (scratch && gfx_LockSurface(scratch)) {
                gfx_ClearSurface(scratch);
                plyshp_DrawShape(src1, scratch, 0, 0);
                gfx_UnlockSurface(scratch);
            }
            int32_t k = 0;
            bool ok = scratch != nullptr;
            for (int32_t ti = 0; ti < plan.count && ok; ti++) {
                GfxSurface* tex = newTile(plan.sides[ti], tileFormat(b->mayCompress));
                if (!tex) { ok = false; break; }
                ps->tiles[ti] = tex;
                tex->tileRefs = 1;
                int32_t per = plan.sides[ti] / g;
                int32_t places = packed ? per * per : 1;
                for (int32_t p = 0; p < places && k < t; p++, k++) {
                    // k counts cells across the shape and p counts places inside the current
                    // texture. In the example of eight 128 cells, cell 5 is read from column 5 of
                    // row 0 and lands in place 1 of the second texture, at u = 0.5 and v = 0.
                    int32_t col = k % ax, row = k / ax;
                    D8Rect sr = {col * g, row * g, col * g + g, row * g + g};
                    int32_t px = packed ? (p % per) * g : 0, py = packed ? (p / per) * g : 0;
                    D8Rect dr = {px, py, px + g, py + g};
                    loadRect(tex, dr, scratch, sr);
                    ps->coords[k].u = (float)px / (float)tex->allocWidth;
                    ps->coords[k].v = (float)py / (float)tex->allocHeight;
                    ps->coords[k].tile = tex;
                }
            }
            gfx_FreeSurface(scratch);
            // Freeing the shape also drops the tiles it already holds, so a half-built shape
            // leaves nothing behind.
            if (!ok) {
                plyshp_Free(ps);
                continue;
            }
            addShape(b, ps);
        }
    } else {
        PlyPlan plan{};
        plyshp_PlanTextures((int32_t)count, mw, mh, &plan, 1);
        uint32_t next = 0;
        for (int32_t ti = 0; ti < plan.count && next < count; ti++) {
            int32_t s = plan.sides[ti];
            // The atlas starts in the plain format because plyshp_DrawShape16 writes single
            // pixels, which block-compressed data does not allow. Compression follows once the
            // tile is full.
            GfxSurface* tex = newTile(s, plyshp_TileFormat);
            if (!tex) {
                plyshp_FreeBank(b);
                return nullptr;
            }
            int32_t cols = s / mw > 0 ? s / mw : 1, rows = s / mh > 0 ? s / mh : 1;
            uint32_t firstShape = b->count;
            gfx_LockSurface(tex);
            gfx_ClearSurface(tex);
            for (int32_t c = 0; c < cols * rows && next < count; c++, next++) {
                const uint8_t* src1 = shp_GetShape(bank, (int)next);
                // Cells fill the tile row by row. In a tile of 128 with cells of 32, cell 6 sits
                // at (64, 32), giving u = 0.5 and v = 0.25.
                int32_t cx = (c % cols) * mw, cy = (c / cols) * mh;
                plyshp_DrawShape16(src1, tex, cx, cy);
                PlyShape* ps = newShape(1, 1);
                if (!ps) continue;
                ps->left = (uint16_t)shp_U16(src1, SHP_LEFT);
                ps->width = (uint16_t)shp_U16(src1, SHP_WIDTH);
                ps->top = (uint16_t)shp_U16(src1, SHP_TOP);
                ps->height = (uint16_t)shp_U16(src1, SHP_HEIGHT);
                std::memcpy(ps->header, src1 + SHP_BOX2, sizeof ps->header);
                ps->tileSize = ps->width;
                ps->tiles[0] = tex;
                ps->coords[0] = {(float)cx / (float)s, (float)cy / (float)s, tex};
                tex->tileRefs++;
                addShape(b, ps);
            }
            gfx_UnlockSurface(tex);
            if (plyshp_Compress && b->mayCompress && b->count > firstShape) {
                GfxSurface* dxt = newTile(s, D8FMT_DXT5);
                // When the compressed copy succeeds, all shapes of this tile move over to it and
                // each takes a reference. If it fails, they stay on the plain tile.
                if (dxt && loadRect(dxt, {0, 0, s, s}, tex, {0, 0, s, s})) {
                    for (uint32_t i = firstShape; i < b->count; i++) {
                        b->shapes[i]->tiles[0] = dxt;
                        b->shapes[i]->coords[0].tile = dxt;
                        dxt->tileRefs++;
                    }
                    // The old count still includes shapes that have moved away. Setting it to 1
                    // lets a single dropTile free the tile.
                    tex->tileRefs = 1;
                    dropTile(tex);
                } else if (dxt) {
                    dxt->tileRefs = 1;
                    dropTile(dxt);
                }
            } else if (tex->tileRefs == 0) {
                tex->tileRefs = 1;
                dropTile(tex);
            }
        }
    }
    // Shapes are appended without gaps, so a skipped one moves later shapes to lower indices than
    // in the source bank.
    if (b->count != count) err_Message("Invalid shapebank created...");
    return b;
}

// Cuts a rectangle of a surface into square cells, each with its own texture. A side of 0 or less
// uses the shorter edge of the rectangle. A cell whose surfaces cannot be created leaves its tile
// pointer empty, and the rest of the shape is still built.
PlyShape* plyshp_FromSurface(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s, int32_t side) {
    if (!s || w <= 0 || h <= 0) return nullptr;
    int32_t g = side > 0 ? side : (w < h ? w : h);
    if (g > maxSide()) g = maxSide();
    int32_t ax = across(w, g), dn = across(h, g), t = ax * dn;
    PlyShape* ps = newShape(t, t);
    if (!ps) return nullptr;
    ps->width = (uint16_t)w;
    ps->height = (uint16_t)h;
    ps->tileSize = g;
    for (int32_t i = 0; i < t; i++) {
        GfxSurface d{};
        d.width = d.height = g;
        d.format = s->format;
        GfxSurface* scratch = gfx_CreateSurface(&d, 0);
        if (!scratch) continue;
        gfx_Blit(x + (i % ax) * g, y + (i / ax) * g, g, g, s, 0, 0, scratch);
        // Pixels in the key colour are repainted black, which loadRect then makes transparent. A
        // black key needs no repainting, so the scan is skipped for it.
        if (shp_KeyColor[0] || shp_KeyColor[1] || shp_KeyColor[2]) {
            gfx_LockSurface(scratch);
            for (int32_t py = 0; py < g; py++)
                for (int32_t px = 0; px < g; px++) {
                    uint8_t c[3] = {0, 0, 0};
                    gfx_GetPixel(px, py, scratch, c);
                    if (std::memcmp(c, shp_KeyColor, 3) == 0) gfx_PutPixel(px, py, 0, 0, 0, scratch);
                }
            gfx_UnlockSurface(scratch);
        }
        GfxSurface* tex = newTile(g, tileFormat(true));
        if (tex) {
            loadRect(tex, {0, 0, g, g}, scratch, {0, 0, g, g});
            tex->tileRefs = 1;
            ps->tiles[i] = tex;
        }
        gfx_FreeSurface(scratch);
    }
    ps->coords[0] = {0.0f, 0.0f, ps->tiles[0]};
    return ps;
}

void plyshp_Free(PlyShape* s) {
    if (!s) return;
    for (int32_t i = 0; i < s->tileCount; i++) dropTile(s->tiles[i]);
    m_free(s->coords);
    m_free(s->tiles);
    m_free(s);
}

// Shapes drop their tiles one by one, so a tile shared by several of them disappears with the
// last. Quads still queued refer to these textures, so flush before freeing.
void plyshp_FreeBank(PlyBank* b) {
    if (!b) return;
    for (uint32_t i = 0; i < b->count; i++) plyshp_Free(b->shapes[i]);
    m_free(b->shapes);
    m_free(b);
}

PlyShape* plyshp_GetShape(PlyBank* b, int n) {
    if (!b || n < 0 || n >= b->count) return nullptr;
    return b->shapes[n];
}

void plyshp_BuildQuad(PlyQuad* q, float x, float y, float w, float h, float scale) {
    // The half-pixel shift lines texel centres up with pixel centres in this generation of
    // Direct3D. Rounding the scaled size keeps the quad a whole number of pixels wide and high.
    float x0 = x - 0.5f, y0 = y - 0.5f;
    float x1 = x0 + std::round(w * scale), y1 = y0 + std::round(h * scale);
    PlyVertex tl = {x0, y0, 0, 1, 0xFFFFFFFFu, 0, 0}, tr = {x1, y0, 0, 1, 0xFFFFFFFFu, 1, 0};
    PlyVertex bl = {x0, y1, 0, 1, 0xFFFFFFFFu, 0, 1}, br = {x1, y1, 0, 1, 0xFFFFFFFFu, 1, 1};
    q->v[0] = tl; q->v[1] = tr; q->v[2] = bl;
    q->v[3] = tr; q->v[4] = br; q->v[5] = bl;
    q->texture = nullptr;
}

// Uploads quads to the start of the buffer, discarding its old contents, and binds it for drawing.
// The count must not exceed PLY_QUEUE, the size of the buffer.
bool plyshp_WriteQuads(const PlyQuad* quads, int count) {
    if (!g_vb || !d3d_Device || count <= 0) return false;
    uint8_t* p = nullptr;
    if (d8_Failed(g_vb->Lock(0, (uint32_t)count * 168, &p, D8LOCK_DISCARD)) || !p) return false;
    for (int i = 0; i < count; i++) std::memcpy(p + (size_t)i * 168, quads[i].v, 168);
    g_vb->Unlock();
    d3d_Device->SetStreamSource(0, g_vb, sizeof(PlyVertex));
    d3d_Device->SetVertexShader(PLY_FVF);
    return true;
}

// Queues a shape by one of three routes: a single atlas cell, cells packed in larger textures, or
// one texture a cell. Scale applies to the single-cell route; the others lay their cells out at
// full size. The result is the last quad queued, or null if none was, so later colour changes
// through it affect that one quad of a larger shape.
PlyQuad* plyshp_DrawShapeAt(int32_t x, int32_t y, PlyShape* s, float scale, uint8_t r, uint8_t g, uint8_t b) {
    if (!s || s->tileCount < 1 || !s->tiles[0]) return nullptr;
    PlyQuad* last = nullptr;
    auto tint = [&](PlyQuad* q) { if (q) { plyshp_SetQuadColor(q, r, g, b); last = q; } };
    if (s->tileCount == 1 && s->coordCount == 1) {
        tint(drawAtlasShape(x, y, s, scale));
        return last;
    }
    int32_t side = s->tiles[0]->allocWidth;
    // A cell smaller than its texture means several cells share it, so each needs its stored
    // coordinates.
    if (s->tileSize < side) {
        int32_t ax = across(s->width, s->tileSize);
        for (int32_t i = 0; i < s->coordCount; i++)
            tint(plyshp_DrawTileQuad(s->coords[i].u, s->coords[i].v, s->tileSize, s->tileSize, s->coords[i].tile,
                                     x + (i % ax) * s->tileSize, y + (i / ax) * s->tileSize));
    } else {
        int32_t ax = across(s->width, side);
        for (int32_t i = 0; i < s->tileCount; i++)
            if (s->tiles[i])
                tint(plyshp_DrawQuad(x + (i % ax) * side, y + (i / ax) * side, side, side, s->tiles[i]->texture,
                                     nullptr));
    }
    return last;
}

PlyQuad* plyshp_DrawSurfaceQuad(int32_t x, int32_t y, int32_t w, int32_t h, const GfxSurface* s, int32_t repeatW,
                                int32_t repeatH) {
    if (!s || !s->texture) return nullptr;
    const D8Rect all = {0, 0, repeatW, repeatH};
    return plyshp_DrawQuad(x, y, w, h, s->texture, &all);
}

PlyQuad* plyshp_DrawQuad(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, const D8Rect* repeat) {
    if (!tex) return nullptr;
    // Just the size of the repeat rectangle counts, not its position. A quad 256 wide with a
    // repeat of 64 gets u from 0 to 4, and without a rectangle the texture spans the quad once.
    float rw = repeat ? (float)(repeat->right - repeat->left) : (float)w;
    float rh = repeat ? (float)(repeat->bottom - repeat->top) : (float)h;
    if (rw <= 0 || rh <= 0) return nullptr;
    return queueQuad((float)x, (float)y, (float)w, (float)h, 1.0f, tex, 0, 0, rw, rh);
}

PlyQuad* plyshp_DrawTileQuad(float u, float v, int32_t tileW, int32_t tileH, GfxSurface* tile, int32_t x, int32_t y) {
    if (!tile || !tile->texture) return nullptr;
    return queueQuad((float)x, (float)y, (float)tileW, (float)tileH, 1.0f, tile->texture, u, v,
                     (float)tile->allocWidth, (float)tile->allocHeight);
}

void plyshp_SetQuadColor(PlyQuad* q, uint8_t r, uint8_t g, uint8_t b) {
    if (!q) return;
    for (PlyVertex& p : q->v) p.color = (p.color & 0xFF000000u) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
}

void plyshp_SetQuadAlpha(PlyQuad* q, uint8_t a) {
    if (!q) return;
    for (PlyVertex& p : q->v) p.color = (p.color & 0x00FFFFFFu) | ((uint32_t)a << 24);
}

// Uploads and draws the quads from index first onwards, then shortens the queue to first, so
// earlier quads stay queued. Given a render-to-surface helper and a target with a level, it draws
// there; if that scene cannot begin, it uses the device's current target. It returns 0, with the
// queue untouched, when the buffer or device is missing or the lock fails.
int plyshp_Flush(int first, DxRenderToSurface* rts, GfxSurface* dst) {
    if (first < 0) first = 0;
    if (!g_vb || !d3d_Device) return 0;
    int n = plyshp_QueueLength - first;
    if (n > 0) {
        uint8_t* p = nullptr;
        if (d8_Failed(g_vb->Lock((uint32_t)first * 168, (uint32_t)n * 168, &p, D8LOCK_DISCARD)) || !p) return 0;
        for (int i = 0; i < n; i++) std::memcpy(p + (size_t)i * 168, plyshp_Queue[first + i].v, 168);
        g_vb->Unlock();
    }
    if (!g_streamBound) {
        d3d_Device->SetStreamSource(0, g_vb, sizeof(PlyVertex));
        d3d_Device->SetVertexShader(PLY_FVF);
        g_streamBound = true;
    }
    d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
    d3d_Device->SetRenderState(D8RS_Lighting, 0);
    d3d_SetMaterialStates(255, 0, 0, 1, 1);
    if (n > 0) {
        bool rt = rts && dst && dst->level;
        bool own = false;
        if (rt) {
            D8Viewport vp = {0, 0, (uint32_t)dst->allocWidth, (uint32_t)dst->allocHeight, 0.0f, 1.0f};
            rt = !d8_Failed(rts->BeginScene(dst->level, &vp));
            if (rt) d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
        }
        // The device scene is closed at the end just if it was opened here.
        if (!rt && !d3d_Device->InScene()) own = !d8_Failed(d3d_Device->BeginScene());
        FlatSampling flat;
        int i = first;
        while (i < plyshp_QueueLength) {
            // Runs join neighbours alone, because depth testing is off and later quads must cover
            // earlier ones. Textures A, A, B, A therefore take three draws. Each quad is six
            // vertices and two triangles.
            int j = i + 1;
            while (j < plyshp_QueueLength && plyshp_Queue[j].texture == plyshp_Queue[i].texture) j++;
            d3d_Device->SetTexture(0, plyshp_Queue[i].texture);
            d3d_Device->DrawPrimitive(D8PT_TRIANGLELIST, (uint32_t)(6 * i), (uint32_t)(2 * (j - i)));
            i = j;
        }
        if (rt) rts->EndScene();
        else if (own) d3d_Device->EndScene();
    }
    plyshp_QueueLength = first;
    d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_TRUE);
    d3d_Device->SetRenderState(D8RS_Lighting, 1);
    // Unbinding the stream and texture drops the device's references, so a tile or the buffer can
    // be fully released after the flush.
    d3d_Device->SetStreamSource(0, nullptr, 0);
    d3d_Device->SetTexture(0, nullptr);
    g_streamBound = false;
    return 1;
}

// Restarts the depth steps for a new frame. Quads already waiting stay in the queue, as its length
// is not changed.
void plyshp_ResetQueue() {
    plyshp_FrameQuads = 0;
    if (d3d_Device && g_streamBound) d3d_Device->SetStreamSource(0, nullptr, 0);
    g_streamBound = false;
}

void plyshp_DrawTextureNow(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, float alpha) {
    immediate(x, y, w, h, tex, alpha, 1.0f, 1.0f);
}

// Draws the texture at its natural size, repeated over the rectangle: a 64-wide texture on a
// 256-wide quad gets a factor of 4. The size is read from the top level, and a zero size is
// refused because it is the divisor.
void plyshp_DrawTextureRepeat(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, float alpha) {
    if (!tex) return;
    D8SurfaceDesc d;
    if (d8_Failed(tex->GetLevelDesc(0, &d)) || !d.Width || !d.Height) return;
    immediate(x, y, w, h, tex, alpha, (float)w / (float)d.Width, (float)h / (float)d.Height);
}

// The surface argument is ignored, as in the calls below; the shape goes to the quad queue and
// appears at the next flush. The result is 0 for a missing bank, a bad index or a shape clipped
// away entirely.
int shp_ShowShape(int32_t x, int32_t y, GfxSurface*, PlyBank* bank, int n) {
    if (!bank) return 0;
    return plyshp_DrawShapeAt(x, y, plyshp_GetShape(bank, n), 1.0f, 200, 200, 200) != nullptr;
}

int shp_ShowShapeLight(int32_t x, int32_t y, GfxSurface*, PlyShape* shape) {
    return plyshp_DrawShapeAt(x, y, shape, 1.0f, 200, 200, 200) != nullptr;
}

int shp_ShowShapeDark(int32_t x, int32_t y, GfxSurface*, PlyBank* bank, int n) {
    if (!bank) return 0;
    return plyshp_DrawShapeAt(x, y, plyshp_GetShape(bank, n), 1.0f, 128, 128, 128) != nullptr;
}

int shp_ShowShapeBright(int32_t x, int32_t y, GfxSurface*, PlyBank* bank, int n) {
    if (!bank) return 0;
    return plyshp_DrawShapeAt(x, y, plyshp_GetShape(bank, n), 1.0f, 255, 255, 255) != nullptr;
}

int shp_ShowShapeTinted(int32_t x, int32_t y, GfxSurface*, PlyBank* bank, int n) {
    if (!bank) return 0;
    return plyshp_DrawShapeAt(x, y, plyshp_GetShape(bank, n), 1.0f, (uint8_t)shp_SolidColor[0],
                              (uint8_t)shp_SolidColor[1], (uint8_t)shp_SolidColor[2]) != nullptr;
}

PlyQuad* shp_ShowShapeScaled(int32_t x, int32_t y, GfxSurface*, PlyBank* bank, int n, float scale) {
    if (!bank) return nullptr;
    return plyshp_DrawShapeAt(x, y, plyshp_GetShape(bank, n), scale, 200, 200, 200);
}

// The result is 1 even when nothing was queued, so it does not tell the caller whether the shape
// was visible.
int shp_ShowShapeScaledEx(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n, float scale, int white) {
    PlyQuad* q = shp_ShowShapeScaled(x, y, s, bank, n, scale);
    if (q && white) plyshp_SetQuadColor(q, 255, 255, 255);
    return 1;
}
