// The packed graphics file: a checked index read at start, entries loaded on
// demand, converted into textured banks, and dropped least recently used
// first over the budget.
#include "units/d2.v1/d2_gfxfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/bytes.h"
#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "platform/paths.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d3_texref.h"
#include "units/d2.v1/gfx_screen.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

// Holds the index of the packed graphics file in memory and brings an entry's data in only when it
// is asked for. A request goes from entry to size variant to the entry holding the data, which is
// then read, checked and, for shape banks, converted for drawing. Loaded sizes are summed in the
// shared state, and unreferenced entries are freed when a new one would pass the budget. d2_Open
// must succeed before anything loads. No file handle is kept; each load opens the file again.
D2State d2_State;

namespace {

D2State& S = d2_State;

// The order has to match the D2G_ numbers, because d2_Open stores the entry found for NAMED[i] in
// named[i].
const char* const NAMED[D2G_COUNT] = {"_WIN_ICONS", "_SLIDER_INPUT", "_FONT", "_BUTTON_PULLDOWN", "_WIN_BORDER",
                                      "_WIN_BORDER_PERGA", "_MISC", "_MOUSE_CURSOR", "_EXTRA_SYMBOLS",
                                      "_HEADLINE_GOLD_BIG"};

FILE* openPath(const char* path, const char* mode) {
    std::string p = path_Resolve(path);
    return std::fopen(p.c_str(), mode);
}

// The format always receives a string and a number. Messages without a number end in %.0d and pass
// 0, which prints nothing, so the arguments still match the format.
void report(const char* fmt, const char* a, int b) {
    char line[1200];
    std::snprintf(line, sizeof line, fmt, a, b);
    err_Message(line);
}

// A sub-entry has no data of its own; it is one shape in its parent's bank. Offset 0 can mark it
// because the file begins with the entry count, so no data can start there.
bool isSub(const GfxEntry& e) { return (e.type == 5 || e.type == 8) && e.offset == 0; }

// Shape banks (types below 16) are converted and drawn; the others stay raw bytes.
bool isBank(const GfxEntry& e) { return e.type < 16; }

// An empty name marks a free slot, which is also how readIndex removes a bad entry.
bool validEntry(int i) { return S.entries && i >= 0 && i < S.count && S.entries[i].name[0]; }

// The entry after the screen-size variant, -1 when outside the table.
int variantOf(int entry) {
    // The variants follow their entry directly: entry 40 with the flag set becomes 41 for variant
    // 1 and 42 for variant 2.
    if (!validEntry(entry)) return -1;
    if (S.entries[entry].flags & GFX_VARIANTS) {
        entry += S.variant;
        if (!validEntry(entry)) return -1;
    }
    return entry;
}

// The entry that holds the data: the parent of a sub-entry.
int holderOf(int entry) {
    if (!validEntry(entry)) return -1;
    return isSub(S.entries[entry]) ? S.entries[entry].parent : entry;
}

void freeData(GfxEntry& e) {
    if (!e.data) return;
    if (e.type < 16) {
        // Queued quads may still name the bank's textures: draw them first.
        if (plyshp_QueueLength > 0) plyshp_Flush(0, nullptr, nullptr);
        plyshp_FreeBank((PlyBank*)e.data);
    } else {
        m_free(e.data);
    }
    // The null pointer makes d2_Show load the entry again next time. The sum drops by the size in
    // the file, the same amount that d2_Show added.
    e.data = nullptr;
    S.loadedBytes -= e.size;
}

// Reads and checks the index; marks bad entries free so that lookups miss them.
bool readIndex(FILE* f, long fileSize) {
    uint8_t head[4];
    if (std::fread(head, 1, 4, f) != 4) {
        report("d2_Open: %s has no index%.0d", S.path, 0);
        return false;
    }
    int32_t n = (int32_t)by_GetU32(head);
    // The table was allocated for D2_MAX_ENTRIES records, so a larger count has to be refused
    // before the first one is stored.
    if (n > D2_MAX_ENTRIES) {
        err_Message("d2_Open:Too many Objects in GFX-File...");
        return false;
    }
    // The product is taken in 64 bits, so a huge count cannot wrap around and pass as a small
    // index.
    if (n < 0 || 4 + (int64_t)n * D2_ENTRY_BYTES > fileSize) {
        report("d2_Open: broken index in %s (%d entries)", S.path, n);
        return false;
    }
    uint8_t rec[D2_ENTRY_BYTES];
    for (int i = 0; i < n; i++) {
        if (std::fread(rec, 1, sizeof rec, f) != sizeof rec) return false;
        GfxEntry& e = S.entries[i];
        std::memcpy(e.name, rec, 48);
        e.offset = by_GetU32(rec + 48);
        e.size = (int32_t)by_GetU32(rec + 56);
        e.type = (int32_t)by_GetU32(rec + 60);
        e.flags = by_GetU32(rec + 68);
        e.parent = (int32_t)by_GetU32(rec + 76);
        e.width = (int16_t)by_GetU16(rec + 80);
        e.height = (int16_t)by_GetU16(rec + 82);
        e.data = nullptr;
        e.refs = 0;
        e.lastUse = 0;
    }
    // Set only after every record has been read, as the cleanup after a failure walks count
    // entries. The checks below need the full table because they look back to parents and ahead to
    // variants.
    S.count = n;
    for (int i = 0; i < n; i++) {
        GfxEntry& e = S.entries[i];
        if (!e.name[0]) continue;
        const char* why = nullptr;
        if (!std::memchr(e.name, 0, sizeof e.name)) why = "unterminated name";
        else if (isSub(e)) {
            // The parent must come first and be near enough, since the shape number is the
            // distance between the two: entry 23 with parent 20 is shape 3.
            if (e.parent < 0 || e.parent >= i || isSub(S.entries[e.parent]) || i - e.parent > SHP_MAX_SHAPES - 1)
                why = "bad parent";
            else if (!isBank(S.entries[e.parent]))
                why = "parent is no shape bank";
        } else if (e.size < 0 || (int64_t)e.offset + e.size > fileSize) why = "data beyond the file";
        else if (e.type == 17 && e.size < 16) why = "short raw data";
        else if (e.type < 16 && e.size > 0 && e.size < (int32_t)BANK_HEADER) why = "short shape bank";
        if (!why && (e.flags & GFX_VARIANTS)) {
            // The variants stand in for the entry: they must be of its kind.
            if (i + 2 >= n)
                why = "missing size variants";
            else if (isBank(S.entries[i + 1]) != isBank(e) || isBank(S.entries[i + 2]) != isBank(e))
                why = "size variant of another kind";
        }
        if (why) {
            char line[200];
            std::snprintf(line, sizeof line, "d2_Open: graphic %d skipped (%s)", i, why);
            err_Message(line);
            std::memset(&e, 0, sizeof e);
        }
    }
    // A sub-entry of a skipped bank is skipped too.
    for (int i = 0; i < n; i++)
        if (S.entries[i].name[0] && isSub(S.entries[i]) && !S.entries[S.entries[i].parent].name[0])
            std::memset(&S.entries[i], 0, sizeof(GfxEntry));
    return true;
}

// Collects the names whose textures must not be compressed, taking the text between the first two
// quotes of a line. The first pass counts, the second copies into a block of that size. The file
// is optional, and names are cut to 47 characters.
void readNoCompression(const char* gameFolder) {
    char path[600];
    std::snprintf(path, sizeof path, "%sgfx\\no_compression.ini", gameFolder);
    FILE* f = openPath(path, "r");
    if (!f) return;
    char line[96];
    for (int pass = 0; pass < 2; pass++) {
        int n = 0;
        std::rewind(f);
        while (std::fgets(line, sizeof line, f)) {
            char* a = std::strchr(line, '"');
            char* b = a ? std::strchr(a + 1, '"') : nullptr;
            if (!b) continue;
            if (pass == 1 && n < S.noCompressCount) {
                size_t len = (size_t)(b - a - 1);
                if (len > 47) len = 47;
                std::memcpy(S.noCompress[n], a + 1, len);
                S.noCompress[n][len] = 0;
            }
            n++;
        }
        if (pass == 0) {
            if (n == 0) break;
            S.noCompress = (char(*)[48])m_alloc_debug((size_t)n * 48, "d2:compinfo");
            if (!S.noCompress) break;
            S.noCompressCount = n;
        }
    }
    std::fclose(f);
}

// Ignores case, unlike d2_FindObject, which needs an exact match.
bool listedUncompressed(const char* name) {
    for (int i = 0; i < S.noCompressCount; i++)
        if (strcasecmp(S.noCompress[i], name) == 0) return true;
    return false;
}

// Also cleans up after an open that failed halfway. Entries go first, because freeing a bank may
// still draw queued quads and so must come before plyshp_Close. Clearing the state at the end also
// marks the interface closed.
void freeTables() {
    if (S.entries) {
        for (int i = 0; i < S.count; i++) freeData(S.entries[i]);
        m_free(S.entries);
    }
    m_free(S.noCompress);
    if (S.screen) {
        if (S.screen->level) S.screen->level->Release();
        gfx_FreeSurface(S.screen);
    }
    gfx_FreeSurface(S.white);
    d3_ReleaseTextureRef(S.black);
    d2_FreeObjectTables();
    d2_ForgetFont();
    plyshp_Close();
    gfx_ReleaseRenderToSurface();
    std::memset(&S, 0, sizeof S);
}

} // namespace

