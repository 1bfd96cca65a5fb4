// Shapes and shape banks.
#include "units/d2.v1/shp_shape.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "units/d2.v1/gfx_surface.h"

// Builds, converts, checks and draws shapes, which are pixel blocks behind a fixed header, and
// packs them into banks. The grab functions copy a rectangle and pass it to buildShape, which
// stores whole rows or runs of visible pixels with a table of row offsets. Offsets count from the
// start of the shape, so shp_AddToBank can copy it unchanged. The key colour and the palette are
// module state, to be set before the grabs and conversions that read them. The conversions and
// drawRLE follow stored offsets without bounds checks, so a bank from outside should pass
// shp_CheckBank first.
ShpClip shp_Clip = {0, 0, 800, 600};
uint8_t shp_KeyColor[3] = {0, 0, 0};
uint32_t shp_SolidColor[4] = {0, 0, 0, 0};
// Width and height of the shape last handled by a drawer; both are 0 after drawNothing.
uint16_t shp_LastDrawn[2] = {0, 0};

namespace {

// Pixels of exactly these colours mark two points in 8-bit and 24-bit grabs. buildShape records
// their positions and wipes them from the picture.
const uint8_t MARK_A[3] = {255, 0, 0};
const uint8_t MARK_B[3] = {0, 0, 255};
uint8_t g_palette[1024];
// g_palette packed to 16 bits. shp_SetPalette fills both together, and 8-bit conversion reads only
// this one.
uint16_t g_packed[256];
int g_suppress = 0;
int g_spanMode = 1;
// Applied after a shift right by one, it clears bits 14, 9 and 4, where the low bit of one
// five-bit field would fall into the next: 0x7FFF becomes 0x3FFF and then 0x3DEF.
uint16_t g_halfMask = 0xBDEF;
int32_t g_destPitch = 0;

int kindBytes(int kind) { return kind == 2 ? 3 : kind == 1 ? 2 : 1; }

// Moves the finished bytes into a block of exactly their size, which the caller owns and releases
// with m_free. Null when the allocation fails.
uint8_t* exactCopy(const std::vector<uint8_t>& v, const char* tag) {
    uint8_t* s = (uint8_t*)m_alloc_debug(v.size(), tag);
    if (s) std::memcpy(s, v.data(), v.size());
    return s;
}

// A rectangle of pixels of one kind, copied so that marker and key pixels
// can be rewritten without touching the caller's buffer.
struct Grab {
    // Selects the pixel size through kindBytes: 0 is a palette index of one byte, 1 a 16-bit
    // pixel, 2 three colour bytes.
    int kind;             // 0, 1, 2
    int32_t w, h;
    std::vector<uint8_t> px;
    const uint8_t* at(int32_t x, int32_t y) const { return &px[((size_t)y * w + x) * kindBytes(kind)]; }
    uint8_t* at(int32_t x, int32_t y) { return &px[((size_t)y * w + x) * kindBytes(kind)]; }
};

// Builds a shape from the rectangle; transparentBox says what the bounding
// box leaves out, transparentRun what the runs skip.
template <class BoxTest, class RunTest>
uint8_t* buildShape(Grab& g, uint8_t mode, bool runs, bool markers, BoxTest boxClear, RunTest runClear) {
    int bpp = kindBytes(g.kind);
    // maxX stays -1 when no pixel counts as visible, which is how the empty case is told apart
    // below.
    int32_t minX = g.w, minY = g.h, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < g.h; y++)
        for (int32_t x = 0; x < g.w; x++)
            if (!boxClear(g.at(x, y))) {
                if (x < minX) minX = x;
                if (x > maxX) maxX = x;
                if (y < minY) minY = y;
                if (y > maxY) maxY = y;
            }
    // An empty picture becomes a 1 x 1 shape, since checkShape refuses a width or height of 0.
    int32_t left = 0, top = 0, width = 1, height = 1;
    // Width and height count from the corner of the grab, not from left and top. Visible columns 3
    // to 9 give left 3 and width 10, and columns 0 to 2 are stored as well.
    if (maxX >= 0) { left = minX; top = minY; width = maxX + 1; height = maxY + 1; }
    // Without marker pixels the two points are the box's top left and bottom right corners.
    int32_t ax = left, ay = top, bx = width - 1, by = height - 1;
    // Runs after the box was measured, so a marker at the edge still widens the box. If a marker
    // colour occurs more than once, the last pixel in row order wins.
    if (markers) {
        for (int32_t y = 0; y < g.h; y++)
            for (int32_t x = 0; x < g.w; x++) {
                uint8_t* p = g.at(x, y);
                const uint8_t* c = p;
                if (g.kind == 0) c = &g_palette[p[0] * 4];
                bool a = std::memcmp(c, MARK_A, 3) == 0, b = std::memcmp(c, MARK_B, 3) == 0;
                if (!a && !b) continue;
                if (a) { ax = x; ay = y; } else { bx = x; by = y; }
                // The marker becomes a transparent pixel, so the runs built below skip it.
                if (g.kind == 0) p[0] = 0;
                else std::memcpy(p, shp_KeyColor, 3);
            }
    }
    // Only the stored rows and columns exist; a smaller rectangle than the
    // box cannot happen, the box lies inside the grab.
    if (width > g.w) width = g.w;
    if (height > g.h) height = g.h;
    std::vector<uint8_t> s(SHP_DATA, 0);
    by_SetU16(s, SHP_LEFT, (uint32_t)left);
    by_SetU16(s, SHP_WIDTH, (uint32_t)width);
    by_SetU16(s, SHP_TOP, (uint32_t)top);
    by_SetU16(s, SHP_HEIGHT, (uint32_t)height);
    s[SHP_KIND] = (uint8_t)g.kind;
    s[SHP_MODE] = mode;
    by_SetU16(s, SHP_BOX2, (uint32_t)left);
    by_SetU16(s, SHP_BOX2 + 2, (uint32_t)top);
    by_SetU16(s, SHP_BOX2 + 4, (uint32_t)width);
    by_SetU16(s, SHP_BOX2 + 6, (uint32_t)height);
    by_SetU16(s, SHP_MARKA, (uint32_t)ax);
    by_SetU16(s, SHP_MARKA + 2, (uint32_t)ay);
    by_SetU16(s, SHP_MARKB, (uint32_t)bx);
    by_SetU16(s, SHP_MARKB + 2, (uint32_t)by);
    if (!runs) {
        for (int32_t y = 0; y < height; y++) {
            // Rows start at column 0 because width is counted from there.
            const uint8_t* r = g.at(0, y);
            s.insert(s.end(), r, r + (size_t)width * bpp);
        }
        by_SetU32(s, SHP_RUNS, SHP_NORUNS);
        by_SetU32(s, SHP_ROWTABLE, 0);
        by_SetU32(s, SHP_PIXELS, (uint32_t)(width * height));
    } else {
        std::vector<uint32_t> rows;
        uint32_t runCount = 0, pixelCount = 0;
        for (int32_t y = 0; y < height; y++) {
            rows.push_back((uint32_t)s.size());
            size_t countAt = s.size();
            // Holds the place of the row's run count, which is written once the row has been cut
            // up.
            by_AddU32(s, 0);
            uint32_t n = 0;
            int32_t x = 0;
            while (x < width) {
                // A run is a stretch of clear pixels followed by a stretch of visible ones. In a
                // 16-bit row of 6 with only pixels 2 and 3 visible, the first run has skip 4 bytes
                // and length 2, the second skip 4 bytes and length 0.
                int32_t skip = 0, len = 0;
                while (x + skip < width && runClear(g.at(x + skip, y))) skip++;
                while (x + skip + len < width && !runClear(g.at(x + skip + len, y))) len++;
                // The skip is stored in bytes and the length in pixels; readers have to keep the
                // two units apart.
                by_AddU32(s, (uint32_t)(skip * bpp));
                by_AddU32(s, (uint32_t)len);
                // Counted from column 0 because x + skip may equal the width, where at() could
                // index past the last pixel.
                const uint8_t* p = g.at(0, y) + (size_t)(x + skip) * bpp;
                s.insert(s.end(), p, p + (size_t)len * bpp);
                x += skip + len;
                // Length 0 occurs only when the skip has reached the end of the row, so no pixel
                // is lost here.
                if (len == 0) x++;
                n++;
                pixelCount += (uint32_t)len;
            }
            shp_Put32(s.data(), (uint32_t)countAt, n);
            runCount += n;
        }
        // The table follows the last row, so the offsets collected in rows are final by now.
        by_SetU32(s, SHP_ROWTABLE, (uint32_t)s.size());
        for (uint32_t o : rows) by_AddU32(s, o);
        by_SetU32(s, SHP_RUNS, runCount);
        by_SetU32(s, SHP_PIXELS, pixelCount);
    }
    by_SetU32(s, SHP_SIZE, (uint32_t)s.size());
    return exactCopy(s, "shp_t:ShapeHeader");
}

