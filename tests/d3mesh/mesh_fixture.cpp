/*
 * Gives every test a data folder of its own, named after the process id so parallel runs do not
 * collide, and points the file system, scene directory and texture directory at it. Files written
 * through put() become visible because it ends in rescan(), which closes and reopens the file
 * system. meshtest_Read() skips the disk and parses bytes straight from memory.
 */
#include "tests/d3mesh/mesh_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "base/display.h"
#include "base/vfs.h"
#include "platform/d3d8.h"
#include "platform/regstore.h"
#include "units/d3/d3_scenedir.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"

namespace fs = std::filesystem;

void D3Mesh::SetUp()
{
    D3Test::SetUp();
    root = (fs::temp_directory_path() / ("d3mesh_" + std::to_string(getpid()))).string() + "/";
    fs::remove_all(root);
    fs::create_directories(root + "objects/town");
    fs::create_directories(root + "textures");
    d3io_LODMode = d3io_LOD_HIGH;
    rescan();
}

void D3Mesh::TearDown()
{
    vfs_exit(0);
    D3Test::TearDown();
    std::error_code ec;
    // A test may have taken the rights away, and remove_all could not empty the folder then. The
    // error code keeps a failure from throwing.
    fs::permissions(root + "objects", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
    d3_SetSceneDir(nullptr);
}

void D3Mesh::rescan()
{
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    d3_SetSceneDir("objects/");
    ts_SetTextureDir("textures/");
}

void D3Mesh::put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(bgfw_WriteFile(pathOf(name), bytes));
    rescan();
}

std::vector<uint8_t> D3Mesh::bytesOf(const std::string& name) const
{
    std::ifstream f(pathOf(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool meshtest_Read(const std::vector<uint8_t>& bytes, D3MeshReadBuffer* out)
{
    *out = D3MeshReadBuffer{};
    return d3io_ReadBGIMemory(bytes.data(), bytes.size(), out, nullptr) != 0;
}
