/*
 * Numbers pass through small byte buffers, which keeps their layout in the file independent of the
 * processor. A block is stored as its byte count and an array as its element count and element
 * size, each followed by the raw bytes exactly as they lie in memory. The counted readers check
 * those numbers first and then let readExactly fetch the data. Records carry no type mark, so they
 * must be read in the order in which they were written.
 */
#include "base/records.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"

namespace {

// The buffer holds four floats, so n must not exceed 4; readFloats has the same limit.
int writeFloats(VfsFile* f, const float* v, int n) {
    if (!v) return -1;
    uint8_t b[16];
    for (int i = 0; i < n; ++i) by_PutF32(b + i * 4, v[i]);
    return vfs_fwrite(b, 1, size_t(n) * 4, f);
}

int readFloats(VfsFile* f, float* v, int n) {
    if (!v) return -1;
    uint8_t b[16];
    int got = vfs_fread(b, 1, size_t(n) * 4, f);
    // After a short read only floats that arrived whole are stored: 10 bytes of a 12-byte vector
    // set v[0] and v[1] and leave v[2] as it was.
    for (int i = 0; i < n && got >= (i + 1) * 4; ++i) v[i] = by_GetF32(b + i * 4);
    return got;
}

void report(const char* fn, const char* what, int64_t value) {
    char text[160];
    snprintf(text, sizeof text, "%s: %s (%lld)", fn, what, static_cast<long long>(value));
    err_Message(text);
}

// Skips bytes from the current position: by seeking where the handle can,
// else by reading them.
void skip(VfsFile* f, uint64_t bytes) {
    if (bytes == 0) return;
    // The offset is passed as a long, which has only 32 bits on some platforms, so larger
    // distances are read through instead.
    if (bytes <= 0x7FFFFFFF && vfs_fseek(f, long(bytes), SEEK_CUR) == 0) return;
    uint8_t scratch[4096];
    while (bytes) {
        size_t n = bytes < sizeof scratch ? size_t(bytes) : sizeof scratch;
        int got = vfs_fread(scratch, 1, n, f);
        if (got <= 0) return;
        bytes -= uint64_t(got);
    }
}

// Reads exactly n bytes into new memory under the tag, growing a staging
// buffer as the data arrives, so that a count larger than the file costs
// no more than the file. Null when the file ends first.
void* readExactly(VfsFile* f, size_t n, const char* tag) {
    constexpr size_t kDirect = 1u << 20;
    // Up to 1 MiB is allocated at once and read straight into place; a larger size is first staged
    // in 1 MiB steps.
    if (n <= kDirect) {
        void* p = m_alloc_debug(n, tag);
        if (!p) return nullptr;
        if (vfs_fread(p, 1, n, f) != int(n)) {
            m_free(p);
            return nullptr;
        }
        return p;
    }
    std::vector<uint8_t> staged;
    while (staged.size() < n) {
        size_t want = n - staged.size();
        if (want > kDirect) want = kDirect;
        size_t at = staged.size();
        staged.resize(at + want);
        int got = vfs_fread(staged.data() + at, 1, want, f);
        if (got != int(want)) return nullptr;
    }
    void* p = m_alloc_debug(n, tag);
    if (p) memcpy(p, staged.data(), n);
    return p;
}

int readBlock(VfsFile* f, void** out, const char* tag, const char* fn) {
    if (out) *out = nullptr;
    int32_t n = 0;
    if (!out || bio_ReadInt(f, &n) != 4) return 0;
    // An empty block gives 0 and a null pointer, just as a failure does, but without a message.
    if (n == 0) return 0;
    if (n < 0 || uint32_t(n) > BIO_MAX_BYTES) {
        report(fn, "invalid block size", n);
        return 0;
    }
    void* p = readExactly(f, size_t(n), tag);
    // A failed allocation also ends here and is reported with the same words.
    if (!p) {
        report(fn, "block runs past the end of the file", n);
        return 0;
    }
    *out = p;
    return n;
}

int readArray(VfsFile* f, int32_t expected, void** out, const char* tag, const char* fn) {
    if (out) *out = nullptr;
    int32_t c = 0, s = 0;
    if (!out || bio_ReadInt(f, &c) != 4 || bio_ReadInt(f, &s) != 4) return 0;
    if (c < 0 || s < 0) {
        report(fn, "invalid array count or size", c < 0 ? c : s);
        return 0;
    }
    // Both factors are below 2^31, so the 64-bit product cannot overflow.
    uint64_t bytes = uint64_t(c) * uint64_t(s);
    if (s != expected) {
        // Moves past the unwanted elements so that the next record can still be read: 10 elements
        // of 12 bytes, where 16 were expected, skip 120 bytes. This comes before the size limit
        // because nothing is allocated for them.
        skip(f, bytes);
        char text[96];
        snprintf(text, sizeof text, "%s: Tried to load invalid array-sizes...", fn);
        err_Message(text);
        return 0;
    }
    if (bytes > BIO_MAX_BYTES) {
        report(fn, "invalid array size", int64_t(bytes));
        return 0;
    }
    // No data follows, so the pointer stays null; with an element size of 0 the count can still be
    // positive.
    if (bytes == 0) return c;
    void* p = readExactly(f, size_t(bytes), tag);
    if (!p) {
        report(fn, "array runs past the end of the file", int64_t(bytes));
        return 0;
    }
    *out = p;
    return c;
}

}  // namespace

