/*
 * Runs a cutscene's decision round over 16 records. cut_GatherDecisions resets the records from
 * the request, then lets the type's local or remote callback answer for the participants. Offline
 * the callback writes straight into the record; in a network game it fills a copy that is sent as
 * a command, and hReceived marks the record decided on arrival, which the waiting loops notice
 * through cut_AllDecided. cut_BeatTick keeps the countdown beat on the timer thread.
 * cut_InstallDecisions must have run before received decisions can reach the records.
 */
#include "cutscenes/cut_decisions.h"

#include <cstdio>
#include <cstring>

#include "base/timebase.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/cut_random.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

CutDecision cut_Decisions[CUT_DECISIONS];
int cut_DecisionIndex = 0;
int32_t cut_DecisionPerson = -1;
int32_t cut_DecisionRound = 0;
int32_t cut_DecisionTimeout = 10;
std::atomic<int32_t> cut_Beat{0};
std::atomic<int32_t> cut_Deadline{0};
std::atomic<int32_t> cut_DeadlinePassed{0};

namespace {

enum { SYS_SYNC = 14, SYS_CUT_SYNC = 17, FRAMES_PER_WAIT = 1 << 20 };

int count(const Cut* c)
{
    return c ? (int(c->anzahl) < int(CUT_DECISIONS) ? int(c->anzahl) : int(CUT_DECISIONS)) : 0;
}

bool isHuman(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

// Gives -1 without a current player. Vacant participant slots hold -1 too, so callers must test
// for it before matching a slot.
int32_t currentPlayer()
{
    const Spieler* s = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    return s ? s->id : -1;
}

// One frame of a decision wait: the network and command step. False once the
// connection is lost, so no wait outlives it.
bool frame()
{
    return cm_WaitStep() != 0;
}

// Sends the decision and runs network steps until it has been executed here.
bool send(const Cut* c, int32_t person, CutDecision* copy)
{
    // The flags go into the copy before it is attached, because the attached bytes are what
    // travels. False means nothing was sent, the wait failed or the connection is gone, and the
    // round then stops waiting.
    copy->decided = 1;
    copy->ready = 0;
    if (!cm_AttachData(int(sizeof *copy), copy))
        return false;
    const int slot = cm_RequestSendCutInfo(person, c->id);
    if (slot < 0)
        return false;
    return cm_WaitSlot(slot, FRAMES_PER_WAIT) != 0 && !cm_IsConnectionLost();
}

// Every machine in the cutscene meets here before the first decision is made.
void syncWait()
{
    uint8_t label[124] = {};
    // The 19 characters are copied without their terminator; the zeroed buffer supplies it.
    std::memcpy(label, "cut_GatherDecisions", 19);
    const int slot = cm_RequestSysMessage(SYS_SYNC, label);
    while (slot >= 0 && cm_GetCmdState(slot) == CM_PENDING && frame()) {
    }
}

void deadline()
{
    // The deadline moves before the flag is cleared. In the other order a beat in between would
    // compare with the old deadline and could raise the flag again.
    cut_Deadline.store(cut_Beat.load() + cut_DecisionTimeout);
    cut_DeadlinePassed.store(0);
}

void printOne(const Cut* c, CutDecision& d)
{
    // Marked before the form is checked, so a decision without a usable form is dropped once and
    // not retried on every pass.
    d.printed = 1;
    if (!c || c->form <= 0 || !d2_Form(c->form) || !d2_SetForm(c->form, 0))
        return;
    // The sender's text is data: its '%' prints as a percent sign and no '$' or '{'
    // starts a code.
    char out[2 * CUT_DECISION_TEXT + 4];
    int n = 0;
    for (int i = 0; i < CUT_DECISION_TEXT && d.text[i]; ++i) {
        const char ch = d.text[i];
        if (ch == '%') {
            out[n++] = '%';
            out[n++] = '%';
        } else {
            out[n++] = ch == '$' || ch == '{' ? ' ' : ch;
        }
    }
    // Copies the terminator as well. At worst 128 percent signs double to 256 bytes, and these 3
    // make 259 of the 260 in the buffer.
    std::memcpy(out + n, "$A", 3);
    io_Text(out);
}

}  // namespace

void cut_ResetDecisions(const Cut* cut)
{
    for (int i = 0; i < CUT_DECISIONS; ++i) {
        CutDecision& d = cut_Decisions[i];
        std::memset(&d, 0, sizeof d);
        d.inUse = 1;
        // Starts as printed, so cut_PrintDecisions stays quiet until hReceived clears the mark.
        d.printed = 1;
        d.person = cut ? cut->teilnehmer[i] : -1;
    }
    if (cut && cut->typ == 3)
        for (int i = 0; i < count(cut); ++i)
            if (cut_Decisions[i].person != -1)
                for (int k = 0; k < 16; ++k) {
                    // Sixteen entries of 44 bytes take 704 of the 712 data bytes. Each starts with
                    // -1, since the zeros left by memset would read as entry value 0 and not as
                    // none.
                    uint8_t* order = cut_Decisions[i].daten + 44 * k;
                    const int32_t none = -1, zero = 0;
                    std::memcpy(order, &none, 4);
                    std::memcpy(order + 4, &zero, 4);
                }
}

bool cut_AllDecided(const Cut* cut)
{
    for (int i = 0; i < count(cut); ++i) {
        const CutDecision& d = cut_Decisions[i];
        // A vacant record counts as done, so a participant removed during the wait does not hold
        // up the round.
        if (d.inUse && !d.decided && d.person != -1)
            return false;
    }
    return true;
}

void cut_PrintDecisions(const Cut* cut)
{
    for (int i = 0; i < count(cut); ++i)
        if (cut_Decisions[i].decided && !cut_Decisions[i].printed)
            printOne(cut, cut_Decisions[i]);
}

int cut_PrevParticipant(const Cut* cut, int slot)
{
    if (!cut)
        return 0;
    // Skips vacant slots downwards: from slot 5, with 4 and 3 at -1, it returns 2. Slot 0 is the
    // fallback.
    for (int i = (slot < int(CUT_DECISIONS) ? slot : int(CUT_DECISIONS)) - 1; i >= 1; --i)
        if (cut->teilnehmer[i] != -1)
            return i;
    return 0;
}

CutDecision* cut_FindParticipant(int32_t person)
{
    for (CutDecision& d : cut_Decisions)
        if (d.person == person)
            return &d;
    return nullptr;
}

void cut_BeatTick()
{
    // Load and store are separate steps, so only one thread may call this. With beat 100 and
    // timeout 10 the deadline is 110, and the flag rises on the tick that reads 111.
    const int32_t beat = cut_Beat.load();
    cut_DeadlinePassed.store(cut_Deadline.load() < beat ? 1 : 0);
    cut_Beat.store(beat + 1);
}

int cut_Countdown(uint32_t slider, uint32_t duration, bool start)
{
    // One start and duration serve all callers, so only one countdown can run at a time. Duration
    // 0 becomes 1 to keep the division valid.
    static uint32_t s_start = 0, s_duration = 1;
    const int32_t object = int32_t(slider);
    if (start) {
        s_start = tb_Tick.load();
        s_duration = duration ? duration : 1;
        d2_EnableObject(object, 0);
        d2_SetObjectValue(object, 0, 100, 100, 0);
        return 100;
    }
    const double elapsed = double(tb_Tick.load() - s_start);
    // With duration 200, 50 elapsed ticks give 75. The fraction is cut off, so 199 ticks already
    // give 0, and later ticks go negative and are clamped.
    int value = int((1.0 - elapsed / double(s_duration)) * 100.0);
    if (value < 0)
        value = 0;
    d2_SetObjectValue(object, 0, 100, value, 0);
    return value;
}

void cut_GatherDecisions(Cut* cut, void* question)
{
    if (!cut || cut->typ >= CUT_TYPES)
        return;
    const CutTyp& typ = cut_Typ[cut->typ];
    // Callbacks may draw random numbers, and in a network game each machine runs different ones.
    // The seed is kept here and put back at the end, so the round leaves the sequence where it
    // was.
    const uint32_t seed = cut_getrandseed();
    cut_ResetDecisions(cut);
    const int32_t me = currentPlayer();
    const bool net = cm_IsNetworkGame();
    if (net && cut->master == me && !cut_Silent) {
        uint8_t block[124] = {};
        std::memcpy(block, &cut->id, 4);
        std::snprintf(reinterpret_cast<char*>(block + 4), sizeof block - 4, "cut_type:%i", int(cut->typ));
        cm_RequestSysMessage(SYS_CUT_SYNC, block);
    }
    if (net && !cut_Silent)
        syncWait();
    const int n = count(cut);

    if (!net) {
        for (int i = 0; i < n; ++i) {
            cut_DecisionIndex = i;
            if (cut->teilnehmer[i] == -1)
                continue;
            const Spieler* s = gm_GetSpieler(cut->teilnehmer[i]);
            if (!s) {
                cut->teilnehmer[i] = -1;
                continue;
            }
            cut_DecisionPerson = s->id;
            // Offline only REMOTE_PLAYER gets a deadline and the local callback; every other kind,
            // RELATIVE_PLAYER included, goes to the remote one.
            if (s->art == REMOTE_PLAYER) {
                deadline();
                if (typ.local)
                    typ.local(&cut_Decisions[i], question);
            } else if (typ.remote) {
                typ.remote(&cut_Decisions[i], question);
            }
            // Called directly, because the reset left the record marked as printed and
            // cut_PrintDecisions would skip it.
            printOne(cut, cut_Decisions[i]);
        }
    } else {
        const bool master = cut->master == me && me != -1;
        int mine = -1;
        for (int i = 0; i < n; ++i)
            if (cut->teilnehmer[i] == me && me != -1) {
                mine = i;
                break;
            }
        auto computer = [&](int i) {
            const Spieler* s = cut->teilnehmer[i] != -1 ? gm_GetSpieler(cut->teilnehmer[i]) : nullptr;
            return s && !isHuman(s);
        };
        // The callback answers into a copy, so this machine's record changes through the command,
        // as on the others.
        auto decideRemote = [&](int i) {
            cut_DecisionIndex = i;
            cut_DecisionPerson = cut->teilnehmer[i];
            CutDecision copy = cut_Decisions[i];
            if (typ.remote)
                typ.remote(&copy, question);
            return send(cut, cut->teilnehmer[i], &copy);
        };
        auto decideLocal = [&](int i) {
            cut_DecisionIndex = i;
            cut_DecisionPerson = me;
            CutDecision copy = cut_Decisions[i];
            deadline();
            if (typ.local)
                typ.local(&copy, question);
            return send(cut, me, &copy);
        };
        bool live = true;
        // Parallel types wait for no predecessor: the master answers for the computer players,
        // each machine then for its own player, and the last loop waits for the rest.
        if (typ.parallel) {
            if (master)
                for (int i = 0; i < n && live; ++i)
                    if (computer(i) && !cut_Decisions[i].decided) {
                        live = decideRemote(i);
                        cut_PrintDecisions(cut);
                        live = live && frame();
                    }
            if (live && mine >= 0 && !cut_Decisions[mine].decided)
                live = decideLocal(mine);
            while (live && !cut_AllDecided(cut)) {
                cut_PrintDecisions(cut);
                live = frame();
            }
        } else {
            const int prev = mine >= 0 ? cut_PrevParticipant(cut, mine) : 0;
            while (live && !cut_AllDecided(cut)) {
                cut_PrintDecisions(cut);
                if (!(live = frame()))
                    break;
                // In turn order a slot answers once the previous occupied slot has decided. With
                // slots 0, 1 and 2 taken, slot 2 waits for 1, which waits for 0.
                if (mine >= 0 && !cut_Decisions[mine].decided && (mine == 0 || cut_Decisions[prev].decided)) {
                    cut_PrintDecisions(cut);
                    live = decideLocal(mine) && frame();
                    cut_PrintDecisions(cut);
                }
                if (live && master)
                    for (int i = 0; i < n; ++i)
                        if (computer(i) && !cut_Decisions[i].decided &&
                            (i == 0 || cut_Decisions[cut_PrevParticipant(cut, i)].decided)) {
                            live = decideRemote(i);
                            // One computer player per pass, so the loop prints the result and runs
                            // a frame before the next one's turn.
                            break;
                        }
            }
            cut_PrintDecisions(cut);
            if (live)
                frame();
        }
    }
    ++cut_DecisionRound;
    cut_randseed(seed);
}

// ---- Hooks ------------------------------------------------------------------------

#include "cutscenes/cut_roundend_hooks.h"
#include "world/hooks/cut_command_hooks.h"

namespace {

uint8_t* hDecision(int32_t person)
{
    // Vacant records hold -1, so looking up -1 would return one of them as a match.
    CutDecision* d = person != -1 ? cut_FindParticipant(person) : nullptr;
    return reinterpret_cast<uint8_t*>(d);
}

// A received decision: decided, printed once, its text ending inside its room.
void hReceived(uint8_t* record)
{
    CutDecision* d = reinterpret_cast<CutDecision*>(record);
    d->decided = 1;
    d->ready = 0;
    // The sender's copy still carries the printed mark from its own reset; clearing it lets the
    // text appear here.
    d->printed = 0;
    d->text[CUT_DECISION_TEXT - 1] = 0;
}

void resetNone()
{
    // A null request leaves every record vacant, with person -1.
    cut_ResetDecisions(nullptr);
}

}  // namespace

void cut_InstallDecisions()
{
    cut_CommandHooks.decision = hDecision;
    cut_CommandHooks.clearSent = hReceived;
    cut_RoundEndHooks.resetDecisions = resetNone;
}
