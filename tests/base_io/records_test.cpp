/*
 * Tests the binary record functions on files held in memory: values are written through one
 * handle, then the bytes are compared or read back through another. The records carry no type
 * marks, so reads must come in the order of the writes. Arrays and blocks start with their sizes,
 * and the reader allocates the memory, which the caller releases with m_free. A size that the file
 * can't hold must give 0, a null pointer and a log line, with nothing left allocated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/memory.h"
#include "base/records.h"
#include "base/vfs.h"
#include "tests/base_io/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes through a plain memory handle; returns the bytes written.
template <typename F>
Bytes written(F body) {
    Bytes buf(4096);
    VfsFile* f = vfs_MemOpen(buf.data(), buf.size(), "wn");
    EXPECT_NE(f, nullptr);
    body(f);
    // Closing a written memory file returns the number of bytes in it, which cuts the buffer down
    // to the used part.
    int n = vfs_fclose(f);
    buf.resize(size_t(n));
    return buf;
}

// Owns the bytes together with the handle that reads them. The handle is opened on the member and
// not on the argument, and the destructor closes it before the bytes go away.
struct Reader {
    Bytes data;
    VfsFile* f;
    explicit Reader(Bytes d) : data(std::move(d)) { f = vfs_MemOpen(data.data(), data.size(), "rn"); }
    ~Reader() { vfs_fclose(f); }
};

void le32(Bytes& b, uint32_t v) { by_AddU32(b, v); }

}  // namespace

TEST(Records, EncodingsAreLittleEndianWithoutPadding) {
    float v3[3] = {1.0f, -2.5f, 0.0f};
    Bytes b = written([&](VfsFile* f) {
        bio_WriteByte(f, 300);
        bio_WriteInt(f, -2);
        bio_WriteFloat(f, 1.0f);
        bio_WriteString(f, "abc");
        bio_WriteVector3(f, v3);
    });
    // A byte keeps the low eight bits, so 300 becomes 300 - 256 = 44. The -2 and the bits of 1.0f,
    // 0x3F800000, are stored lowest byte first, and the string is followed by its zero byte
    // without a length in front.
    Bytes want = {44, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 'a', 'b', 'c', 0};
    // The other 12 bytes are the three floats of the vector, checked below by reading them back.
    ASSERT_EQ(b.size(), want.size() + 12);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + long(want.size())), want);

    Reader r(b);
    uint8_t byte = 0;
    int32_t i = 0;
    float fl = 0, back[3] = {};
    char text[8];
    EXPECT_EQ(bio_ReadByte(r.f, &byte), 1);
    EXPECT_EQ(byte, 44);
    EXPECT_EQ(bio_ReadInt(r.f, &i), 4);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(bio_ReadFloat(r.f, &fl), 4);
    EXPECT_EQ(fl, 1.0f);
    EXPECT_EQ(bio_ReadString(r.f, text), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(bio_ReadVector3(r.f, back), 12);  // stopped after the zero byte
    EXPECT_EQ(std::memcmp(back, v3, sizeof v3), 0);
    EXPECT_LE(bio_ReadInt(r.f, &i), 0);
    EXPECT_EQ(i, -2);  // a failed read leaves the value
}

TEST(Records, ArraysAndBlocks) {
    uint64_t items[3] = {1, 2, 0x1122334455667788ull};
    Bytes b = written([&](VfsFile* f) {
        bio_WriteArray(f, 8, 3, items);
        bio_WriteArray(f, 8, 3, items);
        bio_WriteBlock(f, 5, "hello");
        bio_WriteBlock(f, 0, nullptr);
        bio_WriteInt(f, 77);
    });
    // Each array is a count and an element size, 8 bytes, before 3 * 8 = 24 bytes of data. The
    // block takes 4 + 5 bytes, the empty block only its length, and the last integer 4.
    EXPECT_EQ(b.size(), 2 * (8 + 24) + 9 + 4 + 4);
    Reader r(b);
    void* p = nullptr;
    EXPECT_EQ(bio_rd_array_quick(r.f, 8, &p), 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, items, 24), 0);
    m_free(p);
    // A mismatched element size skips the array: the next field still reads.
    logcap_Take();
    // Starts as a non-null pointer, so that the null afterwards must come from the call.
    p = &items;
    EXPECT_EQ(bio_rd_array_debug(r.f, 4, &p, "test:array"), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(logcap_Has("bio_rd_array_debug: Tried to load invalid array-sizes..."));
    EXPECT_EQ(bio_rd_block_quick(r.f, &p), 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "hello", 5), 0);
    m_free(p);
    EXPECT_EQ(bio_rd_block_quick(r.f, &p), 0);
    EXPECT_EQ(p, nullptr);
    int32_t tail = 0;
    EXPECT_EQ(bio_ReadInt(r.f, &tail), 4);
    EXPECT_EQ(tail, 77);
}

TEST(Records, CountsTheFileCannotHoldAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool array;
        int32_t size;
    };
    std::vector<Case> cases;
    Bytes b;
    le32(b, 1000);  // block of 1000 bytes, 3 present
    b.insert(b.end(), {1, 2, 3});
    cases.push_back({"short block", b, false, 0});
    b.clear();
    le32(b, 0x7FFFFFFF);
    cases.push_back({"huge block", b, false, 0});
    b.clear();
    le32(b, 0xFFFFFFFF);
    cases.push_back({"negative block", b, false, 0});
    b.clear();
    // 0x40000001 * 8 is 0x200000008, which cut to 32 bits would look like just 8 bytes.
    le32(b, 0x40000001);  // count x size overflows 32 bits
    le32(b, 8);
    cases.push_back({"overflowing array", b, true, 8});
    b.clear();
    le32(b, 10);
    le32(b, 4);
    // Only 12 bytes follow where 10 * 4 = 40 are announced.
    b.insert(b.end(), 12, 0);
    cases.push_back({"short array", b, true, 4});
    b.clear();
    le32(b, 0x80000000u);
    le32(b, 4);
    cases.push_back({"negative count", b, true, 4});
    b.clear();
    le32(b, 3);  // big array of the wrong size: skipped, not allocated
    le32(b, 0x7FFFFFFF);
    cases.push_back({"wrong size past the end", b, true, 4});

    MTotals before;
    m_GetTotals(&before);
    for (const Case& c : cases) {
        Reader r(c.bytes);
        void* p = &r;
        logcap_Take();
        int n = c.array ? bio_rd_array_quick(r.f, c.size, &p) : bio_rd_block_quick(r.f, &p);
        EXPECT_EQ(n, 0) << c.what;
        EXPECT_EQ(p, nullptr) << c.what;
        EXPECT_TRUE(logcap_Has("bio_rd_")) << c.what;
    }
    MTotals after;
    m_GetTotals(&after);
    // The same number of blocks as before means that no refused read kept its memory.
    EXPECT_EQ(after.curBlocks, before.curBlocks);
}

TEST(Records, StringReadsAreBounded) {
    Bytes b = {'a', 'b', 'c', 'd', 'e', 'f', 0, 'x', 0, 'u', 'n'};
    Reader r(b);
    char small[4];
    logcap_Take();
    // The buffer has room for three characters and the zero, so "abcdef" is cut and the result
    // counts the stored characters.
    EXPECT_EQ(bio_ReadString(r.f, small), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(logcap_Has("bio_ReadString"));
    EXPECT_EQ(bio_ReadString(r.f, small), 1);  // the rest of the long one was skipped
    EXPECT_STREQ(small, "x");
    EXPECT_EQ(bio_ReadString(r.f, small), 2);  // unterminated at the end
    EXPECT_STREQ(small, "un");
    EXPECT_EQ(bio_ReadString(r.f, small), -1);
}
