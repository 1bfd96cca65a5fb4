// The cursor: animation slots in their modes and directions, the cursor
// frame or animation at the mouse, and the symbols beside it.
#include <gtest/gtest.h>

#include <vector>

#include "base/input.h"
#include "base/timebase.h"
#include "tests/d2/gui_env.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_anim.h"
#include "units/d2.v1/shp_shape.h"

namespace {

// Tests share one clock: third is the test's own copy of tb_ThirdTick, and both must move
// together, which step() sees to. Banks made by frames() are owned by the fixture and freed in
// TearDown, so a test may leave them in slots when it ends.
class D2Cursor : public D2Gui {
protected:
    void SetUp() override {
        D2Gui::SetUp();
        third = 1000;
        tb_ThirdTick.store(third);
        shp_ResetAnimSlots();
        in_Mouse = {};
        d2_InitCursor();
    }
    void TearDown() override {
        // Slots can still hold these bank pointers until the reset below, so nothing may step or
        // draw the slots in between.
        for (PlyBank* b : banks) plyshp_FreeBank(b);
        d2_FreeCursor();
        shp_ResetAnimSlots();
        in_Mouse = {};
        D2Gui::TearDown();
    }
    // A bank of n frames in the mode.
    PlyBank* frames(int n, uint8_t mode) {
        std::vector<std::vector<uint8_t>> s;
        for (int i = 0; i < n; i++) s.push_back(shpw_Solid(1, 1, (uint8_t)i, 0, 0));
        std::vector<uint8_t> bank = shpw_Bank(s, "frames", 2, 2);
        // The mode is patched into the raw bytes, so this must come before plyshp_FromBank reads
        // them.
        bank[BANK_ANIM] = mode;
        PlyBank* b = plyshp_FromBank(bank.data());
        banks.push_back(b);
        return b;
    }
    // Advances the third-tick count and steps the slots; the shown frame.
    int step(int slot, uint32_t units = 1) {
        // One call moves the clock by all the units but updates the slots once, and that update
        // covers every slot, not just the one asked about. A slot without a bank gives -1.
        third += units;
        tb_ThirdTick.store(third);
        shp_UpdateAnimSlots();
        return shp_AnimSlots[slot].bank ? shp_AnimSlots[slot].shown : -1;
    }
    uint32_t third = 0;
    std::vector<PlyBank*> banks;
};

TEST_F(D2Cursor, LoopStopAndFreeModes) {
    int loop = shp_AddAnimSlot(5, 6, (PlyBank*)d2_GetGraphic(GG_ANIM), 0);
    ASSERT_EQ(loop, 0);
    std::vector<int> seen;
    for (int i = 0; i < 10; i++) seen.push_back(step(loop));
    // Frame 0 holds for one more unit, then each frame lasts two: after n units the shown frame is
    // n / 2 modulo 4, so unit 8 wraps to 0 and unit 10 shows 1.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0, 0, 1})) << "one frame per two units";
    EXPECT_EQ(step(loop, 5), 2) << "a long update steps once";
    EXPECT_EQ(step(loop, 0), 2) << "nothing when no unit passed";

    int stop = shp_AddAnimSlot(0, 0, frames(3, SHP_ANIM_STOP), 0);
    int freed = shp_AddAnimSlot(0, 0, frames(3, SHP_ANIM_FREE), 0);
    ASSERT_EQ(stop, 1);
    ASSERT_EQ(freed, 2);
    // Both three-frame slots advance in the same calls: 0 to 1, 1 to 2, then past the end. There
    // the first goes back to frame 0 and stops, while the other gives up its bank.
    for (int i = 0; i < 3; i++) step(stop, 2);
    EXPECT_EQ(shp_AnimSlots[stop].shown, 0) << "stopped, showing frame 0";
    EXPECT_EQ(shp_AnimSlots[stop].stopped, 1);
    EXPECT_EQ(shp_AnimSlots[freed].bank, nullptr) << "mode 3 frees its slot at the end";
    EXPECT_NE(shp_AnimSlots[loop].bank, nullptr) << "the other slots go on";
    EXPECT_EQ(step(stop, 2), 0);
    // Getting index 2 back, not 3, proves that a new animation fills the gap.
    EXPECT_EQ(shp_AddAnimSlot(0, 0, frames(2, 0), 0), freed) << "the freed slot is taken again";
}

TEST_F(D2Cursor, BackwardStepsAndLongAnimations) {
    int back = shp_AddAnimSlot(0, 0, frames(4, SHP_ANIM_LOOP), 0);
    // Direction 1 counts down. Starting at frame 0, the first step already falls below it, so four
    // frames give 2, 1, 0, 2, 1 and frame 3 is not shown.
    shp_AnimSlots[back].direction = 1;
    std::vector<int> seen;
    for (int i = 0; i < 5; i++) seen.push_back(step(back, 2));
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 2, 1})) << "below frame 0 a loop goes on at count - 2";
    int stop = shp_AddAnimSlot(0, 0, frames(4, SHP_ANIM_STOP), 0);
    shp_AnimSlots[stop].direction = 1;
    // For the same reason a backward animation that stops at its end does so on its first step,
    // still showing frame 0.
    EXPECT_EQ(step(stop, 2), 0);
    EXPECT_EQ(shp_AnimSlots[stop].stopped, 1);

    // 200 frames: counting passes frame 127 and reaches the last one.
    int longer = shp_AddAnimSlot(0, 0, frames(200, SHP_ANIM_LOOP), 0);
    // Two units make one frame, so 150 steps reach frame 150. A counter held in a signed byte
    // would have turned negative at 128.
    for (int i = 0; i < 150; i++) step(longer, 2);
    EXPECT_EQ(shp_AnimSlots[longer].shown, 150);
    for (int i = 0; i < 49; i++) step(longer, 2);
    EXPECT_EQ(shp_AnimSlots[longer].shown, 199);
    EXPECT_EQ(step(longer, 2), 0);

    // Three slots are in use already, so the last three additions of this loop find the table
    // full. Their results are not looked at, as the loop only has to fill it.
    for (int i = 0; i < SHP_ANIM_SLOTS; i++) shp_AddAnimSlot(0, 0, banks[0], 0);
    EXPECT_EQ(shp_AddAnimSlot(0, 0, banks[0], 0), -1) << "48 slots";
    EXPECT_EQ(shp_AddAnimSlot(0, 0, nullptr, 0), -1);
}

