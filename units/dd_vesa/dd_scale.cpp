// Image resampling (nearest, box average, bilinear, row copy) and pixel conversion.
#include "units/dd_vesa/dd_scale.h"

#include <cstddef>
#include <cstring>

#include "units/dd_vesa/dd_target.h"

namespace {

// Resizes and converts the pixels of locked surfaces through each surface's pointer, pitch and
// channel masks. dd_ScaleImage and dd_ConvertImage check their arguments first and then hand the
// work to one helper; a pair of images they cannot handle returns with the destination untouched.
// Layout splits a pixel into three channel values and joins them again, so the averaging and
// interpolating loops need not know the pixel format. No state is kept between calls, and locking
// the surfaces is the caller's job.
bool palettised(const D6SurfaceDesc* d) { return (d->format.flags & D6PF_PALETTEINDEXED8) != 0; }

int32_t bytesOf(const D6SurfaceDesc* d) {
    if (palettised(d)) return 1;
    switch (d->format.bitCount) {
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

uint8_t* rowOf(const D6SurfaceDesc* d, int32_t y) {
    return static_cast<uint8_t*>(d->surface) + (ptrdiff_t)y * d->pitch;
}

// The three channels of an RGB pixel: masked words (16 and 32 bits) or bytes (24 bits).
struct Layout {
    int32_t bytes;
    uint32_t mask[3];
    int32_t shift[3];

    explicit Layout(const D6SurfaceDesc* d) : bytes(bytesOf(d)) {
        mask[0] = d->format.rMask;
        mask[1] = d->format.gMask;
        mask[2] = d->format.bMask;
        uint8_t loss[3], s[3];
        // Only the shifts are kept: get and put work on values of the channel's own width, 0 to 31
        // for a five-bit mask, so the losses are not needed.
        dd_MaskShifts(mask[0], mask[1], mask[2], &loss[0], &s[0], &loss[1], &s[1], &loss[2], &s[2]);
        for (int k = 0; k < 3; k++) shift[k] = s[k];
    }
    void get(const uint8_t* p, int32_t out[3]) const {
        if (bytes == 3) {
            for (int k = 0; k < 3; k++) out[k] = p[k];
            return;
        }
        uint32_t v = 0;
        // v starts at zero because a 16-bit pixel fills only two of its four bytes. memcpy also
        // reads pixels that are not aligned.
        std::memcpy(&v, p, (size_t)bytes);
        for (int k = 0; k < 3; k++) out[k] = mask[k] ? (int32_t)((v & mask[k]) >> shift[k]) : 0;
    }
    void put(uint8_t* p, const int32_t in[3]) const {
        if (bytes == 3) {
            for (int k = 0; k < 3; k++) p[k] = (uint8_t)in[k];
            return;
        }
        uint32_t v = 0;
        for (int k = 0; k < 3; k++)
            if (mask[k]) v |= ((uint32_t)in[k] << shift[k]) & mask[k];
        std::memcpy(p, &v, (size_t)bytes);
    }
};

// Destination column j reads source column j * S / D rounded down, which stays below S because j
// stays below D. With S = 3 and D = 5 the columns read are 0, 0, 1, 1, 2. Pixels are copied whole,
// which palette indices need: the mean of two indices would name an unrelated colour.
void nearest(D6SurfaceDesc* dst, const D6SurfaceDesc* src, int32_t bytes) {
    const int32_t D = (int32_t)dst->width, S = (int32_t)src->width, Dh = (int32_t)dst->height, Sh = (int32_t)src->height;
    for (int32_t i = 0; i < Dh; i++) {
        const uint8_t* s = rowOf(src, (int32_t)((int64_t)i * Sh / Dh));
        uint8_t* d = rowOf(dst, i);
        for (int32_t j = 0; j < D; j++)
            std::memcpy(d + (ptrdiff_t)j * bytes, s + (ptrdiff_t)((int64_t)j * S / D) * bytes, (size_t)bytes);
    }
}

// Each destination pixel is the mean of the source block between its own scaled edge and the next
// one. With S = 8 and D = 3 the columns split into 0-1, 2-4 and 5-7, so no source column is
// skipped or counted twice while shrinking.
void boxAverage(D6SurfaceDesc* dst, const D6SurfaceDesc* src) {
    const Layout in(src), out(dst);
    const int32_t D = (int32_t)dst->width, S = (int32_t)src->width, Dh = (int32_t)dst->height, Sh = (int32_t)src->height;
    for (int32_t i = 0; i < Dh; i++) {
        int32_t y0 = (int32_t)((int64_t)i * Sh / Dh), y1 = (int32_t)((int64_t)(i + 1) * Sh / Dh);
        if (y1 <= y0) y1 = y0 + 1;   // a destination taller than the source: the nearest row
        for (int32_t j = 0; j < D; j++) {
            int32_t x0 = (int32_t)((int64_t)j * S / D), x1 = (int32_t)((int64_t)(j + 1) * S / D);
            if (x1 <= x0) x1 = x0 + 1;
            int64_t sum[3] = {0, 0, 0};
            for (int32_t y = y0; y < y1; y++)
                for (int32_t x = x0; x < x1; x++) {
                    int32_t c[3];
                    in.get(rowOf(src, y) + (ptrdiff_t)x * in.bytes, c);
                    for (int k = 0; k < 3; k++) sum[k] += c[k];
                }
            const int64_t n = (int64_t)(y1 - y0) * (x1 - x0);
            const int32_t v[3] = {(int32_t)(sum[0] / n), (int32_t)(sum[1] / n), (int32_t)(sum[2] / n)};
            out.put(rowOf(dst, i) + (ptrdiff_t)j * out.bytes, v);
        }
    }
}

// Works from the source side: source pixel (r, c) fills the destination block of R rows and C
// columns that starts at (top, left0), and the blocks join without gaps. With S = 3 and D = 8 the
// blocks start at columns 0, 2 and 5 and are 2, 3 and 3 wide.
void bilinear(D6SurfaceDesc* dst, const D6SurfaceDesc* src) {
    const Layout in(src), out(dst);
    const int32_t D = (int32_t)dst->width, S = (int32_t)src->width, Dh = (int32_t)dst->height, Sh = (int32_t)src->height;
    auto at = [&](int32_t r, int32_t c, int32_t v[3]) { in.get(rowOf(src, r) + (ptrdiff_t)c * in.bytes, v); };
    for (int32_t r = 0; r < Sh; r++) {
        const int32_t top = (int32_t)((int64_t)r * Dh / Sh), R = (int32_t)((int64_t)(r + 1) * Dh / Sh) - top;
        // A destination shorter than the source leaves some source rows without a block; skipping
        // them also keeps a zero R out of the divisions below.
        if (R <= 0) continue;
        for (int32_t c = 0; c < S; c++) {
            const int32_t left0 = (int32_t)((int64_t)c * D / S), C = (int32_t)((int64_t)(c + 1) * D / S) - left0;
            if (C <= 0) continue;
            const bool lastCol = c + 1 >= S, lastRow = r + 1 >= Sh;
            int32_t P[3], Q[3], B[3], Z[3];
            at(r, c, P);
            // Beyond the right or bottom edge there is no neighbour to read, so the edge pixel is
            // repeated and the colour stays flat there.
            if (lastCol) std::memcpy(Q, P, sizeof Q); else at(r, c + 1, Q);
            if (lastRow) std::memcpy(B, P, sizeof B); else at(r + 1, c, B);
            if (lastRow) std::memcpy(Z, Q, sizeof Z);
            else if (lastCol) std::memcpy(Z, B, sizeof Z);
            else at(r + 1, c + 1, Z);
            for (int32_t k = 0; k < R; k++) {
                uint8_t* row = rowOf(dst, top + k);
                for (int32_t x = 0; x < C; x++) {
                    int32_t v[3];
                    for (int ch = 0; ch < 3; ch++) {
                        // k and x stop one short of R and C, so the neighbour's own colour first
                        // appears where the next block starts. With P = 10, B = 20 and R = 4 the
                        // left edge runs 10, 12, 15, 17.
                        const int32_t l = P[ch] + (k * (B[ch] - P[ch])) / R;
                        const int32_t rt = Q[ch] + (k * (Z[ch] - Q[ch])) / R;
                        v[ch] = l + (x * (rt - l)) / C;
                    }
                    out.put(row + (ptrdiff_t)(left0 + x) * out.bytes, v);
                }
            }
        }
    }
}

// Copies rows of width x bytes; stops at the shorter image's rows.
void copyRows(D6SurfaceDesc* dst, const D6SurfaceDesc* src, int32_t bytes) {
    const uint32_t rows = dst->height < src->height ? dst->height : src->height;
    for (uint32_t y = 0; y < rows; y++)
        std::memcpy(rowOf(dst, (int32_t)y), rowOf(src, (int32_t)y), (size_t)dst->width * (size_t)bytes);
}

// Packs 8-bit red, green and blue into a destination pixel of its masks.
uint16_t pack16(const D6SurfaceDesc* dst, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t loss[3], shift[3];
    dd_MaskShifts(dst->format.rMask, dst->format.gMask, dst->format.bMask, &loss[0], &shift[0], &loss[1], &shift[1],
                  &loss[2], &shift[2]);
    const uint8_t v[3] = {r, g, b};
    uint32_t p = 0;
    // With masks 0xF800, 0x07E0 and 0x001F the colour 200, 100, 50 becomes (25 << 11) + (25 << 5)
    // + 6 = 52006. An absent channel has a loss of 8 and is left out.
    for (int k = 0; k < 3; k++)
        if (loss[k] < 8) p += (uint32_t)(v[k] >> loss[k]) << shift[k];
    return (uint16_t)p;
}

bool usable(const D6SurfaceDesc* d) { return d && d->surface && d->width && d->height; }

}  // namespace

void dd_ScaleImage(D6SurfaceDesc* dst, const D6SurfaceDesc* src) {
    if (!usable(dst) || !usable(src)) return;
    if (dst->format.bitCount != src->format.bitCount) return;
    const bool pal = palettised(src);
    const int32_t bytes = bytesOf(src);
    if (!pal && bytes < 2) return;
    // The widths alone choose the method. At equal widths rows are copied one to one even if the
    // heights differ, and a taller destination keeps its old lower rows.
    if (dst->width == src->width) copyRows(dst, src, bytes);
    else if (pal) nearest(dst, src, 1);
    else if (dst->width < src->width) boxAverage(dst, src);
    else bilinear(dst, src);
}

void dd_ConvertImage(D6SurfaceDesc* dst, const D6SurfaceDesc* src, const D6PaletteEntry* palette) {
    if (!usable(dst) || !usable(src)) return;
    if (dst->width != src->width || dst->height != src->height) return;
    if (dst->format.bitCount == src->format.bitCount || (palettised(dst) && palettised(src))) {
        const int32_t bytes = bytesOf(src);
        if (bytes) copyRows(dst, src, bytes);
        return;
    }
    if (dst->format.bitCount != 16) return;
    if (palettised(src)) dd_ConvertPal8To16(dst, src, palette);
    else if (src->format.bitCount == 24) dd_Convert24To16(dst, src);
}

// The loops run over the destination's size, so a direct caller must pass a source at least as
// large; dd_ConvertImage has already demanded equal sizes. The palette must reach the highest
// index found in the image.
void dd_ConvertPal8To16(D6SurfaceDesc* dst, const D6SurfaceDesc* src, const D6PaletteEntry* palette) {
    if (!usable(dst) || !usable(src) || !palette) return;
    for (uint32_t y = 0; y < dst->height; y++) {
        const uint8_t* s = rowOf(src, (int32_t)y);
        uint8_t* d = rowOf(dst, (int32_t)y);
        for (uint32_t x = 0; x < dst->width; x++) {
            const D6PaletteEntry& e = palette[s[x]];
            const uint16_t v = pack16(dst, e.red, e.green, e.blue);
            std::memcpy(d + 2 * x, &v, 2);
        }
    }
}

void dd_Convert24To16(D6SurfaceDesc* dst, const D6SurfaceDesc* src) {
    if (!usable(dst) || !usable(src)) return;
    for (uint32_t y = 0; y < dst->height; y++) {
        const uint8_t* s = rowOf(src, (int32_t)y);
        uint8_t* d = rowOf(dst, (int32_t)y);
        for (uint32_t x = 0; x < dst->width; x++) {
            const uint16_t v = pack16(dst, s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            std::memcpy(d + 2 * x, &v, 2);
        }
    }
}
