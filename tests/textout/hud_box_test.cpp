// Message boxes on the spine's frame step under scripted input: answers by
// block, Escape, a cancel block and the right button, the 500-tick close with
// its bar, nested and stacked boxes, the frame step's own box, a missing
// form, the wait box and the four refusal checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/spine.h"
#include "base/timebase.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_person.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "tests/textout/textout_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/init_city.h"

namespace {

// hud_MessageBox returns only when the box has closed, so these tests give their input and look at
// the open box from s_script, which is run with the frame number while the box waits.
class HudMessageBox : public BoxEnv {};

constexpr uint32_t KEY_ESCAPE = 1;

// Counts from slot 1, as form handles start there. A result of 0 after a box shows that its form
// was released.
int formsInUse()
{
    int n = 0;
    for (int i = 1; i < D2_FORMS; ++i)
        n += d2_Forms[i].inUse ? 1 : 0;
    return n;
}

// The box's text window: window 0 of the form in front.
int32_t boxWindow()
{
    return d2_CurrentWindow;
}

// The texts of every window of the current form, joined.
std::string formText()
{
    // Gives an empty string when no form is current and passes over windows without text.
    std::string s;
    const D2Form* f = d2_Form(d2_CurrentForm);
    for (int i = 0; f && i < f->windowCount; ++i)
        if (const D2Window* w = d2_Win(f->windows[i]); w && w->text)
            s += w->text;
    return s;
}

// The first block answers 1 and the second 2, which leaves 0 free to mean cancelled.
TEST_F(HudMessageBox, BlocksAnswerTheirNumberPlusOne)
{
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        // The count starts again for each box, because the limit of 6 frames below is measured
        // from here.
        s_frames = 0;
        std::vector<int32_t> seen;
        s_script = [&](int frame) {
            if (frame == 2) {
                seen = buttons(boxWindow());
                ASSERT_EQ(seen.size(), 2u);
                pressOn(seen[size_t(block)]);
            }
        };
        EXPECT_EQ(hud_MessageBox(TT_TWO_BUTTONS, 0), block + 1);
        EXPECT_LE(s_frames, 6) << "answered in the frame after the press arrived";
        EXPECT_EQ(formsInUse(), 0) << "the box's form is closed";
        EXPECT_EQ(hud_BoxOpen(HUD_KIND_MESSAGE), 0);
        EXPECT_EQ(main_Master.depth, 0) << "the box's loop left the stack";
    }
}

