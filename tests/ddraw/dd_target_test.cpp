// The drawing target: pixel formats, packing, the frame's clear, locks that
// recover from loss, lines, and the picture of a 5-6-5 target.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ddraw/dd_fixture.h"

namespace {

using DdTarget = DdTest;

TEST_F(DdTarget, PixelFormatsFromTheBackBufferAndTheDib)
{
    // A shift is the position of the channel's lowest bit, a loss is 8 minus its width. Green in
    // 5-6-5 has six bits from bit 5, hence shift 5 and loss 2.
    struct Case {
        int32_t mode, depth;
        bool rgb555;
        uint8_t shifts[3], losses[3];
        int32_t code;
        uint32_t white;
    } cases[] = {
        {DD_FULLSCREEN, 16, false, {11, 5, 0}, {3, 2, 3}, 565, 0xFFFF},
        {DD_FULLSCREEN, 16, true, {10, 5, 0}, {3, 3, 3}, 555, 0x7FFF},
        {DD_FULLSCREEN, 32, false, {16, 8, 0}, {0, 0, 0}, 888, 0xFFFFFF},
        {DD_DRAWDIB, 16, false, {10, 5, 0}, {3, 3, 3}, 555, 0x7FFF},
        {DD_DRAWDIB, 24, false, {16, 8, 0}, {0, 0, 0}, 888, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " depth " + std::to_string(c.depth));
        // Written for every case, false included, so the 5-5-5 setting of one case does not leak
        // into the next. The 16-bit DIB is 5-5-5 even with the knob off.
        d6_Knobs().rgb555 = c.rgb555;
        ASSERT_TRUE(open(c.mode, c.depth));
        EXPECT_EQ(dd_RedShift, c.shifts[0]);
        EXPECT_EQ(dd_GreenShift, c.shifts[1]);
        EXPECT_EQ(dd_BlueShift, c.shifts[2]);
        EXPECT_EQ(dd_RedLoss, c.losses[0]);
        EXPECT_EQ(dd_GreenLoss, c.losses[1]);
        EXPECT_EQ(dd_BlueLoss, c.losses[2]);
        EXPECT_EQ(dd_FormatCode, c.code);
        EXPECT_EQ(dd_PackColor(255, 255, 255), c.white);
        dd_CloseDisplay();
    }
    d6_ResetKnobs();
    ASSERT_TRUE(open(DD_FULLSCREEN, 16));
    uint8_t r = 0, g = 0, b = 0;
    dd_UnpackColor(0xFFFF, &r, &g, &b);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 252);
    EXPECT_EQ(b, 248);
    // Packing drops the low bits and unpacking returns them as zeros: 0x12 >> 3 is 2, back to
    // 0x10; 0x34 loses nothing in six bits; 0x56 >> 3 is 10, back to 0x50.
    dd_UnpackColor(dd_PackColor(0x12, 0x34, 0x56), &r, &g, &b);
    EXPECT_EQ(r, 0x10);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x50);
}

TEST(DdMasks, ShiftsLossesAndChannelTables)
{
    struct Case {
        uint32_t masks[3];
        uint8_t losses[3], shifts[3];
    } cases[] = {
        {{0xF800, 0x07E0, 0x001F}, {3, 2, 3}, {11, 5, 0}},
        {{0x7C00, 0x03E0, 0x001F}, {3, 3, 3}, {10, 5, 0}},
        {{0xFF0000, 0x00FF00, 0x0000FF}, {0, 0, 0}, {16, 8, 0}},
        {{0x0F00, 0x00F0, 0x000F}, {4, 4, 4}, {8, 4, 0}},
    };
    for (const Case& c : cases) {
        uint8_t l[3], s[3];
        // For each channel the loss comes before the shift, the reverse of the order in the format
        // table above.
        dd_MaskShifts(c.masks[0], c.masks[1], c.masks[2], &l[0], &s[0], &l[1], &s[1], &l[2], &s[2]);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(l[k], c.losses[k]) << "mask " << std::hex << c.masks[k];
            EXPECT_EQ(s[k], c.shifts[k]) << "mask " << std::hex << c.masks[k];
        }
        // Three tables of 256 entries lie end to end, red, green, blue, so channel k with value v
        // is at k * 256 + v.
        std::vector<uint32_t> tables(3 * 256);
        dd_BuildChannelTables(c.masks[0], c.masks[1], c.masks[2], tables.data());
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(tables[k * 256 + 255], c.masks[k]) << "a full channel fills its mask";
            EXPECT_EQ(tables[k * 256 + 0], 0u);
        }
    }
}

