/*
 * Reads a chunked mesh file into growing vertex, face and material arrays. A recursive loop takes
 * one code byte at a time, looks it up in the table of the current level and either runs a handler
 * or descends into a nested table. Handlers share their state through the read buffer, which must
 * start zeroed: running totals of finished meshes, write positions and the current material. The
 * first error sets a refused mark that ends the loops on all levels. Indices are checked once more
 * after the stream, and the caller frees the buffer even after a failure.
 */
#include "units/d3/d3_meshfile.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"

// Set to 0 for each file, raised before each nested level and lowered when a level ends.
int d3io_ChunkDepth;

namespace {

void refuse(D3MeshReadBuffer* b, const char* what)
{
    // Only the first reason is reported; later errors are mostly its consequences.
    if (b->refused) return;
    b->refused = 1;
    char msg[160];
    std::snprintf(msg, sizeof msg, "d3io_ReadBGI(): %s, mesh file refused", what);
    err_Message(msg);
}

// Reads all n bytes or none. On a shortage out stays untouched and the position jumps to the end,
// so later reads fail too and the chunk loop finds no more codes. The subtraction relies on pos
// never exceeding size.
bool take(D3ChunkReader* r, void* out, size_t n)
{
    if (r->size - r->pos < n) {
        r->pos = r->size;
        r->eof = 1;
        return false;
    }
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return true;
}

uint8_t u8(D3ChunkReader* r)
{
    uint8_t v = 0;
    take(r, &v, 1);
    return v;
}

// A failed read gives 0, the same as a stored zero; only r->eof tells them apart.
int32_t i32(D3ChunkReader* r)
{
    uint8_t b[4] = {0, 0, 0, 0};
    take(r, b, 4);
    return by_GetI32(b);
}

float f32(D3ChunkReader* r)
{
    uint8_t b[4] = {0, 0, 0, 0};
    take(r, b, 4);
    return by_GetF32(b);
}

// A zero-terminated text of at most 255 characters; false (and refused) when longer.
bool text(D3ChunkReader* r, D3MeshReadBuffer* b, char* out256)
{
    size_t n = 0;
    for (;;) {
        if (r->pos >= r->size) {
            r->eof = 1;
            out256[n] = 0;
            return false;
        }
        char c = char(r->data[r->pos++]);
        if (c == 0) break;
        // The test comes after the terminator check, so exactly 255 characters still pass. After a
        // refusal out256 has no terminator and must not be used.
        if (n == 255) {
            refuse(b, "text longer than 255 characters");
            return false;
        }
        out256[n++] = c;
    }
    out256[n] = 0;
    return true;
}

// A texture name cut at its last '.', at most 63 characters.
void mapName(D3ChunkReader* r, D3MeshReadBuffer* b, char* slot)
{
    char t[256];
    if (!text(r, b, t)) return;
    // The length is tested after the cut, so the extension does not count: "stone.wall.tga"
    // becomes "stone.wall".
    if (char* dot = std::strrchr(t, '.')) *dot = 0;
    if (std::strlen(t) > 63) {
        refuse(b, "texture name longer than 63 characters");
        return;
    }
    // The full 64 bytes are cleared because d3io_Convert compares materials byte by byte;
    // leftovers behind the name would make equal materials differ.
    std::memset(slot, 0, 64);
    std::strcpy(slot, t);
}

// Makes room for need elements by doubling from 256. A capacity of 256 grows to 512 for a need of
// 300 and straight to 1000 for a need of 1000, within the element limit. On failure the old array
// stays in the buffer for the caller to free; on success, pointers into it are no longer valid.
template <class T>
bool grow(D3MeshReadBuffer* b, T*& array, int32_t& capacity, int need, const char* tag)
{
    if (need <= capacity) return true;
    if (need > D3IO_MAX_ELEMENTS) {
        refuse(b, "more vertices or faces than a mesh may hold");
        return false;
    }
    int cap = capacity > 0 ? capacity * 2 : 256;
    if (cap < need) cap = need;
    if (cap > D3IO_MAX_ELEMENTS) cap = D3IO_MAX_ELEMENTS;
    T* n = static_cast<T*>(m_alloc_debug(sizeof(T) * size_t(cap), tag));
    if (!n) {
        refuse(b, "out of memory");
        return false;
    }
    if (array) {
        std::memcpy(n, array, sizeof(T) * size_t(capacity));
        m_free(array);
    }
    array = n;
    capacity = cap;
    return true;
}

bool growFaces(D3MeshReadBuffer* b, int need)
{
    return grow(b, b->faces, b->faceCapacity, need, "d3_io_b:BGIPolyBuffer");
}

bool growVertices(D3MeshReadBuffer* b, int need)
{
    return grow(b, b->vertices, b->vertexCapacity, need, "d3_io_b:BGIPointBuffer");
}

// Gives null and refuses the file when a field comes before the material count or after the last
// material was closed. The pointer test also covers a failed allocation in hNumMaterials, which
// leaves the old count in place.
D3IoMaterial* material(D3MeshReadBuffer* b)
{
    if (b->currentMaterial < 0 || b->currentMaterial >= b->materialCount || !b->materials) {
        refuse(b, "material field without a material");
        return nullptr;
    }
    return &b->materials[b->currentMaterial];
}

// Gives the face being filled. The index and coordinate chunks write to this same record until
// hMaterialRef moves on. Growing may move the array, so the pointer must not be kept between
// chunks.
D3IoFace* face(D3MeshReadBuffer* b)
{
    if (!growFaces(b, b->faceWrite + 1)) return nullptr;
    return &b->faces[b->faceWrite];
}

// ---- handlers

void hSkip4(D3ChunkReader* r, D3MeshReadBuffer*) { i32(r); }
void hSpace(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    uint8_t f = u8(r);
    b->localFlag = f & 1;
    b->animFlag = (f >> 1) & 1;
}

void hPoints(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    int32_t n = i32(r);
    if (n < 0 || n > D3IO_MAX_POINTS) {
        refuse(b, "attachment point count out of range");
        return;
    }
    // The count is stored before the points are read. If the loop stops early it is too high, but
    // then the file is refused or marked as truncated.
    b->pointCount = n;
    for (int i = 0; i < n && !r->eof && !b->refused; i++) {
        D3IoPoint& p = b->points[i];
        char t[256];
        // One byte before the name, the position and the rotation is read and dropped.
        u8(r);
        if (!text(r, b, t)) return;
        if (std::strlen(t) > 63) {
            refuse(b, "attachment point name longer than 63 characters");
            return;
        }
        std::memset(p.name, 0, sizeof p.name);
        std::strcpy(p.name, t);
        u8(r);
        for (float& v : p.position) v = f32(r);
        u8(r);
        for (float& v : p.rotation) v = f32(r);
    }
}

void hNumMaterials(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    int32_t n = i32(r);
    if (n > D3IO_MAX_ELEMENTS) {
        refuse(b, "material count out of range");
        return;
    }
    if (n > 0) {
        // A second count chunk replaces the earlier list and its contents. A count of zero or less
        // keeps the list, yet both cases start again at material 0.
        m_free(b->materials);
        b->materials = static_cast<D3IoMaterial*>(
            m_alloc_debug(sizeof(D3IoMaterial) * size_t(n), "d3_io_b:BGIMaterialBuffer"));
        if (!b->materials) {
            refuse(b, "out of memory");
            return;
        }
        b->materialCount = n;
    }
    b->currentMaterial = 0;
}

void hBaseMap(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    char slot[64];
    mapName(r, b, slot);
    // A refused name leaves slot unfilled, so the mark is tested before the copy.
    if (D3IoMaterial* m = b->refused ? nullptr : material(b)) std::memcpy(m->baseMap, slot, 64);
}
void hBumpMap(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    char slot[64];
    mapName(r, b, slot);
    if (D3IoMaterial* m = b->refused ? nullptr : material(b)) std::memcpy(m->bumpMap, slot, 64);
}
void hEnvMap(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    char slot[64];
    mapName(r, b, slot);
    if (D3IoMaterial* m = b->refused ? nullptr : material(b)) std::memcpy(m->envMap, slot, 64);
}

void hAlphaType(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    // The value is read before the material is looked up, here and in the handlers below.
    uint8_t v = u8(r);
    if (D3IoMaterial* m = material(b)) m->alphaType = v;
}
void hAlphaValue(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    uint8_t v = u8(r);
    if (D3IoMaterial* m = material(b)) m->alphaValue = v;
}
void hColorKey(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    uint8_t v = u8(r);
    if (D3IoMaterial* m = material(b)) {
        // One byte is split into four fields, and bit 7 is dropped: 0x4D gives colorKey 1, keyBit1
        // 0, keyBits2to5 3 and keyBit6 1.
        m->colorKey = v & 1;
        m->keyBit1 = (v >> 1) & 1;
        m->keyBits2to5 = (v >> 2) & 0x0f;
        m->keyBit6 = (v >> 6) & 1;
    }
}
void hNoMipmap(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    uint8_t v = u8(r);
    if (D3IoMaterial* m = material(b)) {
        m->noMipmap = v & 1;
        // The other bits stay in their places, not shifted down: a value of 5 gives noMipmap 1 and
        // noMipmapRest 4.
        m->noMipmapRest = v & 0xfe;
    }
}
void hScrollX(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    uint8_t v = u8(r);
    if (D3IoMaterial* m = material(b)) m->scrollX = v;
}
void hScrollY(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    uint8_t v = u8(r);
    if (D3IoMaterial* m = material(b)) m->scrollY = v;
}

// Field counts floats from uTile on, so the five floats that materialTable fills must stay next to
// each other in D3IoMaterial and in this order.
template <int Field>
void hMatFloat(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    float v = f32(r);
    if (D3IoMaterial* m = material(b)) (&m->uTile)[Field] = v;
}

// This may step past the last material; material() then refuses any further field.
void hMaterialEnd(D3ChunkReader*, D3MeshReadBuffer* b) { b->currentMaterial++; }

void hText(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    // The text is thrown away, but it must be read to reach the next code, and the length limit
    // still applies.
    char t[256];
    text(r, b, t);
}

void hTimeIndex(D3ChunkReader* r, D3MeshReadBuffer* b) { b->timeIndex = i32(r); }

void hNumVertices(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    int32_t n = i32(r);
    // Subtracting the vertices of earlier meshes keeps the total within the limit without a sum
    // that could overflow.
    if (n < 0 || n > D3IO_MAX_ELEMENTS - b->vertexBase) {
        refuse(b, "vertex count out of range");
        return;
    }
    // The arrays grow with what is read, not with what a count claims.
    b->meshVertexCount = n;
}

void hNumFaces(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    int32_t n = i32(r);
    if (n < 0 || n > D3IO_MAX_ELEMENTS - b->faceTotal) {
        refuse(b, "face count out of range");
        return;
    }
    b->meshFaceCount = n;
}

void hVertices(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    // The count chunk must come before the vertex data. With no count, nothing is consumed here,
    // and the data would be taken for chunk codes.
    const int n = b->meshVertexCount;
    if (n <= 0) return;
    // Three floats of four bytes each make 12 bytes a vertex. Testing before growing means a false
    // count allocates nothing.
    if (r->size - r->pos < size_t(n) * 12) {
        r->pos = r->size;
        r->eof = 1;
        return;
    }
    if (!growVertices(b, b->vertexWrite + n)) return;
    for (int i = 0; i < n; i++) {
        D3IoVertex& v = b->vertices[b->vertexWrite++];
        v.x = f32(r);
        v.y = f32(r);
        v.z = f32(r);
    }
}

void hMeshEnd(D3ChunkReader*, D3MeshReadBuffer* b)
{
    // A mesh has the faces and vertices it holds; a count that claims others is refused.
    if (b->faceWrite - b->faceTotal != b->meshFaceCount) {
        refuse(b, "face count does not match the faces present");
        return;
    }
    if (b->vertexWrite - b->vertexBase != b->meshVertexCount) {
        refuse(b, "vertex count does not match the vertices present");
        return;
    }
    // The totals become the base for the next mesh. After a first mesh of 8 vertices, index 0 of
    // the second is stored as 8.
    b->faceTotal += b->meshFaceCount;
    b->vertexBase += b->meshVertexCount;
    b->meshFaceCount = 0;
    b->meshVertexCount = 0;
}

void hIndex(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    int32_t v[3];
    for (int32_t& x : v) x = i32(r);
    D3IoFace* f = face(b);
    if (!f) return;
    for (int k = 0; k < 3; k++) {
        // This only keeps the sum within the limit. Whether the vertex exists is tested in
        // checkFaces, as the vertices may follow the faces.
        if (v[k] < 0 || v[k] >= D3IO_MAX_ELEMENTS - b->vertexBase) {
            refuse(b, "vertex index out of range");
            return;
        }
        f->v[k] = v[k] + b->vertexBase;
    }
}

void hUVW(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    float t[9];
    for (float& x : t) x = f32(r);
    D3IoFace* f = face(b);
    if (!f) return;
    // The file stores three u, then three v, then three w. They are regrouped into a u, v pair for
    // each corner, and the last three values are dropped.
    for (int c = 0; c < 3; c++) {
        f->uv[c * 2] = t[c];
        f->uv[c * 2 + 1] = t[3 + c];
    }
}

void hNormal(D3ChunkReader* r, D3MeshReadBuffer*)
{
    // Stored normals are skipped; d3io_ComputeNormals derives them from the faces.
    for (int i = 0; i < 3; i++) f32(r);
}

void hMaterialRef(D3ChunkReader* r, D3MeshReadBuffer* b)
{
    int32_t m;
    // Up to 254 materials the index is one byte, which leaves 255 free to mean no material; above
    // that it takes four bytes, with -1 for none. The material count must therefore be read before
    // any face.
    if (b->materialCount <= 254) {
        uint8_t v = u8(r);
        m = v == 255 ? -1 : v;
    } else {
        m = i32(r);
    }
    // A failed read would look like material 0, so the face is not completed.
    if (r->eof) return;
    if (m < -1 || m >= b->materialCount) {
        refuse(b, "material index out of range");
        return;
    }
    D3IoFace* f = face(b);
    if (!f) return;
    f->material = m;
    f->texture = -1;
    // This completes the face, so the material chunk must be the last one of each face; index or
    // texture data after it would go to the next record.
    b->faceWrite++;
}

// ---- tables

const D3ChunkEntry materialTable[] = {
    {6, hSkip4, nullptr, 0},      {7, hBaseMap, nullptr, 0},       {9, hBumpMap, nullptr, 0},
    {8, hEnvMap, nullptr, 0},     {10, hAlphaType, nullptr, 0},    {38, hAlphaValue, nullptr, 0},
    {11, hColorKey, nullptr, 0},  {12, hNoMipmap, nullptr, 0},     {13, hScrollX, nullptr, 0},
    {14, hScrollY, nullptr, 0},   {15, hMatFloat<0>, nullptr, 0},  {16, hMatFloat<1>, nullptr, 0},
    {17, hMatFloat<2>, nullptr, 0}, {18, hMatFloat<3>, nullptr, 0}, {19, hMatFloat<4>, nullptr, 0},
    {40, hMaterialEnd, nullptr, 0},
};
// The count chunk must precede the materials, as it allocates the records that they fill.
const D3ChunkEntry materialsTable[] = {
    {4, hNumMaterials, nullptr, 0},
    {5, nullptr, materialTable, int(sizeof materialTable / sizeof materialTable[0])},
    {40, nullptr, nullptr, 0},
};
const D3ChunkEntry faceTable[] = {
    {29, hIndex, nullptr, 0}, {30, hUVW, nullptr, 0}, {31, hNormal, nullptr, 0},
    {32, hMaterialRef, nullptr, 0}, {40, nullptr, nullptr, 0},
};
const D3ChunkEntry meshTable[] = {
    {24, hTimeIndex, nullptr, 0}, {25, hNumVertices, nullptr, 0}, {26, hNumFaces, nullptr, 0},
    {27, hVertices, nullptr, 0},
    {28, nullptr, faceTable, int(sizeof faceTable / sizeof faceTable[0])},
    {40, hMeshEnd, nullptr, 0},
};
const D3ChunkEntry objectTable[] = {
    {21, hText, nullptr, 0}, {22, hSkip4, nullptr, 0},
    {23, nullptr, meshTable, int(sizeof meshTable / sizeof meshTable[0])},
    {40, nullptr, nullptr, 0},
};
// Level of the whole stream. The tables nest at most four deep here: top, object, mesh and face.
const D3ChunkEntry topTable[] = {
    {0, hSkip4, nullptr, 0}, {1, hSkip4, nullptr, 0}, {2, hSpace, nullptr, 0},
    {3, nullptr, materialsTable, int(sizeof materialsTable / sizeof materialsTable[0])},
    {20, nullptr, objectTable, int(sizeof objectTable / sizeof objectTable[0])},
    {55, hPoints, nullptr, 0},
    {40, nullptr, nullptr, 0},
};

// Every face must name vertices and a material that exist.
void checkFaces(D3MeshReadBuffer* b)
{
    // These calls change nothing when the arrays already hold the totals.
    if (b->faceTotal > 0 && !growFaces(b, b->faceTotal)) return;
    if (b->vertexBase > 0 && !growVertices(b, b->vertexBase)) return;
    for (int i = 0; i < b->faceTotal; i++) {
        const D3IoFace& f = b->faces[i];
        for (int k = 0; k < 3; k++)
            if (f.v[k] < 0 || f.v[k] >= b->vertexBase) {
                refuse(b, "vertex index out of range");
                return;
            }
        // hMaterialRef tested this already, but a later material count chunk may have made the
        // list shorter.
        if (f.material < -1 || f.material >= b->materialCount) {
            refuse(b, "material index out of range");
            return;
        }
    }
}

}  // namespace

