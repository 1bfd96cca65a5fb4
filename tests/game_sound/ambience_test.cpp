// Rain bands by intensity and height, the drip, crickets by season, the market murmur
// and the ambient loops of the current building.
#include "tests/game_sound/game_sound_fixture.h"

namespace {

struct Ambience : GameSoundTest {
    void SetUp() override
    {
        GameSoundTest::SetUp();
        // The bank files have to be on disk before the two loads below. Rain samples last 100 ms
        // and those of welt.sbf 200 ms, which the timing tests count on.
        std::vector<std::string> rain = {"LeichtNah_l_01", "LeichtFern_l_01", "MittelNah_l_01", "MittelFern_l_01",
                                         "StarkNah_l_01",  "StarkFern_l_01",  "Tropfen_s"};
        writeBank("natur\\regen.sbf", rain, 100);
        writeBank("welt.sbf", {"Voegel_s", "Grillen_l", "Gackern_s", "Wiehern_s", "Schnauben_s", "Bellt_s",
                               "Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s", "Athmo_Marktplatz_Mono_4Bit"},
                  200);
        ASSERT_NE(snd_LoadRainBank(), nullptr);
        ASSERT_NE(sb_LoadSampleBank("welt.sbf", 0), nullptr);
    }
    // The volume of a rain handle, -1 when it holds none.
    static int rainVolume(int which)
    {
        SbHandle h = snd_RainHandle(which);
        // -1 keeps a missing handle apart from a loop that is held but silent at volume 0.
        return h ? sb_GetSampleVolume(h) : -1;
    }
};

}  // namespace

TEST_F(Ambience, RainBandsFollowIntensityAndHeight)
{
    struct Case {
        int32_t rain;
        float height;
        // The order is that of the handle numbers, as the loop below uses the position as the
        // index. In these cases the drip is as loud as the near loop of the strongest band: rain
        // 300 has Leicht at 50 and Mittel at 38, and the drip gets 38.
        int volume[7];  // Leicht near/far, Mittel near/far, Stark near/far, drip; -1 none
    } cases[] = {
        {74, 0, {44, 0, -1, -1, -1, -1, 44}},
        {300, 0, {50, 0, 38, 0, -1, -1, 38}},
        {999, 0, {-1, -1, -1, -1, 88, 0, 88}},
        {5000, 0, {-1, -1, -1, -1, 88, 0, 88}},
        {74, 3000, {0, 50, -1, -1, -1, -1, 0}},      // above 2600 the near loop is silent
        {74, 10000, {0, 127, -1, -1, -1, -1, 0}},    // far up the far loop stays at full
        {5000, -600, {-1, -1, -1, -1, 109, 0, 109}},  // under the ground: no negative far
    };
    for (const Case& c : cases) {
        gs_World.rain = c.rain;
        gs_World.cameraY = c.height;
        snd_Weather();
        snd_Weather();  // a second frame only sets volumes
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(rainVolume(i), c.volume[i]) << "rain " << c.rain << " at " << c.height << ", handle " << i;
    }
    // Dry weather has to release the handles within one frame, not merely turn them down to 0.
    gs_World.rain = 0;
    snd_Weather();
    for (int i = 0; i < SND_RAIN_HANDLES; ++i)
        EXPECT_FALSE(snd_RainHandle(i)) << i;
}

TEST_F(Ambience, RainStopsOnASeasonChangeWithoutFloorOrAmbience)
{
    // The three rounds take one cause each: 0 moves the day on, which changes the season, 1
    // removes the floor and 2 switches the ambience off.
    for (int what = 0; what < 3; ++what) {
        gs_World.rain = 200;
        snd_Weather();
        // Two frames are needed because the first one notes the season, and after round 0 the day
        // stays moved on.
        snd_Weather();
        // Kept in a local so that the sample itself can still be asked after the rain module has
        // given up its handle.
        SbHandle near = snd_RainHandle(SND_RAIN_LEICHT_NAH);
        ASSERT_TRUE(sb_IsSamplePlaying(near));
        if (what == 0)
            Jetzt.tag += 1;
        else if (what == 1)
            gs_World.floor = false;
        else
            snd_AmbientActive = 0;
        snd_Weather();
        EXPECT_FALSE(snd_RainHandle(SND_RAIN_LEICHT_NAH)) << what;
        EXPECT_FALSE(sb_IsSamplePlaying(near)) << what;
        // Puts back what rounds 1 and 2 changed, or the next round would get no rain to stop.
        gs_World.floor = true;
        snd_AmbientActive = 1;
    }
}

