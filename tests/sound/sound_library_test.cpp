// The mixer: levels, pan, rate, loops, end callbacks and streams, on a manual clock.
#include "tests/sound/sound_fixture.h"
#include "tests/support/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Checks the sl mixer by rendering frames and reading or counting them. The Mixer fixture opens a
// stereo 16-bit output at 44100 Hz on the manual clock, and the tests pull audio with explicit mix
// calls, so lengths can be compared in frames. A sample is loaded from a WAV image in memory,
// given its volume, rate or loop count, started and mixed; streams go the same way from files in
// the scratch folder. Most length checks mix more frames than they expect, so that playing on too
// long would be counted as well. The sl loading calls return 1 for success, unlike the 0 of the
// sfx layer.
struct Mixer : SoundTest {
    SlOutput* out = nullptr;
    // The base set-up selects the manual clock and starts sound, so it has to run before the
    // output is opened.
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(sl_OpenOutput(&out, 2, 16, 44100), 0);
    }
    // The result is interleaved: frame i has its left value at 2i and its right value at 2i + 1.
    std::vector<int16_t> mix(int frames)
    {
        std::vector<int16_t> b(static_cast<size_t>(frames) * 2);
        sl_Mix(b.data(), frames);
        return b;
    }
    // The WAV bytes are gone when this returns, yet the tests play the sample afterwards, so the
    // mixer must not rely on the caller's buffer. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    SlSample* sample(int frames, int16_t value, int rate = 44100, int channels = 1)
    {
        SlSample* s = sl_AllocSample(out);
        auto wav = wav_Make(rate, channels, frames, value);
        EXPECT_EQ(sl_SetSampleFile(s, wav.data(), wav.size(), ".wav"), 1);
        return s;
    }
};

// A frame counts once if either side is non-zero, so one panned fully to one side is still
// counted.
int countNonZero(const std::vector<int16_t>& b)
{
    int n = 0;
    for (size_t i = 0; i < b.size(); i += 2)
        n += b[i] != 0 || b[i + 1] != 0;
    return n;
}

}  // namespace

TEST_F(Mixer, VolumePanAndMasterScaleTheLevel)
{
    // Volume and master each scale by n / 127: 8000 x 64 / 127 is about 4031. Pan 63 leaves both
    // sides at full level, and 0 and 127 silence the opposite side.
    struct Case {
        int volume, pan, master, left, right;
    } cases[] = {
        {127, 63, 127, 8000, 8000}, {127, 0, 127, 8000, 0},  {127, 127, 127, 0, 8000},
        {64, 63, 127, 4031, 4031},  {127, 63, 64, 4031, 4031}, {0, 63, 127, 0, 0},
    };
    SlSample* s = sample(1000, 8000);
    for (const Case& c : cases) {
        sl_SetMasterVolume(out, c.master);
        sl_SetSampleVolume(s, c.volume);
        sl_SetSamplePan(s, c.pan);
        sl_StartSample(s);
        auto b = mix(10);
        // Indices 4 and 5 are the left and right values of the third frame.
        EXPECT_NEAR(b[4], c.left, 2) << c.volume << " " << c.pan << " " << c.master;
        EXPECT_NEAR(b[5], c.right, 2) << c.volume << " " << c.pan << " " << c.master;
    }
}

