// Message boxes: the requests (command 28 with the texts behind the request), the
// alloc and run handlers of type 17, and the notice and ap-event tables.
#include "events/core/he_msgbox.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/input.h"
#include "base/timebase.h"
#include "world/hooks/cut_command_hooks.h"
#include "events/hooks/cut_event_hooks.h"
#include "events/core/he_bar.h"
#include "events/core/he_pool.h"
#include "hud/hud_hooks.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_windows.h"
#include "hud/io_text.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"

namespace {

// A zeroed slot is a free slot in both tables: notices test event for null, ap events test their
// points, money and text. So clearing is a plain memset, and the zero start of static storage
// needs no set-up.
HeNotice s_notices[HE_NOTICES];
ApEvent s_ap[HE_AP_EVENTS];

bool singlePlayer()
{
    return !cm_IsNetworkGame();
}

uint8_t boxFlags(const HeEvent* e)
{
    return e->data[HE_BOX_FLAGS_BYTE];
}

// Command 28 with the message text and, when given, the voice name behind it. A text
// that does not fit the attachment with its voice name is shortened (logged).
int sendBox(const char* fn, HeRequest* r, const char* text, const char* voice)
{
    if (!text)
        text = "";
    const bool hasVoice = voice && voice[0];
    // Counts the zero byte too, so from here on 0 means that no voice name is attached.
    size_t voiceLen = hasVoice ? std::strlen(voice) + 1 : 0;
    if (voiceLen >= HE_BOX_TEXT_MAX) {
        char line[128];
        std::snprintf(line, sizeof line, "%s(): voice name too long, dropped", fn);
        err_Message(line);
        voiceLen = 0;
    }
    // The flag follows what is really attached, whatever the caller passed: show() trusts it when
    // it looks for a second string behind the text.
    if (voiceLen)
        r->data[HE_BOX_FLAGS_BYTE] |= HE_BOX_VOICE;
    else
        r->data[HE_BOX_FLAGS_BYTE] &= uint8_t(~HE_BOX_VOICE);
    size_t textLen = std::strlen(text);
    // One byte stays reserved for the text's zero byte. A voice name of 19 characters takes 20
    // bytes and leaves 774 - 20 - 1 = 753 for the text.
    const size_t room = HE_BOX_TEXT_MAX - voiceLen - 1;
    if (textLen > room) {
        char line[128];
        std::snprintf(line, sizeof line, "%s(): text of %zu bytes shortened to %zu", fn, textLen, room);
        err_Message(line);
        textLen = room;
    }
    char buf[HE_BOX_TEXT_MAX];
    std::memcpy(buf, text, textLen);
    buf[textLen] = 0;
    // The attachment is text, zero, voice, zero, and n counts both zeros: "ab" with voice "v"
    // gives n = 5. show() finds the voice again by the first zero.
    int n = int(textLen) + 1;
    if (voiceLen) {
        std::memcpy(buf + n, voice, voiceLen);
        n += int(voiceLen);
    }
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(r, wire);
    return cm_RequestCreateHEText(wire, n, buf);
}

// Fills what both request functions share. The memset makes unset data bytes go out as 0. The icon
// becomes data word 0, which show() hands to the bar, and only the low eight bits of flags are
// kept.
void boxRequest(HeRequest* r, int32_t personId, int32_t value, int flags, int32_t icon)
{
    std::memset(r, 0, sizeof *r);
    r->type = HE_MESSAGEBOX;
    r->personId = personId;
    r->value = value;
    r->flags = HE_F_LOCAL | HE_F_LISTED;
    by_PutI32(r->data, icon);
    r->data[HE_BOX_FLAGS_BYTE] = uint8_t(flags);
}

// Gives -1 when the box has no form or the click belongs to another one. In wait(), 2 accepts the
// box and 1 dismisses it.
int32_t clickedButton(const HeEvent* e)
{
    const HeBarEntry* b = e->barEntry;
    if (!b || b->form <= 0 || d2_ClickedForm != b->form)
        return -1;
    return d2_ClickedGraphic;
}

// The test for i >= 0 keeps a box that is not in the bar from matching a negative selection.
bool selected(const HeEvent* e)
{
    const int i = he_BarIndexOf(e);
    return i >= 0 && he_BarState().selected == i;
}

// Data word 3 is the cutscene's key. 0 means not found or no hook installed, and callers then skip
// the cutscene.
uint32_t cutOf(const HeEvent* e)
{
    return cut_CommandHooks.find ? cut_CommandHooks.find(he_DataWord(e, 3)) : 0;
}

// The cutscene's answer field set to 1, except for a quick jump with a target when
// the cutscene keeps its flag 0x10.
void answerCut(const HeEvent* e, uint32_t cut)
{
    const uint8_t cf = cut_EventHooks.flags ? cut_EventHooks.flags(cut) : 0;
    if ((boxFlags(e) & HE_BOX_QUICKJUMP) && he_DataWord(e, 1) != -1 && (cf & 0x10))
        return;
    if (cut_EventHooks.setAnswer)
        cut_EventHooks.setAnswer(cut, 1);
}

// The player taken out of the cutscene: directly where this client does the round's
// global work, by command in a network game.
void leaveCut(const HeEvent* e)
{
    if (cm_NetFlags & CM_NET_GLOBAL_WORK) {
        if (cut_CommandHooks.removeParticipant)
            cut_CommandHooks.removeParticipant(he_DataWord(e, 3), e->personId);
    } else if (cm_IsNetworkGame()) {
        cm_RequestCutRemoveParticipant(he_DataWord(e, 3), e->personId);
    }
}

// Used when a cutscene box is dismissed: flag 0x80 of the cutscene decides whether its answer is
// set or the player is taken out. Accepting with button 2 goes straight to answerCut() without
// this test.
void cutAnswerOrLeave(HeEvent* e)
{
    if (!(boxFlags(e) & HE_BOX_CUTSCENE))
        return;
    if (uint32_t cut = cutOf(e)) {
        const uint8_t cf = cut_EventHooks.flags ? cut_EventHooks.flags(cut) : 0;
        if (cf & 0x80)
            answerCut(e, cut);
        else
            leaveCut(e);
    }
}

// Data word 16 holds the handle of the playing sample. It is zeroed after the stop, so a second
// call for the same box does nothing.
void stopVoice(HeEvent* e)
{
    if ((boxFlags(e) & HE_BOX_VOICE) && he_DataWord(e, 16) != 0) {
        if (snd_EventHooks.stopSample)
            snd_EventHooks.stopSample(uint32_t(he_DataWord(e, 16)));
        he_SetDataWord(e, 16, 0);
    }
}

// Releases the pause for a help box in a single-player game; in a network game tb_Pause is left
// alone.
void resume(const HeEvent* e)
{
    if ((boxFlags(e) & HE_BOX_HELP) && singlePlayer())
        tb_Pause.store(0);
}

// he_Free comes after every step that reads the event, and after he_BarRemove, so that the bar
// keeps no entry for a freed event. The caller must not touch e afterwards. closeRequest is shared
// by all boxes, so clearClose says whether this one has used it up.
void closeBox(HeEvent* e, bool clearClose)
{
    stopVoice(e);
    resume(e);
    in_ResetMouse();
    he_BarRemove(e);
    he_Free(e);
    if (clearClose)
        sv_EventView.closeRequest = 0;
}

// True when the player already stands where the quick jump leads. Byte 16 is the first character
// of the contact name, so a box with a name never counts as reached. Contact -1 accepts any place
// in the building: building 12, player in 12, no name and contact -1 gives true.
bool atTarget(const HeEvent* e)
{
    const int32_t building = sv_EventView.playerBuilding ? sv_EventView.playerBuilding() : -1;
    if (building == -1 || building != he_DataWord(e, 1) || e->data[16] != 0)
        return false;
    const int32_t contact = he_DataWord(e, 2);
    const int32_t here = sv_EventView.playerContact ? sv_EventView.playerContact() : -1;
    return contact == -1 || contact == here;
}

}  // namespace