// Three ways to cancel must give the same answer. The last case presses a real block, but one
// marked %in, so it answers 0 where an ordinary first block would answer 1.
TEST_F(HudMessageBox, EscapeCancelBlockAndRightClickAnswerZero)
{
    const struct {
        const char* what;
        const char* message;
        std::function<void()> input;
    } cases[] = {
        {"Escape", "Frage?$A%ia[Ja]", [] { key(KEY_ESCAPE); }},
        {"the right button", "Frage?$A%ia[Ja]", [] { rightClick(); }},
        {"a cancel block", "Frage?$A%in[Nein]", [] { pressOn(buttons(boxWindow()).at(0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_frames = 0;
        s_script = [&](int frame) {
            if (frame == 2)
                c.input();
        };
        EXPECT_EQ(hud_MessageBox(c.message, 0), 0);
        // A box that ignored its input would be stopped by the frame guard, so the answer 0 alone
        // does not prove that the input worked.
        EXPECT_LT(s_frames, kMaxFrames) << "closed by the input, not by the guard";
        EXPECT_EQ(formsInUse(), 0);
    }
}

// The clock moves 25 ticks a frame. After 20 frames it stands at exactly 500, which must not close
// the box yet; 525 is the first value past the limit, and the upper bound of 550 allows one frame
// more.
TEST_F(HudMessageBox, ClosesItselfAfter500TicksWithItsBar)
{
    const int32_t savedGraphic = hud_BoxBarGraphic;
    // The bar's graphic is a global, so it is pointed at the slider of the test's own graphics and
    // put back at the end.
    hud_BoxBarGraphic = GG_SLIDER;
    std::vector<int32_t> values;
    int32_t bar = -1;
    s_script = [&](int frame) {
        tb_Tick.fetch_add(25);
        const D2Window* w = d2_Win(boxWindow());
        if (frame == 1 && w) {
            for (int32_t i = 0; i < w->objectCount; ++i)
                if (d2_Objects[w->objects[i]].type == D2T_SLIDER)
                    bar = w->objects[i];
            ASSERT_GE(bar, 0) << "the countdown bar";
            // The bar is placed relative to the window: 28 pixels in from the left and 24 above
            // the bottom edge. Its length leaves out 64, so a window 300 wide has a bar of 236 and
            // 36 pixels free on the right.
            const D2Object& o = d2_Objects[bar];
            EXPECT_EQ(o.x, w->x + 28);
            EXPECT_EQ(o.y, w->y + w->h - 24);
            EXPECT_EQ(o.length, w->w - 64);
            EXPECT_EQ(o.maximum, 500);
        }
        if (bar >= 0)
            values.push_back(d2_Objects[bar].value);
    };
    const uint32_t start = tb_Tick.load();
    EXPECT_EQ(hud_MessageBox(TT_ONE_BUTTON, HUD_BOX_AUTOCLOSE | HUD_BOX_PROGRESS), 0);
    const uint32_t closed = tb_Tick.load() - start;
    EXPECT_GT(closed, 500u) << "not before 500 ticks";
    EXPECT_LE(closed, 550u) << "closed in the frame after the limit";
    ASSERT_GE(values.size(), 10u);
    // Equal neighbours are allowed, since the bar may stand still between two frames.
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1]) << "the bar only grows";
    // The clock has passed 500 by the time the box closes, so the value must be held at the
    // maximum and not follow the clock.
    EXPECT_EQ(values.back(), 500) << "the bar stops at its range";
    hud_BoxBarGraphic = savedGraphic;
}

// A message box opened from inside another one is refused: it returns 0 without a frame of its own
// and without a second form. The outer box must be unharmed and still close on Escape in the next
// frame.
TEST_F(HudMessageBox, NestedMessageBoxAnswersZeroAtOnce)
{
    int nested = -1, formsDuring = 0, formsInside = 0;
    s_script = [&](int frame) {
        if (frame == 2) {
            formsDuring = formsInUse();
            const int before = s_frames;
            nested = hud_MessageBox(TT_ONE_BUTTON, 0);
            formsInside = formsInUse();
            EXPECT_EQ(s_frames, before) << "the nested box ran no frame";
        }
        if (frame == 3)
            key(KEY_ESCAPE);
    };
    EXPECT_EQ(hud_MessageBox(TT_TWO_BUTTONS, 0), 0);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(formsDuring, 1);
    EXPECT_EQ(formsInside, 1) << "the nested box showed nothing";
}

// The script is entered again here. hud_NoteBox runs its own frames inside the call made in frame
// 2, and note stays -1 until it returns. So a negative note in frame 4 means the note box is in
// front, and a value of 0 or more means control is back with the message box.
TEST_F(HudMessageBox, NoteBoxOpensAboveAMessageBox)
{
    int note = -1;
    int noteStart = 0;
    bool pressedOuter = false;
    std::string title, message;
    s_script = [&](int frame) {
        if (frame == 2) {
            noteStart = frame;
            note = hud_NoteBox(TT_NOTE_TITLE, TT_ONE_BUTTON, 0);
            // Leaves the outer frame after the note has closed, so the press on the message box
            // comes in a later frame.
            return;
        }
        if (note < 0 && frame == noteStart + 2) {
            const D2Form* f = d2_Form(d2_CurrentForm);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(f->windowCount, 3);
            title = d2_Windows[f->windows[1]].text;
            message = d2_Windows[f->windows[2]].text;
            EXPECT_EQ(hud_BoxOpen(HUD_KIND_MESSAGE), 1);
            EXPECT_EQ(hud_BoxOpen(HUD_KIND_NOTE), 1);
            pressOn(buttons(f->windows[2]).at(0));
        }
        // Pressed once only. The second block is chosen, so the outer answer 2 cannot be confused
        // with the note's answer 1.
        if (note >= 0 && !pressedOuter) {
            pressedOuter = true;
            pressOn(buttons(boxWindow()).at(1));
        }
    };
    EXPECT_EQ(hud_MessageBox(TT_TWO_BUTTONS, 0), 2) << "the message box goes on after the note";
    EXPECT_EQ(note, 1) << "the note box's own block";
    EXPECT_EQ(title, "Notiz");
    // rfind from position 0 returns 0 only when the text starts with the given words; what follows
    // them is left open.
    EXPECT_EQ(message.rfind("Hinweis.", 0), 0u) << message;
    EXPECT_EQ(formsInUse(), 0);
}

// Only the addresses matter: each byte gives one outer loop an id of its own.
char s_outer[2];
bool s_unwindArmed = false;

// During the frame's input step: the loops down to the first outer one are asked to end.
void unwindInFrame(int step, const char*)
{
    // Disarmed before the call, so the unwind is asked for in one frame only.
    if (step == 3 && s_unwindArmed) {
        s_unwindArmed = false;
        main_FindLoop(MasterLoopId(&s_outer[0]));
    }
}

// With the box open the stack holds s_outer[0], s_outer[1] and the box's loop. Escape ends the box
// in the same frame in which everything above s_outer[0] is asked to end. The box may use up its
// own share of that request but must not wipe out the rest.
TEST_F(HudMessageBox, EndingKeepsAnUnwindInProgress)
{
    const uint32_t word = main_Master.flagWord;
    ASSERT_EQ(MASTER(MasterLoopId(&s_outer[0]), word), 1);
    ASSERT_EQ(MASTER(MasterLoopId(&s_outer[1]), word), 1);
    // The hook is a global, so it is taken out again as soon as the box returns.
    main_StepHook = unwindInFrame;
    s_script = [&](int frame) {
        if (frame == 2) {
            key(KEY_ESCAPE);        // the box ends itself in the frame ...
            s_unwindArmed = true;   // ... in which two loops more are asked to end
        }
    };
    EXPECT_EQ(hud_MessageBox(TT_ONE_BUTTON, 0), 0);
    main_StepHook = nullptr;
    // One request is left, the one for s_outer[1]. Its next MASTER call therefore returns 0 and
    // takes it off the stack, leaving depth 1 and a count of 0.
    EXPECT_EQ(main_Master.unwindCount, 1) << "the unwind goes on below the box";
    EXPECT_EQ(MASTER(MasterLoopId(&s_outer[1]), word), 0);
    EXPECT_EQ(main_Master.depth, 1) << "down to the loop that was named";
    EXPECT_EQ(main_Master.unwindCount, 0);
}

// Escape arrives in frame 2 and the box is still open in frame 6, so only the block pressed there
// can have given the answer 1.
TEST_F(HudMessageBox, TheFrameStepsBoxAnswersOneAndIgnoresEscape)
{
    bool openAfterEscape = false;
    s_script = [&](int frame) {
        if (frame == 2)
            key(KEY_ESCAPE);
        if (frame == 6) {
            openAfterEscape = hud_BoxOpen(HUD_KIND_MASTER) != 0;
            pressOn(buttons(boxWindow()).at(0));
        }
    };
    // The autoclose bit is masked out of the flags so that the time limit cannot be what ends the
    // box.
    EXPECT_EQ(hud_MasterMessageBox(129, 0xc4 & ~HUD_BOX_AUTOCLOSE), 1);
    EXPECT_TRUE(openAfterEscape);
}

// When several flags are set, autosize wins over big, big over plain, and plain over front. The
// master box keeps the normal form even with the plain flag, and the note box uses its green form
// despite the big flag.
TEST_F(HudMessageBox, FormChosenByTheFirstFlagInOrder)
{
    enum Kind { MESSAGE, MASTER_BOX, NOTE };
    const struct {
        Kind kind;
        uint32_t flags;
        const char* form;
    } cases[] = {
        {MESSAGE, 0, "misc\\Messagebox"},
        {MESSAGE, HUD_BOX_AUTOSIZE | HUD_BOX_BIG | HUD_BOX_PLAIN, "misc\\Messagebox_Autosize"},
        {MESSAGE, HUD_BOX_BIG | HUD_BOX_PLAIN, "misc\\Messagebox_BIG"},
        {MESSAGE, HUD_BOX_PLAIN | HUD_BOX_FRONT, "misc\\Messagebox_NONE_PERGA"},
        {MASTER_BOX, HUD_BOX_PLAIN, "misc\\Messagebox"},
        {MASTER_BOX, HUD_BOX_AUTOSIZE, "misc\\Messagebox_Autosize"},
        {NOTE, HUD_BOX_BIG, "misc\\MessageBoxGreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form + std::string(" flags ") + std::to_string(c.flags));
        s_frames = 0;
        std::string form;
        // The name is read in frame 1, since the form is closed before the call returns.
        s_script = [&](int frame) {
            if (frame == 1)
                form = d2_Forms[d2_CurrentForm].name;
            if (frame == 2) {
                // The master box does not react to Escape, so it is closed by its block and
                // answers 1 where the others answer 0.
                if (c.kind == MASTER_BOX)
                    pressOn(buttons(boxWindow()).at(0));
                else
                    key(KEY_ESCAPE);
            }
        };
        if (c.kind == MESSAGE)
            EXPECT_EQ(hud_MessageBox(TT_ONE_BUTTON, c.flags), 0);
        else if (c.kind == MASTER_BOX)
            EXPECT_EQ(hud_MasterMessageBox(TT_ONE_BUTTON, c.flags), 1);
        else
            EXPECT_EQ(hud_NoteBox(0, TT_ONE_BUTTON, c.flags), 0);
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(formsInUse(), 0);
    }
}

// This form carries its text and blocks in window 1, so the buttons are looked up there and not
// through the current window.
TEST_F(HudMessageBox, PlainFormWritesIntoItsWindowOne)
{
    std::string text;
    int32_t window = -1, form = -1;
    s_script = [&](int frame) {
        if (frame == 2) {
            form = d2_CurrentForm;
            window = d2_GetFormWindow(form, 1);
            text = d2_Windows[window].text;
            pressOn(buttons(window).at(0));
        }
    };
    EXPECT_EQ(hud_MessageBox(TT_ONE_BUTTON, HUD_BOX_PLAIN), 1);
    EXPECT_EQ(text.rfind("Hinweis.", 0), 0u) << text;
}

// Both failures must return without running a loop, or the caller would wait for a box nobody can
// see. The wait box reports the missing form with -1, because its normal result is a form handle.
TEST_F(HudMessageBox, MissingFormOrFrameStepAnswersZeroAtOnce)
{
    // Empties the captured log first, so the line looked for below comes from this call.
    logcap_Take();
    EXPECT_EQ(hud_MessageBox(TT_ONE_BUTTON, HUD_BOX_VERY_BIG), 0);
    EXPECT_TRUE(logcap_Has("hud_MessageBox(): form misc\\Messagebox_VERY_BIG not loaded, no box shown"));
    EXPECT_EQ(s_frames, 0) << "no loop ran";
    EXPECT_EQ(hud_WaitBox(TT_NO_BUTTON, HUD_BOX_VERY_BIG), -1);
    // A box that failed to open must not stay marked as open.
    EXPECT_EQ(hud_BoxOpen(HUD_KIND_MESSAGE), 0);
    hud_Hooks.frame = nullptr;
    logcap_Take();
    EXPECT_EQ(hud_MessageBox(TT_ONE_BUTTON, 0), 0);
    EXPECT_TRUE(logcap_Has("no frame step"));
    EXPECT_EQ(formsInUse(), 0);
}

// The wait box does not wait for input. It runs one frame, enough to show the text, and returns
// the handle of a form that is still open, which the caller has to close.
TEST_F(HudMessageBox, WaitBoxShowsItsTextForOneFrame)
{
    const int32_t form = hud_WaitBox(TT_NO_BUTTON, HUD_BOX_BIG);
    ASSERT_GE(form, 1);
    EXPECT_EQ(s_frames, 1);
    EXPECT_STREQ(d2_Windows[d2_GetFormWindow(form, 0)].text, "Bitte warten ...");
    EXPECT_STREQ(d2_Forms[form].name, "misc\\Messagebox_BIG");
    d2_CloseForm(form);
}

// The refusal checks over the tiny town: the player holds 1000 of the town's
// money; every refusal's box is closed by Escape and its text kept.
class HudChecks : public BoxEnv {
protected:
    // The model and town are built on top of the box environment, and TearDown takes them down in
    // the opposite order. The script stays in place for the whole test, so any refusal that opens
    // a box is answered without further set-up.
    void SetUp() override
    {
        BoxEnv::SetUp();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 7));
        CityTab[0].waehrung = PW_GELD;
        // The text must be copied before Escape, because the form and its windows are gone after
        // the check returns.
        s_script = [this](int frame) {
            if (frame == 2) {
                shown = formText();
                key(KEY_ESCAPE);
            }
        };
    }
    void TearDown() override
    {
        gm_Exit();
        BoxEnv::TearDown();
    }
    // The text of the box the last check showed, "" for none.
    std::string take()
    {
        // Clearing the text keeps one refusal from being taken for the next, and resetting the
        // count lets frame 2 come round again for the next box.
        std::string s = shown;
        shown.clear();
        s_frames = 0;
        return s;
    }
    TinyTown town;
    std::string shown;
};

// The limit is inclusive: with 3 points, a cost of 3 passes and 4 is refused. With amount 0 the
// person may be null.
TEST_F(HudChecks, ActionPoints)
{
    Spieler* p = &SpielerTab[town.spieler];
    gm_SetI32(p, SP_AKTIONSPUNKTE, 3);
    EXPECT_EQ(hud_CheckActionPoints(nullptr, 0), 1) << "amount 0 looks at no person";
    EXPECT_EQ(take(), "");
    EXPECT_EQ(hud_CheckActionPoints(p, 3), 1);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(hud_CheckActionPoints(p, 4), 0);
    EXPECT_EQ(take().rfind("Zu wenige Aktionspunkte: 4 nötig.", 0), 0u);
}

// Checks both sides of the limit: 1000 of 1000 is enough and 1001 is refused; likewise 500 and 501
// for the store.
TEST_F(HudChecks, CityAndStoreMoney)
{
    Spieler* p = &SpielerTab[town.spieler];
    EXPECT_EQ(hud_CheckCityMoney(p, 1000, 0), 1);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(hud_CheckCityMoney(p, 1001, 0), 0);
    EXPECT_EQ(take().rfind("Zu wenig Dukaten!", 0), 0u);

    ObjektInst* root = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(gm_AddObjekt(root->id, PW_GELD, 500), nullptr);
    // Bare records with only a prototype number are enough, because the first argument just
    // selects the wording. Prototype 322 gives the office text, 277 the store text, and another
    // number or null the general one.
    ObjektInst office{}, store{}, other{};
    office.prot = 322;
    store.prot = 277;
    other.prot = PW_LAGER;
    EXPECT_EQ(hud_CheckStoreMoney(&office, root, 500, 0), 1);
    EXPECT_EQ(take(), "");
    const struct { const ObjektInst* store; const char* text; } cases[] = {
        {&office, "Im Kontor fehlen Dukaten."}, {&store, "Im Lager fehlen Dukaten."},
        {&other, "Zu wenig Dukaten!"}, {nullptr, "Zu wenig Dukaten!"}};
    for (const auto& c : cases) {
        EXPECT_EQ(hud_CheckStoreMoney(c.store, root, 501, 0), 0);
        EXPECT_EQ(take().rfind(c.text, 0), 0u) << c.text;
    }
}

// The note depends on the owner flag of the master who works in the building: 0 gives no box and
// result 0, while 1 shows the box and gives 1. A null building also gives 0.
TEST_F(HudChecks, NoteForOwner)
{
    Spieler* m = &SpielerTab[town.meister];
    m->art = 1;
    // Keeps a profession the town has already given and puts in 5 only when there is none.
    m->beruf = m->beruf ? m->beruf : 5;
    m->hArbeit = gm_HandleOfGebaeude(town.schmiede);
    gm_SetU32(m, SP_OWNER_FLAGS, 0);
    EXPECT_EQ(hud_NoteForOwner(town.schmiede), 0);
    EXPECT_EQ(take(), "");
    gm_SetU32(m, SP_OWNER_FLAGS, 1);
    EXPECT_EQ(hud_NoteForOwner(town.schmiede), 1);
    // The expected name comes from io_PersonName, so the test does not depend on which name the
    // town gave its master.
    char name[64];
    io_PersonName(m->index, 1, 7, name, sizeof name);
    EXPECT_EQ(take().rfind(std::string("Das gehört ") + name + ".", 0), 0u);
    EXPECT_EQ(hud_NoteForOwner(nullptr), 0);
}

}  // namespace
