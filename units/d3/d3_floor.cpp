// Floors: loading the height, water and texture-information maps, the derived
// detail maps, the eight layers, the height and region lookups.
#include "units/d3/d3_floor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/bmp.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/vfs.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"

uint8_t d3fl_DetailOption;
uint8_t d3fl_StartOption;
VfsDir* d3fl_SceneDir;

namespace {

// A side must be a power of two, because lookups wrap with & (n - 1), and at least 8, because the
// floor is cut into 8 tiles a side. 96 lies in the range but fails: 96 & 95 is 64.
bool validSize(int n) { return n >= 8 && n <= 256 && (n & (n - 1)) == 0; }

void refuse(const char* what, const char* name)
{
    char line[192];
    std::snprintf(line, sizeof line, "d3fl_Load: %s of floor \"%.64s\" refused", what, name);
    err_LogLine(__FILE__, __LINE__, line, ERR_CH_D3);
}

void copyName(char* out, const char* in)
{
    // The buffer is cleared first, so the text ends in a zero even when the name is cut at 63
    // characters, and a null name gives an empty one. The source must not be the destination
    // itself: it would be wiped before the copy.
    std::memset(out, 0, D3FL_NAME);
    if (in) std::memcpy(out, in, strnlen(in, D3FL_NAME - 1));
}

// "boden/<name><suffix>.bmp" below the scene folder.
void mapPath(char* out, size_t size, const char* name, const char* suffix)
{
    char prefix[VFS_NAME_MAX * 2] = "";
    if (d3fl_SceneDir) vfs_DirPath(d3fl_SceneDir, vfs_Root(), prefix, sizeof prefix);
    std::snprintf(out, size, "%sboden/%s%s.bmp", prefix, name, suffix);
}

// An 8-bit map of n x n pixels (n 0: any valid square size, given back in n). Null when the
// file is missing, broken or of another size.
uint8_t* readMap(const char* name, const char* suffix, int* n, const char* tag, const char* what)
{
    char path[VFS_NAME_MAX * 2 + 96];
    mapPath(path, sizeof path, name, suffix);
    int w = 0, h = 0, bpp = 0;
    if (!bmp_GetInfo(path, &w, &h, &bpp)) {
        refuse(what, name);
        return nullptr;
    }
    // A nonzero *n demands exactly that side, which keeps the water and texture maps in step with
    // the heights. *n is written only after the pixels are loaded, so a refused map leaves the
    // caller's size intact.
    if (w != h || (*n ? w != *n : !validSize(w))) {
        refuse(what, name);
        return nullptr;
    }
    auto* map = static_cast<uint8_t*>(m_alloc_debug(size_t(w) * size_t(w), tag));
    if (!map) return nullptr;
    if (!bmp_Load(path, map, nullptr, BMP_PIXELS)) {
        m_free(map);
        refuse(what, name);
        return nullptr;
    }
    *n = w;
    return map;
}

uint8_t* copyMap(const uint8_t* from, int n, const char* tag)
{
    auto* map = static_cast<uint8_t*>(m_alloc_debug(size_t(n) * size_t(n), tag));
    if (map) std::memcpy(map, from, size_t(n) * size_t(n));
    return map;
}

// Coordinates wrap at the floor's edges: with 64 columns, x = 64 reads column 0.
inline int H(const D3Floor* f, int x, int z) { return f->heights[(z & f->coordMask) * f->size + (x & f->coordMask)]; }

// Split bit of a cell of step s from its four corner heights.
uint8_t splitBit(const D3Floor* f, int x, int z, int s)
{
    // With a = 10, d = 12, b = 30 and c = 5 the differences are 2 and 25, so the bit is set; a tie
    // sets it too. d3fl_GetHeight reads a set bit as an edge from b to c and a clear one as an
    // edge from a to d.
    const int a = H(f, x, z), d = H(f, x + s, z + s), b = H(f, x + s, z), c = H(f, x, z + s);
    return std::abs(a - d) <= std::abs(b - c) ? D3FL_SPLIT : 0;
}

void detailMaps(D3Floor* f)
{
    const int n = f->size;
    for (int k = 0; k < 3; k++) {
        // For 64 columns the three maps have sides of 64, 32 and 16. Whole bytes are written,
        // which drops what the water and layer passes changed in map 0, so those passes have to
        // run after this one.
        const int s = 1 << k, m = n / s;
        uint8_t* map = f->detail[k];
        if (!map) continue;
        for (int z = 0; z < m; z++)
            for (int x = 0; x < m; x++)
                map[z * m + x] = uint8_t(splitBit(f, x * s, z * s, s) |
                                         (d3fl_IsUniformBlock(f, x * s, z * s, s) ? D3FL_UNIFORM : 0));
    }
}

void tileHeights(D3Floor* f)
{
    const int n = f->size, ts = f->tileSize;
    for (int t = 0; t < D3FL_TILES; t++) {
        D3FloorTile& tile = f->tiles[t];
        // Tile 13 with 8 cells a side is column 5, row 1, so it starts at x 40, z 8. The loops
        // include the far edge, shared with the next tile; the last tiles wrap round to row or
        // column 0.
        const int x0 = (t & 7) * ts, z0 = (t >> 3) * ts;
        int lo = 255, hi = 0;
        for (int z = z0; z <= z0 + ts; z++)
            for (int x = x0; x <= x0 + ts; x++) {
                const int i = (z & (n - 1)) * n + (x & (n - 1));
                const int h = f->heights[i];
                if (h < lo) lo = h;
                if (h > hi) hi = h;
                if (f->water && f->water[i]) {
                    if (f->water[i] < lo) lo = f->water[i];
                    if (f->water[i] > hi) hi = f->water[i];
                }
            }
        tile.minHeight = uint8_t(lo);
        tile.maxHeight = uint8_t(hi);
        tile.stepState = 255;
    }
}

// Cells whose diagonal corners differ in layer are split between them.
void boundaryDiagonals(D3Floor* f)
{
    // The last row and column are left out because t[n + 1] would run past them. When a and d
    // agree and so do b and c, the bit keeps the value the height and water passes gave it.
    const int n = f->size;
    uint8_t* d = f->detail[0];
    for (int z = 0; z < n - 1; z++)
        for (int x = 0; x < n - 1; x++) {
            const uint8_t* t = f->texture + z * n + x;
            if (t[0] != t[n + 1])
                d[z * n + x] |= D3FL_SPLIT;
            else if (t[1] != t[n])
                d[z * n + x] &= uint8_t(~D3FL_SPLIT);
        }
}

void textureCoordinates(D3Floor* f)
{
    const int n = f->size, ts = f->tileSize;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            // Vertices on the rim of a tile get no jitter. Inside, at repeat 0.25 and jitter 0.05,
            // x = 5 gives u = 1.25, moved by up to 0.05 for a random value of 0 to 1.
            const bool edge = x % ts == 0 || x % ts == ts - 1 || z % ts == 0 || z % ts == ts - 1;
            float ju = 0.0f, jv = 0.0f;
            if (!edge) {
                ju = (2.0f * rnd_Float() - 1.0f) * f->jitter;
                jv = (2.0f * rnd_Float() - 1.0f) * f->jitter;
            }
            f->uvs[(z * n + x) * 2] = float(x) * f->repeat + ju;
            f->uvs[(z * n + x) * 2 + 1] = float(z) * f->repeat + jv;
        }
}

}  // namespace

