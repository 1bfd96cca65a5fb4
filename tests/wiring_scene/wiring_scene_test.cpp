// The scene entries as the program fills them: interiors reserved and loaded each into a
// universe of its own, roads found over the town floor's super map, building models
// placed where the old ones stood.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "base/vfs.h"
#include "characters/d3_model_bind.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/scene_writer.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_view.h"
#include "world/cm_building.h"
#include "world/init_city.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_scene.h"
#include "world/rd_roads.h"
#include "tests/layers/hook_reset.h"

namespace fs = std::filesystem;

namespace {

class WiringScene : public ::testing::Test {
protected:
    const HookReset hooks_;
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 77));
        root = pw_TempFolder("wiring_scene");
        fs::create_directories(root + "/scenes");
        D3Settings s = d3set_Windowed(640, 480, 64, 8);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        d3_CreateCameras();
        main_InstallAll();
        init_ResetUniverses();
        init_OrtGebaeude = -1;
        init_OrtObjekt = -1;
    }
    void TearDown() override
    {
        init_FreeScenes();
        d3mb_Remove();
        d3_Exit();
        vfs_exit(0);
        init_SetGfxPath(nullptr);
        gm_Exit();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& name, const SwScene& scene)
    {
        const std::vector<uint8_t> bytes = scw_Scene(scene);
        std::ofstream(root + "/scenes/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void mount()
    {
        vfs_exit(0);
        ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    }
    // An interior scene for the building's location with one room node.
    void interior(GebaeudeInst* g, const char* room)
    {
        char ort[40];
        init_GetLocationName(g->prot, ort, sizeof ort);
        std::string upper = ort;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        SwScene sc;
        SwObject o;
        o.name = room;
        sc.roots.push_back(o);
        write("gb_" + upper + ".ed3", sc);
    }
    static uint32_t findIn(int universe, const char* name)
    {
        const int before = d3_ModelHooks.selectUniverse(universe, 1);
        const uint32_t n = d3_ModelHooks.findObject(0, name);
        d3_ModelHooks.selectUniverse(before, 1);
        return n;
    }
    TinyTown town;
    std::string root;
};

TEST_F(WiringScene, WiringInteriors)
{
    ASSERT_NE(gm_GebKategorie(town.schmiede->prot), gm_GebKategorie(town.werkstatt->prot));
    interior(town.schmiede, "raum_esse");
    interior(town.werkstatt, "raum_hobelbank");
    mount();

    // Both are reserved first, each in a universe of its own, nothing loaded yet.
    const int a = init_EnsureBuildingScene(town.schmiede);
    const int b = init_EnsureBuildingScene(town.werkstatt);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b) << "two reserved interiors share one universe";
    EXPECT_TRUE(d3_ModelHooks.isReserved(a));
    EXPECT_TRUE(d3_ModelHooks.isReserved(b));
    EXPECT_EQ(init_EnsureBuildingScene(town.schmiede), a) << "the slot is kept";
    EXPECT_EQ(findIn(a, "raum_esse"), 0u);

    // Entering loads the reserved universe and clears its mark.
    init_LoadGebaeudeScene(town.schmiede->prot);
    init_LoadGebaeudeScene(town.werkstatt->prot);
    EXPECT_FALSE(d3_ModelHooks.isReserved(a));
    EXPECT_FALSE(d3_ModelHooks.isReserved(b));
    EXPECT_NE(findIn(a, "raum_esse"), 0u);
    EXPECT_EQ(findIn(a, "raum_hobelbank"), 0u);
    EXPECT_NE(findIn(b, "raum_hobelbank"), 0u);
    EXPECT_EQ(findIn(b, "raum_esse"), 0u);
    EXPECT_EQ(d3_CurrentUniverse, 0) << "the town stays current";

    // A loaded interior is not loaded twice, and no third reservation takes either universe.
    init_LoadGebaeudeScene(town.schmiede->prot);
    int esse = 0;
    d3_ModelHooks.forEachObject(a, 0, 0x1ff,
                                [](uint32_t n, void* u) {
                                    const char* name = d3_ModelHooks.nodeName(n);
                                    *static_cast<int*>(u) += name && std::string(name) == "raum_esse";
                                    return 1;
                                },
                                &esse);
    EXPECT_EQ(esse, 1);
    const int free = d3_ModelHooks.freeUniverse();
    EXPECT_NE(free, a);
    EXPECT_NE(free, b);

    // Freeing the scenes gives the universes back.
    init_FreeScenes();
    EXPECT_EQ(init_GebaeudeSzene[gm_GebKategorie(town.schmiede->prot)], -1);
    EXPECT_EQ(d3_ModelHooks.freeUniverse(), 1);
}

