/*
 * Text tables indexed by identifier and filled from one binary resource per file.
 * txt_OpenDefinition collects file names and loads each one through loadInto, which reads the
 * whole resource, has it checked and only then changes the tables. Each slot of txt_Files owns one
 * memory block, and the txt_Text pointers of its identifier range point into that block. Unloading
 * redirects them to kUnloaded but keeps the slot's name and range, so a reload can fill the same
 * identifiers again, perhaps in another language. txt_GetVariant picks one of several strings
 * stored behind a single identifier.
 */
#include "base/texts.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

const char* txt_Text[TXT_MAX_TEXTS];
char txt_Label[TXT_MAX_TEXTS][TXT_LABEL_SIZE];
int32_t txt_Kind[TXT_MAX_TEXTS];
int txt_Count = 0;
int txt_Ready = 0;
TxtFile txt_Files[TXT_MAX_FILES];

namespace {

constexpr size_t kMaxResource = 64u * 1024u * 1024u;
// Recognised by its address, not its content: an empty text inside a loaded block is not taken for
// an unloaded one.
const char kUnloaded[1] = {0};
char g_language[64] = "german";
// Each loaded file's text starts in block order: a text ends where the next one begins
// (or at the block's end), so that a walk over its strings stays inside it.
std::vector<const char*> g_starts[TXT_MAX_FILES];

// Case-insensitive equality of two texts (ASCII letters).
bool sameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
    // Equal only if both texts ended together; a mere prefix leaves one character unequal to zero.
    return *a == *b;
}

void report(const char* fn, const char* path, const char* what) {
    char text[400];
    snprintf(text, sizeof text, "%s: %s: %s", fn, path, what);
    err_Message(text);
}

bool readAll(VfsFile* f, std::vector<uint8_t>* out) {
    uint8_t chunk[16384];
    for (;;) {
        int got = vfs_fread(chunk, 1, sizeof chunk, f);
        if (got < 0) return false;
        if (got == 0) return true;
        // Stops a file above 64 MiB before the chunk is added.
        if (out->size() + size_t(got) > kMaxResource) return false;
        out->insert(out->end(), chunk, chunk + got);
    }
}

void resourcePath(const char* name, char* out, size_t size) {
    // For the default language and the name "menu" this gives textbin_german\menu.res.
    snprintf(out, size, "textbin_%s\\%s.res", g_language, name);
}

// A resource checked whole before anything is taken over.
struct Resource {
    int32_t n = 0, first = 0, last = 0, blockSize = 0;
    std::vector<uint8_t> bytes;
    size_t offsets = 0, labels = 0, kinds = 0, block = 0;
};

// Returns the reason for refusal, or null. After the 12-byte header come n offsets of 4 bytes, n
// labels of 80 and n kinds of 1, then the block size and the block. With n = 2 the labels start at
// 20, the kinds at 180, the size at 182 and the block at 186.
const char* check(Resource* r, int slot) {
    const std::vector<uint8_t>& b = r->bytes;
    if (b.size() < 12) return "truncated header";
    r->n = int32_t(by_GetU32(&b[0]));
    r->first = int32_t(by_GetU32(&b[4]));
    r->last = int32_t(by_GetU32(&b[8]));
    if (r->n <= 0 || r->n > TXT_MAX_TEXTS) return "invalid text count";
    // n is already known to be in range, so the subtraction cannot overflow as first + n could
    // with a damaged header. last is inclusive.
    if (r->first < 0 || r->first > TXT_MAX_TEXTS - r->n || r->last != r->first + r->n - 1)
        return "identifier range outside the tables";
    size_t n = size_t(r->n);
    r->offsets = 12;
    r->labels = 12 + 4 * n;
    r->kinds = 12 + 84 * n;
    size_t sizeAt = 12 + 85 * n;
    if (b.size() < sizeAt + 4) return "truncated tables";
    r->blockSize = int32_t(by_GetU32(&b[sizeAt]));
    r->block = sizeAt + 4;
    if (r->blockSize <= 0 || size_t(r->blockSize) > kMaxResource) return "invalid text block size";
    if (b.size() < r->block + size_t(r->blockSize)) return "truncated text block";
    // With a zero as the block's last byte, each text that starts inside the block also ends
    // inside it.
    if (b[r->block + size_t(r->blockSize) - 1] != 0) return "text block not terminated";
    for (size_t j = 0; j < n; ++j)
        if (by_GetU32(&b[r->offsets + 4 * j]) >= uint32_t(r->blockSize)) return "text offset outside the block";
    for (int i = 0; i < TXT_MAX_FILES; ++i) {
        // The slot being filled is passed over, or a reload would collide with its own range. An
        // unloaded file still has its name, so its identifiers stay reserved.
        if (i == slot || !txt_Files[i].name[0]) continue;
        // Both ends are inclusive: 0..99 and 99..150 overlap, 0..99 and 100..150 do not.
        if (r->first <= txt_Files[i].last && r->last >= txt_Files[i].first)
            return "identifier range overlaps another text file";
    }
    return nullptr;
}

