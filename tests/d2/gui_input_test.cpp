// Input polling by scripted frames: clicks on toggles and text buttons with
// their sounds, the right-hold hint, typing, Tab and Shift+Tab, number
// drags, slider drags, hot spots and the scroll bar's guard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/input.h"
#include "tests/d2/form_env.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace {

// Fixture for scripted polls. A test writes the button and key fields it needs, then calls
// frame(x, y), and these fields stay as the test set them unless the poll consumes them. SetUp
// gives a known start: zeroed mouse, no pending key, and mouse limits of 0..639 by 0..479, which
// the stepped drag test later expects to get back.
class D2InputPolling : public D2FormEnv {
protected:
    void SetUp() override {
        D2FormEnv::SetUp();
        ASSERT_EQ(in_Init(nullptr, nullptr, 0), 1);
        // Done after in_Init, so that nothing it may have written to the mouse state reaches a
        // test.
        std::memset(&in_Mouse, 0, sizeof in_Mouse);
        in_Key = 0;
        in_MouseLimits = {0, 0, 639, 479};
    }
    void TearDown() override {
        // The Tab test leaves in_Keys[42] set, and a Shift still held would make Tab run backwards
        // in a later test.
        std::memset(in_Keys, 0, sizeof in_Keys);
        in_Shutdown();
        D2FormEnv::TearDown();
    }
    // A frame with the left button going down (and held) at (x, y).
    void press(int x, int y) {
        // lpressed lasts for a single frame, but lheld stays 1 after the return. Further frame()
        // calls therefore continue as a drag, and a test that wants a release has to clear lheld
        // itself.
        in_Mouse.lpressed = 1;
        in_Mouse.lheld = 1;
        frame(x, y);
        in_Mouse.lpressed = 0;
    }
    void key(uint32_t scan) {
        in_Key = scan;
        // Polls at the position the mouse already has, so that the key does not come with a mouse
        // move.
        frame(in_Mouse.x, in_Mouse.y);
    }
};

TEST_F(D2InputPolling, ToggleClickFlipsPlaysAndReportsForOneFrame) {
    int32_t box = d2_AddShape(100, 100, GG_BUTTON);
    d2_Objects[box].toggle = 1;
    // With button cleared, the flip of state has to come from toggle alone.
    d2_Objects[box].button = 0;
    press(110, 110);
    EXPECT_EQ(d2_ClickedGraphic, GG_BUTTON);
    EXPECT_EQ(d2_LastClickedGraphic, GG_BUTTON);
    EXPECT_EQ(d2_Objects[box].state, 1);
    EXPECT_STREQ(d2_LastClickSound, "MausclickLinks_s_01");
    EXPECT_EQ(in_ClickTaken, 1);
    EXPECT_EQ(d2_ClickedObject, &d2_Objects[box]);
    EXPECT_EQ(d2_ClickedForm, -1) << "the box belongs to no form";
    // The button is still held here but no longer freshly pressed. The click report goes back to
    // -1 and null, while d2_LastClickedGraphic keeps its value.
    frame(110, 110);
    EXPECT_EQ(d2_ClickedGraphic, -1) << "for that frame only";
    EXPECT_EQ(d2_ClickedObject, nullptr);
    EXPECT_EQ(d2_LastClickedGraphic, GG_BUTTON);
    // lheld was not cleared in between, so it is the new lpressed that makes this a second click
    // and turns state from 1 back to 0.
    press(110, 110);
    EXPECT_EQ(d2_Objects[box].state, 0);
}

TEST_F(D2InputPolling, TextButtonsAnswerByStyleBit16) {
    struct { uint32_t style; int32_t answer; const char* sound; } cases[] = {
        {D2S_ANSWER1, 1, "MausclickRechts_s_01"}, {0, 2, "MausclickLinks_s_01"}};
    for (auto c : cases) {
        int32_t b = d2_AddTextButton(200, 200, GG_TEXTBUTTON, "Ok");
        // Or-ing keeps the style bits the creator set, so the second case, with 0, tests a text
        // button just as it was created.
        d2_Objects[b].style |= c.style;
        // Without this reset the second round could pass on the sound left over from the first.
        d2_LastClickSound = nullptr;
        press(205, 205);
        EXPECT_EQ(d2_ClickedGraphic, c.answer);
        EXPECT_STREQ(d2_LastClickSound, c.sound);
        // The next round puts its button on the same spot, so this one must be gone by then.
        d2_DeleteObject(b);
    }
    // A click beside every object reports nothing and plays nothing.
    d2_LastClickSound = nullptr;
    press(5, 5);
    EXPECT_EQ(d2_ClickedGraphic, -1);
    EXPECT_EQ(d2_LastClickSound, nullptr);
}

