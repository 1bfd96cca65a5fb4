/*
 * Casts object shadows by flattening each caster onto a ground plane into a texture and laying
 * that texture over the floor, the super map or a flat quad. Each frame d3s_RenderShadows picks
 * the pairs of object and light whose shadow lies in view, and d3s_UpdateShadow redoes a shadow
 * only when something has changed: d3s_ProjectShadow draws the texture, d3s_BuildReceiver makes
 * the triangles. d3s_DrawShadows then draws what was marked, so it has to run after
 * d3s_RenderShadows. The textures come from a cache of slots shared by all casters, and a slot and
 * its entry point at each other, so both ends must be undone together. d3s_Init must come first,
 * since it sets the sizes, the cache and the texture format the rest relies on.
 */
#include "units/d3/d3_shadows.h"

#include <cmath>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

int d3s_MapSize;
uint8_t d3s_ShadowsOn;
// Edge of the smallest shadow texture. At 0 d3s_UpdateShadow returns at once and no drawers are
// made.
int d3s_BaseSize;
int d3s_MaxSize;
D3ShadowCacheSlot* d3s_Cache;
int d3s_CacheSlots;
// Decides both the vertex colour in d3s_BuildReceiver and the blend mode in d3s_DrawShadows. The
// two must agree, so receivers built under one setting cannot be drawn under the other.
uint8_t d3s_AlphaFormat;

namespace {

// Bounds projected x and z as well as the width and depth of a shadow; a low light would otherwise
// stretch one without end.
constexpr float LIMIT = 16384.0f;
constexpr uint32_t SHADOW_KEY = 0x2007F;
constexpr uint32_t SHADOW_FVF = D8FVF_XYZ | D8FVF_DIFFUSE | D8FVF_TEX1;

// Frames a slot must have been idle before a new shadow of the same size and mode may take it
// over.
int cacheAge = 32;
int textureMode;
uint32_t format = D8FMT_A8R8G8B8;
uint8_t renderTarget;
// One drawer each for base size, twice and four times that; a place stays null when its size is
// above d3s_MaxSize.
DxRenderToSurface* drawers[3];

inline bool inLimit(float v) { return std::fabs(v) <= LIMIT; }   // false for NaN too

uint32_t displayFormat() { return dd_CurrentMode.format ? dd_CurrentMode.format : uint32_t(D8FMT_X8R8G8B8); }

// Takes the first format in table order that the device accepts as a render target. A wanted alpha
// format that cannot be had falls through to the plain table; if that fails too, the display's own
// format stays and the textures are created without render target usage.
void chooseFormat(bool alphaWanted)
{
    static const uint32_t alpha[] = {D8FMT_A8, D8FMT_A1R5G5B5, D8FMT_A4R4G4B4, D8FMT_A8R3G3B2, D8FMT_A8R8G8B8,
                                     D8FMT_A2B10G10R10};
    static const uint32_t plain[] = {D8FMT_R3G3B2, D8FMT_R5G6B5, D8FMT_X1R5G5B5, D8FMT_X4R4G4B4, D8FMT_R8G8B8,
                                     D8FMT_X8R8G8B8};
    format = displayFormat();
    d3s_AlphaFormat = 0;
    renderTarget = 0;
    if (!d3d_D3D) return;
    auto accepts = [](uint32_t f) {
        return !d8_Failed(d3d_D3D->CheckDeviceFormat(0, 1, displayFormat(), D8USAGE_RENDERTARGET, 3, f));
    };
    if (alphaWanted)
        for (uint32_t f : alpha)
            if (accepts(f)) {
                format = f;
                d3s_AlphaFormat = 1;
                renderTarget = 1;
                return;
            }
    for (uint32_t f : plain)
        if (accepts(f)) {
            format = f;
            renderTarget = 1;
            return;
        }
}

// Objects with draw data use the matrix kept there, brought up to date first when D3C_WORLDOK is
// clear; the others have theirs worked out on each call.
void worldOf(D3SceneObject* o, D3Matrix* out)
{
    if (o->draw) {
        if (!(o->flagsC & D3C_WORLDOK)) d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
        *out = o->draw->world;
    } else {
        d3_GetRelativeMatrix(o, nullptr, 0, out);
    }
}

// Matrices here act on row vectors: row 3 is the light's position and row 2 its z axis, the way it
// shines.
void lightFrame(D3SceneObject* light, D3Vector* position, D3Vector* direction)
{
    D3Matrix w;
    d3_GetRelativeMatrix(light, nullptr, 0, &w);
    *position = {w.m[3][0], w.m[3][1], w.m[3][2]};
    *direction = {w.m[2][0], w.m[2][1], w.m[2][2]};
}

// On a light this flag means parallel rays: the direction counts and the position does not.
inline bool directional(const D3SceneObject* light) { return (light->flagsB & D3B_STORED) != 0; }

// Brings the value into 0 to 255: 300 gives 255, while zero, negative and NaN give 0. A value of
// 0.5 is cut to 0 as well, which d3s_UpdateShadow takes as a light that casts nothing.
int strengthOf(const D3SceneObject* light)
{
    const float s = light->extra2.y;
    if (!(s > 0.0f)) return 0;
    return s > 255.0f ? 255 : int(s);
}

// Projects p onto y = a along the light; false when the light runs parallel to the plane or
// the point would land out of reach.
bool project(const D3Vector& p, float a, bool dir, const D3Vector& d, const D3Vector& l, D3Vector* out)
{
    if (dir) {
        if (!(std::fabs(d.y) > 1e-6f)) return false;
        // With p (0, 10, 0), a 0 and d (1, -1, 0), t is 10 / -1 = -10 and x becomes 0 + 10 * 1 =
        // 10.
        const float t = (p.y - a) / d.y;
        *out = {p.x - t * d.x, a, p.z - t * d.z};
    } else {
        const float dy = l.y - p.y;
        if (!(std::fabs(dy) > 1e-6f)) return false;
        // With the light at (0, 20, 0), p (5, 10, 0) and a 0, dy is 10, t is -20 / 10 = -2 and x
        // becomes 0 - 2 * (0 - 5) = 10.
        const float t = -(l.y - a) / dy;
        *out = {l.x + t * (l.x - p.x), a, l.z + t * (l.z - p.z)};
    }
    return inLimit(out->x) && inLimit(out->z);
}

// Projects the eight world box corners of inst. One corner that cannot be projected refuses the
// whole box, and corners may then be only partly filled.
bool projectedBox(D3SceneObject* o, D3MeshInstance* inst, float a, bool dir, const D3Vector& d, const D3Vector& l,
                  D3Vector* corners)
{
    D3Matrix w;
    worldOf(o, &w);
    if (!d3_GetWorldBox(o, inst, &w)) return false;
    for (int i = 0; i < 8; i++)
        if (!project(inst->corners[i], a, dir, d, l, &corners[i])) return false;
    return true;
}

void freeBuffers(D3ShadowEntry* e)
{
    m_free(e->vertexBuffer);
    m_free(e->indexBuffer);
    e->vertexBuffer = e->indexBuffer = nullptr;
    e->vertexCapacity = e->triangleCapacity = 0;
    e->vertexCount = e->triangleCount = 0;
}

// Grows the buffers when needed and never shrinks them. Old contents are lost on growth, so
// callers must write everything afresh. A failed allocation leaves capacity 0, and the next call
// tries again.
bool reserve(D3ShadowEntry* e, int vertices, int triangles)
{
    // The indices are 16 bits wide, so a larger grid could not be addressed.
    if (vertices > 65535) return false;
    if (vertices > e->vertexCapacity || !e->vertexBuffer) {
        m_free(e->vertexBuffer);
        e->vertexBuffer = m_alloc_debug(sizeof(D3ShadowVertex) * size_t(vertices), "d3s:Vertices");
        e->vertexCapacity = e->vertexBuffer ? vertices : 0;
    }
    if (triangles > e->triangleCapacity || !e->indexBuffer) {
        m_free(e->indexBuffer);
        e->indexBuffer = m_alloc_debug(sizeof(uint16_t) * 3 * size_t(triangles), "d3s:Indices");
        e->triangleCapacity = e->indexBuffer ? triangles : 0;
    }
    return e->vertexBuffer && e->indexBuffer;
}

// Finds the floor tiles under a range of cells and returns the coarsest drawStep among them, or 0
// when there is none; 255 is passed over. The tiles array gets first row, first column, last row,
// last column: with tileSize 16 on a floor of 128, x 20 to 40 and z 5 to 10 give 0, 1, 0, 2.
int tileStep(const D3Floor* f, int x0, int x1, int z0, int z1, int* tiles)
{
    const int n = f->size, ts = f->tileSize > 0 ? f->tileSize : 1;
    // Cells beyond the floor count as its edge cells, which keeps the tile numbers from going
    // negative.
    auto clip = [n](int v) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); };
    tiles[0] = clip(z0) / ts;
    tiles[1] = clip(x0) / ts;
    tiles[2] = clip(z1) / ts;
    tiles[3] = clip(x1) / ts;
    int step = 0;
    for (int r = tiles[0]; r <= tiles[2] && r < 8; r++)
        for (int c = tiles[1]; c <= tiles[3] && c < 8; c++) {
            const int s = f->tiles[r * 8 + c].drawStep;
            if (s != 255 && s > step) step = s;
        }
    return step;
}

}  // namespace

