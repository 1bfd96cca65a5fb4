// The scene view's drawing through the frame step, headless through GL on the
// demo data set's fonts: the status line and a contact's label in their boxes
// (status_labels.bmp), and the town's light at noon and at dusk (town_noon.bmp,
// town_dusk.bmp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/spine.h"
#include "base/display.h"
#include "base/input.h"
#include "platform/d3dx.h"
#include "base/timebase.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/townview/picture_stage.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/picture.h"
#include "tools/demodata/dd_generate.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "town/sv_session.h"
#include "town/sv_weather.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "world/gm_time.h"

namespace {

// Index into in_Keys. The label test writes 1 there to hold the key down, and TearDown writes 0,
// so a test that ends early on an ASSERT leaves no key held for the next one.
constexpr uint32_t kKeyLeftControl = 29;

class SceneViewPicture : public TownPictureStage {
protected:
    void SetUp() override
    {
        openStage(-20);
        // A skip or a fatal assertion inside openStage returns only from openStage itself, so
        // SetUp has to ask before it goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        sv_ClearLocation();
        sv_ClearObjectLabels();
        sv_SetStatusText("");
    }
    void TearDown() override
    {
        in_Keys[kKeyLeftControl] = 0;
        sv_SetStatusText("");
        sv_ClearObjectLabels();
        closeStage();
    }
    // Mean of red + green + blue per pixel over the half-open rectangle, so 0 to 765: a pixel
    // 0x102030 counts 16 + 32 + 48 = 96. An empty rectangle gives 0 instead of dividing by zero.
    static int brightness(const PicImage& p, int x0, int y0, int x1, int y1)
    {
        long sum = 0, n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                const uint32_t c = p.at(x, y);
                sum += long((c >> 16) & 255) + long((c >> 8) & 255) + long(c & 255);
            }
        return n ? int(sum / n) : 0;
    }
};

TEST_F(SceneViewPicture, StatusLineAndLabelsInTheirBoxes)
{
    const uint32_t flags = MF_RENDER | MF_GUI_DRAW | MF_LABELS;
    // Taken before any text is set or registered: each pixel that differs from it later counts as
    // ink of the two texts.
    const PicImage plain = frame(flags);
    ASSERT_FALSE(plain.rgb.empty());

    ASSERT_EQ(RegisterStatusText("cube", "Lager", 3), cube);
    // Left, top, width and height, as the test of the label's pixels below reads them.
    int32_t label[4];
    ASSERT_TRUE(sv_LabelBox(cube, label));
    sv_SetStatusText("Willkommen in Lindenfurt");
    in_Keys[kKeyLeftControl] = 1;
    const PicImage texts = frame(flags, "status_labels.bmp");
    ASSERT_FALSE(texts.rgb.empty());

    // The status line: the 600 x 24 box at the screen's centre, its top 575 x (width / 800).
    const int statusLeft = W / 2 - 300, statusTop = sv_StatusTop(0);
    int inStatus = 0, inLabel = 0, outside = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (plain.at(x, y) == texts.at(x, y))
                continue;
            // Both boxes exclude their right and bottom edges. The status box is asked first, so a
            // pixel lying in both would count for the status line.
            const bool status = x >= statusLeft && x < statusLeft + 600 && y >= statusTop && y < statusTop + 24;
            const bool lab = x >= label[0] && x < label[0] + label[2] && y >= label[1] && y < label[1] + label[3];
            if (status)
                ++inStatus;
            else if (lab)
                ++inLabel;
            else if (++outside == 1) {
                // Only the first stray pixel is kept, to tell where to look when the test fails.
                firstX = x;
                firstY = y;
            }
        }
    EXPECT_GT(inStatus, 30) << "the status line's letters";
    EXPECT_GT(inLabel, 10) << "the label's letters over the cube";
    EXPECT_EQ(outside, 0) << "ink outside both boxes, first at " << firstX << "," << firstY;

    // 350 ticks on the line goes; the label stays while Control is held.
    tb_Tick.store(1000 + 350);
    // This picture is dropped: the frame gives the step its chance to clear the expired text, and
    // the one after it is compared with the plain picture.
    frame(flags);
    const PicImage later = frame(flags);
    EXPECT_EQ(sv_GetStatusText()[0], 0);
    int statusLeftOver = 0;
    for (int y = statusTop; y < statusTop + 24 && y < H; ++y)
        for (int x = statusLeft; x < statusLeft + 600; ++x)
            statusLeftOver += plain.at(x, y) != later.at(x, y) ? 1 : 0;
    EXPECT_EQ(statusLeftOver, 0);
}

TEST_F(SceneViewPicture, DuskIsDarkerThanNoon)
{
    d3_Universe->loaded = 1;
    // The weather and the daylight's state are laid down once for both pictures, so the clock is
    // what differs between them.
    sv_WeatherPlan = SvWeatherPlan{};
    sv_WeatherPlan.kind = SV_WEATHER_RAIN;
    sv_Daylight.firstUpdate = 1;
    sv_Daylight.lastSegment = -1;
    sv_Daylight.cameraFlight = 0;
    sv_Daylight.flashStart = sv_Daylight.flashLength = 0;
    Jetzt = GameTime{0, 12, 0, 0};
    sv_SetDaylightTimes(&Jetzt);
    sv_ApplyWeatherLight();
    const uint32_t flags = MF_RENDER | MF_GUI_DRAW | MF_DAYLIGHT;
    const PicImage noon = frame(flags, "town_noon.bmp");
    // Neither the daylight times nor the weather light are set again here: the frame's own
    // daylight step has to follow the clock.
    Jetzt = GameTime{0, 21, 30, 0};
    const PicImage dusk = frame(flags, "town_dusk.bmp");
    ASSERT_FALSE(noon.rgb.empty());
    ASSERT_FALSE(dusk.rgb.empty());
    // The cube's middle, lit by the sun.
    const int a = brightness(noon, W / 2 - 20, H / 2 - 20, W / 2 + 20, H / 2 + 20);
    const int b = brightness(dusk, W / 2 - 20, H / 2 - 20, W / 2 + 20, H / 2 + 20);
    // The margin of 60 is about 20 in each colour channel.
    EXPECT_GT(a, b + 60) << "noon " << a << ", dusk " << b << " (sum of red, green and blue)";
    Jetzt = GameTime{};
}

}  // namespace
