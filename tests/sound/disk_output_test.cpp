// A sample played through SDL's disk audio driver reaches the captured output at its level and
// for its length.
#include "base/memory.h"
#include "platform/sound_library.h"
#include "sound/sfx_output.h"
#include "tests/support/wav_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

// Plays one constant-level WAV through the sfx layer into a raw file written by SDL's disk driver,
// then measures that file. The SDL variables have to be set before the output opens, because they
// choose the driver and the file. The capture is read only after both shutdowns, when the writer
// is done with it. Since every source frame has the same non-zero level, the span between the
// first and last non-silent frame gives the played length.
TEST(DiskOutput, PlayedSampleIsCapturedAtItsLevelAndLength)
{
    // The process id in the name keeps parallel test runs from writing to the same file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("ost_disk_audio_" + std::to_string(getpid()) + ".raw"))
                                 .string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);  // a block of 1024 frames every 5 ms
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 0);

    ASSERT_EQ(m_Init(1000), 1);
    ASSERT_EQ(sfx_Startup(), 0);
    SfxOutput* out = nullptr;
    ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0) << sl_LastError();
    SlSample* s = nullptr;
    ASSERT_EQ(sfx_AllocSample(out, &s), 0);
    const int frames = 11025;  // a quarter of a second
    auto wav = wav_Make(44100, 1, frames, 12000);
    ASSERT_EQ(sfx_SetNamedSampleFile(s, ".wav", wav.data(), static_cast<uint32_t>(wav.size())), 0);
    ASSERT_EQ(sfx_SetSampleVolume(s, 64), 0);
    ASSERT_EQ(sfx_SetSamplePan(s, 0), 0);
    ASSERT_EQ(sfx_StartSample(s), 0);
    // Wait for the device to play it out, then for a few more blocks.
    for (int i = 0; i < 2000 && sfx_SampleStatus(s) == SL_STATUS_PLAYING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sfx_SampleStatus(s), SL_STATUS_DONE);
    const uint64_t done = sl_MixedFrames();
    // Waits for 4096 further frames, which is four blocks of 1024. Both polling loops give up
    // after 2000 sleeps of 5 ms, so a stalled device fails the test instead of hanging it.
    for (int i = 0; i < 2000 && sl_MixedFrames() < done + 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(sfx_Shutdown(), 0);
    m_Shutdown();

    std::ifstream f(file, std::ios::binary);
    std::vector<char> raw{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::filesystem::remove(file);
    const int16_t* pcm = reinterpret_cast<const int16_t*>(raw.data());
    // A captured frame is two 16-bit channels, so four bytes.
    const size_t n = raw.size() / 4;
    // first starts at n, so a silent capture is caught by the assertion before the level loop
    // runs.
    size_t first = n, last = 0, loud = 0;
    for (size_t i = 0; i < n; ++i) {
        if (pcm[2 * i] != 0 || pcm[2 * i + 1] != 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, n) << "nothing reached the output";
    EXPECT_EQ(last - first + 1, static_cast<size_t>(frames));
    // The gain is 64 * 4096 / 127 = 2064 in 12-bit fixed point, and 12000 * 2064 >> 12 gives 6046.
    // The integer steps must round as the mixer does, because the samples are compared exactly.
    const int level = 12000 * (64 * 4096 / 127) >> 12;  // volume 64 of 127, all to the left
    for (size_t i = first; i <= last; ++i) {
        loud += pcm[2 * i] == level;
        EXPECT_EQ(pcm[2 * i + 1], 0);
    }
    EXPECT_EQ(loud, static_cast<size_t>(frames));
}
