// Town set-up on a scene built in memory: buildings from "gb_" nodes, "bk_" places
// regrouped with their sizes, the town person and its money, the public buildings'
// goods, building names, the scene refresh and the start file written and reloaded.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/support/worldsetup_scene.h"
#include "tests/support/worldsetup_town.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/cm_queue.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "world/rd_roads.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"

namespace {

// Makes the parent folders first, since ofstream creates none. The stream is a temporary, so the
// file is flushed and closed before the function returns.
void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The town scene: two smithies, the three public buildings, a trading post, a place of
// one kind with a child, a gate, a torch with its light and a scene light.
void buildScene(WsScene& s)
{
    s.corners(s.add("gb_FORST", 4, 0, 100, 0, 100), -5, 0, -5, 5, 5, 5);
    s.add("gb_PLANTAGE", 4, 0, 150, 0, 100);
    s.add("gb_FORST2", 4, 0, 200, 0, 100);
    uint32_t schmiede = s.add("gb_SCHMIEDE_1", 4, 0, 250, 0, 100);
    // The light hangs on the torch and the torch on the smithy. The scene refresh test needs this
    // chain to see the torch go and its light stay.
    uint32_t fackel = s.add("ub_FACKEL_1", 4, schmiede);
    s.add("rLicht_1", 6, fackel);
    s.add("gb_SCHMIEDE_1", 4, 0, 300, 0, 100);
    s.add("gb_STADTTOR_TOR_1", 4, 0, 350, 0, 100);
    uint32_t platz = s.add("bk_WOHNSITZ_KL", 4, 0, 300, 0, 300);
    // The corners are relative to the node, which stands at (300, 0, 300); the place's size is
    // later expected in these same relative units.
    s.corners(platz, -20, 0, -10, 20, 5, 10);
    s.add("dummy_x", 4, platz, 1, 0, 1);
    uint32_t licht = s.add("licht", 6);
    // A light has 8 sets of 14 floats, and slot 8 of each is written here. Set 3 gets 2.0 at index
    // 3 * 14 + 8 = 50, the others get 0.
    for (int set = 0; set < 8; set++)
        s.nodes[licht].light[size_t(set * 14 + 8)] = set == 3 ? 2.0f : 0.0f;
}

// Gives each test empty building, object and person tables, a registered but not yet loaded scene,
// and a temporary game folder with two city files. The tables and hooks are global, so SetUp
// clears what an earlier test may have left, and TearDown undoes the hooks and removes the folder.
class TownSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without the
        // model data.
        ASSERT_TRUE(ws_OpenModel());
        gm_ClearGebaeude();
        gm_ClearObjekte();
        gm_ClearSpieler();
        ws_Reset();
        ws_Install();
        // Only the function is registered here; the scene is built when a town of this name is
        // loaded. Other names find no scene.
        ws().files.push_back({"scenes/*stadt_Teststadt.ed3", buildScene});
        svt_Install();
        init_OpenStadt();
        // The paths below are joined to root without a separator, so it has to end in one.
        root = pw_TempFolder("worldsetup");
        writeFile(root + "gamedata/cities/Teststadt.ini",
                  "[A - ALLGEMEIN]\nStadtname=Teststadt\nWaehrung=ob_GELD\nNachbarStadt=Nachbar\nMaxPlayer=4\n");
        // The neighbour's currency names no money object, so the town person must end up with a
        // single stack, that of its own city.
        writeFile(root + "gamedata/cities/Nachbar.ini", "[A - ALLGEMEIN]\nStadtname=Nachbar\nWaehrung=ob_NICHTS\n");
        init_SetGfxPath(root.c_str());
        vfs_init(root.c_str(), VFS_MODE_KEEPCASE);
        ls_BauplatzAnzahl = 0;
        ls_StadtPerson = nullptr;
        init_Spiel = InitSpiel{};
        cmt_TakeLog();
    }
    void TearDown() override
    {
        svt_Remove();
        // The file system is closed before the folder it was opened on is deleted.
        vfs_exit(0);
        ws_Reset();
        init_SetGfxPath(nullptr);
        gm_Exit();
        // With an error code remove_all reports a failure instead of throwing, so a file that
        // can't be deleted does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Goes through the whole table, since buildings are told apart by prototype and not by slot.
    static int count(int prot)
    {
        int n = 0;
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            n += lpGebaeudeINST[i].prot == prot;
        return n;
    }
    // Returns the building in the lowest slot, or null if there is none, so callers check before
    // they use it.
    static GebaeudeInst* first(int prot)
    {
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot == prot)
                return &lpGebaeudeINST[i];
        return nullptr;
    }
    // Amount of a good directly inside container o. A missing container and a missing good both
    // count as 0, so callers may pass the result of a failed search and still compare amounts
    // before and after.
    static int32_t menge(ObjektInst* o, int prot)
    {
        ObjektInst* w = o ? gm_FindInListe(gm_ListOf(o), prot) : nullptr;
        return w ? w->menge : 0;
    }
    std::string root;
};