template <class T>
Grab copyRect(int kind, int32_t x, int32_t y, int32_t w, int32_t h, const T* pixels, int32_t pitch) {
    Grab g;
    g.kind = kind;
    // A negative size becomes an empty grab instead of a huge allocation.
    g.w = w > 0 ? w : 0;
    g.h = h > 0 ? h : 0;
    int bpp = kindBytes(kind);
    g.px.resize((size_t)g.w * g.h * bpp);
    // Array elements per pixel: 3 for 24-bit pixels in bytes, 1 for 16-bit pixels in words. The
    // pitch is counted in pixels, so it is multiplied by this as well.
    int per = (int)(bpp / sizeof(T));
    for (int32_t r = 0; r < g.h; r++)
        std::memcpy(&g.px[(size_t)r * g.w * bpp], pixels + ((size_t)(y + r) * pitch + x) * per, (size_t)g.w * bpp);
    return g;
}

uint8_t* grab24(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode, int32_t pitch,
                bool runs) {
    if (!pixels || w <= 0 || h <= 0) return nullptr;
    Grab g = copyRect<uint8_t>(2, x, y, w, h, pixels, pitch);
    auto key = [](const uint8_t* p) { return std::memcmp(p, shp_KeyColor, 3) == 0; };
    return buildShape(g, mode, runs, true, key, key);
}

