/*
 * Builds a small data folder on disk, mounts it for the engine and loads floors over it. SetUp
 * writes the layer textures first and mounts last. A floor is described either by the names of map
 * files, through desc(), or by maps in memory, where embedded() completes such a description and
 * loads it. TearDown closes the engine before it looks for blocks left behind.
 */
#include "tests/d3floor/floor_fixture.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "units/d3/d3_textures.h"

namespace fs = std::filesystem;

void FloorTest::SetUp()
{
    FrameTest::SetUp();
    // The process id keeps test programs running side by side out of each other's folder.
    root = (fs::temp_directory_path() / ("d3floor_" + std::to_string(getpid()))).string() + "/";
    fs::remove_all(root);
    ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/SAND_high.BMP", 8, 200, 50, 40));
    ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/WIESE_high.BMP", 8, 40, 190, 50));
    ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/WASSER_high.BMP", 8, 150, 100, 40));
    ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/WEG_WIESE_high.BMP", 8, 128, 128, 128));
    for (const char* name : {"WEG", "ERDE", "MOOR"})
        ASSERT_TRUE(flw_WriteTexture(root + "textures/floor/" + name + "_high.BMP", 4, 100, 100, 100));
    ASSERT_TRUE(flw_WriteTexture(root + "textures/fx/EF_WASS_06A_2T_W_AN0.BMP", 8, 30, 80, 230));
    fs::create_directories(root + "boden");
    remount();
}

void FloorTest::remount()
{
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    ts_SetTextureDir("textures/");
    d3fl_SceneDir = nullptr;
}

void FloorTest::TearDown()
{
    frame_ReleaseMeshes();
    d3_Exit();
    frame_CloseDevice();
    vfs_exit(0);
    // The count is taken after the engine and the file system have let go of their blocks, but
    // before the memory unit itself shuts down.
    EXPECT_EQ(liveBlocks(), beforeStart_) << "engine left blocks behind";
    m_Shutdown();
    err_Close();
    fs::remove_all(root);
}

D3FloorDesc FloorTest::desc(const char* name, const char* textureName, std::vector<const char*> layers) const
{
    D3FloorDesc d;
    // Zeroing leaves unused layer names empty and the map pointers null.
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "%s", name);
    std::snprintf(d.textureName, sizeof d.textureName, "%s", textureName);
    d.cellSize = 10.0f;
    d.heightScale = 1.0f;
    for (size_t i = 0; i < layers.size() && i < D3FL_LAYERS; i++)
        std::snprintf(d.layerNames[i], sizeof d.layerNames[i], "%s", layers[i]);
    return d;
}

D3Floor* FloorTest::embedded(const FloorMaps& maps, std::vector<const char*> layers)
{
    D3FloorDesc d = desc("mem", "mem_tex", layers);
    d.size = maps.n;
    // The description borrows the vectors' storage, so maps must live until d3fl_Load returns.
    d.heights = maps.heights.data();
    d.texture = maps.texture.data();
    return d3fl_Load(&d);
}