void d3_SetDetailOption(uint8_t detail) { d3fl_DetailOption = detail; }

D3Floor* d3fl_Load(const D3FloorDesc* desc)
{
    // Heights come first because they fix the size the other maps must match. Heights and texture
    // are required; a floor without a water map goes on loading.
    if (!desc) return nullptr;
    auto* f = static_cast<D3Floor*>(m_alloc_debug(sizeof(D3Floor), "d3_fl:Floor"));
    if (!f) return nullptr;
    copyName(f->name, desc->name);
    copyName(f->textureName, desc->textureName);
    f->detailLevel = uint8_t(d3fl_DetailOption & 0x0f);
    f->waterLayer = 255;

    // Each embedded map is used on its own: when one of them is missing, that one is read from its
    // file. An embedded height map of an invalid size is not replaced by the file; the floor is
    // refused.
    const bool embedded = desc->size > 0;
    int n = 0;
    if (embedded && desc->heights) {
        if (validSize(desc->size)) {
            n = desc->size;
            f->heights = copyMap(desc->heights, n, "d3_fl:Height");
        } else {
            refuse("size", f->name);
        }
    } else {
        f->heights = readMap(f->name, "", &n, "d3_fl:Height", "height map");
    }
    if (!f->heights) {
        // The records' texture references came with the description: they go with the floor.
        for (int i = 0; desc->regions && i < desc->regionCount; i++) ts_ReleaseTexture(desc->regions[i].texture);
        d3fl_Free(f);
        return nullptr;
    }
    f->size = n;
    f->tileSize = n / 8;
    f->indexMask = n * n - 1;
    f->coordMask = n - 1;

    if (desc->regionCount > 0 && desc->regions) {
        if (embedded && desc->water)
            f->water = copyMap(desc->water, n, "d3_fl:Water(height)");
        else
            f->water = readMap(f->name, "_w", &n, "d3_fl:Water(height)", "water map");
        // Region numbers end at 253, since PrepareFloorWater uses 254 and 255 as marks, so 254
        // records are the most that can be addressed.
        const int count = desc->regionCount < 254 ? desc->regionCount : 254;
        f->regions = static_cast<D3FloorWaterRegion*>(
            m_alloc_debug(sizeof(D3FloorWaterRegion) * size_t(count), "d3_fl:Water(Regions)"));
        if (f->regions) {
            std::memcpy(f->regions, desc->regions, sizeof(D3FloorWaterRegion) * size_t(count));
            f->regionCount = uint8_t(count);
        }
        // Records past the numbered ones give their texture references back.
        for (int i = count; i < desc->regionCount; i++) ts_ReleaseTexture(desc->regions[i].texture);
    }

    if (embedded && desc->texture)
        f->texture = copyMap(desc->texture, n, "d3_fl:Texture");
    else
        f->texture = readMap(f->textureName, "", &n, "d3_fl:Texture", "texture map");
    if (!f->texture) {
        d3fl_Free(f);
        return nullptr;
    }

    const float cell = desc->cellSize, scale = desc->heightScale;
    // The grid is centred on x and z, rows run towards negative z, and height 64 lies at y 0. With
    // 64 cells of size 2 the origin has x = -64 and z = 64.
    f->origin = {-float(n) * cell / 2.0f, -64.0f * scale, float(n) * cell / 2.0f};
    f->xAxis = {cell, 0.0f, 0.0f};
    f->zAxis = {0.0f, 0.0f, -cell};
    f->yAxis = {0.0f, scale, 0.0f};
    f->lodDistance[0] = 20.0f;
    f->lodDistance[1] = 40.0f;
    f->flags &= uint8_t(~0x1e);

    // Slot -1 takes the first free slot, so gaps close up: names in entries 0 and 2 land in layers
    // 0 and 1. A texture that fails to load leaves its slot free for the next name.
    for (int i = 0; i < D3FL_LAYERS; i++)
        if (desc->layerNames[i][0]) {
            char name[D3FL_NAME];
            copyName(name, desc->layerNames[i]);
            d3fl_LoadLayerTexture(f, name, -1);
        }

    uint8_t lowest = 255;
    for (int i = 0; i < n * n; i++)
        if (f->texture[i] < lowest) lowest = f->texture[i];
    // The lowest layer number becomes 0: 3, 4 and 6 turn into 0, 1 and 3. This has to precede
    // d3fl_AllocMaps, which derives the water from these numbers.
    for (int i = 0; i < n * n; i++) f->texture[i] = uint8_t(f->texture[i] - lowest);

    d3fl_AllocMaps(f);
    return f;
}

