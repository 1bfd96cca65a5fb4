/*
 * Generates 16-bit PCM sound in memory behind a 44-byte header and writes it to disk. wav_Make
 * produces the header and a constant or square signal; wav_MakeTune asks it for silence and
 * overwrites the samples with sine notes.
 */
#include "tools/writers/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/bytes.h"

namespace {

void tag(std::vector<unsigned char>& b, const char* t)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(t[i]));
}

}  // namespace

std::vector<unsigned char> wav_Make(int rate, int channels, int frames, int16_t value, int period)
{
    std::vector<unsigned char> b;
    b.reserve(44 + static_cast<size_t>(frames) * channels * 2);
    uint32_t data = static_cast<uint32_t>(frames * channels * 2);
    tag(b, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    by_AddU32(b, 36 + data);
    tag(b, "WAVE");
    tag(b, "fmt ");
    by_AddU32(b, 16);
    by_AddU16(b, 1);
    by_AddU16(b, static_cast<uint16_t>(channels));
    by_AddU32(b, static_cast<uint32_t>(rate));
    by_AddU32(b, static_cast<uint32_t>(rate * channels * 2));
    by_AddU16(b, static_cast<uint16_t>(channels * 2));
    by_AddU16(b, 16);
    tag(b, "data");
    by_AddU32(b, data);
    for (int f = 0; f < frames; ++f) {
        int16_t v = value;
        // With a period of 10, frames 0 to 4 carry the value and 5 to 9 its negative.
        if (period > 0 && (f % period) >= period / 2)
            v = static_cast<int16_t>(-value);
        for (int c = 0; c < channels; ++c)
            by_AddU16(b, static_cast<uint16_t>(v));
    }
    return b;
}

std::vector<unsigned char> wav_MakeTune(int rate, int lengthMs, int noteMs, int16_t amplitude,
                                        const std::vector<int>& notes)
{
    // The 64-bit product matters for long tunes: 44100 * 60000 exceeds an int. A note lasts at
    // least one frame because its length is used as a divisor.
    const int frames = int(int64_t(rate) * lengthMs / 1000), noteFrames = std::max(1, rate * noteMs / 1000);
    std::vector<unsigned char> b = wav_Make(rate, 1, frames, 0);
    const int fade = std::max(1, noteFrames / 8);
    // Without notes the silence is returned as it is, which also avoids a modulo by zero.
    for (int f = 0; f < frames && !notes.empty(); ++f) {
        const int hz = notes[size_t(f / noteFrames) % notes.size()], at = f % noteFrames;
        if (hz <= 0)
            continue;
        // Ramps up over the first eighth of a note and down over the last. With 800 frames a note,
        // the fade is 100, so frames 50 and 750 both get 0.5. Starting from zero hides the jump in
        // phase between notes.
        const double envelope = std::min({1.0, double(at) / fade, double(noteFrames - at) / fade});
        const double v = std::sin(2.0 * M_PI * hz * f / rate) * amplitude * envelope;
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
        // Samples start at byte 44, two bytes a frame, low byte first.
        b[44 + size_t(f) * 2] = static_cast<unsigned char>(u & 0xff);
        b[45 + size_t(f) * 2] = static_cast<unsigned char>(u >> 8);
    }
    return b;
}

bool wav_Write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool wav_WriteFile(const std::string& path, int rate, int channels, int frames, int16_t value,
                   int period)
{
    return wav_Write(path, wav_Make(rate, channels, frames, value, period));
}
