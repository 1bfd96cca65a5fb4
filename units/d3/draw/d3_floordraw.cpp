// Floor drawing: the 8 x 8 tiles with a full and a blend mesh per layer and
// the base-layer choice, vertex lighting, culling, the three layer passes,
// picking, the view distance and the level-of-detail step choice.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "platform/d3d8.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

constexpr uint32_t kFvf = D8FVF_XYZ | D8FVF_DIFFUSE | D8FVF_TEX1;
// The vertices are rewritten with a discarding lock whenever the floor is lit again, hence the
// dynamic buffer; the indices change only when the mesh is rebuilt.
constexpr uint32_t kMeshOptions = DX_MESH_VB_DYNAMIC | DX_MESH_VB_WRITEONLY | DX_MESH_IB_MANAGED | DX_MESH_IB_WRITEONLY;

struct FloorVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The field order must follow kFvf: 12 bytes of position, 4 of colour and 8 of texture
// coordinates. The water buffers are sized with the same 24.
static_assert(sizeof(FloorVertex) == 24, "floor vertices are 24 bytes");

// The floor's frame in camera space, set by the culling of the frame.
struct ViewFrame {
    // d3fl_CullTiles writes these and d3fl_TileBoxToView reads them, so tile boxes are right only
    // after the culling has run for the current camera.
    D3Vector origin, x, z, y;
} view;

// Values 8 to 127 name no layer.
inline int layerOf(uint8_t v)
{
    // The top bit is masked off first, so 0x83 still names layer 3.
    const int l = v & 0x7f;
    return l < D3FL_LAYERS ? l : -1;
}

D3Vector cameraPoint(const D3SceneObject* cam)
{
    return {cam->position.x + cam->offset.x, cam->position.y + cam->offset.y, cam->position.z + cam->offset.z};
}

void toView(const D3SceneObject* cam, const D3Vector& world, D3Vector* out)
{
    const D3Vector c = cameraPoint(cam);
    const D3Vector d = {world.x - c.x, world.y - c.y, world.z - c.z};
    d3_RotateVector(&d, &cam->matrix, out);
}

void releaseMesh(DxMesh*& m)
{
    if (m) m->Release();
    m = nullptr;
}

// Copies a work list into a block that the layer entry owns and frees with m_free. An empty list
// or a failed allocation gives null, which makeMesh and fillMesh both refuse.
template <typename T>
T* keep(const std::vector<T>& v, const char* tag)
{
    if (v.empty()) return nullptr;
    auto* p = static_cast<T*>(m_alloc_debug(sizeof(T) * v.size(), tag));
    if (p) std::memcpy(p, v.data(), sizeof(T) * v.size());
    return p;
}

// The mesh comes back with indices and attributes but no vertex data; fillMesh writes that in a
// separate step, because lighting can change while the topology stays.
DxMesh* makeMesh(int triangles, int vertices, const uint16_t* indices, const uint32_t* attributes)
{
    if (!d3d_Device || triangles <= 0 || vertices <= 0 || !indices) return nullptr;
    DxMesh* m = nullptr;
    if (d8_Failed(dx_CreateMeshFVF(uint32_t(triangles), uint32_t(vertices), kMeshOptions, kFvf, d3d_Device, &m)))
        return nullptr;
    uint8_t* ib = nullptr;
    if (!d8_Failed(m->LockIndexBuffer(0, &ib))) {
        std::memcpy(ib, indices, size_t(triangles) * 3 * sizeof(uint16_t));
        m->UnlockIndexBuffer();
    }
    if (attributes) {
        uint32_t* ab = nullptr;
        if (!d8_Failed(m->LockAttributeBuffer(0, &ab))) {
            std::memcpy(ab, attributes, size_t(triangles) * sizeof(uint32_t));
            m->UnlockAttributeBuffer();
        }
    }
    return m;
}

