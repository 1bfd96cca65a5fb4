// The locations bound to the engine when the game opens: the season's layers and the
// floor detail on a real floor, the options read, and the end-of-load step added once
// after what was bound before.
#include <cstring>

#include "app/options.h"
#include "app/townlife_locations.h"
#include "world/hooks/he_town_hooks.h"
#include "tests/d3floor/floor_fixture.h"
#include "town/init_location.h"
#include "town/init_location_hooks.h"
#include "units/d3/d3_engine.h"
#include "world/cm_hooks.h"
#include "world/gm_time.h"
#include "world/save/ls_hooks.h"

namespace {

// Kept at file scope because the lambda bound as the earlier load step has no captures.
int s_earlier;

class LocationBinding : public FloorTest {
protected:
    void SetUp() override
    {
        FloorTest::SetUp();
        // Only SAND gets a snow version, in both sizes. WIESE has none on purpose, to show what
        // happens to a layer without a winter texture.
        ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/SAND_SNOW.BMP", 8, 250, 250, 250));
        ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/SAND_SNOW_high.BMP", 8, 250, 250, 250));
        // The season's lookup asks for the plain names (ts_MakePath).
        ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/SAND.BMP", 8, 200, 50, 40));
        // Mounted again after the textures are written, so that the lookups can find them.
        remount();
        // The options are global and the floor test changes them, so they are kept here and put
        // back in TearDown.
        saved = opt_Settings;
        std::memset(&Jetzt, 0, sizeof Jetzt);
    }
    void TearDown() override
    {
        // The engine lets go of the floor before it is freed, otherwise it would hold a dangling
        // pointer.
        d3_Work.floor = nullptr;
        if (floor)
            d3fl_Free(floor);
        opt_Settings = saved;
        // main_OpenLocations fills these global hooks. They are emptied so that later suites do
        // not call into the locations by accident.
        town_LocHooks = TownLocHooks{};
        he_TownHooks = HeTownHooks{};
        cm_Hook.showBuildingDetails = nullptr;
        ls_Hooks.afterLoad = nullptr;
        std::memset(&Jetzt, 0, sizeof Jetzt);
        FloorTest::TearDown();
    }
    D3Floor* floor = nullptr;
    OptionSettings saved;
};

TEST_F(LocationBinding, SeasonLayersAndFloorDetailOnTheEngineFloor)
{
    floor = embedded(flw_Terrain(128), {"SAND", "WIESE"});
    ASSERT_NE(floor, nullptr);
    // The season and detail steps work on the engine's current floor, so it has to be in place
    // before they are called.
    d3_Work.floor = floor;
    ASSERT_EQ(d3_CurrentUniverse, 0);
    main_OpenLocations();
    EXPECT_NE(cm_Hook.showBuildingDetails, nullptr);
    EXPECT_NE(he_TownHooks.messageBox, nullptr);

    Jetzt.tag = 3;      // winter
    init_ApplySeasonTextures();
    EXPECT_STREQ(floor->layerNames[0], "SAND_SNOW");
    EXPECT_STREQ(floor->layerNames[1], "WIESE") << "no snow texture: the base stays";
    // Going back to summer shows that the base name can still be found after the layer was renamed
    // to its snow version.
    Jetzt.tag = 5;      // summer
    init_ApplySeasonTextures();
    EXPECT_STREQ(floor->layerNames[0], "SAND");

    opt_Settings.floor_lod = 0;
    // One bit of the detail code is set beforehand. The code fills the three bits of mask 0x1c, so
    // the result 0x10 proves that the old value is replaced and not merged.
    floor->flags = uint8_t(floor->flags | 0x04);
    init_UpdateLocation(0);
    EXPECT_EQ(floor->flags & 0x1c, 0x10) << "floor_lod 0 gives code 4";
    EXPECT_EQ(floor->detailLevel & 0x0f, 2);
    EXPECT_EQ(init_FloorDetailMode(), 4);
    opt_Settings.floor_lod = 2;
    init_UpdateLocation(0);
    // 0x04 within the mask is code 1, so the largest option value here gives the smaller code, and
    // the low half of detailLevel falls from 2 to 0.
    EXPECT_EQ(floor->flags & 0x1c, 0x04);
    EXPECT_EQ(floor->detailLevel & 0x0f, 0);
}

TEST_F(LocationBinding, TheTownCameraTakesTheSavedPositionAndTurn)
{
    // All three angles start different from each other and from the new turn, so a value written
    // to the wrong axis would show.
    placeCamera({1.0f, 2.0f, 3.0f}, {0.4f, 0.5f, 0.6f});
    ASSERT_NE(d3_ActiveCamera, nullptr);
    main_OpenLocations();
    ASSERT_NE(town_LocHooks.setCameraView, nullptr);
    const float pos[3] = {100.0f, 450.0f, -20.0f};
    town_LocHooks.setCameraView(pos, 2.5f);
    EXPECT_FLOAT_EQ(d3_ActiveCamera->position.x, 100.0f);
    EXPECT_FLOAT_EQ(d3_ActiveCamera->position.y, 450.0f);
    EXPECT_FLOAT_EQ(d3_ActiveCamera->position.z, -20.0f);
    EXPECT_FLOAT_EQ(d3_ActiveCamera->rotation.x, 0.4f) << "the other angles stay";
    EXPECT_FLOAT_EQ(d3_ActiveCamera->rotation.y, 2.5f);
    EXPECT_FLOAT_EQ(d3_ActiveCamera->rotation.z, 0.6f);
}

TEST_F(LocationBinding, TheEndOfALoadChainsOnceAfterWhatWasBound)
{
    s_earlier = 0;
    ls_Hooks.afterLoad = [] { ++s_earlier; };
    main_OpenLocations();
    // The second call finds its own step already bound and has to leave the chain as it is.
    main_OpenLocations();
    ASSERT_NE(ls_Hooks.afterLoad, nullptr);
    ls_Hooks.afterLoad();
    EXPECT_EQ(s_earlier, 1) << "the earlier step runs once, not wrapped twice";
}

}  // namespace