int d3io_ReadChunkCode(D3ChunkReader* r)
{
    // The end of the data gives 43, and a byte above 58 gives 39. Both end the level being read.
    if (r->pos >= r->size) return 43;
    uint8_t c = r->data[r->pos++];
    if ((c & 0x80) || c > 58) return 39;
    return c;
}

int d3io_FindChunkCode(int code, const D3ChunkEntry* table)
{
    // The search stops at code 40, so each table needs that entry, and it must be the last. Since
    // 39 means not found, a table may have at most 39 entries.
    for (int i = 0; i < 64; i++) {
        if (table[i].code == code) return i;
        if (table[i].code == 40) break;
    }
    return 39;
}

void d3io_ReadChunks(D3ChunkReader* r, const D3ChunkEntry* table, int tableSize, D3MeshReadBuffer* b)
{
    (void)tableSize;
    for (;;) {
        if (b->refused) break;
        int code = d3io_ReadChunkCode(r);
        // These codes end the level without its end handler. For a mesh, the totals then do not
        // move on, so its faces and vertices are not counted.
        if (code == 39 || code == 47 || code == 43) break;
        if (code == 40) {
            int i = d3io_FindChunkCode(40, table);
            // The end handler runs before the level is left, which is how hMeshEnd and
            // hMaterialEnd close their records.
            if (i != 39 && table[i].handler) table[i].handler(r, b);
            break;
        }
        int i = d3io_FindChunkCode(code, table);
        // An unknown code is skipped alone. Its length is not known, so the next byte is read as a
        // code.
        if (i == 39) continue;
        const D3ChunkEntry& e = table[i];
        if (e.nested) {
            d3io_ChunkDepth++;
            d3io_ReadChunks(r, e.table, e.nested, b);
        } else if (e.handler) {
            e.handler(r, b);
        } else {
            d3io_ChunkDepth++;
            d3io_ReadChunks(r, table, tableSize, b);
        }
    }
    d3io_ChunkDepth--;
}