TEST_F(TownSetup, SceneBecomesBuildingsPlacesTownPersonAndGoods)
{
    ASSERT_EQ(init_LoadStadt("Teststadt"), 0) << cmt_TakeLog();
    EXPECT_EQ(count(31), 1);
    EXPECT_EQ(count(30), 1);
    EXPECT_EQ(count(32), 1);
    EXPECT_EQ(count(PW_G_SCHMIEDE), 2);
    EXPECT_EQ(count(68), 1);
    EXPECT_EQ(count(69), 1);

    // The town person holds the money of its own city only: the neighbour has no currency.
    ASSERT_NE(ls_StadtPerson, nullptr);
    EXPECT_STREQ(ls_StadtPerson->vorname, "STADT");
    EXPECT_EQ(int(ls_StadtPerson->art), int(GM_KIND_STADT));
    int stacks = 0;
    // The list is linked by handles, so each step resolves hNext; the walk ends when a handle
    // gives no object.
    for (ObjektInst* o = gm_FirstObjekt(ls_StadtPerson); o; o = gm_ObjektOfHandle(o->hNext))
        if (gm_ObjArt(o->prot) == 9) {
            stacks++;
            EXPECT_EQ(int(o->prot), int(PW_GELD));
            EXPECT_EQ(int32_t(o->menge), 200000000);
        }
    EXPECT_EQ(stacks, 1);

    // Prototype 31: 20-39 of good 442 in its store; 442 has no paired good.
    GebaeudeInst* forst = first(31);
    ASSERT_NE(forst, nullptr);
    // Goods lie two levels down: the building's list holds the containers 254 and 255, and each of
    // these has its own list of goods.
    ObjektInst* lager = gm_FindInListe(gm_ListOf(forst), 254);
    ObjektInst* teile = gm_FindInListe(gm_ListOf(forst), 255);
    EXPECT_GE(menge(lager, 442), 20);
    EXPECT_LE(menge(lager, 442), 39);
    EXPECT_EQ(menge(teile, 442), 2);
    // The place became a group of the kind's name holding the child; only its kind got a size.
    uint32_t group = ws().find("bk_WOHNSITZ_KL");
    ASSERT_NE(group, 0u);
    EXPECT_EQ(ws().nodes[group].type, 2);
    ASSERT_EQ(ws().nodes[group].kids.size(), 1u);
    EXPECT_EQ(ws().nodes[ws().nodes[group].kids[0]].name, "dummy_x");
    EXPECT_EQ(ws().nodes[group].pos[0], 300.0f);
    EXPECT_EQ(ls_BauplatzAnzahl, 1);
    // The lookup ignores case: the scene spells the kind bk_WOHNSITZ_KL.
    const BauplatzGroesse* b = rd_GetBKSize("BK_wohnsitz_kl");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->min[0], -20.0f);
    EXPECT_EQ(b->max[2], 10.0f);
    EXPECT_EQ(rd_GetBKSize("bk_BRUNNEN"), nullptr);
    EXPECT_TRUE(cmt_LogHas("rd_GetBKSize(): Unbekannter Bauplatz 'bk_BRUNNEN'"));

    // Lights softened once; the 64-cell floor gets a super map of 128 cells.
    const std::vector<float>& l = ws().nodes[ws().find("licht")].light;
    // The scene wrote 0 into slot 8 of these sets, and it comes back as 0.1. Index 14 + 8 is the
    // same slot in the second set.
    EXPECT_FLOAT_EQ(l[8], 0.1f);
    EXPECT_FLOAT_EQ(l[7], 0.8f);
    EXPECT_FLOAT_EQ(l[9], 0.5f);
    EXPECT_FLOAT_EQ(l[14 + 8], 0.1f);
    EXPECT_EQ(ws().townSuperMap, 128);
}

