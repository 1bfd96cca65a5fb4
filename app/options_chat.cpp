// The chat console, the quick-chat overlay and the fast-forward window.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/menus.h"
#include "app/options.h"
#include "app/options_screens.h"
#include "app/spine.h"
#include "app/spine_pending.h"
#include "base/error.h"
#include "base/input.h"
#include "hud/io_text.h"
#include "hud/ft_hud_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Runs the chat console, the small overlay that shows a fresh chat line, and the fast-forward
// window. The console gathers recipients and a typed line into one block and passes it to
// cm_RequestChatText. Console and overlay both print the current chat through main_SanitizeChat,
// and s_consoleOpen keeps the overlay away while the console is up. Console and fast-forward run
// their own frame loops and end them through main_Master.unwindCount, so their clean-up follows
// the loop.
constexpr uint32_t kChatFlags = 0x657c7;
constexpr int kKeyEscape = 1, kKeyEnter = 28;
constexpr uint32_t kNoLine = 0xFFFFFFFFu;
constexpr int kFastSpeed = 750;
// Equal to what opt_ApplySpeeds computes for kFastSpeed: 750 x 0.00625 + 0.25 = 4.9375. Change
// both together.
constexpr float kFastFactor = 4.9375f;

// The toggles' state from one console to the next, kept by button position and not by person.
uint8_t s_selected[8];
int32_t s_quickForm = -1;
int s_consoleOpen = 0;
bool s_sanitizeLogged = false;

// "$<digits>FF " at p: its length, else 0.
size_t crestCode(const char* p)
{
    if (p[0] != '$')
        return 0;
    size_t i = 1;
    // The cast matters: isdigit is undefined for negative char values, which letters beyond ASCII
    // can have.
    while (std::isdigit(static_cast<unsigned char>(p[i])))
        ++i;
    // Each test stops at the first mismatch, so nothing behind the terminator is read. "$12FF
    // hello" gives 6, "$FF " gives 0 for want of a digit.
    if (i == 1 || p[i] != 'F' || p[i + 1] != 'F' || p[i + 2] != ' ')
        return 0;
    return i + 3;
}

// One character for one character, so cleaning a line never makes it longer.
char safe(char c)
{
    switch (c) {
    case '$': return 'S';
    case '%': return 'o';
    case '{': return '(';
    default: return c;
    }
}

void printChat(int32_t window)
{
    char text[CM_CHAT_BYTES * 2];
    main_SanitizeChat(cm_GetChat(), text, sizeof text);
    // io_Text writes to the current window, so it is switched for the print and put back for the
    // caller.
    const int32_t keep = d2_CurrentWindow;
    d2_CurrentWindow = window;
    d2_ClearWindow(window, 0);
    io_Text("$C");
    io_Text(text);
    d2_CurrentWindow = keep;
}

int32_t ownCrest()
{
    const Spieler* me = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    return me ? me->wappen : GM_WAPPEN_ERSTES;
}

}  // namespace

// Copies a chat text, letting through a crest code at the start of a line and the line end "$A";
// other '$', '%' and '{' are replaced. "$2FF hi $5$A" becomes "$2FF hi S5$A". The result is
// terminated and cut to size, and a null input gives an empty text.
void main_SanitizeChat(const char* in, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    size_t o = 0;
    bool changed = false;
    bool lineStart = true;
    for (const char* p = in ? in : ""; *p && o + 1 < size;) {
        if (lineStart) {
            // Cleared before the test, so only one crest code counts per line; a second one
            // directly behind it loses its '$'.
            lineStart = false;
            const size_t n = crestCode(p);
            if (n && o + n < size) {
                std::memcpy(out + o, p, n);
                o += n;
                p += n;
                continue;
            }
        }
        if (p[0] == '$' && p[1] == 'A') {
            // The pair is written whole or not at all, so a full buffer cannot end in a lone '$'.
            if (o + 2 >= size)
                break;
            out[o++] = '$';
            out[o++] = 'A';
            p += 2;
            lineStart = true;
            continue;
        }
        const char c = safe(*p);
        changed |= c != *p;
        out[o++] = c;
        ++p;
    }
    out[o] = 0;
    // Logged once per run, since the same line is cleaned again on every print.
    if (changed && !s_sanitizeLogged) {
        s_sanitizeLogged = true;
        err_LogText("main_SanitizeChat(): text codes in a chat line shown as plain characters");
    }
}

