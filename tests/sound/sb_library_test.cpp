// Sample banks in memory: handles, reuse, repeats, fades, the budget and damaged bank files.
#include "sound/sb_library.h"
#include "base/random.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"

namespace {

// Makes a mono WAV of n milliseconds: at 44100 Hz that is 441 * n / 10 frames, so 10 ms are 441
// frames.
std::vector<unsigned char> ms(int n, int16_t v = 1000) { return wav_Make(44100, 1, 441 * n / 10, v); }

// Fixture for the sample library: tests write small bank files into the scratch folder, load them
// and ask for handles. open() is a separate call and not part of SetUp, so that each test picks
// its budget and pool size and one can run with the library closed.
struct Banks : SoundTest {
    void open(int32_t budget = 10000000, int handles = 8)
    {
        ASSERT_EQ(sb_Init(budget, handles, 2, 16, 44100), 0);
        sb_SetPath(dir.string().c_str());
    }
    void TearDown() override
    {
        // Also runs after the test that never opened the library, so sb_Exit has to accept a
        // closed one.
        sb_Exit();
        SoundTest::TearDown();
    }
    void bank(const std::string& file, const std::vector<BankFileEntry>& entries,
              const std::string& name = "bank")
    {
        ASSERT_TRUE(wav_Write(path(file), bank_Make(name, entries)));
    }
    // Reads the volume set on the underlying sample, which moves during a fade. sb_GetSampleVolume
    // gives the stored volume instead, and the fade tests compare the two.
    int missVolume(SbHandle h)
    {
        int v = -1;
        sfx_GetSampleVolume(sb_GetHandleSample(h), &v);
        return v;
    }
    // One frame: the clock moves on by a tick, then the per-frame step.
    void frame()
    {
        // The clock has to move first, so that the update sees the new time. One frame is 13 ms.
        ticks(1);
        sb_Update();
    }
};

}  // namespace

TEST_F(Banks, FullPoolGivesNullAndTheOldestFinishedHandleIsReusedFirst)
{
    // A budget of 0 does not stop entries from loading and playing, because the budget is soft.
    open(0, 4);
    bank("b.sbf", {{"a", 1, {ms(100)}}, {"long", 1, {ms(2000)}}});
    ASSERT_NE(sb_LoadSampleBank("b.sbf", 0), nullptr);
    SbHandle h[4];
    for (auto& x : h) {
        // The numbers after the name are the play count, pan 63, volume 127, the fade-in switch
        // and the pause between repeats in ms. The sound starts with this call.
        x = sb_GetSampleHandleEx(nullptr, "a", 1, 63, 127, 0, 0);
        ASSERT_TRUE(x);
        // The tick gives each handle its own start time, so that there is an oldest one.
        ticks(1);
    }
    EXPECT_FALSE(sb_GetSampleHandle(nullptr, "a"));
    EXPECT_EQ(sb_CountBusyHandles(), 4);
    SlSample* first = sb_GetHandleSample(h[0]);
    // 20 ticks are 260 ms, well past the 100 ms of the sound.
    ticks(20);  // all four are over
    SbHandle n = sb_GetSampleHandleEx(nullptr, "long", 1, 63, 127, 0, 0);
    ASSERT_TRUE(n);
    EXPECT_EQ(sb_GetHandleSample(n), first);
    // The old holder's handle no longer reaches the sound now playing on its slot.
    EXPECT_EQ(sb_IsSamplePlaying(h[0]), 0);
    // The old handle still names a slot that now plays for someone else. Stop, volume and play
    // through it must leave the new sound alone, which the checks on n confirm.
    sb_StopSampleHandle(h[0], 0);
    sb_SetSampleVolume(h[0], 10);
    EXPECT_EQ(sb_PlaySampleHandle(h[0], 0, 0), -1);
    EXPECT_EQ(sb_IsSamplePlaying(n), 1);
    EXPECT_EQ(sb_GetSampleVolume(n), 127);
    EXPECT_FALSE(sb_GetSampleHandle(nullptr, "nothing"));
}