// The hint needs the right button held and a drag reported. It remembers where it appeared: from
// (110, 110) a move to (111, 112) keeps it, while (116, 110) is too far and hides it for one
// frame. The next frame at that place shows it again.
TEST_F(D2InputPolling, HoldingTheRightButtonShowsTheHint) {
    d2_AddShape(100, 100, GG_BUTTON);
    frame(110, 110);
    in_Mouse.rheld = 1;
    frame(110, 110);
    EXPECT_EQ(d2_HintGraphic, -1) << "not yet a drag";
    in_Mouse.rdrag = 1;
    frame(110, 110);
    EXPECT_EQ(d2_HintGraphic, GG_BUTTON);
    frame(111, 112);
    EXPECT_EQ(d2_HintGraphic, GG_BUTTON) << "small moves keep it";
    frame(116, 110);
    EXPECT_EQ(d2_HintGraphic, -1) << "6 pixels away";
    frame(116, 110);
    EXPECT_EQ(d2_HintGraphic, GG_BUTTON);
    in_Mouse.rdrag = in_Mouse.rheld = 0;
    // Set by hand as a release would set it. The poll that ends the hint has to consume it, or the
    // release would also count as a right click.
    in_Mouse.rclick = 1;
    frame(116, 110);
    EXPECT_EQ(d2_HintGraphic, -1) << "released";
    EXPECT_EQ(in_Mouse.rclick, 0u) << "the release is no right click";
}

TEST_F(D2InputPolling, TypingIntoNumberAndTextInputs) {
    int32_t n = d2_OpenInputIconSized(50, 50, 40, 12, D2I_NUMBER);
    d2_UpdateInputFocus(n);
    EXPECT_EQ(d2_GetObjectValue(n), 1) << "a focused number input starts at 1";
    // The value is set after the focus was taken, because taking it wrote 1 into the input. The
    // range up to 999 gives three digits, so 12 can take one more: 12 * 10 + 7 = 127, and then the
    // input is full.
    d2_SetObjectValue(n, 0, 999, 12, 0);
    key(30);  // a letter
    EXPECT_EQ(d2_GetObjectValue(n), 12);
    EXPECT_EQ(in_Key, 0u);
    key(8);   // "7"
    EXPECT_EQ(d2_GetObjectValue(n), 127);
    key(9);   // three digits allowed
    EXPECT_EQ(d2_GetObjectValue(n), 127);
    // Backspace takes off the last digit, 127 back to 12.
    key(14);
    EXPECT_EQ(d2_GetObjectValue(n), 12);
    // Ten digits cannot pass the 32-bit range.
    D2InputIcon* ic = d2_IconOf(n);
    // The fields are written directly to get just below the limit, and text and value have to
    // agree. Another 9 would make 9999999999, far above INT32_MAX (2147483647), so the value stops
    // there. That is more than the maximum of 2000000000, so typing a digit does not hold the
    // value to maximum at that moment.
    ic->digits = 10;
    ic->maximum = 2000000000;
    std::snprintf(ic->text, sizeof ic->text, "999999999");
    ic->value = 999999999;
    key(10);
    EXPECT_EQ(d2_GetObjectValue(n), INT32_MAX);
    key(28);
    EXPECT_EQ(d2_FocusIcon, -1) << "Return drops the focus";

    int32_t t = d2_OpenInputIconSized(50, 100, 40, 12, D2I_TEXT);
    // With a limit of 2 the keys 30 and 48 give "a" and "b", and the third letter is dropped.
    d2_SetInputLimit(t, 2);
    d2_UpdateInputFocus(t);
    key(30);
    key(48);
    key(46);
    EXPECT_STREQ(d2_GetObjectText(t), "ab") << "two characters at most";
    // A right click drops the focus of a text input and is no right click.
    in_Mouse.rclick = 1;
    // The position lies away from the input, so the focus goes wherever the right click lands, and
    // the click is used up.
    frame(300, 300);
    EXPECT_EQ(d2_FocusIcon, -1);
    EXPECT_EQ(in_Mouse.rclick, 0u);
}

