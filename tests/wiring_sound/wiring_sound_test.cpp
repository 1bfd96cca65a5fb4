// The program's install reaches the game sound: the music of a player's turn, the
// message boxes' voices and samples; and the profession talents of the new-game chain.
#include "app/menus_newgame.h"
#include "app/spine_install.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "tests/game_sound/game_sound_fixture.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "world/gm_beruf.h"
#include "world/gm_beruf_talente.h"
#include "tests/layers/hook_reset.h"

#include <cstring>
#include <string>

namespace {

// Checks, on the game-sound fixture, that the hooks filled by the install lead to real tracks and
// mixer handles. The music tests set the shared event view and location, step the music twice and
// compare the current track's name with the lists below. The message box test calls the event
// hooks directly and follows the returned handle through the voice queue. The talent test needs no
// sound and compares the new-game menu's hook with the model's own function for the same codes.
const char* const kSpring[] = {"CD2\\KraeuterUndPhiolen.mp3", "cd1\\Burgfraeulein.mp3", "cd1\\ImFruehling.mp3",
                               "CD3\\Crescendo.mp3"};
const char* const kChurch[] = {"cd1\\LichtUndGnade.mp3", "cd1\\Moenchsgesang.mp3", "cd1\\Sakral.mp3",
                               "cd2\\AmKuehlenGrabe.mp3"};

struct WiringSound : GameSoundTest {
    const HookReset hooks_;
    void SetUp() override
    {
        GameSoundTest::SetUp();
        // The fixture's stand-ins go; what the program fills takes their place.
        gs_RemoveHooks();
        d3snd_SetWorld(&gs_D3World);
        // The install has to follow gs_RemoveHooks(), or the hooks under test could be cleared
        // again.
        main_InstallAll();
        openMusic();
        // The tests accept any of the four names, so a file is written for each one.
        for (const char* t : kSpring)
            writeTrack(t, 60000);
        for (const char* t : kChurch)
            writeTrack(t, 60000);
    }
    void TearDown() override
    {
        if (hTrack* t = snd_CurrentTrack())
            msx_StopTrack(t, 0);
        // These views and hooks are global; without the reset one test's turn flag or building
        // would reach the next.
        sv_EventView = SvEventView{};
        sv_Frame = SvFrameState{};
        sv_ClearLocation();
        snd_EventHooks = SndEventHooks{};
        GameSoundTest::TearDown();
    }
    void step(uint32_t ms)
    {
        // The clock moves first, so the music update already sees the new time.
        advance(ms);
        snd_MusicUpdate();
    }
    static std::string trackName()
    {
        // With no current track the copy keeps its initial state, and the name check fails instead
        // of reading through a null pointer.
        hTrack copy{};
        if (hTrack* t = snd_CurrentTrack())
            msx_GetTrackInfo(t, &copy);
        return copy.name;
    }
    // The comparison is exact and case-sensitive, so the lists must spell CD2 and cd1 just as the
    // music code does. n may not exceed the length of the array.
    static bool oneOf(const std::string& name, const char* const* names, int n)
    {
        for (int i = 0; i < n; ++i)
            if (name == names[i])
                return true;
        return false;
    }
};

}  // namespace

TEST_F(WiringSound, MusicPlaysInAPlayersTurnOnly)
{
    struct Case {
        int32_t turnFlag;
        bool music;
    } cases[] = {{0, false}, {2, false}, {1, true}};
    for (const Case& c : cases) {
        // Each case starts from reset music and needs the same two steps.
        snd_ResetMusic();
        sv_EventView.turnFlag = c.turnFlag;
        step(13);   // the season is only noted
        step(13);
        EXPECT_EQ(snd_CurrentTrack() != nullptr, c.music) << "turn flag " << c.turnFlag;
        if (c.music) {
            EXPECT_TRUE(msx_IsTrackPlaying(snd_CurrentTrack()));
            EXPECT_TRUE(oneOf(trackName(), kSpring, 4)) << trackName() << ": outdoors in spring";
        }
    }
}

TEST_F(WiringSound, TheInteriorShownChoosesTheTrack)
{
    // Music needs turn flag 1, as the test above shows. With the building set, a spring track
    // would be the wrong answer.
    sv_EventView.turnFlag = 1;
    sv_CurBuilding = building(7);
    step(13);
    step(13);
    ASSERT_NE(snd_CurrentTrack(), nullptr);
    EXPECT_TRUE(oneOf(trackName(), kChurch, 4)) << trackName() << ": the church's music";
}

