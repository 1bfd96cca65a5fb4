// The music scheduler: pauses by frequency, resumed and new tracks, the outdoor draw,
// changes of place, special passages and tracks that cannot be started.
#include "tests/game_sound/game_sound_fixture.h"

namespace {

// Outdoor music is found through these file names, so a test writes them with tracks() before its
// first step. Without them a start fails, which AFailedStartWaitsThePause relies on.
const char* const kSpring[] = {"CD2\\KraeuterUndPhiolen.mp3", "cd1\\Burgfraeulein.mp3", "cd1\\ImFruehling.mp3",
                               "CD3\\Crescendo.mp3"};
const char* const kChurch[] = {"cd1\\LichtUndGnade.mp3", "cd1\\Moenchsgesang.mp3", "cd1\\Sakral.mp3",
                               "cd2\\AmKuehlenGrabe.mp3"};

// Music time moves by hand here: a test advances the clock, then lets the scheduler look once. A
// long step therefore shows the scheduler the state at its end and nothing in between.
struct MusicChoice : GameSoundTest {
    void SetUp() override
    {
        GameSoundTest::SetUp();
        openMusic();
    }
    void TearDown() override
    {
        if (hTrack* t = snd_CurrentTrack())
            msx_StopTrack(t, 0);
        GameSoundTest::TearDown();
    }
    void tracks(const char* const* names, int n, int ms)
    {
        for (int i = 0; i < n; ++i)
            writeTrack(names[i], ms);
    }
    // ms of music, then one scheduler step.
    void step(uint32_t ms)
    {
        // The clock moves first, so the scheduler sees a track that ended within these ms in this
        // same step.
        advance(ms);
        snd_MusicUpdate();
    }
    // Steps of ms until the scheduler holds a track (or none); false after limit steps.
    bool stepUntil(bool holding, uint32_t ms, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            // Checked before stepping, so a state that already holds costs no time. The state
            // after the last permitted step is not looked at any more.
            if ((snd_CurrentTrack() != nullptr) == holding)
                return true;
            step(ms);
        }
        return false;
    }
    static hTrack info(hTrack* t)
    {
        hTrack copy{};
        msx_GetTrackInfo(t, &copy);
        return copy;
    }
    // The kind must have a slot: snd_SlotForKind gives -1 for a kind without music, such as 10.
    static const MusicSlot* slotOf(int kind) { return snd_GetMusicSlot(snd_SlotForKind(kind)); }
};

}  // namespace

TEST_F(MusicChoice, FrequencyDecidesThePauseAfterATrack)
{
    tracks(kSpring, 4, 1000);
    // The pauses fit 240000 * (1 - frequency): 0.25 gives 180000 ms, 0.5 gives 120000 ms and 1
    // gives none.
    struct Case {
        float frequency;
        uint32_t pause;
    } cases[] = {{1.0f, 0}, {0.25f, 180000}, {0.5f, 120000}};
    for (const Case& c : cases) {
        snd_ResetMusic();
        snd_SetMusicFrequency(c.frequency);
        step(13);
        ASSERT_NE(snd_CurrentTrack(), nullptr) << c.frequency;
        ASSERT_TRUE(stepUntil(false, 100)) << "the track ends";
        // The length starts at 1 because the first case expects 0, which an untouched variable
        // must not satisfy.
        uint32_t start = 0, length = 1;
        snd_MusicPause(&start, &length);
        EXPECT_EQ(length, c.pause) << c.frequency;
        if (c.pause > 0) {
            // The two steps straddle the end of the pause: for 120000 ms the scheduler is still
            // silent after 119500 and has a track after 120500.
            step(c.pause - 500);
            EXPECT_EQ(snd_CurrentTrack(), nullptr) << c.frequency;
            step(1000);
        } else {
            step(13);
        }
        EXPECT_NE(snd_CurrentTrack(), nullptr) << "the next track after the pause, " << c.frequency;
        // Stopped here so that the next frequency starts from silence.
        msx_StopTrack(snd_CurrentTrack(), 0);
    }
    snd_ResetMusic();
    snd_SetMusicFrequency(0.0f);
    for (int i = 0; i < 10; ++i)
        step(1000);
    EXPECT_EQ(snd_CurrentTrack(), nullptr) << "frequency 0: no music";
    // The frequency is back at its highest, so the silence that follows comes from the town view
    // alone.
    snd_SetMusicFrequency(1.0f);
    gs_World.townView = false;
    step(13);
    EXPECT_EQ(snd_CurrentTrack(), nullptr) << "only during a town-view turn";
}