// The order of the tests decides for combined flags: quick jump wins over big, so 0x03 gives 7073
// or 7074 and not 7075. With 0 show() leaves the title unwritten.
int he_BoxTitle(const HeEvent* e)
{
    const uint8_t f = boxFlags(e);
    if (f & HE_BOX_QUICKJUMP)
        return atTarget(e) ? 7074 : 7073;
    if (f & (HE_BOX_BIG | HE_BOX_HISTORY))
        return 7075;
    if (f & (HE_BOX_CUTSCENE | HE_BOX_HELP))
        return 0;
    return 125;
}

namespace {

// First run of a box, in state 0: puts it into the bar, fills its form, starts the sounds and sets
// the time limit. If the bar refuses the box the event is freed, so he_RunMessagebox must not use
// it after this call.
void show(HeEvent* e)
{
    const uint8_t f = boxFlags(e);
    // Shown again after a load where there is no bar (a program without the interface):
    // the box keeps its state; dropping it would lose it from every later save.
    if (sv_EventView.turnFlag == 2 && he_BarWindow() < 0)
        return;
    if (he_BarAdd(e, 0, 0, he_BoxForm(f), he_DataWord(e, 0)) != HE_BAR_ADDED || !e->barEntry) {
        he_Free(e);
        return;
    }
    const int32_t form = e->barEntry->form;
    if (form > 0) {
        if (int title = he_BoxTitle(e)) {
            d2_SetForm(form, 1);
            io_Text(title);
        }
        d2_CenterForm(form);
        d2_SetForm(form, 0);
        // The message goes through "%s" so that a percent sign in it is not taken as a format.
        io_Text("%s", {e->text ? e->text : ""});
    }
    // turnFlag 2 marks a box shown again after a load, which must not sound like a new message.
    if (sv_EventView.turnFlag != 2 && snd_EventHooks.playInterface)
        snd_EventHooks.playInterface("NeueMessage_s_01");
    if (f & HE_BOX_SELECT)
        he_BarSelect(he_BarIndexOf(e));
    if ((f & HE_BOX_VOICE) && e->text && snd_EventHooks.playVoiceQueued) {
        // Finds the voice name behind the text's zero. For "ab", zero, "v", zero, textLen is 5 and
        // first is 2, so the name starts at 3. The limit textLen and the test below keep the
        // search inside the attachment if no second string follows.
        const size_t first = strnlen(e->text, size_t(e->textLen));
        if (int(first) + 1 < e->textLen)
            he_SetDataWord(e, 16, int32_t(snd_EventHooks.playVoiceQueued(e->text + first + 1)));
    }
    e->startTime = Jetzt;
    e->runTime = Jetzt;
    // runTime is the time limit that wait() tests for boxes without the cutscene flag; cutscene
    // boxes go by the cutscene's own time. A limit that falls before 6 is moved on by 8 more: a
    // box shown at 20 would end at 4 and so ends at 12, while one shown at 10 ends at 18.
    if (f & HE_BOX_CUTSCENE) {
        gm_AddTime(&e->runTime, 24, 0, 0);
    } else {
        gm_AddTime(&e->runTime, 8, 0, 0);
        if (e->runTime.stunde < 6)
            gm_AddTime(&e->runTime, 8, 0, 0);
    }
    e->state = 1;
}

// Later runs, in state 1. The time limit is checked first, then the player's answer. Several paths
// free the event and must return at once.
void wait(HeEvent* e)
{
    const uint8_t f = boxFlags(e);
    if (f & HE_BOX_CUTSCENE) {
        uint32_t cut = cutOf(e);
        if (!cut) {
            // Only marks the box; the next he_RunMessagebox removes and frees it.
            e->state = -1;
        } else {
            GameTime t{};
            if (cut_EventHooks.time && cut_EventHooks.time(cut, &t) && gm_CompareTime(&Jetzt, &t) > 0) {
                const uint8_t cf = cut_EventHooks.flags ? cut_EventHooks.flags(cut) : 0;
                if (cf & 0x80) {
                    answerCut(e, cut);
                    he_BarRemove(e);
                    he_Free(e);
                    return;
                }
                leaveCut(e);
                e->state = -1;
            }
        }
    } else if (gm_CompareTime(&Jetzt, &e->runTime) > 0) {
        resume(e);
        he_BarRemove(e);
        he_Free(e);
        return;
    }
    // The answer.
    const HeBarEntry* b = e->barEntry;
    // A close request is meant for the selected box alone; the others must leave it standing.
    const bool closeAsked = sv_EventView.closeRequest && selected(e);
    const bool ours = b && b->form > 0 && d2_ClickedForm == b->form;
    if (!ours && !closeAsked)
        return;
    const int32_t button = clickedButton(e);
    if (button == 2) {
        if (f & HE_BOX_CUTSCENE)
            if (uint32_t cut = cutOf(e))
                answerCut(e, cut);
        if (f & HE_BOX_QUICKJUMP) {
            GebaeudeInst* g = gm_GetGebaeude(he_DataWord(e, 1));
            if (!g)
                return;     // the target is gone: the box stays
            char name[HE_CONTACT_NAME];
            std::memcpy(name, e->data + 16, sizeof name);
            // Forces an end within the 48 bytes, whatever the event data holds.
            name[HE_CONTACT_NAME - 1] = 0;
            if (hud_EventHooks.gotoLocation)
                hud_EventHooks.gotoLocation(g, he_DataWord(e, 2), name);
        }
        // The close request is cleared only if it was aimed at this box.
        closeBox(e, closeAsked);
        return;
    }
    if (button == 1 || sv_EventView.closeRequest) {
        // Without button 1 only a close request for this very box may close it. A click elsewhere
        // on its form, while another box is asked to close, ends here.
        if (button != 1 && !closeAsked)
            return;
        cutAnswerOrLeave(e);
        closeBox(e, true);
    }
}

}  // namespace

