// Paintbox: pen widths, the edge rule, straight and Bresenham lines,
// clearing, and windows without a paintbox.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/base_io/log_capture.h"
#include "tests/d2/gui_env.h"
#include "units/d2.v1/d2_paintbox.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"

namespace {

// Draws into a window's paintbox surface and reads the pixels back. Each test starts with a new 40
// by 30 paintbox window as the current window, and the drawing and clearing calls name no window
// because they act on the current one. The helper inked turns the surface into a set of
// coordinates, so a whole line compares with one equality. The pen width is a global, hence its
// reset on both sides of a test.
class D2Paintbox : public D2Gui {
protected:
    void SetUp() override {
        D2Gui::SetUp();
        win = d2_CreateWindow(10, 10, 40, 30, D2W_PAINTBOX);
        ASSERT_GE(win, 0);
        ASSERT_NE(d2_Windows[win].paintbox, nullptr);
        d2_PenWidth = 0;
    }
    void TearDown() override {
        d2_PenWidth = 0;
        D2Gui::TearDown();
    }
    // The pixels that are not black.
    std::set<std::pair<int, int>> inked() {
        std::set<std::pair<int, int>> out;
        GfxSurface* s = d2_Windows[win].paintbox;
        gfx_LockSurface(s);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                uint8_t rgb[3];
                gfx_GetPixel(x, y, s, rgb);
                if (rgb[0] || rgb[1] || rgb[2]) out.insert({x, y});
            }
        gfx_UnlockSurface(s);
        return out;
    }
    int32_t win = -1;
};

using Pixels = std::set<std::pair<int, int>>;

TEST_F(D2Paintbox, PenWidthsAndTheEdge) {
    // Pens r = 0, 1 and 2 cover 2r(r + 1) + 1 pixels: 1, 5, 13. Too near the left edge the whole
    // dot is dropped: pen 2 draws nothing at x 1 but all 13 at x 2. On the right, x 38 still draws
    // and loses only the tip in column 40.
    struct { uint8_t pen; int x, y; size_t count; } cases[] = {
        {0, 5, 5, 1}, {1, 5, 5, 5}, {2, 5, 5, 13}, {2, 1, 5, 0}, {2, 2, 5, 13}, {2, 37, 5, 13}, {2, 38, 5, 12} /* the writer clips x 40 */, {2, 39, 5, 0},
        {0, 0, 0, 1}, {3, 5, 5, 0},
    };
    for (auto c : cases) {
        d2_ClearPaintbox();
        d2_PenWidth = c.pen;
        d2_Plot(c.x, c.y, 255, 0, 0);
        Pixels got = inked();
        EXPECT_EQ(got.size(), c.count) << "pen " << (int)c.pen << " at " << c.x << "," << c.y;
        // With the count this fixes the shape: just 13 pixels have dx + dy of at most 2, so 13
        // distinct ones must fill that diamond.
        for (auto p : got) EXPECT_LE(std::abs(p.first - c.x) + std::abs(p.second - c.y), (int)c.pen);
    }
    GfxSurface* s = d2_Windows[win].paintbox;
    uint8_t rgb[3];
    d2_ClearPaintbox();
    d2_PenWidth = 0;
    d2_Plot(7, 8, 10, 200, 30);
    gfx_LockSurface(s);
    gfx_GetPixel(7, 8, s, rgb);
    gfx_UnlockSurface(s);
    EXPECT_EQ(rgb[0], 10);
    EXPECT_EQ(rgb[1], 200);
    EXPECT_EQ(rgb[2], 30);
}

TEST_F(D2Paintbox, Lines) {
    auto row = [](int from, int to, int y) {
        Pixels p;
        for (int x = from; x < to; x++) p.insert({x, y});
        return p;
    };
    d2_DrawLine(10, 5, 20, 5, 255, 255, 255);
    EXPECT_EQ(inked(), row(10, 20, 5)) << "the larger end is left out";
    d2_ClearPaintbox();
    d2_DrawLine(20, 5, 10, 5, 255, 255, 255);
    EXPECT_EQ(inked(), row(10, 20, 5)) << "either direction";
    d2_ClearPaintbox();
    d2_DrawLine(3, 9, 3, 4, 255, 255, 255);
    EXPECT_EQ(inked(), (Pixels{{3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}}));
    d2_ClearPaintbox();
    d2_DrawLine(0, 0, 3, 3, 255, 255, 255);
    EXPECT_EQ(inked(), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    d2_ClearPaintbox();
    // The minor axis rounds to the nearest: y = x / 3 is 0.67 at x 2, giving 1, and 1.67 at x 5,
    // giving 2. Unlike a straight line, a sloped one keeps both ends.
    d2_DrawLine(0, 0, 6, 2, 255, 255, 255);
    EXPECT_EQ(inked(), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}));
    d2_ClearPaintbox();
    d2_DrawLine(2, 6, 0, 0, 255, 255, 255);
    EXPECT_EQ(inked(), (Pixels{{2, 6}, {2, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}));
    // Row 3 is just outside the cleared area: (1, 2) goes, (1, 3) stays.
    d2_ClearPaintboxRect(0, 0, 2, 3);
    EXPECT_EQ(inked(), (Pixels{{2, 6}, {2, 5}, {1, 4}, {1, 3}}));
}

TEST_F(D2Paintbox, WindowsWithoutPaintbox) {
    int32_t plain = d2_CreateWindow(0, 0, 20, 20, 0);
    ASSERT_EQ(d2_CurrentWindow, plain);
    logcap_Take();
    d2_Plot(5, 5, 255, 0, 0);
    EXPECT_TRUE(logcap_Has("d2_Plot:Window is not a paintbox!"));
    d2_ClearPaintbox();
    EXPECT_TRUE(logcap_Has("d2_ClearPaintbox:Window has no paintbox!"));
    d2_DeleteWindow(plain);
    // Drops the earlier d2_Plot message, which would otherwise fail the last check.
    logcap_Take();
    d2_ClearPaintboxRect(0, 0, 4, 4);
    EXPECT_TRUE(logcap_Has("d2_ClearPaintbox:Invalidate window!"));
    d2_Plot(5, 5, 255, 0, 0);
    EXPECT_FALSE(logcap_Has("d2_Plot")) << "no window: nothing, no message";
}

} // namespace
