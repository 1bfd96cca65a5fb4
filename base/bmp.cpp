/*
 * Decodes 8-bit and 24-bit bitmaps into the caller's buffers, averages their colour, and writes
 * pictures back out as uncompressed files. Reading goes through loadHeader: readWhole takes the
 * file into memory, then parse checks it and fills a Header. decodePixels and paletteTriples work
 * from that Header's offsets, so they may run only after parse has accepted the file. Saving
 * builds the complete file in memory and hands it to writeWhole, which replaces the target by a
 * rename. No state is kept between calls.
 */
#include "base/bmp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/quantize.h"
#include "base/vfs.h"
#include "platform/paths.h"

namespace {

// Four bytes for each pixel of the largest picture plus 1 MiB for headers and palette: 268435456 +
// 1048576 = 269484032 bytes.
constexpr size_t kMaxFile = size_t(BMP_MAX_PIXELS) * 4 + (1u << 20);

void report(const char* fn, const char* path, const char* what) {
    char text[512];
    snprintf(text, sizeof text, "%s: %s: %s", fn, path ? path : "", what);
    err_Message(text);
}

// A whole file in memory.
struct FileData {
    // Owned by this object and freed by its destructor, so the early returns of the callers need
    // no cleanup. A copy would free the same block twice.
    uint8_t* data = nullptr;
    size_t size = 0;
    ~FileData() {
        if (data) m_free(data);
    }
};

// The length is not asked for; the buffer doubles until a read returns 0. out is filled only on
// success, and on failure the buffer is released here.
bool readWhole(const char* path, FileData* out) {
    VfsFile* f = path ? vfs_Tfopen(path, "rb") : nullptr;
    if (!f) return false;
    size_t room = 64 * 1024;
    uint8_t* buf = static_cast<uint8_t*>(m_alloc_debug(room, "!bmp:LoadBMPBuffer"));
    size_t used = 0;
    bool ok = buf != nullptr;
    while (ok) {
        if (used == room) {
            // Tested only when the buffer is full. Room doubles from 64 KiB, so 256 MiB still
            // passes and a file that fills 512 MiB is refused.
            if (room >= kMaxFile) {
                ok = false;
                break;
            }
            size_t bigger = room * 2;
            uint8_t* nb = static_cast<uint8_t*>(m_alloc_debug(bigger, "!bmp:LoadBMPBuffer"));
            // buf still holds the old block here, and the cleanup after the loop frees it.
            if (!nb) {
                ok = false;
                break;
            }
            memcpy(nb, buf, used);
            m_free(buf);
            buf = nb;
            room = bigger;
        }
        int got = vfs_fread(buf + used, 1, room - used, f);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        used += size_t(got);
    }
    vfs_fclose(f);
    if (!ok) {
        if (buf) m_free(buf);
        return false;
    }
    out->data = buf;
    out->size = used;
    return true;
}

// What parse learned about a file. For 24-bit files colours stays 0, so the palette takes no room
// in the offsets; for RLE8 stride stays 0, as its rows have no fixed length.
struct Header {
    int width = 0;
    int height = 0;      // absolute
    bool topDown = false;
    int bpp = 0;
    int compression = 0;
    int colours = 0;     // palette entries
    size_t palOffset = 0;
    size_t dataOffset = 0;
    size_t stride = 0;   // bytes per stored row (uncompressed)
};

// Checks the header and places palette and pixel data. why gets the reason
// of a refusal.
bool parse(const FileData& fd, Header* h, const char** why) {
    const uint8_t* d = fd.data;
    // 14 bytes of file header and 40 of info header; the fixed fields read below lie within them.
    if (fd.size < 54) {
        *why = "truncated header";
        return false;
    }
    int32_t w = int32_t(by_GetU32(d + 18));
    int32_t hh = int32_t(by_GetU32(d + 22));
    uint16_t planes = by_GetU16(d + 26);
    uint16_t bpp = by_GetU16(d + 28);
    uint32_t comp = by_GetU32(d + 30);
    uint32_t used = by_GetU32(d + 46);
    if (planes != 1 || !((bpp == 8 && (comp == 0 || comp == 1)) || (bpp == 24 && comp == 0))) {
        *why = "unsupported format";
        return false;
    }
    // A negative height marks rows stored from the top down. INT32_MIN is refused before the
    // negation because its positive value does not fit.
    if (w <= 0 || hh == 0 || hh == INT32_MIN || w > BMP_MAX_SIDE || (hh < 0 ? -hh : hh) > BMP_MAX_SIDE) {
        *why = "bad size";
        return false;
    }
    h->width = w;
    h->height = hh < 0 ? -hh : hh;
    h->topDown = hh < 0;
    // Each side can pass while the product does not: 32768 by 32768 is 2^30 pixels, sixteen times
    // the limit.
    if (int64_t(h->width) * h->height > BMP_MAX_PIXELS) {
        *why = "bad size";
        return false;
    }
    h->bpp = bpp;
    h->compression = int(comp);
    // The palette follows the info header (its stored size when sensible).
    uint32_t info = by_GetU32(d + 14);
    // An info header of 40 bytes puts the palette at 54, one of 124 at 138. A size outside that
    // range is ignored and 54 is taken.
    h->palOffset = (info >= 40 && info <= 124) ? 14 + info : 54;
    if (bpp == 8) {
        if (used > 256) {
            *why = "bad palette size";
            return false;
        }
        // A stored count of 0 means the full 256 entries.
        h->colours = used ? int(used) : 256;
        if (h->palOffset + size_t(h->colours) * 4 > fd.size) {
            *why = "truncated palette";
            return false;
        }
    }
    size_t fixed = h->palOffset + size_t(h->colours) * 4;
    uint32_t stored = by_GetU32(d + 10);
    // The stored offset counts only when it lies behind the palette and inside the file. Otherwise
    // the pixels are taken to follow the palette directly, for 256 colours at 54 + 1024 = 1078.
    h->dataOffset = (stored >= fixed && stored < fd.size) ? stored : fixed;
    if (comp == 0) {
        size_t row = size_t(h->width) * (bpp / 8);
        size_t padded = (row + 3) & ~size_t(3);
        // With a long info header the data offset can lie past the end of a short file; the clamp
        // keeps the unsigned subtraction from wrapping.
        size_t avail = fd.size - (h->dataOffset <= fd.size ? h->dataOffset : fd.size);
        // Rows padded to four bytes are tried first. A 24-bit picture 5 wide and 2 high has
        // 15-byte rows padded to 16: with 32 bytes left the stride is 16, with 30 or 31 it is 15.
        if (avail >= padded * size_t(h->height)) {
            h->stride = padded;
        } else if (avail >= row * size_t(h->height)) {
            h->stride = row;  // rows written without padding
        } else {
            *why = "truncated pixel data";
            return false;
        }
    }
    return true;
}

// A file that cannot be read fails without a message; only a refusal by parse is reported.
bool loadHeader(const char* fn, const char* path, FileData* fd, Header* h) {
    if (!readWhole(path, fd)) return false;
    const char* why = "";
    if (!parse(*fd, h, &why)) {
        report(fn, path, why);
        return false;
    }
    return true;
}

// Stored pixels into top-down rows without padding (1 or 3 bytes; 24-bit
// turned to red, green, blue). dst keeps what RLE8 skips.
void decodePixels(const FileData& fd, const Header& h, uint8_t* dst) {
    const size_t bpp = size_t(h.bpp / 8);
    const size_t row = size_t(h.width) * bpp;
    auto dstRow = [&](int fileRow) {
        // Files normally begin with the bottom row: at height 10, file row 0 becomes picture row
        // 9.
        int y = h.topDown ? fileRow : h.height - 1 - fileRow;
        return dst + size_t(y) * row;
    };
    if (h.compression == 0) {
        for (int r = 0; r < h.height; ++r) {
            const uint8_t* src = fd.data + h.dataOffset + size_t(r) * h.stride;
            uint8_t* out = dstRow(r);
            if (bpp == 1) {
                memcpy(out, src, row);
            } else {
                for (int x = 0; x < h.width; ++x) {
                    out[x * 3 + 0] = src[x * 3 + 2];
                    out[x * 3 + 1] = src[x * 3 + 1];
                    out[x * 3 + 2] = src[x * 3 + 0];
                }
            }
        }
        return;
    }
    // RLE8: every write is checked against the picture.
    const uint8_t* p = fd.data + h.dataOffset;
    const uint8_t* end = fd.data + fd.size;
    int x = 0, y = 0;
    auto put = [&](uint8_t v) {
        // x advances even when the pixel falls outside, so a run that is too long is dropped and
        // does not wrap into the next row.
        if (x < h.width && y < h.height) dstRow(y)[x] = v;
        ++x;
    };
    // Codes come in byte pairs. A nonzero count repeats the value: 03 07 00 00 writes three 7s and
    // ends the row. After a count of 0, value 1 ends the picture, value 2 moves right and down by
    // the next two bytes, and 3 or more announces that many literal bytes.
    while (end - p >= 2 && y < h.height) {
        uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (end - p < 2) break;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            size_t n = value;
            // Literal runs are padded to an even length: a run of 3 copies 3 bytes and moves on by
            // 4. Both numbers are cut to what the file still holds.
            size_t take = n <= size_t(end - p) ? n : size_t(end - p);
            for (size_t i = 0; i < take; ++i) put(p[i]);
            size_t skip = (n + 1) & ~size_t(1);
            p += skip <= size_t(end - p) ? skip : size_t(end - p);
        }
    }
}