TEST_F(TownSetup, PublicBuildingsGetTheirGoodsAndPairedGoods)
{
    struct Case {
        int prot;
        std::vector<std::pair<int, int>> teile;     // good, units added
        // The good expected in the store, or 0 if the store is to stay empty.
        int lagerGut;
    } cases[] = {
        {30, {{439, 2}, {440, 2}, {441, 2}, {458, 2}, {459, 1}, {460, 1}}, 0},
        {31, {{442, 2}, {443, 1}, {444, 1}, {462, 1}, {463, 1}}, 442},
        {32, {{445, 2}, {446, 1}, {447, 1}, {448, 1}, {464, 2}, {465, 1}, {466, 1}, {467, 1}}, 445},
    };
    for (const Case& c : cases) {
        ws_BuildTown();
        GebaeudeInst* g = gm_NewGebaeude(c.prot, GM_NO_SPIELER);
        ASSERT_NE(g, nullptr);
        ObjektInst* teile = gm_FindInListe(gm_ListOf(g), 255);
        // A new building may already own some of these parts, so the amounts are noted first and
        // only the difference is checked.
        std::vector<int32_t> before;
        for (auto [gut, n] : c.teile)
            before.push_back(menge(teile, gut));
        init_StadtWaren();
        // The amounts are read only after init_WaitAll, when the orders given by init_StadtWaren
        // have been carried out.
        init_WaitAll();
        // Searched again, because the container may not have been there before the goods were
        // handed out.
        teile = gm_FindInListe(gm_ListOf(g), 255);
        ASSERT_NE(teile, nullptr);
        for (size_t i = 0; i < c.teile.size(); i++)
            EXPECT_EQ(menge(teile, c.teile[i].first) - before[i], c.teile[i].second)
                << "prototype " << c.prot << " good " << c.teile[i].first;
        ObjektInst* lager = gm_FindInListe(gm_ListOf(g), 254);
        ASSERT_NE(lager, nullptr) << "prototype " << c.prot << ": its store object is made";
        const int32_t n = c.lagerGut ? menge(lager, c.lagerGut) : 0;
        if (c.lagerGut) {
            // The amount differs from run to run, so only its range of 20 to 39 can be checked.
            EXPECT_GE(n, 20) << "prototype " << c.prot;
            EXPECT_LE(n, 39) << "prototype " << c.prot;
        } else {
            // A first-child handle that resolves to no object means the container is empty.
            EXPECT_EQ(gm_ObjektOfHandle(lager->hKind), nullptr) << "prototype 30 stores nothing";
        }
    }
}

TEST_F(TownSetup, MissingSceneAndBadNamesBuildNothing)
{
    // The first name is well formed but has no scene. The others hold a path separator or are
    // empty, and must be refused before they become part of a file path.
    for (const char* name : {"Anderswo", "../Teststadt", "sub/Teststadt", "a\\b", ""}) {
        NaechsteId = 77;
        EXPECT_EQ(init_LoadStadt(name), 1) << name;
        EXPECT_EQ(count(68), 0) << name;
        EXPECT_EQ(init_MakeStartFile(name, false), 1) << name;
    }
    EXPECT_TRUE(cmt_LogHas("init_LoadStadt(): '../Teststadt' is no plain town name"));
    // The start file for "sub/Teststadt" must be refused before its folder is created.
    EXPECT_FALSE(std::filesystem::exists(root + "gamedata/cities/sub"));
}