void main_ChatConsole()
{
    // A chat tick of 0 counts as no line in main_QuickChat, so the line on show does not pop up
    // again when the console closes.
    cm_SetChatTick(0);
    const int32_t form = d2_LoadForm(0, 0, "misc\\chatconsole");
    if (form <= 0) {
        err_LogText("main_ChatConsole(): no form misc\\chatconsole");
        return;
    }
    d2_SetFormPosition(form, 3);
    const int32_t buttons = d2_GetFormWindow(form, 3);
    int32_t toggle[8];
    int32_t person[8];
    int toggles = 0;
    for (const Spieler& s : SpielerTab) {
        if (toggles >= 8)
            break;
        if (s.index == GM_NO_SPIELER || s.art != RELATIVE_PLAYER)
            continue;
        // Buttons stand 48 apart from 100 on, the third at 196. The counter moves only when the
        // shape exists, which keeps toggle and person in step without gaps.
        const int32_t t = d2_WinAddShape(100 + 48 * toggles, 4, s.wappen, buttons);
        if (t < 0)
            continue;
        d2_Obj(t)->toggle = 1;
        d2_SetObjectValue(t, s_selected[toggles], 0, 0, 0);
        toggle[toggles] = t;
        person[toggles] = s.id;
        ++toggles;
    }
    const int32_t send = d2_WinAddTextButton(100 + 48 * toggles + 8, 4, MENU_ENTRY_GRAPHIC, main_Text(197), buttons);
    const int32_t inputWindow = d2_GetFormWindow(form, 2);
    const int32_t keep = d2_CurrentWindow;
    d2_CurrentWindow = inputWindow;
    io_Text(7363);
    d2_CurrentWindow = keep;
    const int32_t field = d2_WinOpenInputIconSized(0, 0, 400, 24, D2I_TEXT, inputWindow);
    if (field >= 0)
        d2_SetInputLimit(field, MAIN_CHAT_INPUT);
    const int32_t lines = d2_GetFormWindow(form, 1);
    s_consoleOpen = 1;
    while (opt_RunFrame(master_Loop(main_ChatConsole), kChatFlags)) {
        if (lines >= 0)
            printChat(lines);
        if (in_Mouse.rclick || in_Key == kKeyEscape) {
            main_Master.unwindCount = 1;
            continue;
        }
        // Focus is put back on the input field each frame, so typing goes on after a click on a
        // toggle.
        if (field >= 0 && d2_FocusedInput() != d2_IconOf(field))
            d2_UpdateInputFocus(field);
        const bool clicked = in_Mouse.lclick && send >= 0 && d2_ClickedObject == d2_Obj(send);
        if (!clicked && in_Key != kKeyEnter)
            continue;
        // Eight 4-byte person ids, 0 for a slot not chosen, then the text from byte 32: 32 + 96
        // fills the 128 bytes exactly.
        uint8_t block[128] = {};
        for (int i = 0; i < 8; ++i) {
            const int32_t id = i < toggles && d2_GetObjectValue(toggle[i]) ? person[i] : 0;
            std::memcpy(block + 4 * i, &id, 4);
        }
        char typed[MAIN_CHAT_INPUT + 1];
        const char* input = field >= 0 ? d2_GetObjectText(field) : nullptr;
        std::snprintf(typed, sizeof typed, "%s", input ? input : "");
        char text[96];
        // Puts the sender's crest in front in the form crestCode accepts: crest 1436 and "hello"
        // give "$2FFhello$A" with a space after the FF.
        if (std::snprintf(text, sizeof text, "$%iFF %s$A", ownCrest() - 1434, typed) >= int(sizeof text))
            text[sizeof text - 1] = '\0';  // the block's line holds 96 bytes: a longer one is cut
        std::memcpy(block + 32, text, sizeof text);
        if (field >= 0)
            d2_SetObjectText(field, "");
        cm_RequestChatText(block);
        main_Master.unwindCount = 1;
    }
    s_consoleOpen = 0;
    // The toggles are read before the form that holds them is closed.
    for (int i = 0; i < toggles; ++i)
        s_selected[i] = d2_GetObjectValue(toggle[i]) ? 1 : 0;
    if (field >= 0)
        d2_DeleteObject(field);
    d2_CloseForm(form);
    // Drops the Enter or Escape that ended the console, so the caller does not act on it too.
    in_Key = 0;
}

