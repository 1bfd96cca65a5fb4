/*
 * Puts the frame step's global state into a known start before each spine test, clears it
 * afterwards and records what the frames do. SetUp resets the command layer, loop stack, clock,
 * weather and input and then installs two hooks: one appends each reported step to a list, the
 * other counts message boxes and gives their default answer. Tests look into the list with count
 * or empty it with takeSteps. List and counter are static because the hooks are plain functions
 * without a fixture object.
 */
#include "tests/spine/spine_fixture.h"

#include "app/options.h"
#include "app/spine_pending.h"
#include "app/spine_waits.h"
#include "app/spine_weather.h"
#include "base/input.h"
#include "base/timebase.h"
#include "hud/hud_frame.h"
#include "platform/msgbox.h"
#include "tests/support/command_layer.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "town/sv_weather.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

std::vector<std::pair<int, std::string>> SpineTest::s_steps;
int SpineTest::s_boxes = 0;

namespace {

// Only the addresses matter: each element is one loop identity, and the contents are not read.
char s_ids[256];

void record(int step, const char* detail)
{
    SpineTest::s_steps.emplace_back(step, detail ? detail : "");
}

int box(const char*, const char*, unsigned style)
{
    ++SpineTest::s_boxes;
    return box_DefaultAnswer(style);
}

}  // namespace

MasterLoopId spt_Loop(int i)
{
    return &s_ids[i];
}

void SpineTest::SetUp()
{
    cmt_Open();
    main_InstallCommandHooks();
    main_ResetFrameState();
    main_Spine = SpineState{};
    main_Spine.roundNumber = 1;
    const GameTime start = {0, 8, 0, 0};
    Jetzt = start;
    main_SetLocalClock(&start);
    main_SetSyncClock(nullptr);
    opt_Settings.speed = 0;
    tb_Tick.store(100);
    AktSpieler = GM_NO_SPIELER;
    sv_Frame = SvFrameState{0, 0, {-1, -1}, 0, 0};
    sv_ClearLocation();
    sv_SetStatusText("");
    sv_WeatherPlan = SvWeatherPlan{};
    // -1 matches no hour, so the first weather step is due in whatever hour a test begins.
    sv_WeatherPlan.lastStepHour = -1;
    sv_Sky = SvSky{};
    hud_Panel = HudPanelState{0, 1, 0, 0, HUD_BUTTON_NONE};
    main_AppActive = 1;
    main_Render3D = 0;      // the picture suite alone draws
    main_ResetWeatherFrame();
    in_Key = 0;
    // Lists are cleared and hooks set last, so nothing that SetUp itself causes is counted.
    s_steps.clear();
    s_boxes = 0;
    main_StepHook = record;
    box_SetHook(box);
}

void SpineTest::TearDown()
{
    main_StepHook = nullptr;
    box_SetHook(nullptr);
    tb_CloseFunction(main_ClockTick);
    tb_Tick.store(0);
    main_ResetFrameState();
    main_Spine = SpineState{};
    Jetzt = GameTime{};
}

std::string SpineTest::takeSteps()
{
    std::string out;
    for (const auto& [step, detail] : s_steps) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(step);
        if (!detail.empty())
            out += ':' + detail;
    }
    s_steps.clear();
    return out;
}

// A null detail counts the step whatever its detail.
int SpineTest::count(int step, const char* detail)
{
    int n = 0;
    for (const auto& [s, d] : s_steps)
        n += (s == step && (!detail || d == detail)) ? 1 : 0;
    return n;
}

void SpineTest::at(int hour, int minute, int second, GameTime* out)
{
    *out = GameTime{0, uint16_t(hour), minute, second};
}
