// The four kinds of message box over one modal loop: the form by the flags,
// the message through the text language, the clickable blocks gathered in a
// radio group, the countdown bar and the 500-tick close.
#include "hud/hud_box.h"

#include <cstdio>

#include "base/error.h"
#include "base/input.h"
#include "base/timebase.h"
#include "hud/hud_hooks.h"
#include "platform/msgbox.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"

namespace {

enum : uint32_t { KEY_ESCAPE = 1, CLEARED_BITS = 0x8 | 0x10 | 0x20 };
enum { SLIDER_FLAGS = 66 };

// Indexed by kind and set while that kind's loop runs. A second box of the same kind, called from
// inside a frame, then answers 0, while boxes of different kinds can nest.
uint8_t s_open[3] = {};

// Loop identities for the frame step's stack, one per kind.
char s_loops[3];

// The state of one call. A number field of -1 means not there yet; group and slider keep it when
// the box has no clickable block or no bar.
struct Box {
    int kind;
    const char* function;
    uint32_t flags;
    uint32_t start = 0;
    uint32_t frameFlags = 0;
    int32_t form = -1;
    int32_t textWindow = -1;
    int32_t group = -1;
    int32_t slider = -1;
    int32_t savedForm = 0, savedWindow = -1;
    bool ending = false;
};

// Unsigned subtraction stays right when the tick counter wraps: start 0xfffffff0 and now 0x10 give
// 32.
uint32_t ticksSince(uint32_t start)
{
    return tb_Tick.load() - start;
}

// The first match wins: a note ignores the size flags, and 0x12 (autosize and big) gives the
// autosize form.
const char* formName(const Box& b)
{
    if (b.kind == HUD_KIND_NOTE)
        return "misc\\MessageBoxGreen";
    if (b.flags & HUD_BOX_AUTOSIZE)
        return "misc\\Messagebox_Autosize";
    if (b.flags & HUD_BOX_BIG)
        return "misc\\Messagebox_BIG";
    if (b.flags & HUD_BOX_VERY_BIG)
        return "misc\\Messagebox_VERY_BIG";
    if (b.kind == HUD_KIND_MESSAGE && (b.flags & HUD_BOX_PLAIN))
        return "misc\\Messagebox_NONE_PERGA";
    return "misc\\Messagebox";
}

// The form loaded and the current window remembered; false (logged) when the
// form is missing.
bool open(Box& b)
{
    b.savedForm = d2_CurrentForm;
    b.savedWindow = d2_CurrentWindow;
    // Taken before the form loads, so loading time is part of the 500 ticks.
    b.start = tb_Tick.load();
    const uint32_t word = hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
    b.frameFlags = (b.flags & HUD_BOX_OWN_FLAGS) ? HUD_BOX_LOOP_FLAGS : word & ~CLEARED_BITS;
    const char* name = formName(b);
    b.form = d2_LoadForm(0, 0, name);
    if (b.form < 1) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: form %s not loaded, no box shown", b.function, name);
        err_Message(line);
        return false;
    }
    return true;
}

// The form centred; the text's first drawing where the form was loaded is
// dropped, so the box does not show there for a frame.
void centre(const Box& b)
{
    d2_CenterForm(b.form);
    plyshp_QueueLength = 0;
}

void restoreCurrent(const Box& b)
{
    // The window that was current can be gone by now, so it is set back only if it still exists,
    // and its form only along with it.
    if (d2_Win(b.savedWindow)) {
        d2_CurrentWindow = b.savedWindow;
        if (d2_Form(b.savedForm))
            d2_CurrentForm = b.savedForm;
    }
}

// The clickable objects of the text window as a radio group, the first selected.
void gatherButtons(Box& b)
{
    const D2Window* w = d2_Win(b.textWindow);
    if (!w)
        return;
    // Nested windows and unused objects are skipped and do not count: for a list of window, A, B
    // the selection is 0 for A and 1 for B, so the answers are 1 and 2.
    for (int32_t i = 0; i < w->objectCount; ++i) {
        const D2Object* o = d2_Obj(w->objects[i]);
        if (!o || !o->inUse || o->type == D2T_WINDOW)
            continue;
        if (b.group < 0)
            b.group = d2_CreateRadioGroup(1, o->number);
        else
            d2_AddToRadioGroup(b.group, o->number);
    }
    d2_SetRadioGroupSelection(b.group, 0);
}