// Meant to be called again and again: it opens the form for a fresh line, reprints it on each
// call, and closes it once the line is too old or the console opens.
void main_QuickChat()
{
    const uint32_t tick = cm_GetChatTick();
    const bool fresh = tick != kNoLine && tick != 0 && cm_Tick() - tick < uint32_t(MAIN_QUICKCHAT_TICKS);
    if (!s_consoleOpen && fresh) {
        if (s_quickForm < 0) {
            s_quickForm = d2_LoadForm(0, 0, "misc\\quickchat");
            if (s_quickForm <= 0) {
                // Back to -1 so that the next call tries again and main_QuickChatOpen does not
                // report a form.
                s_quickForm = -1;
                return;
            }
            d2_SetFormPosition(s_quickForm, 3);
        }
        const int32_t w = d2_GetFormWindow(s_quickForm, 0);
        if (w >= 0)
            printChat(w);
        return;
    }
    if (s_quickForm >= 0) {
        d2_CloseForm(s_quickForm);
        s_quickForm = -1;
    }
}

int main_QuickChatOpen()
{
    return s_quickForm >= 0;
}

// Fast-forwards until a key or a mouse button is pressed. The refusal comes before anything is
// changed, so there is nothing to undo.
void main_AdvanceGame()
{
    if (opt_ScreenHooks.uiAllowed && !opt_ScreenHooks.uiAllowed(8))
        return;
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(11, nullptr, 0, 0);
    const uint32_t flags = (main_Master.flagWord & ~(0x18u | 0x3c00u)) | 0x40u | 0x80u;
    main_FastForwardRunning = 1;
    const int32_t speed = opt_Settings.speed;
    // The option itself is raised too, so applying the speeds of a single-player game during the
    // loop keeps the fast factor. Until it is restored, opt_WriteSettings would save 750.
    opt_Settings.speed = kFastSpeed;
    opt_Derived.gameSpeed = kFastFactor;
    const int32_t form = d2_LoadForm(0, 0, "misc\\advancegame");
    // Without the form the fast-forward still runs, just without its text.
    if (form > 0) {
        d2_CenterForm(form);
        const int32_t w = d2_GetFormWindow(form, 0);
        const int32_t keep = d2_CurrentWindow;
        d2_CurrentWindow = w;
        if (w >= 0)
            io_Text(130);
        d2_CurrentWindow = keep;
    }
    while (opt_RunFrame(master_Loop(main_AdvanceGame), flags))
        if (in_Key || in_Mouse.lclick || in_Mouse.rclick)
            main_Master.unwindCount = 1;
    opt_Settings.speed = speed;
    // The single-player formula of opt_ApplySpeeds for the saved option: 120 gives 1.0 again.
    opt_Derived.gameSpeed = float(speed) * 0.00625f + 0.25f;
    main_FastForwardRunning = 0;
    if (form > 0)
        d2_CloseForm(form);
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(11, nullptr, 1, 0);
}
