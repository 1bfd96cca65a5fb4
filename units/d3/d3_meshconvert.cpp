/*
 * Turns the raw arrays of a mesh reader into geometry the engine can draw. d3io_Convert copies the
 * read buffer and cleans the copy in a fixed order: vertices first, then axes, materials and
 * texture coordinates. Bounds and normals are computed from the converted vertices, and the bounds
 * step uses the eight spare records that the conversion allocates. d3io_ApplyTextures comes last,
 * because it needs the final material numbers in the faces. Indices are used unchecked, so the
 * read buffer must already have passed its range checks.
 */
#include "units/d3/d3_meshconvert.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/memory.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

// The limit holds for each axis on its own and includes the limit itself, so the match region is a
// cube, not a sphere.
constexpr float MERGE_TOLERANCE = 0.001f;

int64_t cellOf(float x)
{
    // Cells twice the tolerance wide: a match lies in the same or a neighbouring cell.
    double c = std::floor(double(x) * 500.0);
    // The negated test also catches NaN, whose conversion to an integer would be undefined. The
    // clamp leaves room for the neighbour offsets of one cell.
    if (!(c > -1e15)) c = -1e15;
    if (c > 1e15) c = 1e15;
    return int64_t(c);
}

// Different cells may share a key. That only puts more candidates in one list, since near() makes
// the decision.
uint64_t cellKey(int64_t x, int64_t y, int64_t z)
{
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
}

bool near(const D3IoVertex& a, const D3IoVertex& b)
{
    return std::fabs(a.x - b.x) <= MERGE_TOLERANCE && std::fabs(a.y - b.y) <= MERGE_TOLERANCE &&
           std::fabs(a.z - b.z) <= MERGE_TOLERANCE;
}

}  // namespace

// Merging does not chain. With x at 0, 0.0008 and 0.0016, the second joins the first, but the
// third is compared with the first, lies too far off and stays. Face indices must lie in 0 to
// count - 1; faces are renumbered but none is removed, even if two of its corners become one.
int d3io_MergeVertices(D3IoVertex* v, int count, D3IoFace* faces, int faceCount)
{
    if (count <= 1) return count;
    std::unordered_map<uint64_t, std::vector<int>> grid;
    grid.reserve(size_t(count));
    const size_t total = static_cast<size_t>(count);
    std::vector<int64_t> cx(total), cy(total), cz(total);
    for (int i = 0; i < count; i++) {
        cx[i] = cellOf(v[i].x);
        cy[i] = cellOf(v[i].y);
        cz[i] = cellOf(v[i].z);
        grid[cellKey(cx[i], cy[i], cz[i])].push_back(i);
    }
    // Vertices in order; each kept one takes every later one near it.
    std::vector<int> keeper(static_cast<size_t>(count), -1);
    for (int u = 0; u < count; u++) {
        if (keeper[u] >= 0) continue;
        keeper[u] = u;
        for (int64_t dx = -1; dx <= 1; dx++)
            for (int64_t dy = -1; dy <= 1; dy++)
                for (int64_t dz = -1; dz <= 1; dz++) {
                    auto it = grid.find(cellKey(cx[u] + dx, cy[u] + dy, cz[u] + dz));
                    if (it == grid.end()) continue;
                    // A vertex that already has a keeper is not taken again, so the earliest kept
                    // vertex in reach wins, and a list met twice through equal keys does no harm.
                    for (int j : it->second)
                        if (j > u && keeper[j] < 0 && near(v[u], v[j])) keeper[j] = u;
                }
    }
    std::vector<int> newIndex(static_cast<size_t>(count));
    int n = 0;
    // Packing in place works because n never passes i. With keepers 0, 0, 2 the new indices are 0
    // for vertex 0 and 1 for vertex 2, and a face (0, 1, 2) becomes (0, 0, 1).
    for (int i = 0; i < count; i++)
        if (keeper[i] == i) {
            newIndex[i] = n;
            v[n++] = v[i];
        }
    for (int f = 0; f < faceCount; f++)
        for (int& x : faces[f].v) x = newIndex[keeper[x]];
    return n;
}