TEST_F(Mixer, LoopsRateAndEndCallback)
{
    // The callback is a plain function pointer and its lambda cannot capture, so the counter is
    // static. It is reset because a static keeps its value when the test is repeated in one
    // process.
    static int ended = 0;
    ended = 0;
    SlSample* s = sample(100, 1000);
    sl_SetSampleEndCallback(s, [](SlSample*) { ++ended; });
    sl_SetSampleLoopCount(s, 3);
    sl_StartSample(s);
    EXPECT_EQ(sl_SampleStatus(s), SL_STATUS_PLAYING);
    // The loop count is the number of passes, not of repeats: 3 x 100 frames. The callback comes
    // once after the last pass, not once per pass.
    EXPECT_EQ(countNonZero(mix(1000)), 300);
    EXPECT_EQ(sl_SampleStatus(s), SL_STATUS_DONE);
    EXPECT_EQ(ended, 1);

    sl_SetSampleLoopCount(s, 1);
    sl_SetSampleRate(s, 88200);  // twice as fast: half the frames
    sl_StartSample(s);
    EXPECT_EQ(countNonZero(mix(1000)), 50);

    sl_SetSampleRate(s, 44100);
    sl_SetSampleLoopCount(s, 0);  // endless
    sl_StartSample(s);
    EXPECT_EQ(countNonZero(mix(1000)), 1000);
    sl_StopSample(s);
    EXPECT_EQ(sl_SampleStatus(s), SL_STATUS_STOPPED);
    EXPECT_EQ(countNonZero(mix(100)), 0);
    sl_ResumeSample(s);
    // The endless loop count still holds after the stop, so resuming fills the whole buffer again.
    EXPECT_EQ(countNonZero(mix(100)), 100);
    sl_EndSample(s);
    EXPECT_EQ(countNonZero(mix(100)), 0);
}

TEST_F(Mixer, StereoSourcesKeepTheirChannelsAndRatesResample)
{
    SlSample* s = sample(2205, 6000, 22050, 2);
    sl_StartSample(s);
    int total = 0;
    sl_SampleMsPosition(s, &total, nullptr);
    // 2205 frames at 22050 Hz last 100 ms; the length goes by frames, not by the values of both
    // channels.
    EXPECT_EQ(total, 100);
    EXPECT_EQ(countNonZero(mix(10000)), 4410);  // 0.1 s at the mixing rate
}

// Full-scale neighbours of opposite sign, resampled: every mixed value lies
// between them (at half volume), never a wrapped-around click.
TEST_F(Mixer, ResamplingFullScaleAudioStaysBetweenItsNeighbours)
{
    auto loudest = [](const std::vector<int16_t>& b) {
        int m = 0;
        for (int16_t v : b)
            m = std::max(m, std::abs(int(v)));
        return m;
    };
    // Mixing at 44100 Hz puts output frames between source frames. Neighbours here are 65534
    // apart, more than 16 bits can hold, which is where interpolation could wrap.
    auto wav = wav_Make(30000, 1, 3000, 32767, 2);  // 32767, -32767, ... at 30 kHz
    ASSERT_TRUE(wav_Write(path("loud.wav"), wav));
    SlSample* s = sl_AllocSample(out);
    ASSERT_EQ(sl_SetSampleFile(s, wav.data(), wav.size(), ".wav"), 1);
    sl_SetSampleVolume(s, 64);
    sl_StartSample(s);
    int m = loudest(mix(4000));
    // Volume 64 allows at most 32767 x 64 / 127, about 16512. The lower bound keeps silence from
    // passing.
    EXPECT_LE(m, 16600);
    EXPECT_GT(m, 8000);
    // Ended before the stream starts, so that the second measurement hears the stream alone.
    sl_EndSample(s);

    SlStream* st = sl_OpenStream(out, path("loud.wav").c_str());
    ASSERT_NE(st, nullptr);
    sl_SetStreamVolume(st, 64);
    sl_StartStream(st);
    m = loudest(mix(4000));
    EXPECT_LE(m, 16600);
    EXPECT_GT(m, 8000);
    sl_CloseStream(st);
}

