// Virtual file system: handles on disk files, gzip files, archive members and
// memory buffers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/vfs_private.h"
#include "platform/paths.h"
#include "platform/paths.h"

namespace {

// Flag bits of a handle. The absence of F_READ marks a write handle and the absence of F_BINARY a
// text one; F_MEMORY and F_MEMBER choose the source, and with neither set the data comes from gz
// or fp.
constexpr uint32_t F_READ = 1;
constexpr uint32_t F_BINARY = 2;
constexpr uint32_t F_FIRSTREAD = 4;
constexpr uint32_t F_COMPRESSED = 8;
constexpr uint32_t F_MEMBER = 16;
constexpr uint32_t F_MEMORY = 32;

constexpr size_t kPathMax = 1024;
const unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B};

} // namespace

// One record serves every kind of source, and a handle uses one of them: the memory buffer, an
// archive member through uz, a gzip stream through gz, or a plain file through fp. The read, seek,
// tell and close code tests them in that order. Writes to disk go to tempPath, and closing moves
// the result to diskPath.
struct VfsFile {
    char name[VFS_NAME_MAX];
    z_stream zs;
    uint32_t crc;
    uint32_t flags;
    FILE* fp;
    gzFile gz;
    unzFile uz;
    char archivePath[kPathMax];
    int peek;               // byte put back by vfs_fgets, -1 for none
    // archive member
    unz64_file_pos memberPos;
    uint64_t memberSize;
    // Uncompressed bytes taken from the member so far. It doubles as the read position, so a
    // put-back byte is already counted in it.
    uint64_t memberRead;
    int memberDone;         // read to its end and checked
    // memory buffer
    unsigned char* buf;
    size_t len;
    // Position in an uncompressed buffer. Compressed buffers leave it alone and keep their place
    // in zs.
    size_t pos;
    int streamEnd;
    int broken;
    // writing: the file is made under a temporary name and moved into place
    int writeFailed;
    char diskPath[kPathMax];
    char tempPath[kPathMax + 8];
};