int d2_Open(PlWindow*, int32_t width, int32_t height, const char* gameFolder, const char* fileName) {
    // An open interface is refused before anything is allocated.
    if (S.open) return 0;
    if (!gameFolder || !fileName) return 0;
    std::memset(&S, 0, sizeof S);
    // Entry 0 is a valid number, so "not found" has to be -1.
    for (int& n : S.named) n = -1;
    // The z-order list, the object table (numbered) and the window records.
    if (!d2_OpenObjects()) return 0;
    S.entries = (GfxEntry*)m_alloc_debug(sizeof(GfxEntry) * D2_MAX_ENTRIES, "d2:fileobj");
    if (!S.entries) {
        freeTables();
        return 0;
    }
    gfx_ReadDeviceCaps();
    plyshp_Compress = 1;
    gfx_CreateRenderToSurface();
    plyshp_Open();
    d2_RemoveAllFades();

    int pathLen = std::snprintf(S.path, sizeof S.path, "%sgfx\\%s", gameFolder, fileName);
    // A path that was cut would open the wrong file or none, so it counts as a failure.
    if (pathLen < 0 || pathLen >= (int)sizeof S.path) {
        freeTables();
        return 0;
    }
    std::memcpy(S.folder, S.path, sizeof S.folder);
    // Keeps the folder with its backslash: "game\gfx\pack.dat" becomes "game\gfx\".
    if (char* slash = std::strrchr(S.folder, '\\')) slash[1] = 0;
    FILE* f = openPath(S.path, "rb");
    if (!f) {
        report("d2_Open: cannot open %s%.0d", S.path, 0);
        freeTables();
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bool ok = readIndex(f, size);
    std::fclose(f);
    if (!ok) {
        freeTables();
        return 0;
    }
    readNoCompression(gameFolder);
    shp_InitDrawer(0, 1);
    // Open from here on, so that loading may run.
    S.open = 1;
    // Entries flagged to be kept are loaded now, and d2_EvictObject passes over them, so they stay
    // until the close.
    for (int i = 0; i < S.count; i++)
        if ((S.entries[i].flags & GFX_KEEP) && S.entries[i].size != 0) d2_Show(i, nullptr);

    // 0.00125 is 1/800, so the scale is 1 at width 800 and 1.28 at 1024. Only the widths 1024 and
    // 1152 select a variant; the others use the base entries.
    S.scale = (float)width * 0.00125f;
    S.variant = width == 1024 ? 1 : width == 1152 ? 2 : 0;
    S.screenWidth = width;
    S.screenHeight = height;
    d2_SetClip(0, 0, width, height);
    // The middle comes from the real back buffer, which may differ from the size passed in; a zero
    // there falls back to that size.
    uint32_t bw = dd_PresentParams.BackBufferWidth ? dd_PresentParams.BackBufferWidth : (uint32_t)width;
    uint32_t bh = dd_PresentParams.BackBufferHeight ? dd_PresentParams.BackBufferHeight : (uint32_t)height;
    S.centreX = (int32_t)bw / 2;
    S.centreY = (int32_t)bh / 2;

    const int32_t made = gfx_CreateScreen(&S.screen);
    if (made == GFX_SCREEN_NO_FRAME) {
        err_Message("d2_Open: no back buffer");
        freeTables();
        return 0;
    }
    if (made != GFX_SCREEN_MADE) {
        freeTables();
        return 0;
    }
    dd_ClearFrame(0xFF000000u, 0, nullptr);
    GfxSurface wd{};
    wd.width = wd.height = 32;
    wd.bpp = 32;
    S.white = gfx_CreateSurface(&wd, GFX_INTERFACE);
    if (!S.white) {
        freeTables();
        return 0;
    }
    gfx_LockSurface(S.white);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) gfx_PutPixel(x, y, 255, 255, 255, S.white);
    gfx_UnlockSurface(S.white);
    // The font is looked up ahead of the other names because d2_SetFont needs it here; the loop
    // below finds the same entry again.
    S.named[D2G_FONT] = d2_FindObject("_FONT");
    d2_SetFont(S.named[D2G_FONT]);
    S.black = d3_GetTextureRef("BLACK", 0);
    if (!S.black) err_Message("d2_Open: Could not init transparency...");
    for (int i = 0; i < D2G_COUNT; i++) S.named[i] = d2_FindObject(NAMED[i]);
    return 1;
}