// Entries are stored as blue, green, red and a fourth byte that is dropped. Only h.colours triples
// are written; the rest of out keeps what it held.
void paletteTriples(const FileData& fd, const Header& h, uint8_t* out) {
    const uint8_t* q = fd.data + h.palOffset;
    for (int i = 0; i < h.colours; ++i) {
        out[i * 3 + 0] = q[i * 4 + 2];
        out[i * 3 + 1] = q[i * 4 + 1];
        out[i * 3 + 2] = q[i * 4 + 0];
    }
}

// The disk path of a file the tree knows (each folder's disk spelling from
// the root down, then the entry's).
bool diskPathOf(const char* path, std::string* out) {
    VfsDir* node = nullptr;
    VfsEntry* e = vfs_FindEntry(path, vfs_Root(), &node);
    // An entry inside an archive has no disk path of its own, so it fails here.
    if (!e || !node || e->archive) return false;
    std::string dir;
    // Walks up to the root, putting each name in front. No separator is added, so the folder names
    // have to bring their own.
    for (VfsDir* n = node; n; n = n->parent) dir = std::string(n->diskName) + dir;
    *out = dir + (e->diskName ? e->diskName : e->name);
    return true;
}

// Writes a whole file: to a temporary name first, then over the real one.
bool writeWhole(const char* path, const uint8_t* data, size_t size) {
    if (!path || !*path) return false;
    std::string tmp = std::string(path) + ".tmp";
    VfsFile* f = vfs_Tfopen(tmp.c_str(), "wbn");
    if (!f) return false;
    int wrote = vfs_fwrite(data, 1, size, f);
    vfs_fclose(f);
    std::string tmpDisk, dstDisk;
    // The rename happens only after a complete write, so a short write leaves the existing target
    // as it was.
    bool ok = wrote == int(size) && diskPathOf(tmp.c_str(), &tmpDisk);
    VfsEntry* known = ok ? vfs_FindEntry(path) : nullptr;
    if (ok && (!known || known->archive)) {
        // Enter the name into the tree as a disk file (empty until the
        // rename; an archive member it hides stays in its archive).
        VfsFile* g = vfs_Tfopen(path, "wbn");
        if (g) vfs_fclose(g);
    }
    ok = ok && diskPathOf(path, &dstDisk) && path_Rename(tmpDisk.c_str(), dstDisk.c_str());
    vfs_Remove(tmp.c_str());  // drops the entry (and the file when it is still there)
    return ok;
}