// ---- set-up

void d3s_Init(int setupSize, int maxSize, int cacheSlots, int cacheAge_, int textureMode_, int alphaWanted,
              int mapSize)
{
    int maxEdge = maxSize;
    if (d3d_Device && dd_Caps.MaxTextureWidth > 0 && int(dd_Caps.MaxTextureWidth) < maxEdge)
        maxEdge = int(dd_Caps.MaxTextureWidth);
    d3s_MaxSize = maxEdge;
    d3s_BaseSize = setupSize < maxEdge ? setupSize : maxEdge;
    if (d3s_BaseSize < 0) d3s_BaseSize = 0;
    d3s_MapSize = mapSize;
    d3s_ShadowsOn = 1;
    cacheAge = cacheAge_;
    textureMode = textureMode_;
    d3s_CacheSlots = cacheSlots > 0 ? cacheSlots : 0;
    d3s_Cache = d3s_CacheSlots ? static_cast<D3ShadowCacheSlot*>(
                                     m_alloc_debug(sizeof(D3ShadowCacheSlot) * size_t(d3s_CacheSlots), "d3s:Cache"))
                               : nullptr;
    // Without the array the slot count must be 0 too, as the loops over the cache go by the count
    // alone. New shadows other than fixed ones then get no texture.
    if (!d3s_Cache) d3s_CacheSlots = 0;
    // The format has to be settled before the drawers are made, because they are created with it.
    chooseFormat(alphaWanted != 0);
    d3s_CreateRenderTargets();
}

void d3s_Exit()
{
    d3s_ReleaseRenderTargets();
    d3s_BaseSize = d3s_MaxSize = 0;
    for (int i = 0; i < d3s_CacheSlots; i++) ts_ReleaseTexture(d3s_Cache[i].texture);
    m_free(d3s_Cache);
    d3s_Cache = nullptr;
    d3s_CacheSlots = 0;
    d3s_ShadowsOn = 0;
    d3sm_Destroy(d3_ShadowMap);
    d3_ShadowMap = nullptr;
}

void d3s_ReleaseRenderTargets()
{
    // The places are set to null because d3s_CreateRenderTargets fills only empty ones.
    for (DxRenderToSurface*& d : drawers) {
        if (d) d->Release();
        d = nullptr;
    }
}

void d3s_CreateRenderTargets()
{
    if (!d3d_Device || d3s_BaseSize <= 0) return;
    for (int i = 0; i < 3; i++) {
        // With base 64 and a maximum of 128, drawers for 64 and 128 are made and the one for 256
        // is skipped.
        const int size = d3s_BaseSize << i;
        if (size > d3s_MaxSize || drawers[i]) continue;
        dx_CreateRenderToSurface(d3d_Device, uint32_t(size), uint32_t(size), format, false, 0, &drawers[i]);
    }
}