// A reserved universe emptied by the engine alone (the current universe cleared by
// d3_ClearUniverse, as a savegame's scene section and the menus do) is free without its
// mark: the next scene loaded into it is no reservation.
TEST_F(WiringScene, AUniverseEmptiedByTheEngineKeepsNoReservation)
{
    interior(town.schmiede, "raum_esse");
    mount();
    const int a = init_EnsureBuildingScene(town.schmiede);
    ASSERT_GT(a, 0);
    ASSERT_TRUE(d3_ModelHooks.isReserved(a));
    // The engine empties the current universe on its own (d3_ClearUniverse).
    d3_SelectUniverse(a, 1);
    d3_DeleteUniverse(a);
    d3_SelectUniverse(0, 1);
    init_ResetUniverses();
    ASSERT_EQ(d3_ModelHooks.freeUniverse(), a);
    d3_Universes[a].inUse = 1;   // taken for another scene
    EXPECT_FALSE(d3_ModelHooks.isReserved(a));
    d3_ModelHooks.clearUniverse(a);
}

TEST_F(WiringScene, WiringRoads)
{
    // A flat town floor of 64 cells per side, walkable everywhere.
    std::vector<uint8_t> flat(64 * 64, 0);
    D3FloorDesc d;
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "boden");
    std::snprintf(d.textureName, sizeof d.textureName, "boden_tex");
    d.size = 64;
    d.heights = flat.data();
    d.texture = flat.data();
    d.cellSize = 10.0f;
    d.heightScale = 0.5f;
    d3_Work.floor = d3fl_Load(&d);
    ASSERT_NE(d3_Work.floor, nullptr);

    D3FloorView view{};
    ASSERT_TRUE(d3_ModelHooks.floorView(0, &view));
    RdState st{};
    st.floor = &view;
    st.map = d3_ModelHooks.createSuperMap(0, view.size, false);
    ASSERT_NE(st.map, 0u);

    ASSERT_EQ(rd_PathToRoad(&st, 2, 2, 12, 7), 1);
    ASSERT_GE(st.len1, 11);
    EXPECT_EQ(st.path1[0], 2);
    EXPECT_EQ(st.path1[1], 2);
    EXPECT_EQ(st.path1[2 * (st.len1 - 1)], 12);
    EXPECT_EQ(st.path1[2 * (st.len1 - 1) + 1], 7);
    for (int i = 1; i < st.len1; i++) {
        EXPECT_LE(std::abs(st.path1[2 * i] - st.path1[2 * i - 2]), 1) << "step " << i;
        EXPECT_LE(std::abs(st.path1[2 * i + 1] - st.path1[2 * i - 1]), 1) << "step " << i;
    }

    // A wall of water across the whole map leaves no way.
    for (int y = 0; y < view.size; y++)
        d3_ModelHooks.setOccupancy(st.map, 8, y, 10);
    EXPECT_EQ(rd_PathToRoad(&st, 2, 2, 12, 7), 0);
    EXPECT_EQ(st.len1, 0);
    d3_ModelHooks.deleteSuperMap(st.map);
}

TEST_F(WiringScene, WiringBuildings)
{
    // The smithy's model stands turned somewhere in the town; the next level's group
    // file is there to load.
    GebaeudeInst* g = town.schmiede;
    std::string next = lpGebaeudePROT[g->prot + 1].name;
    for (char& c : next)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    SwObject group;
    group.name = "gb_" + next;
    const std::vector<uint8_t> bytes = scw_Group({group}, 980156603);
    fs::create_directories(root + "/gebaeude");
    std::ofstream(root + "/gebaeude/gb_" + next + ".ogr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    mount();
    init_SetGfxPath("");

    const float pos[3] = {120, 0, -30}, dir[3] = {0, 1.25f, 0};
    const uint32_t old = d3_ModelHooks.createGroup(0, "gb_ALT");
    ASSERT_NE(old, 0u);
    d3_ModelHooks.setTransform(old, pos, dir);
    g->hNode = old;

    ASSERT_EQ(cmt_Wait(cm_RequestSetGebUpgrade(g->id)), CM_SUCCESS) << cmt_TakeLog();
    const uint32_t node = g->hNode;   // a packed field: compared through a copy
    ASSERT_NE(node, 0u) << cmt_TakeLog();
    EXPECT_NE(node, old);
    EXPECT_EQ(d3_ModelHooks.nodeName(old), nullptr) << "the old model is removed";
    float p[3], r[3];
    ASSERT_TRUE(d3_ModelHooks.transform(node, p, r));
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(p[i], pos[i]) << "position " << i;
        EXPECT_FLOAT_EQ(r[i], dir[i]) << "direction " << i;
    }
    EXPECT_EQ(d3_ModelHooks.bound(node), int32_t(g->id));
    EXPECT_FALSE(d3_ModelHooks.transform(old, p, r)) << "a dead node has no transform";
}

} // namespace
