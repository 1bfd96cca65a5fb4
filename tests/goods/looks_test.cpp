// Person looks: model choice, head icons from a generated name list, texture sets of a
// figure, and a figure's place and visibility, on a recording fake.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "tests/goods/goods_fixture.h"
#include "tests/support/names_writer.h"
#include "tests/support/proto_writer.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"

namespace {

// Checks how a person gets a model, a head icon, a texture set and a placed figure. SetUp builds a
// small town and fills the model hook tables with lambdas that take their answers from, and record
// calls in, the file-scope structs g and f; they capture nothing, so those structs are their only
// memory. A test sets up the person and the answers, calls the function and compares what came
// back or was recorded. PersonFigures adds the creation hooks on top of PersonLooks, so its SetUp
// runs the base first and its TearDown runs it last.
struct Fake {
    // In stored and selected, -1 means the hook was not called. The tests use universe 0 for the
    // town and 1 for a place outside it.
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
        // g outlives a single test, so it has to be put back to its starting values here, or calls
        // recorded by an earlier test would count in this one.
        g = Fake{};
        ch_ModelHooks.textureSetCount = [](uint32_t) { return g.sets; };
        ch_ModelHooks.setTextureSet = [](uint32_t, int set) { g.stored = set; };
        ch_ModelHooks.universe = [](uint32_t) { return g.universe; };
        ch_ModelHooks.building = [](uint32_t) { return g.building; };
        ch_ModelHooks.mesh = [](uint32_t) { return 55u; };
        // A null name past the end marks the end of the texture list. The returned pointer belongs
        // to g.textures, so it holds only until that vector changes.
        ch_ModelHooks.textureName = [](uint32_t, int n) {
            return n < int(g.textures.size()) ? g.textures[n].c_str() : nullptr;
        };
        // Accepts only mesh 55, the one the mesh hook hands out. With another mesh it records -2,
        // which no test expects, so a mix-up shows as a failure.
        d3_ModelHooks.selectTextureSet = [](uint32_t mesh, int set) { g.selected = mesh == 55u ? set : -2; };
        sv_ModelHooks.locationBuilding = [] { return g.location; };
    }
    void TearDown() override
    {
        gm_FreeCharacterNames();
        // Fresh hook tables replace the fakes, so no lambda of this fixture stays installed for
        // the next test.
        ch_ModelHooks = ChModelHooks{};
        d3_ModelHooks = D3ModelHooks{};
        sv_ModelHooks = SvModelHooks{};
        gm_Exit();
    }
    // Rewrites the same slot, town.meister, on each call and returns it. An override name and a
    // special kind from an earlier step are undone, but id, kopfIcon and hFigur stay as they were,
    // so tests that depend on those set them.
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
    // A cut of -1 leaves the file whole; another value is the length in bytes to which it is
    // shortened. The ASSERT leaves only this helper on failure, not the calling test.
    void names(const std::vector<std::string>& list, long cut = -1)
    {
        ASSERT_TRUE(nw_WriteNames(folder + "Character_Names.dat", list, cut));
    }
    TinyTown town;
    std::string folder;
};

TEST_F(PersonLooks, ModelChoice)
{
    // The comparison is case-sensitive, so 19 and 20 must give two different entries, Bauerin_FRAU
    // and bauerin_FRAU. Age 5 selects a child model. The unknown profession 99 and the unknown
    // servant kind 99 still end in a stock model, never in null.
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
    // The last head entry is the icon less GM_KOPF_ICON, here 4.
    EXPECT_EQ(m->kopf[3], 4);
    // Kind 17 leaves the shared generator where it was.
    person(0, 0, 0).art = 17;
    rnd_Seed(99);
    int plain = rnd_Int(1000);
    rnd_Seed(99);
    // Both runs start from seed 99. If choosing the model advanced the generator, the next draw
    // would be the second number of the sequence instead of the first, which plain holds.
    EXPECT_NE(std::string(gm_ChooseSpielerModel(town.meister)->name).find("spion"), std::string::npos);
    EXPECT_EQ(rnd_Int(1000), plain);
}

