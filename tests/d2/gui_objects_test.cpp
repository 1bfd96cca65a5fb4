// GUI objects: the table's limit and numbering, references on graphics,
// creators and setters, and the hit test.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/base_io/log_capture.h"
#include "tests/d2/gui_env.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objdraw.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_anim.h"

namespace {

class D2Objects : public D2Gui {};

// For a graphic inside a bank the count is kept at the bank's own entry, so that is the number to
// ask for.
int32_t refs(int entry) { return d2_State.entries[entry].refs; }

TEST_F(D2Objects, TableHandsOut511AndKeepsNumbersWhileFree) {
    std::vector<int32_t> got;
    // The numbers have to come out as 0 to 510 in order, so no other object may exist when the
    // test starts.
    for (int i = 0; i < 511; i++) got.push_back(d2_AddTextAt(0, 0, "A"));
    for (int i = 0; i < 511; i++) ASSERT_EQ(got[i], i);
    EXPECT_EQ(d2_HighestObject, 510);
    EXPECT_EQ(d2_AllocObject(), -1) << "record 511 is never handed out";
    EXPECT_EQ(d2_AddShape(0, 0, GG_PIC), -1);
    EXPECT_EQ(d2_Objects[511].inUse, 0);
    EXPECT_EQ(d2_ZCount, 511);

    d2_DeleteObject(510);
    EXPECT_EQ(d2_HighestObject, 509) << "the highest number goes down with it";
    // Number 7 lies in the middle, so d2_HighestObject does not move. The second delete and the
    // two numbers outside the table must leave d2_ZCount alone: 511 less the two real deletes is
    // 509.
    d2_DeleteObject(7);
    d2_DeleteObject(7);  // not in use: nothing
    d2_DeleteObject(-1);
    d2_DeleteObject(600);
    EXPECT_EQ(d2_Objects[7].number, 7) << "a free record keeps its number";
    EXPECT_EQ(d2_Objects[7].text, nullptr);
    EXPECT_EQ(d2_ZCount, 509);
    // The entry just behind the shortened order is cleared and does not keep an old number.
    EXPECT_EQ(d2_ZOrder[509], -1);
    // 510 is free as well, but 7 is lower.
    EXPECT_EQ(d2_AddTextAt(0, 0, "B"), 7) << "the lowest free number";
    EXPECT_EQ(d2_ZOrder[d2_ZCount - 1], 7) << "a new object goes on top";
    d2_Close();
    EXPECT_EQ(d2_Objects, nullptr);
}

TEST_F(D2Objects, ShapesTakeAndGiveBackReferences) {
    int32_t pic = d2_AddShape(10, 20, GG_PIC);
    ASSERT_GE(pic, 0);
    const D2Object& p = d2_Objects[pic];
    EXPECT_EQ(p.type, D2T_PICTURE);
    EXPECT_EQ(p.w, 20);
    EXPECT_EQ(p.h, 20);
    EXPECT_EQ(p.drawState, 2);
    EXPECT_EQ(p.font, GG_FONT);
    EXPECT_EQ(refs(GG_PIC), 1);

    // A sub-entry: shape 1 of the button bank, a button from the start; the
    // reference lands on the bank.
    int32_t b = d2_AddShape(0, 0, GG_BUTTON + 1);
    ASSERT_GE(b, 0);
    EXPECT_EQ(d2_Objects[b].type, D2T_BUTTON);
    EXPECT_EQ(d2_Objects[b].button, 1);
    EXPECT_EQ(d2_Objects[b].sub, 1);
    EXPECT_EQ(d2_Objects[b].graphic, GG_BUTTON + 1);
    EXPECT_EQ(refs(GG_BUTTON), 1);

    // A raw picture takes its size from its entry as well, and its sub number is 2 here.
    int32_t raw = d2_AddShape(0, 0, GG_RAW);
    EXPECT_EQ(d2_Objects[raw].w, 30);
    EXPECT_EQ(d2_Objects[raw].h, 12);
    EXPECT_EQ(d2_Objects[raw].sub, 2);

    // Changing the graphic has to move the reference from the old entry to the new one and take
    // over the new size. A reference left behind would keep the old count at 1.
    d2_SetObjectGraphic(pic, GG_TILE);
    EXPECT_EQ(refs(GG_PIC), 0);
    EXPECT_EQ(refs(GG_TILE), 1);
    EXPECT_EQ(d2_Objects[pic].w, 16);
    d2_DeleteObject(pic);
    // The object names GG_BUTTON + 1, but its reference has to be given back at the bank, where it
    // was taken.
    d2_DeleteObject(b);
    EXPECT_EQ(refs(GG_TILE), 0);
    EXPECT_EQ(refs(GG_BUTTON), 0);

    // GG_COUNT is the first number past the graphics. A refused shape must not leave an object
    // behind, which the count of 1 below confirms.
    for (int bad : {-1, (int)GG_COUNT, 5000}) EXPECT_EQ(d2_AddShape(0, 0, bad), -1) << bad;
    EXPECT_EQ(d2_ZCount, 1) << "only the raw picture is left";
}

TEST_F(D2Objects, HitTestSkipsDisabledAndAnswersForTextButtons) {
    // Two buttons on one spot: the upper one disabled.
    int32_t lower = d2_AddShape(100, 100, GG_BUTTON);
    // Created later, so it lies on top and is looked at first.
    int32_t upper = d2_AddShape(100, 100, GG_BUTTON + 1);
    d2_EnableObject(upper, 0);
    EXPECT_EQ(d2_HitTest(110, 110), GG_BUTTON);
    EXPECT_EQ(d2_HoveredObject, lower);
    EXPECT_EQ(d2_ObjectUnderMouse, lower) << "the enabled one found below takes it";
    d2_EnableObject(lower, 0);
    EXPECT_EQ(d2_HitTest(110, 110), -1);
    EXPECT_EQ(d2_HoveredObject, -1);
    EXPECT_EQ(d2_ObjectUnderMouse, upper) << "the first disabled one from the top is under the mouse";
    d2_EnableObject(upper, 1);
    // The button starts at 100 and is 24 wide, so 124 is still hit and 125 is not.
    EXPECT_EQ(d2_HitTest(124, 124), GG_BUTTON + 1) << "edges count";
    EXPECT_EQ(d2_HitTest(125, 124), -1);
    d2_ShowObject(upper, 0);
    EXPECT_EQ(d2_HitTest(110, 110), -1) << "hidden is not hit; the lower one is disabled";

    // A picture is no button: not hit unless a hover target.
    int32_t pic = d2_AddShape(300, 300, GG_PIC);
    EXPECT_EQ(d2_HitTest(305, 305), -1);
    // The flag makes an object answer the hit test although it is no button.
    d2_Objects[pic].hoverTarget = 1;
    EXPECT_EQ(d2_HitTest(305, 305), GG_PIC);

    // Text buttons answer 1 with style bit 16 and 2 without.
    int32_t tb = d2_AddTextButton(400, 50, GG_TEXTBUTTON, "Ok");
    ASSERT_GE(tb, 0);
    // Text buttons start with both low style bits set; neither of them is the one that chooses the
    // answer.
    EXPECT_EQ(d2_Objects[tb].style, 3u);
    EXPECT_EQ(d2_HitTest(405, 55), 2);
    d2_Objects[tb].style |= D2S_ANSWER1;
    EXPECT_EQ(d2_HitTest(405, 55), 1);
    EXPECT_EQ(d2_HoveredObject, tb);
}

TEST_F(D2Objects, WindowClipLimitsTheHit) {
    int32_t w = d2_CreateWindow(50, 50, 40, 40, 0);
    ASSERT_GE(w, 0);
    int32_t b = d2_WinAddShape(30, 30, GG_BUTTON, w);  // 80..104, the window ends at 90
    ASSERT_GE(b, 0);
    // (85, 85) lies in both the button and the window. (95, 95) would still be on the button,
    // which reaches to 104, but the window's clip cuts it off at 90.
    EXPECT_EQ(d2_HitTest(85, 85), GG_BUTTON);
    EXPECT_EQ(d2_WindowUnderMouse, w);
    EXPECT_EQ(d2_HitTest(95, 95), -1) << "outside the window's rectangle";
    EXPECT_EQ(d2_WindowAt(60, 60), w);
    EXPECT_EQ(d2_WindowAt(10, 10), -1);
    EXPECT_EQ(d2_HitTestFormTexture(85, 85), -1);
}

TEST_F(D2Objects, TextButtonsTextsAndLines) {
    int32_t tb = d2_AddTextButton(0, 0, GG_TEXTBUTTON, "Ab");
    // "_FONT" width of "Ab" plus both ends plus 4.
    EXPECT_EQ(d2_Objects[tb].w, d2_TextWidth("Ab", GG_FONT) + 6 + 6 + 4);
    EXPECT_EQ(d2_Objects[tb].h, 20);
    // A label keeps 63 characters at most and cuts the rest, where the text object below keeps
    // 256.
    std::string longText(100, 'x');
    d2_SetButtonText(tb, longText.c_str());
    EXPECT_EQ(std::strlen(d2_Objects[tb].label), 63u);

    int32_t t = d2_AddTextAt(5, 6, std::string(300, 'y').c_str());
    EXPECT_EQ(std::strlen(d2_Objects[t].text), 256u);
    EXPECT_EQ(d2_Objects[t].h, 10) << "the font's line height";
    d2_SetText(t, "Abc");
    EXPECT_EQ(d2_Objects[t].w, d2_TextWidth("Abc", GG_FONT));
    // Once centred is set, the width is the space the text is centred in, so a new text must not
    // change it.
    d2_Objects[t].centred = 1;
    d2_SetText(t, "Abcdef");
    EXPECT_EQ(d2_Objects[t].w, d2_TextWidth("Abc", GG_FONT)) << "centred text keeps its width";

    // The lines are joined into one string with a bar after each, the last one included.
    // d2_GetObjectLine counts them from 0.
    d2_SetObjectLines(t, 3, "one", "two", "three");
    EXPECT_STREQ(d2_Objects[t].names, "one|two|three|");
    char out[32] = "unchanged";
    d2_GetObjectLine(t, 1, out);
    EXPECT_STREQ(out, "two");
    std::strcpy(out, "unchanged");
    d2_GetObjectLine(t, 3, out);
    EXPECT_STREQ(out, "unchanged");

    // A labelled picture: text width + 6 + picture width.
    int32_t b = d2_AddShape(0, 0, GG_BUTTON);
    d2_SetButtonText(b, "Ab");
    EXPECT_EQ(d2_Objects[b].w, d2_TextWidth("Ab", GG_FONT) + 6 + 24);
    // A scale of -2 halves the size: 24 becomes 12.
    d2_ScaleObject(b, -2);
    EXPECT_EQ(d2_Objects[b].h, 12);
    d2_ScaleObject(t, -2);
    EXPECT_EQ(d2_Objects[t].scale, 0) << "texts are not scaled";
}

TEST_F(D2Objects, LightingRulesByType) {
    struct Case {
        const char* what;
        int32_t graphic;      // -1: a text button
        uint32_t style;
        bool hovered, disabled, toggle, state, focus;
        // litBefore matters because some rules leave lit alone: a picture with just one of the two
        // bits keeps what it had. Note the rows for disabled objects: a picture stays dark under
        // the mouse, while a bank button lights up.
        int32_t litBefore, lit;
    };
    const Case cases[] = {
        {"picture, both bits, hovered", GG_PIC, 3, true, false, false, false, false, 0, 1},
        {"picture, both bits, disabled", GG_PIC, 3, true, true, false, false, false, 0, 0},
        {"picture, bit 2 only keeps lit", GG_PIC, 2, false, false, false, false, false, 1, 1},
        {"picture, bit 1 only keeps lit", GG_PIC, 1, false, false, false, false, false, 1, 1},
        {"bank button, bit 1, disabled but hovered", GG_BUTTON, 1, true, true, false, false, false, 0, 1},
        {"bank button, bit 1, set", GG_BUTTON, 1, false, false, false, true, false, 0, 1},
        {"bank button, no bits", GG_BUTTON, 0, true, false, false, false, false, 0, 0},
        {"text button, toggle set without bit 2", -1, 0, false, false, true, true, false, 0, 1},
        {"text button, hovered", -1, 3, true, false, false, false, false, 0, 1},
        {"text button, an icon has the focus", -1, 3, true, false, false, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t n = c.graphic < 0 ? d2_AddTextButton(0, 0, GG_TEXTBUTTON, "Ok") : d2_AddShape(0, 0, c.graphic);
        D2Object& o = d2_Objects[n];
        o.style = c.style;
        // The fields are written directly, so that a row tests the drawing rule without side
        // effects of the setters.
        o.disabled = c.disabled;
        o.toggle = c.toggle;
        o.state = c.state;
        o.lit = c.litBefore;
        // Set by hand in place of a hit test, so the mouse position has no part in it.
        d2_HoveredObject = c.hovered ? n : -1;
        // Any icon number will do here, as the rule asks whether an icon has the focus; -1 means
        // none.
        d2_FocusIcon = c.focus ? 1 : -1;
        // lit is worked out while drawing, so the object has to be drawn before it can be checked.
        d2_DrawObject(&o, nullptr);
        EXPECT_EQ(o.lit, c.lit) << c.what;
        d2_DeleteObject(n);
    }
    d2_FocusIcon = -1;
    // Drops the quads queued by the loop, so that they do not outlast the objects they were drawn
    // for.
    plyshp_QueueLength = 0;
}

TEST_F(D2Objects, BitmapsCopyTheirPixelsIntoASurface) {
    // 0xF800 is full red in R5G6B5 and reads back as 0xFFFF0000. Pixel (5, 3) is the last of the 6
    // by 4, so the check reaches the end of the copy.
    std::vector<uint16_t> px(6 * 4, 0xF800);
    int32_t b = d2_AddBitmap(30, 40, 6, 4, px.data());
    ASSERT_GE(b, 0);
    const D2Object& o = d2_Objects[b];
    EXPECT_EQ(o.type, D2T_BITMAP);
    // A bitmap refers to no graphic entry. It owns a surface instead, which has to go when the
    // object is deleted.
    EXPECT_EQ(o.graphic, -1);
    ASSERT_NE(o.surface, nullptr);
    EXPECT_EQ(o.surface->format, (uint32_t)D8FMT_R5G6B5);
    EXPECT_EQ(pic_Argb(o.surface->level, 5, 3), 0xFFFF0000u);
    plyshp_QueueLength = 0;
    d2_DrawObject(&d2_Objects[b], nullptr);
    ASSERT_EQ(plyshp_QueueLength, 1);
    QuadBox q = d2t_QuadBox(0);
    EXPECT_EQ(q.left, 30);
    EXPECT_EQ(q.bottom, 44);
    EXPECT_EQ(d2t_QuadTint(0), 0xFFFFFFu) << "drawn in white";
    plyshp_QueueLength = 0;
    // A width of 0 is refused, and no object is made.
    EXPECT_EQ(d2_AddBitmap(0, 0, 0, 4, px.data()), -1);
    d2_DeleteObject(b);
    EXPECT_EQ(d2_Objects[b].surface, nullptr);
}

TEST_F(D2Objects, WindowFormsPlaceAttachAndRefuseAFullWindow) {
    int32_t w = d2_CreateWindow(100, 50, 200, 100, 0);
    // A window is hidden through the object that stands for it. Objects added later take over this
    // state.
    d2_ShowObject(d2_Windows[w].object, 0);
    int32_t s = d2_WinAddShape(10, 20, GG_PIC, w);
    ASSERT_GE(s, 0);
    const D2Object& o = d2_Objects[s];
    EXPECT_EQ(o.x, 110);
    EXPECT_EQ(o.y, 70);
    EXPECT_EQ(o.window, &d2_Windows[w]);
    EXPECT_EQ(o.hidden, 1) << "a hidden window's new objects are hidden";
    EXPECT_EQ(o.clipX0, 100);
    EXPECT_EQ(o.clipX1, 300);
    // The content grows to the lower edge of the new object plus 4: 20 + 20 + 4 = 44. The text
    // below ends at 60 + 10 = 70 and raises it again, with nothing added.
    EXPECT_EQ(d2_Windows[w].contentHeight, 20 + 20 + 4);
    int32_t t = d2_WinAddText(4, 60, "Ab", w);
    EXPECT_EQ(d2_Windows[w].contentHeight, 70);
    EXPECT_EQ(d2_Objects[t].y, 110);
    EXPECT_EQ(d2_WinAddShape(0, 0, GG_PIC, 95), -1) << "a window not in use";
    EXPECT_EQ(d2_WinAddShape(0, 0, GG_PIC, 96), -1);

    while (d2_Windows[w].objectCount < D2_WIN_OBJECTS) ASSERT_GE(d2_WinAddText(0, 0, "x", w), 0);
    int32_t before = d2_ZCount;
    logcap_Take();
    EXPECT_EQ(d2_WinAddShape(0, 0, GG_PIC, w), -1);
    EXPECT_TRUE(logcap_Has("Too many objects on window!"));
    // A refused button must leave neither an object nor a reference on its graphic, so both
    // d2_ZCount and the entry are checked.
    EXPECT_EQ(d2_WinAddTextButton(0, 0, GG_TEXTBUTTON, "Ok", w), -1) << "no button is left outside the window";
    EXPECT_TRUE(logcap_Has("Too many objects on window!"));
    EXPECT_EQ(d2_ZCount, before);
    EXPECT_EQ(refs(GG_TEXTBUTTON), 0);
    EXPECT_EQ(d2_WinAddText(0, 0, "x", w), -1);

    // Deleting the window also removes its own object, which is why the order ends up empty. A
    // second delete finds nothing and answers 0.
    EXPECT_EQ(d2_DeleteWindow(w), 1);
    EXPECT_EQ(d2_ZCount, 0) << "the window took its objects with it";
    EXPECT_EQ(refs(GG_PIC), 0);
    EXPECT_EQ(d2_DeleteWindow(w), 0);
}

TEST_F(D2Objects, MovingAWindowMovesItsObjectsAndChildren) {
    int32_t w = d2_CreateWindow(100, 100, 200, 200, 0);
    int32_t c = d2_WinAddWindow(10, 10, 50, 50, 0, w);
    ASSERT_GE(c, 0);
    int32_t inner = d2_WinAddShape(5, 5, GG_PIC, c);
    int32_t a = d2_AddShape(0, 0, GG_ANIM);
    ASSERT_GE(a, 0);
    // Moves the parent by +50 and +20. The child goes from (110, 110) to (160, 130) and the
    // picture inside it from (115, 115) to (165, 135), so the move has to pass through both
    // levels, with the clip following.
    d2_SetObjectPos(150, 120, d2_Windows[w].object);
    EXPECT_EQ(d2_Windows[w].x, 150);
    EXPECT_EQ(d2_Windows[c].x, 160);
    EXPECT_EQ(d2_Windows[c].y, 130);
    EXPECT_EQ(d2_Objects[inner].x, 165);
    EXPECT_EQ(d2_Objects[inner].y, 135);
    EXPECT_EQ(d2_Objects[inner].clipX0, 160) << "clipped to its window";
    d2_SetObjectPos(40, 30, a);
    // For an animation, sub is the number of its slot. The slot has a position of its own, which
    // must follow the object or the animation would play at the old place.
    const AnimSlot& slot = shp_AnimSlots[d2_Objects[a].sub];
    EXPECT_EQ(slot.x, 40) << "an animation moves its slot";
    EXPECT_EQ(slot.y, 30);
    d2_DeleteObject(a);
}

} // namespace
