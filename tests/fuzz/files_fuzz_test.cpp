// Mutated BMP files, WAV images and sample banks: every reader refuses or
// reads them without touching memory it does not own.
#include <gtest/gtest.h>

#include <vector>

#include "base/bmp.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "sound/sb_library.h"
#include "tests/base_io/log_capture.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/mutator.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"

namespace {

// Rounds per seed: a few seconds a reader in the sanitizer build.
constexpr uint32_t kRounds = 600;

std::vector<uint8_t> bmpSeed(int kind)
{
    BmpSpec s;
    // 32 bytes cover the 7 x 4 = 28 pixels of the first kind, and the largest value, 31 x 7 = 217,
    // still fits a byte.
    std::vector<uint8_t> idx(8 * 4);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = static_cast<uint8_t>(i * 7);
    // Enough for 256 colours of three bytes. Values wrap at 256, so colour 100 starts at byte 300
    // and holds 44, 45, 46.
    std::vector<uint8_t> rgb(256 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i);
    if (kind == 0) {  // 8 bits, padded rows
        s.width = 7;
        s.height = 4;
        s.palette = bmpw_Palette(rgb, 256);
        s.coloursUsed = 256;
        s.data = bmpw_Rows(idx, 7, 4, 1, false, true);
    } else if (kind == 1) {  // RLE8: a run, literals, end of line, delta, end
        s.width = 8;
        s.height = 4;
        s.compression = 1;
        s.palette = bmpw_Palette(rgb, 16);
        s.coloursUsed = 16;
        s.data = {4, 5, 0, 3, 1, 2, 3, 0, 0, 0, 2, 1, 1, 8, 9, 0, 0, 0, 1};
    } else {  // 24 bits, top-down
        s.width = 5;
        // A negative height is how a BMP says that its rows run from top to bottom.
        s.height = -3;
        s.bpp = 24;
        std::vector<uint8_t> px(5 * 3 * 3);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<uint8_t>(i * 13);
        // BMP rows fill up to a multiple of four bytes, so 5 pixels of 3 bytes take 16 bytes
        // instead of 15.
        s.data = bmpw_Rows(px, 5, 3, 3, true, true);
    }
    return bmpw_Build(s);
}

struct FuzzBmp : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        ASSERT_EQ(m_Init(48000), 1);  // whatever ran before shut it down
        logcap_Take();
        dir = logcap_FreshDir("fuzz_bmp");
        // A sound f.bmp is in the folder before vfs_init is given it; the mutants later replace
        // the contents under the same name.
        ASSERT_TRUE(bmpw_WriteFile(dir + "f.bmp", bmpSeed(0)));
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the file layer goes first, while the memory module it was
        // started under is still up.
        vfs_exit(0);
        m_Shutdown();
    }
};

}  // namespace

TEST_F(FuzzBmp, MutatedBitmapsAreReadOrRefused)
{
    for (int kind = 0; kind < 3; ++kind) {
        // 200 mutants for each of the three kinds, with seeds 100 to 102.
        mut_Run(bmpSeed(kind), 100 + uint32_t(kind), kRounds / 3, [&](const MutBytes& b) {
            // An ASSERT in this callback leaves just the callback, so mut_Run is not stopped by
            // it.
            ASSERT_TRUE(bmpw_WriteFile(dir + "f.bmp", b));
            int w = 0, h = 0, bpp = 0;
            if (!bmp_GetInfo("f.bmp", &w, &h, &bpp))
                return;
            ASSERT_GT(w, 0);
            ASSERT_GT(h, 0);
            // The product is taken in 64 bits because a mutated header can claim sides that
            // overflow an int. 1024 x 1024 is exactly the limit and still goes on.
            if (int64_t(w) * h > 1 << 20)
                return;  // a huge picture that claims to be whole: no buffer for it here
            // Four bytes a pixel is the widest layout asked for below, so one buffer serves both
            // loads; 768 is 256 colours of three bytes.
            std::vector<uint8_t> px(size_t(w) * size_t(h) * 4), pal(768);
            bmp_Load("f.bmp", px.data(), pal.data(), BMP_PIXELS | BMP_PALETTE);
            // The palette may be null here because BMP_PALETTE is not among the flags.
            bmp_Load("f.bmp", px.data(), nullptr, BMP_PIXELS | BMP_RGB32);
            int r, g, bl;
            bmp_GetColor("f.bmp", &bl, &g, &r);
        });
        // Drops the log lines that refused files of this kind may have left, so they do not pile
        // up into the next.
        logcap_Take();
    }
}

namespace {

struct FuzzSound : SoundTest {
    SlOutput* out = nullptr;
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(sl_OpenOutput(&out, 2, 16, 44100), 0);
    }
};

}  // namespace

TEST_F(FuzzSound, MutatedWavImagesAreDecodedOrRefused)
{
    // One sample serves all mutants, so each file is also set on a sample that has already held
    // others.
    SlSample* s = sl_AllocSample(out);
    ASSERT_NE(s, nullptr);
    // Room for 256 stereo frames, the amount sl_Mix is asked for.
    std::vector<int16_t> mixed(2 * 256);
    int decoded = 0;
    mut_Run(wav_Make(22050, 2, 300, 20000, 10), 200, kRounds * 4, [&](const MutBytes& b) {
        if (sl_SetSampleFile(s, b.data(), b.size(), ".wav")) {
            ++decoded;
            sl_StartSample(s);
            sl_Mix(mixed.data(), 256);
            sl_EndSample(s);
        }
        // The second reader gets the same bytes whether or not the first took them, after the
        // playing sample has been ended.
        sfx_SetSampleFile(s, b.data(), b.size());
    });
    // Without this the test would also pass if every mutant were turned away at the door and no
    // decoding ever ran.
    EXPECT_GT(decoded, 0) << "the mutants reached the decoder";
}

TEST_F(FuzzSound, MutatedSampleBanksAreLoadedOrRefused)
{
    ASSERT_EQ(sb_Init(10000000, 8, 2, 16, 44100), 0);
    sb_SetPath(dir.string().c_str());
    auto wav = wav_Make(22050, 1, 100, 1000);
    // Entry g is a group of two samples while x and y are single, so both forms of entry are in
    // the seed.
    auto good = bank_Make("b", {{"x", 1, {wav}}, {"g", 2, {wav, wav}}, {"y", 1, {wav}}});
    mut_Run(good, 300, kRounds, [&](const MutBytes& b) {
        ASSERT_TRUE(wav_Write(path("f.sbf"), b));
        SbBank* bank = sb_LoadSampleBank("f.sbf", 0);
        if (!bank)
            return;
        // Load results are ignored, as a bank that opens may still hold entries that do not load.
        for (int32_t i = 0; i < bank->count; ++i)
            sb_LoadEntry(bank, &bank->entries[i]);
        // These are the seed's names. A mutant may have lost one, in which case the handle is null
        // and the name is skipped.
        for (const char* name : {"x", "g", "y"}) {
            SbHandle h = sb_GetSampleHandle(bank, name);
            if (h && sb_PlaySampleHandle(h, 0, 0) == 0)
                ticks(1);
            // A handle is given back even when playing it failed, and before its bank is unloaded.
            if (h)
                sb_FreeSampleHandle(h);
        }
        sb_UnloadSampleBank(bank);
    });
    sb_Exit();
}
