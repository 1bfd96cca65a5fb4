// Water of a floor: the water layer and heights, the numbered regions with
// their animated waves, the per-tile strips and their drawing.
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "platform/d3d8.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

constexpr uint32_t kFvf = D8FVF_XYZ | D8FVF_DIFFUSE | D8FVF_TEX1;
constexpr char kWaterTexture[] = "EF_WASS_06A_2T_W_AN0";

// Field order and size follow kFvf: position, colour, one texture pair. The 24 bytes are written
// out again where the buffer is created and bound, so all of these change together.
struct WaterVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(WaterVertex) == 24, "water vertices are 24 bytes");

inline int layerOf(uint8_t v) { return v & 0x7f; }

bool nameHolds(const char* name, const char* word)
{
    // Only the name is raised to upper case, so the word must be given in capitals.
    char up[D3FL_NAME];
    int i = 0;
    for (; i < D3FL_NAME - 1 && name[i]; i++) up[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    up[i] = 0;
    return std::strstr(up, word) != nullptr;
}

// Gives back the one reference a record owns. frameTexture is set without a ts_IncRef, so it is
// not released.
void releaseRecord(D3FloorWaterRegion* r) { ts_ReleaseTexture(r->texture); }

void defaultRecord(D3FloorWaterRegion* r, D3TextureEntry* t)
{
    std::memset(r, 0, sizeof *r);
    r->texture = r->frameTexture = t;
    // The texture's key carries the material bytes: 0x000200ac gives opacity 172, emissive 0 and
    // material 2. Without a texture all of them are 0. The caller counts the references.
    const uint32_t key = t ? t->key : 0;
    r->opacity = uint8_t(key & 0xff);
    r->emissive = uint8_t((key >> 8) & 0xff);
    r->material = uint8_t((key >> 16) & 0xff);
    r->spare = uint8_t(key >> 24);
    r->alphaVariation = 63.0f;
    const float speeds[4] = {0.023f, 0.02f, 0.027f, 0.03f};
    const float amplitudes[4] = {1.0f, 1.0f, 1.0f, 31.0f};
    for (int k = 0; k < 4; k++) {
        r->waveSpeed[k] = speeds[k];
        r->waveAmplitude[k] = amplitudes[k];
    }
    r->lastTick = int32_t(tb_Tick.load());
}

// New region records when the count changed: the first ones kept, new ones with the defaults.
void renumberRecords(D3Floor* f, int oldCount, int count)
{
    if (count == oldCount) return;
    D3FloorWaterRegion* fresh = nullptr;
    if (count > 0) {
        fresh = static_cast<D3FloorWaterRegion*>(
            m_alloc_debug(sizeof(D3FloorWaterRegion) * size_t(count), "d3_fl:Water(Regions)"));
        if (!fresh) return;
    }
    // From 3 records to 5, three are kept and two made; from 5 to 2, records 2 to 4 give their
    // textures back. Kept records take their references along, so the old array is freed without
    // releasing those.
    const int kept = oldCount < count ? oldCount : count;
    if (kept > 0) std::memcpy(fresh, f->regions, sizeof(D3FloorWaterRegion) * size_t(kept));
    for (int i = kept; i < oldCount; i++) releaseRecord(&f->regions[i]);
    if (count > kept) {
        // Each new record owns a reference. A texture already present needs one ts_IncRef a
        // record; a freshly loaded one brings the first reference with it, so that loop starts at
        // 1.
        D3TextureEntry* t = ts_FindTexture(kWaterTexture);
        int references = count - kept;
        if (t) {
            for (int i = 0; i < references; i++) ts_IncRef(t, 1);
        } else {
            t = ts_LoadTexture(kWaterTexture, 172, 0, 0);
            for (int i = 1; t && i < references; i++) ts_IncRef(t, 1);
        }
        ts_EnsureTexture(t);
        for (int i = kept; i < count; i++) defaultRecord(&fresh[i], t);
    }
    m_free(f->regions);
    f->regions = fresh;
    f->regionCount = uint8_t(count);
}

// Strips, tile regions and buffers of one tile with water.
void buildTileWater(D3Floor* f, int tileNumber, const uint8_t* regionMap)
{
    D3FloorTile& tile = f->tiles[tileNumber];
    const int n = f->size, ts = f->tileSize;
    const int tx = tileNumber & 7, tz = tileNumber >> 3;
    const int x0 = tx * ts, z0 = tz * ts;
    // The last tiles stop four vertices short of the grid size, like the water search in
    // PrepareFloorWater: with 64 vertices a side, tile 7 covers columns of cells 56 to 59.
    const int xEnd = tx == 7 ? n - 4 : x0 + ts, zEnd = tz == 7 ? n - 4 : z0 + ts;
    const int oldVertices = tile.waterVertexCount, oldTriangles = tile.waterTriangleCount;
    m_free(tile.strips);
    tile.strips = nullptr;
    m_free(tile.regions);
    tile.regions = nullptr;
    tile.regionCount = 0;
    // Cells of other tiles and cells without a number both read as 255, so a cell is counted for
    // one tile only.
    auto regionAt = [&](int x, int z) -> int {
        if (x < x0 || z < z0 || x >= xEnd || z >= zEnd) return 255;
        const int r = regionMap[z * n + x];
        return r < 254 ? r : 255;
    };

    // Strips, one run of water vertices per row piece.
    const int maxStrips = (zEnd - z0 + 1) * ((xEnd - x0 + 2) / 2 + 1) + 1;
    // The bound for a tile of 8 cells a side is 9 rows of 6 runs, plus the end mark: 55 entries.
    auto* strips = static_cast<D3FloorStrip*>(m_alloc_debug(sizeof(D3FloorStrip) * size_t(maxStrips),
                                                            "d3_fl:Water(strips)"));
    if (!strips) return;
    int count = 0, vertices = 0;
    for (int z = z0; z <= zEnd; z++) {
        int open = -1;
        for (int x = x0; x <= xEnd; x++) {
            const bool wet = f->water[z * n + x] != 0;
            if (open >= 0 && !wet) {
                // A lone wet vertex spans no cell and is dropped. Wet columns 3 to 6 with 10
                // vertices before them become {10, z, 3, 6}, and the next run starts at vertex 14.
                if (x - open >= 2) {
                    strips[count++] = {vertices, z, open, x - 1, 255};
                    vertices += x - open;
                }
                open = -1;
            }
            // A run opens where a numbered cell of this tile lies at, above or left of the vertex.
            // The cell diagonally above left needs no test: its lower left corner has already
            // opened the run.
            if (open < 0 && wet &&
                (regionAt(x, z) != 255 || (z > z0 && regionAt(x, z - 1) != 255) ||
                 (x > x0 && regionAt(x - 1, z) != 255)))
                open = x;
        }
        if (open >= 0 && xEnd - open + 1 >= 2) {
            strips[count++] = {vertices, z, open, xEnd, 255};
            vertices += xEnd - open + 1;
        }
    }
    strips[count] = {0, -1, 0, 0, 255};
    int triangles = 0;
    for (int z = z0; z < zEnd; z++)
        for (int x = x0; x < xEnd; x++)
            if (regionAt(x, z) != 255) triangles += 2;
    tile.strips = strips;
    tile.waterVertexCount = vertices;
    tile.waterTriangleCount = triangles;

    // Existing buffers are reused while both counts stay the same. The indices are written below,
    // once a build, while d3fl_DrawTileWater refills the vertices at each draw. 16-bit indices are
    // enough, as the largest tile has 33 x 33 = 1089 vertices.
    if (d3d_Device && (oldVertices != vertices || oldTriangles != triangles || !tile.waterIndices)) {
        if (tile.waterIndices) tile.waterIndices->Release();
        tile.waterIndices = nullptr;
        if (tile.waterVertices) tile.waterVertices->Release();
        tile.waterVertices = nullptr;
        if (triangles > 0)
            d3d_Device->CreateIndexBuffer(uint32_t(triangles) * 6, D8USAGE_WRITEONLY, D8FMT_INDEX16, D8POOL_MANAGED,
                                          &tile.waterIndices);
        if (vertices > 0)
            d3d_Device->CreateVertexBuffer(uint32_t(vertices) * 24, D8USAGE_DYNAMIC | D8USAGE_WRITEONLY, kFvf,
                                           D8POOL_DEFAULT, &tile.waterVertices);
    }

    // The strip vertex of a column in a row; the strip takes the cell's region when it has none.
    auto vertex = [&](int x, int z, int region) -> int {
        // The first region to ask for a run claims it. The loop below goes through the regions in
        // rising order, so where two share a run the lower number wins.
        for (int i = 0; i < count; i++) {
            D3FloorStrip& s = strips[i];
            if (s.row != z || x < s.firstColumn || x > s.lastColumn) continue;
            if (s.region == 255) s.region = uint8_t(region);
            return s.vertexStart + x - s.firstColumn;
        }
        return 0;
    };
    // Without a buffer or a lock the loops below still run, only without writing indices: the
    // strips and tile regions must be filled in either way.
    uint16_t* indices = nullptr;
    if (tile.waterIndices && triangles > 0) {
        uint8_t* p = nullptr;
        if (!d8_Failed(tile.waterIndices->Lock(0, 0, &p, 0))) indices = reinterpret_cast<uint16_t*>(p);
    }
    bool present[254] = {};
    for (int z = z0; z < zEnd; z++)
        for (int x = x0; x < xEnd; x++)
            if (regionAt(x, z) != 255) present[regionAt(x, z)] = true;
    int regionCount = 0;
    for (bool p : present) regionCount += p ? 1 : 0;
    if (regionCount > 0)
        tile.regions = static_cast<D3FloorTileRegion*>(
            m_alloc_debug(sizeof(D3FloorTileRegion) * size_t(regionCount), "d3fl:TileRegions"));
    // Each region gets one unbroken index range, so that it can be drawn in one call with its own
    // material.
    int index = 0, made = 0;
    for (int r = 0; r < 254 && tile.regions; r++) {
        if (!present[r]) continue;
        int lo = 0x7fffffff, hi = -1;
        const int first = index;
        for (int z = z0; z < zEnd; z++)
            for (int x = x0; x < xEnd; x++) {
                if (regionAt(x, z) != r) continue;
                // Both triangles share the edge from a to d. lo and hi bound the vertices used: 4
                // and 15 give first vertex 4 and a count of 12.
                const int a = vertex(x, z, r), b = vertex(x + 1, z, r), c = vertex(x, z + 1, r),
                          d = vertex(x + 1, z + 1, r);
                const int tri[6] = {a, d, c, a, b, d};
                for (int v : tri) {
                    if (indices) indices[index] = uint16_t(v);
                    index++;
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
            }
        // A region beyond the stored records, possible when renumberRecords could not allocate,
        // gets a null record and is skipped in drawing.
        D3FloorWaterRegion* rec = r < f->regionCount ? &f->regions[r] : nullptr;
        tile.regions[made++] = {lo, hi - lo + 1, first, (index - first) / 3, rec};
    }
    tile.regionCount = made;
    if (indices) tile.waterIndices->Unlock();

    // Strips that never got a region go.
    int kept = 0;
    // The remaining strips keep their vertexStart, so the indices written above stay valid; the
    // dropped runs merely leave unused vertices in the buffer.
    for (int i = 0; i < count; i++)
        if (strips[i].region != 255) strips[kept++] = strips[i];
    strips[kept] = {0, -1, 0, 0, 255};
}

}  // namespace

void d3fl_FreeTileWater(D3FloorTile* t)
{
    if (!t) return;
    if (t->waterIndices) t->waterIndices->Release();
    if (t->waterVertices) t->waterVertices->Release();
    t->waterIndices = nullptr;
    t->waterVertices = nullptr;
    m_free(t->strips);
    m_free(t->regions);
    t->strips = nullptr;
    t->regions = nullptr;
    t->regionCount = 0;
    t->waterVertexCount = 0;
    t->waterTriangleCount = 0;
}

void d3fl_FreeRegions(D3Floor* f)
{
    if (!f) return;
    if (f->regions)
        for (int i = 0; i < f->regionCount; i++) releaseRecord(&f->regions[i]);
    m_free(f->regions);
    f->regions = nullptr;
    f->regionCount = 0;
    // Tile regions point into the array just freed, so the links are cut; d3fl_DrawTileWater skips
    // those without a record.
    for (D3FloorTile& t : f->tiles)
        for (int i = 0; i < t.regionCount && t.regions; i++) t.regions[i].region = nullptr;
}

// Derives the water from the texture map in stages: heights, then cell diagonals, then numbered
// regions, then the strips of the wet tiles. It adjusts detail map 0, so it must run after
// detailMaps. A floor without water heights gets them here.
void PrepareFloorWater(D3Floor* f)
{
    if (!f || f->size <= 0 || !f->texture || !f->heights) return;
    const int n = f->size, ts = f->tileSize, m = f->coordMask;
    const int oldCount = f->regionCount;
    // The first layer whose name contains WASSER, in upper or lower case, is the water layer. A
    // number already known is not looked up again.
    if (f->waterLayer == 255)
        for (int i = 0; i < D3FL_LAYERS && f->waterLayer == 255; i++)
            if (nameHolds(f->layerNames[i], "WASSER")) f->waterLayer = uint8_t(i);
    for (D3FloorTile& t : f->tiles) t.hasWater = 0;

    int count = 0;
    bool wet = false;
    if (f->waterLayer != 255) {
        auto* mask = static_cast<uint8_t*>(m_alloc_debug(size_t(n) * size_t(n), "d3_fl:Water(water_mask)"));
        if (mask) {
            for (int z = 0; z < n - 4; z++)
                for (int x = 0; x < n - 4; x++) {
                    if (layerOf(f->texture[z * n + x]) != f->waterLayer) continue;
                    wet = true;
                    const int tx = x / ts, tz = z / ts;
                    // A vertex in a tile's first column or row is also the far edge of the tile
                    // before it. With 8 cells a tile, vertex (16, 8) marks tiles (2, 1), (1, 1),
                    // (2, 0) and (1, 0).
                    const bool left = x % ts == 0 && x > 0, up = z % ts == 0 && z > 0;
                    f->tiles[tx + 8 * tz].hasWater = 1;
                    if (left) f->tiles[tx - 1 + 8 * tz].hasWater = 1;
                    if (up) f->tiles[tx + 8 * (tz - 1)].hasWater = 1;
                    if (left && up) f->tiles[tx - 1 + 8 * (tz - 1)].hasWater = 1;
                    // 255 marks a height still to be filled. The mask reaches one vertex beyond
                    // the water layer, wrapping at the edges, so cells at the shore get four wet
                    // corners too.
                    for (int dz = -1; dz <= 1; dz++)
                        for (int dx = -1; dx <= 1; dx++) mask[((z + dz) & m) * n + ((x + dx) & m)] = 255;
                }
            if (!wet) {
                f->waterLayer = 255;
            } else {
                if (f->water) {
                    // Given heights survive inside the mask and are zeroed outside it; zeros
                    // inside become 255. A given height of 255 counts as unfilled as well.
                    for (int i = 0; i < n * n; i++) {
                        if (!mask[i])
                            f->water[i] = 0;
                        else if (!f->water[i])
                            f->water[i] = 255;
                    }
                    m_free(mask);
                } else {
                    f->water = mask;   // the mask becomes the heights still to be filled
                }
                // The mask is by now either freed or owned by the floor; null keeps the m_free
                // further down from taking it again.
                mask = nullptr;
                // Runs still to fill get ramps between their neighbours or the ground.
                for (int z = 0; z < n; z++) {
                    uint8_t* w = f->water + z * n;
                    const uint8_t* h = f->heights + z * n;
                    for (int a = 0; a < n;) {
                        if (w[a] != 255) {
                            a++;
                            continue;
                        }
                        int b = a;
                        while (b + 1 < n && w[b + 1] == 255) b++;
                        // Next to dry ground the water lies two below the ground, but not below 1,
                        // since 0 would mean dry.
                        auto ground = [](int v) { return v - 2 < 1 ? 1 : v - 2; };
                        // Rows are filled independently. Dry on the left with ground 50 gives a
                        // start of 48, and a wet right neighbour of 60 gives the end, so three
                        // vertices become 48, 54 and 60.
                        const int start = (a >= 1 && w[a - 1]) ? w[a - 1] : ground(h[a]);
                        int end;
                        if (b == n - 1)
                            end = ground(h[n - 1]);
                        else
                            end = w[b + 1] ? w[b + 1] : ground(h[b]);
                        d3fl_FillRamp(w, a, b, start, end);
                        a = b + 1;
                    }
                }
                // Water edges: a lone wet or dry corner keeps a triangle of its own.
                uint8_t* d = f->detail[0];
                for (int z = 0; z < n; z++)
                    for (int x = 0; x < n; x++) {
                        auto isWater = [&](int cx, int cz) {
                            return layerOf(f->texture[(cz & m) * n + (cx & m)]) == f->waterLayer;
                        };
                        // Bits 1, 2, 4 and 8 stand for the corners here, right, below and
                        // diagonal. At 1 only this corner is water, so the edge between its two
                        // neighbours cuts it off; 14 does the same for a lone dry corner. Straight
                        // shores such as 3 or 5 keep the choice made from the heights.
                        const int w = (isWater(x, z) ? 1 : 0) | (isWater(x + 1, z) ? 2 : 0) |
                                      (isWater(x, z + 1) ? 4 : 0) | (isWater(x + 1, z + 1) ? 8 : 0);
                        if (w == 1 || w == 8 || w == 9 || w == 14 || w == 7)
                            d[z * n + x] |= D3FL_SPLIT;
                        else if (w == 2 || w == 4 || w == 6 || w == 13 || w == 11)
                            d[z * n + x] &= uint8_t(~D3FL_SPLIT);
                    }
                // Regions: 4-connected areas of cells whose corners all hold water.
                auto* regions =
                    static_cast<uint8_t*>(m_alloc_debug(size_t(n) * size_t(n), "d3_fl:Water(CalcRegions)"));
                if (regions) {
                    // 255 means no region and 254 a cell waiting for its number, which is why real
                    // numbers have to stay below 254.
                    std::memset(regions, 255, size_t(n) * size_t(n));
                    for (int z = 0; z < n - 1; z++)
                        for (int x = 0; x < n - 1; x++) {
                            const uint8_t* w = f->water + z * n + x;
                            if (w[0] && w[1] && w[n] && w[n + 1]) regions[z * n + x] = 254;
                        }
                    // Region numbers are bytes below 254; cells past that stay unnumbered.
                    for (int z = 0; z < n && count < 254; z++)
                        for (int x = 0; x < n && count < 254; x++)
                            if (regions[z * n + x] == 254) {
                                // Numbers follow the row-by-row scan, and record i belongs to
                                // region i. A new area found earlier in the scan therefore moves
                                // the later areas to other records.
                                d3fl_FloodFill(regions, n, x, z, 254, uint8_t(count));
                                count++;
                            }
                    // This comes before the tiles are built, because buildTileWater stores
                    // pointers into f->regions, which may be replaced here.
                    renumberRecords(f, oldCount, count);
                    for (int t = 0; t < D3FL_TILES; t++)
                        if (f->tiles[t].hasWater) buildTileWater(f, t, regions);
                    m_free(regions);
                }
            }
            m_free(mask);
        }
    }
    for (D3FloorTile& t : f->tiles)
        if (!t.hasWater) d3fl_FreeTileWater(&t);
    // Without a water layer no water data stays, not even records and heights that came with the
    // description.
    if (f->waterLayer == 255) {
        d3fl_FreeRegions(f);
        m_free(f->water);
        f->water = nullptr;
    }
    f->flags |= D3FL_CHANGED;
}

void d3fl_AnimateWater(uint32_t tick, int count, D3FloorWaterRegion* regions)
{
    static const int divisors[10] = {15, 13, 11, 9, 8, 7, 5, 3, 2, 1};
    for (int i = 0; regions && i < count; i++) {
        D3FloorWaterRegion& r = regions[i];
        D3TextureEntry* t = r.texture;
        // Speeds 11 to 15 have no divisor: such textures stand still.
        if (t && t->frameCount > 1 && t->speed >= 1 && t->speed <= 10) {
            // Speed 5 lets a frame last 8 ticks: tick 100 is step 12, which with 5 frames shows
            // frame 2. When that variant is not found the region's own texture is shown.
            const int frame = int((tick / uint32_t(divisors[t->speed - 1])) % t->frameCount);
            D3TextureEntry* shown = ts_FindVariant(ts_Index(t), frame);
            r.frameTexture = shown ? shown : t;
        }
        // The unsigned difference stays right when the tick counter wraps. A region already moved
        // in this tick is skipped, so its waves do not advance twice.
        const int32_t elapsed = int32_t(tick - uint32_t(r.lastTick));
        if (elapsed <= 0) continue;
        const float dt = float(elapsed);
        // fmod keeps the offset within one texture repeat and the phase within one turn, so
        // precision does not fade as they grow.
        for (int k = 0; k < 2; k++) r.offset[k] = std::fmod(r.offset[k] + dt * r.scroll[k], 1.0f);
        for (int k = 0; k < 4; k++) r.phase[k] = std::fmod(r.phase[k] + dt * r.waveSpeed[k], D3_TWO_PI);
        // The 16 entries are recomputed from the phases rather than summed up, so they do not
        // drift. The inner terms in j scatter their starting angles.
        for (int j = 0; j < 16; j++) {
            const float fj = float(j);
            r.wave[j][0] = r.waveAmplitude[0] * std::sin(fj + D3_TWO_PI * std::cos(2.7f * fj) + r.phase[0]);
            r.wave[j][1] = r.waveAmplitude[1] * std::cos(fj + D3_TWO_PI * std::sin(D3_PI - 2.4f * fj) + r.phase[1]);
            r.wave[j][2] = r.waveAmplitude[2] * std::sin(fj - D3_TWO_PI * std::cos(2.5f * fj) + r.phase[2] + 2.2f);
            r.wave[j][3] =
                r.waveAmplitude[3] * std::cos(fj - D3_TWO_PI * std::sin(2.6f * fj + D3_PI) + r.phase[3] + 4.0f);
        }
        r.lastTick = int32_t(tick);
    }
}

void d3fl_DrawTileWater(D3Floor* f, int number)
{
    if (!f || !d3d_Device || number < 0 || number >= D3FL_TILES || !d3_ActiveCamera) return;
    D3FloorTile& t = f->tiles[number];
    if (!t.waterVertices || !t.waterIndices || !t.strips || !t.regions || !f->water) return;
    const int n = f->size;
    D3Vector up = f->yAxis, upView;
    d3_VecNormalize(&up);
    d3_RotateVector(&up, &d3_ActiveCamera->matrix, &upView);
    // b runs from 0.5 when looking along the surface to -0.5 when looking straight down. With
    // opacity 172 and variation 63, alpha is about 203 or 140 before the wave's share is added.
    const float b = 0.5f - std::fabs(upView.z);
    uint8_t* p = nullptr;
    if (d8_Failed(t.waterVertices->Lock(0, 0, &p, D8LOCK_DISCARD))) return;
    auto* out = reinterpret_cast<WaterVertex*>(p);
    const int capacity = t.waterVertexCount;
    for (const D3FloorStrip* s = t.strips; s->row != -1; s++) {
        if (s->region >= f->regionCount) continue;
        const D3FloorWaterRegion& r = f->regions[s->region];
        const int z = s->row;
        for (int x = s->firstColumn; x <= s->lastColumn; x++) {
            const int slot = s->vertexStart + x - s->firstColumn;
            if (slot < 0 || slot >= capacity) continue;
            // The waves repeat every 4 columns and rows: column 9, row 6 takes entry 2 * 4 + 1 =
            // 9. Columns and rows count across the whole floor, so neighbouring tiles of the same
            // region meet at their shared edge.
            const float* w = r.wave[(z % 4) * 4 + (x % 4)];
            const int i = z * n + x;
            WaterVertex& v = out[slot];
            v.x = float(x) * f->xAxis.x + w[0];
            v.y = float(f->water[i]) * f->yAxis.y + w[1];
            v.z = float(z) * f->zAxis.z + w[2];
            float a = float(r.opacity) + b * r.alphaVariation + w[3];
            a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
            const uint32_t alpha = uint32_t(a);
            // Additive water carries its strength in the colour, with alpha 0x80 becoming
            // 0xff808080; other water takes its colour from the light map.
            if (r.material & 1)
                v.colour = 0xff000000u | alpha << 16 | alpha << 8 | alpha;
            else
                v.colour = d3fl_VertexColour(f, i, alpha);
            v.u = float(x) + r.offset[0];
            v.v = float(z) + r.offset[1];
        }
    }
    t.waterVertices->Unlock();
    d3d_Device->SetVertexShader(kFvf);
    d3d_Device->SetStreamSource(0, t.waterVertices, 24);
    d3d_Device->SetIndices(t.waterIndices, 0);
    for (int i = 0; i < t.regionCount; i++) {
        const D3FloorTileRegion& tr = t.regions[i];
        const D3FloorWaterRegion* r = tr.region;
        if (!r || tr.triangleCount <= 0) continue;
        d3d_SetMaterialStates(r->opacity, r->material & 1, 0, (r->material >> 1) & 1, 0);
        d3d_Device->SetRenderState(D8RS_DepthBias, 0);
        d3d_Device->SetTexture(0, r->frameTexture ? r->frameTexture->texture : nullptr);
        d3d_Device->DrawIndexedPrimitive(D8PT_TRIANGLELIST, uint32_t(tr.firstVertex), uint32_t(tr.vertexCount),
                                         uint32_t(tr.firstIndex), uint32_t(tr.triangleCount));
    }
}

void d3fl_DrawWater(D3Floor* f, int animate)
{
    if (!f || f->size <= 0 || !d3d_Device || !d3_ActiveCamera) return;
    // Water vertices are relative to the floor's origin, so the world transform must be set before
    // the first tile; it then holds for all of them.
    d3fl_SetFloorWorld(f);
    // The regions move once a call, not once a tile, which keeps a region that spans several tiles
    // in step.
    if (animate) d3fl_AnimateWater(tb_Tick.load(), f->regionCount, f->regions);
    for (int i = 0; i < D3FL_TILES; i++) {
        const D3FloorTile& t = f->tiles[i];
        if (t.drawStep != 0 && t.hasWater && t.strips && t.waterVertices && t.regions) d3fl_DrawTileWater(f, i);
    }
    // The regions were drawn with a bias of 0; later drawing finds 16.
    d3d_Device->SetRenderState(D8RS_DepthBias, 16);
}