// The height is written positive, which means bottom row first; both savers turn the rows to
// match. The colour count of 0 stands for the full palette in 8-bit files.
void infoHeader(uint8_t* p, int width, int height, int bpp) {
    by_PutU32(p + 0, 40);
    by_PutU32(p + 4, uint32_t(width));
    by_PutU32(p + 8, uint32_t(height));
    by_PutU16(p + 12, 1);
    by_PutU16(p + 14, uint16_t(bpp));
    by_PutU32(p + 16, 0);
    by_PutU32(p + 20, 0);
    by_PutU32(p + 24, 1);
    by_PutU32(p + 28, 1);
    by_PutU32(p + 32, 0);
    by_PutU32(p + 36, 0);
}

// The same limits as in parse, so a picture that may be saved is not refused for its size when
// loaded.
bool sizeOk(int width, int height) {
    return width > 0 && height > 0 && width <= BMP_MAX_SIDE && height <= BMP_MAX_SIDE &&
           int64_t(width) * height <= BMP_MAX_PIXELS;
}

}  // namespace

// Reads the whole file, not just the header, so truncated data fails here too. The height is
// delivered as a positive number, and a null output is skipped.
bool bmp_GetInfo(const char* path, int* width, int* height, int* bitsPerPixel) {
    FileData fd;
    Header h;
    if (!loadHeader("bmp_GetInfo", path, &fd, &h)) return false;
    if (width) *width = h.width;
    if (height) *height = h.height;
    if (bitsPerPixel) *bitsPerPixel = h.bpp;
    return true;
}

