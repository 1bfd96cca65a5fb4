// Building plots: the kind table, free plots near buildings, the vegetation by the
// details setting, the plot under a building and the nearest plot in the ground plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/vfs.h"
#include "characters/d3_model_bind.h"
#include "tests/d3/d3_fixture.h"
#include "tests/support/tiny_town.h"
#include "town/init_location_hooks.h"
#include "town/lc_bauplatz.h"
#include "units/d3/d3_objects.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/hooks/lc_setup_hooks.h"

namespace {

// Plots are scene objects known by their names; a building covers ground through the model behind
// its hNode. Each test places both by hand and so decides which plots are covered.
class Plots : public D3Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        D3Test::SetUp();
        d3mb_Install();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 7));
        // No building has a model until a test calls model() for it; a handle left from the town's
        // set-up could cover a plot and change the counts.
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
            lpGebaeudeINST[i].hNode = 0;
    }
    void TearDown() override
    {
        // The hook tables are globals, and a lambda left in them would answer in the next test.
        // The rest comes down in the reverse order of SetUp.
        town_LocHooks = TownLocHooks{};
        lc_SetupHooks = LcSetupHooks{};
        gm_Exit();
        d3mb_Remove();
        D3Test::TearDown();
    }
    static D3SceneObject* at(D3SceneObject* o, float x, float y, float z)
    {
        d3_SetPosition3f(o, x, y, z);
        return o;
    }
    static D3SceneObject* plot(const char* name, float x, float z)
    {
        return at(d3test_Root(D3_GROUP, name), x, 0, z);
    }
    // A building's model at a world position.
    static void model(GebaeudeInst* g, float x, float z)
    {
        g->hNode = d3mb_Handle(at(d3test_Root(D3_GROUP, "gb_MODELL"), x, 0, z));
    }
    // lc_CollectFreeBauplaetze returns the length of its list, and an entry in that list can be
    // null. This counts the real plots only, so the two numbers may differ.
    static int freeCount(const char* prefix, D3SceneObject** out)
    {
        int n = lc_CollectFreeBauplaetze(prefix, out), free = 0;
        for (int i = 0; i < n; ++i)
            free += out[i] != nullptr;
        return free;
    }
};

TEST(BkKinds, EveryRowAndTheEmptySlots)
{
    char out[32] = "unchanged";
    ASSERT_EQ(lc_GetGebaeudeKindName(0, out), 1) << "the empty slots of row 0 hold 0";
    EXPECT_STREQ(out, "bk_BRUNNEN");
    for (const BkKindRow& row : lc_BkKinds)
        for (int32_t p : row.prots) {
            if (!p)
                continue;
            ASSERT_EQ(lc_GetGebaeudeKindName(p, out), 1) << p;
            EXPECT_STREQ(out, row.name) << p;
        }
    // Pairs written out by hand: the loop above compares the table with itself and would still
    // pass if a number moved to another row.
    const struct {
        int prot;
        const char* kind;
    } cases[] = {{8, "bk_BRUNNEN"}, {33, "bk_HANDWERK"}, {80, "bk_HANDWERK"}, {20, "bk_KIRCHE_KL"},
                 {21, "bk_KIRCHE_GR"}, {1, "bk_WOHNSITZ_KL"}, {7, "bk_WOHNSITZ_GR"}, {77, "bk_DOMIZIL"}};
    for (const auto& c : cases) {
        ASSERT_EQ(lc_GetGebaeudeKindName(c.prot, out), 1);
        EXPECT_STREQ(out, c.kind) << c.prot;
    }
    std::strcpy(out, "unchanged");
    for (int unlisted : {68, 71, 87})
        EXPECT_EQ(lc_GetGebaeudeKindName(unlisted, out), 0) << unlisted;
    EXPECT_STREQ(out, "unchanged");
}

TEST_F(Plots, FreeMeansNoBuildingWithinAHundredInEveryAxis)
{
    // The prefix may follow a leading !, but a bk_ further inside a name does not count. By name
    // alone that gives two bk_HANDWERK plots and three bk_ plots.
    D3SceneObject* a = plot("bk_HANDWERK_1", 0, 0);
    D3SceneObject* hidden = plot("!bk_HANDWERK_2", 1000, 0);
    plot("bk_BRUNNEN_1", 2000, 0);
    plot("haus_bk_HANDWERK", 3000, 0);        // not at the name's start
    D3SceneObject* out[LC_PLOTS];
    // 99 along x and 150 along z: not near.
    model(town.werkstatt, 99, 150);
    EXPECT_EQ(freeCount("bk_HANDWERK", out), 2);
    EXPECT_EQ(freeCount(nullptr, out), 3) << "without a prefix every bk_ plot";
    EXPECT_EQ(freeCount("BK_handwerk", out), 2) << "the prefix ignores the case";
    // 99 and 99: near.
    model(town.schmiede, 99, 99);
    // The raw length is taken here: a plot that is itself covered leaves no null behind, the list
    // closes up and the plot at x 1000 comes first.
    const int n = lc_CollectFreeBauplaetze("bk_HANDWERK", out);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0], hidden);
    (void)a;
}

