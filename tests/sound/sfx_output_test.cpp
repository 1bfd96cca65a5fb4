// Digital outputs: the output table, handle slots and refusals.
#include "tests/sound/sound_fixture.h"
#include "platform/bytes.h"
#include "tests/support/wav_writer.h"

#include <vector>

// Checks the sfx layer's digital outputs through its return codes, 0 for success and -1 for
// refusal. The fixture has already started sound with 64 channels; the tests open outputs,
// allocate samples and streams on them, and then see which calls are still accepted. Released or
// closed handles are passed again on purpose, because stale pointers have to be refused. Limits
// are reached by filling them: 16 outputs in the table, and on one output a channel count that
// samples and streams share.
TEST_F(SoundTest, EveryCallFailsWhileSoundIsOff)
{
    SfxOutput* out = nullptr;
    ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0);
    SlSample* s = nullptr;
    ASSERT_EQ(sfx_AllocSample(out, &s), 0);
    ASSERT_EQ(sfx_Shutdown(), 0);
    int v = 0;
    EXPECT_EQ(sfx_Shutdown(), -1);
    EXPECT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), -1);
    // The refused open has overwritten the old handle, so the master volume call below gets null,
    // while s still holds its value from before the shutdown.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sfx_SetMasterVolume(out, 10), -1);
    EXPECT_EQ(sfx_GetChannelCount(&v), -1);
    EXPECT_EQ(sfx_SetChannelCount(8), -1);
    EXPECT_EQ(sfx_ReleaseAll(), -1);
    EXPECT_EQ(sfx_CloseAllOutputs(), -1);
    EXPECT_EQ(sfx_SampleStatus(s), -1);
    EXPECT_EQ(sfx_StreamStatus(nullptr), -1);
    EXPECT_EQ(sfx_CountOutputs(), 0);
    ASSERT_EQ(sfx_Startup(), 0);
    EXPECT_EQ(sfx_Startup(), -1);
}

TEST_F(SoundTest, SeventeenthOutputIsRefused)
{
    std::vector<SfxOutput*> outs(16);
    for (auto& o : outs)
        ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
    EXPECT_EQ(sfx_CountOutputs(), 16);
    // Starts as a non-null junk pointer, so the null check after the refused open proves that the
    // call wrote to it.
    SfxOutput* extra = reinterpret_cast<SfxOutput*>(&outs);
    EXPECT_EQ(sfx_OpenDigOutput(&extra, 2, 16, 44100), -1);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(sfx_SetChannelCount(8), -1);  // more than one output open
    // Closing one of the 16 frees its table entry, which the open two lines below takes; the
    // second close of the same handle finds nothing to close.
    EXPECT_EQ(sfx_CloseDigOutput(outs[3]), 0);
    EXPECT_EQ(sfx_CloseDigOutput(outs[3]), -1);
    EXPECT_EQ(sfx_OpenDigOutput(&extra, 2, 16, 44100), 0);
    EXPECT_EQ(sfx_CloseAllOutputs(), 0);
    EXPECT_EQ(sfx_CountOutputs(), 0);
}

