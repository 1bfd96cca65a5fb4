// WAV and MP3 decoding through libsndfile: from a memory image or chunk by chunk from a file.
#include "platform/sound_internal.h"

#include <sndfile.h>

#include <cstdint>
#include <cstring>

namespace {

// Does not own the bytes, which must outlive the decoder. pos stays between 0 and size: memSeek
// refuses what lies outside and memRead stops at the end.
struct MemFile {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t memLength(void* user) { return static_cast<MemFile*>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void* user)
{
    MemFile* m = static_cast<MemFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    sf_count_t p = base + offset;
    // A position equal to size is allowed, as it is the end of the data; a refused seek leaves pos
    // as it was.
    if (p < 0 || p > m->size)
        return -1;
    m->pos = p;
    return p;
}

sf_count_t memRead(void* dst, sf_count_t count, void* user)
{
    MemFile* m = static_cast<MemFile*>(user);
    // With size 100 and pos 90, a read of 64 gives 10 bytes and the next one 0.
    sf_count_t left = m->size - m->pos;
    if (count > left)
        count = left;
    if (count <= 0)
        return 0;
    std::memcpy(dst, m->data + m->pos, static_cast<size_t>(count));
    m->pos += count;
    return count;
}

sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<MemFile*>(user)->pos; }

// Bounds what a damaged header can bring in: chunk buffers are sized by the channel count, and
// times are divided by the rate.
bool usable(const SF_INFO& info, std::string* why)
{
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 ||
        info.samplerate > 384000) {
        if (why)
            *why = "unsupported channel count or rate";
        return false;
    }
    return true;
}

}  // namespace

// sf keeps the address of mem for its callbacks, so the object stays at one place on the heap
// until sl_MemClose.
struct SlMemDecoder {
    std::vector<unsigned char> copy;  // the image, when kept
    MemFile mem;
    SF_VIRTUAL_IO io;
    SNDFILE* sf;
};

SlMemDecoder* sl_MemOpen(const void* data, size_t size, std::vector<unsigned char>* keep, int* channels,
                         int* rate, int64_t* frames, std::string* why)
{
    if (!data || size == 0) {
        if (why)
            *why = "no data";
        return nullptr;
    }
    SlMemDecoder* d = new SlMemDecoder{};
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (keep) {
        // Swapping first lets assign reuse the memory *keep had reserved; *keep is left empty,
        // even when the opening fails.
        d->copy.swap(*keep);
        d->copy.assign(bytes, bytes + size);
        bytes = d->copy.data();
    }
    d->mem = MemFile{bytes, static_cast<sf_count_t>(size), 0};
    d->io = SF_VIRTUAL_IO{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    d->sf = sf_open_virtual(&d->io, SFM_READ, &info, &d->mem);
    // sf_strerror(nullptr) tells why an opening failed; for a refused format usable has filled why
    // itself. sl_MemClose copes with a null sf.
    if (!d->sf || !usable(info, why)) {
        if (!d->sf && why)
            *why = sf_strerror(nullptr);
        sl_MemClose(d);
        return nullptr;
    }
    *channels = info.channels;
    *rate = info.samplerate;
    *frames = info.frames;
    return d;
}

int sl_MemRead(SlMemDecoder* d, int16_t* dst, int frames)
{
    sf_count_t got = sf_readf_short(d->sf, dst, frames);
    return got > 0 ? static_cast<int>(got) : 0;
}

// sf is closed before the copy moves, as it reads from it. Without back the storage is freed with
// d.
void sl_MemClose(SlMemDecoder* d, std::vector<unsigned char>* back)
{
    if (!d)
        return;
    if (d->sf)
        sf_close(d->sf);
    if (back)
        back->swap(d->copy);
    delete d;
}

bool sl_DecodeMemory(const void* data, size_t size, SlPcm* out, std::string* why)
{
    out->data.clear();
    out->frames = 0;
    int64_t frames = 0;
    SlMemDecoder* d = sl_MemOpen(data, size, nullptr, &out->channels, &out->rate, &frames, why);
    if (!d)
        return false;
    // The frame count may be an estimate (MP3): read in chunks until the end.
    sl_DecodeInto(d, out, INT64_MAX);
    sl_MemClose(d);
    // A file that opens but yields nothing counts as a failure.
    if (out->frames == 0) {
        if (why)
            *why = "no frames";
        return false;
    }
    return true;
}

// upTo is checked between chunks, so out may go past it: with full chunks, 5000 ends at 8192. If
// the file ends exactly at upTo the result is false, and the next call with a higher limit gives
// true.
bool sl_DecodeInto(SlMemDecoder* d, SlPcm* out, int64_t upTo)
{
    std::vector<int16_t> chunk(static_cast<size_t>(kSlDecodeChunk) * out->channels);
    while (out->frames < upTo) {
        int got = sl_MemRead(d, chunk.data(), kSlDecodeChunk);
        if (got <= 0)
            return true;
        out->data.insert(out->data.end(), chunk.begin(), chunk.begin() + got * out->channels);
        out->frames += got;
    }
    return false;
}

struct SlFileReader {
    SNDFILE* sf;
    int channels;
};

SlFileReader* sl_FileOpen(const char* path, int* channels, int* rate, int64_t* frames,
                          std::string* why)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(path, SFM_READ, &info);
    if (!sf) {
        if (why)
            *why = sf_strerror(nullptr);
        return nullptr;
    }
    if (!usable(info, why)) {
        sf_close(sf);
        return nullptr;
    }
    *channels = info.channels;
    *rate = info.samplerate;
    *frames = info.frames;
    // The reader owns sf from here on and sl_FileClose releases both; a refused file is closed
    // above.
    return new SlFileReader{sf, info.channels};
}

int sl_FileRead(SlFileReader* f, int16_t* dst, int frames)
{
    sf_count_t got = sf_readf_short(f->sf, dst, frames);
    return got > 0 ? static_cast<int>(got) : 0;
}

bool sl_FileSeek(SlFileReader* f, int64_t frame)
{
    return sf_seek(f->sf, frame, SEEK_SET) >= 0;
}

void sl_FileClose(SlFileReader* f)
{
    if (!f)
        return;
    sf_close(f->sf);
    delete f;
}
