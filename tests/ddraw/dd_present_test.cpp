// The stand-in's front buffer reaches the window: a presented frame is read back from
// the device that shows it, in full screen and in a window, and a dropped frame shows
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d8.h"
#include "platform/window.h"
#include "tests/ddraw/dd_fixture.h"
#include "tests/support/picture.h"

namespace {

// Adds a hidden window to the display fixture. A test opens the display on it with openOn, paints
// the back buffer with fill, calls dd_Present, then reads the device's picture through shown.
class DdPresent : public DdTest {
protected:
    PlWindow* win = nullptr;
    void TearDown() override
    {
        // The display closes before the window it was opened on is destroyed. DdTest::TearDown
        // closes it a second time, so closing must tolerate a display that is already closed.
        dd_CloseDisplay();
        if (win) {
            pl_DestroyWindow(win);
            pl_DropMessages(win);
        }
        DdTest::TearDown();
    }
    ::testing::AssertionResult openOn(int32_t mode, int32_t winW, int32_t winH, int32_t w = 800, int32_t h = 600)
    {
        // The window is stored in the member before the later steps can fail, so TearDown destroys
        // it even when openOn reports a failure.
        win = pl_CreateWindow("ddraw present", -1, -1, winW, winH, PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN);
        if (!win) return ::testing::AssertionFailure() << "no window";
        if (!dd_CreateDirectDraw(mode, 16, win, nullptr)) return ::testing::AssertionFailure() << "no DirectDraw";
        if (!dd_OpenDisplay(w, h, 16, mode, win, nullptr, 0))
            return ::testing::AssertionFailure() << "the display did not open";
        return ::testing::AssertionSuccess();
    }
    // The value is a raw pixel in the target's own format, and right and bottom are exclusive. A
    // failed ASSERT here returns from fill only; the calling test goes on.
    static void fill(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t value)
    {
        const D6Rect rect = {l, t, r, b};
        ASSERT_TRUE(dd_FillRect(dd_BackBuffer, &rect, value));
    }
    // Gives null while no device shows the front buffer. Otherwise GetBackBuffer adds a reference,
    // which the caller must release.
    D8Surface* shown()
    {
        D8Device* dev = dd_FrontBuffer ? dd_FrontBuffer->shownOn() : nullptr;
        D8Surface* bb = nullptr;
        if (dev) dev->GetBackBuffer(0, 0, &bb);
        return bb;
    }
};

TEST_F(DdPresent, FullScreenFlipShowsThe565FrameInTheWindow)
{
    ASSERT_TRUE(openOn(DD_FULLSCREEN, 800, 600));
    EXPECT_EQ(dd_FrontBuffer->shownOn(), nullptr) << "nothing shown before the first frame";
    fill(0, 0, 400, 300, 0xFFFF);          // white
    fill(400, 0, 800, 300, 0xF800);        // red
    fill(0, 300, 400, 600, 0x07E0);        // green
    fill(400, 300, 800, 600, 0x8410);      // 16 / 32 / 16 of 31 / 63 / 31
    // The neighbour at 11,10 must stay white, which proves both the exclusive right edge and that
    // pixels are not blended on the way to the window.
    fill(10, 10, 11, 11, 0x001F);          // one blue pixel
    dd_Present();
    D8Surface* bb = shown();
    ASSERT_NE(bb, nullptr);
    const PicImage img = pic_Read(bb);
    ASSERT_EQ(img.width, 800);
    ASSERT_EQ(img.height, 600);
    // Channels widen by v * 255 / max, cut down: in 0x8410, 16 * 255 / 31 gives 131 (0x83) and 32
    // * 255 / 63 gives 129 (0x81). Repeating the high bits instead would give 0x84 and 0x82.
    struct Px { int x, y; uint32_t rgb; } cases[] = {
        {0, 0, 0xFFFFFF}, {399, 299, 0xFFFFFF}, {400, 0, 0xFF0000}, {799, 299, 0xFF0000},
        {0, 300, 0x00FF00}, {399, 599, 0x00FF00}, {400, 300, 0x838183}, {799, 599, 0x838183},
        {10, 10, 0x0000FF}, {11, 10, 0xFFFFFF},
    };
    for (const Px& p : cases)
        EXPECT_EQ(img.at(p.x, p.y), p.rgb) << "pixel " << p.x << "," << p.y;
    EXPECT_TRUE(pic_Save(bb, "dd_present.bmp"));
    EXPECT_EQ(dd_FrontBuffer->shownOn()->Calls(D8C_Present), 1u);
    bb->Release();

    // The next frame shows the next back buffer's pixels on the same device.
    fill(0, 0, 800, 600, 0x001F);
    dd_Present();
    bb = shown();
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(pic_Pixel(bb, 500, 500), 0x0000FFu);
    EXPECT_EQ(dd_FrontBuffer->shownOn()->Calls(D8C_Present), 2u);
    bb->Release();
}

TEST_F(DdPresent, WindowShowsItsClientRectangleOfTheFrame)
{
    ASSERT_TRUE(openOn(DD_DIRECTWINDOW, 320, 240, 320, 240));
    fill(0, 0, 320, 240, 0x0000);
    // Single pixels in opposite corners reveal a frame that is shifted or stretched by even one
    // pixel.
    fill(0, 0, 1, 1, 0xFFFF);
    fill(319, 239, 320, 240, 0xF800);
    dd_Present();
    D8Surface* bb = shown();
    ASSERT_NE(bb, nullptr);
    const PicImage img = pic_Read(bb);
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 240);
    EXPECT_EQ(img.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(img.at(319, 239), 0xFF0000u);
    EXPECT_EQ(img.at(160, 120), 0x000000u);
    bb->Release();
}

TEST_F(DdPresent, FiveFiveFiveChannelsWidenToFull)
{
    // Set before openOn, so that the display is created with 5-5-5 surfaces.
    d6_Knobs().rgb555 = true;
    ASSERT_TRUE(openOn(DD_FULLSCREEN, 800, 600));
    // Both values are full only in 5-5-5: read as 5-6-5, 0x7FFF would have red 15 of 31 and 0x03E0
    // green 31 of 63.
    fill(0, 0, 10, 10, 0x7FFF);
    fill(10, 0, 20, 10, 0x03E0);
    dd_Present();
    D8Surface* bb = shown();
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(pic_Pixel(bb, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(pic_Pixel(bb, 15, 5), 0x00FF00u);
    bb->Release();
}

TEST_F(DdPresent, DroppedFrameShowsNothing)
{
    ASSERT_TRUE(openOn(DD_FULLSCREEN, 800, 600));
    d6_Knobs().restoreFails = true;
    // Nothing has been presented yet, so a null device afterwards can only mean that this frame
    // was dropped.
    dd_FrontBuffer->loseFor(5);
    dd_Present();
    EXPECT_EQ(dd_FrontBuffer->shownOn(), nullptr) << "a lost frame that is not restored is not shown";
}

// The frame the save games' thumbnails read: row 0 is the top row in every mode (the
// DIB's rows run bottom-up in memory), the colours as the target unpacks them.
TEST_F(DdTest, ReadFrameTakesTheTargetTopRowFirst)
{
    for (int32_t mode : {DD_DRAWDIB, DD_FULLSCREEN, DD_FULLSCREENSOFT}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_TRUE(open(mode, 16, 0, 640, 480));
        ASSERT_TRUE(dd_LockTarget());
        // A horizontal line leaves out its larger x, so 0 to 640 fills the whole row and 639 to
        // 640 below sets one pixel.
        dd_DrawLine16(0, 0, 640, 0, uint16_t(dd_PackColor(255, 255, 255)));
        dd_DrawLine16(639, 479, 640, 479, uint16_t(dd_PackColor(255, 0, 0)));
        dd_UnlockTarget();
        std::vector<uint32_t> rgb;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(dd_ReadFrame(rgb, &w, &h));
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        ASSERT_EQ(rgb.size(), size_t(640 * 480));
        // Unpacking shifts without filling the low bits: 31 << 3 is 0xF8 and six-bit green gives
        // 63 << 2, 0xFC.
        const uint32_t white = mode == DD_DRAWDIB ? 0xF8F8F8u : 0xF8FCF8u;   // the DIB is 5-5-5
        EXPECT_EQ(rgb[0], white);
        EXPECT_EQ(rgb[639], white);
        EXPECT_EQ(rgb[640], 0u) << "row 1 is still black";
        // The red pixel is the last of the bottom row. With the rows reversed it would turn up at
        // index 639 instead.
        EXPECT_EQ(rgb[640 * 480 - 1], 0xF80000u);
        EXPECT_EQ(dd_Pixels, nullptr) << "the read leaves the target unlocked";
        dd_CloseDisplay();
    }
    // Starts with three elements and sizes of 1, so the checks show that a failed read clears its
    // outputs and does not just leave them alone.
    std::vector<uint32_t> rgb(3);
    int32_t w = 1, h = 1;
    EXPECT_FALSE(dd_ReadFrame(rgb, &w, &h)) << "no frame once the display is closed";
    EXPECT_TRUE(rgb.empty());
    EXPECT_EQ(w, 0);
}

}  // namespace
