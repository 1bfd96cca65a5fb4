// Mouse and keyboard state from injected device events.
#include "base/input.h"

#include <gtest/gtest.h>
#include <vector>

#include "base/timebase.h"
#include "platform/dinput.h"

namespace {

// Tests drive the input module by hand: they set the tick counter, inject device events, then run
// frames. The states that click() and drain() collect in seen are counted by flag afterwards, so a
// test need not know in which frame a click shows up.
class DisplayInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The tick counter is a plain variable, so spans such as 15 or 16 ticks are exact and do
        // not depend on how fast the test runs.
        tb_RawCount = 1000;
        ASSERT_EQ(in_Init(nullptr, nullptr, 0), 1);
        in_SetMouseSpeed(0); // one pixel a count
        // These globals outlive a test: WheelAndSwappedButtons ends with in_MouseSwap at 1.
        // Setting them here keeps the tests independent of their order.
        in_MouseSwap = 0;
        in_Frozen = 0;
        in_ClickTaken = 0;
    }
    void TearDown() override { in_Shutdown(); }
    void at(uint32_t t) { tb_RawCount = t; }
    // One frame: process the events, deliver one state.
    InMouseState frame() {
        // The order matters: in_Update takes in the injected events, then in_ReadMouse delivers
        // one waiting state. Two events taken in together therefore need two calls before both
        // have shown.
        in_Update();
        in_ReadMouse();
        return in_Mouse;
    }
    // More frames; returns every state delivered since the last drain.
    std::vector<InMouseState> drain(int frames = 40) {
        // New states go behind those that click() already stored, so a click reported in its
        // release frame is counted too.
        for (int i = 0; i < frames; i++) seen.push_back(frame());
        std::vector<InMouseState> v;
        // The swap leaves seen empty, so the next drain() does not count old states again.
        v.swap(seen);
        return v;
    }
    std::vector<InMouseState> seen;
    // Counts states, not events: a flag that stayed set for two frames counts as two. That is how
    // a test notices a click delivered more than once.
    static int count(const std::vector<InMouseState>& v, uint32_t InMouseState::*flag) {
        int n = 0;
        for (const auto& s : v) n += (s.*flag) ? 1 : 0;
        return n;
    }
    // Press and release get a frame each, and both states go to seen. Call drain() afterwards, or
    // they are counted with the next click.
    void click(uint32_t button, uint32_t downAt, uint32_t upAt, int moveX = 0) {
        at(downAt);
        pl_InputInjectMouseButton(button, true);
        seen.push_back(frame());
        // The movement comes after the press and before the release, so it counts against the
        // pixel limit of this click.
        if (moveX) pl_InputInjectMouseMove(moveX, 0);
        at(upAt);
        pl_InputInjectMouseButton(button, false);
        seen.push_back(frame());
    }
};

TEST_F(DisplayInput, ClickWithinTheTickAndPixelLimits) {
    // Both limits are inclusive: 15 ticks with 3 pixels is still a click, while 4 pixels or 16
    // ticks give none.
    struct { uint32_t ticks; int move; int clicks; } cases[] = {
        {10, 0, 1}, {15, 3, 1}, {10, 4, 0}, {16, 0, 0}};
    uint32_t t = 1000;
    for (const auto& c : cases) {
        click(0, t, t + c.ticks, c.move);
        std::vector<InMouseState> v = drain(4);
        EXPECT_EQ(count(v, &InMouseState::lclick), c.clicks) << c.ticks << " ticks, " << c.move << " px";
        // With lclick already checked, this sum holds ldouble at zero.
        EXPECT_EQ(count(v, &InMouseState::lclick) + count(v, &InMouseState::ldouble), c.clicks);
        // Presses 100 ticks apart stay outside the double click span, so no case affects the next.
        t += 100;
    }
}

TEST_F(DisplayInput, DoubleClickOnlyWithin40Ticks) {
    click(0, 1000, 1005);
    click(0, 1020, 1025);
    std::vector<InMouseState> v = drain(6);
    EXPECT_EQ(count(v, &InMouseState::lclick), 1);
    EXPECT_EQ(count(v, &InMouseState::ldouble), 1);
    EXPECT_EQ(count(v, &InMouseState::ldouble), 1) << "delivered for one frame only";

    // Presses and releases are both exactly 40 ticks apart here, and that is already too far: two
    // plain clicks. The pair above, 20 ticks apart, gave one click and one double click.
    click(0, 2000, 2005);
    click(0, 2040, 2045);
    v = drain(6);
    EXPECT_EQ(count(v, &InMouseState::lclick), 2);
    EXPECT_EQ(count(v, &InMouseState::ldouble), 0);
}