// The first matching flag wins, so quick jump comes before big, and big before history, cutscene
// and help. Quick jump and big together have a form of their own.
const char* he_BoxForm(int f)
{
    if (f & HE_BOX_QUICKJUMP)
        return (f & HE_BOX_BIG) ? "misc\\EventMessagebox_QJ_BIG" : "misc\\EventMessagebox_QJ";
    if (f & HE_BOX_BIG)
        return "misc\\EventMessagebox_BIG";
    if (f & HE_BOX_HISTORY)
        return "misc\\EventMsgbox_History";
    if (f & HE_BOX_CUTSCENE)
        return "misc\\EventMessagebox_Cutscenes";
    if (f & HE_BOX_HELP)
        return "misc\\EventMessagebox_Help";
    return "misc\\EventMessagebox";
}

// Lets through both human kinds, while he_AllocMessagebox keeps the box only where the person's
// art reads REMOTE_PLAYER.
int he_MessageBox(int32_t personId, int32_t value, const char* text, int flags, int32_t icon, const char* voice)
{
    const Spieler* s = gm_GetSpieler(personId);
    if (!s || (s->art != REMOTE_PLAYER && s->art != RELATIVE_PLAYER))
        return -1;
    HeRequest r;
    boxRequest(&r, personId, value, flags, icon);
    return sendBox("he_MessageBox", &r, text, voice);
}

