// The cutscene services through the program's install: what a silent machine gets
// back, the waits' ends and what they do in each frame, the characters' slots.
#include "tests/cutscenes/cut_fixture.h"

#include <functional>
#include <string>

#include "base/input.h"
#include "base/timebase.h"
#include "cutscenes/cut_frame.h"
#include "cutscenes/cut_service_hooks.h"
#include "cutscenes/cut_services.h"
#include "cutscenes/kampf_labels.h"
#include "hud/hud_hooks.h"

namespace {

// Replaces the frame step and the sound hooks with counters, so the tests can tell how many frames
// a service drew and whether it reached the sound. The originals are saved in SetUp and put back
// in TearDown.
class CutServicesRun : public CutTest {
protected:
    void SetUp() override
    {
        CutTest::SetUp();
        // The counters are static and keep their values between tests, so each test has to start
        // them again.
        s_frames = 0;
        s_flags = 0;
        s_calls = 0;
        s_onFrame = nullptr;
        frame_ = hud_Hooks.frame;
        services_ = cut_ServiceHooks;
        // One frame moves the tick and the beat by one each, so a wait's length can be read
        // directly from s_frames.
        hud_Hooks.frame = [](const void*, uint32_t flags) {
            ++s_frames;
            s_flags = flags;
            // The mouse is cleared before s_onFrame runs, so a click set by the callback survives
            // until the wait looks at it and lasts for one frame only.
            in_Mouse = {};
            tb_Tick.fetch_add(1);
            cut_Beat.fetch_add(1);
            if (s_onFrame)
                s_onFrame(s_frames);
            // A wait that fails to end is stopped at frame 400 by the result 0, and the test then
            // fails on its numbers instead of hanging.
            return s_frames < kGuard ? 1 : 0;
        };
        CutServiceHooks& h = cut_ServiceHooks;
        // Returns the counter's address as a bank, which only has to be different from null.
        h.loadVoiceBank = [](const char*, int) { return ++s_calls, reinterpret_cast<SbBank*>(&s_calls); };
        h.unloadBank = [](SbBank*) { return ++s_calls; };
        // The result carries the call number: the second hook call gives 102.
        h.playVoice = [](int, SbBank*, const char*, int) { return uint32_t(++s_calls + 100); };
        h.playVoiceQueued = [](int, SbBank*, const char*, int, uint32_t) { return uint32_t(++s_calls + 100); };
        h.beginMusic = [](const char*) { ++s_calls; };
        h.endMusic = [] { ++s_calls; };
        tick_ = tb_Tick.load();
    }
    void TearDown() override
    {
        hud_Hooks.frame = frame_;
        cut_ServiceHooks = services_;
        tb_Tick.store(tick_);
        in_Mouse = {};
        CutTest::TearDown();
    }
    static constexpr int kGuard = 400;
    // Static because the hooks are plain function pointers and their lambdas cannot capture the
    // fixture.
    static inline int s_frames = 0, s_calls = 0;
    static inline uint32_t s_flags = 0;
    static inline std::function<void(int)> s_onFrame;
    int (*frame_)(const void*, uint32_t) = nullptr;
    CutServiceHooks services_{};
    uint32_t tick_ = 0;
};

// Adds 1000 so that its result cannot be mistaken for the plain results 0 and 1: argument 5 gives
// 1005.
int skip(int32_t argument)
{
    return argument + 1000;
}

// Compares each service with its fixed silent result and then checks that no frame was drawn, no
// sound hook called and no global state left behind.
TEST_F(CutServicesRun, ASilentMachineGetsTheNeutralResultsWithoutAFrame)
{
    cut_Silent = true;
    const struct {
        const char* what;
        // Pointers and numbers are both brought to intptr_t, so one table can hold services with
        // different result types.
        std::function<intptr_t()> call;
        intptr_t silent;
    } cases[] = {
        {"cut_RunScript", [] { return intptr_t(cut_RunScript("cut.esc")); }, -1},
        {"cut_RunScriptArgs", [] { return intptr_t(cut_RunScriptArgs("cut.esc", "1 zwei")); }, -1},
        {"cut_WaitScriptSkippable", [] { return intptr_t(cut_WaitScriptSkippable(1, skip, 1)); }, 0},
        {"cut_NewCharacter", [] { return reinterpret_cast<intptr_t>(cut_NewCharacter("Mann", nullptr)); }, 0},
        {"cut_DeleteCharacter", [] { return intptr_t(cut_DeleteCharacter(nullptr)); }, 1},
        {"cut_LoadVoiceBank", [] { return reinterpret_cast<intptr_t>(cut_LoadVoiceBank("cut", 0)); }, 0},
        {"cut_UnloadSampleBank",
         [] { return intptr_t(cut_UnloadSampleBank(reinterpret_cast<SbBank*>(&s_calls))); }, 0},
        {"cut_PlayVoice", [] { return intptr_t(cut_PlayVoice(-7, nullptr, "gruss", 0)); }, 0},
        {"cut_PlayVoiceQueued", [] { return intptr_t(cut_PlayVoiceQueued(-7, nullptr, "gruss", 0, 5)); }, 0},
        {"cut_WaitBeats", [] { return intptr_t(cut_WaitBeats(5)); }, 0},
        {"cut_WaitSkippable", [] { return intptr_t(cut_WaitSkippable(1400, skip, 1)); }, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.silent) << c.what;
    // The services without a result leave no trace either.
    cut_WaitScript(1);
    cut_WaitScriptNoDraw(1);
    cut_StopScript(1);
    cut_LoadScene("Gericht.ed3");
    cut_UnloadScene();
    cut_FadeOut();
    cut_ReturnToLocation(nullptr, 253);
    cut_PlayMusic("cd1\\Flucht.mp3");
    cut_EndMusic();
    cut_SetSky("Sky_Mittel_02");
    cut_StartRain(400);
    cut_Wait(1400);
    EXPECT_EQ(s_frames, 0);
    EXPECT_EQ(s_calls, 0);
    EXPECT_EQ(cut_SceneDepth, 0);
    EXPECT_EQ(cut_Sky, nullptr);
    EXPECT_EQ(cut_Fade, 0);
    EXPECT_EQ(cut_RainEffect, nullptr);

    // Presented, the same calls reach the game's sound.
    cut_Silent = false;
    EXPECT_NE(cut_LoadVoiceBank("cut", 0), nullptr);
    // The bank load was call 1, so the voice is call 2 and the queued voice call 3. The music call
    // makes it four in the end.
    EXPECT_EQ(cut_PlayVoice(-7, nullptr, "gruss", 0), 102u);
    EXPECT_EQ(cut_PlayVoiceQueued(-7, nullptr, "gruss", 0, 5), 103u);
    cut_PlayMusic(nullptr);
    EXPECT_EQ(s_calls, 4);
}

TEST_F(CutServicesRun, WaitsEndOnTheirBeatTickOrClickAndRaiseTheLabels)
{
    Spieler fighter{};
    fighter.endLeben = 100.0f;
    auto* const was = kampf_LabelScreenRect;
    // A fixed place for any fighter, since this test has no scene that could supply one.
    kampf_LabelScreenRect = [](const Spieler*, int32_t r[4]) {
        r[0] = r[1] = 10;
        r[2] = r[3] = 50;
        return true;
    };
    kampf_ResetSchadensZahlen();
    kampf_AddSchadensZahl(&fighter, 30, KAMPF_LABEL_ATTACKER);
    cut_WaitFlags = CUT_FLAGS;

    EXPECT_EQ(cut_WaitBeats(3), 0);
    EXPECT_EQ(s_frames, 3);
    EXPECT_EQ(s_flags, CUT_FLAGS | CUT_WAIT_BITS);
    // Starts at 64 and loses half a unit in each frame: 62.5 after three. A second call in the
    // same frame would give 61.
    EXPECT_EQ(kampf_SchadensZahlen[0].rise, 64.0f - 3 * 0.5f) << "raised once a frame";

    s_frames = 0;
    // A tick counts as 14 time units, so 140 needs 10 frames here and the 280 used below needs 20.
    cut_Wait(140);      // 10 ticks
    EXPECT_EQ(s_frames, 10);

    struct {
        const char* what;
        int clickAt;
        CutSkipFn skip;
        int result;
    } cases[] = {
        {"a click with a skip function", 3, skip, 1005},
        {"a click without", 2, nullptr, 1},
        {"the time ran out", 0, skip, 0},
    };
    for (const auto& c : cases) {
        s_frames = 0;
        // Frames are counted from 1, so clickAt 0 never matches and the wait runs to its end. The
        // reference to c stays good because each round sets a new callback and the last one is
        // removed after the loop.
        s_onFrame = [&c](int n) {
            if (n == c.clickAt)
                in_Mouse.rclick = 1;
        };
        EXPECT_EQ(cut_WaitSkippable(280, c.skip, 5), c.result) << c.what;
        EXPECT_EQ(s_frames, c.clickAt ? c.clickAt : 20) << c.what;
    }
    s_onFrame = nullptr;
    // The label belongs to the local fighter, so it is cleared before that object goes out of
    // scope.
    kampf_ResetSchadensZahlen();
    kampf_LabelScreenRect = was;
    cut_WaitFlags = CUT_FLAGS_OUTSIDE;
}

// Covers two ways a wait could hang: no frame step to move the clock, and a frame step that
// reports the end of the loop. Both must end it long before its time.
TEST_F(CutServicesRun, AWaitWithoutAFrameStepOrOnAnEndedLoopEndsAtOnce)
{
    s_onFrame = [](int) {};
    hud_Hooks.frame = nullptr;
    EXPECT_EQ(cut_WaitBeats(1000), 0);
    cut_Wait(100000);
    EXPECT_EQ(cut_WaitSkippable(100000, skip, 1), 0);
    // Moves neither tick nor beat, so only its result 0 can end the wait, and that after a single
    // frame.
    hud_Hooks.frame = [](const void*, uint32_t) { return ++s_frames, 0; };
    EXPECT_EQ(cut_WaitBeats(1000), 0);
    EXPECT_EQ(s_frames, 1);
}

}  // namespace