uint8_t* grab16(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, uint8_t mode, int32_t pitch,
                bool runs) {
    if (!pixels || w <= 0 || h <= 0) return nullptr;
    Grab g = copyRect<uint16_t>(1, x, y, w, h, pixels, pitch);
    uint16_t packedKey = (uint16_t)dd_PackColor(shp_KeyColor[0], shp_KeyColor[1], shp_KeyColor[2]);
    // The box leaves out pixels of value 0, while the runs skip the packed key colour. When the
    // key packs to another value, key pixels widen the box but are still skipped in the runs.
    auto zero = [](const uint8_t* p) { return p[0] == 0 && p[1] == 0; };
    auto key = [packedKey](const uint8_t* p) { return (uint16_t)shp_U16(p, 0) == packedKey; };
    return buildShape(g, mode, runs, false, zero, key);
}

// Runs of a shape: calls f(row, skipBytes, length, pixels) for each run.
template <class F>
bool walkRuns(const uint8_t* shape, F f) {
    uint32_t height = shp_U16(shape, SHP_HEIGHT), table = shp_U32(shape, SHP_ROWTABLE);
    for (uint32_t y = 0; y < height; y++) {
        // Each row is found through the table, so the walk doesn't depend on the order in which
        // the rows are stored.
        uint32_t p = shp_U32(shape, table + y * 4);
        uint32_t n = shp_U32(shape, p);
        p += 4;
        int bpp = kindBytes(shape[SHP_KIND]);
        for (uint32_t i = 0; i < n; i++) {
            uint32_t skip = shp_U32(shape, p), len = shp_U32(shape, p + 4);
            f(y, skip, len, shape + p + 8);
            p += 8 + len * bpp;
        }
    }
    return true;
}