TEST_F(MusicChoice, ACutTrackIsResumedAndOnePlayedOutGivesANewDraw)
{
    tracks(kChurch, 4, 100000);
    gs_World.building = building(7);
    step(13);
    hTrack* t = snd_CurrentTrack();
    ASSERT_NE(t, nullptr);
    // A copy, because the slot's name is emptied once the track has played out.
    const std::string name = slotOf(7)->name;
    EXPECT_EQ(name, t->name);
    EXPECT_TRUE(slotOf(7)->active);

    step(70000);
    msx_StopTrack(t, 0);  // cut 30 s before its end
    // This step only lets go of the stopped track and keeps its name in the slot. The resume comes
    // with the next step.
    step(13);
    EXPECT_EQ(snd_CurrentTrack(), nullptr);
    EXPECT_EQ(slotOf(7)->name, name) << "kept for a resume";
    EXPECT_EQ(snd_LastEndedTrack(), name);
    step(13);
    ASSERT_NE(snd_CurrentTrack(), nullptr);
    EXPECT_STREQ(snd_CurrentTrack()->name, name.c_str());
    EXPECT_GE(info(snd_CurrentTrack()).position, 69000) << "resumed where it was cut";

    // About 30 s of the 100 s are left after the resume, so 40 steps of one second are enough.
    ASSERT_TRUE(stepUntil(false, 1000, 40)) << "plays out";
    EXPECT_STREQ(slotOf(7)->name, "") << "played out: a new draw next time";
    step(13);
    ASSERT_NE(snd_CurrentTrack(), nullptr);
    EXPECT_STRNE(slotOf(7)->name, "");
    // The new draw may pick the same track again, so the position near 0 is what tells a fresh
    // start from a resume.
    EXPECT_LT(info(snd_CurrentTrack()).position, 1000);
}

TEST_F(MusicChoice, SpringNeverRepeatsTheTrackThatEndedLast)
{
    // Tracks of half a second keep 24 plays short.
    tracks(kSpring, 4, 500);
    std::vector<std::string> played;
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(stepUntil(true, 13));
        played.push_back(snd_CurrentTrack()->name);
        ASSERT_TRUE(stepUntil(false, 100));
        EXPECT_EQ(snd_LastEndedTrack(), played.back());
    }
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_NE(played[i], played[i - 1]) << i;
    // Sorting destroys the order of play, so it follows the comparison of neighbours. std::unique
    // needs it to count the different names, of which at least three of the four must have come
    // up.
    std::sort(played.begin(), played.end());
    EXPECT_GE(std::unique(played.begin(), played.end()) - played.begin(), 3);
}

// Entering a building after 40 s: the outdoor slot's weight against a draw of 0..127
// decides whether the church's music is queued behind the outdoor track.
TEST_F(MusicChoice, AChangeOfPlaceMayQueueTheBuildingsTrack)
{
    // 200 s outlast the 41 s of a round, so no track ends by itself and a change can come only
    // from the place.
    tracks(kSpring, 4, 200000);
    tracks(kChurch, 4, 200000);
    GebaeudeInst* church = building(7);
    for (bool change : {true, false}) {
        snd_ResetMusic();
        gs_World.building = nullptr;
        step(13);
        hTrack* outdoor = snd_CurrentTrack();
        ASSERT_NE(outdoor, nullptr);
        EXPECT_EQ(slotOf(SND_OUTDOOR_KIND)->weight, 10);
        gs_World.building = church;
        step(30000);
        EXPECT_EQ(snd_CurrentTrack(), outdoor) << "within 40 s of the last decision";
        // Advanced without an update: 41 s have now passed since the outdoor track started, and
        // the decision is left to the update after the seeding.
        advance(11000);
        // The seed is chosen so that the scheduler's next draw falls on the wanted side of weight
        // 10: a 9 changes the music, a 10 leaves it. No other draw may come between this line and
        // the update.
        gs_SeedWhere(1, [change] { return (rnd_Int(128) < 10) == change; });
        snd_MusicUpdate();
        if (change) {
            ASSERT_NE(snd_CurrentTrack(), outdoor);
            EXPECT_TRUE(info(snd_CurrentTrack()).queued) << "behind the fading outdoor track";
            EXPECT_EQ(snd_ActiveSlot(), snd_SlotForKind(7));
            EXPECT_EQ(slotOf(SND_OUTDOOR_KIND)->weight, -20);
        } else {
            EXPECT_EQ(snd_CurrentTrack(), outdoor);
            step(13);
            EXPECT_EQ(snd_CurrentTrack(), outdoor) << "the place is the one seen now";
        }
        // After a change two tracks exist, the fading outdoor one and the queued one. Otherwise
        // both names mean the same track, which is stopped once.
        msx_StopTrack(outdoor, 0);
        if (snd_CurrentTrack() != outdoor)
            msx_StopTrack(snd_CurrentTrack(), 0);
        step(13);
    }
}

