// Archive reading without a system call per seek: minizip's file functions over pread with
// a read-ahead buffer of our own. A member's open seeks to its directory entry and its local
// header; with a FILE each of those seeks is an lseek and a refill.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <ioapi.h>
#include <unzip.h>

#include "base/vfs_private.h"

namespace {

// Lets minizip read an archive through pread and one 64 KB window per open file. vfs_OpenZip hands
// unzOpen2_64 a table of callbacks; zipOpen makes the ZipStream that minizip passes back to the
// others, and zipClose frees it. A seek merely moves pos, so the cost falls on the next zipRead,
// which copies from the window, refills it at pos, or reads a large rest straight into the
// caller's memory.
constexpr size_t kAhead = 65536;

struct ZipStream {
    int fd = -1;
    uint64_t pos = 0;
    uint64_t size = 0;
    uint64_t bufStart = 0;
    size_t bufLen = 0;
    int error = 0;
    // Left uninitialised by zipOpen; bufLen, zero at first, keeps zipRead from copying out of it
    // before a refill.
    unsigned char buf[kAhead];
};

voidpf zipOpen(voidpf, const void* name, int mode)
{
    // READ must be the only access bit set: a mode asking for read and write together is refused.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !name)
        return nullptr;
    int fd = ::open(static_cast<const char*>(name), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    ZipStream* s = new ZipStream;
    s->fd = fd;
    s->size = static_cast<uint64_t>(st.st_size);
    return s;
}

// pread until n bytes or the end; -1 on an error.
long readAt(ZipStream* s, uint64_t at, unsigned char* dst, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(s->fd, dst + got, n - got, static_cast<off_t>(at + got));
        if (r < 0) {
            s->error = 1;
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

uLong zipRead(voidpf, voidpf stream, void* dst, uLong size)
{
    ZipStream* s = static_cast<ZipStream*>(stream);
    unsigned char* d = static_cast<unsigned char*>(dst);
    uLong done = 0;
    while (done < size) {
        // The window is half open: with bufStart 1000 and bufLen 500, pos 1499 is a hit and 1500 a
        // miss. A bufLen of 0 matches nothing.
        if (s->pos >= s->bufStart && s->pos < s->bufStart + s->bufLen) {
            size_t off = static_cast<size_t>(s->pos - s->bufStart);
            size_t n = std::min<size_t>(s->bufLen - off, size - done);
            std::memcpy(d + done, s->buf + off, n);
            done += n;
            s->pos += n;
            continue;
        }
        // With 10,000 bytes left in the window, a request for 100,000 copies those first and then
        // takes the remaining 90,000 here. The window stays as it was, still valid for its own
        // range.
        if (size - done >= kAhead) {
            // A large read goes straight to the caller.
            long r = readAt(s, s->pos, d + done, size - done);
            if (r <= 0)
                break;
            done += static_cast<uLong>(r);
            s->pos += static_cast<uint64_t>(r);
            continue;
        }
        long r = readAt(s, s->pos, s->buf, kAhead);
        s->bufStart = s->pos;
        // A result of -1 must not reach the size_t: it would become a huge length and let the hit
        // test pass on stale bytes.
        s->bufLen = r > 0 ? static_cast<size_t>(r) : 0;
        if (r <= 0)
            break;
    }
    return done;
}

uLong zipWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T zipTell(voidpf, voidpf stream)
{
    return static_cast<ZipStream*>(stream)->pos;
}

long zipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    ZipStream* s = static_cast<ZipStream*>(stream);
    uint64_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
    }
    s->pos = base + offset;
    return 0;
}

int zipClose(voidpf, voidpf stream)
{
    ZipStream* s = static_cast<ZipStream*>(stream);
    int rc = ::close(s->fd);
    delete s;
    return rc;
}

int zipError(voidpf, voidpf stream)
{
    return static_cast<ZipStream*>(stream)->error;
}

} // namespace

void* vfs_OpenZip(const char* path)
{
    zlib_filefunc64_def io;
    io.zopen64_file = zipOpen;
    io.zread_file = zipRead;
    io.zwrite_file = zipWrite;
    io.ztell64_file = zipTell;
    io.zseek64_file = zipSeek;
    io.zclose_file = zipClose;
    io.zerror_file = zipError;
    io.opaque = nullptr;
    return unzOpen2_64(path, &io);
}