// Writes positions relative to the floor's origin; d3fl_SetFloorWorld supplies the origin when
// drawing.
void fillMesh(const D3Floor* f, DxMesh* m, const uint32_t* list, int count)
{
    if (!m || !list || count <= 0) return;
    uint8_t* p = nullptr;
    if (d8_Failed(m->LockVertexBuffer(D8LOCK_DISCARD, &p))) return;
    auto* out = reinterpret_cast<FloorVertex*>(p);
    const int n = f->size;
    for (int i = 0; i < count; i++) {
        // An entry packs the vertex index in its low 24 bits and the blend alpha above them. With
        // n = 64, 0xFF000082 is index 130, so x = 2, z = 2 and alpha 255.
        const int index = int(list[i] & 0xffffff), x = index % n, z = index / n;
        const float h = float(f->heights[index]);
        FloorVertex& v = out[i];
        v.x = float(x) * f->xAxis.x + float(z) * f->zAxis.x + h * f->yAxis.x;
        v.y = float(x) * f->xAxis.y + float(z) * f->zAxis.y + h * f->yAxis.y;
        v.z = float(x) * f->xAxis.z + float(z) * f->zAxis.z + h * f->yAxis.z;
        v.colour = d3fl_VertexColour(f, index, list[i] >> 24);
        v.u = f->uvs[index * 2];
        v.v = f->uvs[index * 2 + 1];
    }
    m->UnlockVertexBuffer();
}

struct LightWalk {
    D3Floor* floor;
    D3SceneObject* sun;
};

// Keeps the first directional light as the sun and marks the ground that each lamp reaches with
// bit 0x80. It writes straight into f->light, so the array must be cleared beforehand.
int8_t visitLight(D3SceneObject* o, void* user)
{
    auto* w = static_cast<LightWalk*>(user);
    D3Floor* f = w->floor;
    const float strength = o->extra2.y, radius = o->extra2.x;
    if (o->type == D3_DIRLIGHT) {
        if (!w->sun) w->sun = o;
        return 1;
    }
    if ((o->type != D3_LIGHT && o->type != D3_FLICKER) || strength <= 0.0f || radius <= 0.0f) return 1;
    D3Vector p;
    d3_ParentToWorld(o, &o->position, &p);
    int column = 0, row = 0;
    float ground = 0.0f;
    if (!d3fl_GetHeight(f, &p, 0, &column, &row, &ground)) return 1;
    const float above = p.y - ground;
    // The lamp's sphere cuts the ground in a circle. A radius of 5 at height 3 leaves 25 - 9 = 16,
    // a circle of radius 4; zero or less means that the light doesn't reach the ground.
    const float a = radius * radius - above * above;
    if (a <= 0.0f) return 1;
    const float cells = std::sqrt(a) / (f->xAxis.x != 0.0f ? f->xAxis.x : 1.0f);
    const int n = f->size;
    if (cells > 1.0f) {
        // With 4 cells the limit is 16 and the test is strict, so a vertex exactly 4 cells away
        // stays unlit.
        const int r = int(std::ceil(cells)), limit = int(std::lrint(cells * cells));
        for (int z = std::max(0, row - r); z <= std::min(n - 1, row + r); z++)
            for (int x = std::max(0, column - r); x <= std::min(n - 1, column + r); x++)
                if ((x - column) * (x - column) + (z - row) * (z - row) < limit) f->light[z * n + x] |= 0x80;
    } else {
        // A circle of one cell or less still marks the vertex found under the lamp, so small lamps
        // don't vanish.
        f->light[row * n + column] |= 0x80;
    }
    return 1;
}