TEST_F(WiringSound, MessageBoxSampleAndVoiceStartInTheMixer)
{
    writeBank("iface.sbf", {"NeueMessage_s_01", "BRIEF00"}, 3000);
    ASSERT_NE(sb_LoadSampleBank("iface.sbf", 0), nullptr);
    ASSERT_NE(snd_EventHooks.playInterface, nullptr);
    ASSERT_NE(snd_EventHooks.playVoiceQueued, nullptr);
    ASSERT_NE(snd_EventHooks.stopSample, nullptr);

    // Busy handles are counted against this baseline, so handles already in use do not matter.
    const int idle = sb_CountBusyHandles();
    snd_EventHooks.playInterface("NeueMessage_s_01");
    EXPECT_EQ(sb_CountBusyHandles(), idle + 1) << "the new message's sample";
    snd_EventHooks.playInterface("FEHLT");
    EXPECT_EQ(sb_CountBusyHandles(), idle + 1) << "an unknown name plays nothing";

    SbHandle voice;
    // The voice is asked for by its stem BRIEF, and the handle's entry turns out to be BRIEF00. An
    // id of 0 means that nothing was queued, as for the unknown name below.
    voice.id = snd_EventHooks.playVoiceQueued("BRIEF");
    ASSERT_TRUE(voice) << "the box's voice is queued";
    ASSERT_NE(sb_GetHandleEntryName(voice), nullptr);
    EXPECT_STREQ(sb_GetHandleEntryName(voice), "BRIEF00");
    EXPECT_EQ(snd_EventHooks.playVoiceQueued("FEHLT"), 0u);
    bool started = false;
    // The queue gets at most 60 updates of 100 ms, six seconds of mixer time, and the loop ends as
    // soon as the voice plays.
    for (int frame = 0; frame < 60 && !started; ++frame) {
        advance(100);
        snd_UpdateQueue();
        started = sb_IsSamplePlaying(voice);
    }
    ASSERT_TRUE(started) << "the queue starts the voice";
    snd_EventHooks.stopSample(voice.id);
    advance(100);
    EXPECT_FALSE(sb_IsSamplePlaying(voice)) << "closing the box stops its voice";
}

TEST(WiringTalents, AProfessionOnlyPlayerGetsTheProfessionsRecord)
{
    main_InstallAll();
    ASSERT_NE(menu_NewGameHooks.professionTalents, nullptr);
    // The last two codes lie past the table and must come back as unknown, with a zero record.
    for (int code = 0; code < GM_BERUF_CODES + 2; ++code) {
        // The different fill values, 9 and 7, make the comparison fail if either call leaves a
        // byte unwritten.
        uint8_t viaMenu[6] = {9, 9, 9, 9, 9, 9}, model[6] = {7, 7, 7, 7, 7, 7};
        const int known = menu_NewGameHooks.professionTalents(code, viaMenu);
        EXPECT_EQ(gm_GetBerufTalente(model, code), known) << code;
        EXPECT_EQ(std::memcmp(viaMenu, model, 6), 0) << code;
        EXPECT_EQ(known, code < GM_BERUF_CODES ? 1 : 0) << code;
        const int line = gm_GetBeruf(code);
        for (int t = 0; t < 5; ++t) {
            // The first five bytes are multiples of 21, from 0 to 11 * 21 = 231; the sixth has a
            // range of its own, checked further down.
            EXPECT_EQ(model[t] % 21, 0) << code << " talent " << t;
            EXPECT_LE(model[t], 231) << code << " talent " << t;
        }
        if (line == 0) {
            const uint8_t zero[6] = {};
            EXPECT_EQ(std::memcmp(model, zero, 6), 0) << code << ": no profession, record 0";
            continue;
        }
        EXPECT_GE(model[5], 1) << code;
        EXPECT_LE(model[5], 4) << code;
        if (line == 16)
            continue;
        // The line's first trained talent asks most, and a higher grade asks more.
        int a = 0, b = 0;
        // The record must rank a above b and b above the other three. With a = 2 and b = 4, talent
        // 2 is the highest and talent 4 the second.
        gm_GetBerufsTalente(line, &a, &b);
        for (int t = 0; t < 5; ++t) {
            if (t != a) {
                EXPECT_GT(model[a], model[t]) << code << " talent " << t;
            }
            if (t != a && t != b) {
                EXPECT_GT(model[b], model[t]) << code << " talent " << t;
            }
        }
        const int grad = gm_GetGrad(code);
        // Grades count downwards: grad - 1 is the higher grade, and grade 1 has none above it.
        // Talent a must rise strictly, while the sixth byte may stay equal.
        if (grad > 1) {
            uint8_t higher[6];
            gm_GetBerufTalente(higher, gm_GetBerufCode(line, grad - 1));
            EXPECT_GT(higher[a], model[a]) << code;
            EXPECT_GE(higher[5], model[5]) << code;
        }
    }
    uint8_t out[6];
    // A negative code is refused with 0.
    EXPECT_EQ(gm_GetBerufTalente(out, -1), 0);
}