// Fades and objects go while the tables still exist, since freeTables releases the tables and
// clears the state. Afterwards d2_Open can be called again.
void d2_Close() {
    if (!S.open) return;
    d2_RemoveAllFades();
    d2_DeleteAllObjects();
    freeTables();
}

// Searches from the start, so the lowest entry wins if a name occurs twice.
int d2_FindObject(const char* name) {
    if (!name || !S.entries) return -1;
    for (int i = 0; i < S.count && i < D2_MAX_ENTRIES; i++)
        if (S.entries[i].name[0] && std::strcmp(S.entries[i].name, name) == 0) return i;
    return -1;
}

// Returns 1 when the data is in memory, whether it was there before or not. A sub-entry loads its
// parent's whole bank. Size variants are not applied here; d2_ResolveGraphic does that first.
int d2_Show(int entry, const char* path) {
    int h = holderOf(entry);
    if (h < 0 || !S.open) return 0;
    GfxEntry& e = S.entries[h];
    if (e.data) return 1;
    if (e.size <= 0) return 0;
    // Frees one entry at a time until the new one fits. If nothing more can be freed, the load
    // goes ahead and the sum passes the budget.
    while (S.loadedBytes + e.size > D2_BUDGET)
        if (!d2_EvictObject()) break;
    uint8_t* block = (uint8_t*)m_alloc_debug((size_t)e.size, "d2:d2_LoadObj");
    if (!block) return 0;
    FILE* f = openPath(path ? path : S.path, "rb");
    if (!f) {
        m_free(block);
        return 0;
    }
    bool ok = std::fseek(f, (long)e.offset, SEEK_SET) == 0 && std::fread(block, 1, (size_t)e.size, f) == (size_t)e.size;
    std::fclose(f);
    if (!ok) {
        report("d2_Show: short data of graphic %s (%d)", e.name, h);
        m_free(block);
        return 0;
    }
    if (e.type < 16) {
        if (!shp_CheckBank(block, (uint32_t)e.size, "d2_Show")) {
            report("d2_Show: graphic %s (%d) refused", e.name, h);
            m_free(block);
            return 0;
        }
        // Compression is a global switch, so it is turned off for this one conversion and put back
        // before anything else is converted.
        int keep = plyshp_Compress;
        if (listedUncompressed(e.name)) plyshp_Compress = 0;
        PlyBank* b = plyshp_FromBank(block);
        plyshp_Compress = keep;
        // Only the converted bank is kept; the raw bytes are not needed after it.
        m_free(block);
        if (!b) return 0;
        e.data = b;
    } else {
        e.data = block;
    }
    S.loadedBytes += e.size;
    return 1;
}