uint8_t* convert(const uint8_t* shape, int from, uint16_t (*pix)(const uint8_t*, bool runs, uint8_t mode)) {
    uint8_t mode = shape[SHP_MODE];
    int fb = kindBytes(from);
    // Starts from the old header, so box, markers and mode carry over; the kind, offsets and
    // totals are replaced.
    std::vector<uint8_t> s(shape, shape + SHP_DATA);
    s[SHP_KIND] = 1;
    auto pack = [&](const uint8_t* p, bool runs) {
        uint16_t v = pix(p, runs, mode);
        // Mode 1 stores each colour field at half its value.
        if (mode == 1) v = (uint16_t)((v >> 1) & g_halfMask);
        size_t o = s.size();
        s.resize(o + 2);
        shp_Put16(s.data(), (uint32_t)o, v);
    };
    if (shp_U32(shape, SHP_RUNS) == SHP_NORUNS) {
        uint32_t n = shp_U16(shape, SHP_WIDTH) * shp_U16(shape, SHP_HEIGHT);
        for (uint32_t i = 0; i < n; i++) pack(shape + SHP_DATA + (size_t)i * fb, false);
    } else {
        std::vector<uint32_t> rows;
        uint32_t runs = 0, pixels = 0;
        int32_t lastRow = -1;
        size_t countAt = 0;
        walkRuns(shape, [&](uint32_t y, uint32_t skip, uint32_t len, const uint8_t* p) {
            // A new row is opened by its first run. buildShape writes at least one run even for a
            // fully clear row, so its shapes get a table entry for each row.
            if ((int32_t)y != lastRow) {
                lastRow = (int32_t)y;
                rows.push_back((uint32_t)s.size());
                countAt = s.size();
                by_AddU32(s, 0);
            }
            shp_Put32(s.data(), (uint32_t)countAt, shp_U32(s.data(), (uint32_t)countAt) + 1);
            // Turns the skip into bytes of the new format: 12 bytes of 24-bit pixels are 4 pixels,
            // hence 8 bytes.
            by_AddU32(s, skip / fb * 2);
            by_AddU32(s, len);
            for (uint32_t i = 0; i < len; i++) pack(p + (size_t)i * fb, true);
            runs++;
            pixels += len;
        });
        by_SetU32(s, SHP_ROWTABLE, (uint32_t)s.size());
        for (uint32_t o : rows) by_AddU32(s, o);
        by_SetU32(s, SHP_RUNS, runs);
        by_SetU32(s, SHP_PIXELS, pixels);
    }
    by_SetU32(s, SHP_SIZE, (uint32_t)s.size());
    return exactCopy(s, "d2:shp:NewShape");
}

// Reports the reason and returns false, so that a check can fail and leave in one statement.
bool bad(const char* who, const char* what) {
    char line[160];
    std::snprintf(line, sizeof line, "%s: broken shape bank (%s)", who ? who : "shp_CheckBank", what);
    err_Message(line);
    return false;
}

// Checks one shape of size bytes.
bool checkShape(const uint8_t* s, uint32_t size, int kind, const char* who) {
    // The length is tested first, because the other fields may be read only once the whole header
    // is known to exist.
    if (size < SHP_DATA || shp_U32(s, SHP_SIZE) != size) return bad(who, "shape size");
    if (s[SHP_KIND] != kind) return bad(who, "shape kind");
    uint32_t w = shp_U16(s, SHP_WIDTH), h = shp_U16(s, SHP_HEIGHT);
    if (w == 0 || h == 0) return bad(who, "shape dimensions");
    int bpp = kindBytes(kind);
    if (shp_U32(s, SHP_RUNS) == SHP_NORUNS) {
        // Computed in 64 bits: two 16-bit sides and 3 bytes a pixel can exceed 32 bits.
        if ((uint64_t)SHP_DATA + (uint64_t)w * h * bpp > size) return bad(who, "short pixel rows");
        return true;
    }
    uint64_t table = shp_U32(s, SHP_ROWTABLE);
    if (table < SHP_DATA || table + (uint64_t)h * 4 > size) return bad(who, "row table");
    uint64_t runs = 0, pixels = 0;
    for (uint32_t y = 0; y < h; y++) {
        uint64_t p = shp_U32(s, (uint32_t)table + y * 4);
        // Rows must lie between the header and the table, with room for at least their run count.
        if (p < SHP_DATA || p + 4 > table) return bad(who, "row offset");
        uint32_t n = shp_U32(s, (uint32_t)p);
        p += 4;
        uint64_t x = 0;
        for (uint32_t i = 0; i < n; i++) {
            // Each run moves p on by 8 bytes or more, so a false run count ends here when p
            // reaches the table.
            if (p + 8 > table) return bad(who, "run beyond the rows");
            uint32_t skip = shp_U32(s, (uint32_t)p), len = shp_U32(s, (uint32_t)(p + 4));
            if (skip % bpp) return bad(who, "run skip");
            x += skip / bpp + (uint64_t)len;
            // Equal to the width is allowed, as a closing run of clear pixels ends exactly there.
            if (x > w) return bad(who, "run beyond the width");
            p += 8 + (uint64_t)len * bpp;
            if (p > table) return bad(who, "run pixels beyond the rows");
            runs++;
            pixels += len;
        }
    }
    // shp_ResizeBank sizes its new block from the stored pixel total, so the totals have to match
    // what the rows hold.
    if (runs != shp_U32(s, SHP_RUNS) || pixels != shp_U32(s, SHP_PIXELS)) return bad(who, "run or pixel totals");
    return true;
}