// Empties the slots but keeps the array. Each owner is detached first, or its entry would go on
// pointing at a released texture. An entry without a texture counts as free, so d3s_UpdateShadow
// sets it up anew when the shadow is next needed.
void d3s_ReleaseCache()
{
    for (int i = 0; i < d3s_CacheSlots; i++) {
        D3ShadowCacheSlot& slot = d3s_Cache[i];
        if (D3ShadowEntry* e = slot.owner) {
            e->texture = nullptr;
            e->slot = nullptr;
            e->lightDir = {0.0f, 0.0f, 0.0f};
        }
        ts_ReleaseTexture(slot.texture);
        slot.texture = nullptr;
        slot.owner = nullptr;
        slot.size = 0;
    }
}

// Changes the base size while running. Shadows in the other universes are dropped as well, since
// they use the same cache; a null universe stands for the current one, and empty ones are skipped.
void d3s_SetShadowSize(int size)
{
    for (int n = 0; n < D3_UNIVERSES; n++) {
        D3Universe* u = &d3_Universes[n];
        if (u != d3_Universe && !u->first) continue;
        d3_ForEachObjectCall(u == d3_Universe ? nullptr : u, nullptr, D3M_MESH | D3M_HIDDEN,
                             d3s_ReleaseObjectShadows);
    }
    // The old drawers must go before the new ones are made; otherwise their places would count as
    // filled and keep the former size.
    d3s_ReleaseRenderTargets();
    d3s_BaseSize = size <= 0 ? 0 : (size < d3s_MaxSize ? size : d3s_MaxSize);
    // Only bit 0x04 is set when shadows go on, but going off clears 0x04 together with the two
    // bits above it.
    if (d3s_BaseSize) d3d_RenderFlags.flags |= 0x04;
    else d3d_RenderFlags.flags &= uint8_t(~0x1c);
    d3s_CreateRenderTargets();
}

// ---- entries

void d3s_FreeShadowEntry(D3ShadowEntry* e)
{
    if (!e) return;
    // Having a slot tells who owns the texture: with one it belongs to the cache, without one the
    // entry loaded it itself, as fixed shadows do, and must release it.
    if (e->slot) {
        // A cache texture stays with its slot for the next shadow.
        if (e->slot->owner == e) e->slot->owner = nullptr;
        e->slot = nullptr;
    } else {
        ts_ReleaseTexture(e->texture);
    }
    e->texture = nullptr;
    freeBuffers(e);
}

void d3s_ReleaseObjectShadows(D3SceneObject* object)
{
    if (!object || !object->draw) return;
    for (D3ShadowEntry& e : object->draw->shadows) {
        d3s_FreeShadowEntry(&e);
        e.light = nullptr;
        e.lightDir = {0.0f, 0.0f, 0.0f};
    }
}

// Frees only the entries of one light. Entries hold a bare pointer to their light, so this has to
// happen while that pointer can still be compared.
void d3s_ReleaseLightShadows(D3SceneObject* object, D3SceneObject* light)
{
    if (!object || !object->draw) return;
    for (D3ShadowEntry& e : object->draw->shadows) {
        if (e.light != light) continue;
        d3s_FreeShadowEntry(&e);
        e.light = nullptr;
        e.lightDir = {0.0f, 0.0f, 0.0f};
    }
}

// Keeps texture and slot but sets the direction to zero, the mark for an outdated shadow, so the
// next d3s_UpdateShadow redoes it whatever the light did.
void d3s_InvalidateObjectShadows(D3SceneObject* object)
{
    if (!object || !object->draw) return;
    for (D3ShadowEntry& e : object->draw->shadows)
        if (e.texture) e.lightDir = {0.0f, 0.0f, 0.0f};
}

void d3s_ReleaseAllShadows()
{
    d3_ForEachObjectCall(nullptr, nullptr, D3M_MESH | D3M_HIDDEN, d3s_ReleaseObjectShadows);
}

// ---- cache

D3TextureEntry* d3s_GetShadowTexture(D3ShadowCacheSlot* slot, D3ShadowEntry* entry, int mode, int size,
                                     uint32_t frame)
{
    if (!slot || !entry) return nullptr;
    slot->lastUse = frame;
    // The former owner loses the texture here, or two objects would draw the same picture. Its
    // entry becomes free and can be set up again later.
    if (slot->owner && slot->owner != entry) {
        D3ShadowEntry* old = slot->owner;
        old->texture = nullptr;
        old->slot = nullptr;
        old->lightDir = {0.0f, 0.0f, 0.0f};
    }
    slot->owner = entry;
    entry->slot = slot;
    // A texture of the right size and mode is kept and simply drawn over; anything else is
    // replaced.
    if (slot->size != size || slot->mode != uint8_t(mode) || !slot->texture) {
        ts_ReleaseTexture(slot->texture);
        slot->texture = ts_CreateEntry("*shadow", size, format, renderTarget ? uint32_t(D8USAGE_RENDERTARGET) : 0u, SHADOW_KEY,
                                       0, 0, mode);
        slot->size = slot->texture ? size : 0;
        slot->mode = uint8_t(mode);
    }
    entry->texture = slot->texture;
    // When creation failed the slot already has size 0, so cutting the links on both sides leaves
    // it free for another try.
    if (!slot->texture) {
        slot->owner = nullptr;
        entry->slot = nullptr;
    }
    return slot->texture;
}