void* d2_GetGraphic(int entry) {
    void* data = nullptr;
    int used = -1;
    d2_ResolveGraphic(entry, &data, &used);
    return data;
}

// Returns 1 even for a bad entry, so callers must look at data and used. It also sets the shared
// shapeIndex, which the next successful lookup overwrites, so it has to be read before then.
int d2_ResolveGraphic(int entry, void** data, int* used) {
    if (data) *data = nullptr;
    if (used) *used = -1;
    int v = variantOf(entry);
    if (v < 0) return 1;
    int h = holderOf(v);
    S.shapeIndex = v - h;
    if (used) *used = v;
    if (d2_Show(v, nullptr) && data) *data = S.entries[h].data;
    return 1;
}

// Counts on the entry that holds the data, so all shapes of a bank share one count and one time of
// use. Each call needs a matching d2_SubRefcount, or the bank can never be evicted.
void d2_AddRefcount(int entry) {
    int h = holderOf(variantOf(entry));
    if (h < 0) return;
    S.entries[h].refs++;
    S.entries[h].lastUse = (int32_t)tb_Tick.load();
}

void d2_SubRefcount(int entry) {
    int h = holderOf(variantOf(entry));
    if (h < 0) return;
    if (S.entries[h].refs <= 0) {
        err_Message("d2_SubRefcount: invalid refcount!");
        S.entries[h].refs = 0;
        return;
    }
    S.entries[h].refs--;
}