namespace {

// Open handles live in this pool, which is also how vfs_CloseAll finds those still open.
// g_openCount is raised as the last step of a successful open, so a failed open releases its
// record without touching the count.
MPool* g_handles = nullptr;
int g_openCount = 0;

// Archive readers of closed handles, kept for the next member of the same
// archive: opening an archive reads its directory's end again each time.
constexpr size_t kIdleReaders = 8;
struct IdleReader {
    std::string path;
    unzFile uz;
};
// Ordered from the longest parked to the newest. The same archive may appear more than once when
// several of its members were open together.
std::vector<IdleReader> g_idle;

// Takes a reader out of the idle list, or opens the archive if none is parked. A reader has a
// single current member, so it must leave the list while a handle uses it; two handles sharing one
// would move each other's position.
unzFile takeReader(const char* path)
{
    for (size_t i = 0; i < g_idle.size(); i++) {
        if (g_idle[i].path == path) {
            unzFile uz = g_idle[i].uz;
            g_idle.erase(g_idle.begin() + static_cast<long>(i));
            return uz;
        }
    }
    return static_cast<unzFile>(vfs_OpenZip(path));
}

// Takes over ownership of uz. With eight readers already parked, the one at the front is closed to
// make room, so the caller must not use uz after this call.
void parkReader(const char* path, unzFile uz)
{
    if (g_idle.size() >= kIdleReaders) {
        unzClose(g_idle.front().uz);
        g_idle.erase(g_idle.begin());
    }
    g_idle.push_back({path, uz});
}

void closeIdleReaders()
{
    for (IdleReader& r : g_idle)
        unzClose(r.uz);
    g_idle.clear();
}

// The format must hold exactly one %s; a null argument prints as an empty string, and an overlong
// message is cut to the buffer.
void report(const char* fmt, const char* arg)
{
    char msg[kPathMax + 128];
    std::snprintf(msg, sizeof msg, fmt, arg ? arg : "");
    err_Message(msg);
}

// Sets only peek, because 0 is a valid put-back byte and cannot mean "none". The other fields are
// tested or counted up without being set first, so the record has to arrive from the pool zeroed,
// including the allocator pointers in zs that zlib reads.
VfsFile* newHandle()
{
    VfsFile* f = static_cast<VfsFile*>(m_PoolAlloc(&g_handles, sizeof(VfsFile), 16));
    if (f)
        f->peek = -1;
    return f;
}

void releaseHandle(VfsFile* f)
{
    m_PoolFree(&g_handles, f);
}

struct Mode {
    bool binary = true, read = true, compressed = true;
    bool compressionGiven = false;
};

// Letters may come in any order and case, a later one overrides an earlier one, and unknown
// letters are skipped. "wtn" gives a plain text write. compressionGiven records that Z or N was
// named, which lets vfs_MemOpen tell a request from the default.
Mode parseMode(const char* m)
{
    Mode r;
    for (; m && *m; m++) {
        switch (*m) {
        case 'b': case 'B': r.binary = true; break;
        case 't': case 'T': r.binary = false; break;
        case 'r': case 'R': r.read = true; break;
        case 'w': case 'W': r.read = false; break;
        case 'z': case 'Z': r.compressed = true; r.compressionGiven = true; break;
        case 'n': case 'N': r.compressed = false; r.compressionGiven = true; break;
        default: break;
        }
    }
    return r;
}

bool textEquals(const char* a, const char* b)
{
    return vfs_CompareNames(a, b) == 0;
}

// Makes the member current by its remembered position (or by a walk from the
// first member) and opens it.
bool openMember(VfsFile* f, const VfsEntry* e, const std::string& want)
{
    char name[VFS_NAME_MAX + 1];
    unz_file_info64 info;
    // Compares the reader's current member with the wanted name after bringing it to the tree's
    // form: forward slashes, upper case, dot elements dropped. Members without content and names
    // too long for the buffer are refused, which also keeps the terminator written below inside
    // name.
    auto matches = [&]() {
        if (unzGetCurrentFileInfo64(f->uz, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if (info.size_filename >= VFS_NAME_MAX || info.uncompressed_size == 0)
            return false;
        name[info.size_filename] = 0;
        vfs_FixSlashes(name);
        vfs_UpperName(name);
        return textEquals(vfs_DropDots(name).c_str(), want.c_str());
    };
    bool found = false;
    // A remembered position goes straight to the directory record, but its name is still compared,
    // so a position that no longer fits the archive fails instead of delivering another member.
    if (e->position) {
        unz64_file_pos p;
        p.pos_in_zip_directory = e->position;
        p.num_of_file = e->member;
        found = unzGoToFilePos64(f->uz, &p) == UNZ_OK && matches();
    } else {
        // The step expression does not advance once a match is found, so the reader stays on the
        // matching member and the position saved below is the right one.
        for (int rc = unzGoToFirstFile(f->uz); rc == UNZ_OK && !found; rc = found ? rc : unzGoToNextFile(f->uz))
            found = matches();
    }
    if (!found || unzGetFilePos64(f->uz, &f->memberPos) != UNZ_OK || unzOpenCurrentFile(f->uz) != UNZ_OK)
        return false;
    f->memberSize = info.uncompressed_size;
    return true;
}

// Starts the member again from its first byte, the one way to go backwards in a compressed member.
// After a failure memberDone is set, so reads deliver nothing and vfs_fclose does not close a
// member that is not open.
bool reopenMember(VfsFile* f)
{
    if (!f->memberDone)
        unzCloseCurrentFile(f->uz);
    f->memberDone = 0;
    f->memberRead = 0;
    if (unzGoToFilePos64(f->uz, &f->memberPos) != UNZ_OK || unzOpenCurrentFile(f->uz) != UNZ_OK) {
        f->memberDone = 1;
        return false;
    }
    return true;
}

// Reads up to n bytes of an archive member; -1 on damaged data.
long readMember(VfsFile* f, unsigned char* dst, size_t n)
{
    if (f->memberDone)
        return 0;
    size_t got = 0;
    while (got < n) {
        size_t ask = n - got;
        // The reader takes an unsigned count and returns an int, so a single request is held to 1
        // GiB and the loop gathers the rest.
        if (ask > 0x40000000u)
            ask = 0x40000000u;
        int r = unzReadCurrentFile(f->uz, dst + got, static_cast<unsigned>(ask));
        if (r < 0) {
            report("vfs_fread(): damaged archive member \"%s\"", f->name);
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
        f->memberRead += static_cast<uint64_t>(r);
    }
    f->flags &= ~F_FIRSTREAD;
    // The member is closed as soon as its last byte is delivered, not on the next read: reading 10
    // bytes of a 10-byte member already gets here. The check failure thus reaches the caller
    // together with the final data, and later reads return 0 through memberDone.
    if (f->memberRead >= f->memberSize || got < n) {
        // At its end the member's check value is compared.
        int rc = unzCloseCurrentFile(f->uz);
        f->memberDone = 1;
        if (rc != UNZ_OK || f->memberRead != f->memberSize) {
            report("vfs_fread(): archive member \"%s\" fails its check", f->name);
            return -1;
        }
    }
    return static_cast<long>(got);
}

// Inflates into dst; -1 on damaged or truncated data.
long readCompressedMemory(VfsFile* f, unsigned char* dst, size_t n)
{
    // Damage is remembered, so after one failure each further read of the stream fails as well and
    // is not mistaken for its end.
    if (f->broken)
        return -1;
    if (f->streamEnd)
        return 0;
    f->zs.next_out = dst;
    f->zs.avail_out = static_cast<uInt>(n);
    int rc = inflate(&f->zs, Z_SYNC_FLUSH);
    size_t produced = n - f->zs.avail_out;
    // The stream is raw deflate, for which zlib keeps no check value, so the CRC is carried along
    // here over each piece of output.
    f->crc = static_cast<uint32_t>(crc32(f->crc, dst, static_cast<uInt>(produced)));
    if (rc == Z_STREAM_END) {
        f->streamEnd = 1;
        // Behind the deflate data a gzip file holds the CRC-32 and then the uncompressed length
        // modulo 2^32. They are compared when all eight bytes are present.
        if (f->zs.avail_in >= 8) {
            const unsigned char* t = f->zs.next_in;
            uint32_t crc = by_GetU32(t);
            uint32_t size = by_GetU32(t + 4);
            if (crc != f->crc || size != static_cast<uint32_t>(f->zs.total_out)) {
                f->broken = 1;
                report("vfs_fread(): compressed data fails its check in \"%s\"", f->name);
                return -1;
            }
        }
        return static_cast<long>(produced);
    }
    if (rc == Z_OK)
        return static_cast<long>(produced);
    // Z_BUF_ERROR means that inflate could make no progress. With no output either, the input has
    // run out before the end of the stream, which is handled below as damage.
    if (rc == Z_BUF_ERROR && produced > 0)
        return static_cast<long>(produced);
    f->broken = 1;
    report(rc == Z_BUF_ERROR ? "vfs_fread(): compressed data ends early in \"%s\""
                             : "vfs_fread(): damaged compressed data in \"%s\"",
           f->name);
    return -1;
}

// Dispatches to the handle's source and returns the byte count, less than n at the end of the
// data, or -1 on failure. It knows nothing of the put-back byte, which vfs_fread deals with first.
long readBytes(VfsFile* f, unsigned char* dst, size_t n)
{
    if (f->flags & F_MEMORY) {
        if (f->flags & F_COMPRESSED)
            return readCompressedMemory(f, dst, n);
        size_t left = f->len - f->pos;
        if (n > left)
            n = left;
        std::memcpy(dst, f->buf + f->pos, n);
        f->pos += n;
        return static_cast<long>(n);
    }
    if (f->flags & F_MEMBER)
        return readMember(f, dst, n);
    if (f->gz) {
        size_t got = 0;
        while (got < n) {
            size_t ask = n - got;
            if (ask > 0x40000000u)
                ask = 0x40000000u;
            int r = gzread(f->gz, dst + got, static_cast<unsigned>(ask));
            if (r < 0)
                break;
            got += static_cast<size_t>(r);
            if (static_cast<size_t>(r) < ask)
                break;
        }
        // A short gzread is a normal end or a truncated file; the stream's error state tells them
        // apart, so it is queried after every read.
        int err = Z_OK;
        gzerror(f->gz, &err);
        if (err != Z_OK) {
            report("vfs_fread(): damaged or truncated compressed file \"%s\"", f->name);
            return -1;
        }
        return static_cast<long>(got);
    }
    if (f->fp)
        return static_cast<long>(std::fread(dst, 1, n, f->fp));
    return -1;
}

// Limits a request to 0x7fffffff bytes, so that byte counts fit the int results and zlib's 32-bit
// counters. With size 4 a count of 536870911 passes and 536870912 is refused. A size of 0 passes
// with 0 bytes, and callers return on that before they divide by size.
bool sizeOf(size_t size, size_t count, size_t* bytes)
{
    if (size && count > static_cast<size_t>(0x7fffffff) / size)
        return false;
    *bytes = size * count;
    return true;
}

// Spells each element of a path below a disk folder as it exists on disk,
// creating the missing folders when asked.
bool diskSpelling(const std::string& base, const std::string& rel, bool makeFolders, std::string* out)
{
    std::vector<std::string> elems;
    std::string cur;
    for (char c : rel) {
        if (c == '/') {
            if (!cur.empty())
                elems.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        elems.push_back(cur);
    std::string disk = base;
    std::string spelled;
    for (size_t i = 0; i < elems.size(); i++) {
        // Each element is resolved below the folders already spelled, and just its last part is
        // kept. With "Gfx/New/a.bmp" the first two elements are folders, made if makeFolders is
        // set, while the last is the file and is only spelled.
        std::string r = path_Resolve((disk + elems[i]).c_str());
        size_t slash = r.rfind('/');
        std::string elem = slash == std::string::npos ? r : r.substr(slash + 1);
        disk += elem;
        spelled += elem;
        if (i + 1 < elems.size()) {
            if (makeFolders && !path_MakeDir(disk.c_str()))
                return false;
            disk += '/';
            spelled += '/';
        }
    }
    *out = spelled;
    return true;
}

// Finds or creates the tree entry, turns it into a disk entry and opens a temporary file beside
// the final path. Whatever stands under that path is left alone until vfs_fclose renames the
// finished file over it.
VfsFile* openWrite(const char* path, const Mode& m, VfsDir* start)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    vfs_StripDataPrefix(p);
    size_t lead = p.find_first_not_of('/');
    p = lead == std::string::npos ? std::string() : p.substr(lead);
    // Names from savegames and peers reach here: nothing may leave the tree.
    if (p.empty() || p.back() == '/' || !vfs_SafePath(p.c_str())) {
        report("vfs_Tfopen: Could write to \"%s\"!!", path);
        return nullptr;
    }
    // In the upper-case mode the tree is searched by the folded name, while p keeps the caller's
    // spelling for folders and files that are new on disk.
    std::string lookup = p;
    for (char& c : lookup)
        if (g_vfsNameMode == VFS_MODE_UPPER && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    VfsDir* node = nullptr;
    VfsEntry* e = vfs_FindEntry(lookup.c_str(), start, &node);
    // A name that is unknown or lives in an archive has no disk file to reuse, so its folders are
    // made and a disk path is added to the tree. The entry is then looked up again, since adding
    // may have changed the node and its entries.
    if (!e || e->archive) {
        std::string spelled;
        if (!diskSpelling(vfs_DiskDir(start), p, true, &spelled))
            return nullptr;
        vfs_AddPath(lookup.c_str(), start, nullptr, 0, 0, 0, VFS_TIME_WRITTEN, spelled.c_str());
        e = vfs_FindEntry(lookup.c_str(), start, &node);
        if (!e) {
            report("vfs_Tfopen: Could write to \"%s\"!!", path);
            return nullptr;
        }
    }
    // From here on the entry stands for the disk file: with archive cleared, openRead no longer
    // goes to the archive member of that name.
    e->time = VFS_TIME_WRITTEN;
    e->archive = nullptr;
    e->position = 0;
    e->member = 0;
    e->priority = 0;
    std::string disk = vfs_DiskPath(e, node);
    // A longer path would be cut by the copies below and name another file. tempPath has eight
    // bytes more than diskPath, enough for the suffix.
    if (disk.size() >= kPathMax)
        return nullptr;
    VfsFile* f = newHandle();
    if (!f)
        return nullptr;
    std::snprintf(f->diskPath, sizeof f->diskPath, "%s", disk.c_str());
    std::snprintf(f->tempPath, sizeof f->tempPath, "%s.~tmp", disk.c_str());
    if (m.compressed)
        f->gz = gzopen(f->tempPath, "wb");
    else
        f->fp = std::fopen(f->tempPath, m.binary ? "wb" : "w");
    if (!f->gz && !f->fp) {
        releaseHandle(f);
        return nullptr;
    }
    std::snprintf(f->name, sizeof f->name, "%s", path);
    f->flags = (m.binary ? F_BINARY : 0) | (m.compressed ? F_COMPRESSED : 0);
    g_openCount++;
    return f;
}

VfsFile* openRead(const char* path, const Mode& m, VfsDir* start)
{
    VfsDir* node = nullptr;
    VfsEntry* e = vfs_FindEntry(path, start, &node);
    if (!e) {
        path_Trace(false, path);
        return nullptr;
    }
    VfsFile* f = nullptr;
    if (e->archive) {
        if (!m.binary) {
            err_Message("Unsupported Read-Mode in vfs:Open (textfile inside zip)");
            return nullptr;
        }
        if (e->priority < 0 || e->priority > 6 || !e->archive->archivePath[e->priority])
            return nullptr;
        char rel[kPathMax];
        // The member's name is its path from the node that stands for the archive down to the
        // entry, upper-cased to match the form openMember compares.
        if (!vfs_EntryPath(e, node, e->archive, rel, sizeof rel))
            return nullptr;
        vfs_UpperName(rel);
        const char* archivePath = e->archive->archivePath[e->priority];
        path_Trace(true, archivePath);
        unzFile uz = takeReader(archivePath);
        if (!uz)
            return nullptr;
        // Until the handle is complete, each failure must give back what was taken before it: the
        // reader is closed or parked, and the record is released.
        f = newHandle();
        if (!f) {
            unzClose(uz);
            return nullptr;
        }
        f->uz = uz;
        std::snprintf(f->archivePath, sizeof f->archivePath, "%s", archivePath);
        if (!openMember(f, e, rel)) {
            parkReader(archivePath, uz);
            releaseHandle(f);
            return nullptr;
        }
        f->flags = F_READ | F_BINARY | F_MEMBER | F_FIRSTREAD;
    } else {
        std::string disk = vfs_DiskPath(e, node);
        path_Trace(true, disk.c_str());
        f = newHandle();
        if (!f)
            return nullptr;
        // gzread passes a file without a gzip header through unchanged, so the default compressed
        // mode also reads plain files.
        if (m.compressed) {
            f->gz = gzopen(disk.c_str(), "rb");
            if (f->gz)
                gzbuffer(f->gz, 65536);
        } else {
            f->fp = std::fopen(disk.c_str(), m.binary ? "rb" : "r");
        }
        if (!f->gz && !f->fp) {
            releaseHandle(f);
            return nullptr;
        }
        f->flags = F_READ | (m.binary ? F_BINARY : 0) | (m.compressed ? F_COMPRESSED : 0);
    }
    std::snprintf(f->name, sizeof f->name, "%s", path);
    g_openCount++;
    return f;
}

// Moves forward by reading into a scratch buffer of at most 64 KiB: 150000 bytes go as 65536,
// 65536 and 18928. A short read counts as failure, so a seek beyond the member's end returns -1,
// by then with the member read to its end.
bool skipMember(VfsFile* f, uint64_t n, const char* tag)
{
    if (n == 0)
        return true;
    size_t chunk = n < 65536 ? static_cast<size_t>(n) : 65536;
    unsigned char* tmp = static_cast<unsigned char*>(m_alloc_debug(chunk, tag));
    if (!tmp)
        return false;
    bool ok = true;
    while (n > 0) {
        size_t ask = n < chunk ? static_cast<size_t>(n) : chunk;
        long r = readMember(f, tmp, ask);
        if (r != static_cast<long>(ask)) {
            ok = false;
            break;
        }
        n -= ask;
    }
    m_free(tmp);
    return ok;
}

} // namespace

VfsFile* vfs_Tfopen(const char* path, const char* mode, VfsDir* start)
{
    if (!path || !*path || !mode || !start)
        return nullptr;
    Mode m = parseMode(mode);
    return m.read ? openRead(path, m, start) : openWrite(path, m, start);
}

// Works directly in the caller's buffer, which must stay valid until the handle is closed. Without
// Z or N in the mode, a read looks for the gzip signature and a write compresses.
VfsFile* vfs_MemOpen(void* buffer, size_t length, const char* mode)
{
    if (!buffer || length == 0)
        return nullptr;
    Mode m = parseMode(mode);
    unsigned char* b = static_cast<unsigned char*>(buffer);
    bool compressed = m.compressionGiven ? m.compressed
                      : m.read           ? (length > 10 && b[0] == 0x1F && b[1] == 0x8B)
                                         : true;
    // A gzip file needs at least 18 bytes: 10 of header and 8 of trailer.
    if (!m.read && compressed && length < 18)
        return nullptr;
    if (length > 0xffffffffu)
        return nullptr;
    VfsFile* f = newHandle();
    if (!f)
        return nullptr;
    f->buf = b;
    f->len = length;
    f->flags = F_BINARY | F_MEMORY | (m.read ? F_READ : 0) | (compressed ? F_COMPRESSED : 0);
    if (compressed) {
        int rc;
        if (m.read) {
            if (length < 10) {
                releaseHandle(f);
                return nullptr;
            }
            f->zs.next_in = b + 10;
            f->zs.avail_in = static_cast<uInt>(length - 10);
            // Negative window bits select raw deflate, so zlib neither expects a header nor checks
            // a trailer. That is why the header is skipped or written by hand here, and the
            // trailer handled in readCompressedMemory and vfs_fclose.
            rc = inflateInit2(&f->zs, -15);
        } else {
            std::memcpy(b, kGzipHeader, 10);
            f->zs.next_out = b + 10;
            f->zs.avail_out = static_cast<uInt>(length - 10);
            rc = deflateInit2(&f->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        }
        if (rc != Z_OK) {
            releaseHandle(f);
            return nullptr;
        }
        f->crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
    }
    std::snprintf(f->name, sizeof f->name, "0x%08llX -> length: %u, read: %u compressed: %u",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)),
                  static_cast<unsigned>(length), m.read ? 1u : 0u, compressed ? 1u : 0u);
    g_openCount++;
    return f;
}

int vfs_fread(void* dst, size_t size, size_t count, VfsFile* f)
{
    if (!f || !(f->flags & F_READ) || !dst)
        return -1;
    if (!(f->flags & (F_MEMORY | F_MEMBER)) && !f->gz && !f->fp)
        return -1;
    size_t bytes;
    if (!sizeOf(size, count, &bytes))
        return -1;
    if (bytes == 0)
        return 0;
    unsigned char* d = static_cast<unsigned char*>(dst);
    size_t got = 0;
    // The put-back byte comes before anything still in the source and is used up here.
    if (f->peek >= 0) {
        d[0] = static_cast<unsigned char>(f->peek);
        f->peek = -1;
        got = 1;
    }
    if (got < bytes) {
        long r = readBytes(f, d + got, bytes - got);
        if (r < 0)
            return -1;
        got += static_cast<size_t>(r);
    }
    // Counts whole elements only, though the bytes of a partial one are consumed too: 10 bytes
    // read with size 4 return 2, and the next read starts after the tenth byte.
    return static_cast<int>(got / size);
}

int vfs_fwrite(const void* src, size_t size, size_t count, VfsFile* f)
{
    if (!f || (f->flags & F_READ) || !src)
        return -1;
    size_t bytes;
    if (!sizeOf(size, count, &bytes))
        return -1;
    if (bytes == 0)
        return 0;
    const unsigned char* s = static_cast<const unsigned char*>(src);
    size_t done = 0;
    if (f->flags & F_MEMORY) {
        if (f->flags & F_COMPRESSED) {
            // A full buffer cannot end its stream: that write and every later one fail.
            if (f->writeFailed)
                return 0;
            f->zs.next_in = const_cast<unsigned char*>(s);
            f->zs.avail_in = static_cast<uInt>(bytes);
            deflate(&f->zs, Z_NO_FLUSH);
            done = bytes - f->zs.avail_in;
            f->crc = static_cast<uint32_t>(crc32(f->crc, s, static_cast<uInt>(done)));
            f->zs.avail_in = 0;
            // No output space left counts as full even if deflate accepted all the input, because
            // the rest of the stream would have no room. writeFailed then makes vfs_fclose return
            // -1.
            if (f->zs.avail_out == 0) {
                f->writeFailed = 1;
                report("vfs_fwrite(): compressed memory buffer \"%s\" is full", f->name);
                return 0;
            }
        } else {
            size_t room = f->len - f->pos;
            done = bytes < room ? bytes : room;
            std::memcpy(f->buf + f->pos, s, done);
            f->pos += done;
        }
    } else if (f->gz) {
        int r = gzwrite(f->gz, s, static_cast<unsigned>(bytes));
        done = r > 0 ? static_cast<size_t>(r) : 0;
    } else if (f->fp) {
        done = std::fwrite(s, 1, bytes, f->fp);
    } else {
        return -1;
    }
    // A short write to disk spoils the file for good: vfs_fclose sees the mark and discards the
    // temporary file. A plain memory buffer reports the short count and keeps what fitted.
    if (done < bytes && !(f->flags & F_MEMORY))
        f->writeFailed = 1;
    return static_cast<int>(done / size);
}

int vfs_fseek(VfsFile* f, long offset, int origin)
{
    if (!f || (f->flags & F_MEMORY))
        return -1;
    if (!(f->flags & F_READ)) {
        err_Message("Seeking only supported in read-only files");
        return -1;
    }
    if (f->peek >= 0) {
        // The put-back byte was already read from the source.
        f->peek = -1;
        // The source stands one byte ahead of the caller, so a relative move is corrected by one.
        // Members get an absolute target instead, since their SEEK_CUR refuses negative offsets:
        // with memberRead 11 and a byte put back, an offset of 0 becomes target 10, reached by
        // reopening and skipping 10.
        if (origin == SEEK_CUR) {
            if (f->flags & F_MEMBER) {
                origin = SEEK_SET;
                offset += static_cast<long>(f->memberRead) - 1;
            } else {
                offset -= 1;
            }
        }
    }
    if (f->flags & F_MEMBER) {
        if (origin == SEEK_END) {
            err_Message("Unsupported vfs_fseek(inzip,SEEK_END)");
            return -1;
        }
        if (origin == SEEK_CUR) {
            if (offset < 0) {
                err_Message("Unsupported vfs_fseek(inzip,SEEK_CUR)");
                return -1;
            }
            return skipMember(f, static_cast<uint64_t>(offset), "vfs:fseek(inzip,SEEK_CUR,skip)") ? 0 : -1;
        }
        if (origin != SEEK_SET || offset < 0)
            return -1;
        uint64_t target = static_cast<uint64_t>(offset);
        // Checked first because a member already read to its end is closed; staying in place then
        // needs neither a reopen nor a read.
        if (target == f->memberRead)
            return 0;
        if (target < f->memberRead) {
            if (!reopenMember(f))
                return -1;
            return skipMember(f, target, "vfs:fseek(inzip,SEEK_SET,skip)") ? 0 : -1;
        }
        return skipMember(f, target - f->memberRead, "vfs:fseek(inzip,SEEK_SET,skip)") ? 0 : -1;
    }
    if (f->gz)
        return gzseek(f->gz, offset, origin) < 0 ? -1 : 0;
    if (f->fp)
        return std::fseek(f->fp, offset, origin) == 0 ? 0 : -1;
    return -1;
}

long vfs_ftell(VfsFile* f)
{
    if (!f)
        return -1;
    // A put-back byte has been read from the source but not delivered, so the caller's position is
    // one less.
    long back = f->peek >= 0 ? 1 : 0;
    if (f->flags & F_MEMORY) {
        if (f->flags & F_COMPRESSED)
            return static_cast<long>(f->zs.total_in) - back;
        return static_cast<long>(f->pos) - back;
    }
    if (f->flags & F_MEMBER)
        return static_cast<long>(f->memberRead) - back;
    if (f->gz) {
        long p = static_cast<long>(gzseek(f->gz, 0, SEEK_CUR));
        return p < 0 ? -1 : p - back;
    }
    if (f->fp) {
        long p = std::ftell(f->fp);
        return p < 0 ? -1 : p - back;
    }
    return -1;
}

namespace {
constexpr int kAbandoned = 2;    // writeFailed of a handle closed by vfs_fabandon
}

int vfs_fclose(VfsFile* f)
{
    if (!f)
        return 0;
    int result = 0;
    if (f->flags & F_MEMORY) {
        if (f->flags & F_COMPRESSED) {
            if (f->flags & F_READ) {
                inflateEnd(&f->zs);
            } else {
                f->zs.next_in = Z_NULL;
                f->zs.avail_in = 0;
                int rc;
                // Z_OK means deflate has more to put out. The loop ends with Z_STREAM_END when the
                // stream is complete, or with another result when the buffer is full.
                do {
                    rc = deflate(&f->zs, Z_FINISH);
                } while (rc == Z_OK && f->zs.avail_out > 0);
                size_t total = 10 + static_cast<size_t>(f->zs.total_out);
                // The trailer goes right behind the deflate data. With 50 bytes of output it
                // starts at offset 60, after the 10-byte header, and the result is 68.
                if (rc == Z_STREAM_END && f->len - total >= 8) {
                    unsigned char* t = f->buf + total;
                    by_PutU32(t, f->crc);
                    by_PutU32(t + 4, static_cast<uint32_t>(f->zs.total_in));
                    total += 8;
                }
                deflateEnd(&f->zs);
                result = static_cast<int>(total);
                if (rc != Z_STREAM_END || f->writeFailed) {
                    // The stream did not fit: the buffer holds no whole file.
                    report("vfs_fclose(): compressed memory buffer \"%s\" is too small", f->name);
                    result = -1;
                }
            }
        } else if (!(f->flags & F_READ)) {
            result = static_cast<int>(f->pos);
        }
    } else if (f->flags & F_MEMBER) {
        // The member has to be closed before the reader is parked, so that the next handle can
        // open another one on it. memberDone means readMember has done so already.
        if (!f->memberDone)
            unzCloseCurrentFile(f->uz);
        parkReader(f->archivePath, f->uz);
    } else {
        bool failed = f->writeFailed != 0;
        // The close flushes buffered data, so a full disk may first show here. It also has to come
        // before the rename, while the temporary file is still incomplete.
        if (f->gz && gzclose(f->gz) != Z_OK)
            failed = true;
        if (f->fp && std::fclose(f->fp) != 0)
            failed = true;
        if (!(f->flags & F_READ)) {
            // Only a whole file replaces the old one.
            if (f->writeFailed == kAbandoned) {
                path_RemoveFile(f->tempPath);
            } else if (failed || !path_Rename(f->tempPath, f->diskPath)) {
                path_RemoveFile(f->tempPath);
                report("vfs_fclose(): could not write \"%s\"", f->name);
                result = -1;
            }
        }
    }
    g_openCount--;
    releaseHandle(f);
    return result;
}

void vfs_fabandon(VfsFile* f)
{
    if (!f)
        return;
    // Only disk write handles have a temporary file to discard, so just these are marked. Bytes
    // already written to a memory buffer stay there.
    if (!(f->flags & (F_MEMORY | F_MEMBER | F_READ)))
        f->writeFailed = kAbandoned;
    vfs_fclose(f);
}

// Returns 0 to 255, so a 0xFF byte is distinct from -1, which stands for both the end of the data
// and an error.
int vfs_fgetc(VfsFile* f)
{
    unsigned char c;
    return vfs_fread(&c, 1, 1, f) == 1 ? c : -1;
}

// Reads a line without its line break. All CR and LF bytes that follow are swallowed, so empty
// lines after it disappear: "ab", CR LF CR LF, "cd" gives "ab" and then "cd". Finding the end of
// the breaks means reading one byte too many, which is put back.
char* vfs_fgets(char* buffer, int size, VfsFile* f)
{
    if (!buffer || size <= 0)
        return nullptr;
    int c = vfs_fgetc(f);
    if (c < 0)
        return nullptr;
    int n = 0;
    while (c >= 0 && c != '\r' && c != '\n') {
        // A line longer than the buffer is split, not cut: with size 4, "abcdef" returns "abc",
        // puts back the "d", and the next call returns "def".
        if (n >= size - 1) {
            f->peek = c;
            buffer[n] = 0;
            return buffer;
        }
        buffer[n++] = static_cast<char>(c);
        c = vfs_fgetc(f);
    }
    buffer[n] = 0;
    while (c == '\r' || c == '\n')
        c = vfs_fgetc(f);
    if (c >= 0)
        f->peek = c;
    return buffer;
}

int vfs_OpenCount()
{
    return g_openCount;
}

void vfs_CloseAll(int reportLeft)
{
    if (g_openCount > 0 && reportLeft) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "%i vfs_file(s) were left open!", g_openCount);
        err_Message(msg);
    }
    // The handles are collected first because closing one frees its pool record, which would
    // disturb a running iteration. They are closed normally, so files left open for writing are
    // still moved into place.
    std::vector<VfsFile*> open;
    MPoolIter it;
    for (void* r = m_PoolFirst(g_handles, &it); r; r = m_PoolNext(&it))
        open.push_back(static_cast<VfsFile*>(r));
    for (VfsFile* f : open)
        vfs_fclose(f);
    // Must follow the handles, since closing a member handle parks its reader in the idle list.
    closeIdleReaders();
    g_openCount = 0;
}