TEST_F(Ambience, TheDripRepeatsAfterItsDelay)
{
    gs_World.rain = 74;
    snd_Weather();  // the first frame notes the season
    snd_Weather();
    SbHandle drip = snd_RainHandle(SND_RAIN_TROPFEN);
    ASSERT_TRUE(drip);
    ASSERT_TRUE(sb_IsSamplePlaying(drip));
    // Time of the first frame that found the drip silent; the 4000 ms pause is measured from
    // there.
    uint32_t ended = 0;
    std::vector<uint32_t> starts;
    bool was = true;
    // One clock tick per frame, since 13 ms is one tick, so start and end are seen to within a
    // tick.
    run(13000, 13, [&] {
        snd_Weather();
        const bool on = sb_IsSamplePlaying(drip) != 0;
        if (was && !on)
            ended = snd_Now();
        if (!was && on) {
            EXPECT_GE(snd_Now() - ended, 4000u);
            EXPECT_LT(snd_Now() - ended, 4100u);
            starts.push_back(snd_Now());
        }
        was = on;
    });
    // The first drip was already playing and is not counted. With about 100 ms of sound and 4000
    // to 4100 ms of pause, restarts fall near 4.1, 8.2 and 12.3 s, and a fourth would need more
    // than 16 s.
    EXPECT_EQ(starts.size(), 3u);
    // The repeats must reuse the one handle rather than fetch a new one, at the volume that rain
    // 74 gives at height 0.
    EXPECT_EQ(snd_RainHandle(SND_RAIN_TROPFEN), drip);
    EXPECT_EQ(sb_GetSampleVolume(drip), 44);
}

// Crickets never sing in winter; the permanent loop exists only in summer; its volume
// falls with the listener's height and is silent from 2000 up.
TEST_F(Ambience, CricketsBySeasonAndHeight)
{
    for (int season = 0; season < 4; ++season) {
        // Clears what the previous season left behind, so that a loop from summer cannot count for
        // autumn.
        snd_ResetAmbience();
        Jetzt.tag = season;
        bool occasional = false, permanent = false;
        run(300000, 260, [&] {
            snd_Ambience();
            // The two are judged differently: handle 0 has to be heard playing at some frame,
            // while for handle 1 it is enough that it exists.
            occasional = occasional || sb_IsSamplePlaying(snd_CricketHandle(0));
            permanent = permanent || snd_CricketHandle(1);
        });
        EXPECT_EQ(permanent, season == 1) << "season " << season;
        if (season == 3)
            EXPECT_FALSE(occasional);
        else
            EXPECT_TRUE(occasional) << "season " << season;
    }
    // Summer, permanent loop running: trunc(c x 0.7 x 127) / 2 with c by height.
    struct Case {
        float height;
        // At height 0, c is 1: 88.9 is cut to 88 and halved to 44. At 1000, c is 0.5: 44.45
        // becomes 44, then 22. The 3500 case comes before 1000 to show that the loop recovers
        // after silence.
        int volume;
    } cases[] = {{0, 44}, {3500, 0}, {1000, 22}, {2000, 0}};
    // The loop above ended on winter, so summer is set again and given a minute to bring the
    // permanent loop up.
    Jetzt.tag = 1;
    run(60000, 260, [] { snd_Ambience(); });
    for (const Case& c : cases) {
        gs_World.cameraY = c.height;
        advance(13);
        snd_Ambience();
        // The loop keeps its handle even at volume 0; height silences it but does not end it.
        ASSERT_TRUE(snd_CricketHandle(1));
        EXPECT_EQ(sb_GetSampleVolume(snd_CricketHandle(1)), c.volume) << c.height;
    }
    snd_AmbientActive = 0;
    snd_Ambience();
    EXPECT_FALSE(snd_CricketHandle(0));
    EXPECT_FALSE(snd_CricketHandle(1));
}

