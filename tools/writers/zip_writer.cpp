// Zip and gzip fixture writers.
#include "tools/writers/zip_writer.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

namespace {

// Only the low 16 bits are kept, low byte first, as zip fields require.
void put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The window bits choose the wrapping: negative gives bare deflate data as zip members need, and
// 16 added gives a gzip header and trailer. The buffer is sized from deflateBound so that one call
// with Z_FINISH can complete the stream.
std::string deflateRaw(const std::string& in, int windowBits)
{
    z_stream zs = {};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace

// Packs the date into the high half and the time into the low half. Seconds are halved, so odd
// ones lose one. 2000-01-02 03:04:06 becomes 0x28221883.
uint32_t dosTime(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
           static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
           static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second / 2);
}

// Builds the members and the central directory side by side, since both repeat most fields, then
// joins them and adds the end record.
std::string zipBytes(const std::vector<ZipMember>& members)
{
    std::string out, central;
    for (const ZipMember& m : members) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
        // The altered checksum goes into both headers, so they still agree with each other and
        // only the data check fails.
        if (m.badCrc)
            crc ^= 0x5A5A5A5Au;
        // Empty members are stored plainly, even when deflate is asked for.
        bool packed = m.deflate && !m.data.empty();
        std::string body = packed ? deflateRaw(m.data, -15) : m.data;
        // Must be taken before the local header is appended, as the directory entry points to that
        // header.
        uint32_t offset = static_cast<uint32_t>(out.size());
        // The run of fields that local and central headers share in the same order, from the
        // version needed to the length of the extra field.
        auto common = [&](std::string& s) {
            put16(s, 20);
            put16(s, 0);
            put16(s, packed ? 8 : 0);
            put16(s, m.time & 0xFFFF);
            put16(s, m.time >> 16);
            put32(s, crc);
            put32(s, static_cast<uint32_t>(body.size()));
            put32(s, static_cast<uint32_t>(m.data.size()));
            put16(s, static_cast<uint32_t>(m.name.size()));
            put16(s, 0);
        };
        put32(out, 0x04034b50);
        common(out);
        out += m.name;
        out += body;
        put32(central, 0x02014b50);
        put16(central, 20);
        common(central);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name;
    }
    // Where the directory begins, noted before it is appended.
    uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

bool writeZip(const std::string& path, const std::vector<ZipMember>& members)
{
    return writeFile(path, zipBytes(members));
}

std::string gzipBytes(const std::string& data)
{
    return deflateRaw(data, 15 + 16);
}

bool writeGzip(const std::string& path, const std::string& data)
{
    return writeFile(path, gzipBytes(data));
}

// Creates missing parent directories first, which throws if it fails, and replaces an existing
// file. A failed open or write gives false.
bool writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// A file that cannot be opened yields an empty string, just like an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Undoes dosTime, reading the fields as local time, and sets both access and modification time.
// tm_year counts from 1900 and DOS years from 1980, hence the 80; tm_mon starts at 0.
bool setFileTime(const std::string& path, uint32_t dos)
{
    std::tm t = {};
    t.tm_year = static_cast<int>(dos >> 25) + 80;
    t.tm_mon = static_cast<int>((dos >> 21) & 15) - 1;
    t.tm_mday = static_cast<int>((dos >> 16) & 31);
    t.tm_hour = static_cast<int>((dos >> 11) & 31);
    t.tm_min = static_cast<int>((dos >> 5) & 63);
    t.tm_sec = static_cast<int>((dos & 31) * 2);
    // Lets mktime work out whether daylight saving applied on that date.
    t.tm_isdst = -1;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = std::mktime(&t);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

// The process id keeps parallel processes apart and the atomic counter keeps calls within one
// process apart. If the directory already exists, create_directory returns false and the next
// number is tried.
std::string makeTempDir(const char* tag)
{
    static std::atomic<int> counter{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::string name = std::string("ost_") + tag + "_" + std::to_string(getpid()) + "_" +
                           std::to_string(counter++);
        std::filesystem::path p = base / name;
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec))
            return p.string();
    }
}

// Errors land in ec and are dropped, so a path that is already gone does no harm during cleanup.
void removeTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace fixture
