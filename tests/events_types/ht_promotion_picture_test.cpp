// A promotion drawn headless through GL: a journeyman stands in his workshop as a red
// body (his grade's model); the promotion event runs to its end on the real characters
// and the picture shows the same place in the new grade's model (blue), the old body
// gone. Saved as promotion.bmp.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/display.h"
#include "events/core/he_pool.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_workday.h"
#include "tests/characters/char_fixture.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"

namespace {

// The event suites' town, set up and torn down by the picture's fixture.
class PromotionTown : public HtEnv {
public:
    using HtEnv::SetUp;
    using HtEnv::TearDown;
    // The test base class leaves TestBody pure virtual; the empty body lets the town be created as
    // a plain member of another fixture.
    void TestBody() override {}
};

// The hook lambdas below capture nothing, so what they record has to live at file scope; SetUp
// empties it for each test.
std::vector<std::array<int32_t, 5>> s_effects;
std::string s_effectFile;

// Joins two fixtures: it derives from the character engine's and holds the town's as a member, so
// it has to call the town's SetUp and TearDown itself, in the right order.
class PromotionPicture : public CharTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
    void SetUp() override
    {
        // The command layer opened before the engine's allocator starts; the town
        // after the engine, without figures (its carts need none here).
        cmt_Open();
        CharTest::SetUp();
        // A failed ASSERT inside the called SetUp only returns from that function, so the failure
        // must be asked for here before going on.
        if (HasFatalFailure())
            return;
        // The figure hooks are emptied only while the town is built, then put back, since the test
        // needs them to create the journeyman.
        const ChModelHooks figures = ch_ModelHooks;
        ch_ModelHooks = ChModelHooks{};
        env.SetUp();
        ch_ModelHooks = figures;
        if (HasFatalFailure())
            return;
        scripts_ = evt_EventHooks;
        s_effects.clear();
        s_effectFile.clear();
        // Stands in for the script loader: it notes the file name and returns 1 as the handle.
        evt_EventHooks.load = [](const char* file, const char*) {
            s_effectFile = file;
            return int32_t(1);
        };
        evt_EventHooks.run = [](int32_t, const int32_t* args, int count) {
            // Holds the first five arguments; with fewer the rest stay 0, and further ones are
            // dropped.
            std::array<int32_t, 5> a{};
            for (int i = 0; i < count && i < 5; ++i)
                a[size_t(i)] = args[i];
            s_effects.push_back(a);
            return 1;
        };
    }
    void TearDown() override
    {
        // Undone in reverse order: the script hooks, then the town, then the engine under it.
        evt_EventHooks = scripts_;
        env.TearDown();
        CharTest::TearDown();
    }
    // The model a person's figure is made of in a grade.
    static std::string modelOf(Spieler& s, int grade)
    {
        // The choice is made by index from the person's record, so the grade is set there for the
        // call and put back at once. The person must therefore be the table's own entry, not a
        // copy.
        const uint8_t was = s.dienerArt;
        s.dienerArt = uint8_t(grade);
        const SpielerModel* m = gm_ChooseSpielerModel(s.index);
        s.dienerArt = was;
        return m ? m->name : "";
    }
    PicImage draw(bool keep)
    {
        // The scene is rendered first, as the back buffer is read straight afterwards. If the
        // buffer can't be had, an untouched image is returned, which the caller detects by its
        // width.
        d3_Render();
        D8Surface* bb = nullptr;
        PicImage im;
        if (d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
            return im;
        im = pic_Read(bb);
        if (keep) {
            EXPECT_TRUE(pic_Save(bb, "promotion.bmp"));
        }
        bb->Release();
        return im;
    }
    int count(const PicImage& im, bool (*family)(uint32_t))
    {
        int n = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                n += family(im.at(x, y));
        return n;
    }
    PromotionTown env;
    EvtEventHooks scripts_{};
};

TEST_F(PromotionPicture, TheJourneymanStandsInTheNewGradesModelWhereHeStood)
{
    // The ambient colour is global, so it is saved here and restored at the end.
    const float saved[3] = {d3d_AmbientColor[0], d3d_AmbientColor[1], d3d_AmbientColor[2]};
    for (float& a : d3d_AmbientColor)
        a = 255.0f;
    d3_SelectUniverse(1, 1);
    Spieler& m = SpielerTab[env.town.meister];
    m.hArbeit = gm_HandleOfGebaeude(env.town.schmiede);
    m.beruf = 0;
    m.modell[0] = 0;
    m.dienerArt = 3;
    const std::string before = modelOf(m, 3), after = modelOf(m, 2);
    ASSERT_FALSE(before.empty());
    // The meshes are registered under the model names, so with equal names the two colours could
    // not tell the grades apart.
    ASSERT_NE(before, after) << "the grades have models of their own";
    D3TextureEntry* floorTex = frame_Texture("*floor", 0xff808080u, 0xff);
    D3TextureEntry* oldTex = frame_Texture("*journeyman", 0xffd02020u, 0xff);
    D3TextureEntry* newTex = frame_Texture("*master", 0xff2030e0u, 0xff);
    const FrameBox floorBox = {{-300, -10, -300}, {300, 0, 300}, 0};
    frame_BoxMesh("boden", &floorBox, 1, &floorTex, 1);
    const char* floorLevels[] = {"boden"};
    frame_Mesh("floor", floorLevels, 1, {0, 0, 0});
    // Both grades share one box and differ only in texture, so the screen rectangles before and
    // after can be compared exactly and the colour alone shows the model.
    const FrameBox body = {{-10, 0, -5}, {10, 60, 5}, 0};
    frame_BoxMesh(before.c_str(), &body, 1, &oldTex, 1);
    frame_BoxMesh(after.c_str(), &body, 1, &newTex, 1);
    placeCamera({0, 40, -160});

    // The floor's top is at height 0, where the body's box begins. The same -30, 0, 0 must come
    // back later as the effect's position.
    const float at[3] = {-30.0f, 0.0f, 0.0f};
    ASSERT_NE(gm_CreateChrFigur(&m, 1, at, nullptr, 0, nullptr), 0u);
    ch_ModelHooks.setInside(m.hFigur, env.town.schmiede->id, -1);
    ChCharacter* c = ch_FromHandle(m.hFigur);
    ASSERT_TRUE(c && c->body);
    ch_Update();
    const PicImage was = draw(false);
    int32_t r0[4];
    ASSERT_EQ(d3_ObjectToScreen(c->body, r0), 1);
    // The centre of the body's screen rectangle; the same pixel is looked at again after the
    // promotion.
    const int x0 = (r0[0] + r0[2]) / 2, y0 = (r0[1] + r0[3]) / 2;
    EXPECT_TRUE(char_Reddish(was.at(x0, y0))) << "the journeyman before: " << std::hex << was.at(x0, y0);

    HeRequest r = PromotionTown::req(HE_BEFOERDERN, env.rivale, HE_F_NETWORK, env.town.schmiede->id);
    std::memcpy(r.data, &m.id, 4);
    ASSERT_NE(env.make(r), nullptr);
    // Advances the clock one second a turn and runs what is due, for at most 600 seconds, so an
    // event that never ends fails the check below instead of hanging the test.
    for (int i = 0; i < 600 && env.count(HE_BEFOERDERN) > 0; ++i) {
        ht_AddSeconds(&Jetzt, 1);
        he_RunDue();
        env.step();
    }
    ASSERT_EQ(env.count(HE_BEFOERDERN), 0) << "the promotion ends";
    EXPECT_EQ(+m.dienerArt, 2) << "promoted one grade";
    // Fetched again through the person's handle, because the figure has been rebuilt and the
    // earlier pointer may no longer hold.
    ChCharacter* now = ch_FromHandle(m.hFigur);
    ASSERT_TRUE(now && now->body);
    EXPECT_EQ(std::string(now->typeName), after) << "the figure is rebuilt in the new grade's model";
    int figures = 0;
    for (int i = 0; i < CH_MAX_CHARACTERS; ++i)
        figures += ch_Get(i) != nullptr;
    EXPECT_EQ(figures, 1) << "the old figure is gone";
    EXPECT_EQ(ch_ModelHooks.building(m.hFigur), int32_t(env.town.schmiede->id)) << "inside the workshop";
    EXPECT_EQ(s_effectFile, "Effekte/befoerdern.esc");
    ASSERT_EQ(s_effects.size(), 1u);
    EXPECT_EQ(s_effects[0], (std::array<int32_t, 5>{-30, 0, 0, 40, 180})) << "the effect at the figure";

    ch_Update();
    const PicImage is = draw(true);
    // Checked before any pixel is read, since a failed read returns an image without the expected
    // size.
    ASSERT_EQ(is.width, width()) << "the back buffer read";
    int32_t r1[4];
    ASSERT_EQ(d3_ObjectToScreen(now->body, r1), 1);
    EXPECT_EQ((std::array<int32_t, 4>{r1[0], r1[1], r1[2], r1[3]}),
              (std::array<int32_t, 4>{r0[0], r0[1], r0[2], r0[3]}))
        << "the new body stands where the old one stood";
    EXPECT_TRUE(char_Bluish(is.at(x0, y0))) << "the new grade's model: " << std::hex << is.at(x0, y0);
    // Looks over the whole picture, so an old body left anywhere in view would show, not just one
    // at the centre pixel.
    EXPECT_EQ(count(is, char_Reddish), 0) << "nothing of the old body";
    EXPECT_GT(count(is, char_Bluish), 100);
    for (int i = 0; i < 3; i++)
        d3d_AmbientColor[i] = saved[i];
}

}  // namespace
