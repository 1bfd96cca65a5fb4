/*
 * Stores a mesh in its finished form as an extra chunk inside its own file, and loads it back
 * without converting again. Writing parses the whole file, converts it, computes radius and
 * normals, and inserts the chunk right after the main stream. Loading walks the top-level chunks
 * to the tagged one, reads its body into memory and decodes it through a bounds-checked cursor
 * into a stock mesh. The writer, the loader and the size calculation share one byte layout, so a
 * change to one must be made in all three.
 */
#include "units/d3/d3_fastload.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "units/d3/d3_stock.h"

// Called, when set, after the new file's bytes are written and before it is closed.
void (*d3io_FastChunkWriteHook)() = nullptr;

namespace {

// fmt must hold exactly one %s, for the path; longer messages are cut to fit the buffer.
void report(const char* fmt, const char* path)
{
    char msg[600];
    std::snprintf(msg, sizeof msg, fmt, path);
    err_Message(msg);
}

bool readI32(VfsFile* f, int32_t* out)
{
    uint8_t b[4];
    if (vfs_fread(b, 1, 4, f) != 4) return false;
    *out = by_GetI32(b);
    return true;
}

// Byte cursor over the chunk body; any overrun marks it bad.
struct Cursor {
    const uint8_t* p;
    size_t size, pos;
    bool bad;
    bool take(void* out, size_t n)
    {
        // pos never passes size, so the subtraction cannot wrap. Once bad is set, all later reads
        // fail too, which lets callers read several values and test once.
        if (bad || size - pos < n) {
            bad = true;
            return false;
        }
        std::memcpy(out, p + pos, n);
        pos += n;
        return true;
    }
    int32_t i32()
    {
        // The zeros are what a failed read returns, so no uninitialised bytes reach the caller.
        uint8_t b[4] = {0, 0, 0, 0};
        take(b, 4);
        return by_GetI32(b);
    }
    float f32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        take(b, 4);
        return by_GetF32(b);
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    // A name of at most 63 characters into a 64-byte slot.
    void name(char* slot)
    {
        std::memset(slot, 0, 64);
        // The terminator is searched for only within the remaining bytes. A missing one, or a name
        // over 63 characters, marks the cursor bad; a 5-character name moves pos on by 6.
        const void* z = !bad && pos < size ? std::memchr(p + pos, 0, size - pos) : nullptr;
        size_t len = z ? size_t(static_cast<const uint8_t*>(z) - (p + pos)) : 0;
        if (!z || len > 63) {
            bad = true;
            return;
        }
        std::memcpy(slot, p + pos, len);
        pos += len + 1;
    }
};

}  // namespace

// On success the file stands just behind the tag and the caller must close it. The length handed
// back still counts the tag's 4 bytes.
VfsFile* d3io_OpenFastChunk(const char* path, int32_t* length)
{
    VfsFile* f = path ? vfs_Tfopen(path, "BRN") : nullptr;
    if (!f) return nullptr;
    uint8_t header[4];
    if (vfs_fread(header, 1, 4, f) != 4) {
        vfs_fclose(f);
        return nullptr;
    }
    for (;;) {
        int c = vfs_fgetc(f);
        // End of file or code 43 ends the walk without a result.
        if (c < 0 || c == 43) break;
        int32_t len = 0;
        // A negative length would seek backwards and could make the walk loop, so it ends the
        // search.
        if (!readI32(f, &len) || len < 0) break;
        if (c == 45) {
            int32_t tag = 0;
            if (len < 4 || !readI32(f, &tag)) break;
            if (uint32_t(tag) == D3IO_FASTCHUNK_TAG) {
                if (length) *length = len;
                return f;
            }
            // The tag has already used 4 of the chunk's bytes.
            if (vfs_fseek(f, len - 4, SEEK_CUR) != 0) break;
            // The length leaves out the chunk's closing code.
            int close = vfs_fgetc(f);
            if (close < 0) break;
            // Any other byte is the next chunk's code, so it is put back for the next round.
            if (close != 47) vfs_fseek(f, -1, SEEK_CUR);
        } else if (vfs_fseek(f, len, SEEK_CUR) != 0) {
            break;
        }
    }
    vfs_fclose(f);
    return nullptr;
}

// Returns 0 only when the flag bit is found set; a file that is absent, short or laid out
// differently counts as static.
int d3io_IsStaticMesh(const char* path)
{
    VfsFile* f = path ? vfs_Tfopen(path, "BRN") : nullptr;
    if (!f) return 1;
    // Header, (code, int), (code, int), then SPACE and its flags.
    uint8_t b[16];
    int got = vfs_fread(b, 1, sizeof b, f);
    vfs_fclose(f);
    // Four header bytes and two pairs of 5 bytes put the code at offset 14 and its flags at 15.
    if (got < 16 || b[14] != 2) return 1;
    return (b[15] & 0x02) ? 0 : 1;
}