TEST_F(MusicChoice, EndingSpecialMusicLeavesItsTrackPlaying)
{
    tracks(kSpring, 4, 200000);
    tracks(kChurch, 4, 200000);
    writeTrack("CD2\\Krieg.mp3", 120000);
    step(13);
    hTrack* outdoor = snd_CurrentTrack();
    ASSERT_NE(outdoor, nullptr);
    snd_BeginSpecialMusic("CD2\\Krieg.mp3");
    EXPECT_EQ(snd_AmbientActive, 0);
    hTrack* special = snd_CurrentTrack();
    ASSERT_NE(special, outdoor);
    EXPECT_EQ(snd_SpecialTrack(), special);
    step(12000);
    EXPECT_TRUE(msx_IsTrackPlaying(special));
    snd_EndSpecialMusic();
    EXPECT_EQ(snd_AmbientActive, 1);
    gs_World.building = building(7);  // a change of place does not interrupt it
    // Fifty seconds pass, more than the 40 s after which a change of place is decided, so the
    // special track is not merely within that wait.
    for (int i = 0; i < 10; ++i)
        step(5000);
    EXPECT_EQ(snd_CurrentTrack(), special);
    EXPECT_TRUE(msx_IsTrackPlaying(special));
    EXPECT_FLOAT_EQ(msx_GetFadeFactor(), 1.0f);

    // Without a name the music is held down to 0.4 and brought back when it ends.
    snd_BeginSpecialMusic(nullptr);
    // The fade down to 0.4 is over within 2.1 s, and the one back to 1 below within 3.1 s.
    step(2100);
    EXPECT_FLOAT_EQ(msx_GetFadeFactor(), 0.4f);
    snd_EndSpecialMusic();
    step(3100);
    EXPECT_FLOAT_EQ(msx_GetFadeFactor(), 1.0f);
}

// A track that cannot be started waits out the pause before the next try, some seconds
// even at the highest frequency (its file is not opened again every frame).
TEST_F(MusicChoice, AFailedStartWaitsThePause)
{
    // No track files exist yet, so each start fails. At frequency 1 the pause is then 10000 ms
    // instead of the 0 that follows a track played out.
    struct Case {
        float frequency;
        uint32_t pause;
    } cases[] = {{0.5f, 120000}, {1.0f, 10000}};
    for (const Case& c : cases) {
        snd_ResetMusic();
        snd_SetMusicFrequency(c.frequency);
        step(13);
        EXPECT_EQ(snd_CurrentTrack(), nullptr);
        uint32_t start = 0, length = 0;
        snd_MusicPause(&start, &length);
        EXPECT_NE(start, 0u);
        EXPECT_EQ(length, c.pause) << c.frequency;
        // Stops one second short of the pause: for 10000 ms there are nine steps. An unchanged
        // start time then shows that no second try began a new pause.
        for (uint32_t t = 0; t + 1000 < c.pause; t += 1000)
            step(1000);
        uint32_t again = 0;
        snd_MusicPause(&again, nullptr);
        EXPECT_EQ(again, start) << "no new try within the pause, " << c.frequency;
    }
    // Frequency 1 is still set and 9 of its 10 s have passed, so with the files in place a step of
    // 11 s brings the next try, which succeeds.
    tracks(kSpring, 4, 10000);
    step(11000);
    EXPECT_NE(snd_CurrentTrack(), nullptr);
}

TEST_F(MusicChoice, SlotsAndRowsAsTables)
{
    EXPECT_EQ(snd_SlotForKind(7), 0);
    EXPECT_EQ(snd_SlotForKind(8), snd_SlotForKind(14));
    EXPECT_EQ(snd_SlotForKind(20), snd_SlotForKind(18));
    EXPECT_EQ(snd_SlotForKind(SND_OUTDOOR_KIND), 24);
    EXPECT_EQ(snd_SlotForKind(10), -1) << "the market place has no music";
    EXPECT_EQ(snd_ActiveSlot(), -1);
    // Slots 0 to 24 carry music; the entry behind them is marked by a first kind of 0.
    EXPECT_EQ(snd_GetMusicSlot(25)->kinds[0], 0) << "the table's end";
    int rows = 0;
    const LocationMusicRow* r = snd_LocationMusicRows(&rows);
    EXPECT_EQ(rows, 44);
    EXPECT_EQ(r[43].kind, 30);
    EXPECT_EQ(r[43].room, 614);
}