int d3io_ReadBGIMemory(const uint8_t* data, size_t size, D3MeshReadBuffer* b, size_t* end)
{
    D3ChunkReader r = {data, size, 0, 0};
    d3io_ChunkDepth = 0;
    uint8_t header[4];
    // The first four bytes are read without being checked.
    take(&r, header, 4);
    if (d3io_ReadChunkCode(&r) == 46) {
        int32_t length = i32(&r);
        const size_t start = r.pos;
        if (!r.eof) d3io_ReadChunks(&r, topTable, int(sizeof topTable / sizeof topTable[0]), b);
        // The length does not limit the reading; it is a claim tested afterwards. With a length of
        // 100 and only 60 bytes after start, the file counts as truncated even if its chunks ended
        // properly.
        if (!b->refused && (r.eof || length < 0 || size - start < size_t(length))) {
            b->truncated = 1;
            err_Message("d3io_ReadBGI(): the mesh file ends inside its chunk stream, refused");
        }
        if (!b->refused && !b->truncated) checkFaces(b);
    }
    if (end) *end = r.pos;
    return !b->refused && !b->truncated;
}

// The caller owns the result and releases it with m_free. Null stands for a missing or empty file,
// a failed allocation or a short read, and size is then 0.
uint8_t* d3io_ReadWholeFile(const char* path, size_t* size, const char* tag)
{
    *size = 0;
    VfsFile* f = path ? vfs_Tfopen(path, "BRN") : nullptr;
    if (!f) return nullptr;
    vfs_fseek(f, 0, SEEK_END);
    long n = vfs_ftell(f);
    vfs_fseek(f, 0, SEEK_SET);
    uint8_t* data = nullptr;
    // The upper bound keeps the size within an int, which the comparison with the read count
    // needs.
    if (n > 0 && n < 0x7fffffffL) {
        data = static_cast<uint8_t*>(m_alloc_debug(size_t(n), tag));
        if (data && vfs_fread(data, 1, size_t(n), f) != int(n)) {
            m_free(data);
            data = nullptr;
        }
    }
    vfs_fclose(f);
    if (data) *size = size_t(n);
    return data;
}