// Software drawers behind shp_DrawShape: this client draws through
// textures, so only the 16-bit run copy does real work.
void drawUncompressed(const uint8_t* shape) {
    shp_LastDrawn[0] = (uint16_t)shp_U16(shape, SHP_WIDTH);
    shp_LastDrawn[1] = (uint16_t)shp_U16(shape, SHP_HEIGHT);
}
void drawNothing() { shp_LastDrawn[0] = shp_LastDrawn[1] = 0; }

void drawRLE(int32_t x, int32_t y, GfxSurface* s, const uint8_t* shape) {
    int32_t h = (int32_t)shp_U16(shape, SHP_HEIGHT);
    // A shape wholly above or below the clip leaves shp_LastDrawn as it was.
    if (y + h <= shp_Clip.top || y >= shp_Clip.bottom) return;
    shp_LastDrawn[0] = (uint16_t)shp_U16(shape, SHP_WIDTH);
    shp_LastDrawn[1] = (uint16_t)h;
    uint32_t table = shp_U32(shape, SHP_ROWTABLE);
    // Skips the rows above the clip: y = -3 with a clip top of 0 starts at row 3.
    int32_t first = y < shp_Clip.top ? shp_Clip.top - y : 0;
    for (int32_t r = first; r < h && y + r < shp_Clip.bottom; r++) {
        int32_t dy = y + r;
        uint32_t p = shp_U32(shape, table + (uint32_t)r * 4);
        uint32_t n = shp_U32(shape, p);
        p += 4;
        int32_t dx = x;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t skip = shp_U32(shape, p), len = shp_U32(shape, p + 4);
            dx += (int32_t)(skip / 2);
            const uint8_t* px = shape + p + 8;
            // dx moves on even where a pixel is dropped, so the rest of the row stays in place.
            // The test against the allocated size protects memory when the clip is larger than the
            // surface.
            for (uint32_t k = 0; k < len; k++, dx++)
                if (s->pixels && dx >= 0 && dy >= 0 && dx < s->allocWidth && dy < s->allocHeight)
                    std::memcpy(s->pixels + (size_t)dy * s->pitch + (size_t)dx * 2, px + k * 2, 2);
            p += 8 + len * 2;
        }
    }
}

} // namespace

uint8_t* shp_GrabBit24(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode, int32_t pitch) {
    return grab24(x, y, w, h, pixels, mode, pitch, true);
}
// Stores the rows whole, key pixels included, and sets SHP_NORUNS in place of a run count.
uint8_t* shp_GrabBit24NoRS(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode,
                           int32_t pitch) {
    return grab24(x, y, w, h, pixels, mode, pitch, false);
}
uint8_t* shp_GrabBit16(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, uint8_t mode, int32_t pitch) {
    return grab16(x, y, w, h, pixels, mode, pitch, true);
}
uint8_t* shp_GrabBit16NoRS(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, uint8_t mode,
                           int32_t pitch) {
    return grab16(x, y, w, h, pixels, mode, pitch, false);
}

uint8_t* shp_GrabBit8(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, uint8_t mode, int32_t pitch) {
    if (!pixels || w <= 0 || h <= 0) return nullptr;
    Grab g = copyRect<uint8_t>(0, x, y, w, h, pixels, pitch);
    // Indices showing the key colour are folded into index 0, so one test for zero serves both the
    // box and the runs. Index 0 itself is transparent whatever colour it has.
    for (uint8_t& i : g.px)
        if (std::memcmp(&g_palette[i * 4], shp_KeyColor, 3) == 0) i = 0;
    auto zero = [](const uint8_t* p) { return p[0] == 0; };
    return buildShape(g, mode, true, true, zero, zero);
}