int bio_WriteByte(VfsFile* f, int value) {
    uint8_t b = uint8_t(value);
    return vfs_fwrite(&b, 1, 1, f);
}

int bio_WriteInt(VfsFile* f, int32_t value) {
    uint8_t b[4];
    by_PutU32(b, uint32_t(value));
    return vfs_fwrite(b, 1, 4, f);
}

int bio_WriteFloat(VfsFile* f, float value) { return writeFloats(f, &value, 1); }

int bio_WriteString(VfsFile* f, const char* text) {
    // Null is stored as an empty string, a single zero byte.
    if (!text) text = "";
    return vfs_fwrite(text, 1, strlen(text) + 1, f);
}

int bio_WriteVector3(VfsFile* f, const float* v) { return writeFloats(f, v, 3); }
int bio_WriteVector4(VfsFile* f, const float* v) { return writeFloats(f, v, 4); }

int bio_WriteBlock(VfsFile* f, int32_t bytes, const void* data) {
    // Refused before anything is written, so the file gets no count without its data.
    if (bytes < 0 || (bytes > 0 && !data)) return -1;
    int r = bio_WriteInt(f, bytes);
    // An empty block returns the 4 of its count; otherwise the result covers the data alone,
    // without the count.
    if (r != 4 || bytes == 0) return r;
    return vfs_fwrite(data, 1, size_t(bytes), f);
}

int bio_WriteArray(VfsFile* f, int32_t elementSize, int32_t count, const void* data) {
    if (elementSize < 0 || count < 0) return -1;
    uint64_t bytes = uint64_t(elementSize) * uint64_t(count);
    if (bytes > 0x7FFFFFFF || (bytes && !data)) return -1;
    // Count first, then element size, the order in which readArray takes them.
    if (bio_WriteInt(f, count) != 4) return -1;
    int r = bio_WriteInt(f, elementSize);
    if (r != 4 || bytes == 0) return r;
    return vfs_fwrite(data, 1, size_t(bytes), f);
}

int bio_ReadByte(VfsFile* f, uint8_t* dst) {
    if (!dst) return -1;
    return vfs_fread(dst, 1, 1, f);
}

int bio_ReadInt(VfsFile* f, int32_t* dst) {
    if (!dst) return -1;
    uint8_t b[4];
    int got = vfs_fread(b, 1, 4, f);
    // A short read leaves *dst untouched, so callers must compare the result with 4.
    if (got == 4) *dst = int32_t(by_GetU32(b));
    return got;
}

int bio_ReadFloat(VfsFile* f, float* dst) { return readFloats(f, dst, 1); }
int bio_ReadVector3(VfsFile* f, float* dst) { return readFloats(f, dst, 3); }
int bio_ReadVector4(VfsFile* f, float* dst) { return readFloats(f, dst, 4); }

int bio_ReadString(VfsFile* f, char* dst, size_t size) {
    if (!dst || size == 0) return -1;
    size_t kept = 0;
    bool any = false, cut = false;
    for (;;) {
        char c;
        if (vfs_fread(&c, 1, 1, f) != 1) break;
        any = true;
        if (c == 0) break;
        // Keeps one byte for the terminator: with size 4, "abcdef" is stored as "abc" and the
        // remaining characters are still consumed, which leaves the handle at the next record.
        if (kept + 1 < size) {
            dst[kept++] = c;
        } else {
            cut = true;
        }
    }
    dst[kept] = 0;
    if (cut) err_Message("bio_ReadString: string too long, cut");
    // An empty string returns 0, which tells it apart from the -1 of a read that got nothing.
    return any ? int(kept) : -1;
}

int bio_rd_block_debug(VfsFile* f, void** out, const char* tag) {
    return readBlock(f, out, tag, "bio_rd_block_debug");
}

int bio_rd_block_quick(VfsFile* f, void** out) {
    return readBlock(f, out, "bio:bio_rd_block_quick", "bio_rd_block_quick");
}

int bio_rd_array_debug(VfsFile* f, int32_t elementSize, void** out, const char* tag) {
    return readArray(f, elementSize, out, tag, "bio_rd_array_debug");
}

int bio_rd_array_quick(VfsFile* f, int32_t elementSize, void** out) {
    return readArray(f, elementSize, out, "bio:bio_rd_array_quick", "bio_rd_array_quick");
}