TEST_F(D2Cursor, SymbolsCountAndFree) {
    d2_AddCursorSymbol(GG_SYMBOL, 5);
    // The second call finds the graphic already listed and adds to its entry, 5 + 5 = 10, without
    // taking a new one.
    d2_AddCursorSymbol(GG_SYMBOL, 5);
    EXPECT_EQ(d2_CountCursorSymbols(), 1);
    EXPECT_EQ(d2_Cursor.symbols[0].count, 10);
    d2_AddCursorSymbol(GG_PIC, 0);
    EXPECT_EQ(d2_CountCursorSymbols(), 1) << "a count of 0 adds nothing";
    // Setting replaces a count where adding sums it, and a count of 0 removes the entry.
    d2_SetCursorSymbolCount(GG_SYMBOL, 0);
    EXPECT_EQ(d2_CountCursorSymbols(), 0);
    for (int g = 100; g < 106; g++) d2_SetCursorSymbolCount(g, 1);
    d2_AddCursorSymbol(200, 3);
    EXPECT_EQ(d2_CountCursorSymbols(), 6) << "a seventh symbol is ignored";
    // The count alone would not show whether the refused graphic had overwritten one of the six
    // entries.
    for (const D2CursorSymbol& s : d2_Cursor.symbols) EXPECT_NE(s.graphic, 200);
    d2_ClearCursorSymbols();
    EXPECT_EQ(d2_CountCursorSymbols(), 0);
}

TEST_F(D2Cursor, DrawnAtTheMouseWithAnOffsetWhileHeld) {
    d2_MouseX = 200;
    d2_MouseY = 100;
    EXPECT_EQ(d2_DrawMouseCursor(3, 4), 1);
    ASSERT_EQ(plyshp_QueueLength, 1);
    QuadBox b = d2t_QuadBox(0);
    EXPECT_EQ(b.left, 203);
    EXPECT_EQ(b.top, 104);
    EXPECT_EQ(b.right - b.left, 12);
    // Draws append to the queue, so it is emptied by hand before each one to make quad 0 the new
    // cursor.
    plyshp_QueueLength = 0;
    in_Mouse.lheld = 1;
    d2_DrawMouseCursor(0, 0);
    b = d2t_QuadBox(0);
    EXPECT_EQ(b.left, 199) << "one pixel left and one down while held";
    EXPECT_EQ(b.top, 101);
    plyshp_QueueLength = 0;
    in_Mouse.lheld = 0;
    d2_CursorHidden = 1;
    d2_DrawMouseCursor(0, 0);
    EXPECT_EQ(plyshp_QueueLength, 0) << "a hidden cursor is not drawn";
    d2_CursorHidden = 0;

    // An animation replaces the cursor frame; 0 gives the frame back.
    int slot = d2_SetCursorAnimation(0, GG_ANIM);
    ASSERT_GE(slot, 0);
    d2_DrawMouseCursor(0, 0);
    // Drawing moves the animation's slot to the mouse, so the slot follows the cursor without
    // being placed by the caller.
    EXPECT_EQ(shp_AnimSlots[slot].x, 200);
    b = d2t_QuadBox(0);
    EXPECT_EQ(b.right - b.left, 8) << "the animation's frame";
    plyshp_QueueLength = 0;
    // Graphic 0 frees the slot as well as clearing the cursor's link to it; otherwise the slot
    // would stay taken.
    EXPECT_EQ(d2_SetCursorAnimation(0, 0), -1);
    EXPECT_EQ(shp_AnimSlots[slot].bank, nullptr);
    EXPECT_EQ(d2_Cursor.anim, -1);
}

TEST_F(D2Cursor, SymbolsRideBesideTheCursor) {
    const int32_t graphics[4] = {GG_SYMBOL, GG_PIC, GG_BUTTON, GG_TILE};  // 16, 20, 24 and 16 pixels
    for (int32_t g : graphics) d2_SetCursorSymbolCount(g, 3);
    d2_MouseX = 100;
    d2_MouseY = 50;
    d2_DrawMouseCursor(0, 0);
    // Symbol c at x + 12 + (c mod 3) x 26, y + (c div 3) x (8 + 26): the
    // line height of the font after "_FONT"; half scale.
    struct { int size, x, y; } want[] = {{8, 112, 50}, {10, 138, 50}, {12, 164, 50}, {8, 112, 84}};
    for (auto w : want) {
        bool found = false;
        // The whole queue is searched because it holds other quads too, such as the cursor's own,
        // and the order is left open.
        for (int i = 0; i < plyshp_QueueLength && !found; i++) {
            QuadBox q = d2t_QuadBox(i);
            found = q.left == w.x && q.top == w.y && q.right - q.left == w.size && q.bottom - q.top == w.size;
        }
        EXPECT_TRUE(found) << "symbol of " << w.size << " at " << w.x << ", " << w.y;
    }
    EXPECT_EQ(d2_Font.font, GG_FONT) << "the font is restored";
    plyshp_QueueLength = 0;
}

} // namespace