uint8_t* shp_GrabShape(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s, uint8_t mode, int withRuns) {
    // copyRect doesn't check its source, so the rectangle must be proved to lie inside the
    // allocated pixels here.
    if (!s || !s->pixels || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > s->allocWidth || y + h > s->allocHeight)
        return nullptr;
    uint8_t* r = nullptr;
    switch (s->bpp) {
    // 8-bit surfaces can only be grabbed with runs; without them the result is null, as for depths
    // not listed here.
    case 8: if (withRuns) r = shp_GrabBit8(x, y, w, h, s->pixels, mode, s->pitchPixels); break;
    case 16:
        r = withRuns ? shp_GrabBit16(x, y, w, h, (const uint16_t*)s->pixels, mode, s->pitchPixels)
                     : shp_GrabBit16NoRS(x, y, w, h, (const uint16_t*)s->pixels, mode, s->pitchPixels);
        break;
    case 24:
        r = withRuns ? shp_GrabBit24(x, y, w, h, s->pixels, mode, s->pitchPixels)
                     : shp_GrabBit24NoRS(x, y, w, h, s->pixels, mode, s->pitchPixels);
        break;
    default: break;
    }
    return r;
}

// Overwrites the existing table in place and returns the bytes written, 40 for a height of 10. The
// shape must have runs, since without them the table offset is 0 and points at the header.
uint32_t shp_SetRowTable(const uint32_t* offsets, uint8_t* shape) {
    uint32_t h = shp_U16(shape, SHP_HEIGHT), t = shp_U32(shape, SHP_ROWTABLE);
    for (uint32_t i = 0; i < h; i++) shp_Put32(shape, t + i * 4, offsets[i]);
    return h * 4;
}

uint8_t* shp_NewBank(uint32_t capacity, const char* tag) {
    if (capacity < BANK_HEADER) capacity = BANK_HEADER;
    return (uint8_t*)m_alloc_debug(capacity, tag ? tag : "d2:shp:NewBank");
}

// Appends a copy of the shape, which the caller still owns. The refusals come before the first
// write, so a result of 0 leaves the bank unchanged.
int shp_AddToBank(const uint8_t* shape, uint8_t* bank, uint32_t capacity) {
    if (!shape || !bank || capacity < BANK_HEADER) return 0;
    uint32_t count = shp_U16(bank, BANK_COUNT);
    if (count >= SHP_MAX_SHAPES) return 0;
    uint32_t total = shp_U32(bank, BANK_TOTAL);
    uint32_t size = shp_U32(shape, SHP_SIZE);
    // A bank counts as new while its total or its count is 0; its first shape then fixes the pixel
    // kind for those that follow.
    bool fresh = total == 0 || count == 0;
    uint32_t start = fresh ? BANK_HEADER : total;
    if (start < BANK_HEADER || (uint64_t)start + size > capacity) return 0;
    if (!fresh && bank[BANK_KIND] != shape[SHP_KIND]) return 0;
    if (fresh) {
        std::memcpy(bank, "SHAPBANK", 8);
        bank[BANK_VERSION] = 1;
        shp_Put32(bank, BANK_TOTAL, BANK_HEADER);
        bank[BANK_KIND] = shape[SHP_KIND];
        // An 8-bit bank takes the palette in force at its first shape; a later shp_SetPalette
        // doesn't reach it.
        if (shape[SHP_KIND] == 0) std::memcpy(bank + BANK_PALETTE, g_palette, sizeof g_palette);
    }
    std::memcpy(bank + start, shape, size);
    shp_Put32(bank, BANK_OFFSETS + count * 4, start);
    shp_Put32(bank, BANK_TOTAL, start + size);
    if (shp_U16(shape, SHP_WIDTH) > shp_U16(bank, BANK_MAXW)) shp_Put16(bank, BANK_MAXW, shp_U16(shape, SHP_WIDTH));
    if (shp_U16(shape, SHP_HEIGHT) > shp_U16(bank, BANK_MAXH)) shp_Put16(bank, BANK_MAXH, shp_U16(shape, SHP_HEIGHT));
    shp_Put16(bank, BANK_COUNT, count + 1);
    return 1;
}

// Returns a pointer into the bank, not a block to free. Only the range 0 to 255 is checked, so
// callers keep n below the bank's count.
uint8_t* shp_GetShape(uint8_t* bank, int n) {
    if (!bank || n < 0 || n > 255) return nullptr;
    return bank + shp_U32(bank, BANK_OFFSETS + (uint32_t)n * 4);
}

