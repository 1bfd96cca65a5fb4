// The room arrows drawn headless through the GL device: in the home view of a room
// with every view each edge shows its arrow at its place, and without the right to
// look around none shows; saved as room_arrows.bmp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/timebase.h"
#include "hud/hud_hooks.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "tests/support/shape_writer.h"
#include "tests/support/tiny_town.h"
#include "town/sv_camera.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"

namespace {

// Draws the room arrows over a plain background through GL and checks single pixels of the back
// buffer. The fixture writes its own graphics file with one plain colour per arrow frame, so a
// pixel's colour tells which frame was drawn there. It then opens the 2D layer on that file,
// builds the small town and sets up a camera with a position for every view. The test draws once
// with the right to look around and twice without it.
constexpr int W = 640, H = 480;
// The pixel checks name the same colour without its alpha, as 0x202020.
constexpr uint32_t kBackground = 0xFF202020;

// The arrows' frames, one colour each.
const GgColour kFrame[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                            {255, 0, 255}, {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};

// Builds the graphics file in memory. The entries before SV_ARROW_GRAPHIC are small grey fillers
// that only bring the arrows to their index.
std::vector<uint8_t> graphics()
{
    std::vector<GfxwEntry> all;
    for (int n = 0; n <= SV_ARROW_GRAPHIC; ++n) {
        GfxwEntry e;
        e.name = "_BILD_" + std::to_string(n);
        e.width = e.height = 2;
        e.data = shpw_Bank({shpw_Solid(2, 2, 128, 128, 128)}, e.name);
        all.push_back(e);
    }
    GfxwEntry& arrows = all[SV_ARROW_GRAPHIC];
    arrows.name = "_PFEILE_RAUM";
    arrows.width = arrows.height = 32;
    std::vector<std::vector<uint8_t>> shapes;
    // The shapes keep the order of kFrame, so frame n of the bank has colour n.
    for (const GgColour& c : kFrame)
        shapes.push_back(shpw_Solid(32, 32, c.r, c.g, c.b));
    arrows.data = shpw_Bank(shapes, arrows.name);
    return gfxw_Build(all);
}

class SceneViewPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "room arrows", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("SceneViewPicture");
        path_MakeDir((dir + "gfx").c_str());
        // The file has to exist before d2_Open reads it from this directory.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", graphics()));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 5));
        savedFlags = hud_Hooks.flagWord;
        hud_Hooks.flagWord = [] { return uint32_t(0x8); };
        savedCamera = d3_ActiveCamera;
        // Each view gets its own position, 10, 20, 30 and so on in x, so none is left at zero and
        // every edge has a view to lead to.
        for (int i = 0; i < SV_VIEWS; ++i)
            camera.pairs[i][0] = {10.0f * float(i + 1), 5.0f, 0.0f};
        d3_ActiveCamera = &camera;
        AktSpieler = town.spieler;
        sv_CurBuilding = town.werkstatt;
        sv_ResetLookAround();
    }
    void TearDown() override
    {
        // Comes first, while the engine and its picture still exist.
        keepOnFailure("room_arrows_failed.bmp");
        sv_ClearLocation();
        // The test's camera is a member of the fixture, so the global must not keep pointing at
        // it.
        d3_ActiveCamera = savedCamera;
        hud_Hooks.flagWord = savedFlags;
        gm_Exit();
        d2_Close();
        ts_Exit();
        closeEngine();
    }
    // The arrows of the frame drawn over a plain background.
    D8Surface* draw()
    {
        EXPECT_EQ(dev->Clear(0, nullptr, D8CLEAR_TARGET, kBackground, 1.0f, 0), D8_OK);
        sv_DrawRoomArrows();
        // The arrows wait in the quad queue, so they are flushed before the buffer is read. The
        // reset then leaves the queue empty for the next draw.
        plyshp_Flush(0, nullptr, nullptr);
        plyshp_ResetQueue();
        // The caller releases the surface.
        return backBuffer();
    }
    std::string dir;
    TinyTown town;
    D3SceneObject camera{};
    D3SceneObject* savedCamera = nullptr;
    uint32_t (*savedFlags)() = nullptr;
};

TEST_F(SceneViewPicture, RoomArrowsAtTheViewEdges)
{
    ASSERT_NE(gm_GetRechte(town.spieler, town.werkstatt, nullptr, nullptr) & 0x1000, 0) << "his own workshop";
    // Set by hand, since no scene-view step runs here to compute the rights; 0x1000 is the bit the
    // arrows depend on.
    sv_LocationRights = 0x1000;
    D8Surface* bb = draw();
    ASSERT_NE(bb, nullptr);
    // Home with every view: left 3, right 5, lower 1, upper 7, each 32 x 32 at its place.
    const struct {
        int x, y, frame;
        const char* what;
    } arrows[] = {
        {4, H / 2, 3, "left arrow"},
        {W - 150, H / 2, 5, "right arrow"},
        {W / 2 - 16, H - 32, 1, "lower arrow"},
        {W / 2 - 16, 56, 7, "upper arrow"},
    };
    for (const auto& a : arrows) {
        // The centre and a point one pixel inside the corner show that the arrow fills its place.
        // The left arrow covers x 4 to 35 and y 240 to 271, so (20, 256) and (5, 241) have its
        // colour, while (37, 256) and (20, 238) lie outside and keep the background.
        EXPECT_TRUE(pic_Near(bb, a.x + 16, a.y + 16, pic_Drawn(kFrame[a.frame]), 10, a.what));
        EXPECT_TRUE(pic_Near(bb, a.x + 1, a.y + 1, pic_Drawn(kFrame[a.frame]), 10, a.what));
        EXPECT_TRUE(pic_Near(bb, a.x + 33, a.y + 16, 0x202020, 4, "right of it"));
        EXPECT_TRUE(pic_Near(bb, a.x + 16, a.y - 2, 0x202020, 4, "above it"));
    }
    EXPECT_TRUE(pic_Near(bb, W / 2, H / 2, 0x202020, 4, "the middle stays clear"));
    EXPECT_TRUE(pic_Save(bb, logcap_Dir() + "room_arrows.bmp"));
    bb->Release();

    // Without the right to look around (a frame late, or another's house): no arrows.
    for (uint16_t rights : {uint16_t(0), uint16_t(0xefff)}) {
        sv_LocationRights = rights;
        // draw clears the buffer first, so no arrow of the earlier picture can remain.
        bb = draw();
        ASSERT_NE(bb, nullptr);
        for (const auto& a : arrows)
            EXPECT_TRUE(pic_Near(bb, a.x + 16, a.y + 16, 0x202020, 4, a.what));
        bb->Release();
    }
}

}  // namespace