// Reads a fresh copy that the caller owns and frees with m_free. It is neither cached nor counted
// against the budget.
uint8_t* d2_ReadGraphicData(int entry, const char* path) {
    int v = variantOf(entry);
    if (v < 0) return nullptr;
    const GfxEntry& e = S.entries[v];
    if (e.size <= 0) return nullptr;
    FILE* f = openPath(path ? path : S.path, "rb");
    if (!f) return nullptr;
    uint8_t* block = (uint8_t*)m_alloc_debug((size_t)e.size, "d2:d2_LoadObj");
    bool ok = block && std::fseek(f, (long)e.offset, SEEK_SET) == 0 &&
              std::fread(block, 1, (size_t)e.size, f) == (size_t)e.size;
    std::fclose(f);
    if (!ok) {
        m_free(block);
        return nullptr;
    }
    return block;
}

// Frees the loaded entry with the oldest use and returns 0 if there is none. Referenced and kept
// entries are passed over, as are entry 0 and anything used in the current tick. With uses at
// ticks 50, 30 and 70 and the time at 70, the one from 30 goes.
int d2_EvictObject() {
    int best = -1;
    int32_t now = (int32_t)tb_Tick.load();
    for (int i = 1; i < S.count; i++) {
        const GfxEntry& e = S.entries[i];
        if (!e.data || e.size == 0 || e.refs >= 1 || (e.flags & GFX_KEEP) || e.lastUse >= now) continue;
        if (best < 0 || e.lastUse < S.entries[best].lastUse) best = i;
    }
    if (best < 0) return 0;
    freeData(S.entries[best]);
    return 1;
}

// Drops only the frame surface and keeps the screen record, so that d2_RestoreScreen can attach a
// new one. The null pointer keeps a second call or the final cleanup from releasing it twice.
void d2_ReleaseScreen() {
    if (S.screen && S.screen->level) {
        S.screen->level->Release();
        S.screen->level = nullptr;
    }
}

void d2_RestoreScreen() {
    if (S.screen) gfx_ReattachScreen(S.screen);
}
