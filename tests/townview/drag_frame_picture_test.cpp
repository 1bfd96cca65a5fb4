// The drag frame drawn headless through the GL device: begun outside the 3D view it
// is clamped to the view's edge; its four edges in white, the inside untouched;
// saved as drag_frame.bmp.
#include <gtest/gtest.h>

#include "base/display.h"
#include "base/input.h"
#include "tests/support/picture.h"
#include "town/sv_frame.h"
#include "town/sv_mouse.h"
#include "units/d3/d3_view.h"

namespace {

constexpr int kPicW = 320, kPicH = 240;
constexpr uint32_t kFrameBackground = 0xFF203040;

class DragFramePicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openEngine({.title = "drag frame", .width = kPicW, .height = kPicH}));
        dd_CreateFont();
        saved = d3_View;
        // The 3D view leaves a border of 20 pixels left and 10 on top.
        d3_View.x = 20.0f;
        d3_View.y = 10.0f;
        d3_View.width = 280.0f;
        d3_View.height = 200.0f;
    }
    void TearDown() override
    {
        keepOnFailure("drag_frame_failed.bmp");
        sv_EndDragFrame();
        in_Mouse = {};
        d3_View = saved;
        dd_ReleaseFont();
        closeEngine();
    }
    D3View saved{};
};

TEST_F(DragFramePicture, ClampedFrameEdges)
{
    int32_t r[4];
    sv_ViewportRect(r);
    ASSERT_EQ(r[0], 20);
    ASSERT_EQ(r[1], 10);
    ASSERT_EQ(r[2], 300);
    ASSERT_EQ(r[3], 210);
    in_Mouse.x = 5;      // left of the view
    in_Mouse.y = 50;
    sv_BeginDragFrame();
    in_Mouse.x = 200;
    in_Mouse.y = 230;    // below it
    sv_SelectPersonsInFrame();
    ASSERT_EQ(dev->Clear(0, nullptr, D8CLEAR_TARGET, kFrameBackground, 1.0f, 0), D8_OK);
    sv_DrawDragFrame();
    D8Surface* bb = backBuffer();
    ASSERT_NE(bb, nullptr);
    const PicImage img = pic_Read(bb);
    ASSERT_FALSE(img.rgb.empty());
    const uint32_t white = 0xFFFFFF, back = kFrameBackground & 0xFFFFFF;
    // Corners (20, 50) and (200, 209).
    const struct {
        int x, y;
        uint32_t rgb;
        const char* what;
    } px[] = {
        {100, 50, white, "top edge"},     {200, 120, white, "right edge"},
        {100, 209, white, "bottom edge"}, {20, 120, white, "left edge at the view's edge"},
        {100, 120, back, "inside"},       {10, 120, back, "left of the view"},
        {100, 215, back, "below the view"}, {210, 120, back, "right of the frame"},
    };
    for (const auto& p : px)
        EXPECT_EQ(img.at(p.x, p.y), p.rgb) << p.what << " (" << p.x << ", " << p.y << ")";
    EXPECT_TRUE(pic_Save(bb, "drag_frame.bmp"));
    bb->Release();
}

}  // namespace