TEST_F(Banks, LookupsFollowLoadOrderAndReferenceCounts)
{
    open();
    bank("one.sbf", {{"Tuer", 1, {ms(10)}}}, "One");
    bank("two.sbf", {{"tuer", 1, {ms(20)}}, {"only", 1, {ms(10)}}}, "Two");
    SbBank* one = sb_LoadSampleBank("one.sbf", 0);
    SbBank* two = sb_LoadSampleBank("two.sbf", 0);
    ASSERT_TRUE(one && two && one != two);
    // Without a bank the search goes through the banks in load order and ignores case, so the
    // first loaded one wins.
    EXPECT_EQ(sb_FindEntry(nullptr, "TUER"), &one->entries[0]);
    EXPECT_EQ(sb_FindEntry(two, "TUER"), &two->entries[0]);
    EXPECT_EQ(sb_FindSampleBank("two"), two);
    EXPECT_EQ(sb_FindEntry(one, "only"), nullptr);

    EXPECT_EQ(sb_LoadSampleBank("ONE.SBF", 0), one);
    // Loading the same file again returns the same bank and raises its count, so it takes two
    // unloads to remove it.
    EXPECT_EQ(one->refs, 2);
    // A play count of 0 repeats without end, so the sound can only stop through the unload.
    SbHandle h = sb_GetSampleHandleEx(one, "tuer", 0, 63, 127, 0, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(sb_UnloadSampleBank(one), 0);
    EXPECT_TRUE(sb_IsSamplePlaying(h));
    EXPECT_EQ(sb_UnloadSampleBank(one), 0);
    // Dropping the last reference stops the bank's sounds and cuts their handles off, as those
    // would otherwise point into freed entries.
    EXPECT_FALSE(sb_IsSamplePlaying(h));
    EXPECT_EQ(sb_GetHandleEntryName(h), nullptr);
    EXPECT_EQ(sb_PlaySampleHandle(h, 0, 0), -1);
    // With the first bank gone, the same name is found in the second.
    EXPECT_EQ(sb_FindEntry(nullptr, "tuer"), &two->entries[0]);
    EXPECT_EQ(sb_UnloadSampleBank(one), 0);  // no longer in the list: left alone
    EXPECT_EQ(sb_UnloadSampleBank(nullptr), -1);
}

TEST_F(Banks, LoadedBankIsMatchedByItsWholePath)
{
    open();
    bank("data.sbf", {{"d", 1, {ms(10)}}});
    // The name a.sbf is also the end of data.sbf, so a comparison of path endings alone would
    // return the wrong bank.
    bank("a.sbf", {{"x", 1, {ms(10)}}});
    SbBank* data = sb_LoadSampleBank("data.sbf", 0);
    SbBank* a = sb_LoadSampleBank("a.sbf", 0);
    ASSERT_TRUE(data && a);
    EXPECT_NE(a, data);
    EXPECT_EQ(sb_LoadSampleBank("Data.SBF", 0), data);
    EXPECT_EQ(sb_LoadSampleBank("missing.sbf", 0), nullptr);
}

TEST_F(Banks, VariationGroupsDrawOrFixTheirMember)
{
    open();
    bank("g.sbf", {{"grp", 2, {ms(100), ms(200)}}, {"single", 1, {ms(10)}}});
    ASSERT_NE(sb_LoadSampleBank("g.sbf", 0), nullptr);
    EXPECT_EQ(sb_IsVariationGroup(nullptr, "grp"), 1);
    EXPECT_EQ(sb_IsVariationGroup(nullptr, "single"), 0);
    // Members count from 0, so index 2 is out of range for a group of two. A single entry has no
    // members to fix at all.
    EXPECT_FALSE(sb_PrepareVariation(nullptr, "grp", 2));
    EXPECT_FALSE(sb_GetSampleHandleVar(nullptr, "single", 0, 1, 63, 127, 0));
    for (int m = 0; m < 2; ++m) {
        SbHandle h = sb_GetSampleHandleVar(nullptr, "grp", m, 1, 63, 127, 0);
        ASSERT_TRUE(h);
        int total = 0;
        sfx_GetSampleMsPosition(sb_GetHandleSample(h), &total);
        // The two members last 100 and 200 ms, so the length tells which one was chosen.
        EXPECT_EQ(total, 100 * (m + 1));
        EXPECT_TRUE(sb_GetHandleFlags(h) & SB_FIXED_VARIATION);
    }
    // Drawn members come from the sound's own generator: the general one, which the
    // game's commands share between machines, does not move.
    rnd_Seed(4711);
    bool seen[2] = {false, false};
    // Forty draws make it practically certain that both members turn up.
    for (int i = 0; i < 40; ++i) {
        SbHandle h = sb_GetSampleHandleEx(nullptr, "grp", 1, 63, 127, 0, 0);
        int total = 0;
        sfx_GetSampleMsPosition(sb_GetHandleSample(h), &total);
        // Length 100 marks index 0 and length 200 index 1.
        seen[total / 100 - 1] = true;
        // No time passes in this loop, so without the stop the eight handles would run out before
        // the forty draws are done.
        sb_StopSampleHandle(h, 0);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    // The state is still the seed, so nothing was drawn from the shared generator.
    EXPECT_EQ(rnd_GetState(), 4711u);
}

TEST_F(Banks, DelayedRepeatsPlayTheirCountAndAStopEndsThem)
{
    open();
    bank("r.sbf", {{"knock", 1, {ms(100)}}});
    ASSERT_NE(sb_LoadSampleBank("r.sbf", 0), nullptr);
    for (bool stop_in_pause : {false, true}) {
        SbHandle h = sb_GetSampleHandleEx(nullptr, "knock", 3, 63, 127, 0, 500);
        ASSERT_TRUE(h);
        // The first play began with the handle request, so the count starts at 1 and was at true.
        int starts = 1;
        uint32_t ended = 0;
        bool was = true;
        // 300 frames are 3900 ms. Three plays of 100 ms and two pauses of 500 need about 1300, so
        // a fourth play would show up.
        for (int i = 0; i < 300; ++i) {
            frame();
            bool now = sb_IsSamplePlaying(h);
            if (was && !now) {
                ended = snd_Now();
                // The stop comes while the handle is silent between repeats, and it has to cancel
                // the plays still to come.
                if (stop_in_pause)
                    sb_StopSampleHandle(h, 0);
            }
            if (!was && now) {
                ++starts;
                // The pause is measured from the first frame that found the sound over, so it is
                // strictly longer than 500 ms.
                EXPECT_GT(snd_Now() - ended, 500u);
            }
            was = now;
        }
        EXPECT_EQ(starts, stop_in_pause ? 1 : 3);
    }
}

TEST_F(Banks, FadesFollowTheClockAndKeepTheStoredVolume)
{
    open();
    // The sound must outlast a fade-in and a fade-out of 3000 ms each, or its own end would be
    // mistaken for the fade's.
    bank("f.sbf", {{"wind", 1, {ms(8000)}}});
    ASSERT_NE(sb_LoadSampleBank("f.sbf", 0), nullptr);
    SbHandle h = sb_GetSampleHandleEx(nullptr, "wind", 1, 63, 127, 1, 0);
    // With a fade-in the sample starts silent, although the stored volume is 127.
    EXPECT_EQ(missVolume(h), 0);
    for (int i = 0; i < 100; ++i)
        frame();  // 1300 ms of a 3000 ms fade-in
    // 1300 * 127 / 3000 gives 55 after integer division.
    EXPECT_EQ(missVolume(h), 1300 * 127 / 3000);
    // Together with the first hundred, 231 frames are 3003 ms, just past the end of the fade.
    for (int i = 0; i < 131; ++i)
        frame();
    EXPECT_EQ(missVolume(h), 127);
    EXPECT_EQ(sb_GetHandleFlags(h) & SB_FADE_IN, 0u);

    sb_StopSampleHandle(h, 1);
    const uint32_t start = snd_Now();
    // Checks each frame of the first 1495 ms. The expected value uses the same double arithmetic
    // and truncation as the library: at 1495 ms it is 63.71, cut to 63.
    for (int i = 0; i < 115; ++i) {
        frame();
        uint32_t el = snd_Now() - start;
        ASSERT_EQ(missVolume(h), static_cast<int>(double(3000 - el) / 3000 * 127)) << el;
    }
    while (snd_Now() - start < 3000)
        frame();
    EXPECT_FALSE(sb_IsSamplePlaying(h));
    // The fade changed only the sample and not the stored volume. That is why the replay below
    // starts at full level.
    EXPECT_EQ(sb_GetSampleVolume(h), 127);
    ASSERT_EQ(sb_PlaySampleHandle(h, 0, 0), 0);
    EXPECT_EQ(missVolume(h), 127);

    // The global fade-out ends everything that plays.
    SbHandle other = sb_GetSampleHandleEx(nullptr, "wind", 0, 63, 100, 0, 0);
    sb_FadeOutAll(1300);
    for (int i = 0; i < 50; ++i)
        frame();
    // Halfway, at 650 of 1300 ms, a sound with stored volume 100 stands at 50. The fade scales
    // each sound's own volume.
    EXPECT_EQ(missVolume(other), static_cast<int>(double(1300 - 650) / 1300 * 100));
    // 101 frames make 1313 ms, so the fade is over.
    for (int i = 0; i < 51; ++i)
        frame();
    EXPECT_FALSE(sb_IsSamplePlaying(h));
    EXPECT_FALSE(sb_IsSamplePlaying(other));
}

TEST_F(Banks, EvictionSparesEntriesInUseAndTheBudgetIsSoft)
{
    auto a = ms(50), b = ms(50), c = ms(50);
    // A loaded bank costs its 324-byte header and 64 bytes for each of its three entries, 516 in
    // all.
    const int32_t table = 324 + 64 * 3;
    // A loaded entry counts with its file data and the 12-byte block header in front of it.
    const int32_t one = static_cast<int32_t>(a.size()) + 12;
    // Room for two of the three entries and 10 bytes to spare, so loading the third has to evict
    // something.
    open(table + 2 * one + 10, 8);
    bank("e.sbf", {{"A", 1, {a}}, {"B", 1, {b}}, {"C", 1, {c}}});
    SbBank* bk = sb_LoadSampleBank("e.sbf", 0);
    ASSERT_NE(bk, nullptr);
    // Loading a bank reads only the table. Sound data comes in with sb_LoadEntry or the first
    // request for a handle.
    EXPECT_EQ(sb_MemoryUsed(), table);
    ASSERT_EQ(sb_LoadEntry(bk, &bk->entries[1]), 0);  // B, the older
    ticks(1);
    // The play count of 0 keeps A in use for the rest of the test, so it cannot be evicted.
    SbHandle ha = sb_GetSampleHandleEx(bk, "A", 0, 63, 127, 0, 0);  // A, in use
    ticks(1);
    SbHandle hc = sb_GetSampleHandleEx(bk, "C", 0, 63, 127, 0, 0);
    ASSERT_TRUE(ha && hc);
    EXPECT_NE(bk->entries[0].data, nullptr);
    // B was loaded first and has no handle on it, so its data goes when C needs the space.
    EXPECT_EQ(bk->entries[1].data, nullptr);  // B made room
    EXPECT_NE(bk->entries[2].data, nullptr);
    EXPECT_EQ(sb_MemoryUsed(), table + 2 * one);
    // Every loaded entry is in use: B loads over the budget.
    SbHandle hb = sb_GetSampleHandleEx(bk, "B", 0, 63, 127, 0, 0);
    EXPECT_TRUE(sb_IsSamplePlaying(hb));
    EXPECT_EQ(sb_MemoryUsed(), table + 3 * one);
    EXPECT_GT(sb_MemoryUsed(), sb_MemoryBudget());
    sb_UnloadAll();
    EXPECT_EQ(sb_MemoryUsed(), 0);
}

TEST_F(Banks, DamagedBankFilesAreRefused)
{
    open();
    // One single entry and one group, so that both block layouts can be damaged below. The
    // undamaged image is copied for each case.
    auto good = bank_Make("b", {{"x", 1, {ms(10)}}, {"g", 2, {ms(10), ms(10)}}});
    struct Case {
        const char* what;
        size_t at;  // 32-bit field to patch, or the length to cut to
        uint32_t value;
        bool cut;
    } refused[] = {
        {"short header", 200, 0, true},
        {"entry table past the end", 308, 1000, false},
        {"entry count huge", 308, 0xFFFFFFFFu, false},
        {"offset past the end", 324, 1u << 30, false},
        {"offset into the table", 324, 330, false},
        {"entries cut off", 324 + 64 + 20, 0, true},
    };
    // The entry count stands at 308 and the first entry's data offset at 324. The table of two
    // entries ends at 324 + 128 = 452, so an offset of 330 points back into it. The huge count
    // times 64 does not fit in 32 bits, so the size check must not wrap.
    for (const Case& c : refused) {
        auto b = good;
        if (c.cut)
            b.resize(c.at);
        else
            bank_Put32(b, c.at, c.value);
        ASSERT_TRUE(wav_Write(path("bad.sbf"), b));
        EXPECT_EQ(sb_LoadSampleBank("bad.sbf", 0), nullptr) << c.what;
    }
    auto kind = good;
    // Byte 54 of an entry is its kind. 1 is a single sample and 2 a group, and other values are
    // refused with the whole bank.
    kind[324 + 54] = 3;
    ASSERT_TRUE(wav_Write(path("bad.sbf"), kind));
    EXPECT_EQ(sb_LoadSampleBank("bad.sbf", 0), nullptr);

    // Damaged data blocks: the bank loads, the entry does not.
    const uint32_t single = bank_Get32(good, 324), group = bank_Get32(good, 324 + 64);
    // A single block holds its size at offset 4. A group block holds its member count at 0, its
    // total size at 8 and from 12 on one 12-byte item per member, with the member's size at offset
    // 4 of the item.
    struct Block {
        const char* what;
        size_t at;
        uint32_t value;
    } blocks[] = {
        {"single size past the end", single + 4, 1u << 30},
        {"group total past the end", group + 8, 1u << 30},
        {"group count beyond its total", group, 1000},
        {"member size beyond the total", group + 12 + 4, 100000},
    };
    int n = 0;
    for (const Block& c : blocks) {
        auto b = good;
        bank_Put32(b, c.at, c.value);
        // Each case needs its own file name, because loading a path that is already loaded returns
        // the bank in memory and not the new file.
        std::string file = "blk" + std::to_string(n++) + ".sbf";
        ASSERT_TRUE(wav_Write(path(file), b));
        SbBank* bk = sb_LoadSampleBank(file.c_str(), 0);
        ASSERT_NE(bk, nullptr) << c.what;
        // The single block lies before the group block, so the patched position tells which entry
        // is damaged.
        SbEntry* e = c.at < group ? &bk->entries[0] : &bk->entries[1];
        EXPECT_EQ(sb_LoadEntry(bk, e), -1) << c.what;
        EXPECT_EQ(e->data, nullptr);
    }
    auto fmt = good;
    // The first field of a single block is the sound format. An unknown one does not stop the bank
    // from loading, and the error comes out when the sound is played.
    bank_Put32(fmt, single, 7);
    ASSERT_TRUE(wav_Write(path("fmt.sbf"), fmt));
    SbBank* bk = sb_LoadSampleBank("fmt.sbf", 0);
    ASSERT_NE(bk, nullptr);
    EXPECT_EQ(sb_PlaySampleHandle(sb_GetSampleHandle(bk, "x"), 0, 0), -1);
}

TEST_F(Banks, ClosedLibraryHandsOutDummies)
{
    // open() was not called. Loading, finding and playing still report success, so a game without
    // sound can run the same code without checking for it.
    SbBank* b = sb_LoadSampleBank("any.sbf", 1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(sb_FindEntry(nullptr, "x"), nullptr);
    SbHandle h = sb_GetSampleHandle(nullptr, "x");
    EXPECT_TRUE(h);
    EXPECT_EQ(sb_PlaySampleHandle(h, 0, 0), 0);
    EXPECT_EQ(sb_IsSamplePlaying(h), 1);
    // The closed library answers 1 here, where an open one gives 0 for a bank it unloads.
    EXPECT_EQ(sb_UnloadSampleBank(b), 1);
    EXPECT_EQ(sb_IsVariationGroup(nullptr, "x"), 1);
    sb_StopSampleHandle(h, 1);
    sb_Update();
}

TEST_F(Banks, FreedHandleIsReusedFirstAndEndCallbackRunsOnce)
{
    open(0, 2);  // a takes slot 0, long slot 1
    bank("c.sbf", {{"a", 1, {ms(100)}}, {"long", 1, {ms(5000)}}});
    ASSERT_NE(sb_LoadSampleBank("c.sbf", 0), nullptr);
    // The callback is a lambda without captures, so it can leave its results only in static
    // variables.
    static int calls = 0;
    static SbHandle seen;
    // Statics outlive the test body, so the count is reset in case the test runs again in the same
    // process.
    calls = 0;
    SbHandle a = sb_GetSampleHandleEx(nullptr, "a", 1, 63, 127, 0, 0);
    sb_SetSampleCallback(a, [](SbHandle h) {
        ++calls;
        seen = h;
    });
    // 260 ms cover the end of the 100 ms sound and a dozen frames after it, in which the callback
    // must not run again.
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen == a);

    ticks(5);
    SbHandle l = sb_GetSampleHandleEx(nullptr, "long", 0, 63, 127, 0, 0);
    SlSample* slot = sb_GetHandleSample(l);
    sb_FreeSampleHandle(l);  // paused, and first in line for the next request
    EXPECT_FALSE(sb_IsSamplePlaying(l));
    // A freed handle stays valid until its slot is given out again, so it can still be resumed.
    sb_ResumeSampleHandle(l);
    EXPECT_TRUE(sb_IsSamplePlaying(l));
    sb_FreeSampleHandle(l);
    SbHandle next = sb_GetSampleHandle(nullptr, "a");
    // The slot of a finished earlier, but the freed one goes first.
    EXPECT_EQ(sb_GetHandleSample(next), slot);
    // The short request form sets volume 127 and the middle pan 63, whatever the slot had before.
    EXPECT_EQ(sb_GetSampleVolume(next), 127);
    EXPECT_EQ(sb_GetSamplePan(next), 63);
}