bool bmp_Load(const char* path, void* pixels, uint8_t* palette, uint8_t flags) {
    // The flags are reduced to what can be delivered: no pixels without a buffer, 32-bit output
    // counts as 24-bit first, and no palette without a buffer or beside RGB output.
    if (!pixels) flags &= uint8_t(~BMP_PIXELS);
    if (flags & BMP_RGB32) flags |= BMP_RGB;
    if (!palette || (flags & BMP_RGB)) flags &= uint8_t(~BMP_PALETTE);
    FileData fd;
    Header h;
    if (!loadHeader("bmp_Load", path, &fd, &h)) return false;
    const size_t n = size_t(h.width) * size_t(h.height);
    const bool wantPixels = flags & BMP_PIXELS;
    const bool want24 = flags & BMP_RGB;

    if (h.bpp == 8 && (flags & BMP_PALETTE)) paletteTriples(fd, h, palette);
    // No palette is read from a 24-bit file, so asking for the palette alone succeeds and leaves
    // the buffer untouched.
    if (!wantPixels) return true;

    uint8_t* out = static_cast<uint8_t*>(pixels);
    if (h.bpp == 8 && !want24) {
        decodePixels(fd, h, out);
        return true;
    }
    if (h.bpp == 24 && !want24) {
        uint8_t* rgb = static_cast<uint8_t*>(m_alloc_debug(n * 3, "!bmp:LoadBMPBuffer"));
        if (!rgb) return false;
        decodePixels(fd, h, rgb);
        uint8_t planes[768];
        int ok = bmp_Quantize(rgb, out, h.width, h.height, 256, 0, planes);
        m_free(rgb);
        if (!ok) return false;
        // Delivered whenever a buffer is left, even without BMP_PALETTE, because the new indices
        // refer to this palette. The quantizer's table holds 256 reds, then greens, then blues,
        // and is regrouped into triples.
        if (palette) {
            for (int i = 0; i < 256; ++i) {
                palette[i * 3 + 0] = planes[i];
                palette[i * 3 + 1] = planes[256 + i];
                palette[i * 3 + 2] = planes[512 + i];
            }
        }
        return true;
    }
    // 24-bit delivery: into the caller's buffer (room for 4 bytes a pixel
    // with BMP_RGB32), widened in place afterwards.
    if (h.bpp == 24) {
        decodePixels(fd, h, out);
    } else {
        uint8_t* idx = static_cast<uint8_t*>(m_alloc_debug(n, "!bmp:LoadBMPBuffer"));
        if (!idx) return false;
        // Zeroed because a file may bring fewer than 256 colours; an index beyond them comes out
        // black.
        uint8_t pal[768] = {};
        paletteTriples(fd, h, pal);
        decodePixels(fd, h, idx);
        for (size_t i = 0; i < n; ++i) memcpy(out + i * 3, pal + idx[i] * 3, 3);
        m_free(idx);
    }
    if (flags & BMP_RGB32) {
        bool bgr = flags & BMP_BGR0;
        // Runs from the last pixel to the first because source and target share the buffer. Pixel
        // 1 moves from bytes 3 to 5 to bytes 4 to 7, touching nothing of pixel 0; going forwards,
        // pixel 0 would overwrite the start of pixel 1. The three values are read before the first
        // write because pixel 0 overlaps itself.
        for (size_t i = n; i-- > 0;) {
            uint8_t r = out[i * 3], g = out[i * 3 + 1], b = out[i * 3 + 2];
            out[i * 4 + 0] = bgr ? b : r;
            out[i * 4 + 1] = g;
            out[i * 4 + 2] = bgr ? r : b;
            out[i * 4 + 3] = 0;
        }
    }
    return true;
}

