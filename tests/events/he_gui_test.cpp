// Message boxes, the event bar and the event icons on the 2D interface's null
// device and a stand-in 3D scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "events/hooks/opt_event_hooks.h"
#include "platform/bytes.h"
#include "base/timebase.h"
#include "events/core/he_bar.h"
#include "events/core/he_gfx.h"
#include "events/core/he_msgbox.h"
#include "events/he_frame.h"
#include "hud/hud_hooks.h"
#include "world/hooks/cut_command_hooks.h"
#include "events/hooks/cut_event_hooks.h"
#include "tests/events/he_gui_env.h"
#include "tests/support/command_layer.h"
#include "events/hooks/sv_event_view.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_spieler.h"

namespace {

// ---- MessageBoxes -----------------------------------------------------------------

class MessageBoxes : public HeGui {};

// The end of a box is set when it is shown and depends on the hour: at 20 it gets 16 hours, at 22
// and at 2 it gets 8, and a cutscene box shown at 10 gets 24. So 20 o'clock on day 5 leads to 12
// o'clock on day 6.
TEST_F(MessageBoxes, ExpiryAfterShowing)
{
    struct Case {
        int hour;
        int flags;
        GameTime expires;
    } cases[] = {
        {20, 0, {6, 12, 0, 0}},
        {22, 0, {6, 6, 0, 0}},
        {2, 0, {5, 10, 0, 0}},
        {10, HE_BOX_CUTSCENE, {6, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        // The clock is set before the box is made and run, because start and end are both compared
        // with it.
        Jetzt = GameTime{5, uint16_t(c.hour), 0, 0};
        HeEvent* e = box(c.flags);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->state, 0);
        he_RunListed();
        ASSERT_EQ(e->type, HE_MESSAGEBOX) << "shown at " << c.hour;
        EXPECT_EQ(e->state, 1);
        EXPECT_EQ(gm_CompareTime(&e->startTime, &Jetzt), 0);
        EXPECT_EQ(gm_CompareTime(&e->runTime, &c.expires), 0)
            << "shown at " << c.hour << ": day " << e->runTime.tag << " " << e->runTime.stunde;
        // Freed in each pass, so the next hour is tested with a single box.
        he_Free(e);
    }
    // A plain box goes strictly after its time.
    Jetzt = GameTime{5, 20, 0, 0};
    HeEvent* e = box();
    // The handle outlives the event: he_Event gives null for it once the box is freed, where the
    // pointer could no longer be read.
    const uint32_t h = he_Handle(e);
    he_RunListed();
    // Shown at 20 o'clock on day 5, the box ends at 12 on day 6. Equal times keep it and one
    // second more removes it.
    Jetzt = GameTime{6, 12, 0, 0};
    he_RunListed();
    EXPECT_NE(he_Event(h), nullptr) << "at its time it stays";
    Jetzt = GameTime{6, 12, 0, 1};
    he_RunListed();
    EXPECT_EQ(he_Event(h), nullptr);
    EXPECT_EQ(he_BarEntry(0)->button, -1) << "off the bar";
}

// The rows mostly set two flags that compete, so each shows which one wins. Quick jump comes
// first, with a form of its own when big is set too, then big, history, cutscene and help; select
// alone gets the plain form.
TEST_F(MessageBoxes, FormsByTheFirstFlagThatApplies)
{
    struct Case {
        int flags;
        const char* form;
    } cases[] = {
        {HE_BOX_QUICKJUMP | HE_BOX_BIG | HE_BOX_HELP, "misc\\EventMessagebox_QJ_BIG"},
        {HE_BOX_QUICKJUMP | HE_BOX_CUTSCENE, "misc\\EventMessagebox_QJ"},
        {HE_BOX_BIG | HE_BOX_HISTORY, "misc\\EventMessagebox_BIG"},
        {HE_BOX_HISTORY | HE_BOX_CUTSCENE, "misc\\EventMsgbox_History"},
        {HE_BOX_CUTSCENE | HE_BOX_HELP, "misc\\EventMessagebox_Cutscenes"},
        {HE_BOX_HELP | HE_BOX_SELECT, "misc\\EventMessagebox_Help"},
        {HE_BOX_SELECT, "misc\\EventMessagebox"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(he_BoxForm(c.flags), c.form);
        HeEvent* e = box(c.flags);
        he_RunListed();
        ASSERT_NE(e->barEntry, nullptr) << c.form;
        const D2Form* f = d2_Form(e->barEntry->form);
        ASSERT_NE(f, nullptr) << c.form;
        // The first five characters, the folder and its backslash, are cut off, so the check does
        // not depend on how the loaded form writes its folder.
        EXPECT_NE(std::string(f->name).find(std::string(c.form).substr(5)), std::string::npos)
            << "loaded " << f->name;
        he_Free(e);
    }
}

TEST_F(MessageBoxes, Titles)
{
    GebaeudeInst* g = town.werkstatt;
    sv_EventView.playerBuilding = [] { return int32_t(7); };
    // Static, because the hook is a plain function pointer and its lambda cannot capture a local.
    static int32_t here;
    here = g->id;
    sv_EventView.playerBuilding = [] { return here; };
    sv_EventView.playerContact = [] { return int32_t(55); };
    HeEvent* e = box(HE_BOX_QUICKJUMP);
    // Data word 1 is the target building and word 2 the contact, with -1 for no particular one.
    // The contact's name starts at data byte 16.
    he_SetDataWord(e, 1, g->id);
    he_SetDataWord(e, 2, -1);
    EXPECT_EQ(he_BoxTitle(e), 7074) << "at the target, any contact";
    he_SetDataWord(e, 2, 55);
    EXPECT_EQ(he_BoxTitle(e), 7074) << "at the target's contact";
    he_SetDataWord(e, 2, 56);
    EXPECT_EQ(he_BoxTitle(e), 7073) << "another contact";
    he_SetDataWord(e, 2, -1);
    // Seven bytes are the six letters and the closing zero. Word 2 is back at -1, which gave 7074
    // above, so the name alone turns the title into 7073.
    std::memcpy(e->data + 16, "Kontor", 7);
    EXPECT_EQ(he_BoxTitle(e), 7073) << "a named contact";
    struct Case {
        int flags, title;
    } cases[] = {{HE_BOX_BIG, 7075}, {HE_BOX_HISTORY, 7075}, {0, 125}, {HE_BOX_CUTSCENE, 0}, {HE_BOX_HELP, 0}};
    for (const Case& c : cases) {
        // Replaces the whole flag byte, so quick jump is off and the target set above no longer
        // counts.
        e->data[HE_BOX_FLAGS_BYTE] = uint8_t(c.flags);
        EXPECT_EQ(he_BoxTitle(e), c.title) << "flags " << c.flags;
    }
}

// Takes away one condition at a time: first the player on turn is another, then no turn runs. The
// box stays in state 0 both times and is shown as soon as both hold, so waiting loses nothing.
TEST_F(MessageBoxes, WaitsForItsPlayersTurn)
{
    HeEvent* e = box();
    AktSpieler = town.rivale;
    he_RunListed();
    EXPECT_EQ(e->state, 0) << "another player's turn";
    AktSpieler = town.spieler;
    sv_EventView.turnFlag = 0;
    he_RunListed();
    EXPECT_EQ(e->state, 0) << "no turn runs";
    sv_EventView.turnFlag = 1;
    he_RunListed();
    EXPECT_EQ(e->state, 1);
}

// The request functions return the command's slot, or -1 when nothing is sent. The slot is waited
// for before the event is looked up, because the event exists only after the command has run.
TEST_F(MessageBoxes, RequestsAndWhoGetsThem)
{
    // Not a human: nothing sent. A quick jump does not test the kind; its alloc
    // handler frees it on every machine.
    EXPECT_EQ(he_MessageBox(rivale, -1, "x", 0, 23, nullptr), -1);
    EXPECT_EQ(he_MessageBox(987654, -1, "x", 0, 23, nullptr), -1);
    const int slot = he_MessageBoxQuickjump(rivale, -1, "x", 0, 23, town.werkstatt->id, -1, "", nullptr);
    // The command really went out, so the count of 0 below comes from the event being dropped on
    // arrival.
    ASSERT_GE(slot, 0);
    cmt_Wait(slot);
    EXPECT_EQ(he_CountLive(), 0) << "a box for a computer person is made nowhere";

    // An empty voice name is none.
    const int32_t s1 = he_NextSerial();
    // The voice flag is passed but the name is empty, and the made event has the flag cleared.
    // "Hallo" counts 6 with its closing zero.
    cmt_Wait(he_MessageBox(spieler, 3, "Hallo", HE_BOX_VOICE, 23, ""));
    HeEvent* e = he_FindSerial(s1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data[HE_BOX_FLAGS_BYTE] & HE_BOX_VOICE, 0);
    EXPECT_EQ(e->textLen, 6);
    EXPECT_EQ(e->value, 3);

    // A voice name follows the text; a text too long for command 28 is shortened.
    const std::string longText(900, 'a');
    // Emptied first, so the message found below belongs to this call.
    cmt_TakeLog();
    const int32_t s2 = he_NextSerial();
    const int slot2 = he_MessageBox(spieler, -1, longText.c_str(), 0, 23, "_NACHRICHTEN_HS_20");
    EXPECT_TRUE(cmt_LogHas("he_MessageBox(): text of 900 bytes shortened")) << cmt_TakeLog();
    ASSERT_EQ(cmt_Wait(slot2), 1) << "the box still goes out, with its request";
    e = he_FindSerial(s2);
    ASSERT_NE(e, nullptr);
    // The length covers the shortened text without the voice name. That name begins one byte after
    // the text's zero, hence strlen + 1 below. The voice flag was not passed here; the name sets
    // it.
    EXPECT_EQ(e->textLen, HE_BOX_TEXT_MAX);
    EXPECT_NE(e->data[HE_BOX_FLAGS_BYTE] & HE_BOX_VOICE, 0);
    EXPECT_STREQ(e->text + std::strlen(e->text) + 1, "_NACHRICHTEN_HS_20");

    // A contact name of 48 characters is dropped with the message.
    const std::string name(48, 'k');
    // 48 characters need 49 bytes with the closing zero. The box is still made with its target 5
    // and 6, its name starts with a zero byte, and the quick jump flag is added to the big flag
    // that was passed.
    cmt_TakeLog();
    const int32_t s3 = he_NextSerial();
    cmt_Wait(he_MessageBoxQuickjump(spieler, -1, "x", HE_BOX_BIG, 23, 5, 6, name.c_str(), nullptr));
    EXPECT_TRUE(cmt_LogHas("he_MessageBoxQuickjump(): contactname is too long!"));
    e = he_FindSerial(s3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data[16], 0);
    EXPECT_EQ(e->data[HE_BOX_FLAGS_BYTE], HE_BOX_BIG | HE_BOX_QUICKJUMP);
    EXPECT_EQ(he_DataWord(e, 1), 5);
    EXPECT_EQ(he_DataWord(e, 2), 6);
}

TEST_F(MessageBoxes, CloseAndJump)
{
    static GebaeudeInst* jumped;
    // A static keeps its value when the test is repeated in one process, so it is cleared at the
    // start.
    jumped = nullptr;
    hud_EventHooks.gotoLocation = [](GebaeudeInst* g, int32_t, const char*) { jumped = g; };
    HeEvent* e = box(HE_BOX_QUICKJUMP);
    he_SetDataWord(e, 1, town.werkstatt->id);
    he_RunListed();
    ASSERT_EQ(e->state, 1);
    // Taken before the click, which frees the event.
    const uint32_t h = he_Handle(e);
    d2_ClickedForm = e->barEntry->form;
    // In these boxes graphic 2 is the jump and graphic 1 closes.
    d2_ClickedGraphic = 2;
    he_RunListed();
    EXPECT_EQ(jumped, town.werkstatt);
    EXPECT_EQ(he_Event(h), nullptr) << "a jump closes the box";

    // A target that is gone: the box stays.
    e = box(HE_BOX_QUICKJUMP);
    // No building of the town is meant by this number, so the jump has nowhere to go and must not
    // cost the player the message.
    he_SetDataWord(e, 1, 999999);
    he_RunListed();
    d2_ClickedForm = e->barEntry->form;
    d2_ClickedGraphic = 2;
    he_RunListed();
    EXPECT_EQ(e->state, 1);
    // Close.
    d2_ClickedGraphic = 1;
    // The clicked form is still the one set above; changing the graphic alone turns the jump into
    // a close.
    const uint32_t h2 = he_Handle(e);
    he_RunListed();
    EXPECT_EQ(he_Event(h2), nullptr);
    // The close request of the scene view closes the selected box only.
    HeEvent* a = box();
    HeEvent* b = box();
    // Takes back the last click, so it cannot close one of the two new boxes.
    d2_ClickedForm = -1;
    d2_ClickedGraphic = -1;
    he_RunListed();
    he_BarSelect(he_BarIndexOf(b));
    sv_EventView.closeRequest = 1;
    // Both handles are taken before the run that frees b. That run also sets the request back to
    // 0, so one request closes one box.
    const uint32_t ha = he_Handle(a), hb = he_Handle(b);
    he_RunListed();
    EXPECT_NE(he_Event(ha), nullptr);
    EXPECT_EQ(he_Event(hb), nullptr);
    EXPECT_EQ(sv_EventView.closeRequest, 0);
    // HeGui::TearDown does not put these hooks back itself, and the one set above writes to this
    // test's static.
    hud_EventHooks = HudEventHooks{};
}

// The pause follows the selection, not the mere presence of a help box, so a plain box is there to
// switch to. Closing the selected help box must also let the game go on.
TEST_F(MessageBoxes, HelpPausesInSinglePlayerOnly)
{
    HeEvent* help = box(HE_BOX_HELP);
    HeEvent* plain = box();
    he_RunListed();
    he_BarSelect(he_BarIndexOf(help));
    EXPECT_EQ(tb_Pause.load(), 1);
    he_BarSelect(he_BarIndexOf(plain));
    EXPECT_EQ(tb_Pause.load(), 0) << "deselected";
    // Selected again so that the pause is on when the close click comes; otherwise the 0 below
    // would prove nothing.
    he_BarSelect(he_BarIndexOf(help));
    ASSERT_EQ(tb_Pause.load(), 1);
    d2_ClickedForm = help->barEntry->form;
    d2_ClickedGraphic = 1;
    he_RunListed();
    EXPECT_EQ(tb_Pause.load(), 0) << "closed";
    d2_ClickedForm = -1;
    d2_ClickedGraphic = -1;

    // Lives to the end of the test, so the network is closed before TearDown takes the model down.
    HeNet net;
    ASSERT_TRUE(net.open());
    // Moves the selection to the plain box first, so that selecting the new help box is a real
    // change.
    he_BarSelect(he_BarIndexOf(plain));
    HeEvent* netHelp = box(HE_BOX_HELP);
    ASSERT_NE(netHelp, nullptr);
    he_RunListed();
    he_BarSelect(he_BarIndexOf(netHelp));
    EXPECT_EQ(tb_Pause.load(), 0) << "a network game never pauses";
}

// The third argument is summed by key and the fourth by owner: 2 - 3 gives -1 and 0 - 50 gives
// -50. The rival's 7 and 9 must stay out of both sums.
TEST_F(MessageBoxes, ApEventsAndNotices)
{
    he_RegisterApEvent(town.spieler, "Pranger", 2, 0);
    he_RegisterApEvent(town.spieler, "Uni", -3, -50);
    he_RegisterApEvent(town.rivale, "Andere", 7, 9);
    EXPECT_EQ(he_SumApEventsByKey(town.spieler), -1);
    EXPECT_EQ(he_SumApEventsByOwner(town.spieler), -50);
    // An entry outlives the first ageing and goes with the second, so its points count for one
    // full round.
    he_AgeApEvents();
    EXPECT_EQ(he_SumApEventsByKey(town.spieler), -1) << "counts at the next round start";
    he_AgeApEvents();
    EXPECT_EQ(he_SumApEventsByKey(town.spieler), 0) << "gone at the round end after it";
    // That HE_AP_EVENTS new entries fit shows that ageing gave back the places of the three above,
    // the rival's too. The next one finds the table full and gets null.
    for (int i = 0; i < HE_AP_EVENTS; ++i)
        ASSERT_NE(he_RegisterApEvent(1, "x", 1, 0), nullptr) << i;
    cmt_TakeLog();
    EXPECT_EQ(he_RegisterApEvent(1, "x", 1, 0), nullptr);
    EXPECT_TRUE(cmt_LogHas("he_RegisterApEvent(): Too many ApEvents..."));

    HeEvent* e = het_Make(HT_COUNT);
    const std::string longText(200, 'n');
    // The notice keeps 127 of the 200 characters. Like the entries above it stays through one
    // ageing and is cleared by the second.
    he_AddNotice(e, 4, longText.c_str(), 5, &Jetzt);
    ASSERT_EQ(he_Notice(0)->event, e);
    EXPECT_EQ(std::strlen(he_Notice(0)->text), 127u);
    EXPECT_EQ(he_Notice(0)->constant, 1);
    he_AgeNotices();
    EXPECT_EQ(he_Notice(0)->event, e);
    he_AgeNotices();
    EXPECT_EQ(he_Notice(0)->event, nullptr);
}

// A cutscene invitation: answered when its time has passed and the cutscene takes
// answers, ended when the cutscene is gone.
TEST_F(MessageBoxes, CutsceneInvitation)
{
    // Static, because the hooks below are lambdas without captures. Clearing exists later makes
    // find return 0, as for a cutscene that has ended.
    static bool exists;
    static int32_t answer;
    exists = true;
    answer = 0;
    cut_CommandHooks.find = [](int32_t id) -> uint32_t { return exists && id == 31 ? 1u : 0u; };
    cut_EventHooks.time = [](uint32_t, GameTime* t) {
        *t = GameTime{4, 12, 0, 0};
        return true;
    };
    cut_EventHooks.flags = [](uint32_t) -> uint8_t { return 0x80; };
    cut_EventHooks.setAnswer = [](uint32_t, int32_t v) { answer = v; };
    Jetzt = GameTime{4, 10, 0, 0};
    HeEvent* e = box(HE_BOX_CUTSCENE);
    // Data word 3 ties the box to its cutscene; 31 is the one number that the find hook knows.
    he_SetDataWord(e, 3, 31);
    const uint32_t h = he_Handle(e);
    // The first run shows the box, and the second looks at the cutscene's time: 12 o'clock has not
    // come at 10, so nothing is answered.
    he_RunListed();
    he_RunListed();
    EXPECT_EQ(e->state, 1) << "before the cutscene's time it waits";
    // One second past the cutscene's time is enough for the answer 1, and the box goes in the same
    // run.
    Jetzt = GameTime{4, 12, 0, 1};
    he_RunListed();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(he_Event(h), nullptr);

    // The clock already stands past the cutscene's time, but the first run just shows the box.
    // With the cutscene gone, the next run sets state -1 and the one after frees it, so g can
    // still be read in between.
    HeEvent* g = box(HE_BOX_CUTSCENE);
    he_SetDataWord(g, 3, 31);
    const uint32_t hg = he_Handle(g);
    he_RunListed();
    exists = false;
    he_RunListed();
    EXPECT_EQ(g->state, -1) << "the cutscene is gone";
    he_RunListed();
    EXPECT_EQ(he_Event(hg), nullptr);
    cut_CommandHooks = CutCommandHooks{};
    cut_EventHooks = CutEventHooks{};
}

// ---- EventBar ---------------------------------------------------------------------

class EventBar : public HeGui {
protected:
    // The clock is set before the box is made and shown, so hour and minute become its age on the
    // bar. The run covers the earlier boxes too, so the chosen times must not let them expire.
    HeEvent* shown(int hour, int minute = 0)
    {
        Jetzt = GameTime{3, uint16_t(hour), minute, 0};
        HeEvent* e = box();
        he_RunListed();
        return e;
    }
    // The button's place from the left edge of the bar's window, so the checks do not depend on
    // where the bar lies on the screen.
    int32_t relX(int i)
    {
        const D2Window* w = d2_Win(d2_GetFormWindow(he_BarState().barForm, 0));
        return d2_Obj(he_BarEntry(i)->button)->x - w->x;
    }
};

// Fills the bar with 16 boxes and adds one more. Their times are 8:10 plus the index, so 8:10 to
// 8:25, except entries 3 and 9 at 8:00.
TEST_F(EventBar, The17thDropsTheOldestStrictlyBeforeNowTiesLeftmost)
{
    HeEvent* e[16];
    int32_t serial[16];
    for (int i = 0; i < 16; ++i) {
        // Entries 3 and 9 share the earliest time; 3 is further left.
        const int minute = i == 3 || i == 9 ? 0 : 10 + i;
        e[i] = shown(8, minute);
        // Serials are kept because a freed event can be asked for by serial but not through its
        // pointer.
        serial[i] = e[i]->serial;
        ASSERT_EQ(he_BarIndexOf(e[i]), i);
    }
    HeEvent* n = shown(12);
    ASSERT_EQ(he_BarIndexOf(n), 15) << "the new entry is the rightmost";
    EXPECT_EQ(he_FindSerial(serial[3]), nullptr) << "the oldest, leftmost of the tie, is freed";
    EXPECT_NE(he_FindSerial(serial[9]), nullptr);
    // Entry 3 went, so the ones to its right moved up by one and the new box took the last place.
    EXPECT_EQ(he_BarIndexOf(e[4]), 3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(relX(i), HE_BAR_STEP * i) << "entry " << i;

    // Every entry shown at this very time: nothing can be dropped.
    for (int i = 0; i < 16; ++i)
        he_Free(he_BarEntry(0)->event);
    // Sixteen boxes of 14:00 and a seventeenth made at the same minute: none is strictly older, so
    // none gives way.
    for (int i = 0; i < 16; ++i)
        shown(14);
    HeEvent* last = box();
    const uint32_t h = he_Handle(last);
    EXPECT_EQ(he_BarAdd(last, 0, 0, "misc\\EventMessagebox", 23), HE_BAR_FULL);
    EXPECT_EQ(last->barEntry, nullptr);
    he_RunListed();
    EXPECT_EQ(he_Event(h), nullptr) << "a box without an entry frees itself";
}

// A box shown again after a load (the loader runs it in state 0 with turn flag 2 and
// puts its state back) keeps its place where there is no bar, so that a save written
// after still holds it; a new box without a bar goes as before.
TEST_F(EventBar, ALoadWithoutABarKeepsTheShownBoxes)
{
    // The loader's steps are done by hand here: state 0, turn flag 2, one run, then the old state
    // again. he_CallRun runs this one event and leaves others alone.
    Jetzt = GameTime{3, 9, 0, 0};
    HeEvent* e = box();
    ASSERT_NE(e, nullptr);
    const uint32_t h = he_Handle(e);
    he_RunListed();
    ASSERT_EQ(e->state, 1);
    he_BarClose();
    e->state = 0;
    sv_EventView.turnFlag = 2;
    he_CallRun(e);
    ASSERT_EQ(he_Event(h), e) << "the box stays";
    EXPECT_EQ(e->barEntry, nullptr);
    e->state = 1;
    sv_EventView.turnFlag = 1;
    HeEvent* fresh = box();
    ASSERT_NE(fresh, nullptr);
    const uint32_t f = he_Handle(fresh);
    // The bar is missing here as well, but the turn flag is 1 and not 2, so the box counts as new
    // and is freed.
    he_CallRun(fresh);
    EXPECT_EQ(he_Event(f), nullptr) << "a new box without a bar";
    he_BarOpen();
    he_BarShow(town.spieler);
    // The same steps with the bar open again give the kept box its entry.
    e->state = 0;
    sv_EventView.turnFlag = 2;
    he_CallRun(e);
    sv_EventView.turnFlag = 1;
    EXPECT_EQ(he_BarIndexOf(e), 0) << "shown again once the bar is there";
}

TEST_F(EventBar, RemovingEntry3Of6ClosesUp)
{
    HeEvent* e[6];
    for (int i = 0; i < 6; ++i)
        e[i] = shown(9, i);
    // Noted before the removal, to show that entry 4 moves up with its button and does not get
    // another one.
    const int32_t button4 = he_BarEntry(4)->button;
    he_BarRemove(e[3]);
    EXPECT_EQ(e[3]->barEntry, nullptr);
    EXPECT_EQ(he_BarIndexOf(e[4]), 3);
    EXPECT_EQ(he_BarIndexOf(e[5]), 4);
    EXPECT_EQ(he_BarEntry(3)->button, button4);
    EXPECT_EQ(relX(3), 3 * HE_BAR_STEP);
    EXPECT_EQ(relX(4), 4 * HE_BAR_STEP);
    EXPECT_EQ(he_BarEntry(5)->button, -1);
    // The extent is the index of the last entry, not their number: five entries give 4.
    EXPECT_EQ(he_BarState().extent, 4);
    // Not listed: no entry.
    HeEvent* plain = het_Make(HT_COUNT);
    // het_Make passes no flags by default, so this event lacks HE_F_LISTED and the bar refuses it.
    EXPECT_EQ(he_BarAdd(plain, 0, 0, "misc\\EventMessagebox", 23), HE_BAR_NOT_LISTED);
    EXPECT_EQ(plain->barEntry, nullptr);
}

TEST_F(EventBar, PressingASecondButtonClosesTheFirstForm)
{
    HeEvent* a = shown(9);
    HeEvent* b = shown(9, 5);
    const HeBarEntry* ea = a->barEntry;
    const HeBarEntry* eb = b->barEntry;
    // The value 1 is what a pressed button holds; he_BarUpdate reads it and opens the form.
    d2_SetObjectValue(ea->button, 1, 0, 0, 0);
    he_BarUpdate();
    EXPECT_EQ(he_BarState().selected, 0);
    EXPECT_EQ(d2_Form(ea->form)->shown, 1);
    d2_SetObjectValue(eb->button, 1, 0, 0, 0);
    he_BarUpdate();
    EXPECT_EQ(he_BarState().selected, 1);
    EXPECT_EQ(d2_Form(ea->form)->shown, 0);
    // The bar itself lets the first button go, so one button at a time is down.
    EXPECT_EQ(d2_GetObjectValue(ea->button), 0);
    EXPECT_EQ(d2_Form(eb->form)->shown, 1);
    d2_SetObjectValue(eb->button, 0, 0, 0, 0);
    he_BarUpdate();
    EXPECT_EQ(he_BarState().selected, -1) << "released";
    EXPECT_EQ(d2_Form(eb->form)->shown, 0);
    // 0xFFFF is no player: the bar is left without entries or an open form, and both fields read
    // -1.
    he_BarShow(0xFFFF);
    EXPECT_EQ(he_BarState().extent, -1);
    EXPECT_EQ(he_BarState().shownForm, -1);
}

// ---- EventIcons -------------------------------------------------------------------

class EventIcons : public HeGui {
protected:
    void SetUp() override
    {
        HeGui::SetUp();
        // Type 27 gets empty handlers, so its events simply exist and the icons are what the tests
        // see.
        he_RegisterType(27, [](HeEvent*) {}, [](HeEvent*) {});
        // Comes after HeGui::SetUp, which builds the town and empties the scene. The building
        // reaches from 0 to 300, with its centre at x 1000 and z 2000.
        node = heg_Scene.add(1000, 50, 2000, 0, 300);
        town.werkstatt->hNode = node;
    }
    void TearDown() override
    {
        he_RegisterType(27, nullptr, nullptr);
        HeGui::TearDown();
    }
    // Data word 0 names the building that carries the icon. The run time on day 99 keeps the event
    // from coming due, while he_RunDue still brings the icons up to date.
    HeEvent* sale()
    {
        HeEvent* e = het_Make(27);
        he_SetDataWord(e, 0, town.werkstatt->id);
        e->runTime = GameTime{99, 0, 0, 0};
        return e;
    }
    const HegNode& icon(int i) { return heg_Scene.nodes[heg_Scene.icons()[size_t(i)]]; }
    uint32_t node = 0;
};

TEST_F(EventIcons, OneStandsOverTheCentreTwoOnACircleOf100)
{
    HeEvent* a = sale();
    he_RunDue();
    ASSERT_EQ(heg_Scene.icons().size(), 1u);
    EXPECT_STREQ(icon(0).model, "he_muenze");
    EXPECT_FLOAT_EQ(icon(0).pos[0], 1000);
    EXPECT_FLOAT_EQ(icon(0).pos[2], 2000);
    // The top is 300 and half of the icon's 40 is 20, so its middle lies at 320 and its foot
    // touches the roof.
    EXPECT_FLOAT_EQ(icon(0).pos[1], 300 + 20) << "the building's top and half the icon's height";
    HeEvent* b = sale();
    he_RunDue();
    ASSERT_EQ(heg_Scene.icons().size(), 2u);
    EXPECT_FLOAT_EQ(icon(0).pos[0], 1000);
    EXPECT_FLOAT_EQ(icon(0).pos[2], 2100) << "angle 0: +100 in z";
    // The second angle is half a turn, whose sine is not exactly 0 in floating point, so these
    // values are compared with a tolerance.
    EXPECT_NEAR(icon(1).pos[0], 1000, 1e-3);
    EXPECT_NEAR(icon(1).pos[2], 1900, 1e-3) << "the opposite side";
    he_Free(a);
    // The icons are placed anew in this call, not when the event is freed. Afterwards icon(0) is
    // the one that belongs to b.
    he_RunDue();
    ASSERT_EQ(heg_Scene.icons().size(), 1u);
    EXPECT_NEAR(icon(0).pos[2], 2000, 1e-3) << "the other moves to the centre";
    EXPECT_EQ(b->gfxInfo >= 0, true);
}

// All 65 events ask for an icon over the same building, and one of them goes without.
TEST_F(EventIcons, NoSixtyFifthAndTheOptionFreesAll)
{
    for (int i = 0; i < 65; ++i)
        sale();
    he_RunDue();
    EXPECT_EQ(heg_Scene.icons().size(), 64u) << "no 65th icon";
    static int on;
    on = 0;
    opt_EventHooks.showGebInfo = [] { return on; };
    // Switching off gives the slots back as well as the nodes, while the events live on. That is
    // why the next switch can bring 64 icons back without new events.
    he_RunDue();
    EXPECT_EQ(heg_Scene.icons().size(), 0u) << "switched off: every icon removed";
    for (int i = 0; i < HE_GFX_SLOTS; ++i)
        EXPECT_EQ(he_GfxSlot(i)->event, nullptr);
    on = 1;
    he_RunDue();
    EXPECT_EQ(heg_Scene.icons().size(), 64u) << "on again: the running events' icons come back";
}

TEST_F(EventIcons, AnIconGoesWithItsNode)
{
    sale();
    he_RunDue();
    ASSERT_EQ(heg_Scene.icons().size(), 1u);
    // Checked before the call below, which would otherwise go through an empty function pointer.
    ASSERT_NE(gm_Hooks.freeGfxInfos, nullptr);
    heg_Scene.nodes[node].live = false;
    gm_Hooks.freeGfxInfos(node);
    // No he_RunDue stands between, so the hook itself must have removed the icon and freed its
    // slot.
    EXPECT_EQ(heg_Scene.icons().size(), 0u);
    EXPECT_EQ(he_GfxSlot(0)->event, nullptr);
}

}  // namespace
