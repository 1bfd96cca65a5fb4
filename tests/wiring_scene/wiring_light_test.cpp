// The light and fog update as the program fills it for the panel redraw: the town's
// lights follow the time of day through the season's key times, the fog takes the
// [Gfx] fog_plane setting, and a frame without the 3D view changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "app/options.h"
#include "app/spine_install.h"
#include "characters/d3_model_bind.h"
#include "hud/hud_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/tiny_town.h"
#include "town/sv_session.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lightphase.h"
#include "units/d3/d3_view.h"
#include "world/gm_proto.h"
#include "world/gm_time.h"

namespace {

class WiringLight : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        D3Settings s = d3set_Windowed(640, 480, 64, 8);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        d3_CreateCameras();
        main_InstallAll();
        // Preset i: ambient red 10 i; every preset's first two fog entries alike.
        for (int i = 0; i < 7; ++i) {
            D3LightPreset& p = d3_Work.presets[i];
            p.ambient[0] = 10.0f * float(i);
            p.fog[0] = {0x404040u, 100.0f, 1000.0f};
            p.fog[1] = {0x808080u, 300.0f, 3000.0f};
        }
        Jetzt = GameTime{0, 0, 0, 0};   // day 0: spring
        sv_SetDaylightTimes(&Jetzt);
        keptFog = opt_Settings.fog_plane;
    }
    void TearDown() override
    {
        opt_Settings.fog_plane = keptFog;
        d3_FogScale = 1.0f;
        d3mb_Remove();
        d3_Exit();
        gm_Exit();
    }
    uint8_t keptFog = 0;
};

TEST_F(WiringLight, TheTownsLightFollowsTheTimeOfDayAndTheFogSetting)
{
    ASSERT_NE(hud_TurnHooks.updateLight, nullptr) << "the panel redraw's light update";
    struct Case {
        int hour, minute;
        float ambient;      // preset i + fraction: red 10 (i + fraction)
    } cases[] = {
        {5, 0, 0.0f},       // before the first key time (06:30): night
        {9, 0, 12.5f},      // 09:00 between 08:30 and 10:30: position 125
        {12, 0, 24.2f},     // 12:00: 200 + 200 x 90 / 420 = 242 (whole numbers)
        {22, 0, 60.0f},     // from 21:30 on: position 600, the last preset
    };
    opt_Settings.fog_plane = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        Jetzt.stunde = uint16_t(c.hour);
        Jetzt.minute = c.minute;
        hud_TurnHooks.updateLight(320);
        EXPECT_NEAR(d3_Work.ambient[0], c.ambient, 1e-4f);
        EXPECT_FLOAT_EQ(d3_FogScale, 0.8f);
        EXPECT_FLOAT_EQ(d3_Work.fogStart, 80.0f) << "the first fog entry, scaled by the setting";
        EXPECT_FLOAT_EQ(d3_Work.fogEnd, 800.0f);
    }
    // A frame without the 3D view leaves light and fog as they are.
    Jetzt.stunde = 5;
    opt_Settings.fog_plane = 0;
    hud_TurnHooks.updateLight(0x100);
    EXPECT_NEAR(d3_Work.ambient[0], 60.0f, 1e-4f);
    EXPECT_FLOAT_EQ(d3_Work.fogEnd, 800.0f);
}

}  // namespace
