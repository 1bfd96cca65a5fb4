// The sound queue: delays counted from the end of the previous sound, voices waiting for a
// queued sound, and the fanfare's ducking of the music.
#include "tests/game_sound/game_sound_fixture.h"

namespace {

struct SoundQueue : GameSoundTest {
    void SetUp() override
    {
        GameSoundTest::SetUp();
        writeEntries("q.sbf", {{"Erster_s", 1, {wav_Make(8000, 1, 8 * 300, 1000)}},
                               {"Zweiter_s", 1, {wav_Make(8000, 1, 8 * 200, 1000)}},
                               {"Fanfare_Amt_s", 1, {wav_Make(8000, 1, 8 * 500, 1000)}},
                               {"MausclickLinks", 1, {wav_Make(8000, 1, 8 * 50, 1000)}},
                               {"Spruch_M1", 1, {wav_Make(8000, 1, 8 * 200, 1000)}}});
        bank = sb_LoadSampleBank("q.sbf", 0);
        ASSERT_NE(bank, nullptr);
    }
    // Steps the queue every 13 ms until pred holds; the sound clock then, 0 after limit ms.
    uint32_t until(const std::function<bool()>& pred, uint32_t limit = 20000)
    {
        for (uint32_t t = 0; t < limit; t += 13) {
            advance(13);
            snd_UpdateQueue();
            if (pred())
                return snd_Now();
        }
        return 0;
    }
    SbBank* bank = nullptr;
};

}  // namespace

TEST_F(SoundQueue, EachSoundWaitsItsDelayAfterThePreviousEnded)
{
    // A handle not yet reserved may be handed out again: each is queued as it is made.
    SbHandle a = sb_GetSampleHandle(bank, "Erster_s");
    ASSERT_EQ(snd_AddToQueue(a, 0), 1);
    SbHandle b = sb_GetSampleHandle(bank, "Zweiter_s");
    ASSERT_EQ(snd_AddToQueue(b, 1500), 1);
    EXPECT_EQ(snd_AddToQueue(SbHandle{}, 0), 0);
    EXPECT_EQ(sb_Count3DHandles(), 2);  // both reserved while queued

    advance(13);
    snd_UpdateQueue();
    EXPECT_TRUE(sb_IsSamplePlaying(a)) << "delay 0 starts at the next frame";
    EXPECT_FALSE(sb_IsSamplePlaying(b));
    const uint32_t aEnded = until([&] { return !sb_IsSamplePlaying(a); });
    ASSERT_NE(aEnded, 0u);
    const uint32_t bStarted = until([&] { return sb_IsSamplePlaying(b) != 0; });
    ASSERT_NE(bStarted, 0u);
    EXPECT_GE(bStarted - aEnded, 1500u);
    EXPECT_LT(bStarted - aEnded, 1500u + 3 * 13);
    ASSERT_NE(until([&] { return snd_QueueLength() == 0; }), 0u);
    EXPECT_EQ(sb_Count3DHandles(), 0);
}

TEST_F(SoundQueue, AVoiceWaitsWhileAQueuedSoundHasTheFloor)
{
    snd_SetSpeechVolume(0.5f);
    SbHandle queued = snd_PlayVoiceQueued(-5, bank, "Spruch", -1, 0);
    ASSERT_TRUE(queued);
    EXPECT_EQ(sb_GetSampleVolume(queued), 63);
    advance(13);
    snd_UpdateQueue();
    ASSERT_TRUE(sb_IsSamplePlaying(queued));
    EXPECT_FALSE(snd_PlayVoice(-5, bank, "Spruch", -1));
    ASSERT_NE(until([] { return snd_QueueLength() == 0; }), 0u);
    SbHandle v = snd_PlayVoice(-5, bank, "Spruch", -1);
    ASSERT_TRUE(v);
    EXPECT_TRUE(sb_IsSamplePlaying(v));
    EXPECT_EQ(sb_GetSampleVolume(v), 63);

    snd_SetSwitches(0, 1);
    EXPECT_FALSE(snd_PlayVoice(-5, bank, "Spruch", -1));
    EXPECT_FALSE(snd_PlayVoiceQueued(-5, bank, "Spruch", -1, 0));
}

TEST_F(SoundQueue, PausedQueueWaitsAndARemovedSoundIsReleased)
{
    SbHandle a = sb_GetSampleHandle(bank, "Erster_s");
    snd_AddToQueue(a, 0);
    SbHandle b = sb_GetSampleHandle(bank, "Zweiter_s");
    snd_AddToQueue(b, 0);
    snd_PauseQueue(1);
    advance(100);
    snd_UpdateQueue();
    EXPECT_FALSE(sb_IsSamplePlaying(a));
    snd_PauseQueue(0);
    snd_RemoveFromQueue(a);
    EXPECT_EQ(snd_QueueLength(), 1);
    EXPECT_EQ(sb_Count3DHandles(), 1);
    advance(13);
    snd_UpdateQueue();
    EXPECT_FALSE(sb_IsSamplePlaying(a));
    EXPECT_TRUE(sb_IsSamplePlaying(b));
}

// The music is held down from a queued fanfare until a queued left click follows it
// (that click is dropped unplayed) or the queue is cleared, also once no track is current.
TEST_F(SoundQueue, FanfareDucksTheMusicUntilALeftClickOrAClear)
{
    openMusic();
    writeTrack("cd1\\lang.wav", 120000);
    for (int ending : {0, 1, 2}) {
        const bool byClick = ending == 0;
        snd_ResetMusic();
        snd_BeginSpecialMusic("cd1\\lang.wav");
        snd_EndSpecialMusic();
        ASSERT_NE(snd_CurrentTrack(), nullptr);
        SbHandle fanfare = sb_GetSampleHandle(bank, "Fanfare_Amt_s");
        snd_AddToQueue(fanfare, 0);
        SbHandle click;
        if (byClick) {
            click = sb_GetSampleHandle(bank, "MausclickLinks");
            snd_AddToQueue(click, 0);
        }
        advance(13);
        snd_UpdateQueue();
        EXPECT_TRUE(sb_IsSamplePlaying(fanfare));
        EXPECT_TRUE(snd_MusicDucked());
        advance(2100);
        EXPECT_FLOAT_EQ(msx_GetFadeFactor(), 0.0f);
        if (byClick) {
            ASSERT_NE(until([] { return snd_QueueLength() == 0; }), 0u);
            EXPECT_FALSE(sb_IsSamplePlaying(click)) << "the click after a fanfare is not played";
        } else {
            hTrack* held = snd_CurrentTrack();
            if (ending == 2)
                snd_ResetMusic();  // the scheduler let the track go while the music was down
            snd_ClearQueue();
            if (ending == 2)
                msx_StopTrack(held, 0);
        }
        EXPECT_FALSE(snd_MusicDucked());
        advance(2100);
        EXPECT_FLOAT_EQ(msx_GetFadeFactor(), 1.0f) << "ending " << ending;
        EXPECT_EQ(sb_Count3DHandles(), 0);
        if (snd_CurrentTrack())
            msx_StopTrack(snd_CurrentTrack(), 0);
    }
}
