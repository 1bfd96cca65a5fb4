// Windows (creation, children, scrolling, borders, resizing, clips) and the
// z-order list.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "tests/base_io/log_capture.h"
#include "tests/d2/gui_env.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

namespace {

// Drives windows through their public calls and checks what is left behind: window and object
// records, the z-order list and the quads queued for drawing. Border tests draw one border into an
// emptied queue and map each quad back to a shape number and a position. Scroll tests follow a
// request from pendingY, where d2_ScrollWindow puts it after limiting it, into scrollY, where
// d2_StepScroll moves it bit by bit along with the window's objects. The two fixtures add nothing
// to D2Gui and only group the test names.
class D2Windows : public D2Gui {};
class D2ZOrder : public D2Gui {};

struct Piece {
    QuadBox box;
    int shape;
};

// The quads queued by drawing a window's border.
std::vector<Piece> borderPieces(int32_t window, int32_t graphic) {
    // Starting from an empty queue makes quad 0 the first border piece, and the full-screen clip
    // keeps a clip set by earlier drawing from cutting pieces.
    plyshp_QueueLength = 0;
    d2_SetClip(0, 0, 640, 480);
    d2_DrawWindowBorder(&d2_Windows[window]);
    // Shape numbers are looked up in this bank, so the graphic passed in must be the one the
    // window has as its border.
    PlyBank* bank = (PlyBank*)d2_GetGraphic(graphic);
    std::vector<Piece> out;
    for (int i = 0; i < plyshp_QueueLength; i++) out.push_back({d2t_QuadBox(i), d2t_QuadShape(i, bank)});
    plyshp_QueueLength = 0;
    return out;
}

std::map<int, int> countByShape(const std::vector<Piece>& ps) {
    // Indexing the map with a shape that was not drawn yields 0, so a missing piece shows up as a
    // wrong count in the caller.
    std::map<int, int> m;
    for (const Piece& p : ps) m[p.shape]++;
    return m;
}

// Compares only the top-left corner of a piece; its size is not checked.
bool has(const std::vector<Piece>& ps, int shape, int x, int y) {
    for (const Piece& p : ps)
        if (p.shape == shape && p.box.left == x && p.box.top == y) return true;
    return false;
}

TEST_F(D2Windows, CreationIconsAndTheWindowObject) {
    int32_t w = d2_CreateWindow(10, 20, 200, 100, D2W_ICON | D2W_SCROLLBAR | D2W_BORDER | D2W_TEXT | D2W_TRANSLUCENT);
    ASSERT_EQ(w, 0);
    const D2Window& win = d2_Windows[w];
    EXPECT_EQ(d2_CurrentWindow, w);
    EXPECT_EQ(win.border, GG_BORDER);
    EXPECT_FLOAT_EQ(win.backgroundAlpha, 0.65f);
    EXPECT_NE(win.text, nullptr);
    EXPECT_EQ(win.scrollStep, 4);
    EXPECT_EQ(win.marginLeft, 4);
    const D2Object& o = d2_Objects[win.object];
    EXPECT_EQ(o.type, D2T_WINDOW);
    // A window object has no picture of its own: its graphic number is 1024 plus the window
    // number, here 1024 + 0.
    EXPECT_EQ(o.graphic, 1024 + w);
    EXPECT_EQ(o.sub, w);
    // The window's own object is not in this list, which holds only what lies on the window.
    ASSERT_EQ(win.objectCount, 3) << "icon 0 and the two scroll bar icons";
    EXPECT_EQ(d2_Objects[win.objects[0]].x, 13);
    EXPECT_EQ(d2_Objects[win.objects[1]].graphic, GG_ICONS + 1);
    EXPECT_EQ(d2_Objects[win.objects[1]].x, 10 + 200 - 12);
    EXPECT_EQ(d2_Objects[win.objects[2]].y, 20 + 100 - 10);

    // The content starts one window height down: with scrollY at -50, something at content y 0
    // lies at 0 + 50, just below the visible part.
    int32_t s = d2_CreateWindow(0, 0, 50, 50, D2W_SCROLLED);
    EXPECT_EQ(d2_Windows[s].contentHeight, 50);
    EXPECT_EQ(d2_Windows[s].scrollY, -50);

    // Numbers 0 and 1 are taken above, so this fills the table to its last record. After that only
    // a deletion makes room, and the freed number 40 is handed out again.
    for (int i = 2; i < D2_WINDOWS; i++) ASSERT_EQ(d2_CreateWindow(0, 0, 10, 10, 0), i);
    EXPECT_EQ(d2_CreateWindow(0, 0, 10, 10, 0), -1) << "96 windows";
    EXPECT_EQ(d2_DeleteWindow(40), 1);
    EXPECT_EQ(d2_Windows[40].number, 40) << "the record keeps its number";
    EXPECT_EQ(d2_CreateWindow(0, 0, 10, 10, 0), 40);
}

TEST_F(D2Windows, ChildWindowsAndTheirParentsList) {
    int32_t p = d2_CreateWindow(100, 100, 300, 200, 0);
    // Set directly, so the child is placed on a parent that is already scrolled: y = 100 + 40 - 30
    // = 110.
    d2_Windows[p].scrollY = 30;
    int32_t c = d2_WinAddWindow(20, 40, 100, 80, D2W_ICON, p);
    ASSERT_GE(c, 0);
    EXPECT_EQ(d2_Windows[c].x, 120);
    EXPECT_EQ(d2_Windows[c].y, 110) << "less the parent's vertical offset";
    const D2Object& co = d2_Objects[d2_Windows[c].object];
    EXPECT_EQ(co.window, &d2_Windows[p]);
    // The clip is kept without the scroll offset: 100 + 40 = 140, and 140 + 80 = 220 for its end,
    // although the child itself stands at y 110.
    EXPECT_EQ(co.clipY0, 140);
    EXPECT_EQ(co.clipY1, 220);
    // A child window counts with its bare extent, 40 + 80. A shape adds 4 more, as the 304 in the
    // scroll test shows.
    EXPECT_EQ(d2_Windows[p].contentHeight, 120);
    EXPECT_EQ(d2_WinAddWindow(0, 0, 10, 10, 0, 77), -1) << "no parent";

    while (d2_Windows[p].objectCount < D2_WIN_OBJECTS) ASSERT_GE(d2_WinAddText(0, 0, "x", p), 0);
    logcap_Take();
    EXPECT_EQ(d2_WinAddWindow(0, 0, 10, 10, 0, p), -1) << "a full parent takes no child";
    EXPECT_TRUE(logcap_Has("Too many objects on window!"));

    // Deleting the parent deletes the child with its icon.
    EXPECT_EQ(d2_DeleteWindow(p), 1);
    EXPECT_EQ(d2_Windows[c].inUse, 0);
    // The list is empty only if the texts that filled the parent went too, not just the two
    // windows and the icon.
    EXPECT_EQ(d2_ZCount, 0);
}

TEST_F(D2Windows, ClearingKeepsChildWindowsUnlessAsked) {
    int32_t w = d2_CreateWindow(0, 0, 200, 200, D2W_TEXT);
    int32_t c = d2_WinAddWindow(10, 10, 50, 50, 0, w);
    d2_WinAddShape(0, 0, GG_PIC, c);
    d2_WinAddShape(0, 100, GG_PIC, w);
    // The buttons lie on w but scroll c; -1, -1 leaves their place to the call.
    d2_WinAddScrollButtons(-1, -1, w, c, GG_BUTTON);
    std::snprintf(d2_Windows[w].text, 16, "text");
    d2_Windows[w].scrollY = 30;
    EXPECT_EQ(d2_ClearWindow(w, 0), 1);
    EXPECT_EQ(d2_Windows[w].objectCount, 1) << "the child window stays";
    EXPECT_EQ(d2_Windows[c].inUse, 1);
    // The button objects are deleted by the clearing, so their numbers must be forgotten as well:
    // object numbers would otherwise point at records that are no longer these buttons.
    EXPECT_EQ(d2_Windows[w].upButton, -1);
    EXPECT_EQ(d2_Windows[w].downButton, -1);
    EXPECT_EQ(d2_Windows[w].text[0], 0);
    EXPECT_EQ(d2_Windows[w].contentHeight, 0);
    EXPECT_EQ(d2_Windows[w].scrollY, 0);
    EXPECT_EQ(d2_Windows[w].appliedY, -1);
    EXPECT_EQ(d2_ClearWindow(w, 1), 1);
    EXPECT_EQ(d2_Windows[c].inUse, 0);
    EXPECT_EQ(d2_ZCount, 1) << "only the window object is left";
    // Window c was deleted with its parent's content, and clearing a window not in use returns 0.
    EXPECT_EQ(d2_ClearWindow(c, 1), 0);

    logcap_Take();
    d2_SetBackgroundTexture("PARCHMENT", w);
    EXPECT_TRUE(logcap_Has("d2_SetBackgroundTexture(): Could not open PARCHMENT.BMP name"));
    EXPECT_EQ(d2_Windows[w].background, nullptr);
}

TEST_F(D2Windows, ScrollLimitsAndSteps) {
    int32_t w = d2_CreateWindow(0, 0, 200, 100, 0);
    int32_t pic = d2_WinAddShape(10, 280, GG_PIC, w);
    D2Window& win = d2_Windows[w];
    // 280 + 20 for the picture's height + 4. With 100 visible, scrolling can reach 304 - 100 =
    // 204.
    EXPECT_EQ(win.contentHeight, 304);
    d2_ScrollWindow(0, -50, w);
    EXPECT_EQ(win.pendingY, 0) << "nothing above the top";
    // The request is cut when it is made, against what is left from the current scrollY; nothing
    // moves until d2_StepScroll runs.
    d2_ScrollWindow(0, 1000, w);
    EXPECT_EQ(win.pendingY, 204) << "down to content height - h";
    win.lineStep = 48;
    d2_SetScrollStep(&win);
    EXPECT_EQ(win.scrollStep, 8);
    d2_StepScroll(w);
    EXPECT_EQ(win.scrollY, 8);
    EXPECT_EQ(d2_Objects[pic].y, 280 - 8);
    // 196 are left after the first step: 24 steps of 8 make 192 and a shorter one covers the last
    // 4. The surplus calls find nothing pending and change nothing.
    for (int i = 0; i < 40; i++) d2_StepScroll(w);
    EXPECT_EQ(win.scrollY, 204);
    EXPECT_EQ(win.pendingY, 0);
    EXPECT_EQ(d2_Objects[pic].y, 280 - 204);
    d2_ScrollWindow(0, 10, w);
    EXPECT_EQ(win.pendingY, 0) << "at the bottom";
    d2_ScrollWindow(0, -1000, w);
    EXPECT_EQ(win.pendingY, -204) << "up to the top";
    for (int i = 0; i < 40; i++) d2_StepScroll(w);
    EXPECT_EQ(win.scrollY, 0);
    EXPECT_EQ(d2_Objects[pic].y, 280);

    // The results fit the largest of 8, 6, 4 and 2 that divides the line step, so a line ends on a
    // whole step: 30 is no multiple of 8 but is one of 6. With 7 none divides, and the step ends
    // at 4, as it does for 0.
    struct { int32_t line; uint8_t step; } steps[] = {{48, 8}, {30, 6}, {20, 4}, {10, 2}, {7, 4}, {0, 4}};
    for (auto s : steps) {
        // Put back for each row so that no result is carried over from the row before.
        win.scrollStep = 4;
        win.lineStep = s.line;
        d2_SetScrollStep(&win);
        EXPECT_EQ(win.scrollStep, s.step) << "line step " << s.line;
    }
}

TEST_F(D2Windows, ScrollButtonsFollowTheScrolledWindow) {
    int32_t list = d2_CreateWindow(0, 0, 200, 100, 0);
    int32_t frame = d2_CreateWindow(0, 0, 260, 160, 0);
    d2_WinAddShape(0, 200, GG_PIC, list);  // content height 224
    d2_WinAddScrollButtons(-1, -1, frame, list, GG_BUTTON);
    const D2Window& f = d2_Windows[frame];
    ASSERT_GE(f.downButton, 0);
    EXPECT_EQ(d2_Objects[f.downButton].x, 260 - 32);
    EXPECT_EQ(d2_Objects[f.upButton].x, 260 - 64);
    EXPECT_EQ(d2_Objects[f.upButton].graphic, GG_BUTTON + 1);
    EXPECT_EQ(d2_Windows[list].lineStep, 48);
    // Drawing the frame is what refreshes the disabled flags, so each check of them needs a draw
    // first.
    d2_DrawWindow(frame, nullptr);
    EXPECT_EQ(d2_Objects[f.downButton].disabled, 0);
    EXPECT_EQ(d2_Objects[f.upButton].disabled, 1) << "at the top";
    // 224 - 100 = 124 is the whole way down. No step is run, so scrollY is still 0 and the button
    // goes by scrollY plus pendingY.
    d2_ScrollWindow(0, 124, list);
    d2_DrawWindow(frame, nullptr);
    EXPECT_EQ(d2_Objects[f.downButton].disabled, 1) << "all the way down is pending";
}

TEST_F(D2Windows, EightPixelBorderPiecesAndCorners) {
    // 101 is no multiple of 8 on purpose: ten top pieces from x 18 end at 98, while the right
    // corner stays tied to the window's edge at 10 + 101 - 8 = 103.
    int32_t w = d2_CreateWindow(10, 10, 101, 40, D2W_BORDER | D2W_CORNERS);
    std::vector<Piece> ps = borderPieces(w, GG_BORDER);
    std::map<int, int> n = countByShape(ps);
    EXPECT_EQ(n[5], 10) << "(101 - 16) / 8 top pieces";
    EXPECT_EQ(n[8], 10);
    EXPECT_EQ(n[11], 3) << "(40 - 16) / 8 left pieces";
    EXPECT_EQ(n[13], 3);
    // These lie over the corners, 2 pixels outside the window at the top left: 10 - 2 = 8.
    EXPECT_EQ(n[16], 4);
    EXPECT_TRUE(has(ps, 0, 10, 10));
    EXPECT_TRUE(has(ps, 1, 10 + 101 - 8, 10));
    EXPECT_TRUE(has(ps, 2, 10, 10 + 40 - 8));
    EXPECT_TRUE(has(ps, 3, 103, 42));
    EXPECT_TRUE(has(ps, 5, 18, 10));
    EXPECT_TRUE(has(ps, 5, 18 + 9 * 8, 10));
    EXPECT_TRUE(has(ps, 8, 18, 42));
    EXPECT_TRUE(has(ps, 13, 103, 34));
    EXPECT_TRUE(has(ps, 16, 8, 8));
    EXPECT_TRUE(has(ps, 16, 10 + 101 - 6, 10 + 40 - 6));
}

TEST_F(D2Windows, LargeBorderPiecesCycleTheirShapes) {
    int32_t w = d2_CreateWindow(0, 0, 120, 120, D2W_BORDER);
    // Creation with D2W_BORDER picks GG_BORDER, so the larger one has to be set afterwards.
    d2_Windows[w].border = GG_BIGBORDER;
    std::vector<Piece> ps = borderPieces(w, GG_BIGBORDER);
    // Corners 20 x 20; edges of 16: (120 - 40) / 16 = 5 pieces each.
    EXPECT_TRUE(has(ps, 0, 0, 0));
    EXPECT_TRUE(has(ps, 3, 100, 100));
    for (int i = 0; i < 5; i++) {
        // Five pieces run through shapes 4, 5, 6, 7 and then 4 again.
        EXPECT_TRUE(has(ps, 4 + i % 4, 20 + i * 16, 10)) << "top piece " << i;
        EXPECT_TRUE(has(ps, 4 + i % 4, 20 + i * 16, 120 - 6 - 11)) << "bottom piece " << i;
        // The first and last piece of a side have shapes of their own, 8 and 9. Between them the
        // left side shows 11, 12, 13 and the right side, one behind, 10, 11, 12.
        int left = i == 0 ? 8 : i == 4 ? 9 : 10 + i % 4;
        int right = i == 0 ? 8 : i == 4 ? 9 : 10 + (i - 1) % 4;
        EXPECT_TRUE(has(ps, left, 10, 20 + i * 16)) << "left piece " << i;
        EXPECT_TRUE(has(ps, right, 120 - 6 - 10, 20 + i * 16)) << "right piece " << i;
    }
    // The exact total rules out extra pieces, which the position checks alone would not notice.
    EXPECT_EQ(ps.size(), 4u + 5 * 4);
}

TEST_F(D2Windows, ResizingRoundsToWholePiecesAndHoldsTheObjects) {
    int32_t w = d2_CreateWindow(10, 10, 50, 50, D2W_BORDER);
    d2_UpdateWindowSurface(101, 45, w);
    EXPECT_EQ(d2_Windows[w].w, 96) << "(101 - 16) / 8 pieces of 8 + 16";
    // (45 - 16) / 8 gives 3 whole pieces, so 3 * 8 + 16 = 40.
    EXPECT_EQ(d2_Windows[w].h, 40);
    d2_Windows[w].border = GG_BIGBORDER;
    d2_UpdateWindowSurface(100, 70, w);
    EXPECT_EQ(d2_Windows[w].w, 88) << "(100 - 40) / 16 pieces of 16 + 40";
    EXPECT_EQ(d2_Windows[w].h, 56) << "(70 - 40) / 16 pieces of 16 + 40";

    int32_t plain = d2_CreateWindow(600, 100, 50, 50, 0);
    int32_t pic = d2_WinAddShape(0, 100, GG_PIC, plain);
    d2_UpdateWindowSurface(30, 30, plain);
    // The picture ends at 100 + 20, and 8 more make 128, which overrides the 30 asked for. The
    // clip of the picture follows to 100 + 128 = 228.
    EXPECT_EQ(d2_Windows[plain].h, 128) << "grown to hold the picture with 8 to spare";
    EXPECT_EQ(d2_Windows[plain].w, 30);
    EXPECT_EQ(d2_Objects[pic].clipY1, 228);
    d2_UpdateWindowSurface(100, 500, plain);
    EXPECT_EQ(d2_Windows[plain].w, 40) << "clamped to the screen's right edge";
    // The window starts at y 100 on a screen 480 high, so 380 is all that fits.
    EXPECT_EQ(d2_Windows[plain].h, 380);
    EXPECT_EQ(d2_Objects[d2_Windows[plain].object].clipX1, 640);
}

TEST_F(D2Windows, ClipsIntersectUpTheWindowChain) {
    int32_t outer = d2_CreateWindow(100, 100, 100, 100, 0);          // 100..200
    int32_t inner = d2_WinAddWindow(50, 50, 100, 100, 0, outer);     // 150..250
    int32_t pic = d2_WinAddShape(40, 40, GG_PIC, inner);             // 190..210
    ASSERT_GE(pic, 0);
    ShpClip c = d2_ObjectClip(&d2_Objects[pic]);
    EXPECT_EQ(c.left, 150) << "the inner window";
    EXPECT_EQ(c.top, 150);
    EXPECT_EQ(c.right, 200) << "the outer window ends first";
    EXPECT_EQ(c.bottom, 200);
    // The inner window moved up and left: its own rectangle, cut by the outer one.
    d2_SetObjectPos(110, 110, d2_Windows[inner].object);
    EXPECT_EQ(d2_Objects[pic].x, 150);
    c = d2_ObjectClip(&d2_Objects[pic]);
    EXPECT_EQ(c.left, 110);
    EXPECT_EQ(c.top, 110);
    EXPECT_EQ(c.right, 200);
    EXPECT_EQ(c.bottom, 200);
    ShpClip top = d2_ObjectClip(&d2_Objects[d2_Windows[outer].object]);
    EXPECT_EQ(top.right, 200) << "a top-level window object keeps its own clip";
}

TEST_F(D2ZOrder, NewObjectsEnterAboveTheWindowsTopmostObject) {
    int32_t a = d2_CreateWindow(0, 0, 100, 100, 0);
    int32_t a1 = d2_WinAddShape(0, 0, GG_PIC, a);
    int32_t b = d2_CreateWindow(50, 50, 100, 100, 0);
    int32_t free1 = d2_AddShape(0, 0, GG_PIC);
    int32_t a2 = d2_WinAddShape(0, 0, GG_PIC, a);
    int32_t ao = d2_Windows[a].object, bo = d2_Windows[b].object;
    // The picture a2 is created last but goes in right above a1, below window b; free1 belongs to
    // no window and went on top.
    std::vector<int32_t> want = {ao, a1, a2, bo, free1};
    ASSERT_EQ(d2_ZCount, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(d2_ZOrder[i], want[i]) << "slot " << i;

    // Window to front: the block of a's window object up to its topmost object goes on top.
    d2_BringWindowToFront(a);
    want = {bo, free1, ao, a1, a2};
    for (int i = 0; i < 5; i++) EXPECT_EQ(d2_ZOrder[i], want[i]) << "after bringing a to front, slot " << i;

    // Raises this one object; the others keep their order and close the gap.
    d2_RaiseObject(bo);
    EXPECT_EQ(d2_ZOrder[4], bo);
    EXPECT_EQ(d2_ZOrder[0], free1);
    d2_RaiseObject(bo);
    EXPECT_EQ(d2_ZOrder[4], bo) << "already on top";

    // Deleting the object in slot 0 moves every other entry down.
    d2_DeleteObject(free1);
    want = {ao, a1, a2, bo};
    ASSERT_EQ(d2_ZCount, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(d2_ZOrder[i], want[i]) << "after deletion, slot " << i;
    // The slot behind the last entry is reset to -1, so no stale object number stays there.
    EXPECT_EQ(d2_ZOrder[4], -1);

    // A window without a window object in the list: reported, the object stays out.
    int32_t lone = d2_AddShape(0, 0, GG_PIC);
    logcap_Take();
    // d2_AddShape has already listed the object; this call for window 50, which was not created,
    // takes it out again.
    d2_InsertZOrder(lone, 50);
    EXPECT_TRUE(logcap_Has("Rimo, wir haben ein Problem..."));
    EXPECT_EQ(d2_ZSlot(lone), -1);
    EXPECT_EQ(d2_HitTest(0, 0), -1);
}

TEST_F(D2ZOrder, RedrawDrawsEveryUsedSlotOnce) {
    // A text object is set from draw state 2 to 1 when it is first drawn.
    for (int i = 0; i < 511; i++) ASSERT_GE(d2_AddTextAt(i % 600, 10, "A"), 0);
    // Hidden before the redraw, so its draw state must stay at 2 while drawn texts go to 1.
    d2_ShowObject(3, 0);
    d2_SetBackdropShape(GG_PIC);
    EXPECT_EQ(d2_State.entries[GG_PIC].refs, 1);
    d2_RedrawAll(1);
    // Slot 510 is the last one used, so a loop that stops one short would leave this object at 2.
    EXPECT_EQ(d2_Objects[d2_ZOrder[510]].drawState, 1) << "the 511th object is drawn";
    EXPECT_EQ(d2_Objects[0].drawState, 1);
    EXPECT_EQ(d2_Objects[3].drawState, 2) << "a hidden object is not drawn";
    EXPECT_EQ(plyshp_QueueLength, 0) << "the queue is flushed at the end";
    EXPECT_EQ(d2_Font.lineHeight, 24);
    d2_ClearScreen();
    EXPECT_EQ(d2_Backdrop, -1);
    // Setting the backdrop took a reference on the graphic, and clearing the screen gives it back.
    EXPECT_EQ(d2_State.entries[GG_PIC].refs, 0);
}

} // namespace
