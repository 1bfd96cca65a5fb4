// A cannon ball over the town and its impact, through the program's install and the
// frame drawn headless through GL: the ball "kugel" flies over a house, lands in it,
// smoke and explosion rise where it came down (cannon_shot.bmp) and the house counts
// as hit directly.
#include <gtest/gtest.h>

#include <cstring>

#include "app/spine_cannons.h"
#include "app/spine_install.h"
#include "base/vfs.h"
#include "cutscenes/phy_ballistics.h"
#include "platform/bytes.h"
#include "politics/cannons/kan_cannons.h"
#include "tests/support/tiny_town.h"
#include "tests/townview/picture_stage.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "world/cm_building.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Fires one cannon ball through the command layer, steps the flight by hand and compares drawn
// frames with a frame taken before it. SetUp opens the stage, builds the town, installs the
// program's hooks, mounts the demo data and lays flat ground under the scene. The test ties a
// house to the stage's cube, so that the model's hit test and the picture concern the same box.
// The cannon record tells whether the ball still flies, main_CannonBall gives its scene object,
// and kan_Daten holds the hit.
class CannonPicture : public TownPictureStage {
protected:
    void SetUp() override
    {
        openStage(-20);
        // A skip or fatal failure inside openStage returns from that function only, so SetUp has
        // to look for it. model_ then stays false, and TearDown does no more than close the stage.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 91));
        main_InstallAll();
        // Closed first, so the demo data replaces whatever was mounted before.
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        AktSpieler = town.spieler;
        // Flat ground 100 below the house's middle: a ball lands about the house's middle.
        heights_.assign(size_t(kCells * kCells), 0);
        // 16 cells of 200 span 3200: x from -1600 to 1600 and z from -400 to 2800, well around the
        // flight path.
        map_.size = kCells;
        map_.stepX = map_.stepZ = 200.0f;
        map_.originX = -1600.0f;
        map_.originZ = -400.0f;
        map_.originY = -122.0f;
        map_.heightStep = 4.0f;
        // The map borrows the vector's storage, so heights_ must not be resized while the map is
        // in use.
        map_.heights = heights_.data();
        d3_Universes[0].superMap = &map_;
        kan_Init();
        // Set last: true only when everything above is in place.
        model_ = true;
    }
    void TearDown() override
    {
        if (model_) {
            kan_RemoveKugeln();
            kan_Init();
            // map_ is a member of the fixture and dies with it, so the universe must not keep the
            // pointer.
            d3_Universes[0].superMap = nullptr;
            if (town.wohnsitz)
                town.wohnsitz->hNode = 0;
            vfs_exit(0);
            gm_Exit();
        }
        closeStage();
    }
    // Counts differing pixels over the area both pictures share. An empty picture gives 0, so it
    // fails the "greater than" checks.
    static int differing(const PicImage& a, const PicImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height && y < b.height; ++y)
            for (int x = 0; x < a.width && x < b.width; ++x)
                n += a.at(x, y) != b.at(x, y);
        return n;
    }
    static constexpr int kCells = 16;
    static constexpr uint32_t kDraw = 0x40 | 0x80;
    TinyTown town;
    D3SuperMap map_{};
    std::vector<uint8_t> heights_;
    bool model_ = false;
};

TEST_F(CannonPicture, ABallFliesOverTheHouseAndSmokeRisesWhereItLands)
{
    if (!model_)
        return;
    GebaeudeInst* house = town.wohnsitz;
    ASSERT_NE(house, nullptr);
    ASSERT_NE(+d3_CharacterNodeHooks.handleOf, nullptr);
    house->hNode = d3_CharacterNodeHooks.handleOf(cube);
    const int32_t houseId = house->id;
    ASSERT_TRUE(kan_AddGebaeude(houseId));
    KanonenRecord* rec = kan_FindKanone(houseId);
    ASSERT_NE(rec, nullptr);

    // The ball leaves left of the house, rising a little, and comes down on its roof.
    BallisticShot shot;
    // The shot is copied into the command byte by byte, so every byte, padding included, needs a
    // defined value.
    std::memset(&shot, 0, sizeof shot);
    const D3Vector from = {-200.0f, 40.0f, 200.0f}, dir = {1.0f, 0.0f, 0.0f};
    phy_LaunchProjectile(&shot, &from, &dir, 2000.0f, 0.06f, 7874.0f);
    // Wind and velocity are set after the launch call, which would otherwise have the last word on
    // them; the flight is then fixed by these numbers.
    shot.wind = {0.0f, 0.0f, 0.0f};
    shot.velocity = {6.0f, 3.0f, 0.0f};
    cm_Command fire = cmt_Record(CM_KANONE_SCHUSS);
    // The payload has the house id at byte 0, a float at 4 and the shot from 12 on; bytes 8 to 11
    // stay as cmt_Record left them.
    uint8_t* b = cm_Bytes(&fire, 16);
    by_PutI32(b, houseId);
    by_PutF32(b + 4, 0.25f);
    std::memcpy(b + 12, &shot, sizeof shot);
    ASSERT_EQ(cmt_Run(fire), 1) << cmt_TakeLog();
    ASSERT_EQ(+rec->aktiv[0], 1);

    const PicImage empty = frame(kDraw);
    PicImage ball, smoke;
    bool seen = false, over = false;
    int frames = 0;
    // Ends when the ball's slot goes inactive. The limit of 400 turns a ball that never lands into
    // a failed check instead of an endless loop.
    for (; frames < 400 && rec->aktiv[0]; ++frames) {
        // The clock is moved by hand, 2 ticks a frame, so the flight does not depend on the
        // machine's speed.
        tb_Tick.store(tb_Tick.load() + 2);
        kan_Update();
        if (D3SceneObject* o = main_CannonBall(0, 0)) {
            seen = true;
            // The object's own origin taken to world space gives the ball's place.
            D3Vector at{};
            const D3Vector zero{};
            d3_LocalToWorld(o, &zero, &at);
            // Above the house's top (20) and over its span.
            if (!over && at.y > 22.0f && at.x > -40.0f && at.x < 40.0f) {
                // Only the first frame over the house is drawn and saved; later ones leave the
                // picture alone.
                over = true;
                ball = frame(kDraw, "cannon_ball.bmp");
            }
        }
    }
    ASSERT_EQ(+rec->aktiv[0], 0) << "the ball came down after " << frames << " frames";
    EXPECT_TRUE(seen) << "the ball's scene object while it flew";
    EXPECT_EQ(main_CannonBall(0, 0), nullptr) << "gone once it landed";
    ASSERT_TRUE(over) << "the ball passed over the house";
    EXPECT_GT(differing(empty, ball), 20) << "the ball shows";

    const KanTrefferDaten& d = kan_Daten[0];
    EXPECT_EQ(+d.hit[0].gebaeude, houseId);
    EXPECT_EQ(+d.hit[0].art, 1) << "inside the house's box";
    EXPECT_GT(d.hit[0].schaden, 0.0f);
    EXPECT_NE(d3_Work.firstSystem, nullptr) << "smoke and explosion";
    // 8 frames of 6 ticks give the smoke 48 ticks to spread. The last frame is the one saved and
    // compared.
    for (int f = 0; f < 8; ++f) {
        tb_Tick.store(tb_Tick.load() + 6);
        smoke = frame(kDraw, f == 7 ? "cannon_shot.bmp" : nullptr);
    }
    ASSERT_FALSE(smoke.rgb.empty());
    EXPECT_GT(differing(empty, smoke), 300) << "puffs where the ball came down";
}

}  // namespace