// Each byte of f->light holds the sun's brightness in bits 0 to 6 and the lamp mark in bit 7. The
// lamps are visited first, and the sun pass then preserves their bit.
void lightFloor(D3Floor* f)
{
    const int n = f->size;
    std::memset(f->light, 0, size_t(n) * size_t(n));
    LightWalk walk = {f, nullptr};
    d3_ForEachObject(nullptr, nullptr, D3M_LIGHT | D3M_FLICKER | D3M_DIRLIGHT, visitLight, &walk);
    if (!walk.sun) {
        // Without a sun the brightness bits stay zero, so this factor multiplies nothing and only
        // ambient and lamp colour remain.
        for (float& c : f->lightFactor) c = 255.0f;
        return;
    }
    D3SceneObject* sun = walk.sun;
    // Half the strength is stored because d3fl_VertexColour doubles the brightness, which lets
    // seven bits cover 0 to 254.
    const float s = sun->extra2.y * 0.5f;
    f->lightFactor[0] = sun->extra1.x / 255.0f;
    f->lightFactor[1] = sun->extra1.y / 255.0f;
    f->lightFactor[2] = sun->extra1.z / 255.0f;
    const D3Vector axis = {0.0f, 0.0f, 1.0f};
    D3Vector d;
    d3_DirToWorld(sun, &axis, &d);
    d3_VecNormalize(&d);
    const float cell = f->xAxis.x, scale = f->yAxis.y;
    const int mask = f->coordMask;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            // Neighbours outside the grid wrap round through the mask, so border vertices need no
            // special case.
            auto h = [&](int cx, int cz) { return float(f->heights[(cz & mask) * n + (cx & mask)]); };
            // The normal comes from the height differences of the neighbours on both sides. Level
            // ground gives (0, 4 x cell x cell, 0), which normalizes to straight up.
            D3Vector nv = {-(h(x + 1, z) - h(x - 1, z)) * 2.0f * cell * scale, 4.0f * cell * cell,
                           (h(x, z + 1) - h(x, z - 1)) * 2.0f * cell * scale};
            d3_VecNormalize(&nv);
            const float dot = nv.x * d.x + nv.y * d.y + nv.z * d.z;
            // The light's direction points away from the sun, so a negative product means that the
            // ground faces it. Other vertices keep the zero brightness from the clearing.
            if (dot >= 0.0f) continue;
            // Turns the cosine into a table index: -0.5 gives int(511.5) = 511. The clamp catches
            // a product that rounding has pushed just past 1.
            int k = int(-dot * 1023.0f);
            k = k < 0 ? 0 : k > 1023 ? 1023 : k;
            const long b = std::lrint(s * d3l_Shading[k]);
            const int brightness = b > 127 ? 127 : b < 0 ? 0 : int(b);
            uint8_t& l = f->light[z * n + x];
            l = uint8_t((l & 0x80) | brightness);
        }
}

}  // namespace

