// Input icons (step table, stepped ranges, weight and piece formats, the
// empty value, typed texts), sliders and radio groups.
#include <gtest/gtest.h>

#include <cstring>

#include "base/input.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/form_env.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"

namespace {

using D2InputIcons = D2FormEnv;
using D2RadioGroups = D2FormEnv;

// Returns the object number; d2_IconOf leads from it to the icon record. The icons of one test
// share the same place, which does not matter to tests that go by number.
int32_t numberIcon(uint32_t flags) { return d2_OpenInputIconSized(10, 10, 40, 12, D2I_NUMBER | flags); }

TEST_F(D2InputIcons, StepTableByRange) {
    // The pairs are the lower and upper edge of each band, so a shifted bound shows at once: 99
    // still steps by 1 and 100 already by 10. The last band is open and stays at 10000.
    struct { int32_t range, step; } cases[] = {
        {0, 1},        {99, 1},        {100, 10},      {249, 10},      {250, 50},      {999, 50},
        {1000, 100},   {2499, 100},    {2500, 200},    {4999, 200},    {5000, 500},    {12499, 500},
        {12500, 1000}, {24999, 1000},  {25000, 1500},  {37499, 1500},  {37500, 2000},  {49999, 2000},
        {50000, 3000}, {74999, 3000},  {75000, 4000},  {99999, 4000},  {100000, 5000}, {124999, 5000},
        {125000, 10000}, {2000000000, 10000},
    };
    // A bare record is enough, since the step is worked out from minimum and maximum without any
    // object.
    D2InputIcon ic{};
    for (auto c : cases) {
        ic.minimum = 0;
        ic.maximum = c.range;
        EXPECT_EQ(d2_InputStepForRange(&ic), c.step) << "range " << c.range;
    }
}

TEST_F(D2InputIcons, SteppedRangesSnapAndCapAtTwentyFiveSteps) {
    // Both numbers are rounded down to whole steps. A range of 1234 has step 100, so the maximum
    // becomes 1200 and 777 becomes 700. A maximum of more than 25 steps is cut to 25 times the
    // step.
    struct { int32_t min, max, value, wantMax, wantValue; } cases[] = {
        {0, 1234, 777, 1200, 700},
        {0, 99999, 50000, 96000, 48000},   // step 4000, 24 steps
        {0, 500000, 12345, 250000, 10000}, // step 10000, 50 steps: capped
        {10, 60, 33, 25, 33},              // step 1: 25 x the step, not minimum + 25
        {0, 1234, -1, 1200, 0},            // -1 rounds to 0 for a step above 1
    };
    // One icon serves all rows, so each call has to work out its maximum from its own arguments
    // and not from the one narrowed before.
    int32_t obj = numberIcon(D2I_STEPPED);
    ASSERT_GE(obj, 0);
    for (auto c : cases) {
        d2_SetObjectValue(obj, c.min, c.max, c.value, 0);
        const D2InputIcon* ic = d2_IconOf(obj);
        EXPECT_EQ(ic->maximum, c.wantMax) << c.min << ".." << c.max;
        EXPECT_EQ(ic->value, c.wantValue) << c.min << ".." << c.max;
        EXPECT_EQ(d2_GetObjectValue(obj), c.wantValue);
    }
    // Unstepped icons keep their range and raise the value to the minimum.
    int32_t plain = numberIcon(0);
    // 2 lies below the minimum of 5 and is raised to it. 1234 stays as it is, where a stepped icon
    // would make it 1200.
    d2_SetObjectValue(plain, 5, 1234, 2, 0);
    EXPECT_EQ(d2_IconOf(plain)->maximum, 1234);
    EXPECT_EQ(d2_GetObjectValue(plain), 5);
    EXPECT_STREQ(d2_IconOf(plain)->text, "5") << "the text shows the value it holds";
}

TEST_F(D2InputIcons, WeightAndPieceFormats) {
    // What is shown is value times factor: 750 with factor 2 reads "1.5 kg". Weights change their
    // unit with the size of the amount, whatever digits says, while pieces are filled with zeros
    // up to digits: 12 * 10 with 4 digits reads "0120 Stk.".
    struct { uint32_t flags; int32_t value, factor; uint8_t digits; const char* text; } cases[] = {
        {D2I_WEIGHT, 999, 1, 3, "999 g"},
        {D2I_WEIGHT, 1500, 1, 3, "1.5 kg"},
        {D2I_WEIGHT, 750, 2, 3, "1.5 kg"},
        {D2I_WEIGHT, 2500000, 1, 3, "2.5 t"},
        {D2I_PIECES, 7, 1, 3, "007 Stk."},
        {D2I_PIECES, 12, 10, 4, "0120 Stk."},
        {0, 42, 3, 3, "126"},
    };
    for (auto c : cases) {
        // Built by hand without an object, so the text can depend on nothing but the four fields
        // set here.
        D2InputIcon ic{};
        ic.flags = D2I_NUMBER | c.flags;
        ic.value = c.value;
        ic.factor = c.factor;
        ic.digits = c.digits;
        char out[64];
        d2_FormatInputValue(&ic, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(D2InputIcons, EmptyValueSurvivesRangesOnlyWithFlag64) {
    int32_t keep = numberIcon(D2I_EMPTY), drop = numberIcon(0);
    // -1 is below the minimum of 0. The icon with D2I_EMPTY keeps it as its empty value, and the
    // other one is raised to 0.
    d2_SetObjectValue(keep, 0, 10, -1, 0);
    d2_SetObjectValue(drop, 0, 10, -1, 0);
    EXPECT_EQ(d2_GetObjectValue(keep), -1);
    EXPECT_EQ(d2_GetObjectValue(drop), 0);
    // The empty-value rule: 0..0 holding 0 becomes -1, unless a cursor symbol shows.
    d2_SetObjectValue(keep, 0, 0, 0, 0);
    // The symbol has to be there for the first call and gone for the second; the value and range
    // stay the same, so the symbol alone decides between 0 and -1.
    d2_AddCursorSymbol(GG_SYMBOL, 3);
    d2_ApplyEmptyValue(d2_IconOf(keep));
    EXPECT_EQ(d2_GetObjectValue(keep), 0);
    d2_ClearCursorSymbols();
    d2_ApplyEmptyValue(d2_IconOf(keep));
    EXPECT_EQ(d2_GetObjectValue(keep), -1);
    // No cursor symbol is left by now, so it is the missing flag that keeps this value at 0.
    d2_SetObjectValue(drop, 0, 0, 0, 0);
    d2_ApplyEmptyValue(d2_IconOf(drop));
    EXPECT_EQ(d2_GetObjectValue(drop), 0);
}

TEST_F(D2InputIcons, TextIconsTakeTypedTexts) {
    int32_t t = d2_OpenInputIconSized(0, 0, 50, 12, D2I_TEXT);
    ASSERT_GE(t, 0);
    // This starting maximum does not cut texts set by code: the 254 characters below are stored
    // whole.
    EXPECT_EQ(d2_IconOf(t)->maximum, 32);
    std::string longest(254, 'a'), tooLong(255, 'b');
    d2_SetObjectText(t, longest.c_str());
    EXPECT_EQ(std::string(d2_GetObjectText(t)), longest);
    // A text that is too long is refused as a whole and not shortened, so the former text must
    // still be there.
    d2_SetObjectText(t, tooLong.c_str());
    EXPECT_EQ(std::string(d2_GetObjectText(t)), longest) << "a text over 254 characters is ignored";
    EXPECT_EQ(d2_GetObjectValue(t), -1) << "no text address through an integer";
    d2_SetObjectValue(t, 1, 2, 3, 4);
    EXPECT_EQ(std::string(d2_GetObjectText(t)), longest) << "numbers do not touch a text icon";
    EXPECT_EQ(d2_GetObjectText(numberIcon(0)), nullptr);
}

TEST_F(D2InputIcons, TableOf127IconsAndFocusDroppedWithTheObject) {
    // Taken before the first icon, so that the check at the end counts just the references of this
    // test.
    int32_t refs = d2_State.entries[GG_PIC].refs;
    std::vector<int32_t> made;
    for (int i = 0; i < 127; i++) {
        // Lays the icons out in rows of 20, 30 pixels apart: i = 25 lands at (150, 30).
        int32_t o = d2_OpenInputIcon(i % 20 * 30, i / 20 * 30, GG_PIC, D2I_NUMBER);
        ASSERT_GE(o, 0) << i;
        made.push_back(o);
    }
    EXPECT_EQ(d2_IconOf(made[0])->number, 1) << "icon 0 is never handed out";
    // The call passes D2I_NUMBER alone; the background flag is added by d2_OpenInputIcon.
    EXPECT_EQ(d2_IconOf(made[0])->flags & D2I_BACKGROUND, D2I_BACKGROUND);
    // Empties the captured log, so that the message looked for below comes from the refused call.
    logcap_Take();
    EXPECT_EQ(d2_OpenInputIcon(0, 0, GG_PIC, D2I_NUMBER), -1);
    EXPECT_TRUE(logcap_Has("d2_OpenInputIcon(): Too many inputs on screen..."));
    d2_UpdateInputFocus(made[5]);
    EXPECT_EQ(d2_FocusIcon, d2_IconOf(made[5])->number);
    // Deleting the object has to clear the focus too, or d2_FocusIcon would go on naming a record
    // that the next icon may take.
    d2_DeleteObject(made[5]);
    EXPECT_EQ(d2_FocusIcon, -1);
    int32_t again = d2_OpenInputIcon(0, 0, GG_PIC, D2I_NUMBER);
    ASSERT_GE(again, 0) << "the freed record is taken again";
    // made[5] is already deleted, and its object number may have been given to the new icon.
    // Skipping that number keeps the new icon alive, which is the one reference still expected.
    for (int32_t o : made)
        if (o != again) d2_DeleteObject(o);
    EXPECT_EQ(d2_State.entries[GG_PIC].refs, refs + 1) << "each icon gave its background reference back";
}

TEST_F(D2InputIcons, NumberFrameWidthFromTheDigits) {
    int32_t obj = numberIcon(0);
    d2_SetObjectValue(obj, 0, 99999, 5, 0);
    // The width is worked out while drawing. The maximum 99999 has 5 digits of 14 pixels each,
    // with 4 pixels on either side: 78 in place of the 40 asked for.
    d2_DrawInputIcon(d2_Obj(obj));
    EXPECT_EQ(d2_Obj(obj)->w, 4 + 14 * 5 + 4);
    EXPECT_EQ(d2_IconOf(obj)->digits, 5);
}

TEST_F(D2InputIcons, SliderWithoutRangeDrawsOneTrackPieceAndKnobAtStart) {
    // Minimum and maximum are both 5, so there is no range to place the knob by.
    int32_t s = d2_OpenSlider(100, 50, 60, 5, 5, GG_SLIDER, D2L_HORIZONTAL);
    ASSERT_GE(s, 0);
    D2Object& o = d2_Objects[s];
    EXPECT_EQ(o.w, 60 + 2 * 8);
    EXPECT_EQ(o.h, 16) << "the knob is the tallest";
    EXPECT_EQ(o.marker, 2);
    // Empties the queue, so that the loop below counts the quads of this slider alone.
    plyshp_QueueLength = 0;
    d2_DrawSlider(&o);
    // The object's data points to the bank its shapes come from, which d2t_QuadShape needs to tell
    // which shape a quad shows. Shape 1 is counted as track and shape 3 is taken as the knob.
    PlyBank* bank = (PlyBank*)o.data;
    int track = 0, knobLeft = -1;
    for (int i = 0; i < plyshp_QueueLength; i++) {
        int shape = d2t_QuadShape(i, bank);
        if (shape == 1) track++;
        if (shape == 3) knobLeft = d2t_QuadBox(i).left;
    }
    EXPECT_EQ(track, 1);
    EXPECT_EQ(knobLeft, 100 + 8 - 3) << "centred on the start of the track";
    d2_SetObjectData(s, D2L_HORIZONTAL | D2L_MARKER);
    // With the marker flag set, the last argument goes into marker while the fourth remains the
    // value.
    d2_SetObjectValue(s, 0, 100, 40, 70);
    EXPECT_EQ(o.marker, 70);
    EXPECT_EQ(d2_GetObjectValue(s), 40);
}

// Radio groups.

std::vector<int32_t> threeButtons() {
    // The tops are 30 pixels apart and a button is 24 high, so the members do not overlap and a
    // point hits one at most.
    return {d2_AddShape(10, 10, GG_BUTTON), d2_AddShape(10, 40, GG_BUTTON), d2_AddShape(10, 70, GG_BUTTON)};
}

TEST_F(D2RadioGroups, KeysWrapAroundTheMembers) {
    auto b = threeButtons();
    int32_t g = d2_CreateRadioGroup(3, b[0], b[1], b[2]);
    ASSERT_EQ(g, 0);
    EXPECT_EQ(d2_GetRadioGroupSelection(g), -1);
    // Joining a group turns a button into a toggle.
    EXPECT_TRUE(d2_Objects[b[0]].toggle);
    d2_SetRadioGroupSelection(g, 2);
    // 208 is the Down key and 200 the Up key. From member 2, Down wraps to 0, Up wraps back to 2,
    // Up again gives 1, and Down returns to 2.
    struct { uint32_t key; int32_t want; } steps[] = {{208, 0}, {200, 2}, {200, 1}, {208, 2}};
    for (auto s : steps) {
        in_Key = s.key;
        d2_UpdateRadioGroup(g);
        EXPECT_EQ(d2_GetRadioGroupSelection(g), s.want) << "key " << s.key;
        // The selection has to show in the buttons too: the selected member is set and the others
        // are not.
        for (int k = 0; k < 3; k++) EXPECT_EQ(d2_Objects[b[k]].state, k == s.want ? 1 : 0);
    }
}

TEST_F(D2RadioGroups, WheelStepsAndMovesThePointer) {
    auto b = threeButtons();
    int32_t g = d2_CreateRadioGroup(3, b[0], b[1], b[2]);
    d2_SetRadioGroupSelection(g, 0);
    // -1 means that no window claims the wheel, so it is free for the group.
    d2_ScrollTarget = -1;
    in_Mouse.wheeldown = 1;
    d2_UpdateRadioGroup(g);
    EXPECT_EQ(d2_GetRadioGroupSelection(g), 1);
    // The pointer lands in the middle of the member: top 40 plus half of its height of 24.
    EXPECT_EQ(d2_MouseY, 40 + 12) << "the pointer goes onto the new member";
    in_Mouse.wheeldown = 0;
    in_Mouse.wheelup = 1;
    d2_ScrollTarget = 0;  // a window scrolls under the mouse: the wheel is its
    d2_UpdateRadioGroup(g);
    EXPECT_EQ(d2_GetRadioGroupSelection(g), 1);
}

TEST_F(D2RadioGroups, ReturnClicksTheSelectedMember) {
    auto b = threeButtons();
    int32_t g = d2_CreateRadioGroup(3, b[0], b[1], b[2]);
    d2_SetRadioGroupSelection(g, 1);
    in_Key = 28;
    // Cleared first, so that the report below can come from nothing but the update. The group
    // turns Return into a left click on its selected member, with press, hovered object and
    // clicked graphic set to match.
    d2_ClickedGraphic = -1;
    d2_UpdateRadioGroup(g);
    EXPECT_EQ(in_Key, 0u) << "the key is consumed";
    EXPECT_TRUE(in_Mouse.lpressed);
    EXPECT_EQ(d2_HoveredObject, b[1]);
    EXPECT_EQ(d2_ClickedGraphic, GG_BUTTON);
}

TEST_F(D2RadioGroups, MouseSelectsTheHoveredMember) {
    auto b = threeButtons();
    int32_t g = d2_CreateRadioGroup(3, b[0], b[1], b[2]);
    d2_RadioGroups[g].flags = 1;
    d2_MouseX = 20;
    d2_MouseY = 75;
    // No frame is polled in this test, so the hovered member has to be found by hand. (20, 75)
    // lies on the third button, whose top left corner is (10, 70).
    d2_HitTest(20, 75);
    d2_UpdateRadioGroup(g);
    EXPECT_EQ(d2_GetRadioGroupSelection(g), -1) << "flag 1 waits for a left release";
    in_Mouse.lclick = 1;
    d2_MouseX = 21;  // the release comes with a move
    d2_UpdateRadioGroup(g);
    EXPECT_EQ(d2_GetRadioGroupSelection(g), 2);
}

TEST_F(D2RadioGroups, TableAndMemberLimits) {
    int32_t obj = d2_AddShape(0, 0, GG_BUTTON);
    // The same object may belong to several groups. The table is full after eight.
    for (int i = 0; i < 8; i++) EXPECT_EQ(d2_CreateRadioGroup(1, obj), i);
    EXPECT_EQ(d2_CreateRadioGroup(1, obj), -1);
    d2_ClearRadioGroup(3);
    EXPECT_EQ(d2_CreateRadioGroup(1, obj), 3);
    logcap_Take();
    // Frees a slot, so that the refusal below is due to the 33 members and not to a full table.
    d2_ClearRadioGroup(4);
    // No handles follow the count, so it has to be refused before any of them is read.
    EXPECT_EQ(d2_CreateRadioGroup(33), -1);
    EXPECT_TRUE(logcap_Has("d2_CreateRadioGroup: Too many objecthandles..."));
    // Appending selects member 0 when nothing was selected; a full group takes no more.
    d2_ClearRadioGroup(5);
    int32_t g = d2_CreateRadioGroup(1, obj);
    int32_t other = d2_AddShape(0, 30, GG_BUTTON);
    d2_AddToRadioGroup(g, other);
    EXPECT_EQ(d2_GetRadioGroupSelection(g), 0);
    EXPECT_EQ(d2_Objects[obj].state, 1);
    EXPECT_EQ(d2_Objects[other].state, 0);
    // The group has 2 members by now, so 30 of these calls succeed and the last 10 change nothing.
    // An object that is already a member is taken again.
    for (int i = 0; i < 40; i++) d2_AddToRadioGroup(g, other);
    EXPECT_EQ(d2_RadioGroups[g].count, 32);
}

} // namespace