// An empty mesh gets an all-zero result with hasBox 0, and no corners are written.
void d3io_ComputeBounds(D3IoVertex* v, int count, D3IoBounds* out)
{
    std::memset(out, 0, sizeof *out);
    if (count <= 0) return;
    // This radius is measured from the origin of the mesh; centreRadius further down is measured
    // from the middle of the box.
    float r2 = 0.0f;
    D3Vector lo = {1e10f, 1e10f, 1e10f}, hi = {-1e10f, -1e10f, -1e10f};
    for (int i = 0; i < count; i++) {
        const D3IoVertex& p = v[i];
        float d = p.x * p.x + p.y * p.y + p.z * p.z;
        if (d > r2) r2 = d;
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    out->radius = std::sqrt(r2);
    D3Vector sum = {0.0f, 0.0f, 0.0f};
    // The bits of i pick the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is thus high x,
    // low y, high z.
    for (int i = 0; i < 8; i++) {
        D3Vector c = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        out->corners[i] = c;
        v[count + i] = {c.x, c.y, c.z, 0.0f, 0.0f, 0.0f};
        sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
    }
    D3Vector d = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    out->diagonal = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    out->centre = {sum.x / 8.0f, sum.y / 8.0f, sum.z / 8.0f};
    // The distance goes to the real vertices, not the corners, so the result can be smaller than
    // half the diagonal.
    float c2 = 0.0f;
    for (int i = 0; i < count; i++) {
        float x = v[i].x - out->centre.x, y = v[i].y - out->centre.y, z = v[i].z - out->centre.z;
        float q = x * x + y * y + z * z;
        if (q > c2) c2 = q;
    }
    out->centreRadius = std::sqrt(c2);
    out->hasBox = 1;
}

void d3io_ComputeNormals(D3IoVertex* v, int count, D3IoFace* faces, int faceCount)
{
    // Each vertex sums the normals of the faces that name its index. Vertices at the same place
    // but with different indices keep separate normals, so merging decides where shading is
    // smooth.
    std::vector<D3Vector> sum(size_t(count > 0 ? count : 0), D3Vector{0.0f, 0.0f, 0.0f});
    for (int k = 0; k < faceCount; k++) {
        D3IoFace& f = faces[k];
        D3Vector p[3];
        for (int c = 0; c < 3; c++) p[c] = {v[f.v[c]].x, v[f.v[c]].y, v[f.v[c]].z};
        D3Vector n;
        d3_TriangleNormal(&p[0], &p[1], &p[2], &n);
        f.nx = n.x;
        f.ny = n.y;
        f.nz = n.z;
        for (int c = 0; c < 3; c++) {
            D3Vector& s = sum[size_t(f.v[c])];
            s = {s.x + n.x, s.y + n.y, s.z + n.z};
        }
    }
    for (int i = 0; i < count; i++) {
        D3Vector n = sum[size_t(i)];
        // An unused vertex, or one whose face normals cancel out, has no direction to normalize
        // and keeps a zero normal.
        if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) d3_VecNormalize(&n);
        v[i].nx = n.x;
        v[i].ny = n.y;
        v[i].nz = n.z;
    }
}