TEST_F(PersonLooks, HeadIconsFromTheNameList)
{
    // The place in this list is the icon number: default.bmp is 0, the two bauer icons are 1 and
    // 2, and figur_kopf is 3. The third name differs in case and lacks the MANN2 part, yet it must
    // still count as a bauer icon.
    names({"default.bmp", "bauer_HEAD0_MANN2_ICON.bmp", "BAUER_HEAD1_ICON.BMP", "figur_kopf_ICON.bmp"});
    ASSERT_EQ(gm_LoadHeadIconNames(folder.c_str()), 4);
    Spieler& s = person(19, 0, 0);
    s.id = 7;
    // Without a figure the icon is chosen by model name and person id; a nonzero handle makes the
    // function look at the figure's textures instead.
    s.hFigur = 0;
    gm_SetHeadIcon(&s);
    EXPECT_EQ(+s.kopfIcon, GM_KOPF_ICON + 2);    // icons of heads 0 and 1: 7 modulo 2
    s.id = 8;
    gm_SetHeadIcon(&s);
    // 8 modulo 2 is 0, so the first bauer icon, number 1, is taken.
    EXPECT_EQ(+s.kopfIcon, GM_KOPF_ICON + 1);
    // This lookup returns the bare list number of the first match, without GM_KOPF_ICON. No match
    // gives 0, which is also the number of default.bmp.
    EXPECT_EQ(gm_GetHeadIcon("bauer_MANN2"), 1);
    EXPECT_EQ(gm_GetHeadIcon("niemand_MANN"), 0);
    // A model without icons gets the default.
    person(52, 0, 0);
    gm_SetHeadIcon(&SpielerTab[town.meister]);
    EXPECT_EQ(+SpielerTab[town.meister].kopfIcon, GM_KOPF_ICON);

    // With a figure outside the town: the first head texture listed with an icon.
    person(19, 0, 0);
    SpielerTab[town.meister].hFigur = 3;
    // figur_rumpf is no head, and figur_head has no icon in the list, so the search must go on to
    // figur_kopf, number 3.
    g.textures = {"figur_rumpf", "figur_head", "figur_kopf"};
    gm_SetHeadIcon(&SpielerTab[town.meister]);
    EXPECT_EQ(+SpielerTab[town.meister].kopfIcon, GM_KOPF_ICON + 3);
    // In the town universe the icon stays.
    g.universe = 0;
    // 1700 is an arbitrary marker; finding it again shows that the field was not written at all.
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
    // Each load replaces the list before it: the counts 0, 1 and 2 do not add up. A record takes
    // 128 bytes, so a file of 178 bytes holds one whole record, and the 50 bytes after it are
    // dropped.
    for (const Case& c : cases) {
        names(c.list, c.cut);
        EXPECT_EQ(gm_LoadHeadIconNames(folder.c_str()), c.count);
    }
    // The list of the last case is still loaded. Its first name filled the whole record without a
    // terminator, and 47 characters of it are kept.
    EXPECT_EQ(std::string(gm_HeadIconName(0)), std::string(47, 'x'));
    EXPECT_STREQ(gm_HeadIconName(1), "c.bmp");
    // An index equal to the count is already out of range and gives null.
    EXPECT_EQ(gm_HeadIconName(2), nullptr);
    EXPECT_EQ(gm_LoadHeadIconNames((folder + "missing/").c_str()), 0);
}

TEST_F(PersonLooks, TextureSetOfTheFigure)
{
    Spieler& s = SpielerTab[town.meister];
    s.id = 13;
    s.hFigur = 3;
    // In the first three rows building and location are both -1. They are equal, but no place is
    // meant, so nothing may be applied at once and selected stays -1. For six sets, 13 is 1101 in
    // binary and AND 3 leaves 1.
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
        // Both are cleared for each row, or a value recorded for the previous row could pass for a
        // call that never came.
        g.stored = g.selected = -1;
        gm_ResetSpielerModel(&s);
        EXPECT_EQ(g.stored, c.stored) << c.sets << " sets";
        EXPECT_EQ(g.selected, c.selected) << c.sets << " sets";
    }
    // No real figure stands behind handle 3, so it is taken back before TearDown.
    s.hFigur = 0;
}

