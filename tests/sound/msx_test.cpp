// Music tracks: the queue behind a fading track, resumes, ambient loops and the master fade,
// with the music step driven directly (the thread's own steps see the same clocks).
#include "tests/sound/sound_fixture.h"
#include "tests/support/wav_writer.h"
#include "units/Msx/msx.h"

#include <chrono>
#include <thread>

namespace {

// Fixture with two music tracks, a short track and an ambient file in a scratch folder, and the
// music layer opened on top of the base sound fixture. Tests start tracks, call play() to move
// audio and clock together, and then read the track's fields directly.
struct Music : SoundTest {
    void SetUp() override
    {
        SoundTest::SetUp();
        // The base SetUp has to run first, as the files go below its scratch folder.
        std::filesystem::create_directories(dir / "msx" / "cd1");
        // Long tracks at a low rate keep the files small.
        ASSERT_TRUE(wav_WriteFile(path("msx/cd1/a.wav"), 1000, 1, 200000, 2000));
        // At 1000 Hz one frame lasts one millisecond, so the frame counts here are also the track
        // lengths in ms: 100000 frames make 100 seconds.
        ASSERT_TRUE(wav_WriteFile(path("msx/cd1/b.wav"), 1000, 1, 100000, 2000));
        ASSERT_TRUE(wav_WriteFile(path("msx/short.wav"), 1000, 1, 1000, 2000));
        ASSERT_TRUE(wav_WriteFile(path("msx/amb.wav"), 1000, 1, 20000, 2000));
        ASSERT_EQ(msx_Init(2, 16, 44100), 0);
        msx_SetPath((dir.string() + "\\msx").c_str());
    }
    void TearDown() override
    {
        // The music layer goes down before the base fixture beneath it. One test has already
        // called msx_Exit itself, so a second call must be harmless.
        msx_Exit();
        SoundTest::TearDown();
    }
    // Plays ms of audio and moves the sound clock with it, then one music step.
    void play(uint32_t ms)
    {
        // A tick is 13 ms and the division rounds down, so the tests pass multiples of 13: 5005 ms
        // is exactly 385 ticks.
        ticks(ms / 13);
        msx_Update();
    }
    int streamVolume(hTrack* t)
    {
        // Starting from -1 keeps a query that writes nothing from passing as a volume of 0.
        int v = -1;
        sfx_GetStreamVolume(t->stream, &v);
        return v;
    }
    int master() { return sl_MasterVolume(msx_MusicOutput()->driver); }
};

}  // namespace