TEST_F(Mixer, StreamsPlayFromFilesSeekAndLoop)
{
    ASSERT_TRUE(wav_WriteFile(path("loop.wav"), 44100, 1, 4410, 3000));
    SlStream* st = sl_OpenStream(out, path("loop.wav").c_str());
    ASSERT_NE(st, nullptr);
    int total = 0, cur = 0;
    sl_StreamMsPosition(st, &total, &cur);
    EXPECT_EQ(total, 100);
    sl_SetStreamLoopCount(st, 2);
    sl_StartStream(st);
    // Two passes over 4410 frames make 8820.
    EXPECT_EQ(countNonZero(mix(20000)), 8820);
    EXPECT_EQ(sl_StreamStatus(st), SL_STATUS_DONE);

    sl_SetStreamLoopCount(st, 1);
    sl_PauseStream(st, 1);
    sl_SetStreamMsPosition(st, 50);
    sl_PauseStream(st, 0);  // resumes from the position
    // No start call is made: lifting the pause plays the finished stream from 50 ms, frame 2205,
    // so 4410 - 2205 = 2205 frames remain.
    EXPECT_EQ(countNonZero(mix(20000)), 2205);
    EXPECT_EQ(sl_OpenStream(out, path("missing.wav").c_str()), nullptr);
    sl_CloseStream(st);
}

TEST_F(Mixer, DamagedSampleDataIsRefused)
{
    SlSample* s = sl_AllocSample(out);
    auto wav = wav_Make(44100, 1, 100, 1000);
    // 20 bytes end right behind the first chunk's header, so the format itself is cut off.
    EXPECT_EQ(sl_SetSampleFile(s, wav.data(), 20, ".wav"), 0);
    // An MP3 frame begins with a 0xFF byte, and this buffer has none to lock on to.
    std::vector<unsigned char> junk(200, 0x55);
    EXPECT_EQ(sl_SetSampleFile(s, junk.data(), junk.size(), ".mp3"), 0);
    sl_StartSample(s);
    EXPECT_NE(sl_SampleStatus(s), SL_STATUS_PLAYING);
}

// An MP3 image made with libsndfile's encoder plays as a sample from memory.
TEST_F(Mixer, Mp3ImagesDecodeFromMemory)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (!sf_format_check(&info))
        GTEST_SKIP() << "libsndfile has no MP3 encoder";
    const std::string file = path("tone.mp3");
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    std::vector<int16_t> tone(44100);
    // A square wave that changes sign every 50 frames, one second long in all.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i / 50) % 2 ? 8000 : -8000);
    ASSERT_EQ(sf_write_short(sf, tone.data(), static_cast<sf_count_t>(tone.size())), 44100);
    // Closing finishes the encoded file, so it has to come before the bytes are read back.
    sf_close(sf);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> mp3(1 << 20);
    mp3.resize(std::fread(mp3.data(), 1, mp3.size(), f));
    std::fclose(f);

    SlSample* s = sl_AllocSample(out);
    ASSERT_EQ(sl_SetSampleFile(s, mp3.data(), mp3.size(), ".mp3"), 1) << sl_LastError();
    int total = 0;
    sl_SampleMsPosition(s, &total, nullptr);
    // An MP3 holds whole frames of 1152 samples, about 26 ms each at this rate, plus encoder
    // padding, so the length is only near one second.
    EXPECT_NEAR(total, 1000, 60);
    sl_StartSample(s);
    EXPECT_GT(countNonZero(mix(22050)), 20000);
    // And as a stream from the file.
    SlStream* st = sl_OpenStream(out, file.c_str());
    ASSERT_NE(st, nullptr);
    sl_StreamMsPosition(st, &total, nullptr);
    EXPECT_NEAR(total, 1000, 60);
}