// Only the person's existence is checked here; he_AllocMessagebox drops the box for other kinds.
// Data layout: building at byte 4, contact at 8, name at 16 to 63. The voice handle follows at 64
// and the flags at 68, so the name field cannot grow without moving them.
int he_MessageBoxQuickjump(int32_t personId, int32_t value, const char* text, int flags, int32_t icon,
                           int32_t building, int32_t contact, const char* contactName, const char* voice)
{
    if (!gm_GetSpieler(personId))
        return -1;
    HeRequest r;
    boxRequest(&r, personId, value, flags | HE_BOX_QUICKJUMP, icon);
    by_PutI32(r.data + 4, building);
    by_PutI32(r.data + 8, contact);
    if (contactName) {
        const size_t n = std::strlen(contactName);
        // 47 characters still fit with the zero byte. A longer name is logged and left out, and
        // the box is sent without it.
        if (n < HE_CONTACT_NAME)
            std::memcpy(r.data + 16, contactName, n + 1);
        else
            err_Message("he_MessageBoxQuickjump(): contactname is too long!");
    }
    return sendBox("he_MessageBoxQuickjump", &r, text, voice);
}

// Word 16 starts at 0 because no voice plays yet, whatever the request carried there. A box for
// nobody, or for a person who is not REMOTE_PLAYER, is freed at once.
void he_AllocMessagebox(HeEvent* e)
{
    e->state = 0;
    he_SetDataWord(e, 16, 0);
    const Spieler* s = e->personIndex != HE_NO_PERSON ? gm_SpielerAt(e->personIndex) : nullptr;
    if (!s || s->art != REMOTE_PLAYER)
        he_Free(e);
}

void he_RunMessagebox(HeEvent* e)
{
    if (!e || e->type != HE_MESSAGEBOX)
        return;
    // Handled before the test for the current player, so a box marked for removal goes away
    // whoever is playing.
    if (e->state == -1 || e->state == -2) {
        stopVoice(e);
        resume(e);
        he_BarRemove(e);
        he_Free(e);
        return;
    }
    // The box waits in its state until its own person is the current player and turnFlag is not 0.
    if (e->personIndex == HE_NO_PERSON || e->personIndex != AktSpieler || sv_EventView.turnFlag == 0)
        return;
    if (e->state == 0)
        show(e);
    else if (e->state == 1)
        wait(e);
}

