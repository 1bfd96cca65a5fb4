// Person looks: model choice, head icons from a generated name list, texture sets of a
// figure on a recording fake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/random.h"
#include "characters/ch_model_hooks.h"
#include "tests/goods/goods_fixture.h"
#include "tests/support/names_writer.h"
#include "tests/support/proto_writer.h"
#include "town/sv_model_hooks.h"
#include "units/d3/d3_model_hooks.h"
#include "world/gm_looks.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"

namespace {

struct Fake {
    int sets = 0, universe = 1, stored = -1, selected = -1;
    int32_t building = -1, location = -1;
    std::vector<std::string> textures;
} g;

class PersonLooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gf_Build(&town));
        folder = pw_TempFolder("names");
        g = Fake{};
        ch_ModelHooks.textureSetCount = [](uint32_t) { return g.sets; };
        ch_ModelHooks.setTextureSet = [](uint32_t, int set) { g.stored = set; };
        ch_ModelHooks.universe = [](uint32_t) { return g.universe; };
        ch_ModelHooks.building = [](uint32_t) { return g.building; };
        ch_ModelHooks.mesh = [](uint32_t) { return 55u; };
        ch_ModelHooks.textureName = [](uint32_t, int n) {
            return n < int(g.textures.size()) ? g.textures[n].c_str() : nullptr;
        };
        d3_ModelHooks.selectTextureSet = [](uint32_t mesh, int set) { g.selected = mesh == 55u ? set : -2; };
        sv_ModelHooks.locationBuilding = [] { return g.location; };
    }
    void TearDown() override
    {
        gm_FreeCharacterNames();
        ch_ModelHooks = ChModelHooks{};
        d3_ModelHooks = D3ModelHooks{};
        sv_ModelHooks = SvModelHooks{};
        gm_Exit();
    }
    Spieler& person(int beruf, int diener, int geschlecht, int alter = 30)
    {
        Spieler& s = SpielerTab[town.meister];
        s.beruf = uint8_t(beruf);
        s.dienerArt = uint8_t(diener);
        s.geschlecht = uint8_t(geschlecht);
        s.alter = uint16_t(alter);
        s.wachstum = 12.0f;
        s.modell[0] = 0;
        s.art = MEISTER_NPC;
        return s;
    }
    void names(const std::vector<std::string>& list, long cut = -1)
    {
        ASSERT_TRUE(nw_WriteNames(folder + "Character_Names.dat", list, cut));
    }
    TinyTown town;
    std::string folder;
};

TEST_F(PersonLooks, ModelChoice)
{
    struct Case {
        int beruf, diener, geschlecht, alter;
        const char* model;
    } cases[] = {
        {19, 0, 1, 30, "Bauerin_FRAU"},  {20, 0, 1, 30, "bauerin_FRAU"},    {19, 0, 0, 30, "bauer_MANN2"},
        {0, 10, 0, 30, "bergmann2_MANN"}, {0, 11, 0, 30, "bergmann3_MANN"}, {0, 0, 0, 5, "junge_JUNGE"},
        {0, 0, 1, 5, "maedchen_MAEDCHEN"}, {99, 0, 0, 30, "arbeiter_MANN"}, {99, 0, 1, 30, "minerin_FRAU"},
        {0, 0, 0, 30, "bergmann3_MANN"},   {0, 0, 1, 30, "buergerin_FRAU"}, {0, 99, 0, 30, "handwerker_MANN"},
        {82, 0, 0, 30, "wissenschaftler_KUTTE2"},
    };
    for (const Case& c : cases) {
        person(c.beruf, c.diener, c.geschlecht, c.alter);
        SpielerModel* m = gm_ChooseSpielerModel(town.meister);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->name, c.model) << "profession " << c.beruf << " servant " << c.diener;
    }
    EXPECT_EQ(gm_FindFaceSet(2, 19), nullptr);
    EXPECT_STREQ(gm_FindFaceSet(1, 31)->name, "holzfaellerin_FRAU");
    // An override with a head icon: the override name and the icon it names.
    Spieler& s = person(19, 0, 0);
    std::snprintf(s.modell, sizeof s.modell, "spion_MEDIUM");
    s.kopfIcon = GM_KOPF_ICON + 4;
    SpielerModel* m = gm_ChooseSpielerModel(town.meister);
    EXPECT_STREQ(m->name, "spion_MEDIUM");
    EXPECT_EQ(m->kopf[3], 4);
    // Kind 17 leaves the shared generator where it was.
    person(0, 0, 0).art = 17;
    rnd_Seed(99);
    int plain = rnd_Int(1000);
    rnd_Seed(99);
    EXPECT_NE(std::string(gm_ChooseSpielerModel(town.meister)->name).find("spion"), std::string::npos);
    EXPECT_EQ(rnd_Int(1000), plain);
}