// Also takes floors that d3fl_Load gave up half way. The tiles lie inside the floor's own block,
// so their lists and buffers must go before the last m_free.
void d3fl_Free(D3Floor* f)
{
    if (!f) return;
    d3sm_ForgetFloor(f);
    for (int i = 0; i < D3FL_LAYERS; i++) {
        ts_ReleaseTexture(f->layerTextures[i]);
        f->layerTextures[i] = nullptr;
    }
    d3fl_ReleaseBuffers(f);
    for (D3FloorTile& t : f->tiles) {
        d3fl_FreeTileLists(&t);
        d3fl_FreeTileWater(&t);
    }
    m_free(f->heights);
    m_free(f->texture);
    m_free(f->water);
    m_free(f->light);
    m_free(f->uvs);
    d3fl_FreeRegions(f);
    for (uint8_t*& d : f->detail) {
        m_free(d);
        d = nullptr;
    }
    m_free(f);
}

void d3fl_Exit() {}

void d3fl_AllocMaps(D3Floor* f)
{
    if (!f || f->size <= 0) return;
    const size_t n = size_t(f->size);
    f->waterLayer = 255;
    const char* tags[3] = {"d3_fl:Divide0", "d3_fl:Divide1", "d3_fl:Divide2"};
    for (int k = 0; k < 3; k++) {
        m_free(f->detail[k]);
        f->detail[k] = static_cast<uint8_t*>(m_alloc_debug((n >> k) * (n >> k), tags[k]));
    }
    m_free(f->light);
    f->light = static_cast<uint8_t*>(m_alloc_debug(n * n, "d3_fl:Light"));
    if (!f->uvs) f->uvs = static_cast<float*>(m_alloc_debug(n * n * 2 * sizeof(float), "d3fl:TexUVs"));
    d3fl_ReleaseBuffers(f);
    for (D3FloorTile& t : f->tiles) {
        d3fl_FreeTileLists(&t);
        d3fl_FreeTileWater(&t);
        // The lists and water are freed first: clearing the tile wipes the pointers to them.
        std::memset(&t, 0, sizeof t);
        d3fl_ResetTile(&t);
    }
    d3fl_Update(f);
    f->flags |= D3FL_CHANGED;
}