TEST_F(TownSetup, NamesAreUniqueAndDrawnOnlyForANewGame)
{
    ws_BuildTown();
    for (int i = 0; i < 3; i++)
        ASSERT_NE(gm_NewGebaeude(PW_G_SCHMIEDE + 1, GM_NO_SPIELER), nullptr);
    init_NameGebaeude();
    int named = 0;
    // One entry for each of the three buildings made above, so named can't run past the end.
    std::string seen[3];
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot == PW_G_SCHMIEDE + 1 && lpGebaeudeINST[i].name[0])
            seen[named++] = lpGebaeudeINST[i].name;
    EXPECT_EQ(named, 2) << "two candidate names for three buildings";
    EXPECT_NE(seen[0], seen[1]);

    GebaeudeInst* g = first(PW_G_SCHMIEDE + 1);
    // A name that is not among the candidates, so that any new draw shows as a change.
    std::snprintf(g->name, sizeof g->name, "Gespeichert");
    init_Spiel.gameMode = 0x02;     // a load keeps its names
    init_LocalData();
    EXPECT_STREQ(g->name, "Gespeichert");
    // The new-game flag is not enough by itself: together with the network flag the names stay as
    // they are. Only the plain new-game mode below draws them again.
    init_Spiel.gameMode = INIT_MODE_NEW | INIT_MODE_NET;
    init_LocalData();
    EXPECT_STREQ(g->name, "Gespeichert");
    init_Spiel.gameMode = INIT_MODE_NEW;
    init_LocalData();
    EXPECT_STRNE(g->name, "Gespeichert");

    // Texts come in blocks of 14, and only index 2 of each block answers here. The name has 44
    // characters, more than the 31 allowed.
    gm_Hooks.text = [](int group, int index) -> const char* {
        return group == GM_TXT_GEBAEUDE && index % 14 == 2 ? "Ein Name, der laenger als einunddreissig ist" : "";
    };
    init_NameGebaeude();
    // A name that is too long is not cut: the field is left empty and the log says why.
    EXPECT_EQ(g->name[0], 0);
    EXPECT_TRUE(cmt_LogHas("Building name too long: Ein Name"));
}

TEST_F(TownSetup, LocalDataFindsJudgesAndAtMostEightFighters)
{
    ws_BuildTown();
    // Ten are made, more than ls_Art11 takes, so each of its entries must be filled and none
    // written past the end.
    for (int i = 0; i < 10; i++)
        gm_NewSpieler(11, -1, -1, 20, nullptr, 0, 19, 0);
    // Cleared by hand, so that the two messages below come from a search that finds no judge.
    gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
    cmt_TakeLog();
    init_LocalData();
    const std::string log = cmt_TakeLog();
    EXPECT_NE(log.find("init_LocalData(): gm_RichterKatholisch==NULL"), std::string::npos);
    EXPECT_NE(log.find("init_LocalData(): gm_RichterEvangelisch==NULL"), std::string::npos);
    for (Spieler* s : ls_Art11)
        ASSERT_NE(s, nullptr);
    // gm_NewSpieler returns an index into SpielerTab, which is used to set the faith afterwards.
    uint16_t e = gm_NewSpieler(12, -1, -1, 40, nullptr, 0, 0, 0);
    uint16_t k = gm_NewSpieler(12, -1, -1, 40, nullptr, 0, 0, 0);
    // Faith 1 goes to gm_RichterEvangelisch and 0 to gm_RichterKatholisch. The judge with 1 is
    // made first, so a choice by order of creation would not pass by luck in both checks.
    SpielerTab[e].glaube = 1;
    SpielerTab[k].glaube = 0;
    init_LocalData();
    EXPECT_EQ(gm_RichterKatholisch, &SpielerTab[k]);
    EXPECT_EQ(gm_RichterEvangelisch, &SpielerTab[e]);
}

