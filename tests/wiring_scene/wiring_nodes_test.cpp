// The scene's light values and the town's visibility cluster as the program fills them:
// the town scene's flickering lights come out of the load fixed in every preset and in
// their current values, and the cluster the model rebuilds holds the marked meshes,
// loses the ones removed and is the one the frame culls.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "base/vfs.h"
#include "characters/d3_model_bind.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/scene_writer.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "town/sv_frame.h"
#include "units/d3/d3_cluster.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "world/gm_proto.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_scene.h"
#include "world/init_stadt.h"

namespace fs = std::filesystem;

namespace {

class WiringNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        root = pw_TempFolder("wiring_nodes");
        fs::create_directories(root + "/scenes");
        D3Settings s = d3set_Windowed(640, 480, 64, 8);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        d3_CreateCameras();
        main_InstallAll();
        init_ResetUniverses();
    }
    void TearDown() override
    {
        init_FreeScenes();
        frame_ReleaseMeshes();
        d3mb_Remove();
        d3_Exit();
        vfs_exit(0);
        gm_Exit();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    uint32_t mesh(const char* name, float x)
    {
        if (!cube) {
            D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
            const FrameBox box = {{-10, -10, -10}, {10, 10, 10}, 0};
            cube = frame_BoxMesh("cube", &box, 1, &grey, 1);
        }
        const char* levels[] = {"cube"};
        return d3mb_Handle(frame_Mesh(name, levels, 1, {x, 0, 0}));
    }
    static int members()
    {
        return sv_TownCluster ? sv_TownCluster->count : -1;
    }
    std::string root;
    D3StockMesh* cube = nullptr;
};

TEST_F(WiringNodes, TheTownScenesFlickeringLightsAreFixedInEveryPresetAndNow)
{
    SwScene sc;
    SwObject dark, blue;
    dark.name = "r_fackel_dunkel";     // "r": a flickering light
    dark.type = D3_FLICKER;
    dark.light.colour[0] = 100, dark.light.colour[1] = 50, dark.light.colour[2] = 0;
    dark.light.intensity = 0.8f;
    blue = dark;
    blue.name = "r_fackel_blau";
    blue.light.colour[2] = 30;
    sc.roots = {dark, blue};
    const std::vector<uint8_t> bytes = scw_Scene(sc);
    std::ofstream(root + "/scenes/STADT_PROBE.ed3", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);

    ASSERT_TRUE(init_LoadStadtScene("PROBE"));
    const uint32_t fixed = d3_ModelHooks.findObject(0, "r_fackel_dunkel");
    const uint32_t kept = d3_ModelHooks.findObject(0, "r_fackel_blau");
    ASSERT_NE(fixed, 0u);
    ASSERT_NE(kept, 0u);
    float v[8][14], w[8][14];
    ASSERT_TRUE(d3_ModelHooks.lightValues(fixed, v));
    ASSERT_TRUE(d3_ModelHooks.lightValues(kept, w));
    for (int set = 0; set < 8; ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        EXPECT_FLOAT_EQ(v[set][6], 100.0f);
        EXPECT_FLOAT_EQ(v[set][7], 40.0f) << "green x 0.8";
        EXPECT_FLOAT_EQ(v[set][8], 7.5f) << "blue from red and green";
        EXPECT_FLOAT_EQ(v[set][9], 0.4f) << "intensity halved";
        EXPECT_FLOAT_EQ(v[set][10], set < 7 ? 100.0f + float(set) : 100.0f) << "the set's own radius";
        EXPECT_FLOAT_EQ(v[set][13], 15.0f) << "flicker period";
        EXPECT_FLOAT_EQ(w[set][7], 50.0f) << "a light with blue is left alone";
        EXPECT_FLOAT_EQ(w[set][9], 0.8f);
    }
    // The values are the engine's own: its presets and the light's current colour.
    const D3SceneObject* o = d3mb_Object(fixed);
    EXPECT_FLOAT_EQ(o->light->presets[3].colour.z, 7.5f);
    EXPECT_FLOAT_EQ(o->extra1.z, 7.5f);
    EXPECT_FLOAT_EQ(o->extra2.y, 0.4f);
    EXPECT_FALSE(d3_ModelHooks.lightValues(mesh("kein_licht", 0), v)) << "a mesh has no light values";
}

TEST_F(WiringNodes, TheTownClusterHoldsTheMarkedMeshesUntilTheyGo)
{
    // Classes 0, 1, 3 and 4 belong in the cluster, 2 does not.
    const int classes[] = {0, 1, 2, 3, 4};
    std::vector<uint32_t> nodes;
    for (int k : classes) {
        const std::string name = "haus_" + std::to_string(k);
        nodes.push_back(mesh(name.c_str(), 40.0f * float(k)));
        d3_ModelHooks.setClass(nodes.back(), k, 0);
    }
    EXPECT_FALSE(d3_ModelHooks.hasCluster());
    init_RebuildClusters();
    ASSERT_TRUE(d3_ModelHooks.hasCluster());
    EXPECT_EQ(members(), 4);

    // The frame culls that cluster: seen from behind, its boxes are culled.
    d3_SetPosition3f(d3_ActiveCamera, 0, 0, -500);
    d3_SetRotation3f(d3_ActiveCamera, 0, 3.14159f, 0);
    d3_ClusterCull(sv_TownCluster, d3_ActiveCamera, 4711);
    EXPECT_EQ(d3mb_Object(nodes[0])->draw->classFrame, 4711);

    // A node taken out of the cluster, and one removed without that step, both leave it.
    d3_ModelHooks.clusterRemove(nodes[1]);
    EXPECT_EQ(members(), 3);
    d3_ModelHooks.removeNode(nodes[3]);
    EXPECT_EQ(members(), 2) << "a freed mesh leaves no link behind";
    init_RebuildClusters();
    EXPECT_EQ(members(), 3) << "the model marks its meshes again; the freed one is gone";

    init_FreeScenes();
    EXPECT_FALSE(d3_ModelHooks.hasCluster());
    EXPECT_EQ(sv_TownCluster, nullptr);
}

}  // namespace
