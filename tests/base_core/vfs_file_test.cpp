/*
 * Exercises the file handles of the virtual file system: plain files, gzip files, archive members
 * and memory buffers behind one set of read, write, seek and close calls. A test usually fills a
 * temporary root, calls scan() to index it, then opens paths in a chosen mode and compares the
 * bytes, return values and logged messages. Writing adds to the same index, so a file can be read
 * back without a new scan. Handles share one open count, which has to return to 0.
 */
#include <cstring>
#include <filesystem>

#include "tests/base_core/vfs_fixture.h"

namespace {

using fixture::ZipMember;

class VfsFiles : public VfsTest {};

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    // The i / 251 term shifts the sequence by one every 251 bytes, so the data does not simply
    // repeat every 256. At i = 251 the value is 1757 + 1 = 1758, and its low byte is 222.
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST_F(VfsFiles, ModeLettersChooseGzipOrPlain)
{
    fixture::writeGzip(root + "/packed.dat", "inflated text");
    put("plain.dat", "as it is");
    ASSERT_TRUE(scan());
    EXPECT_EQ(contents("packed.dat", "rb"), "inflated text");
    EXPECT_EQ(contents("packed.dat", "r"), "inflated text");
    // Mode letters work in either case, and a file that is not gzip is passed through as it is.
    EXPECT_EQ(contents("plain.dat", "RB"), "as it is");
    // The letter n turns gzip handling off, so the compressed bytes themselves come back. On
    // writing it gives a plain file.
    EXPECT_EQ(contents("packed.dat", "rbn"), fixture::gzipBytes("inflated text"));

    VfsFile* w = vfs_Tfopen("out/plain.sav", "wn");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(vfs_fwrite("abc", 1, 3, w), 3);
    EXPECT_EQ(vfs_fread(nullptr, 1, 1, w), -1);
    EXPECT_EQ(vfs_fclose(w), 0);
    EXPECT_EQ(fixture::readFile(root + "/out/plain.sav"), "abc");

    w = vfs_Tfopen("out/packed.sav", "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(vfs_fwrite("hello", 1, 5, w), 5);
    vfs_fclose(w);
    std::string raw = fixture::readFile(root + "/out/packed.sav");
    ASSERT_GE(raw.size(), 2u);
    // Without n the output is compressed, and 1F 8B is the mark that begins a gzip file.
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8B);
    // The written file is found in another letter case with no scan in between, because writing
    // enters it in the index. Its entry carries VFS_TIME_WRITTEN as the time.
    EXPECT_EQ(contents("OUT/PACKED.SAV"), "hello");
    EXPECT_EQ(vfs_FindEntry("out/packed.sav")->time, VFS_TIME_WRITTEN);
    // No temporary file may be left beside the target once the handle has been closed.
    EXPECT_FALSE(std::filesystem::exists(root + "/out/packed.sav.~tmp"));
}

TEST_F(VfsFiles, ArchiveMembersReadOnlyInBinaryMode)
{
    zip("pack.bin", {{"m.txt", "member"}});
    ASSERT_TRUE(scan());
    // The member exists, but text mode is refused for archives. The open gives null and a message,
    // and leaves the member readable in binary mode.
    EXPECT_EQ(vfs_Tfopen("pack/m.txt", "rt"), nullptr);
    EXPECT_TRUE(said("Unsupported Read-Mode in vfs:Open (textfile inside zip)"));
    EXPECT_EQ(contents("pack/m.txt", "rb"), "member");
}

TEST_F(VfsFiles, ReadsCountWholeElementsForEveryKind)
{
    std::string data = pattern(18);
    put("disk.dat", data);
    fixture::writeGzip(root + "/gz.dat", data);
    zip("pack.bin", {{"m.bin", data}, {"s.bin", data, 0x2A210000, false}});
    ASSERT_TRUE(scan());
    std::string mem = data;
    // The last name is a marker that selects vfs_MemOpen, so all five sources go through the same
    // checks with the same 18 bytes.
    for (const char* path : {"disk.dat", "gz.dat", "pack/m.bin", "pack/s.bin", "<memory>"}) {
        VfsFile* f = std::strcmp(path, "<memory>") == 0 ? vfs_MemOpen(mem.data(), mem.size(), "rb")
                                                        : vfs_Tfopen(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        unsigned char buf[32];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(vfs_fread(buf, 4, 4, f), 4) << path;
        EXPECT_EQ(std::memcmp(buf, data.data(), 16), 0) << path;
        // Two bytes are left: no whole element of 4, nothing beyond them touched.
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(vfs_fread(buf, 4, 3, f), 0) << path;
        // The return value counts whole elements, yet the two leftover bytes are still delivered:
        // data[16] and data[17] land in buf[0] and buf[1], and the result is 0.
        EXPECT_EQ(buf[1], static_cast<unsigned char>(data[17])) << path;
        EXPECT_EQ(buf[2], 0xEE) << path;
        EXPECT_EQ(vfs_fread(buf, 1, 0, f), 0) << path;
        EXPECT_EQ(vfs_fread(nullptr, 1, 1, f), -1) << path;
        vfs_fclose(f);
    }
    EXPECT_EQ(vfs_fread(mem.data(), 1, 1, nullptr), -1);
    EXPECT_EQ(vfs_OpenCount(), 0);
}

TEST_F(VfsFiles, PlainMemoryReadStopsAtTheBuffersEnd)
{
    unsigned char src[10];
    for (int i = 0; i < 10; i++)
        src[i] = static_cast<unsigned char>(i + 1);
    VfsFile* f = vfs_MemOpen(src, sizeof src, "rb");
    ASSERT_NE(f, nullptr);
    unsigned char dst[12];
    std::memset(dst, 0xAA, sizeof dst);
    // Twelve bytes are asked for and ten exist, which gives two whole elements of 4. The remaining
    // two bytes are copied too, and dst[10] keeps its fill.
    EXPECT_EQ(vfs_fread(dst, 4, 3, f), 2);
    EXPECT_EQ(dst[7], 8);
    EXPECT_EQ(dst[9], 10); // the last two bytes of the buffer, never beyond
    EXPECT_EQ(dst[10], 0xAA);
    EXPECT_EQ(vfs_ftell(f), 10);
    // A memory handle refuses to seek, even back to its own start.
    EXPECT_EQ(vfs_fseek(f, 0, SEEK_SET), -1);
    vfs_fclose(f);
}

TEST_F(VfsFiles, SeeksInsideAnArchiveMember)
{
    std::string data = pattern(300);
    zip("pack.bin", {{"big.bin", data}});
    ASSERT_TRUE(scan());
    VfsFile* f = vfs_Tfopen("pack/big.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_fseek(f, 100, SEEK_SET), 0);
    // Moving back from 100 to 50 is allowed with SEEK_SET. Ten more by SEEK_CUR gives 60, and the
    // byte read there must match the original data.
    EXPECT_EQ(vfs_fseek(f, 50, SEEK_SET), 0);
    EXPECT_EQ(vfs_fseek(f, 10, SEEK_CUR), 0);
    EXPECT_EQ(vfs_ftell(f), 60);
    EXPECT_EQ(vfs_fgetc(f), static_cast<unsigned char>(data[60]));
    // Relative moves inside a member do not go backwards. The caller has to use SEEK_SET with an
    // absolute position instead.
    EXPECT_EQ(vfs_fseek(f, -1, SEEK_CUR), -1);
    EXPECT_TRUE(said("Unsupported vfs_fseek(inzip,SEEK_CUR)"));
    EXPECT_EQ(vfs_fseek(f, 0, SEEK_END), -1);
    EXPECT_TRUE(said("Unsupported vfs_fseek(inzip,SEEK_END)"));
    // The member has 300 bytes, so a target of 1000 fails and does not stop quietly at the end.
    EXPECT_EQ(vfs_fseek(f, 1000, SEEK_SET), -1);
    vfs_fclose(f);

    put("disk.dat", data);
    fixture::writeGzip(root + "/gz.dat", data);
    // The two files were put on disk after the first scan, so the index is closed and built again
    // to include them.
    vfs_exit(0);
    ASSERT_TRUE(scan());
    for (const char* path : {"disk.dat", "gz.dat"}) {
        f = vfs_Tfopen(path, "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(vfs_fseek(f, 200, SEEK_SET), 0);
        // Disk and gzip files accept a negative relative move, unlike archive members: 200 - 20 =
        // 180.
        EXPECT_EQ(vfs_fseek(f, -20, SEEK_CUR), 0);
        EXPECT_EQ(vfs_ftell(f), 180);
        EXPECT_EQ(vfs_fgetc(f), static_cast<unsigned char>(data[180]));
        vfs_fclose(f);
    }
    VfsFile* w = vfs_Tfopen("new.bin", "wb");
    EXPECT_EQ(vfs_fseek(w, 0, SEEK_SET), -1);
    EXPECT_TRUE(said("Seeking only supported in read-only files"));
    vfs_fclose(w);
}

TEST_F(VfsFiles, CompressedMemoryBuffers)
{
    unsigned char small[18];
    // A gzip header takes 10 bytes and the trailer 8, so 18 is the smallest buffer accepted for
    // compressed writing.
    EXPECT_EQ(vfs_MemOpen(small, 17, "wb"), nullptr);
    VfsFile* w = vfs_MemOpen(small, 18, "wb");
    ASSERT_NE(w, nullptr);
    // Closing returns the bytes placed in the buffer. The header's 10 and the 2 of an empty
    // deflate stream make 12, and the trailer's 8 would need 20.
    EXPECT_EQ(vfs_fclose(w), 12); // header and the empty stream; no room for the trailer
    EXPECT_EQ(small[0], 0x1F);
    EXPECT_EQ(small[9], 0x0B);

    std::string data = pattern(5000);
    std::vector<unsigned char> buf(8000);
    w = vfs_MemOpen(buf.data(), buf.size(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(vfs_fwrite(data.data(), 100, 50, w), 50);
    // The position counts bytes before compression, 50 elements of 100, not the space used in the
    // buffer.
    EXPECT_EQ(vfs_ftell(w), 5000);
    // The compressed length is known from the close alone, so it must be kept: the reader has to
    // be given this size and not the buffer's.
    int size = vfs_fclose(w);
    ASSERT_GT(size, 18);
    VfsFile* r = vfs_MemOpen(buf.data(), static_cast<size_t>(size), "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(readAll(r), data);
    vfs_fclose(r);

    // A damaged trailer and a cut stream are reported, not half read.
    std::vector<unsigned char> bad(buf.begin(), buf.begin() + size);
    // The last 8 bytes hold the checksum and then the length, 4 bytes each, so size - 6 falls
    // inside the checksum.
    bad[static_cast<size_t>(size) - 6] ^= 0x55;
    r = vfs_MemOpen(bad.data(), bad.size(), "rb");
    std::vector<char> out(6000);
    // 6000 bytes are requested from a stream of 5000, so this one read reaches the trailer and
    // fails as a whole.
    EXPECT_EQ(vfs_fread(out.data(), 1, out.size(), r), -1);
    vfs_fclose(r);
    r = vfs_MemOpen(buf.data(), static_cast<size_t>(size) / 2, "rb");
    // Small reads may succeed for as long as the cut stream yields data. The loop must then end on
    // -1, since a 0 would look like a normal end of file.
    int got = 0, n;
    while ((n = vfs_fread(out.data(), 1, 700, r)) > 0)
        got += n;
    EXPECT_EQ(n, -1);
    EXPECT_LT(got, 5000);
    vfs_fclose(r);
    EXPECT_TRUE(said("vfs_fread()"));

    // Ten bytes that start like gzip are too short to be it.
    unsigned char ten[10] = {0x1F, 0x8B, 1, 2, 3, 4, 5, 6, 7, 8};
    r = vfs_MemOpen(ten, sizeof ten, "rb");
    unsigned char back[10];
    EXPECT_EQ(vfs_fread(back, 1, 10, r), 10);
    EXPECT_EQ(std::memcmp(back, ten, 10), 0);
    vfs_fclose(r);
    EXPECT_EQ(vfs_MemOpen(nullptr, 10, "rb"), nullptr);
    EXPECT_EQ(vfs_MemOpen(ten, 0, "rb"), nullptr);

    unsigned char plain[4];
    w = vfs_MemOpen(plain, sizeof plain, "wn");
    // A plain memory buffer takes what fits: four of the six bytes are stored, and both the write
    // and the close report 4.
    EXPECT_EQ(vfs_fwrite("abcdef", 1, 6, w), 4);
    EXPECT_EQ(vfs_fclose(w), 4);
}

// A compressed stream that does not fit its buffer fails: at the write that
// fills the buffer, else at the close that cannot end the stream.
TEST_F(VfsFiles, CompressedMemoryWritesThatDoNotFitFail)
{
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 70000; i++) {
        // Unsigned arithmetic wraps by definition, so the noise is the same on every run. The high
        // bytes hardly compress, which makes the output outgrow the small buffers.
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    // In the first case 70000 bytes overrun the 1000-byte buffer during the write, which gives 0.
    // In the second, 2000 bytes are accepted in full for a buffer of 200, and the close reports
    // the failure.
    struct Case {
        size_t buffer, written;
        int writeResult;
    } cases[] = {{1000, 70000, 0}, {200, 2000, 2000}};
    for (const Case& c : cases) {
        std::vector<unsigned char> buf(c.buffer);
        VfsFile* w = vfs_MemOpen(buf.data(), buf.size(), "wb");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(vfs_fwrite(noise.data(), 1, c.written, w), c.writeResult) << c.buffer;
        if (c.writeResult == 0) {
            // A handle that has failed once stays failed, so even four more bytes are refused.
            EXPECT_EQ(vfs_fwrite("more", 1, 4, w), 0) << c.buffer;
        }
        EXPECT_EQ(vfs_fclose(w), -1) << c.buffer;
    }
    EXPECT_TRUE(said("vfs_fwrite()"));
    EXPECT_TRUE(said("vfs_fclose()"));
    // A close that returns -1 still has to release its handle.
    EXPECT_EQ(vfs_OpenCount(), 0);
}

TEST_F(VfsFiles, LinesReadBack)
{
    put("lines.txt", "ab\r\ncd\n\n\xFFx\r\nlast");
    ASSERT_TRUE(scan());
    VfsFile* f = vfs_Tfopen("lines.txt", "rb");
    char line[16];
    std::vector<std::string> got;
    while (vfs_fgets(line, sizeof line, f))
        got.push_back(line);
    // Line ends are removed whether CR LF or LF, and the empty line is skipped. The byte 0xFF must
    // not be taken for the end of the file, and the last line counts without a line feed.
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "cd", "\xFFx", "last"}));
    vfs_fclose(f);
    f = vfs_Tfopen("lines.txt", "rb");
    char two[3];
    // Two characters and the terminator fill the buffer exactly. The line end behind them is
    // consumed as well, so the next character is the c of the second line.
    EXPECT_STREQ(vfs_fgets(two, sizeof two, f), "ab");
    EXPECT_EQ(vfs_fgetc(f), 'c');
    vfs_fclose(f);
}

TEST_F(VfsFiles, HandlesLeftOpenAreReportedAndClosed)
{
    put("a.txt", "a");
    ASSERT_TRUE(scan());
    // This handle and the memory one below are dropped unclosed. The open count still knows both,
    // and vfs_exit reports and closes them.
    vfs_Tfopen("a.txt", "rb");
    unsigned char buf[4];
    vfs_MemOpen(buf, sizeof buf, "rb");
    EXPECT_EQ(vfs_OpenCount(), 2);
    vfs_exit(1);
    EXPECT_TRUE(said("2 vfs_file(s) were left open!"));
    EXPECT_EQ(vfs_OpenCount(), 0);
}

TEST_F(VfsFiles, WritesStayInsideTheTree)
{
    zip("save.bin", {{"slot1.sav", "old member"}});
    ASSERT_TRUE(scan());
    // The paths climb above the root directly, climb out after entering a folder, name a drive, or
    // do the same with backslashes. They must be refused before anything is created.
    for (const char* bad : {"../outside.sav", "a/../../outside.sav", "C:\\outside.sav", "save\\..\\..\\x"}) {
        // Old messages are cleared, so the one found below belongs to this path.
        vfsMessages().clear();
        EXPECT_EQ(vfs_Tfopen(bad, "wb"), nullptr) << bad;
        EXPECT_TRUE(said("vfs_Tfopen: Could write to")) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root).parent_path() / "outside.sav"));
    // Leading slashes stay below the root.
    VfsFile* f = vfs_Tfopen("\\\\deep\\new\\Game.sav", "wbn");
    ASSERT_NE(f, nullptr);
    vfs_fwrite("g", 1, 1, f);
    vfs_fclose(f);
    EXPECT_EQ(fixture::readFile(root + "/deep/new/Game.sav"), "g");
    EXPECT_EQ(contents("DEEP/NEW/GAME.SAV"), "g");
    f = vfs_Tfopen("x:\\engine\\gfx\\deep\\new\\game.sav", "wbn"); // the data prefix stands for the root
    ASSERT_NE(f, nullptr);
    vfs_fwrite("h", 1, 1, f);
    vfs_fclose(f);
    // The request was spelled game.sav, but the existing Game.sav is overwritten and no second
    // file appears beside it.
    EXPECT_EQ(fixture::readFile(root + "/deep/new/Game.sav"), "h");
    // Writing over an archive member makes the entry the disk file.
    f = vfs_Tfopen("save/slot1.sav", "wbn");
    ASSERT_NE(f, nullptr);
    vfs_fwrite("new", 1, 3, f);
    vfs_fclose(f);
    VfsEntry* e = vfs_FindEntry("save/slot1.sav");
    ASSERT_NE(e, nullptr);
    // A null archive marks the entry as a disk file, so later reads get the new text and no longer
    // the member.
    EXPECT_EQ(e->archive, nullptr);
    EXPECT_EQ(contents("save/slot1.sav"), "new");
}

TEST_F(VfsFiles, DamagedSourcesFailWithAMessage)
{
    std::string data = pattern(4000);
    zip("pack.bin", {{"crc.bin", data, 0x2A210000, true, true}, {"good.bin", data}});
    zip("late.bin", {{"pad.bin", pattern(100000)}, {"good.bin", data}});
    std::string gz = fixture::gzipBytes(data);
    fixture::writeFile(root + "/cut.gz", gz.substr(0, gz.size() / 2));
    ASSERT_TRUE(scan());

    // The checksum can be judged at the end of the member alone. The earlier reads have by then
    // delivered 3997 of the 4000 bytes, and the error replaces the last three.
    EXPECT_EQ(contents("pack/crc.bin"), "<error>" + data.substr(0, 3997));
    EXPECT_TRUE(said("crc.bin"));
    std::string cut = contents("cut.gz");
    EXPECT_EQ(cut.rfind("<error>", 0), 0u);
    EXPECT_TRUE(said("cut.gz"));

    // The archive is cut after the scan: opening or reading fails cleanly.
    std::string whole = fixture::readFile(root + "/late.bin");
    // The index still lists good.bin although half of the archive is gone. Depending on where the
    // cut falls, the open gives nothing or a read fails, and both results are accepted.
    fixture::writeFile(root + "/late.bin", whole.substr(0, whole.size() / 2));
    std::string after = contents("late/good.bin");
    EXPECT_TRUE(after == "<none>" || after.rfind("<error>", 0) == 0) << after.size();
    // The failed opens and reads above must not leave a handle behind.
    EXPECT_EQ(vfs_OpenCount(), 0);
}

} // namespace