void addBar(Box& b, int32_t yFromBottom)
{
    if (!(b.flags & HUD_BOX_PROGRESS))
        return;
    // The bar goes into the current window, so the caller selects window 0 first. In a 400 x 200
    // window with yFromBottom 24 it starts at x 28, y 176 and is 336 wide.
    const D2Window* w = d2_Win(d2_CurrentWindow);
    if (!w)
        return;
    b.slider = d2_WinAddSlider(28, w->h - yFromBottom, w->w - 64, 0, int32_t(HUD_BOX_TICKS), hud_BoxBarGraphic,
                               SLIDER_FLAGS, w->number);
}

// Only marks the end; the loop leaves at its next frame call, either because the hook makes that
// frame return 0 or through the break on ending.
void end(Box& b)
{
    b.ending = true;
    if (hud_Hooks.endLoop)
        hud_Hooks.endLoop();
}

bool clickedIn(int32_t window)
{
    return d2_ClickedObject && d2_ClickedObject->window && d2_ClickedObject->window->number == window;
}

// The frames of the box until it ends; the answer.
int run(Box& b)
{
    int answer = 0;
    const void* loop = &s_loops[b.kind];
    while (hud_Hooks.frame(loop, b.frameFlags)) {
        if (b.ending && !hud_Hooks.endLoop)
            break;
        d2_UpdateRadioGroup(b.group);
        if (b.flags & HUD_BOX_FRONT)
            d2_BringFormToFront(b.form);
        const int32_t click = d2_ClickedGraphic;
        // A message box takes clicks only in its text window; the note and master boxes take them
        // wherever they fall.
        const bool anywhere = b.kind != HUD_KIND_MESSAGE;
        const bool inText = anywhere || clickedIn(b.textWindow);
        if (click == 2 && inText) {
            const int32_t selected = d2_GetRadioGroupSelection(b.group);
            // The master box only tells that a choice was made; the others turn the zero-based
            // selection into 1 for the first block.
            answer = b.kind == HUD_KIND_MASTER ? 1 : selected + 1;
            end(b);
        } else if (click == 1 && inText) {
            answer = 0;
            end(b);
        } else if (in_Key == KEY_ESCAPE && b.kind != HUD_KIND_MASTER) {
            answer = 0;
            end(b);
        }
        // A right click leaves the answer as it stands, so it is 0 unless the same frame also made
        // a choice.
        if (in_Mouse.rclick)
            end(b);
        if (b.slider >= 0) {
            const uint32_t t = ticksSince(b.start);
            d2_SetObjectValue(b.slider, 0, int32_t(HUD_BOX_TICKS), int32_t(t < HUD_BOX_TICKS ? t : HUD_BOX_TICKS), 0);
        }
        // Strictly greater: at 500 ticks the bar is full and the box still open, at 501 it ends.
        if ((b.flags & HUD_BOX_AUTOCLOSE) && ticksSince(b.start) > HUD_BOX_TICKS)
            end(b);
    }
    return answer < 0 ? 0 : answer;
}

void close(Box& b)
{
    s_open[b.kind] = 0;
    d2_ClearRadioGroup(b.group);
    d2_CloseForm(b.form);
    restoreCurrent(b);
}

bool noFrameStep(const char* function)
{
    if (hud_Hooks.frame)
        return false;
    char line[128];
    std::snprintf(line, sizeof line, "%s: no frame step, the box answers 0", function);
    err_Message(line);
    return true;
}

void platformBox(const IoTextRef& message)
{
    char text[512];
    // A string wins over the text number. A number that cannot be formatted is still shown, as
    // [text 116] for example, and the buffer cuts anything past 511 bytes.
    if (message.string)
        std::snprintf(text, sizeof text, "%s", message.string);
    else if (io_FormatText(text, sizeof text, message.id) < 0)
        std::snprintf(text, sizeof text, "[text %d]", int(message.id));
    box_Show(nullptr, text, "Ostrand", BOX_OK);
}

}  // namespace