TEST_F(D2InputPolling, ASelectedPresetTextGoesWithTheFirstEditingKey) {
    // 30 "a", 48 "b", 14 Backspace, 28 Return
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<uint32_t> keys;
        const char* text;
    } cases[] = {
        {"typing replaces", D2I_TEXT | D2I_REPLACE, {30, 48}, "ab"},
        {"Backspace edits it as it stands", D2I_TEXT | D2I_REPLACE, {14, 30}, "Vornama"},
        {"Return keeps", D2I_TEXT | D2I_REPLACE, {28}, "Vorname"},
        {"without the flag typing appends", D2I_TEXT, {30}, "Vornamea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t t = d2_OpenInputIconSized(50, 100, 40, 12, c.flags);
        // The text has to be in place before the focus is taken, since taking the focus is what
        // selects it. The limit of 12 leaves room for the appending case, whose result has 8
        // characters.
        d2_SetObjectText(t, "Vorname");
        d2_SetInputLimit(t, 12);
        d2_UpdateInputFocus(t);
        for (uint32_t k : c.keys)
            key(k);
        EXPECT_STREQ(d2_GetObjectText(t), c.text);
        // In the Return case the focus has already been dropped by the key, so this call also runs
        // with no focus to drop.
        d2_DropInputFocus();
        d2_DeleteObject(t);
    }
    // Once edited the text stays: a focus taken again selects it anew.
    const int32_t t = d2_OpenInputIconSized(50, 100, 40, 12, D2I_TEXT | D2I_REPLACE);
    d2_SetObjectText(t, "Vorname");
    d2_SetInputLimit(t, 12);
    d2_UpdateInputFocus(t);
    // The first key replaces "Vorname" by "a", the second appends to "ab", and Backspace leaves
    // "a".
    key(30);
    key(48);
    key(14);
    EXPECT_STREQ(d2_GetObjectText(t), "a") << "after the first key Backspace takes one character";
    d2_DropInputFocus();
    // Taking the focus again selects the "a", so the next letter replaces it; without a new
    // selection the result would be "ab".
    d2_UpdateInputFocus(t);
    key(48);
    EXPECT_STREQ(d2_GetObjectText(t), "b");
}

TEST_F(D2InputPolling, TabAndShiftTabWrapInTheWindowList) {
    int32_t win = d2_CreateWindow(0, 0, 400, 300, 0);
    int32_t a = d2_WinOpenInputIconSized(10, 10, 40, 12, D2I_NUMBER, win);
    // A picture between two inputs in the window's list, which Tab has to pass over on its way
    // from a to b.
    d2_WinAddShape(10, 40, GG_PIC, win);
    int32_t b = d2_WinOpenInputIconSized(10, 70, 40, 12, D2I_NUMBER, win);
    int32_t c = d2_WinOpenInputIconSized(10, 100, 40, 12, D2I_TEXT, win);
    d2_UpdateInputFocus(a);
    key(15);
    // d2_FocusIcon holds an icon number, not an object number, hence the way through d2_IconOf.
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(b)->number);
    EXPECT_FALSE(d2_Objects[a].lit);
    EXPECT_TRUE(d2_Objects[b].lit);
    key(15);
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(c)->number);
    key(15);
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(a)->number) << "from the last entry to the first icon";
    // Shift is read as a held key from in_Keys, while Tab arrives as the single pending key in
    // in_Key. The entry stays set, so both Tabs that follow go backwards: a to c, then c to b.
    in_Keys[42] = 1;
    key(15);
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(c)->number) << "Shift+Tab at position 0 goes to the last";
    key(15);
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(b)->number);
}

TEST_F(D2InputPolling, DraggingANumberInput) {
    int32_t n = d2_OpenInputIconSized(50, 200, 40, 12, D2I_NUMBER);
    d2_SetObjectValue(n, 0, 200, 160, 0);   // step 10
    // Starts the drag at y = 205 with the value 160. Later frames are measured from this start and
    // not from the frame before.
    press(55, 205);
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(n)->number);
    EXPECT_EQ(d2_GetObjectValue(n), 160) << "focus by the mouse gives no 1";
    EXPECT_TRUE(d2_NumberDragActive);
    // 8 pixels up are 2 steps of 10: 160 + 20 = 180.
    frame(55, 197);
    EXPECT_EQ(d2_GetObjectValue(n), 180) << "4 pixels up a step";
    frame(55, 185);
    EXPECT_EQ(d2_GetObjectValue(n), 200) << "up 20: +50, held at the maximum";
    // 40 pixels below the start are 10 steps down: 160 - 100 = 60. Counting from the 200 held in
    // the frame before would give another value.
    frame(55, 245);
    EXPECT_EQ(d2_GetObjectValue(n), 60);
    // Releasing the button ends the drag and also drops the focus that the press had given.
    in_Mouse.lheld = 0;
    frame(55, 245);
    EXPECT_FALSE(d2_NumberDragActive);
    EXPECT_EQ(d2_FocusIcon, -1);

    // A stepped icon narrows the mouse's vertical range while it drags.
    int32_t s = d2_OpenInputIconSized(100, 200, 40, 12, D2I_NUMBER | D2I_STEPPED);
    d2_SetObjectValue(s, 0, 1000, 300, 0);   // step 50 after snapping 0..1000
    // Asked from the icon, so that the expected limits below follow the step table.
    int32_t step = d2_InputStepForRange(d2_IconOf(s));
    press(105, 205);
    // The mouse may go down just far enough to reach 0 and up just far enough to reach the
    // maximum, at 4 pixels a step. With a step of 100, as the table gives for a range of 1000,
    // that is 205 + 12 = 217 below and 205 - 28 = 177 above.
    EXPECT_EQ(in_MouseLimits.maxY, 205 + 300 * 4 / step);
    EXPECT_EQ(in_MouseLimits.minY, 205 + (300 - 1000) * 4 / step);
    EXPECT_EQ(d2_IconOf(s)->popupAnchor, 205 + 300 * 4 / step);
    in_Mouse.lheld = 0;
    frame(105, 205);
    EXPECT_EQ(in_MouseLimits.minY, 0);
    EXPECT_EQ(in_MouseLimits.maxY, 479) << "the limits come back";
}