// Combines sun, ambient and lamp colour, then clamps each channel. Brightness 50 with factor 1,
// ambient 40 and a lamp colour of 30 gives 100 + 40 + 30 = 170. Without a light array the result
// is ambient alone.
uint32_t d3fl_VertexColour(const D3Floor* f, int index, uint32_t alpha)
{
    const uint8_t l = f->light ? f->light[index] : 0;
    uint32_t c[3];
    for (int k = 0; k < 3; k++) {
        float v = std::rint(2.0f * float(l & 127) * f->lightFactor[k] + d3fl_Ambient[k]);
        if (l & 0x80) v += d3fl_LampColour[k];
        c[k] = v > 255.0f ? 255u : v < 0.0f ? 0u : uint32_t(v);
    }
    return (alpha & 0xff) << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

void d3fl_ResetTile(D3FloorTile* t)
{
    if (!t) return;
    // 255 means not culled yet: d3fl_PickPoint skips such a tile, while d3fl_Draw passes over only
    // 0.
    t->drawStep = 255;
    t->stepHold = 0;
    t->pendingStep = 0;
    t->unnamed[0] = t->unnamed[1] = 0;
    // A tile that has strips keeps its water counts, since they describe data that still exists.
    if (!t->strips) {
        t->hasWater = 0;
        t->waterVertexCount = 0;
        t->waterTriangleCount = 0;
        t->regionCount = 0;
    }
}

// Frees the index lists as well as the meshes, so d3fl_RestoreBuffers has nothing to rebuild from
// until d3fl_BuildBlends runs again. Clearing the entry removes the dangling pointers and the
// counts together.
void d3fl_FreeTileLists(D3FloorTile* t)
{
    if (!t) return;
    for (D3FloorLayerEntry& e : t->layers) {
        releaseMesh(e.fullMesh);
        releaseMesh(e.blendMesh);
        m_free(e.blendAttributes);
        m_free(e.fullVertices);
        m_free(e.blendVertices);
        m_free(e.fullTriangles);
        m_free(e.blendTriangles);
        std::memset(&e, 0, sizeof e);
    }
}

// Sorts each tile's cells into whole ones, with one layer at all four corners, and blend cells. It
// then builds the lists for every layer's two meshes. Old meshes are released and none are made
// here; d3fl_RestoreBuffers does that from the new lists.
void d3fl_BuildBlends(D3Floor* f)
{
    if (!f || f->size <= 0 || !f->texture) return;
    const int n = f->size, ts = f->tileSize;
    unsigned textured = 0;
    for (int l = 0; l < D3FL_LAYERS; l++)
        if (f->layerTextures[l]) textured |= 1u << l;
    std::vector<uint8_t> partial, counts;
    std::vector<int32_t> local;
    for (int t = 0; t < D3FL_TILES; t++) {
        D3FloorTile& tile = f->tiles[t];
        const int x0 = (t & 7) * ts, z0 = (t >> 3) * ts;
        // A cell needs the vertices to its right and below, so the last vertex row and column
        // start no cell.
        const int xe = std::min(x0 + ts, n - 1), ze = std::min(z0 + ts, n - 1);
        const int cw = xe - x0, ch = ze - z0;
        partial.assign(size_t(cw * ch), 0);
        counts.assign(size_t(cw * ch), 0);
        int histogram[256] = {};
        for (int z = z0; z < ze; z++)
            for (int x = x0; x < xe; x++) {
                const uint8_t* v = f->texture + z * n + x;
                const int c[4] = {layerOf(v[0]), layerOf(v[1]), layerOf(v[n]), layerOf(v[n + 1])};
                unsigned present = 0;
                for (int k : c)
                    if (k >= 0) present |= 1u << k;
                const bool whole = c[0] >= 0 && c[0] == c[1] && c[0] == c[2] && c[0] == c[3];
                const unsigned p = whole ? 0 : present;
                partial[size_t((z - z0) * cw + (x - x0))] = uint8_t(p);
                if (p) histogram[p]++;
            }
        // The base set: every partial layer of a blend cell counts once less than it has layers in the set.
        int best = -1;
        // Tries every set of textured layers. A set is valid if each blend cell has at least one
        // of its layers in it. With ten cells of mask 011 and four of 110, both 010 and 101 cost
        // nothing, and 010 wins because the lower set is tried first. If no set is valid, best
        // stays -1 and every layer gets role 2.
        long bestCost = 0;
        for (unsigned k = 1; k < 256; k++) {
            if (k & ~textured) continue;
            long cost = 0;
            bool ok = true;
            for (unsigned m = 1; m < 256 && ok; m++) {
                if (!histogram[m]) continue;
                const int c = std::popcount(m & k);
                if (c == 0)
                    ok = false;
                else
                    cost += long(histogram[m]) * (c - 1);
            }
            if (ok && (best < 0 || cost < bestCost)) {
                best = int(k);
                bestCost = cost;
            }
        }
        // From here on counts holds, for each blend cell, how many base layers still have to be
        // placed.
        for (size_t i = 0; i < partial.size(); i++)
            counts[i] = best < 0 ? 0 : uint8_t(std::popcount(unsigned(partial[i]) & unsigned(best)));

        for (int l = 0; l < D3FL_LAYERS; l++) {
            D3FloorLayerEntry& e = tile.layers[l];
            releaseMesh(e.fullMesh);
            releaseMesh(e.blendMesh);
            m_free(e.blendAttributes);
            m_free(e.fullVertices);
            m_free(e.blendVertices);
            m_free(e.fullTriangles);
            m_free(e.blendTriangles);
            std::memset(&e, 0, sizeof e);
            e.role = (best >= 0 && (best >> l) & 1) ? 1 : 2;
            std::vector<uint32_t> fullV, blendV, attributes;
            std::vector<uint16_t> fullT, blendT;
            const int side = ts + 1;
            // One half maps the vertices of the full mesh, the other those of the blend mesh, with
            // -1 for a vertex not yet added. Cells that share a corner thus share its vertex.
            local.assign(size_t(side * side * 2), -1);
            bool second = false;
            auto add = [&](std::vector<uint32_t>& list, int which, int x, int z, uint32_t alpha) -> uint16_t {
                int32_t& slot = local[size_t(which * side * side + (z - z0) * side + (x - x0))];
                if (slot < 0) {
                    slot = int32_t(list.size());
                    list.push_back(uint32_t(z * n + x) | alpha << 24);
                }
                return uint16_t(slot);
            };
            for (int z = z0; z < ze; z++)
                for (int x = x0; x < xe; x++) {
                    // The last four rows and columns get no cells, so the drawn floor ends at
                    // vertex n - 4; d3fl_ViewDistance uses the same extent.
                    if (x >= n - 4 || z >= n - 4) continue;
                    const uint8_t* v = f->texture + z * n + x;
                    const int c[4] = {layerOf(v[0]), layerOf(v[1]), layerOf(v[n]), layerOf(v[n + 1])};
                    const int hits = (c[0] == l) + (c[1] == l) + (c[2] == l) + (c[3] == l);
                    if (hits == 0) continue;
                    const bool full = hits == 4;
                    std::vector<uint32_t>& list = full ? fullV : blendV;
                    const int which = full ? 0 : 1;
                    // In a blend cell a corner is opaque only for its own layer. The alpha
                    // therefore depends on the vertex and not on the cell, which is what allows
                    // the shared slot. The weights of the layers add up to one at a corner that
                    // names a layer.
                    auto alpha = [&](int k) { return full || c[k] == l ? 255u : 0u; };
                    const uint16_t tl = add(list, which, x, z, alpha(0)), tr = add(list, which, x + 1, z, alpha(1)),
                                   bl = add(list, which, x, z + 1, alpha(2)),
                                   br = add(list, which, x + 1, z + 1, alpha(3));
                    std::vector<uint16_t>& tris = full ? fullT : blendT;
                    // The split flag picks the diagonal: top right to bottom left when set, top
                    // left to bottom right otherwise. Every layer of a cell must use the same one,
                    // or their blended surfaces wouldn't coincide.
                    if (f->detail[0][z * n + x] & D3FL_SPLIT)
                        tris.insert(tris.end(), {tl, tr, bl, bl, tr, br});
                    else
                        tris.insert(tris.end(), {bl, tl, br, br, tl, tr});
                    if (!full) {
                        uint32_t a = 0;
                        uint8_t& count = counts[size_t((z - z0) * cw + (x - x0))];
                        // Exactly one base layer of a cell may replace the picture; the others
                        // must add to it. If layers 1 and 4 are both base, layer 1 finds a count
                        // of 2 and moves to subset 1, then layer 4 finds 1 and stays in subset 0.
                        if (e.role == 1 && count > 1) {
                            count--;
                            a = 1;
                            second = true;
                        }
                        // One entry for each of the cell's two triangles, in the order they were
                        // added.
                        attributes.push_back(a);
                        attributes.push_back(a);
                    }
                }
            e.fullVertexCount = int32_t(fullV.size());
            e.blendVertexCount = int32_t(blendV.size());
            e.fullTriangleCount = int32_t(fullT.size() / 3);
            e.blendTriangleCount = int32_t(blendT.size() / 3);
            e.secondSubset = second ? 1 : 0;
            e.fullVertices = keep(fullV, "d3fl:UniqueVertexIndices");
            e.blendVertices = keep(blendV, "d3fl:BlendVertexIndices");
            e.fullTriangles = keep(fullT, "d3fl:UniqueIndices");
            e.blendTriangles = keep(blendT, "d3fl:BlendIndices");
            if (second) e.blendAttributes = keep(attributes, "d3fl:BlendAttributes");
        }
    }
}

// Recreates the device objects from the lists kept in memory, then lights and fills them.
// d3fl_ReleaseBuffers is the counterpart that drops the device objects and keeps those lists.
void d3fl_RestoreBuffers(D3Floor* f)
{
    if (!f || f->size <= 0) return;
    for (D3FloorTile& t : f->tiles) {
        // Only a missing water buffer is created, and its contents aren't written here.
        if (d3d_Device && t.hasWater && !t.waterVertices && t.waterVertexCount > 0)
            d3d_Device->CreateVertexBuffer(uint32_t(t.waterVertexCount) * 24, D8USAGE_DYNAMIC | D8USAGE_WRITEONLY,
                                           kFvf, D8POOL_DEFAULT, &t.waterVertices);
        for (D3FloorLayerEntry& e : t.layers) {
            releaseMesh(e.fullMesh);
            releaseMesh(e.blendMesh);
            e.fullMesh = makeMesh(e.fullTriangleCount, e.fullVertexCount, e.fullTriangles, nullptr);
            e.blendMesh = makeMesh(e.blendTriangleCount, e.blendVertexCount, e.blendTriangles, e.blendAttributes);
        }
    }
    d3fl_BuildTiles(f);
}

// Default-pool and dynamic buffers must be gone before a device reset can succeed.
void d3fl_ReleaseBuffers(D3Floor* f)
{
    if (!f) return;
    for (D3FloorTile& t : f->tiles) {
        if (t.waterVertices) t.waterVertices->Release();
        t.waterVertices = nullptr;
        for (D3FloorLayerEntry& e : t.layers) {
            releaseMesh(e.fullMesh);
            releaseMesh(e.blendMesh);
        }
    }
}

void d3fl_BuildTiles(D3Floor* f)
{
    if (!f || f->size <= 0 || !f->heights || !f->light || !f->uvs || (f->flags & D3FL_SUSPENDED)) return;
    // The lighting has to come first, because fillMesh bakes it into the vertex colours.
    lightFloor(f);
    for (D3FloorTile& t : f->tiles)
        for (D3FloorLayerEntry& e : t.layers) {
            fillMesh(f, e.fullMesh, e.fullVertices, e.fullVertexCount);
            fillMesh(f, e.blendMesh, e.blendVertices, e.blendVertexCount);
        }
}

void d3fl_TileBoxToView(const D3Floor* f, int tile, int column, int row, D3Vector* corners)
{
    if (!f || !corners || tile < 0 || tile >= D3FL_TILES) return;
    const D3FloorTile& t = f->tiles[tile];
    const float xs[2] = {float(column * f->tileSize), float((column + 1) * f->tileSize)};
    const float zs[2] = {float(row * f->tileSize), float((row + 1) * f->tileSize)};
    const float hs[2] = {float(t.minHeight), float(t.maxHeight)};
    // Bit 0 of i picks the x side, bit 1 the z side and bit 2 the height, so corner 5 is far x,
    // near z, maximum height. The axes are already rotated, so a corner costs only a weighted sum.
    for (int i = 0; i < 8; i++) {
        const float x = xs[i & 1], z = zs[(i >> 1) & 1], h = hs[i >> 2];
        corners[i] = {view.origin.x + x * view.x.x + z * view.z.x + h * view.y.x,
                      view.origin.y + x * view.x.y + z * view.z.y + h * view.y.y,
                      view.origin.z + x * view.x.z + z * view.z.z + h * view.y.z};
    }
}

// Sets drawStep for the drawing and picking that follow, and returns the number of visible tiles.
// It must run again after the camera moves.
int d3fl_CullTiles(D3Floor* f)
{
    const D3SceneObject* cam = d3_ActiveCamera;
    if (!f || f->size <= 0 || !cam) return 0;
    toView(cam, f->origin, &view.origin);
    d3_RotateVector(&f->xAxis, &cam->matrix, &view.x);
    d3_RotateVector(&f->zAxis, &cam->matrix, &view.z);
    d3_RotateVector(&f->yAxis, &cam->matrix, &view.y);
    int visible = 0;
    for (int i = 0; i < D3FL_TILES; i++) {
        D3FloorTile& t = f->tiles[i];
        D3Vector c[8];
        d3fl_TileBoxToView(f, i, i & 7, i >> 3, c);
        float nearest = 0.0f, farthest = 0.0f;
        t.outcode = d3_ClassifyBox(c, &nearest, &farthest);
        if (t.outcode & D3O_CULLED) {
            // A culled tile keeps its earlier centre, distance and depths, so check drawStep
            // before relying on them.
            t.drawStep = 0;
            continue;
        }
        t.drawStep = 1;
        D3Vector m = {0.0f, 0.0f, 0.0f};
        for (const D3Vector& p : c) {
            m.x += p.x / 8.0f;
            m.y += p.y / 8.0f;
            m.z += p.z / 8.0f;
        }
        t.centre = m;
        // Measured from the camera to the middle of the box; d3fl_ChooseTileStep works from this
        // value.
        t.distance = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        t.depth[0] = nearest;
        t.depth[1] = farthest;
        visible++;
    }
    return visible;
}

void d3fl_SetFloorWorld(const D3Floor* f)
{
    const D3SceneObject* cam = d3_ActiveCamera;
    if (!f || !cam || !d3d_Device) return;
    const D3Vector c = cameraPoint(cam);
    D3Matrix t, r = cam->matrix, w;
    d3_MatrixIdentity(&t);
    t.m[3][0] = f->origin.x - c.x;
    t.m[3][1] = f->origin.y - c.y;
    t.m[3][2] = f->origin.z - c.z;
    // The camera's offset is already in the translation above, so a translation left in its matrix
    // would be counted twice.
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    d3_MatrixMultiply(&t, &r, &w);
    D8Matrix m;
    std::memcpy(&m, &w, sizeof m);
    d3d_Device->SetTransform(D8TS_WORLD, &m);
}

// Draws in three passes: whole cells opaque, then one base layer for each blend cell replacing
// what is there, then the remaining layers added on top. Halfway between two corners of different
// layers, the first contributes 0.5 and the second adds its 0.5.
void d3fl_Draw(D3Floor* f)
{
    if (!f || f->size <= 0 || !d3d_Device || !d3_ActiveCamera) return;
    D8Device* dev = d3d_Device;
    d3fl_SetFloorWorld(f);
    // Starts from the opaque baseline through the cache. The direct state changes below bypass it,
    // which is why they are undone at the end.
    d3d_SetMaterialStates(255, 0, 0, 0, 0);
    // With lighting off the device takes colour and alpha straight from the vertices, where
    // fillMesh put them.
    dev->SetRenderState(D8RS_Lighting, 0);
    auto bind = [&](int l) { dev->SetTexture(0, f->layerTextures[l]->texture); };
    for (int l = 0; l < D3FL_LAYERS; l++) {
        if (!f->layerTextures[l]) continue;
        bind(l);
        for (D3FloorTile& t : f->tiles)
            if (t.drawStep != 0 && t.layers[l].fullMesh) t.layers[l].fullMesh->DrawSubset(0);
    }
    dev->SetRenderState(D8RS_AlphaBlend, 1);
    dev->SetRenderState(D8RS_ColorVertex, 1);
    dev->SetRenderState(D8RS_SrcBlend, D8BLEND_SRCALPHA);
    // The base layer replaces what lies under a blend cell (the material states leave
    // inverse source alpha here, which would let the clear colour through).
    dev->SetRenderState(D8RS_DestBlend, D8BLEND_ZERO);
    for (int l = 0; l < D3FL_LAYERS; l++) {
        if (!f->layerTextures[l]) continue;
        bind(l);
        for (D3FloorTile& t : f->tiles)
            if (t.drawStep != 0 && t.layers[l].role == 1 && t.layers[l].blendMesh) t.layers[l].blendMesh->DrawSubset(0);
    }
    // The added layers lie on the same triangles as the base layer, so they need no depth of their
    // own.
    dev->SetRenderState(D8RS_DepthWrite, 0);
    dev->SetRenderState(D8RS_DestBlend, D8BLEND_ONE);
    for (int l = 0; l < D3FL_LAYERS; l++) {
        if (!f->layerTextures[l]) continue;
        bind(l);
        for (D3FloorTile& t : f->tiles) {
            D3FloorLayerEntry& e = t.layers[l];
            if (t.drawStep == 0 || !e.blendMesh) continue;
            if (e.role == 2) e.blendMesh->DrawSubset(0);
            if (e.secondSubset) e.blendMesh->DrawSubset(1);
        }
    }
    // Blending must be off and depth writes on again here, because the state cache still records
    // an opaque material and wouldn't send them.
    dev->SetRenderState(D8RS_AlphaBlend, 0);
    dev->SetRenderState(D8RS_SrcBlend, D8BLEND_ONE);
    dev->SetRenderState(D8RS_DestBlend, D8BLEND_ZERO);
    dev->SetRenderState(D8RS_ColorVertex, 0);
    dev->SetRenderState(D8RS_DepthWrite, 1);
}

// Finds the floor vertex nearest the screen point, favouring those close to the camera. Returns x
// in the low 16 bits and z above them, or -1 for none; world is written only on a hit.
int d3fl_PickPoint(D3Floor* f, float sx, float sy, float radius, D3Vector* world)
{
    const D3SceneObject* cam = d3_ActiveCamera;
    if (!f || f->size <= 0 || !cam || radius <= 0.0f) return -1;
    const D3View& v = d3_View;
    const int n = f->size, ts = f->tileSize;
    float bestScore = 1.0f;
    int best = -1;
    D3Vector bestPoint = {0.0f, 0.0f, 0.0f};
    const float farDepth = d3_FrameFarDepth > 0.0f ? d3_FrameFarDepth : 1.0f;
    for (int i = 0; i < D3FL_TILES; i++) {
        const D3FloorTile& t = f->tiles[i];
        // Only tiles that the last culling found visible can be picked; 255 marks one not culled
        // since its reset.
        if (t.drawStep == 0 || t.drawStep == 255) continue;
        const int x0 = (i & 7) * ts, z0 = (i >> 3) * ts;
        for (int z = z0; z <= std::min(z0 + ts, n - 1); z++)
            for (int x = x0; x <= std::min(x0 + ts, n - 1); x++) {
                const float h = float(f->heights[z * n + x]);
                const D3Vector p = {f->origin.x + float(x) * f->xAxis.x + h * f->yAxis.x,
                                    f->origin.y + h * f->yAxis.y,
                                    f->origin.z + float(z) * f->zAxis.z + h * f->yAxis.z};
                D3Vector c;
                toView(cam, p, &c);
                if (c.z <= v.nearZ || c.z <= 0.0f) continue;
                // Projected depth, 0 at the near plane and 1 at the far one: near 1, far 101 and z
                // = 2 give 1.01 x 0.5 = 0.505.
                const float depth = v.farZ > v.nearZ ? (v.farZ / (v.farZ - v.nearZ)) * (1.0f - v.nearZ / c.z) : 0.0f;
                if (depth < 0.0f || depth >= 1.0f) continue;
                const float px = v.centreX + v.distance * c.x / c.z;
                const float py = v.centreY - v.distance * v.aspect * c.y / c.z;
                if (px < float(v.left) || px >= float(v.right) || py < float(v.top) || py >= float(v.bottom)) continue;
                const float d = std::hypot(px - sx, py - sy);
                if (d > radius) continue;
                // With radius 10 and far depth 100, a vertex 5 pixels off at z = 20 scores 0.1 and
                // beats one 2 pixels off at z = 60, which scores 0.12.
                const float score = (d / radius) * (c.z / farDepth);
                if (score < bestScore) {
                    bestScore = score;
                    best = x | z << 16;
                    bestPoint = p;
                }
            }
    }
    if (best >= 0 && world) *world = bestPoint;
    return best;
}

// Returns the view depth of the floor's deepest corner, ignoring the terrain's heights. Missing
// input gives the largest float, so a caller taking a minimum isn't limited by it.
float d3fl_ViewDistance(D3Floor* f, const D3Vector* cameraPosition, const D3Matrix* cameraMatrix)
{
    if (!f || f->size <= 0 || !cameraPosition || !cameraMatrix) return 3.4028235e38f;
    const float span = float(f->size - 4);
    float deepest = -3.4028235e38f;
    for (int i = 0; i < 4; i++) {
        const float a = (i & 1) ? span : 0.0f, b = (i & 2) ? span : 0.0f;
        const D3Vector p = {f->origin.x + a * f->xAxis.x + b * f->zAxis.x - cameraPosition->x,
                            f->origin.y + a * f->xAxis.y + b * f->zAxis.y - cameraPosition->y,
                            f->origin.z + a * f->xAxis.z + b * f->zAxis.z - cameraPosition->z};
        D3Vector c;
        d3_RotateVector(&p, cameraMatrix, &c);
        if (c.z > deepest) deepest = c.z;
    }
    // If all four corners lie behind the camera, this is the distance of the one least far behind.
    return std::fabs(deepest);
}

// Picks a step of 1, 2 or 4 by distance, unless the floor's flags force one. It doesn't store the
// result in stepState, so the caller has to do that for the delay below to work.
int d3fl_ChooseTileStep(D3Floor* f, int tile, int detail)
{
    if (!f || tile < 0 || tile >= D3FL_TILES) return 0;
    const int forced = (f->flags & D3FL_FORCEDSTEP) >> 2;
    if (forced) return forced;
    if (!f->detail[0]) return 0;
    D3FloorTile& t = f->tiles[tile];
    const float cell = f->xAxis.x != 0.0f ? f->xAxis.x : 1.0f;
    // Distances are in cells. Less detail raises the offset and so moves the coarser steps further
    // out: detail 40 adds 0 and detail 20 adds 8 cells.
    const float d = t.distance / cell, c = float(40 - detail) * 0.4f;
    int step = 1;
    if (d > c + f->lodDistance[1] + t.stepBias)
        step = 4;
    else if (d > c + f->lodDistance[0] + t.stepBias)
        step = 2;
    // A changed step must be asked for nine times in a row: eight calls return the old step and
    // the ninth switches. A call that agrees with the current step restarts the count, which stops
    // tiles flickering at a threshold.
    if (t.stepState != 0 && t.stepState != 255 && t.stepState != step) {
        t.pendingStep = uint8_t(step);
        t.stepHold++;
        if (t.stepHold <= 8) return t.stepState;
    }
    t.stepHold = 0;
    return step;
}

void d3fl_Suspend(D3Floor* f) { (void)f; }

void d3fl_Resume(D3Floor* f) { (void)f; }