int32_t hud_BoxBarGraphic = 131;

int hud_BoxOpen(int kind)
{
    return kind >= 0 && kind < 3 ? s_open[kind] : 0;
}

namespace {

// Centres a filled box, marks its kind in use, gathers its buttons and runs it
// to its answer.
int showAndRun(Box& b)
{
    centre(b);
    s_open[b.kind] = 1;
    gatherButtons(b);
    d2_SetForm(b.form, 0);
    addBar(b, 24);
    const int answer = run(b);
    close(b);
    return answer;
}

}  // namespace

int hud_MessageBox(IoTextRef message, uint32_t flags, std::initializer_list<IoArg> args)
{
    if (s_open[HUD_KIND_MESSAGE] || noFrameStep("hud_MessageBox()"))
        return 0;
    Box b{HUD_KIND_MESSAGE, "hud_MessageBox()", flags};
    if (!open(b))
        return 0;
    // Only the plain form has its message in window 1. A size flag wins over PLAIN in formName,
    // and then the text goes to the window that loading left current.
    if (flags & HUD_BOX_PLAIN && !(flags & (HUD_BOX_AUTOSIZE | HUD_BOX_BIG | HUD_BOX_VERY_BIG)))
        d2_SetForm(b.form, 1);
    io_Text(message, args);
    // Taken right after writing, because showAndRun later selects window 0.
    b.textWindow = d2_CurrentWindow;
    return showAndRun(b);
}

int hud_NoteBox(IoTextRef title, IoTextRef message, uint32_t flags)
{
    if (s_open[HUD_KIND_NOTE] || noFrameStep("hud_NoteBox()"))
        return 0;
    Box b{HUD_KIND_NOTE, "hud_NoteBox()", flags};
    if (!open(b))
        return 0;
    if (hud_Hooks.widget)
        hud_Hooks.widget(d2_GetFormWindow(b.form, 0));
    if ((title.string || title.id != 0) && d2_SetForm(b.form, 1))
        io_Text(title);
    if (d2_SetForm(b.form, 2))
        io_Text(message);
    b.textWindow = d2_CurrentWindow;
    return showAndRun(b);
}

int hud_MasterMessageBox(IoTextRef message, uint32_t flags)
{
    if (s_open[HUD_KIND_MASTER])
        return 0;
    // Without its form or the frame step the frame step's box still tells
    // its message, through the platform's box.
    if (noFrameStep("hud_MasterMessageBox()")) {
        platformBox(message);
        return 0;
    }
    Box b{HUD_KIND_MASTER, "hud_MasterMessageBox()", flags & ~HUD_BOX_PLAIN};
    if (!open(b)) {
        platformBox(message);
        return 0;
    }
    io_Text(message);
    b.textWindow = d2_CurrentWindow;
    // The same steps as in showAndRun, except that the bar sits 32 above the bottom instead of 24;
    // a change to their order belongs in both places.
    centre(b);
    s_open[HUD_KIND_MASTER] = 1;
    gatherButtons(b);
    d2_SetForm(b.form, 0);
    addBar(b, 32);
    const int answer = run(b);
    close(b);
    return answer ? 1 : 0;
}

int hud_WaitBox(IoTextRef message, uint32_t flags)
{
    // Of the flags only the two sizes count. The open marks are neither read nor set, so a wait
    // box can stand beside an open message box.
    Box b{HUD_KIND_MESSAGE, "hud_WaitBox()", flags & (HUD_BOX_BIG | HUD_BOX_VERY_BIG)};
    b.savedForm = d2_CurrentForm;
    b.savedWindow = d2_CurrentWindow;
    const char* name = formName(b);
    b.form = d2_LoadForm(0, 0, name);
    if (b.form < 1) {
        char line[160];
        std::snprintf(line, sizeof line, "hud_WaitBox(): form %s not loaded, no box shown", name);
        err_Message(line);
        return -1;
    }
    d2_CenterForm(b.form);
    io_Text(message);
    if (hud_Hooks.frame)
        hud_Hooks.frame(nullptr, hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0);
    // The form stays open, but later output goes to the window that was current before.
    restoreCurrent(b);
    return b.form;
}