// Finds a slot in three steps: the first unused one, then the longest idle one of the same size
// and mode, then the longest idle one of the same mode whatever its size, whose texture is made
// anew if the size differs. Null means that the shadow has to wait.
D3TextureEntry* d3s_GetCachedTexture(D3ShadowEntry* entry, int mode, int size, uint32_t frame)
{
    D3ShadowCacheSlot* oldest = nullptr;
    for (int i = 0; i < d3s_CacheSlots; i++) {
        D3ShadowCacheSlot& s = d3s_Cache[i];
        if (s.size == 0) return d3s_GetShadowTexture(&s, entry, mode, size, frame);
        if (s.size == size && s.mode == uint8_t(mode) && s.lastUse < frame && (!oldest || s.lastUse < oldest->lastUse))
            oldest = &s;
    }
    // With cacheAge 32, a slot last used in frame 100 can be taken from frame 133 on.
    if (oldest && frame - oldest->lastUse > uint32_t(cacheAge))
        return d3s_GetShadowTexture(oldest, entry, mode, size, frame);
    D3ShadowCacheSlot* any = nullptr;
    for (int i = 0; i < d3s_CacheSlots; i++) {
        D3ShadowCacheSlot& s = d3s_Cache[i];
        if (s.size && s.mode == uint8_t(mode) && (!any || s.lastUse < any->lastUse)) any = &s;
    }
    // A slot used in this frame or the one before is left alone, so that visible shadows do not
    // take textures from each other by turns: last used in 100, it is open from 102.
    if (any && any->lastUse + 1 < frame) return d3s_GetShadowTexture(any, entry, mode, size, frame);
    return nullptr;
}

// ---- one shadow

float d3s_ShadowGroundHeight(D3SceneObject* o, D3MeshInstance* mesh, D3SceneObject* light)
{
    (void)light;
    // A part attached to a caster takes the plane of its nearest parent that has a valid shadow,
    // so that both fall at the same height. Entries with a zero direction are outdated and do not
    // count.
    for (D3SceneObject* p = o->parent; p; p = p->parent) {
        if (!(p->flagsB & D3B_SHADOW) || !p->draw) continue;
        for (const D3ShadowEntry& e : p->draw->shadows)
            if (e.texture && (e.lightDir.x != 0.0f || e.lightDir.y != 0.0f || e.lightDir.z != 0.0f))
                return e.planeHeight;
    }
    if (!o->draw) return 0.0f;
    D3Matrix w;
    worldOf(o, &w);
    if (o->flagsB & D3B_NOCULL) {
        const float base = mesh && mesh->stock ? mesh->stock->corners[0].y : 0.0f;
        return w.m[3][1] - base + o->draw->shadowOffset;
    }
    if (!mesh || !d3_GetWorldBox(o, mesh, &w)) return w.m[3][1] + o->draw->shadowOffset;
    // Without such a parent the plane goes through the lowest corner of the world box, moved by
    // the object's shadowOffset.
    float low = mesh->corners[0].y;
    for (const D3Vector& c : mesh->corners) low = std::fmin(low, c.y);
    return low + o->draw->shadowOffset;
}

// Keeps one shadow of one object up to date. It finds or sets up the entry for this light, then
// compares the light's direction or relative position with the one stored, and does the costly
// drawing only when they differ.
void d3s_UpdateShadow(D3SceneObject* o, D3SceneObject* light, D3Floor* floor, float a)
{
    if (!d3s_BaseSize || !o || !light || o->type >= D3_LIGHT || !(o->flagsB & D3B_SHADOW) || !o->draw) return;
    if (!(light->flagsB & D3B_SHADOW) || strengthOf(light) == 0) return;
    D3DrawData* d = o->draw;
    D3MeshInstance* mesh = o->chosen ? o->chosen : &d->lod[0];
    if (!mesh->stock) return;
    D3ShadowEntry* e = nullptr;
    for (D3ShadowEntry& x : d->shadows)
        if (x.texture && x.light == light) e = &x;
    // A new light takes the first entry without a texture. When all are in use, this light gets no
    // shadow on this object.
    if (!e) {
        for (D3ShadowEntry& x : d->shadows)
            if (!x.texture) {
                e = &x;
                break;
            }
        if (!e) return;
        e->light = light;
        e->heights = nullptr;
        e->limit = e->step = 0;
        e->tiles[0] = -1;
        e->lightDir = {0.0f, 0.0f, 0.0f};
        e->fixed = (o->flagsB & D3B_FIXEDSHADOW) ? 1 : 0;
        if (e->fixed) {
            e->texture = ts_LoadTexture("Schatten", SHADOW_KEY, 0, 0);
            if (e->texture && !e->texture->texture) ts_EnsureTexture(e->texture);
        } else {
            // Larger meshes get larger textures: with base 64 and a maximum of 256, radius 30
            // gives 64, radius 80 gives 128 and radius 250 gives 256.
            int size = d3s_BaseSize;
            if (mesh->stock->radius >= 60.0f) size *= 2;
            if (mesh->stock->radius >= 200.0f) size *= 2;
            if (size > d3s_MaxSize) size = d3s_MaxSize;
            d3s_GetCachedTexture(e, textureMode, size, d3_FrameCounter);
        }
    }
    // The entry still counts as free, so the search for a texture is repeated on the next call.
    if (!e->texture) return;
    // Marks the slot as used even if nothing is redrawn; a shadow that stands still would
    // otherwise look idle and lose its texture.
    if (e->slot) e->slot->lastUse = d3_FrameCounter;
    // A separate shadow mesh, if it has faces and vertices, is what gets drawn, while the extent
    // still comes from the box of the visible mesh.
    D3MeshInstance* drawn = mesh;
    if (d->shadow.stock && d->shadow.faceCount > 0 && d->shadow.vertexCount > 0) drawn = &d->shadow;

    D3Vector lp, ld;
    lightFrame(light, &lp, &ld);
    D3Matrix w;
    worldOf(o, &w);
    const bool dir = directional(light);
    // For a point light this is the offset from object to light, so a move of either shows up. For
    // a directional light it is the direction alone; a moved object then needs its entry
    // invalidated to be redrawn.
    const D3Vector now = dir ? ld : D3Vector{lp.x - w.m[3][0], lp.y - w.m[3][1], lp.z - w.m[3][2]};
    const float tol = dir ? 0.01f : 1.0f;
    bool changed = std::fabs(now.x - e->lightDir.x) > tol || std::fabs(now.y - e->lightDir.y) > tol ||
                   std::fabs(now.z - e->lightDir.z) > tol || mesh->animated;
    // Zero means never done or invalidated. It needs its own test because a point light less than
    // one unit away would lie within the tolerance of zero.
    if (e->lightDir.x == 0.0f && e->lightDir.y == 0.0f && e->lightDir.z == 0.0f) changed = true;
    bool recompute = changed;
    // The light is unchanged, but the floor may now be drawn with a different step under this
    // shadow, and the receiver has to follow its grid.
    if (floor && !changed && e->tiles[0] != -1 && !e->fixed) {
        int tiles[4];
        const int step = tileStep(floor, e->cells[0], e->cells[1], e->cells[2], e->cells[3], tiles);
        recompute = step != 0 && step != e->step;
    }
    if (!recompute) return;
    // A shadow that cannot be placed is not drawn; the direction stays, so it waits for a change.
    if (d3s_ProjectShadow(o, mesh, drawn, floor, &now, &lp, light, e, a)) d3s_BuildReceiver(e, floor);
    else e->triangleCount = 0;
}