// Parses from the current position, not from the start of the file, so a mesh may follow other
// data.
int d3io_ReadBGI(VfsFile* file, D3MeshReadBuffer* b)
{
    if (!file) return 0;
    long start = vfs_ftell(file);
    vfs_fseek(file, 0, SEEK_END);
    long n = vfs_ftell(file);
    vfs_fseek(file, start, SEEK_SET);
    if (n <= start) return 0;
    size_t len = size_t(n - start);
    auto* data = static_cast<uint8_t*>(m_alloc_debug(len, "d3_io_b:ReadBGI"));
    if (!data) return 0;
    int ok = 0;
    if (vfs_fread(data, 1, len, file) == int(len)) {
        size_t end = 0;
        ok = d3io_ReadBGIMemory(data, len, b, &end);
        // The whole rest of the file was loaded, so the position is set back to just behind the
        // chunks that were parsed, and the caller can read on from there.
        vfs_fseek(file, start + long(end), SEEK_SET);
    }
    m_free(data);
    return ok;
}

void d3io_FreeReadBuffer(D3MeshReadBuffer* b)
{
    if (!b) return;
    m_free(b->materials);
    m_free(b->faces);
    m_free(b->vertices);
    // Clearing the counts, capacities and marks makes the buffer ready for another file.
    std::memset(b, 0, sizeof *b);
}
