// Forms: versions 0 and 2 through the writer, the form table, child
// windows, placements, forms on textures with hits through a fake pick, and
// bad form files (truncated, oversized, corrupt, fuzzed).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/texts.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/form_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_textures.h"

namespace {

// The two labels take places 0 and 1, and the tests compare those numbers with the title and
// graphic fields of loaded windows and objects.
class D2Forms : public D2FormEnv {
protected:
    void SetUp() override {
        D2FormEnv::SetUp();
        setLabel(0, "LBL_TITLE", "Title text");
        setLabel(1, "LBL_HELLO", "Hello");
    }
};

// A parent at (100, 50) with one of every object kind, and a child at (120, 80).
std::vector<FormwWindow> sample(int version) {
    FormwWindow a;
    a.x = 100;
    a.y = 50;
    a.w = 300;
    a.h = 200;
    a.flags = D2W_TEXT;
    a.title = "LBL_TITLE";
    // Seven records give five objects, as the unknown graphic and the missing label are dropped.
    // The input's 12 << 16 comes back as its height of 12, and the slider's 80 is used as its
    // length in version 2 only.
    a.objects = {
        {1, 10, 10, "PIC", 18, 0},
        {1, 40, 10, "BUTTON", 8, 0},
        {1, 70, 10, "NO_SUCH_GRAPHIC", 0, 0},
        {D2T_INPUT, 10, 40, "", D2I_NUMBER | (60 << 8) | (12 << 16), 0},
        {D2T_TEXT, 10, 70, "LBL_HELLO", 0, 0},
        {D2T_TEXT, 10, 90, "LBL_MISSING", 0, 0},
        {D2T_SLIDER, 10, 110, "SLIDER", D2L_HORIZONTAL, 80},
    };
    a.margins[0] = 7;
    // Version 2 finds font and tile by name, version 0 by number. Both are set to the same
    // graphics, so one set of checks serves both versions.
    if (version == 2) {
        a.font = "_FONT_SMALL";
        a.tile = "TILE";
    } else {
        a.fontNumber = GG_FONT_SMALL;
        a.tileNumber = GG_TILE;
    }
    FormwWindow c;
    c.x = 120;
    c.y = 80;
    c.w = 50;
    c.h = 40;
    // Parents are counted from 1, so this names the first window of the form, whose index is 0.
    c.parent = 1;
    return {a, c};
}

TEST_F(D2Forms, VersionsZeroAndTwoThroughTheWriter) {
    for (int version : {0, 2}) {
        SCOPED_TRACE(version);
        writeForm("sample", formw_Build(version, sample(version)));
        int32_t f = d2_LoadForm(0, 0, "sample");
        // Each round closes its form at the end, so the second load gets number 1 again.
        ASSERT_EQ(f, 1);
        EXPECT_EQ(d2_CurrentForm, f);
        EXPECT_STREQ(d2_Forms[f].name, "sample");
        ASSERT_EQ(d2_Forms[f].windowCount, 2);
        D2Window* a = d2_Win(d2_GetFormWindow(f, 0));
        D2Window* c = d2_Win(d2_GetFormWindow(f, 1));
        ASSERT_TRUE(a && c);
        EXPECT_EQ(a->x, 100);
        EXPECT_EQ(a->font, GG_FONT_SMALL);
        EXPECT_EQ(a->tile, GG_TILE);
        EXPECT_EQ(a->marginLeft, 7);
        EXPECT_STREQ(a->text, "Title text");
        EXPECT_EQ(a->title, 0);
        // The child keeps its absolute place, 20, 30 inside its parent.
        EXPECT_EQ(c->x, 120);
        EXPECT_EQ(c->y, 80);
        // A window hangs in its parent through its own entry in d2_Objects; the link to the parent
        // is that object's window field.
        EXPECT_EQ(d2_Objects[c->object].window, a);
        // Objects in record order; the unknown graphic and the missing label are skipped.
        D2Object* pic = d2_Obj(d2_GetWinObject(f, 0, 0));
        // Skipped records leave no gap: records 0, 1, 3, 4 and 6 become objects 0 to 4, and the
        // child window follows as number 5.
        D2Object* button = d2_Obj(d2_GetWinObject(f, 0, 1));
        D2Object* input = d2_Obj(d2_GetWinObject(f, 0, 2));
        D2Object* text = d2_Obj(d2_GetWinObject(f, 0, 3));
        D2Object* slider = d2_Obj(d2_GetWinObject(f, 0, 4));
        D2Object* child = d2_Obj(d2_GetWinObject(f, 0, 5));
        ASSERT_TRUE(pic && button && input && text && slider && child);
        EXPECT_EQ(d2_GetWinObject(f, 0, 6), -1);
        EXPECT_TRUE(pic->toggle && !pic->button);
        EXPECT_TRUE(button->button && !button->toggle);
        EXPECT_EQ(input->type, D2T_INPUT);
        // The size bits packed above the flag are stripped before the icon keeps its flags.
        EXPECT_EQ(d2_IconOf(input->number)->flags, (uint32_t)D2I_NUMBER);
        EXPECT_EQ(input->h, 12);
        EXPECT_EQ(text->type, D2T_TEXT);
        EXPECT_STREQ(text->text, "Hello");
        EXPECT_EQ(text->graphic, 1) << "a text object's graphic is its label";
        EXPECT_EQ(slider->type, D2T_SLIDER);
        // The same record gives 80 in version 2 but 100 in version 0, where the stored length is
        // not taken over.
        EXPECT_EQ(slider->length, version == 2 ? 80 : 100);
        EXPECT_EQ(slider->maximum, 100);
        EXPECT_EQ(child->type, D2T_WINDOW);
        for (D2Object* o : {pic, button, input, text, slider, child}) EXPECT_EQ(o->form, &d2_Forms[f]);
        // With form -1 the second argument is a window number, not an index within a form.
        EXPECT_EQ(d2_GetWinObject(-1, a->number, 0), pic->number) << "form -1: the window by number";
        d2_CloseForm(f);
        EXPECT_EQ(d2_Forms[f].windowCount, 0);
        EXPECT_FALSE(pic->inUse);
        EXPECT_EQ(d2_Win(a->number), nullptr);
    }
}

TEST_F(D2Forms, TheFourthByteAloneMakesVersionTwo) {
    std::vector<uint8_t> b = formw_Build(2, sample(2));
    // The literal is split because a hex escape takes in every hex digit that follows, so "\x7f2"
    // would be read as one escape. The first three bytes become junk and only the "2" stays.
    std::memcpy(&b[0], "\x01\xff\x7f" "2", 4);
    writeForm("tagged", b);
    int32_t f = d2_LoadForm(0, 0, "tagged");
    ASSERT_GE(f, 1);
    EXPECT_EQ(d2_Win(d2_GetFormWindow(f, 0))->font, GG_FONT_SMALL) << "read with the version 2 tail";
    d2_CloseForm(f);
    EXPECT_EQ(d2_LoadForm(0, 0, "not_there"), -1);
}

TEST_F(D2Forms, FortySevenFormsAtOnce) {
    FormwWindow w;
    w.w = 10;
    w.h = 10;
    writeForm("small", formw_Build(0, {w}));
    // Numbers run from 1 to 47; 0 is not handed out, so a result of 1 or more means success.
    for (int i = 1; i <= 47; i++) ASSERT_EQ(d2_LoadForm(0, 0, "small"), i);
    EXPECT_EQ(d2_LoadForm(0, 0, "small"), -1) << "the 48th form";
    d2_CloseForm(20);
    EXPECT_EQ(d2_LoadForm(0, 0, "small"), 20);
    // Both numbers lie outside 1 to 47, and closing them must simply do nothing harmful.
    d2_CloseForm(0);
    d2_CloseForm(48);
}

TEST_F(D2Forms, PlacementOfTheFirstWindow) {
    FormwWindow w;
    w.x = 30;
    w.y = 40;
    w.w = 100;
    w.h = 60;
    writeForm("place", formw_Build(2, {w}));
    // With x and y both 0 the window keeps the place stored in the file.
    int32_t f = d2_LoadForm(0, 0, "place");
    D2Window* win = d2_Win(d2_GetFormWindow(f, 0));
    EXPECT_EQ(win->x, 30);
    EXPECT_EQ(win->y, 40);
    d2_CloseForm(f);
    // One coordinate other than 0 is enough for both arguments to count, so y becomes 0 and does
    // not stay at 40.
    f = d2_LoadForm(10, 0, "place");
    win = d2_Win(d2_GetFormWindow(f, 0));
    EXPECT_EQ(win->x, 10);
    EXPECT_EQ(win->y, 0);
    d2_CenterForm(f);
    EXPECT_EQ(win->x, d2_State.centreX - 50);
    EXPECT_EQ(win->y, d2_State.centreY - 30);
    logcap_Take();
    // The form has one window, so index 1 is past its end. The call returns 0 and logs, and the
    // log was emptied just before so that the message must come from here.
    EXPECT_EQ(d2_SetForm(f, 1), 0);
    EXPECT_TRUE(logcap_Has("d2_SetForm(): invalid win number"));
    EXPECT_EQ(d2_SetForm(f, 0), 1);
    EXPECT_EQ(d2_CurrentWindow, win->number);
    d2_CloseForm(f);

    // A wide first window is kept on a screen of 1152; d2_PlaceWindow on 1024.
    int32_t sw = d2_State.screenWidth, cx = d2_State.centreX;
    // The screen size is faked by writing the shared state directly; the saved values go back at
    // the end, since code that runs later reads them too.
    d2_State.screenWidth = 1152;
    FormwWindow wide;
    wide.x = 300;
    wide.w = 900;
    wide.h = 50;
    writeForm("wide", formw_Build(2, {wide}));
    f = d2_LoadForm(0, 0, "wide");
    // The right edge would be 300 + 900 = 1200, which is 48 past the screen, so x is pulled back
    // to 252.
    EXPECT_EQ(d2_Win(d2_GetFormWindow(f, 0))->x, 252);
    d2_CloseForm(f);
    d2_State.screenWidth = 1024;
    d2_State.centreX = 512;
    f = d2_LoadForm(0, 0, "place");
    win = d2_Win(d2_GetFormWindow(f, 0));
    d2_PlaceWindow(win->number, 1);
    EXPECT_EQ(win->x, 30 + 112);
    // The window and its object each store a position, and the two must agree after a move.
    EXPECT_EQ(d2_Objects[win->object].x, 30 + 112) << "moved through its window object";
    d2_CloseForm(f);
    d2_State.screenWidth = sw;
    d2_State.centreX = cx;
}

// The fake pick: every point lies on the texture it is asked about, at the
// screen position divided by 256.
int fakePick(int32_t x, int32_t y, D3SceneObject*, D3TextureEntry* tex, float* u, float* v) {
    // The screen is split at x 300, the left part belonging to one texture and the rest to the
    // other. Asking about the wrong one gives 0, so the caller has to try both names.
    if (std::strcmp(tex->name, x < 300 ? "FORMTEX_A" : "FORMTEX_B") != 0) return 0;
    *u = (float)(x % 300) / 256.0f;
    *v = (float)y / 256.0f;
    return 1;
}

TEST_F(D2Forms, HitsOnTexturesThroughThePick) {
    ts_Init(8, 0);
    ASSERT_NE(ts_CreateEntry("FORMTEX_A", 256, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0), nullptr);
    ASSERT_NE(ts_CreateEntry("FORMTEX_B", 256, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0), nullptr);
    FormwWindow w;
    w.x = 0;
    w.y = 0;
    w.w = 256;
    w.h = 512;
    // The form is twice as tall as one texture, so the object at y 300 can only be reached through
    // the second.
    w.objects = {{1, 20, 20, "BUTTON", 8, 0}, {1, 20, 300, "PIC", 18, 0}};
    writeForm("tex", formw_Build(2, {w}));
    int32_t f = d2_LoadFormAt(0, 0, "tex");
    ASSERT_GE(f, 1);
    EXPECT_TRUE(d2_Forms[f].onTextures);
    int32_t button = d2_GetWinObject(f, 0, 0), pic = d2_GetWinObject(f, 0, 1);
    // Objects of a form on textures are hidden on the screen itself and found through the pick
    // instead.
    EXPECT_TRUE(d2_Objects[button].hidden);
    EXPECT_TRUE(d2_OnTextureForm(&d2_Objects[button]));
    d2_LoadFormBackground(f, "FORMTEX_A", "FORMTEX_B");
    EXPECT_EQ(d2_HitTest(30, 30), -1) << "the engine's pick finds nothing without a 3D view";
    // The pick is called through a pointer, which lets the test supply hits without a 3D scene.
    d2_TexturePick = fakePick;
    EXPECT_EQ(d2_HitTest(30, 30), GG_BUTTON);
    EXPECT_EQ(d2_HoveredObject, button);
    EXPECT_EQ(d2_WindowUnderMouse, d2_GetFormWindow(f, 0));
    // The second texture's texels lie 256 further down the form.
    EXPECT_EQ(d2_HitTest(300 + 25, 300 - 256 + 5), GG_PIC);
    EXPECT_EQ(d2_TextureMouseY, 300 + 5);
    EXPECT_STREQ(d2_TextureMouseName, "FORMTEX_B");
    EXPECT_EQ(d2_HoveredObject, pic);
    EXPECT_EQ(d2_HitTest(200, 200), -1);
    EXPECT_EQ(d2_HoveredObject, -1);
    d2_SetFormInput(f, 0);
    EXPECT_EQ(d2_HitTest(30, 30), -1) << "a form without input takes no hits";
    d2_SetFormInput(f, 1);
    // This drops the link to the textures while the form stays open, so the same point that hit
    // before now misses.
    d2_FreeFormBackground(f);
    EXPECT_EQ(d2_HitTest(30, 30), -1) << "no texture names, nothing picked";
    d2_CloseForm(f);
    ts_Exit();
}

// Bad files: each is refused or clamped with a log line, and nothing breaks.
TEST_F(D2Forms, BadFilesAreRefusedOrClampedWithALogLine) {
    FormwWindow one;
    one.w = 40;
    one.h = 40;
    std::vector<uint8_t> good = formw_Build(2, {one, one});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int windows;   // -1 refused
        const char* log;
    };
    std::vector<Case> cases;
    cases.push_back({"three bytes", {1, 0, 0}, -1, "file too short"});
    cases.push_back({"tag without count", {'F', 'R', 'M', '2', 1}, -1, "file too short"});
    // Only the second record is damaged, yet the whole form is refused and the intact first window
    // is not kept.
    std::vector<uint8_t> cut(good.begin(), good.end() - 100);
    cases.push_back({"a record cut short", cut, -1, "truncated"});
    std::vector<uint8_t> negative = good;
    // The count is the little-endian number in bytes 4 to 7, after the tag, so the top bit of byte
    // 7 makes it negative.
    negative[7] = 0x80;
    cases.push_back({"negative count", negative, -1, "bad window count"});
    std::vector<uint8_t> huge = good;
    // The count becomes 0x7FFFFFFF. It is first cut to 96, which gives the log line, and then the
    // load fails because the file holds just two records.
    huge[4] = huge[5] = huge[6] = 0xFF;
    huge[7] = 0x7F;
    cases.push_back({"huge count", huge, -1, "windows, the first 96 read"});
    std::vector<FormwWindow> many(100, one);
    cases.push_back({"100 windows", formw_Build(2, many), 96, "windows, the first 96 read"});
    std::vector<uint8_t> objects = good;
    // The object count is little-endian: 0xF4 + 0x01 x 256 = 500.
    objects[formw_Record(2, 0) + 204] = 0xF4;
    objects[formw_Record(2, 0) + 205] = 0x01;  // 500 objects
    cases.push_back({"500 objects", objects, 2, "holds 500 objects, clamped"});
    // The first window is given a later window, itself, a number past the end and a negative one.
    // Accepting only earlier windows as parents also rules out cycles.
    for (int parent : {2, 1, 40, -3}) {
        FormwWindow p = one;
        p.parent = parent;
        std::vector<uint8_t> b = formw_Build(2, {p, one});
        cases.push_back({"parent", b, 2, "made top-level"});
    }
    std::vector<uint8_t> names = formw_Build(2, {one});
    std::memset(&names[formw_Record(2, 0) + 3728], 'A', 64);  // font name without terminator
    // The title's 64 bytes end where the font name starts, so together they form 128 letters
    // without a terminator. A reader has to stop at the field's length.
    std::memset(&names[formw_Record(2, 0) + 3664], 'B', 64);  // title likewise
    cases.push_back({"unterminated names", names, 1, "unknown font"});
    FormwWindow badFont = one;
    badFont.fontNumber = 30000;
    badFont.tileNumber = 5000;
    cases.push_back({"version 0 font number out of range", formw_Build(0, {badFont}), 1, "names no font"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logcap_Take();
        int32_t f = d2_LoadFormBytes(0, 0, "bad", c.bytes.data(), (long)c.bytes.size());
        if (c.windows < 0) {
            EXPECT_EQ(f, -1);
            // A refused file must leave no window behind, not even those whose records were good.
            for (int i = 0; i < D2_WINDOWS; i++) EXPECT_FALSE(d2_Windows[i].inUse) << "nothing created";
        } else {
            ASSERT_GE(f, 1);
            EXPECT_EQ(d2_Forms[f].windowCount, c.windows);
            for (int i = 0; i < d2_Forms[f].windowCount; i++) {
                D2Object* wo = d2_Obj(d2_Win(d2_Forms[f].windows[i])->object);
                if (std::string(c.what) == "parent") { EXPECT_EQ(wo->window, nullptr) << "top level"; }
            }
        }
        // The message after << is evaluated only when the check fails, so the log is not emptied
        // before it is searched.
        EXPECT_TRUE(logcap_Has(c.log)) << logcap_Take();
        // This also runs for refused files, so closing form -1 has to be accepted.
        d2_CloseForm(f);
    }
}

// Mutated form files: bytes flipped, counts and fields overwritten and the
// file cut at random places, loaded and closed again. Run in the sanitizer
// build, this catches reads past the records.
TEST_F(D2Forms, FuzzedFormFilesLoadOrFailCleanly) {
    // The seed is fixed, so every run makes the same edits and a failing round can be repeated.
    std::mt19937 rng(20261215u);
    std::vector<uint8_t> bases[2] = {formw_Build(0, sample(0)), formw_Build(2, sample(2))};
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> b = bases[round % 2];
        int edits = 1 + (int)(rng() % 12);
        for (int e = 0; e < edits; e++) {
            size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = (uint8_t)rng(); break;
            case 1: b[at] ^= (uint8_t)(1u << (rng() % 8)); break;
            case 2:
                for (size_t k = 0; k < 4 && at + k < b.size(); k++) b[at + k] = (uint8_t)rng();
                break;
            // Cutting keeps at least one byte, so the remainder by b.size() in later edits never
            // divides by zero. Those edits then work on the shortened file.
            default: b.resize(at + 1); break;
            }
        }
        // An x of 0 takes the place from the damaged file, while 1 and 2 override it, so both
        // paths are run.
        int32_t f = d2_LoadFormBytes((int32_t)(rng() % 3), 0, "fuzz", b.data(), (long)b.size());
        if (f >= 1) {
            // Drawing makes the damaged fields that got through the loader be used, not just
            // stored.
            d2_RedrawAll(1);
            d2_CloseForm(f);
        }
        // Checked after failed loads as well as closed forms, because windows left over from one
        // round would pile up and disturb the next.
        for (int i = 0; i < D2_WINDOWS; i++) ASSERT_FALSE(d2_Windows[i].inUse) << "round " << round;
    }
}

} // namespace