int shp_CheckBank(const uint8_t* b, uint32_t size, const char* who) {
    if (!b || size < BANK_HEADER) return bad(who, "short header");
    if (std::memcmp(b, "SHAPBANK", 8) != 0) return bad(who, "no SHAPBANK mark");
    uint32_t count = shp_U16(b, BANK_COUNT), total = shp_U32(b, BANK_TOTAL), kind = b[BANK_KIND];
    if (count > SHP_MAX_SHAPES) return bad(who, "too many shapes");
    if (total < BANK_HEADER || total > size) return bad(who, "total size");
    if (kind > 2) return bad(who, "pixel kind");
    uint32_t maxW = shp_U16(b, BANK_MAXW), maxH = shp_U16(b, BANK_MAXH);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t o = shp_U32(b, BANK_OFFSETS + i * 4);
        // The whole shape header must lie inside the bank before any of its fields is read.
        if (o < BANK_HEADER || (uint64_t)o + SHP_DATA > total) return bad(who, "shape offset");
        uint32_t n = shp_U32(b, o);
        if ((uint64_t)o + n > total) return bad(who, "shape beyond the bank");
        if (!checkShape(b + o, n, (int)kind, who)) return 0;
        if (shp_U16(b + o, SHP_WIDTH) > maxW || shp_U16(b + o, SHP_HEIGHT) > maxH)
            return bad(who, "shape larger than the bank's largest");
    }
    uint32_t frames = shp_U32(b, BANK_FRAMES);
    // Entries take 8 bytes each. The limit is size and not total, because shp_ResizeBank puts this
    // table behind the counted bytes.
    if (frames && (frames < BANK_HEADER || (uint64_t)frames + (uint64_t)shp_U16(b, BANK_FRAMECOUNT) * 8 > size))
        return bad(who, "frame table");
    return 1;
}

int shp_SetPalette(const uint8_t* palette) {
    if (!palette) return 0;
    std::memcpy(g_palette, palette, sizeof g_palette);
    for (int i = 0; i < 256; i++)
        g_packed[i] = (uint16_t)dd_PackColor(palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2]);
    return 1;
}

int shp_SetBankPalette(uint8_t* bank, const uint8_t* palette) {
    if (!bank || !palette) return 0;
    std::memcpy(bank + BANK_PALETTE, palette, 1024);
    return 1;
}

uint8_t* shp_Convert8To16(const uint8_t* shape) {
    if (!shape || shape[SHP_KIND] != 0) return nullptr;
    if (shp_U32(shape, SHP_RUNS) == SHP_NORUNS) {
        err_Message("shp_Convert8To16: Converting of NoReadAndSkip Shapes not surported...");
        return nullptr;
    }
    // Colours come from the palette last given to shp_SetPalette, not from the one stored in a
    // bank.
    return convert(shape, 0, [](const uint8_t* p, bool, uint8_t) { return g_packed[p[0]]; });
}

uint8_t* shp_Convert24To16(const uint8_t* shape) {
    if (!shape || shape[SHP_KIND] != 2) return nullptr;
    return convert(shape, 2, [](const uint8_t* p, bool runs, uint8_t) {
        uint16_t v = (uint16_t)dd_PackColor(p[0], p[1], p[2]);
        // Pixels inside runs are visible, so one that packs to 0 takes the packed value of 5, 5,
        // 5; whole rows keep the 0.
        if (runs && v == 0) v = (uint16_t)dd_PackColor(5, 5, 5);
        return v;
    });
}

uint8_t* shp_ConvertShape(const uint8_t* shape, int kind) {
    if (!shape || kind != 1) return nullptr;
    if (shape[SHP_KIND] == 2) return shp_Convert24To16(shape);
    if (shape[SHP_KIND] == 0) return shp_Convert8To16(shape);
    return nullptr;
}