TEST_F(Music, NextTrackWaitsWhileThePlayingOneFadesOut)
{
    hTrack* a = msx_PlayTrack("cd1\\a.wav", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(msx_IsTrackPlaying(a), 1);
    EXPECT_EQ(a->length, 200000);
    play(5005);
    hTrack* b = msx_PlayTrack("cd1\\b.wav", 0);
    ASSERT_NE(b, nullptr);
    // Only one music track sounds at a time. The second gets its stream at once but stays stopped,
    // hanging on the first one's next pointer until that has faded out.
    EXPECT_EQ(b->queued, 1);
    EXPECT_EQ(b->playing, 0);
    EXPECT_EQ(sfx_StreamStatus(b->stream), SL_STATUS_STOPPED);
    EXPECT_EQ(a->next, b);
    // A fade value of 2 means fading out, 1 fading in and 0 no fade.
    EXPECT_EQ(a->fade, 2);
    const int start = a->fade_start;
    EXPECT_NEAR(start, 5005, 2);

    play(5005);  // half of fade time x volume / target = 10000 ms
    // The volume follows the track position, not the number of steps: about 5005 ms into the fade
    // it is 4995 * 127 / 10000 = 63.
    EXPECT_EQ(a->volume, (10000 - (a->position - start)) * 127 / 10000);
    EXPECT_NEAR(a->volume, 63, 1);
    EXPECT_EQ(b->playing, 0);
    // Now 10010 ms have passed since the fade began, just over its 10000. The same step gives up
    // the old stream and starts the waiting track from its beginning.
    play(5005);
    EXPECT_EQ(a->playing, 0);
    EXPECT_EQ(a->stream, nullptr);
    EXPECT_EQ(b->playing, 1);
    EXPECT_EQ(b->queued, 0);
    EXPECT_EQ(msx_IsTrackPlaying(b), 1);
    int pos = -1;
    sfx_GetStreamPosition(b->stream, &pos);
    EXPECT_LT(pos, 100);
}

TEST_F(Music, StartingAFadingTrackAgainFadesItBackIn)
{
    hTrack* a = msx_PlayTrack("cd1\\a.wav", 1);
    play(2002);
    // Starting b sends a into its fade-out, which the next request for a has to turn round.
    ASSERT_NE(msx_PlayTrack("cd1\\b.wav", 0), nullptr);
    play(5005);
    ASSERT_EQ(a->fade, 2);
    const int base = a->volume;
    EXPECT_EQ(msx_PlayTrack("cd1\\a.wav", 1), a);
    EXPECT_EQ(a->fade, 1);
    // fade_base keeps the volume reached when the fade turned, and it sets how long the new
    // fade-in lasts.
    EXPECT_EQ(a->fade_base, base);
    // No audio has played since the turn, so the elapsed part is 0 and the fade-in begins from
    // silence, not from fade_base.
    msx_Update();
    EXPECT_EQ(a->volume, 0);
    play(1001);
    // The fade-in is shortened in proportion to the volume lost: a base of 63 gives 63 * 10000 /
    // 127 = 4960 ms, and after 1001 ms of it the volume is 25.
    const int duration = base * 10000 / 127;
    EXPECT_EQ(a->volume, (a->position - a->fade_start) * 127 / duration);
    // The 1001 ms already played make up for what play() loses when it rounds this duration down
    // to whole ticks.
    play(static_cast<uint32_t>(duration));
    EXPECT_EQ(a->fade, 0);
    EXPECT_EQ(a->volume, 127);
    EXPECT_EQ(streamVolume(a), 127);
}

TEST_F(Music, StoppedTrackResumesWithAFadeUnlessNearItsEnd)
{
    hTrack* a = msx_PlayTrack("cd1\\a.wav", 0);
    play(60008);
    // Stopping gives up the stream but keeps the position in the track, and the next start of the
    // same file picks it up there.
    msx_StopTrack(a, 0);
    EXPECT_EQ(a->playing, 0);
    EXPECT_EQ(a->stream, nullptr);
    EXPECT_NEAR(a->position, 60000, 20);
    const int kept = a->position;
    ASSERT_EQ(msx_PlayTrack("cd1\\a.wav", 0), a);
    EXPECT_EQ(a->fade, 1);
    // The fade counts from the resumed position. Counted from 0 it would be over at once, as 60
    // seconds are far beyond its 10.
    EXPECT_EQ(a->fade_start, kept);
    int pos = -1;
    sfx_GetStreamPosition(a->stream, &pos);
    EXPECT_EQ(pos, kept);
    play(5005);
    EXPECT_NEAR(a->volume, 63, 1);
    play(5005);
    EXPECT_EQ(a->volume, 127);

    // Only 5 seconds of the 200 are left here, so the next start begins again at 0 and at full
    // volume.
    sfx_SetStreamMsPosition(a->stream, 195000);
    msx_StopTrack(a, 0);
    ASSERT_EQ(msx_PlayTrack("cd1\\a.wav", 0), a);
    EXPECT_EQ(a->position, 0);
    EXPECT_EQ(a->fade, 0);
    EXPECT_EQ(streamVolume(a), 127);
}

TEST_F(Music, TrackEndsAndAmbientLoopsResumeWithoutAFade)
{
    hTrack* s = msx_PlayTrack("short.wav", 0);
    // 1508 ms run past the 1000 ms of the file, and the step after them releases the stream.
    play(1508);
    EXPECT_EQ(s->playing, 0);
    EXPECT_EQ(s->stream, nullptr);

    hTrack* amb = msx_PlayAmbient("amb.wav", 90);
    ASSERT_NE(amb, nullptr);
    EXPECT_EQ(amb->bAmbient, 1);
    EXPECT_EQ(streamVolume(amb), 90);
    hTrack* music = msx_PlayTrack("cd1\\b.wav", 0);
    EXPECT_EQ(music->playing, 1);  // ambient loops do not hold music back
    play(3003);
    msx_StopTrack(music, 0);
    msx_StopAmbient(music);  // a music track is refused
    msx_StopAmbient(amb);
    EXPECT_EQ(amb->playing, 0);
    const int kept = amb->position;
    EXPECT_NEAR(kept, 3000, 20);
    // The same file gives back the same track, which goes on from its kept position. Unlike music
    // it returns at its full volume of 90.
    ASSERT_EQ(msx_PlayAmbient("amb.wav", 90), amb);
    EXPECT_EQ(amb->fade, 0);
    EXPECT_EQ(streamVolume(amb), 90);
    int pos = -1;
    sfx_GetStreamPosition(amb->stream, &pos);
    EXPECT_EQ(pos, kept);
    // Together with the 3 seconds already played this passes the 20000 ms of the file, so the loop
    // has wrapped at least once.
    play(20020);  // loops endlessly
    EXPECT_EQ(amb->playing, 1);
    EXPECT_EQ(msx_IsTrackPlaying(amb), 1);
}

TEST_F(Music, MasterFadeScalesTheMusicOutput)
{
    msx_SetMasterVolume(127);
    EXPECT_EQ(master(), 127);
    msx_SetFade(0.5f, 2000);
    play(1001);
    // About halfway the factor is 1 - 0.5 * 1001 / 2000 = 0.74975, and 127 times that is cut to
    // 95.
    EXPECT_EQ(master(), static_cast<int>(127 * (1.0f + (0.5f - 1.0f) / 2000 * 1001)));
    play(1001);
    // After 2002 ms the fade has reached its target, and 127 * 0.5 = 63.5 is cut to 63.
    EXPECT_EQ(master(), 63);
    // A target of 1.5 is beyond full volume and leaves the output where it was.
    msx_SetFade(1.5f, 100);
    play(1001);
    EXPECT_EQ(master(), 63);
    // A duration of 0 takes effect inside the call, without waiting for a music step.
    msx_SetFade(1.0f, 0);
    EXPECT_EQ(master(), 127);
    msx_SetAmbientVolume(40);
    EXPECT_EQ(sl_MasterVolume(msx_AmbientOutput()->driver), 40);
}

TEST_F(Music, EleventhTrackFindsNoRoom)
{
    // Only the first track is music, since a second one would queue behind it. Music and ambient
    // tracks share one table, so the mixture fills it.
    for (int i = 0; i < MSX_TRACKS; ++i) {
        std::string name = "t" + std::to_string(i) + ".wav";
        ASSERT_TRUE(wav_WriteFile(path("msx/" + name), 1000, 1, 1000, 100));
        ASSERT_NE(i == 0 ? msx_PlayTrack(name.c_str(), 0) : msx_PlayAmbient(name.c_str(), 50),
                  nullptr);
    }
    // The file exists, so the null results for it come from the full table and not from a failed
    // open.
    ASSERT_TRUE(wav_WriteFile(path("msx/t10.wav"), 1000, 1, 1000, 100));
    EXPECT_EQ(msx_PlayAmbient("t10.wav", 50), nullptr);
    EXPECT_EQ(msx_PlayTrack("t10.wav", 0), nullptr);
    EXPECT_EQ(msx_PlayTrack("missing.wav", 0), nullptr);
}

TEST_F(Music, TheThreadStepsOnItsOwnAndExitWaitsForIt)
{
    const uint64_t before = msx_StepCount();
    // Nothing here drives the step by hand, so the count can only move through the thread. The
    // wait ends after 400 * 10 ms, or 4 seconds.
    for (int i = 0; i < 400 && msx_StepCount() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(msx_StepCount(), before);
    msx_Exit();
    const uint64_t after = msx_StepCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // A thread still running after msx_Exit would have had 80 ms to raise the count.
    EXPECT_EQ(msx_StepCount(), after);
    EXPECT_EQ(sfx_CountOutputs(), 0);
    // Without outputs every call is a no-op with its result for a missing output.
    hTrack* d = msx_PlayTrack("cd1\\a.wav", 0);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(msx_IsTrackPlaying(d), 1);
    EXPECT_EQ(msx_StartTrack(d, 0), 0);
}