TEST_F(TownSetup, SceneRefreshSetsNodeFlagsMovesTorchLightsAndRebuildsClusters)
{
    ASSERT_EQ(init_LoadStadt("Teststadt"), 0);
    const uint32_t tor = ws().find("gb_STADTTOR_TOR_1");
    // Gate and smithy both start with flags 2, so that the different results can only come from
    // the refresh: the smithy gets 1, the gate stays at 2.
    ws().nodes[tor].flags = 2;
    GebaeudeInst* schmiede = first(PW_G_SCHMIEDE);
    ASSERT_NE(schmiede, nullptr);
    ASSERT_NE(uint32_t(schmiede->hNode), 0u);
    ws().nodes[schmiede->hNode].flags = 2;
    const uint32_t forst = first(31)->hNode;
    // The class is set after loading, so the cluster expected on this node must come from the
    // refresh that follows.
    ws().nodes[forst].klasse = 3;
    ASSERT_NE(ls_Hooks.rebuildScene, nullptr);
    ls_Hooks.rebuildScene();
    EXPECT_EQ(ws().nodes[schmiede->hNode].flags, 1u);
    EXPECT_EQ(ws().nodes[tor].flags, 2u) << "a gate keeps its flags";
    EXPECT_EQ(ws().find("ub_FACKEL_1"), 0u) << "the torch is removed";
    const uint32_t licht = ws().find("rLicht_1");
    // The light has to leave the torch before the torch is removed; had it gone with it, find
    // would return 0 here.
    ASSERT_NE(licht, 0u);
    EXPECT_NE(ws().nodes[licht].parent, 0u) << "its light stays in the building";
    EXPECT_TRUE(ws().nodes[forst].cluster);
    EXPECT_GE(ws().clusterBuilds, 2);
    EXPECT_GE(ws().floorRefreshes, 1);
}

TEST_F(TownSetup, StartFileIsWrittenAndReloaded)
{
    // The init functions return 0 on success, while ls_LoadGame below returns 1.
    ASSERT_EQ(init_MakeStartFile("Teststadt", false), 0) << cmt_TakeLog();
    ASSERT_TRUE(std::filesystem::exists(root + "gamedata/cities/Teststadt.CTY"));
    // Taken before the tables are emptied, as the numbers the reloaded game has to match.
    const int buildings = count(31) + count(PW_G_SCHMIEDE) + count(68);
    const int32_t stadt = ls_StadtPerson ? ls_StadtPerson->id : -1;
    ASSERT_NE(stadt, -1);
    // With the tables and the place count emptied, all that is found after loading must come from
    // the file.
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
    ls_BauplatzAnzahl = 0;
    // A time that differs from the one in the start file, so that day 0 and 6 o'clock below prove
    // the clock was set by the load.
    Jetzt = GameTime{5, 12, 0, 0};
    ASSERT_EQ(ls_LoadGame("gamedata/cities/Teststadt.CTY", 0), 1) << cmt_TakeLog();
    EXPECT_EQ(count(31) + count(PW_G_SCHMIEDE) + count(68), buildings);
    ASSERT_NE(ls_StadtPerson, nullptr);
    // The pointer alone would prove little, since it was not cleared above; the id shows that it
    // leads to the reloaded town person.
    EXPECT_EQ(int32_t(ls_StadtPerson->id), stadt);
    EXPECT_EQ(ls_BauplatzAnzahl, 1);
    EXPECT_EQ(Jetzt.tag, 0);
    EXPECT_EQ(Jetzt.stunde, 6);
    EXPECT_EQ(std::string(ls_SaveName), "city");
}

}  // namespace