// The read buffer stays unchanged. On failure everything allocated so far is released and out is
// zeroed, so the caller has nothing to free.
int d3io_Convert(const D3MeshReadBuffer* b, int merge, int fastTags, D3IoConverted* out)
{
    std::memset(out, 0, sizeof *out);
    const int vc = b->vertexBase, fc = b->faceTotal;
    // The size uses the count before merging, which leaves at least eight records free behind the
    // final vertices. The face array has at least one record, so an empty mesh does not ask for
    // zero bytes.
    out->vertices = static_cast<D3IoVertex*>(m_alloc_debug(
        sizeof(D3IoVertex) * size_t(vc + 8), fastTags ? "d3_io_fs:AddFLChunk(poi)" : "d3_io:LoadAGI(poi)"));
    out->faces = static_cast<D3IoFace*>(m_alloc_debug(sizeof(D3IoFace) * size_t(fc > 0 ? fc : 1),
                                                      fastTags ? "d3_io_fs:AddFLChunk(pol)" : "d3_io:LoadAGI(pol)"));
    if (!out->vertices || !out->faces) {
        d3io_FreeConverted(out);
        return 0;
    }
    if (vc > 0) std::memcpy(out->vertices, b->vertices, sizeof(D3IoVertex) * size_t(vc));
    if (fc > 0) std::memcpy(out->faces, b->faces, sizeof(D3IoFace) * size_t(fc));
    out->vertexCount = vc;
    out->faceCount = fc;

    // 1. Duplicate vertices.
    if (merge) out->vertexCount = d3io_MergeVertices(out->vertices, vc, out->faces, fc);

    // 2. Engine coordinates.
    for (int i = 0; i < out->vertexCount; i++) {
        // The point (1, 2, 3) becomes (-1, 3, -2). This mirrors the mesh while the corner order of
        // the faces stays, so normals must be computed after this step.
        D3IoVertex& p = out->vertices[i];
        const float x = p.x, y = p.y, z = p.z;
        p.x = -x;
        p.y = z;
        p.z = -y;
    }

    // 3. Duplicate materials, compared whole.
    const int mc = b->materialCount;
    std::vector<int> target(size_t(mc > 0 ? mc : 0));
    for (int i = 0; i < mc; i++) target[size_t(i)] = i;
    for (int i = 0; i < mc; i++) {
        // Only first occurrences act as targets, so one look-up reaches the final material.
        // Materials A, B, A give targets 0, 1, 0.
        if (target[size_t(i)] != i) continue;
        for (int j = i + 1; j < mc; j++)
            if (target[size_t(j)] == j &&
                std::memcmp(&b->materials[i], &b->materials[j], sizeof(D3IoMaterial)) == 0)
                target[size_t(j)] = i;
    }
    for (int k = 0; k < fc; k++)
        if (out->faces[k].material >= 0) out->faces[k].material = target[size_t(out->faces[k].material)];

    // 4 and 5. Materials no face uses go; the rest are numbered by first use.
    std::vector<int> order(size_t(mc > 0 ? mc : 0), -1);
    int used = 0;
    // If the faces use materials 2, 0, 2, then 2 becomes 0, 0 becomes 1, and material 1 is
    // dropped. Duplicates drop out too, as no face names them any more. With no material in use,
    // the array stays null and the conversion still succeeds.
    for (int k = 0; k < fc; k++) {
        int m = out->faces[k].material;
        if (m < 0) continue;
        if (order[size_t(m)] < 0) order[size_t(m)] = used++;
        out->faces[k].material = order[size_t(m)];
    }
    out->materialCount = used;
    if (used > 0) {
        out->materials = static_cast<D3IoMaterial*>(m_alloc_debug(
            sizeof(D3IoMaterial) * size_t(used), fastTags ? "d3_io_fs:TempMat[ReOrder]" : "d3_io:LoadAGI(mat)"));
        if (!out->materials) {
            d3io_FreeConverted(out);
            return 0;
        }
        for (int i = 0; i < mc; i++)
            if (order[size_t(i)] >= 0) out->materials[order[size_t(i)]] = b->materials[i];
    }

    // 6. Texture coordinates through the material's tiling, offset and rotation.
    for (int k = 0; k < fc; k++) {
        D3IoFace& f = out->faces[k];
        if (f.material < 0) continue;
        const D3IoMaterial& m = out->materials[f.material];
        const float r = m.uvwRotate;
        const float cr = std::cos(r), sr = std::sin(r);
        // Adding D3_PI negates both factors, so v is flipped as well as rotated: with no rotation,
        // tiling 1 and offset 0, v = 0.25 becomes -0.25.
        const float cp = std::cos(r + D3_PI), sp = std::sin(r + D3_PI);
        for (int c = 0; c < 3; c++) {
            const float u = f.uv[c * 2], v = f.uv[c * 2 + 1];
            // Tiling scales about the middle of the texture: 0.5 stays 0.5 for any tile value,
            // while u = 0.25 with a tile of 2 becomes 0. The rotation turns about (0, 0).
            const float p = m.uTile * u + 0.5f - m.uTile * 0.5f;
            const float q = m.vTile * v + 0.5f - m.vTile * 0.5f;
            f.uv[c * 2] = p * cr - q * sr + m.uOffset;
            f.uv[c * 2 + 1] = q * cp + p * sp + m.vOffset;
        }
    }
    return 1;
}

