// A mesh read from a mesh file through the stock loader is drawn by the frame.
#include <filesystem>
#include <unistd.h>

#include "base/display.h"
#include "base/vfs.h"
#include "tests/d3frame/frame_fixture.h"
#include "tests/support/bgf_writer.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_scenedir.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

namespace {

namespace fs = std::filesystem;

class FrameLoaded : public FrameTest {};

// Follows one cube all the way from bytes on disk through the virtual file system and the stock to
// the device's draw calls.
TEST_F(FrameLoaded, AStockMeshFromAFileIsDrawn)
{
    // The process id keeps runs side by side out of each other's folder. The closing slash is
    // needed because the paths below are joined by plain concatenation.
    const std::string root = (fs::temp_directory_path() / ("d3frame_" + std::to_string(getpid()))).string() + "/";
    fs::remove_all(root);
    fs::create_directories(root + "objects");
    ASSERT_TRUE(bgfw_WriteFile(root + "objects/box.bgf", bgfw_Build(bgfw_Cube(20.0f, "none.bmp"))));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    d3_SetSceneDir("objects/");
    ts_SetTextureDir("textures/");
    d3io_LODMode = d3io_LOD_HIGH;
    // The mesh must be in stock before frame_Mesh refers to it by name.
    ASSERT_NE(d3io_LoadStockNoRef("box", "box"), nullptr);
    const char* levels[] = {"box"};
    D3SceneObject* o = frame_Mesh("box", levels, 1, {0, 0, 0});
    ASSERT_NE(o->chosen, nullptr);
    placeCamera({0, 0, -300});
    d3d_Device->ResetCalls();
    d3_Render();
    EXPECT_EQ(d3l_Frame.drawCount, 1);
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 1u);
    // Six sides of two triangles each, drawn in a single call.
    EXPECT_EQ(d3d_Device->PrimitivesDrawn(), 12u);
    // The file system is closed before its folder goes, and the global scene folder is reset for
    // later tests.
    vfs_exit(0);
    d3_SetSceneDir(nullptr);
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