// Where a sample ends with its loops, at every mixing and source rate: the frames
// played are its exact length at the mixing rate (loops x frames x mix / rate),
// within one frame; a stream ends the same way.
TEST_F(Mixer, MixerLoopEnd)
{
    const int frames = 3000;
    ASSERT_TRUE(wav_WriteFile(path("ende.wav"), 44100, 1, frames, 1000));
    for (int mixRate : {22050, 32000, 44100, 48000}) {
        // The set-up's output is replaced in every round, because the mixing rate is fixed when an
        // output is opened.
        sl_CloseOutput(out);
        ASSERT_EQ(sl_OpenOutput(&out, 2, 16, mixRate), 0);
        ASSERT_EQ(sl_MixRate(), mixRate);
        SlSample* s = sample(frames, 1000, 44100);
        SlStream* st = sl_OpenStream(out, path("ende.wav").c_str());
        ASSERT_NE(st, nullptr);
        for (int rate : {8000, 11025, 22050, 32000, 44100, 48000, 96000}) {
            for (int loops : {1, 2, 3, 7}) {
                SCOPED_TRACE(testing::Message() << "mixing at " << mixRate << ", source " << rate << " Hz, "
                                                << loops << " loops");
                // Adding rate / 2 rounds to the nearest frame: one loop at 8000 Hz mixed at 22050
                // Hz is 3000 x 22050 / 8000 = 8268.75, giving 8269.
                const int exact = int((int64_t(loops) * frames * mixRate + rate / 2) / rate);
                sl_SetSampleRate(s, rate);
                sl_SetSampleLoopCount(s, loops);
                sl_StartSample(s);
                EXPECT_NEAR(countNonZero(mix(exact + 100)), exact, 1);
                EXPECT_EQ(sl_SampleStatus(s), SL_STATUS_DONE);
                // The sample has just reported done, so it adds nothing to the frames counted for
                // the stream.
                sl_SetStreamRate(st, rate);
                sl_SetStreamLoopCount(st, loops);
                // The stream stands at its end after the round before, so it goes back to the
                // start first.
                sl_SetStreamMsPosition(st, 0);
                sl_StartStream(st);
                EXPECT_NEAR(countNonZero(mix(exact + 100)), exact, 1) << "stream";
            }
        }
        sl_CloseStream(st);
        sl_ReleaseSample(s);
    }
}

// A long sample starts from its first part; the rest decodes meanwhile and the sample
// plays whole, its loops too. Released or given another file while decoding, nothing
// of the old file reaches it.
TEST_F(Mixer, ALongSampleStartsBeforeItIsDecodedAndPlaysWhole)
{
    const int frames = 44100 * 30;
    SlSample* s = sample(frames, 1200);
    int total = 0;
    sl_SampleMsPosition(s, &total, nullptr);
    EXPECT_EQ(total, 30000);
    sl_SetSampleLoopCount(s, 2);
    sl_StartSample(s);
    EXPECT_EQ(sl_SampleStatus(s), SL_STATUS_PLAYING);
    int played = 0;
    // Two passes are 2646000 frames, about 646 blocks of 4096. The limit of 4000 leaves room for
    // silent blocks and still ends the loop if the sample never finishes.
    for (int i = 0; i < 4000 && sl_SampleStatus(s) == SL_STATUS_PLAYING; ++i) {
        played += countNonZero(mix(4096));
        // The pause gives the decoder time, since mixing by hand runs far faster than real time.
        if (played < 2 * frames)
            ::usleep(200);
    }
    EXPECT_EQ(sl_SampleStatus(s), SL_STATUS_DONE);
    EXPECT_EQ(played, 2 * frames);
    // Another file and a release while the first still decodes.
    SlSample* t = sample(frames, 900);
    auto shortWav = wav_Make(44100, 1, 100, 700);
    ASSERT_EQ(sl_SetSampleFile(t, shortWav.data(), shortWav.size(), ".wav"), 1);
    sl_StartSample(t);
    // Exactly the 100 frames of the new file; any left from the old one would raise the count.
    EXPECT_EQ(countNonZero(mix(1000)), 100);
    SlSample* u = sample(frames, 900);
    sl_ReleaseSample(u);
    ::usleep(20000);
    sl_SampleMsPosition(t, &total, nullptr);
    // 100 frames last 2.27 ms, reported as 2. Read after the wait, so a late finish of the old
    // decoding would show here as a longer total.
    EXPECT_EQ(total, 2);
}