TEST_F(DdTarget, ClearOncePerFrameMemoryModesBlackRectanglesClipped)
{
    ASSERT_TRUE(open(DD_DIRECTWINDOW, 16, 0, 64, 48));
    dd_Present();   // a new frame
    // The first clear of the frame takes effect; the one after it is ignored until dd_Present
    // starts another frame.
    dd_ClearTarget(nullptr, 255, 0, 0);
    ASSERT_TRUE(dd_LockTarget());
    EXPECT_EQ(dd_Pixel16(5, 5), 0xF800);
    dd_UnlockTarget();
    dd_ClearTarget(nullptr, 0, 0, 255);
    ASSERT_TRUE(dd_LockTarget());
    EXPECT_EQ(dd_Pixel16(5, 5), 0xF800) << "the second clear of a frame changes nothing";
    dd_UnlockTarget();
    dd_Present();
    // On the 64 x 48 target this is cut to x 0 to 19 and y 40 to 47. Column 20 is the first one
    // outside and keeps the red of the previous frame.
    const D6Rect partly = {-10, 40, 20, 100};
    dd_ClearTarget(&partly, 0, 255, 0);
    ASSERT_TRUE(dd_LockTarget());
    EXPECT_EQ(dd_Pixel16(0, 47), 0x07E0) << "the rectangle cut to the target";
    EXPECT_EQ(dd_Pixel16(19, 40), 0x07E0);
    EXPECT_EQ(dd_Pixel16(20, 40), 0xF800);
    dd_UnlockTarget();
    dd_CloseDisplay();

    for (int32_t mode : {DD_DRAWDIB, DD_DIRECTWINDOWSOFT, DD_FULLSCREENSOFT}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_TRUE(open(mode, 16, 0, 640, 480));
        // Every pixel starts as 0xFFFF, so the black left by the clear can be told from memory
        // that was not touched.
        std::memset(dd_MemBuffer, 0xFF, (size_t)dd_MemSize);
        // Resets the once-per-frame mark by hand, in place of a dd_Present, so that the clear
        // below is carried out.
        dd_TargetCleared = 0;
        // Cut to 640 x 480, this leaves the 4 x 4 block in the bottom right corner. The checks at
        // 635,479 and 639,475 lie one pixel to its left and one above it.
        const D6Rect r = {636, 476, 700, 500};
        dd_ClearTarget(&r, 255, 255, 255);
        ASSERT_TRUE(dd_LockTarget());
        EXPECT_EQ(dd_Pixel16(639, 479), 0) << "memory modes clear to black";
        EXPECT_EQ(dd_Pixel16(635, 479), 0xFFFF);
        EXPECT_EQ(dd_Pixel16(639, 475), 0xFFFF);
        dd_UnlockTarget();
        dd_CloseDisplay();
    }
}

TEST_F(DdTarget, LocksRecoverFromLossAFewTimesAtMost)
{
    ASSERT_TRUE(open(DD_DIRECTWINDOW, 16, 0, 64, 48));
    dd_BackBuffer->loseFor(1);
    EXPECT_TRUE(dd_LockTarget());
    dd_UnlockTarget();
    dd_BackBuffer->loseFor(1000);
    EXPECT_FALSE(dd_LockTarget());
    EXPECT_EQ(dd_Pixels, nullptr);
    // Each attempt uses up one loss, so the remainder shows that the lock gave up after exactly
    // dd_LOST_TRIES attempts and did not loop until the surface came back.
    EXPECT_EQ(dd_BackBuffer->lostLeft(), 1000 - dd_LOST_TRIES);
    // Ends the simulated loss, so the next lock starts from a healthy surface.
    dd_BackBuffer->loseFor(0);
    EXPECT_NE(dd_LockSurfaceNoSysLock(dd_BackBuffer, D6LOCK_READONLY), nullptr);
    dd_UnlockSurface(dd_BackBuffer);
    dd_BackBuffer->loseFor(1000);
    EXPECT_FALSE(dd_FillRect(dd_BackBuffer, nullptr, 0xFFFF));
    dd_BackBuffer->loseFor(1);
    EXPECT_TRUE(dd_FillRect(dd_BackBuffer, nullptr, 0xFFFF));
}