// Places the shadow and draws its texture. False means that it cannot be placed; true means that
// extent, plane and cells are set for d3s_BuildReceiver, even if no texture could be drawn.
bool d3s_ProjectShadow(D3SceneObject* o, D3MeshInstance* mesh, D3MeshInstance* shadowMesh, D3Floor* floor,
                       const D3Vector* direction, const D3Vector* lightPosition, D3SceneObject* light,
                       D3ShadowEntry* e, float a)
{
    e->lightDir = *direction;
    const bool dir = directional(light);
    // Order throughout: smallest x, largest x, smallest z, largest z.
    float ext[4];
    float plane = a;
    D3Matrix w;
    worldOf(o, &w);
    // A fixed shadow ignores the light: a square of 32 units around the object's origin, 5 above
    // the plane.
    if (e->fixed) {
        ext[0] = w.m[3][0] - 16.0f;
        ext[1] = w.m[3][0] + 16.0f;
        ext[2] = w.m[3][2] - 16.0f;
        ext[3] = w.m[3][2] + 16.0f;
        plane = a + 5.0f;
    } else {
        D3Vector c[8];
        if (!projectedBox(o, mesh, a, dir, *direction, *lightPosition, c)) return false;
        ext[0] = ext[1] = c[0].x;
        ext[2] = ext[3] = c[0].z;
        for (const D3Vector& p : c) {
            ext[0] = std::fmin(ext[0], p.x);
            ext[1] = std::fmax(ext[1], p.x);
            ext[2] = std::fmin(ext[2], p.z);
            ext[3] = std::fmax(ext[3], p.z);
        }
    }
    for (float v : ext)
        if (!inLimit(v)) return false;
    if (!inLimit(ext[1] - ext[0]) || !inLimit(ext[3] - ext[2])) return false;

    // Null heights make d3s_BuildReceiver use a flat quad; they are set again only if the shadow
    // reaches the grid.
    e->heights = nullptr;
    if (!e->fixed && d3s_ShadowsOn) {
        if (floor && floor->size > 0 && floor->heights) {
            const float cell = floor->xAxis.x, ox = floor->origin.x, oz = floor->origin.z;
            const int n = floor->size;
            if (cell > 0.0f) {
                // The far edge is rounded up to whole cells: with cell 10 and origin 0, x from 23
                // to 47 gives cells 2 to 5. Rows count against z, so the first row comes from the
                // largest z.
                int x0 = int((ext[0] - ox) / cell), x1 = int((ext[1] - ox) / cell + 1.0f);
                int z0 = int((ext[3] - oz) / -cell), z1 = int((ext[2] - oz) / -cell + 1.0f);
                if (x0 < n && x1 > 0 && z0 < n && z1 > 0) {
                    const int step = tileStep(floor, x0, x1, z0, z1, e->tiles);
                    e->step = step;
                    // Widens the range to points of the drawn grid: with step 4, cells 5 to 9
                    // become 4 to 12.
                    if (step > 1) {
                        x0 = x0 / step * step;
                        z0 = z0 / step * step;
                        x1 = (x1 + step - 1) / step * step;
                        z1 = (z1 + step - 1) / step * step;
                    }
                    e->heights = floor->heights;
                    e->limit = n - 1;
                    e->gridStep = {cell, floor->yAxis.y, -cell};
                    e->gridOrigin = floor->origin;
                    e->cells[0] = x0;
                    e->cells[1] = x1;
                    e->cells[2] = z0;
                    e->cells[3] = z1;
                    // The extent is stretched to the cell range, because the texture is drawn over
                    // the extent but mapped over the cells. If the two differed, the shadow would
                    // shift or scale.
                    ext[0] = ox + float(x0) * cell;
                    ext[1] = ox + float(x1) * cell;
                    ext[3] = oz - float(z0) * cell;
                    ext[2] = oz - float(z1) * cell;
                } else {
                    // Marks that no tiles are known, which keeps d3s_UpdateShadow from testing the
                    // step.
                    e->tiles[0] = -1;
                }
            }
        } else if (!floor && d3_ShadowMap && d3_ShadowMap->heights && d3_ShadowMap->stepX > 0.0f) {
            const D3SuperMap* m = d3_ShadowMap;
            const float sx = m->stepX, sz = m->stepZ;
            const int n = m->size < 0 ? -m->size : m->size;
            if (sz != 0.0f) {
                int x0 = int((ext[0] - m->originX) / sx), x1 = int((ext[1] - m->originX) / sx + 1.0f);
                int z0 = int((ext[3] - m->originZ) / sz), z1 = int((ext[2] - m->originZ) / sz + 1.0f);
                if (x0 < n && x1 > 0 && z0 < n && z1 > 0) {
                    e->heights = m->heights;
                    // For a map, limit is the row width, which d3s_BuildReceiver uses to index the
                    // heights; for a floor it is the last index and the width comes from the
                    // floor.
                    e->limit = n;
                    e->gridStep = {sx, m->heightStep, sz};
                    e->gridOrigin = {m->originX, m->originY, m->originZ};
                    e->cells[0] = x0;
                    e->cells[1] = x1;
                    e->cells[2] = z0;
                    e->cells[3] = z1;
                    ext[0] = m->originX + float(x0) * sx;
                    ext[1] = m->originX + float(x1) * sx;
                    ext[3] = m->originZ + float(z0) * sz;
                    ext[2] = m->originZ + float(z1) * sz;
                }
            }
        }
    }
    std::memcpy(e->extent, ext, sizeof ext);
    e->planeHeight = plane;
    if (e->fixed) return true;

    // The caster flattened onto y = a, seen from above into the texture.
    DxRenderToSurface* drawer = nullptr;
    // The drawer must match the texture's edge exactly, so it is looked up by the size in the
    // slot.
    for (int i = 0; i < 3; i++)
        if (e->slot && (d3s_BaseSize << i) == e->slot->size) drawer = drawers[i];
    D3StockMesh* s = shadowMesh && shadowMesh->stock ? shadowMesh->stock : mesh->stock;
    DxMesh* dm = shadowMesh ? d3_GetAnimatedMesh(shadowMesh, nullptr) : nullptr;
    if (!dm) dm = s ? s->deviceMesh : nullptr;
    if (!d3d_Device || !drawer || !e->texture || !e->texture->texture || !dm) return true;
    D8Matrix shadow;
    const float L[4] = {dir ? -direction->x : lightPosition->x, dir ? -direction->y : lightPosition->y,
                        dir ? -direction->z : lightPosition->z, dir ? 0.0f : 1.0f};
    // The plane y = a. Each point v becomes dot * v - (v * P) * L, in homogeneous coordinates.
    // With the light at (0, 20, 0) and a 0, dot is 20; the point (5, 10, 0) gives x 100, y 0 and w
    // 10, so it lands at x 10, just as project computes it.
    const float P[4] = {0.0f, 1.0f, 0.0f, -a};
    const float dot = P[0] * L[0] + P[1] * L[1] + P[2] * L[2] + P[3] * L[3];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) shadow.m[i][j] = (i == j ? dot : 0.0f) - P[i] * L[j];
    D8Matrix world, t, r, m1, m2, proj, id;
    std::memcpy(&world, &w, sizeof world);
    // Moves the plane to y = -1; the quarter turn then makes that depth 1, in the middle of the
    // 0.5 to 1.5 range below, and turns world z into the picture's height.
    dx_MatrixTranslation(&t, 0.0f, -a - 1.0f, 0.0f);
    dx_MatrixRotationX(&r, -D3_PI / 2.0f);
    dx_MatrixMultiply(&m1, &world, &shadow);
    dx_MatrixMultiply(&m2, &m1, &t);
    dx_MatrixMultiply(&m1, &m2, &r);
    // Texture rows run from the smaller z (v 0) to the larger (v 1), as the receivers map them.
    dx_MatrixOrthoOffCenterLH(&proj, ext[0], ext[1], ext[3], ext[2], 0.5f, 1.5f);
    dx_MatrixIdentity(&id);
    D8Surface* surface = nullptr;
    if (d8_Failed(e->texture->texture->GetSurfaceLevel(0, &surface)) || !surface) return true;
    const D8Viewport vp = {0, 0, uint32_t(e->slot->size), uint32_t(e->slot->size), 0.0f, 1.0f};
    D8Matrix oldView, oldProj;
    // View and projection are put back after drawing. The world matrix is not, so later drawing
    // has to set its own, as d3s_DrawShadows does.
    d3d_Device->GetTransform(D8TS_VIEW, &oldView);
    d3d_Device->GetTransform(D8TS_PROJECTION, &oldProj);
    if (!d8_Failed(drawer->BeginScene(surface, &vp))) {
        d3d_Device->Clear(0, nullptr, D8CLEAR_TARGET, 0, 1.0f, 0);
        d3d_Device->SetTransform(D8TS_WORLD, &m1);
        d3d_Device->SetTransform(D8TS_VIEW, &id);
        d3d_Device->SetTransform(D8TS_PROJECTION, &proj);
        // Lighting, fog and texture are off so that the mesh leaves a plain silhouette; the
        // shadow's colour comes from the receiver's vertices.
        d3d_Device->SetRenderState(D8RS_Lighting, 0);
        d3d_Device->SetRenderState(D8RS_Fog, 0);
        d3d_Device->SetRenderState(D8RS_TextureFactor, 0xffffffffu);
        d3d_Device->SetTexture(0, nullptr);
        for (int i = 0; i < (s ? s->materialCount : 0); i++) dm->DrawSubset(uint32_t(i));
        drawer->EndScene();
    }
    d3d_Device->SetTransform(D8TS_VIEW, &oldView);
    d3d_Device->SetTransform(D8TS_PROJECTION, &oldProj);
    surface->Release();
    // The slot is certain to be set here, since a drawer is only found through it.
    if (e->slot->mode) d3d_FilterTexture(e->texture->texture);
    return true;
}