// Gives the length field's value: tag included, but not the leading code, the length itself or the
// closing code. For 100 vertices, 50 faces, one material with a single 8-character map name and no
// points it is 2616 + 2450 + 17 = 5083.
int32_t d3io_FastChunkSize(const D3IoConverted* c, const D3MeshReadBuffer* b)
{
    // The fixed 24 bytes are the tag, three counts, the radius and the point count. Eight extra
    // vertices of 24 bytes raise that to 216, but only when there are vertices.
    int32_t n = c->vertexCount > 0 ? 24 * c->vertexCount + 216 : 24;
    // Three indices, six texture coordinates and a normal take 48 bytes, followed by a material
    // reference of 1 or 4 bytes.
    n += c->faceCount * (c->materialCount < 255 ? 49 : 52);
    n += 6 * c->materialCount;
    for (int i = 0; i < c->materialCount; i++) {
        const D3IoMaterial& m = c->materials[i];
        n += int32_t(strnlen(m.baseMap, 63) + strnlen(m.envMap, 63) + strnlen(m.bumpMap, 63)) + 3;
    }
    n += 24 * b->pointCount;
    for (int i = 0; i < b->pointCount; i++) n += int32_t(strnlen(b->points[i].name, 63)) + 1;
    return n;
}

D3StockMesh* d3io_LoadFastChunk(const char* path, const char* stockName, char (*table)[64], int setCount,
                                int tableMaterials)
{
    int32_t length = 0;
    VfsFile* f = d3io_OpenFastChunk(path, &length);
    if (!f) return nullptr;
    // Cannot wrap, because d3io_OpenFastChunk accepts a tagged chunk only with a length of at
    // least 4.
    const size_t bodySize = size_t(length) - 4;
    // The length is only believed as far as the file goes.
    const long at = vfs_ftell(f);
    vfs_fseek(f, 0, SEEK_END);
    const long end = vfs_ftell(f);
    vfs_fseek(f, at, SEEK_SET);
    const bool present = at >= 0 && end >= at && bodySize <= size_t(end - at);
    auto* body = present ? static_cast<uint8_t*>(m_alloc_debug(bodySize ? bodySize : 1, "d3_io_fl:LoadFastChunk(buf)"))
                         : nullptr;
    bool ok = body && vfs_fread(body, 1, bodySize, f) == int(bodySize);
    vfs_fclose(f);
    if (!ok) {
        m_free(body);
        report("d3io_LoadFastChunk(): %s: fast-load chunk cut short, ignored", path);
        return nullptr;
    }
    Cursor c = {body, bodySize, 0, false};
    // The declarators are evaluated left to right, so their order is the file's: materials,
    // vertices, faces.
    const int32_t m = c.i32(), v = c.i32(), fc = c.i32();
    D3StockMesh* s = nullptr;
    D3IoMaterial* mats = nullptr;
    // The upper limits also keep the size products below within reason.
    if (c.bad || m < 0 || v < 0 || fc < 0 || m > D3IO_MAX_ELEMENTS || v > D3IO_MAX_ELEMENTS ||
        fc > D3IO_MAX_ELEMENTS) {
        c.bad = true;
    } else {
        s = static_cast<D3StockMesh*>(m_alloc_debug(sizeof(D3StockMesh), "d3_io_fl:LoadFastChunk(obj)"));
    }
    if (s) {
        std::strncpy(s->name, stockName ? stockName : "", 63);
        s->vertexCount = v;
        s->faceCount = fc;
        if (v > 0) {
            // Every count is held against the bytes that follow before anything is allocated.
            auto* vs = c.size - c.pos >= size_t(v + 8) * 24
                           ? static_cast<D3IoVertex*>(
                                 m_alloc_debug(sizeof(D3IoVertex) * size_t(v + 8), "d3_io_fl:LoadFastChunk(poi)"))
                           : nullptr;
            s->vertices = vs;
            if (vs) {
                // The eight entries behind the mesh's own vertices are loaded too, though
                // vertexCount leaves them out and no face may refer to them.
                for (int i = 0; i < v + 8; i++) {
                    D3IoVertex& x = vs[i];
                    x.x = c.f32(); x.y = c.f32(); x.z = c.f32();
                    x.nx = c.f32(); x.ny = c.f32(); x.nz = c.f32();
                }
            } else {
                c.bad = true;
            }
        }
        s->radius = c.f32();
        // A one-byte reference keeps 255 free to mean no material; from 255 materials on, four
        // bytes are used. The writer must make the same choice.
        const bool byteRef = m < 255;
        // At least one face is allocated, so a null pointer here means failure and not an empty
        // mesh.
        auto* faces = !c.bad && c.size - c.pos >= size_t(fc) * (byteRef ? 49 : 52)
                          ? static_cast<D3IoFace*>(m_alloc_debug(sizeof(D3IoFace) * size_t(fc > 0 ? fc : 1),
                                                                 "d3_io_fl:LoadFastChunk(pol)"))
                          : nullptr;
        s->faces = faces;
        if (!faces) c.bad = true;
        for (int k = 0; k < fc && !c.bad; k++) {
            D3IoFace& x = faces[k];
            for (int32_t& i : x.v) {
                i = c.i32();
                // Indices are checked against v, so a chunk with faces but no vertices is
                // rejected.
                if (i < 0 || i >= v) c.bad = true;
            }
            // The file holds the three even entries first and then the three odd ones, while
            // memory interleaves them.
            for (int i = 0; i < 3; i++) x.uv[i * 2] = c.f32();
            for (int i = 0; i < 3; i++) x.uv[i * 2 + 1] = c.f32();
            x.nx = c.f32(); x.ny = c.f32(); x.nz = c.f32();
            if (byteRef) {
                uint8_t r = c.u8();
                x.material = r == 255 ? -1 : r;
            } else {
                x.material = c.i32();
            }
            // -1 stands for no material; anything else must index the material list.
            if (x.material < -1 || x.material >= m) c.bad = true;
            x.texture = -1;
        }
        // A material takes at least its three name ends and six bytes.
        if (m > 0 && !c.bad && c.size - c.pos < size_t(m) * 9) c.bad = true;
        if (m > 0 && !c.bad) {
            mats = static_cast<D3IoMaterial*>(m_alloc_debug(sizeof(D3IoMaterial) * size_t(m), "d3_io_fl:LoadFastChunk(mat)"));
            if (!mats) c.bad = true;
        }
        for (int i = 0; i < m && !c.bad; i++) {
            D3IoMaterial& x = mats[i];
            c.name(x.baseMap);
            c.name(x.envMap);
            c.name(x.bumpMap);
            x.alphaType = c.u8();
            x.alphaValue = c.u8();
            const uint8_t key = c.u8(), mip = c.u8();
            // A key byte of 0x47 gives colorKey 1, keyBit1 1, keyBits2to5 1 and keyBit6 1; the top
            // bit is dropped. The mip byte is split without shifting, so the writer only has to OR
            // its parts.
            x.colorKey = key & 1;
            x.keyBit1 = (key >> 1) & 1;
            x.keyBits2to5 = (key >> 2) & 0x0f;
            x.keyBit6 = (key >> 6) & 1;
            x.noMipmap = mip & 1;
            x.noMipmapRest = mip & 0xfe;
            x.scrollX = c.u8();
            x.scrollY = c.u8();
        }
        const int32_t n = c.i32();
        // The limit protects the fixed points array inside the stock mesh.
        if (n < 0 || n > D3IO_MAX_POINTS) c.bad = true;
        for (int i = 0; i < n && !c.bad; i++) {
            D3StockPoint& p = s->points[i];
            c.name(p.name);
            p.position.x = c.f32(); p.position.y = c.f32(); p.position.z = c.f32();
            p.rotation.x = c.f32(); p.rotation.y = c.f32(); p.rotation.z = c.f32();
        }
        // Set only after every point was read.
        if (!c.bad) s->pointCount = uint8_t(n);
    }
    // Everything needed has been copied out by now, on success and on failure alike.
    m_free(body);
    if (c.bad) {
        report("d3io_LoadFastChunk(): %s: fast-load chunk damaged, ignored", path);
        if (s) {
            m_free(s->vertices);
            m_free(s->faces);
            m_free(s);
        }
        m_free(mats);
        return nullptr;
    }
    d3io_ApplyTextures(s, static_cast<D3IoFace*>(s->faces), fc, mats, m, table, setCount, tableMaterials, 1,
                       "d3_io_fl:LoadFastChunk(texset)");
    // The materials live only until the textures are applied, so the mesh must not point into
    // them.
    m_free(mats);
    return s;
}