// What figure creation did, as the fakes saw it.
struct Figur {
    std::string model, nodeName, preload;
    float pos[3] = {-1, -1, -1};
    bool rotated = false;
    int32_t user1 = 0;
    uint32_t user2 = 0;
    // Starts at -2 because -1 is a value the code really passes, for a figure in no room.
    int32_t inBuilding = -2, inRoom = -2;
    // -1 means visibility was never set, which differs from being switched on (1) or off (0).
    int visible = -1;
    int created = 0;
    std::vector<std::pair<int, int>> universes;     // (index, keep) in call order
    // Entry 0 is the building on the screen, entry 1 the one whose interior is shown; -1 stands
    // for none.
    int32_t shown[2] = {-1, -1};
    const char* stand = nullptr;
} f;

class PersonFigures : public PersonLooks {
protected:
    void SetUp() override
    {
        PersonLooks::SetUp();
        f = Figur{};
        ch_ModelHooks.create = [](const char* model, const float pos[3]) {
            f.model = model;
            std::memcpy(f.pos, pos, sizeof f.pos);
            f.created++;
            return 9u;
        };
        ch_ModelHooks.node = [](uint32_t ch) { return ch == 9u ? 90u : 0u; };
        ch_ModelHooks.preloadAnimation = [](uint32_t, const char* name) { f.preload = name; };
        ch_ModelHooks.setInside = [](uint32_t, int32_t b, int32_t r) {
            f.inBuilding = b;
            f.inRoom = r;
        };
        ch_ModelHooks.setVisible = [](uint32_t, int on) { f.visible = on; };
        // Answers only for universe 5, so a room test gets its standing place only if the room's
        // own scene number is passed on.
        ch_ModelHooks.randomStandDummy = [](int u) { return u == 5 ? f.stand : nullptr; };
        // The returned 3 plays the universe that was active before. Seeing 3 in a later call
        // proves that the code switched back.
        d3_ModelHooks.selectUniverse = [](int index, int keep) {
            f.universes.emplace_back(index, keep);
            return 3;
        };
        // The door below the building's node 40, a standing place anywhere.
        d3_ModelHooks.findObject = [](uint32_t root, const char* name) -> uint32_t {
            if (root == 40 && std::strcmp(name, "dummy_TUER") == 0)
                return 41;
            if (root == 0 && std::strcmp(name, "dummy_STEHEN") == 0)
                return 60;
            return 0;
        };
        d3_ModelHooks.worldPosition = [](uint32_t node, float out[3]) {
            // Each place has its own x, so a position tells its source: 5 the door, 2 the standing
            // place, 1 the position given by the test.
            float x = node == 41 ? 5.0f : node == 60 ? 2.0f : 0.0f;
            out[0] = x;
            out[1] = x + 1;
            out[2] = x + 2;
            return node == 41 || node == 60;
        };
        d3_ModelHooks.setNodeName = [](uint32_t node, const char* name) {
            if (node == 90)
                f.nodeName = name;
        };
        d3_ModelHooks.setUserWords = [](uint32_t, int32_t a, uint32_t b) {
            f.user1 = a;
            f.user2 = b;
        };
        d3_ModelHooks.setRotation = [](uint32_t node, const float*) { f.rotated = node == 90; };
        sv_ModelHooks.shownBuilding = [](int which) { return f.shown[which & 1]; };
        town.werkstatt->hNode = 40;
        Spieler& s = person(19, 0, 0);
        s.hFigur = 0;
    }
    void TearDown() override
    {
        // The fake handle is dropped and the universes are reset, since tests here write scene
        // numbers into the init_ tables; only then may the base take the town down.
        SpielerTab[town.meister].hFigur = 0;
        init_ResetUniverses();
        PersonLooks::TearDown();
    }
    // Clears the handle first, because a person who already has a figure gets no second one.
    // Count, visibility and universe calls start afresh, while the other fields of f keep their
    // last values. A null building is turned into the id 12345, which must be unknown.
    uint32_t create(GebaeudeInst* g, int32_t room = -1)
    {
        SpielerTab[town.meister].hFigur = 0;
        f.created = 0;
        f.visible = -1;
        f.universes.clear();
        return gm_CreateSpielerModel(SpielerTab[town.meister].id, g ? g->id : 12345, room, kPos, kRot);
    }
    static constexpr float kPos[3] = {1.0f, 1.0f, 1.0f};
    static constexpr float kRot[3] = {0.0f, 1.0f, 0.0f};
};