TEST_F(PersonLooks, HeadIconsFromTheNameList)
{
    names({"default.bmp", "bauer_HEAD0_MANN2_ICON.bmp", "BAUER_HEAD1_ICON.BMP", "figur_kopf_ICON.bmp"});
    ASSERT_EQ(gm_LoadHeadIconNames(folder.c_str()), 4);
    Spieler& s = person(19, 0, 0);
    s.id = 7;
    s.hFigur = 0;
    gm_SetHeadIcon(&s);
    EXPECT_EQ(+s.kopfIcon, GM_KOPF_ICON + 2);    // icons of heads 0 and 1: 7 modulo 2
    s.id = 8;
    gm_SetHeadIcon(&s);
    EXPECT_EQ(+s.kopfIcon, GM_KOPF_ICON + 1);
    EXPECT_EQ(gm_GetHeadIcon("bauer_MANN2"), 1);
    EXPECT_EQ(gm_GetHeadIcon("niemand_MANN"), 0);
    // A model without icons gets the default.
    person(52, 0, 0);
    gm_SetHeadIcon(&SpielerTab[town.meister]);
    EXPECT_EQ(+SpielerTab[town.meister].kopfIcon, GM_KOPF_ICON);

    // With a figure outside the town: the first head texture listed with an icon.
    person(19, 0, 0);
    SpielerTab[town.meister].hFigur = 3;
    g.textures = {"figur_rumpf", "figur_head", "figur_kopf"};
    gm_SetHeadIcon(&SpielerTab[town.meister]);
    EXPECT_EQ(+SpielerTab[town.meister].kopfIcon, GM_KOPF_ICON + 3);
    // In the town universe the icon stays.
    g.universe = 0;
    SpielerTab[town.meister].kopfIcon = 1700;
    gm_SetHeadIcon(&SpielerTab[town.meister]);
    EXPECT_EQ(+SpielerTab[town.meister].kopfIcon, 1700);
    SpielerTab[town.meister].hFigur = 0;
}

TEST_F(PersonLooks, NameListFilesLoadSafely)
{
    std::string longName(200, 'x');
    struct Case {
        std::vector<std::string> list;
        long cut;
        int count;
    } cases[] = {
        {{}, -1, 0},                          // empty file
        {{"a.bmp", "b.bmp"}, 128 + 50, 1},    // cut inside the second record
        {{longName, "c.bmp"}, -1, 2},         // a record without a terminator
    };
    for (const Case& c : cases) {
        names(c.list, c.cut);
        EXPECT_EQ(gm_LoadHeadIconNames(folder.c_str()), c.count);
    }
    EXPECT_EQ(std::string(gm_HeadIconName(0)), std::string(47, 'x'));
    EXPECT_STREQ(gm_HeadIconName(1), "c.bmp");
    EXPECT_EQ(gm_HeadIconName(2), nullptr);
    EXPECT_EQ(gm_LoadHeadIconNames((folder + "missing/").c_str()), 0);
}

TEST_F(PersonLooks, TextureSetOfTheFigure)
{
    Spieler& s = SpielerTab[town.meister];
    s.id = 13;
    s.hFigur = 3;
    struct Case {
        int sets, universe;
        int32_t building, location;
        int stored, selected;
    } cases[] = {
        {0, 1, -1, -1, 0, -1},      // no texture sets: set 0
        {3, 1, -1, -1, 1, -1},      // 13 modulo 3
        {6, 1, -1, -1, 1, -1},      // 13 AND 3
        {4, 1, 20, 20, 1, 1},       // at the current location: applied at once
        {4, 0, 20, 20, -1, 0},      // in the town: set 0, stored set unchanged
    };
    for (const Case& c : cases) {
        g.sets = c.sets;
        g.universe = c.universe;
        g.building = c.building;
        g.location = c.location;
        g.stored = g.selected = -1;
        gm_ResetSpielerModel(&s);
        EXPECT_EQ(g.stored, c.stored) << c.sets << " sets";
        EXPECT_EQ(g.selected, c.selected) << c.sets << " sets";
    }
    s.hFigur = 0;
}

}  // namespace