// Builds the triangles that carry the shadow: a grid following the heights, or a flat quad when
// there are none. The counts start at 0, so every refusal leaves nothing for d3s_DrawShadows to
// draw.
bool d3s_BuildReceiver(D3ShadowEntry* e, D3Floor* floor)
{
    e->triangleCount = e->vertexCount = 0;
    if (floor && e->step == 0 && !e->fixed) return false;
    const D3SceneObject* light = e->light;
    const int strength = light ? strengthOf(light) : 0;
    const uint32_t red = light ? uint32_t(std::fmin(255.0f, std::fmax(0.0f, light->extra1.x))) : 0;
    const uint32_t green = light ? uint32_t(std::fmin(255.0f, std::fmax(0.0f, light->extra1.y))) : 0;
    const uint32_t blue = light ? uint32_t(std::fmin(255.0f, std::fmax(0.0f, light->extra1.z))) : 0;
    // With alpha, half the strength goes into the alpha byte: 200 gives 100. Without it the colour
    // is what gets taken from the picture: at strength 255 k is 0.5, and a red of 55 gives 0.5 *
    // 200 = 100.
    if (d3s_AlphaFormat) {
        e->colour = uint32_t(strength / 2) << 24 | red << 16 | green << 8 | blue;
    } else {
        const float k = float(strength) / 2.0f / 255.0f;
        e->colour = 0xff000000u | uint32_t(k * float(255 - red)) << 16 | uint32_t(k * float(255 - green)) << 8 |
                    uint32_t(k * float(255 - blue));
    }
    const int x0 = e->cells[0], x1 = e->cells[1], z0 = e->cells[2], z1 = e->cells[3];
    const bool receiver = d3s_ShadowsOn && e->heights && !e->fixed && x0 < e->limit && x1 >= 0 && z0 < e->limit &&
                          z1 >= 0 && x1 > x0 && z1 > z0;
    if (!receiver) {
        if (!reserve(e, 4, 2)) return false;
        auto* v = static_cast<D3ShadowVertex*>(e->vertexBuffer);
        const float y = e->planeHeight;
        v[0] = {e->extent[0], y, e->extent[3], e->colour, 0.0f, 1.0f};
        v[1] = {e->extent[1], y, e->extent[3], e->colour, 1.0f, 1.0f};
        v[2] = {e->extent[0], y, e->extent[2], e->colour, 0.0f, 0.0f};
        v[3] = {e->extent[1], y, e->extent[2], e->colour, 1.0f, 0.0f};
        const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(e->indexBuffer, idx, sizeof idx);
        e->vertexCount = 4;
        e->triangleCount = 2;
        return true;
    }
    const bool overFloor = floor != nullptr;
    const int k = overFloor && e->step > 1 ? e->step : 1;
    const int n = overFloor ? floor->size : e->limit;
    // Vertices at every k-th grid point inside the map; texture coordinates over the whole cell range.
    int c0 = x0 < 0 ? 0 : x0, c1 = x1 > n - 1 ? (n - 1) / k * k : x1;
    // A far edge off the map falls back to the last multiple of k on it: with n 64 and k 4, 70
    // becomes 60.
    int r0 = z0 < 0 ? 0 : z0, r1 = z1 > n - 1 ? (n - 1) / k * k : z1;
    // Starts are rounded up to a multiple of k so that each vertex sits on a drawn grid point.
    c0 = (c0 + k - 1) / k * k;
    r0 = (r0 + k - 1) / k * k;
    if (c1 <= c0 || r1 <= r0) return false;
    const int cols = (c1 - c0) / k, rows = (r1 - r0) / k;
    if (!reserve(e, (cols + 1) * (rows + 1), 2 * cols * rows)) return false;
    const float size = e->slot && e->slot->size ? float(e->slot->size) : 64.0f;
    // Half a texel: the coordinates stay within the centres of the border texels, so filtering
    // does not reach past the edge. At size 64 this is 1/128.
    const float h = 0.5f / size;
    // Raises the receiver a little above the ground so that the two do not fight in the depth
    // buffer.
    const float lift = overFloor ? 0.5f : (d3d_StateCache.wBuffer ? 2.5f : 1.5f);
    auto* v = static_cast<D3ShadowVertex*>(e->vertexBuffer);
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= cols; c++) {
            const int gx = c0 + c * k, gz = r0 + r * k;
            const float height = float(e->heights[gz * n + gx]);
            D3ShadowVertex& o = v[r * (cols + 1) + c];
            o.x = e->gridOrigin.x + float(gx) * e->gridStep.x;
            o.z = e->gridOrigin.z + float(gz) * e->gridStep.z;
            o.y = height * e->gridStep.y + e->gridOrigin.y + lift;
            o.colour = e->colour;
            // Measured over the unclipped range, so a shadow that hangs over the map's edge is cut
            // and not squeezed: with cells -2 to 6, column 0 lies at 2 / 8 = 0.25 before the
            // inset.
            o.u = h + float(gx - x0) / float(x1 - x0) * (1.0f - 2.0f * h);
            o.v = (1.0f - h) - float(gz - z0) / float(z1 - z0) * (1.0f - 2.0f * h);
        }
    auto* idx = static_cast<uint16_t*>(e->indexBuffer);
    // A height difference of 25 units, counted in raw height steps: with a step of 0.5 it is 50.
    const int wall = overFloor ? 0 : int(25.0f / (e->gridStep.y > 0.0f ? e->gridStep.y : 1.0f));
    int t = 0;
    // A super-map cell across a wall: its triangle is left out.
    auto raw = [&](int i) {
        // Turns a vertex number back into its grid point, the reverse of the numbering used in the
        // vertex loop.
        const int gx = c0 + (i % (cols + 1)) * k, gz = r0 + (i / (cols + 1)) * k;
        return int(e->heights[gz * n + gx]);
    };
    auto steep = [&](int a, int b, int c) {
        if (overFloor) return false;
        const int ha = raw(a), hb = raw(b), hc = raw(c);
        return std::abs(ha - hb) > wall || std::abs(hb - hc) > wall || std::abs(ha - hc) > wall;
    };
    // Only triangles that are kept advance t, so the index buffer has no gaps, though room was
    // reserved for all of them.
    auto put = [&](int a, int b, int c) {
        if (steep(a, b, c)) return;
        idx[t * 3] = uint16_t(a);
        idx[t * 3 + 1] = uint16_t(b);
        idx[t * 3 + 2] = uint16_t(c);
        t++;
    };
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            // With 3 columns there are 4 vertices in a row, so row 1, column 0 has the corners 4,
            // 5, 8 and 9.
            const int i00 = r * (cols + 1) + c, i10 = i00 + 1, i01 = i00 + cols + 1, i11 = i01 + 1;
            bool split = false;
            // A split cell is folded from i00 to i11 instead of from i10 to i01, which gives
            // another surface on uneven ground. Each detail level halves the map, so at k 4 grid
            // point 12 is looked up at 12 >> 2 = 3.
            if (overFloor && floor->detail[0]) {
                const int level = k >= 4 ? 2 : (k >= 2 ? 1 : 0);
                const uint8_t* map = floor->detail[level];
                const int ln = floor->size >> level;
                const int gx = (c0 + c * k) >> level, gz = (r0 + r * k) >> level;
                if (map && gx < ln && gz < ln) split = (map[gz * ln + gx] & D3FL_SPLIT) != 0;
            }
            if (!split) {
                put(i00, i10, i01);
                put(i10, i11, i01);
            } else {
                put(i00, i11, i01);
                put(i00, i10, i11);
            }
        }
    e->vertexCount = (cols + 1) * (rows + 1);
    e->triangleCount = t;
    return t > 0;
}

