// The sabotage's blast in the town, through the program's install and the frame drawn
// headless through GL: the sample "Explosion" at the building, smoke, earth clods and
// the explosion rise at the house (sabotage_blast.bmp), and the fire it starts is
// requested for the building.
#include <gtest/gtest.h>

#include <cstring>

#include "app/spine_install.h"
#include "base/vfs.h"
#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/types/ht_covert.h"
#include "events/types/ht_fire.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "tests/townview/picture_stage.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_textures.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Runs a sabotage event from just before its blast and checks the results: one counted blast,
// particle systems in the scene, one fire event for the house and a visible change in the picture.
// The stage's cube stands for the house, tied to it by a node handle. SetUp opens the stage first,
// then the town, the program's hooks, the demo files and a fresh event pool; model_ is set last
// and tells the test and TearDown that all of it is there.
class SabotagePicture : public TownPictureStage {
protected:
    void SetUp() override
    {
        openStage(-20);
        // A skip or fatal failure inside openStage returns only from openStage, so it has to be
        // asked for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 91));
        main_InstallAll();
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        he_Exit();
        ASSERT_EQ(he_Init(), 0);
        AktSpieler = town.spieler;
        model_ = true;
    }
    void TearDown() override
    {
        if (model_) {
            he_Exit();
            // The handle refers to the stage's cube, so it is cleared before the town and the
            // stage close.
            if (town.wohnsitz)
                town.wohnsitz->hNode = 0;
            vfs_exit(0);
            gm_Exit();
        }
        closeStage();
    }
    // Counts the pixels that differ within the area both pictures share.
    static int differing(const PicImage& a, const PicImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height && y < b.height; ++y)
            for (int x = 0; x < a.width && x < b.width; ++x)
                n += a.at(x, y) != b.at(x, y);
        return n;
    }
    static constexpr uint32_t kDraw = 0x40 | 0x80;
    TinyTown town;
    bool model_ = false;
};

TEST_F(SabotagePicture, TheBlastAtTheHouse)
{
    if (!model_)
        return;
    GebaeudeInst* house = town.wohnsitz;
    ASSERT_NE(house, nullptr);
    ASSERT_NE(+d3_CharacterNodeHooks.handleOf, nullptr);
    // Gives the blast a place in the scene: the effects rise where the cube stands.
    house->hNode = d3_CharacterNodeHooks.handleOf(cube);
    // The saboteur has done his work: the event stands at the blast.
    HeRequest r = he_NewRequest(HE_SABOTAGE, SpielerTab[town.spieler].id, -1, HE_F_LOCAL, Jetzt);
    // The request's data is addressed in bytes, so word HSB_TARGET starts at four times its index.
    std::memcpy(r.data + 4 * HSB_TARGET, &house->id, 4);
    HeEvent* e = he_Create(&r);
    ASSERT_TRUE(e && e->type == HE_SABOTAGE);
    he_SetDataWord(e, HSB_CMD, -1);
    e->state = 5;

    // Taken before the event runs, as the picture to compare with.
    const PicImage empty = frame(kDraw);
    ASSERT_EQ(d3_Work.firstSystem, nullptr) << "nothing burns before";
    he_CallRun(e);
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    EXPECT_EQ(e->data[HSB_BLASTS_BYTE], 1) << "one blast";
    EXPECT_NE(d3_Work.firstSystem, nullptr) << "smoke, clods and explosion";
    int fires = 0;
    // Pool slots can be empty. A fire counts only when its data word 0 names this house.
    for (int s = 0; s < HE_POOL; ++s)
        if (const HeEvent* f = he_Slot(s); f && f->type == HE_EVT_BRAND && he_DataWord(f, 0) == house->id)
            ++fires;
    EXPECT_EQ(fires, 1) << "the blast starts a fire at the house";
    PicImage blast;
    // Eight frames of 6 ticks each let the effects grow for 48 ticks; only the last is saved and
    // compared.
    for (int f = 0; f < 8; ++f) {
        tb_Tick.store(tb_Tick.load() + 6);
        blast = frame(kDraw, f == 7 ? "sabotage_blast.bmp" : nullptr);
    }
    // A back buffer that could not be read gives an empty picture, which would otherwise count as
    // no difference.
    ASSERT_FALSE(blast.rgb.empty());
    EXPECT_GT(differing(empty, blast), 300) << "the blast shows at the house";
}

}  // namespace
