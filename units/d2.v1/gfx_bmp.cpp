// Bitmap files: header checks in 64 bits, the stored data offset, rows
// bottom-up or top-down with their padding.
#include "units/d2.v1/gfx_bmp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "base/memory.h"
#include "platform/paths.h"
#include "units/d2.v1/gfx_surface.h"

namespace {

// Reads uncompressed 24-bit bitmaps into a plain byte buffer or a 32-bit surface. The readers
// share one path: openFile resolves the name, readHeader checks the header against the file's real
// length and fills an Info, and readPixels turns the rows into top-down red, green, blue. The
// probe stops after the header, so a caller can size its memory first. gfx_LoadBMPSurface joins
// the steps: probe, create, lock, read, unlock, and free again if the read failed.
enum { MAX_SIDE = 16384, MAX_PIXELS = 32 * 1024 * 1024 };

struct Info {
    int32_t width, height;     // height as stored (negative: top-down)
    uint32_t rows;             // |height|
    uint64_t stride;           // bytes a stored row
    uint64_t dataOffset;
};

FILE* openFile(const char* path) {
    if (!path) return nullptr;
    std::string p = path_Resolve(path);
    return std::fopen(p.c_str(), "rb");
}

// 1 good, 0 another kind of file or a broken header.
int readHeader(FILE* f, Info* out, uint64_t fileSize) {
    uint8_t h[54];
    if (std::fread(h, 1, sizeof h, f) != sizeof h) return 0;
    if (h[0] != 'B' || h[1] != 'M') return 0;
    if (by_GetU32(h + 14) < 40) return 0;
    int32_t w = (int32_t)by_GetU32(h + 18), ht = (int32_t)by_GetU32(h + 22);
    if (by_GetU16(h + 26) != 1 || by_GetU16(h + 28) != 24 || by_GetU32(h + 30) != 0) return 0;
    // INT32_MIN is refused because it has no positive counterpart and the negation below would
    // overflow.
    if (w <= 0 || ht == 0 || ht == INT32_MIN) return 0;
    uint32_t rows = (uint32_t)(ht < 0 ? -ht : ht);
    // Both limits matter: 16384 x 2048 just fits MAX_PIXELS, while 16384 x 16384 passes the side
    // check but not this one.
    if (w > MAX_SIDE || rows > MAX_SIDE || (uint64_t)w * rows > MAX_PIXELS) return 0;
    uint64_t colours = by_GetU32(h + 46);
    uint64_t computed = 54 + 4 * colours;
    uint64_t stored = by_GetU32(h + 10);
    out->width = w;
    out->height = ht;
    out->rows = rows;
    // Rounds the row up to a multiple of four bytes: width 5 gives 15 bytes of colour and a stride
    // of 16, width 4 stays at 12.
    out->stride = ((uint64_t)w * 3 + 3) & ~(uint64_t)3;
    // The stored data offset wins when it points past the headers.
    out->dataOffset = stored >= 54 ? stored : computed;
    // The sum is made in 64 bits, so a huge stored offset cannot wrap round and pass as lying
    // inside the file.
    if (out->dataOffset + out->stride * rows > fileSize) return 0;
    return 1;
}

// Reads the pixels top row first as red, green, blue. -1 cannot open,
// 0 not such a file, 1 read.
int readPixels(const char* path, std::vector<uint8_t>& rgb, Info* info) {
    FILE* f = openFile(path);
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A failed ftell gives -1, which must be caught before the cast turns it into a huge size.
    int ok = size > 0 && readHeader(f, info, (uint64_t)size);
    if (ok) {
        std::vector<uint8_t> row((size_t)info->stride);
        rgb.assign((size_t)info->width * info->rows * 3, 0);
        ok = std::fseek(f, (long)info->dataOffset, SEEK_SET) == 0;
        for (uint32_t i = 0; ok && i < info->rows; i++) {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) { ok = 0; break; }
            // With 3 rows and a positive height, stored row 0 lands in output row 2; a negative
            // height keeps the stored order.
            uint32_t y = info->height > 0 ? info->rows - 1 - i : i;
            uint8_t* o = &rgb[(size_t)y * info->width * 3];
            for (int32_t x = 0; x < info->width; x++) {
                o[x * 3] = row[x * 3 + 2];
                o[x * 3 + 1] = row[x * 3 + 1];
                o[x * 3 + 2] = row[x * 3];
            }
        }
    }
    std::fclose(f);
    return ok ? 1 : 0;
}

} // namespace

int32_t gfx_ProbeBMP24(const char* path) {
    FILE* f = openFile(path);
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    Info info;
    int ok = size > 0 && readHeader(f, &info, (uint64_t)size);
    std::fclose(f);
    if (!ok) return -2;
    // Width sits in the low half and height in the high half: 640 x 480 gives 480 * 65536 + 640 =
    // 31457920.
    return (int32_t)((uint32_t)(info.width & 0xFFFF) | ((uint32_t)info.height << 16));
}

int gfx_ReadBMP24Pixels(const char* path, uint8_t* buffer) {
    if (!buffer) return 0;
    std::vector<uint8_t> rgb;
    Info info;
    if (readPixels(path, rgb, &info) != 1) return 0;
    // Copied only after a complete read, so a failure leaves the caller's buffer untouched.
    std::memcpy(buffer, rgb.data(), rgb.size());
    return 1;
}

int gfx_ReadBMP24Surface(const char* path, GfxSurface* s) {
    if (!s) return 0;
    std::vector<uint8_t> rgb;
    Info info;
    if (readPixels(path, rgb, &info) != 1) return 0;
    // The result tells whether the file was read: other formats, or a surface without pixels,
    // still give 1 with nothing written.
    if ((s->format != GFX_FORMAT_ARGB32 && s->format != GFX_FORMAT_XRGB32) || !s->pixels) return 1;
    // The picture is cut to the allocated size; surface pixels outside it keep their old content.
    int32_t w = info.width < s->allocWidth ? info.width : s->allocWidth;
    int32_t h = (int32_t)info.rows < s->allocHeight ? (int32_t)info.rows : s->allocHeight;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint8_t* c = &rgb[((size_t)y * info.width + x) * 3];
            uint8_t* p = s->pixels + (size_t)y * s->pitch + (size_t)x * 4;
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
            p[3] = (c[0] | c[1] | c[2]) ? 255 : 0;
        }
    return 1;
}

GfxSurface* gfx_LoadBMPSurface(const char* path) {
    int32_t probe = gfx_ProbeBMP24(path);
    if (probe < 0) return nullptr;
    GfxSurface desc{};
    desc.width = probe & 0xFFFF;
    desc.height = (probe >> 16) & 0x7FFF;
    desc.bpp = 24;
    uint32_t kind = GFX_INTERFACE;
    if (desc.width > gfx_Caps.maxSide || desc.height > gfx_Caps.maxSide) kind = GFX_IMAGE | GFX_INTERFACE;
    GfxSurface* s = gfx_CreateSurface(&desc, kind);
    if (!s) return nullptr;
    gfx_LockSurface(s);
    int ok = gfx_ReadBMP24Surface(path, s);
    gfx_UnlockSurface(s);
    if (!ok) {
        gfx_FreeSurface(s);
        return nullptr;
    }
    return s;
}