// ---- frame passes

void d3s_RenderShadows()
{
    d3d_SetMaterialStates(255, 0, 0, 0, 1);
    // The drawers are made without a depth buffer, and a flattened mesh has no depth worth
    // testing.
    if (d3d_Device) d3d_Device->SetRenderState(D8RS_DepthMode, 0);
    if (d3d_Device) d3d_Device->SetTexture(0, nullptr);
    D3SceneObject* cam = d3_ActiveCamera;
    // Culled objects are visited as well, since a caster out of view can still throw its shadow
    // into view.
    if (d3s_ShadowsOn && cam)
        for (D3SceneObject* list : {d3l_Frame.draw, d3l_Frame.culled})
            for (D3SceneObject* o = list; o; o = o->frameLink) {
                // Cleared for each object and set again once one of its shadows is in view;
                // d3s_DrawShadows goes by this mark.
                o->flagsC &= ~D3C_SHADOWDRAWN;
                if (!(o->flagsB & D3B_SHADOW) || !o->draw) continue;
                if (!(o->flagsC & D3C_WORLDOK)) d3_UpdateObjectMatrix(o, cam, 0);
                D3MeshInstance* mesh = o->chosen ? o->chosen : &o->draw->lod[0];
                if (!mesh->stock) continue;
                for (D3SceneObject* light = d3l_Frame.shadow; light; light = light->frameLink) {
                    D3Vector lp, ld;
                    lightFrame(light, &lp, &ld);
                    const float a = d3s_ShadowGroundHeight(o, mesh, light);
                    D3Vector c[8];
                    bool inView = true;
                    if (!(o->flagsB & D3B_FIXEDSHADOW)) {
                        if (!projectedBox(o, mesh, a, directional(light), ld, lp, c)) continue;
                        const D3Vector cp = {cam->position.x + cam->offset.x, cam->position.y + cam->offset.y,
                                             cam->position.z + cam->offset.z};
                        // Takes the flattened box into camera space and tests that, not the object
                        // itself, so a shadow out of view costs no texture drawing. Fixed shadows
                        // skip the test and count as in view.
                        D3Vector view[8];
                        for (int i = 0; i < 8; i++) {
                            const D3Vector rel = {c[i].x - cp.x, c[i].y - cp.y, c[i].z - cp.z};
                            d3_RotateVector(&rel, &cam->matrix, &view[i]);
                        }
                        inView = !(d3_ClassifyBox(view, nullptr, nullptr) & D3O_CULLED);
                    }
                    if (!inView) continue;
                    o->flagsC |= D3C_SHADOWDRAWN;
                    d3s_UpdateShadow(o, light, d3_Work.floor, a);
                }
            }
    if (d3d_Device) {
        // Brings back the depth mode switched off above and the view settings, as drawing into
        // textures used a viewport of its own.
        d3d_Device->SetRenderState(D8RS_DepthMode, d3d_StateCache.wBuffer ? D8ZB_USEW : D8ZB_TRUE);
        d3_SetView(d3_View.width, d3_View.height, d3_View.x, d3_View.y, d3_View.nearZ, d3_View.farZ,
                   d3_View.distance, d3_View.screenWidth, d3_View.screenHeight);
    }
}