// Opens, checks and takes over a resource into a slot. logMissing: report
// a file that cannot be opened.
// keepRange: the file must hold the slot's identifier range again.
int loadInto(int slot, const char* name, bool logMissing, const char* blockTag, const char* fn,
             bool keepRange = false) {
    char path[256];
    resourcePath(name, path, sizeof path);
    VfsFile* f = vfs_Tfopen(path, "rb");
    if (!f) {
        if (logMissing) {
            char text[300];
            snprintf(text, sizeof text, "Could not open textfile:%s", path);
            err_Message(text);
        }
        return 0;
    }
    Resource r;
    bool ok = readAll(f, &r.bytes);
    vfs_fclose(f);
    const char* why = ok ? check(&r, slot) : "unreadable or too large";
    // Identifiers keep their texts for the whole run: a file that now holds
    // another range is not taken.
    if (!why && keepRange && (r.first != txt_Files[slot].first || r.last != txt_Files[slot].last))
        why = "identifier range changed";
    if (why) {
        report(fn, path, why);
        return 0;
    }
    // Allocated before the slot is touched, so a refusal up to here leaves the tables and the slot
    // as they were.
    char* block = static_cast<char*>(m_alloc_debug(size_t(r.blockSize), blockTag));
    if (!block) return 0;
    memcpy(block, &r.bytes[r.block], size_t(r.blockSize));

    TxtFile& t = txt_Files[slot];
    snprintf(t.name, sizeof t.name, "%s", name);
    t.first = r.first;
    t.last = r.last;
    t.block = block;
    t.blockSize = r.blockSize;
    for (int32_t j = 0; j < r.n; ++j) {
        int id = r.first + j;
        memcpy(txt_Label[id], &r.bytes[r.labels + size_t(j) * TXT_LABEL_SIZE], TXT_LABEL_SIZE);
        // The file's label may fill its whole field, so the end is forced.
        txt_Label[id][TXT_LABEL_SIZE - 1] = 0;
        // Only the low byte comes from the file; the higher bits survive a load. 0x0301 with a
        // file kind of 5 becomes 0x0305.
        txt_Kind[id] = (txt_Kind[id] & ~0xFF) | r.bytes[r.kinds + size_t(j)];
        txt_Text[id] = block + by_GetU32(&r.bytes[r.offsets + 4 * size_t(j)]);
    }
    std::vector<const char*>& starts = g_starts[slot];
    // Identifiers need not follow block order and may share a text, so the starts are sorted and
    // duplicates removed for the search in endOfText.
    starts.assign(txt_Text + r.first, txt_Text + r.last + 1);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return 1;
}

// Must run before the block is freed and before the slot is zeroed, because it needs the range in
// t and the old pointers must not outlive the block.
void pointAtEmpty(const TxtFile& t) {
    for (int id = t.first; id <= t.last && id < TXT_MAX_TEXTS; ++id)
        if (id >= 0) txt_Text[id] = kUnloaded;
    // The slot number comes from the address, so t must be the element of txt_Files itself, not a
    // copy.
    const size_t slot = size_t(&t - txt_Files);
    if (slot < TXT_MAX_FILES) g_starts[slot].clear();
}


}  // namespace

void txt_SetLanguage(const char* language) {
    // Affects later loads only. To switch a loaded file, unload it, set the language and reload
    // it.
    snprintf(g_language, sizeof g_language, "%s", language && *language ? language : "german");
}

const char* txt_GetLanguage() { return g_language; }

bool txt_IsUnloaded(const char* text) { return text == kUnloaded; }

int txt_loadTextFile(const char* name) {
    // A longer name would be cut when stored in the slot, and txt_FindTextFile would no longer
    // match it.
    if (!name || !*name || strlen(name) >= TXT_FILE_NAME_SIZE) return 0;
    int slot = -1;
    for (int i = 0; i < TXT_MAX_FILES && slot < 0; ++i)
        if (!txt_Files[i].name[0]) slot = i;
    if (slot < 0) return 0;
    if (!loadInto(slot, name, true, "txt_txt:txt_loadTextFile:Pointer", "txt_loadTextFile")) return 0;
    // One past the highest identifier; loading a lower range does not reduce it.
    if (txt_Files[slot].last + 1 > txt_Count) txt_Count = txt_Files[slot].last + 1;
    return 1;
}

int txt_FindTextFile(const char* name) {
    if (!name || !*name) return -1;
    for (int i = 0; i < TXT_MAX_FILES; ++i)
        if (txt_Files[i].name[0] && sameText(txt_Files[i].name, name)) return i;
    return -1;
}

int txt_UnloadTextFile(const char* name) {
    int i = txt_FindTextFile(name);
    if (i < 0) return 0;
    TxtFile& t = txt_Files[i];
    if (t.block) {
        pointAtEmpty(t);
        m_free(t.block);
        t.block = nullptr;
        t.blockSize = 0;
    }
    return 1;
}