void d3io_FreeConverted(D3IoConverted* c)
{
    if (!c) return;
    m_free(c->vertices);
    m_free(c->faces);
    m_free(c->materials);
    // Zeroing drops the freed pointers, so they cannot be used or released again through this
    // record.
    std::memset(c, 0, sizeof *c);
}

void d3io_ApplyTextures(D3StockMesh* s, D3IoFace* faces, int faceCount, const D3IoMaterial* materials,
                        int m, char (*table)[64], int setCount, int tableMaterials, int fromFast,
                        const char* defaultTag)
{
    s->materialCount = m;
    // 7. The texture-set table, or one set of the material names.
    if (table && setCount >= 1 && tableMaterials == m && m > 0) {
        s->setNames = table;
        s->setCount = setCount;
    } else if (m > 0) {
        s->setNames = static_cast<char(*)[64]>(m_alloc_debug(64 * size_t(m), defaultTag));
        s->setCount = s->setNames ? 1 : 0;
        if (s->setNames)
            for (int i = 0; i < m; i++) {
                const D3IoMaterial& mt = materials[i];
                // The environment map's name wins over the base map, and the bump map's name is
                // used only when both are empty.
                const char* n = mt.envMap[0] ? mt.envMap : mt.baseMap[0] ? mt.baseMap : mt.bumpMap;
                std::strncpy(s->setNames[i], n, 63);
            }
    }
    // 8. One texture a material.
    if (m <= 0) return;
    s->textures = static_cast<D3TextureEntry**>(
        m_alloc_debug(sizeof(D3TextureEntry*) * size_t(m), "d3io:StockObjectTextures"));
    if (!s->textures) return;
    std::vector<int> index(size_t(m), -1);
    for (int i = 0; i < m; i++) {
        const D3IoMaterial& mt = materials[i];
        const char* name = s->setNames ? s->setNames[i] : "";
        if (!name[0]) continue;
        // The low byte holds the alpha, 255 when there is no alpha type; the remaining mipmap bits
        // go above it. Alpha 128 with noMipmapRest 2 gives 128 + 512 = 640, before any TS_ flags.
        uint32_t key = mt.alphaType ? mt.alphaValue : 255u;
        if (!fromFast) key |= uint32_t(mt.noMipmapRest) << 8;
        if (mt.alphaType == 2) key |= TS_ADDITIVE;
        if (mt.colorKey) key |= TS_ALPHATEST;
        // The byte is packed again as hColorKey found it, less bit 7. In kind, bit 0 then means an
        // environment map instead of the colour key, which travels as TS_ALPHATEST.
        const uint8_t keyByte = uint8_t(mt.colorKey | mt.keyBit1 << 1 | mt.keyBits2to5 << 2 | mt.keyBit6 << 6);
        const uint32_t kind = (mt.envMap[0] ? 1u : 0u) | (keyByte & 0x7e);
        // Each scroll value keeps its low four bits: scrollX 3 and scrollY 18 give 0x32.
        const uint8_t scroll = uint8_t((mt.scrollX & 0x0f) << 4 | (mt.scrollY & 0x0f));
        D3TextureEntry* e = ts_LoadTexture(name, key, kind, scroll);
        s->textures[i] = e;
        if (e) index[size_t(i)] = ts_Index(e);
    }
    // Faces without a material, or whose texture has no name or did not load, get -1.
    for (int k = 0; k < faceCount; k++)
        faces[k].texture = faces[k].material >= 0 && faces[k].material < m ? index[size_t(faces[k].material)] : -1;
}