bool SaveBMP24(const char* path, int width, int height, const uint8_t* rgb) {
    if (!sizeOk(width, height) || !rgb) return false;
    const size_t row = size_t(width) * 3;
    // Rows are stored without padding behind 58 leading bytes: 5 by 2 pixels give 15 * 2 + 58 =
    // 88. parse recognises such rows by the remaining size.
    const size_t size = row * size_t(height) + 58;
    uint8_t* file = static_cast<uint8_t*>(m_alloc_debug(size, "!bmp:SaveBMP24(temp_row)"));
    if (!file) return false;
    file[0] = 'B';
    file[1] = 'M';
    by_PutU32(file + 2, uint32_t(size));
    by_PutU32(file + 10, 58);
    infoHeader(file + 14, width, height, 24);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgb + size_t(height - 1 - y) * row;
        uint8_t* dst = file + 58 + size_t(y) * row;
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3 + 0];
        }
    }
    bool ok = writeWhole(path, file, size);
    m_free(file);
    return ok;
}

bool SaveBMP8(const char* path, int width, int height, const uint8_t* indices,
              const uint8_t* palette) {
    if (!sizeOk(width, height) || !indices) return false;
    const size_t row = size_t(width);
    // 14 + 40 bytes of headers and 256 palette entries of 4 bytes make 1078.
    const size_t size = row * size_t(height) + 1078;
    uint8_t* file = static_cast<uint8_t*>(m_alloc_debug(size, "!bmp:SaveBMP8"));
    if (!file) return false;
    file[0] = 'B';
    file[1] = 'M';
    by_PutU32(file + 2, uint32_t(size));
    by_PutU32(file + 10, 1078);
    infoHeader(file + 14, width, height, 8);
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = file + 54 + i * 4;
        // Without a palette a grey ramp is written: index 128 becomes 128, 128, 128.
        e[0] = palette ? palette[i * 3 + 2] : uint8_t(i);
        e[1] = palette ? palette[i * 3 + 1] : uint8_t(i);
        e[2] = palette ? palette[i * 3 + 0] : uint8_t(i);
        e[3] = 0;
    }
    for (int y = 0; y < height; ++y)
        memcpy(file + 1078 + size_t(y) * row, indices + size_t(height - 1 - y) * row, row);
    bool ok = writeWhole(path, file, size);
    m_free(file);
    return ok;
}

bool bmp_GetColor(const char* path, int* blue, int* green, int* red) {
    FileData fd;
    Header h;
    if (!loadHeader("bmp_GetColor", path, &fd, &h)) return false;
    const size_t n = size_t(h.width) * size_t(h.height);
    // 64 bits wide because 2^26 pixels of value 255 add up to about 17 billion.
    uint64_t sum[3] = {0, 0, 0};
    if (h.bpp == 8) {
        uint8_t* idx = static_cast<uint8_t*>(m_alloc_debug(n, "!bmp:GetColor(data)"));
        if (!idx) return false;
        uint8_t pal[768] = {};
        paletteTriples(fd, h, pal);
        decodePixels(fd, h, idx);
        // Counting the indices first needs one multiplication per palette entry and channel, not
        // one per pixel. Three pixels of red 200 and one of red 0 give 600 / 4 = 150.
        uint64_t count[256] = {};
        for (size_t i = 0; i < n; ++i) count[idx[i]]++;
        m_free(idx);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) sum[c] += count[i] * pal[i * 3 + c];
    } else {
        uint8_t* rgb = static_cast<uint8_t*>(m_alloc_debug(n * 3, "!bmp:GetColor(data)"));
        if (!rgb) return false;
        decodePixels(fd, h, rgb);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) sum[c] += rgb[i * 3 + c];
        m_free(rgb);
    }
    // n is at least 1 because parse refuses empty pictures. The division rounds down.
    if (red) *red = int(sum[0] / n);
    if (green) *green = int(sum[1] / n);
    if (blue) *blue = int(sum[2] / n);
    return true;
}