void d3fl_Update(D3Floor* f)
{
    if (!f || f->size <= 0 || !f->heights || !f->texture || !f->detail[0] || !f->detail[1] || !f->detail[2] ||
        !f->uvs)
        return;
    // The order matters. detailMaps rewrites the bytes that later steps adjust, PrepareFloorWater
    // settles the water heights that tileHeights measures, and boundaryDiagonals follows the water
    // pass, so layer borders have the last word on the diagonals.
    detailMaps(f);
    PrepareFloorWater(f);
    tileHeights(f);
    f->jitter = 0.05f;
    f->repeat = 0.25f;
    textureCoordinates(f);
    boundaryDiagonals(f);
    d3fl_BuildBlends(f);
    d3fl_RestoreBuffers(f);
    f->flags |= D3FL_CHANGED;
}

// Returns the slot filled, or -1. The slot's old name and texture are dropped before the new one
// is tried, so a failed load leaves the slot empty instead of restoring the old layer.
int d3fl_LoadLayerTexture(D3Floor* f, const char* name, int layer)
{
    if (!f || !name || layer < -1 || layer >= D3FL_LAYERS) return -1;
    if (layer == -1) {
        for (int i = 0; i < D3FL_LAYERS && layer < 0; i++)
            if (!f->layerNames[i][0]) layer = i;
        if (layer < 0) return -1;
    }
    char wanted[D3FL_NAME];
    copyName(wanted, name);   // the caller's text may be the layer's own name
    std::memset(f->layerNames[layer], 0, D3FL_NAME);
    ts_ReleaseTexture(f->layerTextures[layer]);
    f->layerTextures[layer] = nullptr;
    char high[D3FL_NAME + 8];
    std::snprintf(high, sizeof high, "%s_high", wanted);
    if (!ts_MakePath(high)) return -1;
    D3TextureEntry* t = ts_LoadTexture(high, 0xff, 0, 0);
    if (!t) return -1;
    ts_EnsureTexture(t);
    copyName(f->layerNames[layer], wanted);
    f->layerTextures[layer] = t;
    return layer;
}

int d3fl_SetLayer(D3Floor* f, const char* name, int layer)
{
    // Unlike d3fl_LoadLayerTexture, this does not accept -1 for the first free slot.
    if (!f || layer < 0 || layer >= D3FL_LAYERS) return -1;
    const int r = d3fl_LoadLayerTexture(f, name, layer);
    if (r >= 0) d3fl_InvalidateTiles(f);
    return r;
}

void d3fl_ReloadLayers(D3Floor* f)
{
    if (!f) return;
    d3fl_InvalidateTiles(f);
    for (int i = 0; i < D3FL_LAYERS; i++) {
        char name[D3FL_NAME];
        copyName(name, f->layerNames[i]);
        if (name[0]) d3fl_LoadLayerTexture(f, name, i);
    }
}