// Draws the receivers made by d3s_RenderShadows for the marked objects of both lists.
void d3s_DrawShadows(D3SceneObject* camera)
{
    if (!camera || !d3d_Device) return;
    D3Matrix t, r = camera->matrix, w;
    d3_MatrixIdentity(&t);
    // Receiver vertices are in world coordinates, so the world matrix holds the camera's part:
    // first the shift to the eye, then its rotation.
    t.m[3][0] = -(camera->position.x + camera->offset.x);
    t.m[3][1] = -(camera->position.y + camera->offset.y);
    t.m[3][2] = -(camera->position.z + camera->offset.z);
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    d3_MatrixMultiply(&t, &r, &w);
    D8Matrix m;
    std::memcpy(&m, &w, sizeof m);
    d3d_Device->SetTransform(D8TS_WORLD, &m);
    d3d_Device->SetVertexShader(SHADOW_FVF);
    d3d_SetMaterialStates(127, 0, 0, 1, 0);
    // Without alpha the picture is multiplied by one minus the shadow's colour: a red of 100
    // leaves 155 / 255 of it, and the cleared parts of the texture leave it unchanged.
    if (!d3s_AlphaFormat) {
        d3d_Device->SetRenderState(D8RS_SrcBlend, D8BLEND_ZERO);
        d3d_Device->SetRenderState(D8RS_DestBlend, D8BLEND_INVSRCCOLOR);
    }
    for (D3SceneObject* list : {d3l_Frame.draw, d3l_Frame.culled})
        for (D3SceneObject* o = list; o; o = o->frameLink) {
            if (!(o->flagsC & D3C_SHADOWDRAWN) || !o->draw) continue;
            for (D3ShadowEntry& e : o->draw->shadows) {
                // A count of 0 marks a shadow that could not be placed; the entry keeps its
                // texture but is passed over.
                if (!e.texture || e.triangleCount <= 0 || !e.vertexBuffer || !e.indexBuffer) continue;
                d3d_Device->SetTexture(0, e.texture->texture);
                d3d_Device->DrawIndexedPrimitiveUP(D8PT_TRIANGLELIST, 0, uint32_t(e.vertexCount),
                                                   uint32_t(e.triangleCount), e.indexBuffer, D8FMT_INDEX16,
                                                   e.vertexBuffer, sizeof(D3ShadowVertex));
            }
        }
    // Puts the usual alpha blending back for whatever is drawn next.
    if (!d3s_AlphaFormat) {
        d3d_Device->SetRenderState(D8RS_SrcBlend, D8BLEND_SRCALPHA);
        d3d_Device->SetRenderState(D8RS_DestBlend, D8BLEND_INVSRCALPHA);
    }
}