TEST_F(Plots, APlotChildOrParentUnderABuildingTakesThePlot)
{
    D3SceneObject* p = plot("bk_ZUNFTHAUS_1", 0, 0);
    D3SceneObject* child = d3test_Child(p, D3_GROUP, "bk_ZUNFTHAUS_1a");
    // The building will stand at x 500, far from the plot at 0 but right on its child, so only the
    // child's position can take the plot.
    d3_SetPosition3f(child, 500, 0, 0);
    D3SceneObject* out[LC_PLOTS];
    EXPECT_EQ(freeCount("bk_ZUNFTHAUS", out), 2) << "the child is a plot of its own";
    model(town.werkstatt, 500, 0);
    // The child is a plot too, and the walk finds it: it is dropped at once; the
    // plot itself stays listed but becomes none (its child lies under the building).
    const int n = lc_CollectFreeBauplaetze("bk_ZUNFTHAUS", out);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0], nullptr);

    // The reverse case: the parent is no plot, and the plot lies more than a hundred from the
    // building at x 3000, so its own position would leave it free.
    D3SceneObject* parent = plot("gruppe", 3000, 0);
    D3SceneObject* q = d3test_Child(parent, D3_GROUP, "bk_STATUEN_1");
    d3_SetPosition3f(q, 400, 0, 0);
    EXPECT_EQ(freeCount("bk_STATUEN", out), 1);
    model(town.schmiede, 3000, 0);
    EXPECT_EQ(freeCount("bk_STATUEN", out), 0) << "a building at the plot's parent";
}

TEST_F(Plots, VegetationByDetails)
{
    D3SceneObject* freePlot = plot("bk_STATUEN_1", 0, 0);
    D3SceneObject* usedPlot = plot("bk_STATUEN_2", 5000, 0);
    D3SceneObject* kept = d3test_Child(usedPlot, D3_GROUP, "bk_STATUEN_2a");
    (void)kept;
    for (D3SceneObject* p : {freePlot, usedPlot})
        for (const char* name : {"vg_busch_1", "vg_baum_2", "vg_gras_3"})
            d3test_Child(p, D3_MESH, name);
    d3test_Child(freePlot, D3_MESH, "zaun");
    model(town.werkstatt, 5000, 0);
    auto shown = [](D3SceneObject* p) {
        int n = 0;
        for (D3SceneObject* c = p->child; c; c = c->next)
            n += std::strstr(c->name, "vg_") && c->type != D3_HIDDEN;
        return n;
    };
    // Static, because a lambda that becomes a plain function pointer cannot capture; the loop
    // below changes the value between calls.
    static int s_details = 0;
    town_LocHooks.setting = [](const char*, const char* key, int fallback) {
        return std::strcmp(key, "details") ? fallback : s_details;
    };
    // Setting 2 shows all three vg_ meshes, 1 shows one and 0 none. The order goes down to 0 and
    // up again, so a hidden mesh must be found and shown once more.
    for (int details : {2, 0, 1, 2}) {
        s_details = details;
        lc_UpdateBauplatzMarkers();
        EXPECT_EQ(shown(freePlot), details == 2 ? 3 : details) << details;
    }
    // The used plot is not in the free list; its own test hides everything on it.
    lc_UpdatePlotVegetation(usedPlot, 2);
    EXPECT_EQ(shown(usedPlot), 0);
}