TEST_F(SoundTest, SamplesAndStreamsShareTheSlotsOfAnOutput)
{
    // Three slots are just enough for sample a, the stream and sample b; the next allocation has
    // to fail.
    ASSERT_EQ(sfx_SetChannelCount(3), 0);
    SfxOutput* out = nullptr;
    ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0);
    int n = 0;
    ASSERT_EQ(sfx_GetChannelCount(&n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(sfx_SetChannelCount(3), 0);  // one output open: allowed
    ASSERT_TRUE(wav_WriteFile(path("m.wav"), 44100, 1, 100, 100));
    SlSample *a, *b, *c;
    SlStream* st;
    ASSERT_EQ(sfx_AllocSample(out, &a), 0);
    ASSERT_EQ(sfx_OpenStream(out, path("m.wav").c_str(), &st), 0);
    ASSERT_EQ(sfx_AllocSample(out, &b), 0);
    EXPECT_EQ(out->used, 3);
    EXPECT_EQ(sfx_AllocSample(out, &c), -1);
    EXPECT_EQ(c, nullptr);
    // The slot the stream gives back is taken by a sample, so slots are not reserved by kind.
    EXPECT_EQ(sfx_CloseStream(st), 0);
    EXPECT_EQ(sfx_AllocSample(out, &c), 0);

    // A released handle is refused by every sample operation.
    ASSERT_EQ(sfx_ReleaseSample(a), 0);
    int v;
    EXPECT_EQ(sfx_ReleaseSample(a), -1);
    EXPECT_EQ(sfx_StartSample(a), -1);
    EXPECT_EQ(sfx_SetSampleVolume(a, 10), -1);
    EXPECT_EQ(sfx_GetSamplePan(a, &v), -1);
    EXPECT_EQ(sfx_SampleStatus(a), -1);
    EXPECT_EQ(sfx_StreamStatus(st), -1);
    // Sample b is still allocated, so the refusals above belong to the released handles and not to
    // the output.
    EXPECT_EQ(sfx_SetSampleRate(b, 22050), 0);
    ASSERT_EQ(sfx_GetSampleRate(b, &v), 0);
    EXPECT_EQ(v, 22050);
    ASSERT_EQ(sfx_SetChannelCount(64), 0);
}

TEST_F(SoundTest, MasterVolumeRangeAndReacquire)
{
    SfxOutput* out = nullptr;
    ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0);
    // The range is 0 to 127: both ends are accepted and one step beyond either is refused.
    EXPECT_EQ(sfx_SetMasterVolume(out, 128), -1);
    EXPECT_EQ(sfx_SetMasterVolume(out, -1), -1);
    EXPECT_EQ(sfx_SetMasterVolume(out, 0), 0);
    EXPECT_EQ(sfx_SetMasterVolume(out, 127), 0);
    EXPECT_EQ(sl_MasterVolume(out->driver), 127);
    // Two channels of 16 bits make 2 x 2 = 4 bytes per frame, and 44100 x 4 = 176400 bytes per
    // second.
    EXPECT_EQ(out->format.block_align, 4);
    EXPECT_EQ(out->format.bytes_per_second, 176400u);

    auto wav = wav_Make(44100, 1, 44100, 1000);
    SlSample* s;
    ASSERT_EQ(sfx_AllocSample(out, &s), 0);
    ASSERT_EQ(sfx_SetNamedSampleFile(s, ".wav", wav.data(), static_cast<uint32_t>(wav.size())), 0);
    ASSERT_EQ(sfx_StartSample(s), 0);
    EXPECT_EQ(sfx_ReleaseAll(), 0);
    // ReleaseAll holds a playing sample instead of ending it, so the reacquire can bring it back
    // to playing.
    EXPECT_EQ(sfx_SampleStatus(s), SL_STATUS_HELD);
    sfx_ReacquireAll(nullptr, SFX_REACQUIRE_MSG);
    EXPECT_EQ(sfx_SampleStatus(s), SL_STATUS_PLAYING);
    ASSERT_EQ(sfx_SetSampleFile(s, wav.data(), wav.size()), 0);
}

// The RIFF header's size is believed only as far as the bytes present go.
TEST_F(SoundTest, SampleImagesAreReadOnlyAsFarAsTheirBytes)
{
    SfxOutput* out = nullptr;
    ASSERT_EQ(sfx_OpenDigOutput(&out, 2, 16, 44100), 0);
    SlSample* s;
    ASSERT_EQ(sfx_AllocSample(out, &s), 0);
    auto wav = wav_Make(44100, 1, 100, 1000);
    by_PutU32(wav.data() + 4, 0xFFFFFFF0u);  // claims 4 GB
    EXPECT_EQ(sfx_SetSampleFile(s, wav.data(), wav.size()), 0);
    struct Case {
        size_t size;
        // Losing 100 bytes of the tail is accepted. 12 bytes are just the RIFF header without a
        // chunk after it, and 8 and 3 stop inside that header.
        int result;
    } cases[] = {{wav.size() - 100, 0}, {12, -1}, {8, -1}, {3, -1}};
    for (const Case& c : cases) {
        // The copy is exactly as long as the cut, so the bytes beyond it are really absent and not
        // merely left out of the size.
        std::vector<unsigned char> cut(wav.begin(), wav.begin() + static_cast<long>(c.size));
        EXPECT_EQ(sfx_SetSampleFile(s, cut.data(), cut.size()), c.result) << c.size;
    }
}

TEST_F(SoundTest, ClosingAnOutputReleasesWhatWasMadeOnIt)
{
    SfxOutput *a = nullptr, *b = nullptr;
    ASSERT_EQ(sfx_OpenDigOutput(&a, 2, 16, 44100), 0);
    // The second output shows that closing a leaves alone what was allocated on b.
    ASSERT_EQ(sfx_OpenDigOutput(&b, 2, 16, 44100), 0);
    ASSERT_TRUE(wav_WriteFile(path("m.wav"), 44100, 1, 100, 100));
    SlSample* s;
    SlStream* st;
    ASSERT_EQ(sfx_AllocSample(a, &s), 0);
    ASSERT_EQ(sfx_OpenStream(a, path("m.wav").c_str(), &st), 0);
    SlSample* other;
    ASSERT_EQ(sfx_AllocSample(b, &other), 0);
    ASSERT_EQ(sfx_CloseDigOutput(a), 0);
    EXPECT_EQ(sfx_SampleStatus(s), -1);
    EXPECT_EQ(sfx_StreamStatus(st), -1);
    EXPECT_NE(sfx_SampleStatus(other), -1);
}