TEST_F(Ambience, MarketMurmurFollowsTheCharactersNearIt)
{
    // The fixture's hook returns no object until market3d is set, so this first call has nothing
    // to attach a source to.
    snd_MarketAmbience();
    EXPECT_EQ(snd_MarketSource(), nullptr) << "no market-place object";
    gs_World.market3d = true;
    snd_MarketAmbience();
    D3sndSource* s = snd_MarketSource();
    ASSERT_NE(s, nullptr);
    snd_MarketAmbience();
    // A repeated call must keep the source it has instead of starting a second one.
    EXPECT_EQ(snd_MarketSource(), s);
    struct Case {
        // Twenty per character up to the ceiling of 127: six give 120, and seven would give 140.
        int near, volume;
    } cases[] = {{0, 0}, {3, 60}, {6, 120}, {7, 127}, {30, 127}};
    for (const Case& c : cases) {
        gs_World.charactersNear = c.near;
        // The volume is brought up to date by the general ambience frame, not by
        // snd_MarketAmbience.
        snd_Ambience();
        EXPECT_EQ(s->volume, c.volume) << c.near;
    }
    snd_StopMarketAmbience();
    EXPECT_EQ(snd_MarketSource(), nullptr);
    // The market object's own link has to be cleared as well, or it would go on pointing at a
    // source that has been stopped.
    EXPECT_EQ(gs_World.marketSource, nullptr);
}

TEST_F(Ambience, BuildingLoopsByKindRoomAndWork)
{
    openMusic();
    for (const char* t : {"Athmos\\Athmo_Witshaus.mp3", "Athmos\\Athmo_Handwerk.mp3", "Athmos\\Athmo_Schreibstube.mp3"})
        writeTrack(t, 60000);
    ObjektInst inn{}, scriptorium{}, other{};
    inn.prot = GS_ROOM_INN;
    scriptorium.prot = GS_ROOM_SCRIPTORIUM;
    other.prot = GS_ROOM_OTHER;
    GebaeudeInst* tavern = building(22);
    GebaeudeInst* smithy = building(18);
    GebaeudeInst* church = building(7);
    gs_World.charactersHere = 4;
    struct Case {
        GebaeudeInst* building;
        ObjektInst* room;
        bool working;
        const char* track;
        // Compared with the track's target, the level it is heading for, so a fade still under way
        // does not matter.
        int volume;  // after the second frame
    } cases[] = {
        {tavern, &inn, false, "Athmos\\Athmo_Witshaus.mp3", 36},
        {tavern, &other, false, nullptr, 0},  // kind 22 outside room 288 stops the inn
        {smithy, &other, true, "Athmos\\Athmo_Handwerk.mp3", 24},
        {smithy, &other, false, nullptr, 0},
        {church, &scriptorium, false, "Athmos\\Athmo_Schreibstube.mp3", 24},
        {church, &inn, false, nullptr, 0},
        {nullptr, nullptr, false, nullptr, 0},
    };
    // The latest track that played, kept across cases so that those expecting silence can check
    // that it really stopped and was not just forgotten.
    hTrack* last = nullptr;
    for (const Case& c : cases) {
        gs_World.building = c.building;
        gs_World.room = c.room;
        gs_World.workScript = c.working;
        snd_Ambience();
        snd_Ambience();
        hTrack* t = snd_AmbientTrack();
        if (!c.track) {
            EXPECT_EQ(t, nullptr);
            if (last) {
                EXPECT_FALSE(msx_IsTrackPlaying(last)) << "stopped";
            }
            continue;
        }
        ASSERT_NE(t, nullptr) << c.track;
        EXPECT_STREQ(t->name, c.track);
        EXPECT_TRUE(msx_IsTrackPlaying(t));
        EXPECT_EQ(t->target, c.volume) << c.track;
        last = t;
    }
    // With the ambience held off the loop stops too.
    gs_World.building = tavern;
    // Restores the first case, which is known to start a loop, so the stop below can come from the
    // switch alone.
    gs_World.room = &inn;
    snd_Ambience();
    ASSERT_NE(snd_AmbientTrack(), nullptr);
    snd_AmbientActive = 0;
    snd_Ambience();
    EXPECT_EQ(snd_AmbientTrack(), nullptr);
}