// Returns 1 only when a chunk was written in this call; a file that already has one is left alone
// and gives 0.
int d3io_AddFLChunk(const char* path, int isStatic)
{
    size_t size = 0;
    uint8_t* data = d3io_ReadWholeFile(path, &size, "d3_io_fl:NotMyChunkBufferStart");
    if (!data) return 0;
    D3MeshReadBuffer b{};
    size_t end = 0;
    int written = 0;
    const int ok = d3io_ReadBGIMemory(data, size, &b, &end);
    // The chunk goes where the walk over the top-level chunks will meet it: at the
    // stream's declared end, which a sound file's read ends at too.
    const size_t streamEnd = size >= 9 ? 9 + size_t(by_GetU32(data + 5)) : 0;
    D3IoConverted conv{};
    // An empty mesh gets no chunk, nor does a file whose declared end lies before the parsed data
    // or past the file's size.
    if (ok && b.faceTotal > 0 && b.vertexBase > 0 && streamEnd >= end && streamEnd <= size) {
        VfsFile* existing = d3io_OpenFastChunk(path);
        if (existing) {
            vfs_fclose(existing);
        } else if (d3io_Convert(&b, !b.animFlag && isStatic, 1, &conv)) {
            // isStatic counts only when the read buffer has no animFlag.
            D3IoBounds bounds;
            d3io_ComputeBounds(conv.vertices, conv.vertexCount, &bounds);
            conv.radius = bounds.radius;
            // Radius and normals must be ready before writing, as the loader takes them straight
            // from the chunk.
            d3io_ComputeNormals(conv.vertices, conv.vertexCount, conv.faces, conv.faceCount);
            ByteWriter o;
            const int32_t len = d3io_FastChunkSize(&conv, &b);
            // The 6 bytes outside the length are the leading code, the length field and the
            // closing code.
            o.b.reserve(size_t(len) + 6);
            o.u8(45);
            o.i32(len);
            o.i32(int32_t(D3IO_FASTCHUNK_TAG));
            o.i32(conv.materialCount);
            o.i32(conv.vertexCount);
            o.i32(conv.faceCount);
            // Without vertices the eight extra entries are left out as well, as the loader
            // expects.
            if (conv.vertexCount > 0)
                for (int i = 0; i < conv.vertexCount + 8; i++) {
                    const D3IoVertex& x = conv.vertices[i];
                    o.f32(x.x); o.f32(x.y); o.f32(x.z);
                    o.f32(x.nx); o.f32(x.ny); o.f32(x.nz);
                }
            o.f32(conv.radius);
            const bool byteRef = conv.materialCount < 255;
            for (int k = 0; k < conv.faceCount; k++) {
                const D3IoFace& x = conv.faces[k];
                for (int32_t i : x.v) o.i32(i);
                for (int i = 0; i < 3; i++) o.f32(x.uv[i * 2]);
                for (int i = 0; i < 3; i++) o.f32(x.uv[i * 2 + 1]);
                o.f32(x.nx); o.f32(x.ny); o.f32(x.nz);
                // -1 becomes 255, which the loader turns back into -1.
                if (byteRef) o.u8(x.material < 0 ? 255 : uint8_t(x.material));
                else o.i32(x.material);
            }
            for (int i = 0; i < conv.materialCount; i++) {
                const D3IoMaterial& x = conv.materials[i];
                o.text(x.baseMap, 63);
                o.text(x.envMap, 63);
                o.text(x.bumpMap, 63);
                o.u8(x.alphaType);
                o.u8(x.alphaValue);
                // Packs the bits in the positions the loader takes them from.
                o.u8(uint8_t(x.colorKey | x.keyBit1 << 1 | x.keyBits2to5 << 2 | x.keyBit6 << 6));
                o.u8(uint8_t(x.noMipmap | x.noMipmapRest));
                o.u8(x.scrollX);
                o.u8(x.scrollY);
            }
            o.i32(b.pointCount);
            for (int i = 0; i < b.pointCount; i++) {
                const D3IoPoint& p = b.points[i];
                o.text(p.name, 63);
                for (float x : p.position) o.f32(x);
                for (float x : p.rotation) o.f32(x);
            }
            o.u8(47);
            // A new file under a temporary name replaces the old one whole; what
            // followed the stream stays behind the chunk.
            VfsFile* w = vfs_Tfopen(path, "BWN");
            if (!w) {
                report("d3io_AddFLChunk(): %s cannot be written, converted in memory", path);
            } else {
                // The order is the original stream, the new chunk, then the old tail; a short
                // write skips the rest and makes the result 0.
                bool good = vfs_fwrite(data, 1, streamEnd, w) == int(streamEnd) &&
                            vfs_fwrite(o.b.data(), 1, o.b.size(), w) == int(o.b.size()) &&
                            (size == streamEnd ||
                             vfs_fwrite(data + streamEnd, 1, size - streamEnd, w) == int(size - streamEnd));
                if (d3io_FastChunkWriteHook) d3io_FastChunkWriteHook();
                vfs_fclose(w);
                written = good ? 1 : 0;
            }
        }
    }
    // conv starts zeroed, so this also runs when no conversion took place.
    d3io_FreeConverted(&conv);
    d3io_FreeReadBuffer(&b);
    m_free(data);
    return written;
}