TEST_F(Plots, PlotUnderABuildingAndTheNearestInTheGroundPlane)
{
    plot("bk_HANDWERK_7", 2000, 0);
    D3SceneObject* p = plot("!bk_HANDWERK_8", 0, 40);
    // The building is 60 away along x and 40 along z from the plot at (0, 40), within the hundred
    // on both axes.
    model(town.werkstatt, 60, 0);
    BauplatzInfo info{};
    ASSERT_EQ(lc_GetGebaeudeBauplatz(&info, town.werkstatt), 1);
    EXPECT_EQ(info.plot, p);
    EXPECT_STREQ(info.name, "bk_HANDWERK_8") << "the name from bk_ on";
    EXPECT_FLOAT_EQ(info.pos[0], 60.0f);
    EXPECT_EQ(lc_GetGebaeudeBauplatz(&info, town.schmiede), 0) << "no model";

    // The table may have gaps: all slots except 3 and 9 are null and must be passed over.
    D3SceneObject* table[LC_PLOTS] = {};
    table[3] = p;
    table[9] = plot("bk_HANDWERK_9", 0, 300);
    // The point near is 60 from the plot at z 40 once its height of 900 is left out. The point far
    // is 140 from that plot and 120 from the one at z 300, and neither is close enough.
    const float near[3] = {60, 900, 40}, far[3] = {0, 0, 180};
    EXPECT_EQ(lc_FindNearestObject(near, table), p) << "height does not count";
    EXPECT_EQ(lc_FindNearestObject(far, table), nullptr) << "120 from both";
    // The set-up's hook: handles of the free plots and their yaw.
    lc_InstallBauplatzHooks();
    // Three plots now have the prefix; the one at z 40 lies under the building, which leaves those
    // at x 2000 and z 300.
    uint32_t handles[4];
    EXPECT_EQ(lc_SetupHooks.collectFreeBauplaetze("bk_HANDWERK", handles, 4), 2) << "the taken plot dropped";
}

TEST_F(Plots, YawFromWorldZ)
{
    D3SceneObject* p = plot("bk_BRUNNEN_1", 0, 0);
    for (float yaw : {0.0f, 0.5f, -1.2f}) {
        d3_SetRotation3f(p, 0, yaw, 0);
        // The nines show that all three components are written. An angle of 5.083 for a yaw of
        // -1.2 would pass below, as the difference of 6.283 is one full turn.
        float a[3] = {9, 9, 9};
        lc_GetObjectYaw(a, p);
        EXPECT_FLOAT_EQ(a[0], 0.0f);
        // The engine's angle is the rotation itself, up to whole turns.
        EXPECT_NEAR(std::remainder(a[1] - yaw, 6.283185307f), 0.0, 1e-4) << yaw << " gave " << a[1];
        EXPECT_FLOAT_EQ(a[2], 0.0f);
    }
}

// The candidate groups of a prototype in a data folder: the plain file, then the
// letters until the first one missing; the construction takes only these names.
TEST_F(Plots, GroupCandidates)
{
    const int prot = town.werkstatt->prot;
    char base[40];
    ASSERT_TRUE(gm_GebaeudeGroupName(prot, base));
    const std::string dir = std::filesystem::temp_directory_path().string() + "/townbuild_" +
                            std::to_string(::getpid()) + "/";
    // A destructor cleans up even when an ASSERT leaves the test early. The file system is closed
    // before its folder is deleted, and the error_code form of remove_all reports a failure
    // instead of throwing.
    struct Exit {
        std::string d;
        ~Exit()
        {
            vfs_exit(0);
            init_SetGfxPath(nullptr);
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } exitVfs{dir};
    // Each row lists the endings of the files to create and of the names expected back, in order.
    // The empty row must stay last, because the check after the loop needs a folder without any
    // group.
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> found;
    } cases[] = {
        {{"", "_A", "_B", "_D"}, {"", "_A", "_B"}},     // a missing C ends the list
        {{"_A", "_B"}, {"_A", "_B"}},
        {{""}, {""}},
        {{}, {}},
    };
    static char names[128][96];
    for (const auto& c : cases) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir + "gebaeude/stadt");
        for (const std::string& f : c.files)
            std::ofstream(dir + "gebaeude/stadt/" + base + f + ".ogr") << "x";
        vfs_exit(0);
        vfs_init(dir.c_str(), VFS_MODE_KEEPCASE);
        init_SetGfxPath("");
        const int n = lc_GroupCandidates(prot, names, 128);
        ASSERT_EQ(n, int(c.found.size())) << c.files.size() << " files";
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(std::string(names[i]), std::string("gebaeude/*") + base + c.found[size_t(i)] + ".ogr");
            EXPECT_TRUE(gm_IsGebaeudeGroupFile(prot, names[i])) << names[i];
        }
    }
    // No group at all: logged, no placement.
    AktSpieler = town.spieler;
    // Filled beforehand, so the empty string afterwards shows that it was cleared.
    char file[96] = "x";
    EXPECT_EQ(lc_GebaeudeAusrichten(prot, file, sizeof file), nullptr);
    EXPECT_STREQ(file, "");
}

}  // namespace