// A screen that opens between two quick clicks (a contact clicked, its screen closed,
// the next contact clicked) resets the mouse: the second click is a click of its own.
TEST_F(DisplayInput, AResetMouseForgetsTheLastClick) {
    click(0, 1000, 1005);
    drain(4);
    // The ticks are those of the double click test, 1000 and 1020, so only the reset can make the
    // second click a plain one.
    in_ResetMouse();
    click(0, 1020, 1025);
    std::vector<InMouseState> v = drain(4);
    EXPECT_EQ(count(v, &InMouseState::lclick), 1) << "the click after the reset";
    EXPECT_EQ(count(v, &InMouseState::ldouble), 0);
}

TEST_F(DisplayInput, RightDragSwallowsTheClickAndLeftHeld) {
    at(1000);
    pl_InputInjectMouseButton(0, true);
    pl_InputInjectMouseButton(1, true);
    frame();
    // 16 ticks after the press is one past the click limit, so the right button becomes a drag
    // without any movement.
    at(1016);
    InMouseState s = frame();
    drain(3);
    EXPECT_EQ(in_Mouse.rdrag, 1u);
    pl_InputInjectMouseButton(1, false);
    std::vector<InMouseState> v = drain(3);
    EXPECT_EQ(count(v, &InMouseState::rclick), 0);
    // The left button never got a release event; the right drag alone ends its held state.
    EXPECT_EQ(in_Mouse.lheld, 0u);
    EXPECT_EQ(in_Mouse.rdrag, 0u);
    (void)s;
    // A short right press is the common "back".
    click(1, 2000, 2005);
    v = drain(3);
    EXPECT_EQ(count(v, &InMouseState::rclick), 1);
}

TEST_F(DisplayInput, MiddleButtonNeverClicks) {
    click(2, 1000, 1003);
    std::vector<InMouseState> v = drain(3);
    EXPECT_EQ(count(v, &InMouseState::mclick), 0);
    EXPECT_EQ(count(v, &InMouseState::mpressed), 1);
}

TEST_F(DisplayInput, FiveClicksInOneFrameArriveOneStateAFrame) {
    at(1000);
    for (int i = 0; i < 5; i++) {
        pl_InputInjectMouseButton(0, true);
        pl_InputInjectMouseButton(0, false);
    }
    // One update takes in all ten events. The loop then only reads, and each call delivers one
    // state: ten for the events, then two idle ones.
    in_Update();
    std::vector<InMouseState> v;
    for (int i = 0; i < 12; i++) {
        in_ReadMouse();
        v.push_back(in_Mouse);
    }
    // Press, release alternate: click, double, click, double, click.
    EXPECT_EQ(count(v, &InMouseState::lpressed), 5);
    // A double click uses up the click before it, so the third release starts afresh as a plain
    // click. Five releases give 3 clicks and 2 doubles.
    EXPECT_EQ(count(v, &InMouseState::lclick), 3);
    EXPECT_EQ(count(v, &InMouseState::ldouble), 2);
    for (int i = 0; i < 10; i++) EXPECT_EQ(v[i].lheld, i % 2 == 0 ? 1u : 0u) << i;
    EXPECT_EQ(v[10].lpressed + v[10].lclick + v[11].lpressed, 0u);
}

TEST_F(DisplayInput, SpeedScalesMovementTowardZero) {
    in_SetMousePos(300, 300);
    in_SetMouseSpeed(256);
    pl_InputInjectMouseMove(5, 0);
    frame();
    EXPECT_EQ(in_Mouse.x, 310);
    in_SetMouseSpeed(128);
    pl_InputInjectMouseMove(0, -3);
    // Only in_Update runs here: in_MouseLive already has the movement before in_ReadMouse delivers
    // it.
    in_Update();
    // Speed 128 adds half: -3 becomes -4.5, cut toward zero to -4. Rounding down would give -5. At
    // 256 the movement doubles, so 5 counts made 10 pixels above.
    EXPECT_EQ(in_MouseLive.dy, -4);
    EXPECT_EQ(in_MouseLive.y, 296);
    // Limits clamp the position.
    pl_InputInjectMouseMove(5000, 0);
    frame();
    EXPECT_EQ(in_Mouse.x, 790);
}

TEST_F(DisplayInput, WheelAndSwappedButtons) {
    pl_InputInjectWheel(120);
    InMouseState s = frame();
    EXPECT_EQ(s.wheelup, 1u);
    EXPECT_EQ(s.wheel, 120);
    s = frame();
    EXPECT_EQ(s.wheelup, 0u) << "an idle mouse does not keep turning";
    in_MouseSwap = 1;
    click(1, 2000, 2004);
    std::vector<InMouseState> v = drain(3);
    EXPECT_EQ(count(v, &InMouseState::lclick), 1);
    EXPECT_EQ(count(v, &InMouseState::rclick), 0);
}

