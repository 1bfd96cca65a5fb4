// The graphics screen's confirmed values reach the running engine through the
// program's install: texture reduction, shadow textures and the floor detail.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/options.h"
#include "app/options_screens.h"
#include "app/spine_install.h"
#include "base/input.h"
#include "tests/options_menus/options_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_shadows.h"

namespace {

using WiringOptions = OptionsEnv;

}  // namespace

// Drives the graphics form through a table of slider settings and compares the engine's globals
// with the values expected for each. The install runs first, because the confirmed settings reach
// the engine through it. The callback moves the sliders on the first frame that shows the form and
// clicks confirm on the second. The expectations are read once opt_GfxMenu() has returned.
TEST_F(WiringOptions, TheGraphicsScreenSetsTheEngineOptions)
{
    main_InstallAll();
    ASSERT_TRUE(open({}));
    // With a limit of 0 every shadow size in the table would be 0, and shadows on could not be
    // told from shadows off.
    ASSERT_GT(d3s_MaxSize, 0);
    struct Case {
        int textureScale, shadowDetail, mipmapping;
        int reduction, shadowSize, shadowLevel;
    } cases[] = {
        {2, 2, 1, 0, std::min(64, d3s_MaxSize), 0x04},
        {0, 0, 0, 2, 0, 0},
        {1, 1, 1, 1, std::min(32, d3s_MaxSize), 0x04},
    };
    // Each later pass expects other engine values than the one before, so a setting left over from
    // the last pass fails.
    for (const Case& c : cases) {
        int frames = 0;
        drive([&](int) {
            // Frames on which the form is not found are not counted.
            const int32_t gfx = opte_Form("menu\\options_gfx");
            if (!gfx)
                return;
            if (++frames == 1) {
                opte_Slide(gfx, 2, c.textureScale);
                opte_Slide(gfx, 4, c.mipmapping);
                opte_Slide(gfx, 6, c.shadowDetail);
                return;
            }
            opte_Click(gfx, 3, 0);  // confirm
        });
        opt_GfxMenu();
        const int texture = c.textureScale;
        EXPECT_EQ(frames, 2) << "texture scale " << texture;
        EXPECT_EQ(opt_Settings.texture_scale, c.textureScale);
        // The reduction runs against the slider: scale 2 gives 0, scale 0 gives 2.
        EXPECT_EQ(d3_TextureReduction, c.reduction) << "texture scale " << texture;
        EXPECT_EQ(d3s_BaseSize, c.shadowSize) << "shadow detail " << c.shadowDetail;
        // The mask keeps bits 2 to 4. Details 1 and 2 both give 0x04, so only the shadow size
        // tells them apart.
        EXPECT_EQ(d3d_RenderFlags.flags & 0x1c, c.shadowLevel) << "shadow detail " << c.shadowDetail;
        EXPECT_EQ(d3fl_DetailOption, c.mipmapping) << "floor mipmapping " << c.mipmapping;
    }
}