int txt_ReloadTextFile(const char* name) {
    int i = txt_FindTextFile(name);
    if (i < 0) return 0;
    TxtFile& t = txt_Files[i];
    // Nothing is read again here, even if the language has changed since the load.
    if (t.block) return 1;  // still loaded
    char keep[TXT_FILE_NAME_SIZE];
    // loadInto prints the name into t.name, and snprintf must not have its source and destination
    // overlap.
    memcpy(keep, t.name, sizeof keep);
    return loadInto(i, keep, false, "txt_txt:txt_ReloadTextFile:Pointer", "txt_ReloadTextFile", true);
}

void txt_UnloadAll() {
    for (TxtFile& t : txt_Files) {
        if (!t.block) continue;
        pointAtEmpty(t);
        m_free(t.block);
        memset(&t, 0, sizeof t);
    }
}

// Searches the unbroken run of loaded identifiers from 0 upwards, ignoring case, and returns the
// first match or -1.
int txt_FindLabel(const char* label) {
    if (!label) return -1;
    for (int id = 0; id < TXT_MAX_TEXTS; ++id) {
        if (!txt_Text[id] || txt_Text[id] == kUnloaded) break;
        if (sameText(txt_Label[id], label)) return id;
    }
    return -1;
}

namespace {

// Where the text that begins at text ends: the next text's start in its block, or the
// block's end; null for a text in no loaded block.
const char* endOfText(const char* text) {
    for (int i = 0; i < TXT_MAX_FILES; ++i) {
        const TxtFile& t = txt_Files[i];
        if (!t.block || text < t.block || text >= t.block + t.blockSize) continue;
        const std::vector<const char*>& starts = g_starts[i];
        // Finds the first start beyond text. With starts at 0, 10 and 25, the text at 10 ends at
        // 25 and the one at 25 ends with the block.
        auto next = std::upper_bound(starts.begin(), starts.end(), text);
        return next == starts.end() ? t.block + t.blockSize : *next;
    }
    return nullptr;
}

}  // namespace

// A text may hold several zero-terminated strings in a row, and n counts them from 1. If the
// wanted string is missing or empty, mode 4 gives the first string, mode 8 tries its own
// substitutes, and other modes give the marker that txt_IsUnloaded recognises.
const char* txt_GetVariant(const char* text, int n, int mode) {
    if (!text) return kUnloaded;
    // The walk never leaves the text: a string it does not have counts as empty.
    const char* end = endOfText(text);
    auto string = [text, end](int k) -> const char* {   // string k (from 1), or null
        const char* p = text;
        for (int i = 1; i < k; ++i) {
            while ((!end || p < end) && *p) ++p;
            // p stands on the terminator of string i. For "a", "b" in 4 bytes, string 2 starts at
            // 2; for string 3, p is 3 and the next byte is already the end.
            if (end && p + 1 >= end) return nullptr;
            ++p;
        }
        return p;
    };
    // Mode 8 addresses the second group of strings: n = 1 wants string 5, n = 4 wants string 8.
    const int wanted = mode == 8 ? n + 4 : n;
    const char* p = string(wanted);
    if (p && *p) return p;
    if (mode == 4) return text;
    if (mode == 8) {
        // String 5, or string 7 when the wanted one lies behind it and it is not empty;
        // a text without plural forms gives its first string.
        if (wanted > 7) {
            const char* seventh = string(7);
            if (seventh && *seventh) return seventh;
        }
        const char* fifth = string(5);
        // An empty string 5 is returned as it is; only a missing one falls back to the first
        // string.
        return fifth ? fifth : text;
    }
    return kUnloaded;
}

int txt_OpenDefinition(const char* path) {
    txt_Count = 0;
    std::string disk = path ? path_Resolve(path) : std::string();
    FILE* f = path ? fopen(disk.c_str(), "rb") : nullptr;
    if (!f) {
        box_Show(nullptr, "Could not open Textfiledefinition!", "Error", BOX_OK | BOX_ICON_WARNING);
        return 0;
    }
    std::vector<std::string> names;
    char line[200];
    bool ok = true;
    while (ok && fgets(line, sizeof line, f)) {
        // A line with // anywhere is ignored whole, even when the mark follows an include.
        if (strstr(line, "//")) continue;
        const char* inc = strstr(line, "#include");
        if (!inc) continue;
        const char* q1 = strchr(inc, '"');
        const char* q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
        // An include without two quotes, or one name too many, rejects the definition before any
        // file is loaded.
        if (!q2 || names.size() >= TXT_MAX_FILES) {
            ok = false;
            break;
        }
        std::string name(q1 + 1, q2);
        size_t dot = name.rfind('.');
        // "menu.txt" becomes "menu", since resourcePath adds its own extension.
        if (dot != std::string::npos) name.resize(dot);
        names.push_back(name);
    }
    fclose(f);
    if (!ok) return 0;
    // Stops at the first file that fails; those loaded before it stay loaded, and txt_Ready is not
    // set by this call.
    for (const std::string& n : names)
        if (!txt_loadTextFile(n.c_str())) return 0;
    txt_Ready = 1;
    return 1;
}