void d3fl_RefreshLayers(D3Floor* f)
{
    if (!f) return;
    // Unlike d3fl_ReloadLayers, this passes empty names on too, so a slot without a name also has
    // its texture released.
    d3fl_InvalidateTiles(f);
    for (int i = 0; i < D3FL_LAYERS; i++) {
        char name[D3FL_NAME];
        copyName(name, f->layerNames[i]);
        d3fl_LoadLayerTexture(f, name, i);
    }
}

void d3fl_InvalidateTiles(D3Floor* f)
{
    if (!f) return;
    f->flags |= D3FL_CHANGED;
    for (D3FloorTile& t : f->tiles) t.stepState = 255;
}

void d3fl_SetDetail(D3Floor* f, int detail, int rebuild)
{
    // The high four bits are kept: level 0x23 with detail 5 becomes 0x25. Equal low bits return
    // early, even when a rebuild is asked for.
    if (!f || (f->detailLevel & 0x0f) == (detail & 0x0f)) return;
    f->detailLevel = uint8_t((f->detailLevel & 0xf0) | (detail & 0x0f));
    if (rebuild) d3fl_BuildTiles(f);
}

bool d3fl_GetHeight(const D3Floor* f, const D3Vector* p, int tileDetail, int* column, int* row, float* height)
{
    if (!f || !p || f->size <= 0 || !f->heights) return false;
    const int n = f->size;
    // The point is turned into grid units. With origin z 64 and a row step of -2, a point at z 54
    // gives fz = -10 / -2 = 5.
    float fx = p->x - f->origin.x, fz = p->z - f->origin.z;
    if (f->xAxis.x != 0.0f) fx /= f->xAxis.x;
    if (f->zAxis.z != 0.0f) fz /= f->zAxis.z;
    // Column and row name the nearest vertex. The cast cuts towards zero, so a point less than 1.5
    // cells before the first vertex still counts as 0. Off the grid the outputs stay untouched.
    const int c = int(fx + 0.5f), r = int(fz + 0.5f);
    if (c < 0 || c > n - 1 || r < 0 || r > n - 1) return false;
    if (column) *column = c;
    if (row) *row = r;
    if (!height) return true;
    int s = 1;
    if (tileDetail) {
        const int ts = f->tileSize > 0 ? f->tileSize : 1;
        // Any step but 2 or 4, such as 255 after a reset, means full detail.
        const uint8_t step = f->tiles[(c / ts) + 8 * (r / ts)].drawStep;
        if (step == 2 || step == 4) s = step;
    }
    const int k = s == 1 ? 0 : s == 2 ? 1 : 2;
    // The cell under the point (not the one of the nearest vertex), kept on the grid so that
    // points before the first vertex extrapolate.
    const int cx = std::clamp(int(std::floor(fx)), 0, n - 1), cz = std::clamp(int(std::floor(fz)), 0, n - 1);
    // The corner is rounded down to the step: column 13 at step 4 starts at 12, and fx = 13.5
    // gives t = 1.5 / 4 = 0.375. The far corner wraps at the edge.
    const int x0 = cx & ~(s - 1), z0 = cz & ~(s - 1);
    const int x1 = (x0 + s) & f->coordMask, z1 = (z0 + s) & f->coordMask;
    const float t = (fx - float(x0)) / float(s), v = (fz - float(z0)) / float(s);
    const int m = n / s;
    const bool split = f->detail[k] && (f->detail[k][(z0 / s) * m + x0 / s] & D3FL_SPLIT);
    const float h00 = float(H(f, x0, z0)), h10 = float(H(f, x1, z0)), h01 = float(H(f, x0, z1)),
                h11 = float(H(f, x1, z1));
    float value;
    // Each branch interpolates on the flat triangle that holds the point. Unsplit, with t = 0.75,
    // v = 0.25, h10 = 20, h11 = 40 and h00 = 10, the value is 20 + 5 - 2.5 = 22.5.
    if (!split) {
        if (t > v)
            value = h10 + v * (h11 - h10) + (1.0f - t) * (h00 - h10);
        else
            value = h01 + (1.0f - v) * (h00 - h01) + t * (h11 - h01);
    } else {
        if (t + v > 1.0f)
            value = h11 + (1.0f - v) * (h10 - h11) + (1.0f - t) * (h01 - h11);
        else
            value = h00 + v * (h01 - h00) + t * (h10 - h00);
    }
    *height = value * f->yAxis.y + f->origin.y;
    return true;
}