TEST_F(PersonFigures, AtTheDoorInTheTown)
{
    Spieler& s = SpielerTab[town.meister];
    ASSERT_EQ(create(town.werkstatt), 9u);
    EXPECT_EQ(+s.hFigur, 9u);
    EXPECT_EQ(f.model, gm_ChooseSpielerModel(town.meister)->name);
    EXPECT_EQ(f.pos[0], 5.0f);                  // the door's place, not the given one
    EXPECT_EQ(f.pos[2], 7.0f);
    // At the door the given rotation is not applied; in a room it is.
    EXPECT_FALSE(f.rotated);
    EXPECT_EQ(f.nodeName, "sp_" + std::to_string(s.id));
    EXPECT_EQ(f.user1, +s.id);
    // The person's table index sits in the low bits, with 0x3000000 added on top.
    EXPECT_EQ(f.user2, uint32_t(town.meister) | 0x3000000u);
    EXPECT_EQ(f.preload, "bewegung/gehen");
    EXPECT_EQ(f.inBuilding, +town.werkstatt->id);
    EXPECT_EQ(f.inRoom, -1);
    std::vector<std::pair<int, int>> universes = {{0, 1}, {3, 0}};
    EXPECT_EQ(f.universes, universes);          // the town, then back
    EXPECT_EQ(f.visible, -1);
    // A person with a figure, an unknown building: nothing is made.
    EXPECT_EQ(gm_CreateSpielerModel(s.id, town.werkstatt->id, -1, kPos, kRot), 0u);
    EXPECT_EQ(create(nullptr), 0u);
    // create() cleared the count, so 0 here speaks for the unknown building.
    EXPECT_EQ(f.created, 0);
    EXPECT_EQ(gm_CreateChrFigur(&s, -1, kPos, nullptr, 0, nullptr), 0u);
}

TEST_F(PersonFigures, HiddenWhileAnotherBuildingIsShown)
{
    int32_t here = town.werkstatt->id, other = town.schmiede->id;
    // One other building in either entry is enough to hide the figure, even when the screen shows
    // its own. Otherwise the hook is not called at all, hence -1 and not 1.
    struct Case {
        int32_t screen, interior;
        int visible;
    } cases[] = {{-1, -1, -1}, {here, -1, -1}, {here, here, -1}, {other, -1, 0}, {-1, other, 0}, {here, other, 0}};
    for (const Case& c : cases) {
        f.shown[0] = c.screen;
        f.shown[1] = c.interior;
        ASSERT_EQ(create(town.werkstatt), 9u);
        EXPECT_EQ(f.visible, c.visible) << c.screen << " " << c.interior;
    }
}

TEST_F(PersonFigures, InARoomAtAStandingPlace)
{
    GebaeudeInst* g = town.wohnsitz;
    ObjektInst* room = gm_FindInListe(gm_ListOf(g), PW_WOHNRAUM);
    ASSERT_NE(room, nullptr);
    // The scene number decides the universe to enter, and 5 is the one for which the fake offers a
    // standing place.
    init_ObjektSzene[room->prot] = 5;
    f.stand = "dummy_STEHEN";
    ASSERT_EQ(create(g, room->id), 9u);
    EXPECT_EQ(f.pos[0], 2.0f);
    EXPECT_TRUE(f.rotated);
    EXPECT_EQ(f.inBuilding, +g->id);
    EXPECT_EQ(f.inRoom, +room->id);
    std::vector<std::pair<int, int>> universes = {{5, 1}, {3, 0}};
    EXPECT_EQ(f.universes, universes);
    // No standing place and no entrance dummy: the given position.
    f.stand = nullptr;
    ASSERT_EQ(create(g, room->id), 9u);
    EXPECT_EQ(f.pos[0], 1.0f);
    // A room of another building, or a scene that cannot be had: nothing.
    ObjektInst* fremd = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    EXPECT_EQ(create(g, fremd->id), 0u);
    init_ObjektSzene[room->prot] = -1;
    EXPECT_EQ(create(g, room->id), 0u);
    EXPECT_EQ(f.created, 0);
    // An official building's own interior.
    init_GebaeudeSzene[gm_GebKategorie(town.rathaus->prot)] = 6;
    ASSERT_EQ(create(town.rathaus), 9u);
    EXPECT_EQ(f.universes.front().first, 6);
}

}  // namespace
