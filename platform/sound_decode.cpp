// WAV and MP3 decoding through libsndfile: from a memory image or piece by piece from a file.
#include "platform/sound_internal.h"

#include <sndfile.h>

#include <cstring>

namespace {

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
    if (p < 0 || p > m->size)
        return -1;
    m->pos = p;
    return p;
}

sf_count_t memRead(void* dst, sf_count_t count, void* user)
{
    MemFile* m = static_cast<MemFile*>(user);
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

bool sl_DecodeMemory(const void* data, size_t size, SlPcm* out, std::string* why)
{
    out->data.clear();
    out->frames = 0;
    if (!data || size == 0) {
        if (why)
            *why = "no data";
        return false;
    }
    MemFile mem{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &mem);
    if (!sf) {
        if (why)
            *why = sf_strerror(nullptr);
        return false;
    }
    if (!usable(info, why)) {
        sf_close(sf);
        return false;
    }
    out->channels = info.channels;
    out->rate = info.samplerate;
    // The frame count may be an estimate (MP3): read in pieces until the end.
    std::vector<int16_t> piece(static_cast<size_t>(4096) * info.channels);
    for (;;) {
        sf_count_t got = sf_readf_short(sf, piece.data(), 4096);
        if (got <= 0)
            break;
        out->data.insert(out->data.end(), piece.begin(), piece.begin() + got * info.channels);
        out->frames += got;
    }
    sf_close(sf);
    if (out->frames == 0) {
        if (why)
            *why = "no frames";
        return false;
    }
    return true;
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