int d3fl_GetRegion(const D3Floor* f, int column, int row)
{
    // Column 0 and row 0 report no region. Elsewhere the answer comes from the tile's strips, so
    // it is up to date only after PrepareFloorWater has built them.
    if (!f || f->size <= 0 || column <= 0 || row <= 0 || column >= f->size || row >= f->size) return -1;
    const int ts = f->tileSize;
    const D3FloorTile& t = f->tiles[column / ts + 8 * (row / ts)];
    if (!t.strips) return -1;
    for (const D3FloorStrip* s = t.strips; s->row != -1; s++)
        if (s->row == row && column >= s->firstColumn && column <= s->lastColumn)
            return s->region == 255 ? -1 : s->region;
    return -1;
}

void d3fl_FloodFill(uint8_t* map, int n, int column, int row, uint8_t from, uint8_t to)
{
    if (!map || n <= 0 || from == to || column < 0 || row < 0 || column >= n || row >= n) return;
    if (map[row * n + column] != from) return;
    // A cell is recoloured when it is pushed, so none is pushed twice and n * n entries suffice.
    // Without a stack the map stays as it was.
    auto* stack = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * size_t(n) * size_t(n), "!d3fl:Fill"));
    if (!stack) return;
    int top = 0;
    stack[top++] = row * n + column;
    map[row * n + column] = to;
    while (top > 0) {
        const int i = stack[--top], x = i % n, z = i / n;
        const int next[4][2] = {{x - 1, z}, {x + 1, z}, {x, z - 1}, {x, z + 1}};
        for (const auto& q : next) {
            if (q[0] < 0 || q[1] < 0 || q[0] >= n || q[1] >= n) continue;
            const int j = q[1] * n + q[0];
            if (map[j] != from) continue;
            map[j] = to;
            stack[top++] = j;
        }
    }
    m_free(stack);
}

void d3fl_FillRamp(uint8_t* bytes, int first, int last, int a, int b)
{
    if (!bytes || last < first) return;
    if (last == first) {
        bytes[first] = uint8_t(a);
        return;
    }
    // Entries 2 to 6 from 10 to 20 become 10, 13, 15, 18 and 20: halves round away from zero. A
    // single entry was handled above, as it would divide by zero here.
    for (int i = first; i <= last; i++)
        bytes[i] = uint8_t(std::lround(double(a) + double(i - first) * double(b - a) / double(last - first)));
}

bool d3fl_IsUniformBlock(const D3Floor* f, int x, int z, int s)
{
    if (!f || !f->texture || f->size <= 0) return false;
    const int m = f->coordMask, n = f->size;
    const uint8_t first = f->texture[(z & m) * n + (x & m)];
    // The far side counts too: step 2 compares 3 x 3 vertices, wrapping at the edges, with bit 7
    // included.
    for (int j = 0; j <= s; j++)
        for (int i = 0; i <= s; i++)
            if (f->texture[((z + j) & m) * n + ((x + i) & m)] != first) return false;
    return true;
}

int d3fl_MemSize(D3Floor* f, int clearTextures)
{
    if (!f) return 0;
    if (clearTextures && ts_Table.entries)
        for (uint32_t i = 0; i < ts_Table.capacity; i++) ts_Table.entries[i].flags &= uint8_t(~TS_COUNTED);
    const int n = f->size, t = f->tileSize;
    int total = int(sizeof(D3Floor));
    for (const uint8_t* map : {f->heights, f->texture, f->water, f->light})
        if (map) total += n * n;
    for (int i = 0; i < 3; i++)
        if (f->detail[i]) {
            const int side = n >> i;
            total += side * side;
        }
    for (int r = 0; f->regions && r < f->regionCount; r++)
        total += int(sizeof(D3FloorWaterRegion)) + ts_MemSize(f->regions[r].texture);
    for (const D3FloorTile& tile : f->tiles) {
        bool buffers = tile.waterVertices || tile.waterIndices;
        for (const D3FloorLayerEntry& l : tile.layers)
            if (l.fullMesh || l.blendMesh) buffers = true;
        // This is an estimate: a tile of 8 cells a side counts 32 * 20 = 640 bytes once it holds a
        // buffer.
        if (buffers) total += (t * t / 2) * 20;
    }
    return total;
}