TEST_F(DisplayInput, TakenPressGivesNoClick) {
    at(1000);
    pl_InputInjectMouseButton(0, true);
    frame();
    // The mark must be set between the press frame and the release. The release, 4 ticks after the
    // press and otherwise a click, uses it up and resets it to 0.
    in_ClickTaken = 1;
    at(1004);
    pl_InputInjectMouseButton(0, false);
    std::vector<InMouseState> v = drain(3);
    EXPECT_EQ(count(v, &InMouseState::lclick), 0);
    EXPECT_EQ(in_ClickTaken, 0);
    EXPECT_EQ(in_Mouse.lheld, 0u);
}

// A press and its release read in one update (a quick click within one frame) still
// show on two frames; the interface that takes the press then takes its release too, and
// the click after it is a click.
TEST_F(DisplayInput, QuickClickWithinOneReadShowsOnTwoFrames) {
    at(1000);
    pl_InputInjectMouseButton(0, true);
    pl_InputInjectMouseButton(0, false);
    InMouseState s = frame();
    EXPECT_EQ(s.lpressed, 1u);
    EXPECT_EQ(s.lheld, 1u);
    EXPECT_EQ(s.lclick, 0u);
    s = frame();
    EXPECT_EQ(s.lclick, 1u) << "the release in the next frame, a click";
    EXPECT_EQ(s.lheld, 0u);
    // Taken by the interface in its press frame: no click, and no mark left.
    at(1100);
    pl_InputInjectMouseButton(0, true);
    pl_InputInjectMouseButton(0, false);
    s = frame();
    EXPECT_EQ(s.lpressed, 1u);
    in_ClickTaken = 1;
    // No new event is injected: this frame delivers the release still waiting from the update
    // before.
    s = frame();
    EXPECT_EQ(s.lclick, 0u);
    EXPECT_EQ(in_ClickTaken, 0);
    at(1200);
    click(0, 1200, 1204);
    std::vector<InMouseState> v = drain(3);
    EXPECT_EQ(count(v, &InMouseState::lclick), 1) << "the next click is not swallowed";
    EXPECT_EQ(count(v, &InMouseState::ldouble), 0);
}

TEST_F(DisplayInput, HeldKeyRepeatsAfter15ThenEvery6Ticks) {
    at(100);
    pl_InputInjectKey(30, true);
    in_ReadKeyboard();
    EXPECT_EQ(in_Key, 30u);
    EXPECT_EQ(in_Keys[30], 1);
    std::vector<uint32_t> repeats;
    // Reading at every tick shows the exact repeat times: 100 + 15 = 115, then 121 and 127. The
    // next would be 133, after the loop ends.
    for (uint32_t t = 101; t <= 128; t++) {
        at(t);
        in_ReadKeyboard();
        if (in_Key) repeats.push_back(t);
    }
    EXPECT_EQ(repeats, (std::vector<uint32_t>{115, 121, 127}));
    pl_InputInjectKey(30, false);
    EXPECT_EQ(in_ReadKeyboard(), 0u);
    EXPECT_EQ(in_Keys[30], 0);
    in_Frozen = 1;
    pl_InputInjectKey(31, true);
    in_ReadKeyboard();
    EXPECT_EQ(in_Key, 0u) << "frozen";
    in_Frozen = 0;
}

TEST_F(DisplayInput, CharactersOfScanCodes) {
    // Scan codes stand for key positions, here on a German layout: 21 is z and 39 is 0xF6, o
    // umlaut in Latin-1. Digits 75 and 82 ignore the modifiers, and keys without a character give
    // 0.
    const struct { int shift, ctrl, alt; uint32_t scan; uint8_t ch; } cases[] = {
        {0, 0, 0, 75, '4'}, {1, 0, 0, 75, '4'}, {0, 1, 1, 82, '0'}, {0, 0, 0, 78, '+'},
        {0, 0, 0, 30, 'a'}, {1, 0, 0, 30, 'A'}, {0, 0, 0, 21, 'z'}, {0, 0, 1, 16, '@'},
        {0, 0, 0, 39, 0xF6}, {1, 0, 0, 3, '"'}, {0, 0, 0, 57, ' '}, {0, 0, 0, 200, 0}, {0, 0, 0, 59, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(in_ScanCodeToChar(c.shift, c.ctrl, c.alt, c.scan), c.ch) << c.scan;
}

} // namespace