// Gives back a new 16-bit bank, or the same pointer when there is nothing to convert. Unless keep
// is set, a successful conversion frees the old bank, so the caller must go on with the result.
uint8_t* shp_ResizeBank(uint8_t* bank, int kind, int keep) {
    if (!bank || shp_U32(bank, BANK_TOTAL) == 0) return nullptr;
    int from = bank[BANK_KIND];
    if (kind != 1 || (from != 0 && from != 2)) return bank;
    uint32_t count = shp_U16(bank, BANK_COUNT), total = shp_U32(bank, BANK_TOTAL);
    uint64_t pixels = 0;
    for (uint32_t i = 0; i < count; i++) pixels += shp_U32(shp_GetShape(bank, (int)i), SHP_PIXELS);
    uint32_t frames = shp_U32(bank, BANK_FRAMES), frameBytes = frames ? shp_U16(bank, BANK_FRAMECOUNT) * 8u : 0;
    // Each pixel loses one byte from 24 bits and gains one from 8 bits: 1000 pixels make the bank
    // 1000 bytes smaller or larger.
    uint64_t cap = (from == 2 ? total - pixels : total + pixels) + frameBytes;
    uint8_t* nb = shp_NewBank((uint32_t)cap, "d2:shp:NewBank");
    if (!nb) return nullptr;
    std::memcpy(nb, bank, BANK_HEADER);
    // Zero total and count make shp_AddToBank treat the copied header as a new bank.
    shp_Put32(nb, BANK_TOTAL, 0);
    nb[BANK_KIND] = 1;
    shp_Put16(nb, BANK_COUNT, 0);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* c = shp_ConvertShape(shp_GetShape(bank, (int)i), 1);
        if (c) shp_AddToBank(c, nb, (uint32_t)cap);
        m_free(c);
    }
    if (shp_U32(nb, BANK_TOTAL) == 0) {
        // Nothing converted: keep the header whole as an empty 16-bit bank.
        shp_Put32(nb, BANK_TOTAL, BANK_HEADER);
    }
    // The frame table goes behind the last shape without raising the total, so a shape added
    // afterwards would be written over it.
    if (frames) {
        uint32_t at = shp_U32(nb, BANK_TOTAL);
        if ((uint64_t)at + frameBytes <= cap) {
            std::memcpy(nb + at, bank + frames, frameBytes);
            shp_Put32(nb, BANK_FRAMES, at);
        } else {
            shp_Put32(nb, BANK_FRAMES, 0);
        }
    }
    if (!keep) m_free(bank);
    return nb;
}

void shp_SetSolidColor(uint8_t r, uint8_t g, uint8_t b) {
    uint32_t p = dd_PackColor(r, g, b) & 0xFFFF;
    shp_SolidColor[0] = r;
    shp_SolidColor[1] = g;
    shp_SolidColor[2] = b;
    // The packed colour fills both halves, so one 32-bit write covers two pixels: 0x1234 becomes
    // 0x12341234.
    shp_SolidColor[3] = p | (p << 16);
}

void d2_SetClip(int32_t left, int32_t top, int32_t right, int32_t bottom) { shp_Clip = {left, top, right, bottom}; }

void shp_InitDrawer(int suppress, int spanMode) {
    g_suppress = suppress;
    g_spanMode = spanMode;
    g_halfMask = 0xBDEF;
}

int shp_DrawShape(int32_t x, int32_t y, GfxSurface* s, const uint8_t* shape) {
    if (g_suppress || !shape || !s) return 0;
    int kind = shape[SHP_KIND];
    // Shapes without runs are not painted: the 16-bit kind only records its size, the 24-bit kind
    // just reports 1.
    if (shp_U32(shape, SHP_RUNS) == SHP_NORUNS) {
        if (kind == 1) { drawUncompressed(shape); return 1; }
        return kind == 2 ? 1 : 0;
    }
    int32_t w = (int32_t)shp_U16(shape, SHP_WIDTH);
    if (x > shp_Clip.right || x + w < shp_Clip.left) return 0;
    int32_t oldPitch = g_destPitch;
    g_destPitch = s->pitchPixels;
    if (kind == 0) { drawNothing(); return 1; }
    if (kind == 2) return 1;
    if (kind != 1) { g_destPitch = oldPitch; return 0; }
    // A shape crossing the left or right clip edge is left out whole, yet the result is 1: at x
    // 790 with width 20 it passes an edge at 800. Top and bottom are cut row by row in drawRLE.
    if (x < shp_Clip.left || x + w > shp_Clip.right) drawNothing();
    else drawRLE(x, y, s, shape);
    return 1;
}