void he_RegisterMessageBoxType()
{
    he_RegisterType(HE_MESSAGEBOX, he_AllocMessagebox, he_RunMessagebox);
}

// ---- Notices --------------------------------------------------------------------------

const HeNotice* he_Notice(int n)
{
    return n >= 0 && n < HE_NOTICES ? &s_notices[n] : nullptr;
}

HeNotice* he_NoticeSlot(int n)
{
    return n >= 0 && n < HE_NOTICES ? &s_notices[n] : nullptr;
}

// Takes the first free slot; when all 256 are used the notice is dropped without a message. The
// event must not be null, since that pointer marks the slot as used. Text beyond 127 characters is
// cut.
void he_AddNotice(HeEvent* e, int32_t value, const char* text, int32_t secondValue, const GameTime* time)
{
    for (HeNotice& n : s_notices) {
        if (n.event)
            continue;
        std::memset(&n, 0, sizeof n);
        n.event = e;
        n.serial = e ? e->serial : -1;
        // Lasts through one he_AgeNotices; the second call clears it.
        n.countdown = 2;
        n.constant = 1;
        n.value = value;
        n.secondValue = secondValue;
        if (time)
            n.time = *time;
        std::snprintf(n.text, sizeof n.text, "%s", text ? text : "");
        return;
    }
}

void he_AgeNotices()
{
    for (HeNotice& n : s_notices) {
        if (!n.event)
            continue;
        // The test keeps the unsigned countdown from wrapping to 255. A slot already at 0 is
        // cleared in this same pass.
        if (n.countdown > 0)
            --n.countdown;
        if (n.countdown == 0)
            std::memset(&n, 0, sizeof n);
    }
}

void he_ClearNotices()
{
    std::memset(s_notices, 0, sizeof s_notices);
}

// ---- Ap events ------------------------------------------------------------------------

const ApEvent* he_ApEvent(int n)
{
    return n >= 0 && n < HE_AP_EVENTS ? &s_ap[n] : nullptr;
}

ApEvent* he_ApEventSlot(int n)
{
    return n >= 0 && n < HE_AP_EVENTS ? &s_ap[n] : nullptr;
}

// There is no separate used mark: an entry with 0 points, 0 money and an empty text counts as
// free, and the next registration may take its slot.
bool he_ApEventInUse(const ApEvent* a)
{
    return a && (a->actionPoints != 0 || a->money != 0 || a->text[0] != 0);
}

// The returned pointer leads into the table. After two he_AgeApEvents calls the slot is free and
// may be given to another entry, so it must not be kept. Null means the table is full.
ApEvent* he_RegisterApEvent(int32_t personIndex, const char* text, int32_t actionPoints, int32_t money)
{
    for (ApEvent& a : s_ap) {
        if (he_ApEventInUse(&a))
            continue;
        std::memset(&a, 0, sizeof a);
        a.countdown = 2;
        a.personIndex = personIndex;
        a.actionPoints = actionPoints;
        a.money = money;
        std::snprintf(a.text, sizeof a.text, "%s", text ? text : "");
        return &a;
    }
    err_Message("he_RegisterApEvent(): Too many ApEvents...");
    return nullptr;
}

void he_AgeApEvents()
{
    for (ApEvent& a : s_ap) {
        if (!he_ApEventInUse(&a))
            continue;
        a.countdown = uint8_t(a.countdown - 1);
        // A countdown of 2 goes to 1, then to 0 and is cleared. One that is already 0 wraps to
        // 255, and the test above 250 clears it too.
        if (a.countdown == 0 || a.countdown > 250) {
            a.countdown = 0;
            a.actionPoints = 0;
            a.money = 0;
            a.text[0] = 0;
        }
    }
}

int32_t he_SumApEventsByKey(int32_t personIndex)
{
    int32_t sum = 0;
    for (const ApEvent& a : s_ap)
        if (he_ApEventInUse(&a) && a.personIndex == personIndex)
            sum += a.actionPoints;
    return sum;
}

// The same filter as he_SumApEventsByKey, but it adds up the money instead of the action points.
int32_t he_SumApEventsByOwner(int32_t personIndex)
{
    int32_t sum = 0;
    for (const ApEvent& a : s_ap)
        if (he_ApEventInUse(&a) && a.personIndex == personIndex)
            sum += a.money;
    return sum;
}

void he_ClearApEvents()
{
    std::memset(s_ap, 0, sizeof s_ap);
}