TEST_F(DdTarget, LinesEndsFramesAndCutting)
{
    ASSERT_TRUE(open(DD_DIRECTWINDOWSOFT, 16, 0, 32, 16));
    // Draws a row as text, '#' for any nonzero pixel. It reads through dd_Pixels, so the target
    // must be locked when it is called.
    auto row = [](int32_t y) {
        std::string s;
        for (int32_t x = 0; x < dd_Width; x++) s += dd_Pixel16(x, y) ? '#' : '.';
        return s;
    };
    ASSERT_TRUE(dd_LockTarget());
    dd_DrawLine16(10, 5, 10, 5, 0xFFFF);
    EXPECT_EQ(row(5), std::string(32, '.')) << "a line of no length draws nothing";
    // Drawn from right to left, yet x 13 is still the one left out: the larger x is excluded, not
    // the second point.
    dd_DrawLine16(13, 5, 10, 5, 0xFFFF);
    EXPECT_EQ(row(5), "..........###...................") << "x 10, 11, 12";
    // Unlike a horizontal line, a sloped one includes both of its end points.
    dd_DrawLine16(0, 0, 3, 2, 0xFFFF);   // Bresenham, both ends
    EXPECT_EQ(dd_Pixel16(0, 0), 0xFFFF);
    EXPECT_EQ(dd_Pixel16(3, 2), 0xFFFF);
    // Coordinates outside the target are cut, never written past it.
    dd_DrawLine16(-5, 15, 40, 15, 0xFFFF);
    EXPECT_EQ(row(15), std::string(32, '#'));
    // Uses another value than the white row 15 already there, so the check at 31,15 proves that
    // the cut line reaches the last row.
    dd_DrawLine16(31, -4, 31, 100, 0x1234);
    EXPECT_EQ(dd_Pixel16(31, 0), 0x1234);
    EXPECT_EQ(dd_Pixel16(31, 15), 0x1234);
    // This line and the next miss the target entirely, to the left and below, and exercise the
    // cutting when nothing remains.
    dd_DrawLine16(-100, -100, -50, 300, 0x1234);
    dd_DrawLine16(0, 100, 31, 120, 0x1234);
    dd_UnlockTarget();

    std::memset(dd_MemBuffer, 0, (size_t)dd_MemSize);
    // Called with the target unlocked; the test takes its own lock afterwards to read the result.
    // Both corners belong to the frame: x 4 to 9 makes six pixels, and row 7 is the last one
    // drawn.
    dd_DrawFrame(4, 3, 9, 7);
    ASSERT_TRUE(dd_LockTarget());
    for (auto [x, y] : {std::pair{4, 3}, {9, 3}, {9, 7}, {4, 7}})
        EXPECT_EQ(dd_Pixel16(x, y), 0xFFFF) << "corner " << x << "," << y;
    EXPECT_EQ(row(3), "....######......................");
    EXPECT_EQ(row(5), "....#....#......................");
    EXPECT_EQ(row(8), std::string(32, '.'));
    dd_UnlockTarget();
}

// Clears, fills and lines on a 5-6-5 back buffer, checked by pixel and kept as dd_target.bmp.
TEST_F(DdTarget, PictureOfClearsFillsAndLines)
{
    ASSERT_TRUE(open(DD_DIRECTWINDOW, 16, 0, 64, 48));
    // Starts a new frame, so the clear that follows is not skipped as a repeat.
    dd_Present();
    dd_ClearTarget(nullptr, 0, 0, 128);
    // Right and bottom are exclusive, so the red fill ends at 23,19. Green asks for x up to 79 and
    // is cut at 63.
    const D6Rect red = {8, 8, 24, 20}, green = {40, 4, 80, 12};
    ASSERT_TRUE(dd_FillRect(dd_BackBuffer, &red, dd_PackColor(255, 0, 0)));
    ASSERT_TRUE(dd_FillRect(dd_BackBuffer, &green, dd_PackColor(0, 255, 0)));   // cut at the right edge
    dd_Line(0, 47, 63, 30, dd_PackColor(255, 255, 0));
    dd_DrawFrame(30, 20, 50, 40);
    ASSERT_TRUE(dd_LockTarget());
    // Expected values are packed 5-6-5: blue 128 >> 3 is 16, hence 0x0010, and yellow is full red
    // plus full green, 0xFFE0.
    struct Expect {
        int32_t x, y;
        uint16_t pixel;
        const char* what;
    } expects[] = {
        {0, 0, 0x0010, "cleared dark blue"},   {8, 8, 0xF800, "red fill"},
        {23, 19, 0xF800, "red fill's last"},   {24, 19, 0x0010, "past the red fill"},
        {63, 4, 0x07E0, "green cut at the edge"}, {0, 47, 0xFFE0, "line start"},
        {63, 30, 0xFFE0, "line end"},          {30, 20, 0xFFFF, "frame corner"},
        {50, 40, 0xFFFF, "frame corner"},      {40, 30, 0x0010, "inside the frame"},
    };
    for (const Expect& e : expects)
        EXPECT_EQ(dd_Pixel16(e.x, e.y), e.pixel) << e.what << " at " << e.x << "," << e.y;
    // Saved before the unlock, since dd_Pixels points at the image only while the target is
    // locked. The pitch is in pixels and may exceed the width of 64.
    EXPECT_TRUE(dd_SavePicture565("dd_target.bmp", reinterpret_cast<const uint16_t*>(dd_Pixels), 64, 48, dd_RowPixels));
    dd_UnlockTarget();
}

}  // namespace