TEST_F(D2InputPolling, SliderFollowsTheMouseAndItsEnds) {
    int32_t s = d2_OpenSlider(100, 300, 100, 0, 100, GG_SLIDER, D2L_HORIZONTAL);
    // Holding the button is enough for the knob to follow; no fresh press is needed.
    in_Mouse.lheld = 1;
    // The track starts after the left end button, which is 8 pixels wide. With 100 pixels for a
    // range of 100, one pixel is one unit, so 50 pixels in give 50.
    frame(100 + 8 + 50, 305);
    EXPECT_EQ(d2_GetObjectValue(s), 50);
    frame(100 + 8 + 150, 305);
    EXPECT_EQ(d2_GetObjectValue(s), 50) << "beyond the track: unchanged";
    in_Mouse.lheld = 0;
    press(102, 305);
    EXPECT_EQ(d2_GetObjectValue(s), 49) << "the left end button";
    // The whole slider is 8 + 100 + 8 = 116 pixels wide, so 2 pixels before its right edge lies on
    // the right end button. Each end button moves the value by 1.
    press(100 + 116 - 2, 305);
    EXPECT_EQ(d2_GetObjectValue(s), 50) << "the right end button";
}

TEST_F(D2InputPolling, HotSpots) {
    // The answer is the slot number and not the id passed as last argument: id 7 gets slot 0.
    // d2_HotspotAtMouse and d2_HotspotClicked report slot numbers as well.
    int32_t first = d2_AddHotspot(10, 10, 20, 20, 7);
    EXPECT_EQ(first, 0);
    // Fills slots 1 to 63 far away from the first spot, so that they cannot answer for it.
    for (int i = 1; i < 64; i++) EXPECT_EQ(d2_AddHotspot(500, 400, 5, 5, i), i);
    EXPECT_EQ(d2_AddHotspot(0, 0, 1, 1, 99), -1) << "the 65th";
    frame(30, 30);
    EXPECT_EQ(d2_HotspotAtMouse, 0) << "edges included";
    EXPECT_EQ(d2_HotspotClicked, -1);
    press(15, 15);
    EXPECT_EQ(d2_HotspotClicked, 0);
    in_Mouse.lheld = 0;
    // Numbers outside 0..63 must be ignored. 64 is the first one past the table.
    for (int bad : {-1, -100, 64, 1000}) d2_RemoveHotspot(bad);
    d2_RemoveHotspot(0);
    frame(15, 15);
    EXPECT_EQ(d2_HotspotAtMouse, -1);
    EXPECT_EQ(d2_AddHotspot(0, 0, 1, 1, 5), 0) << "the freed slot";
}

TEST_F(D2InputPolling, ResetClickAndTheScrollBarOfALowWindow) {
    int32_t b = d2_AddShape(100, 100, GG_BUTTON);
    (void)b;
    press(110, 110);
    EXPECT_NE(d2_ClickedGraphic, -1);
    // Leaves something of each kind to clear: a reported click, a pending key, and lheld still set
    // by press().
    in_Key = 30;
    d2_ResetClick();
    EXPECT_EQ(d2_ClickedGraphic, -1);
    EXPECT_EQ(in_Key, 0u);
    EXPECT_EQ(in_Mouse.lheld, 0u);
    // A scroll bar window no higher than 24 pixels: no division by zero.
    int32_t low = d2_CreateWindow(300, 300, 100, 24, D2W_SCROLLBAR);
    // The track is the window height less 24, which is 0 here. The mouse is held on the bar at x =
    // 395, so scrolling is really attempted, and scrollY has to stay 0.
    d2_Windows[low].contentHeight = 500;
    in_Mouse.lheld = 1;
    frame(395, 312);
    EXPECT_EQ(d2_Windows[low].scrollY, 0);
    int32_t tall = d2_CreateWindow(300, 100, 100, 124, D2W_SCROLLBAR);
    d2_Windows[tall].contentHeight = 500;
    // 62 pixels below the top of a window 124 high, whose track is 100: (62 - 12) * 500 / 100 + 4
    // = 254.
    frame(395, 100 + 62);
    EXPECT_EQ(d2_Windows[tall].scrollY, (62 - 12) * 500 / 100 + 4);
}

} // namespace
