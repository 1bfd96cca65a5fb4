// Network waits over system message 14 and the frame step.
#include "app/spine_waits.h"

#include <cstring>

#include "app/spine.h"
#include "app/spine_round.h"
#include "app/spine_session.h"
#include "base/timebase.h"
#include "cutscenes/cut_frame.h"
#include "units/d2.v1/d2_forms.h"
#include "hud/hud_box.h"
#include "platform/window.h"
#include "town/sv_frame.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/save/ls_hooks.h"

namespace {

// Holds the program until a command has been carried out, in two styles. The sync functions send
// system message 14 and run whole frames through MASTER, so the program stays alive on screen,
// while main_WaitSlot() and main_WaitBatch() only step the network. Each of these loops also ends
// when the connection is lost.
enum { SYS_SYNC = 14, TEXT_WAITING = 122, LABEL_BYTES = 124 };
constexpr uint32_t kBoxDelayMs = 1500;
constexpr uint32_t kWaitBits = MF_NO_SCENE | MF_NO_REQUESTS;
constexpr uint32_t kCutWaitBits = MF_NO_SIDE_EFFECTS | MF_NO_REQUESTS;

SyncClock s_clock = nullptr;
int s_boxShown = 0;     // the waiting box of the running wait shows

uint32_t now()
{
    // An injected clock replaces the time base here, so the box delay can be driven without real
    // time passing.
    return s_clock ? s_clock() : tb_Milliseconds();
}

// The request with its label zero-filled behind it; the slot or -1.
int request(const char* label)
{
    uint8_t data[LABEL_BYTES] = {};
    // Copies at most 123 characters, so the zeroed buffer keeps its terminator even for a longer
    // label.
    if (label)
        std::strncpy(reinterpret_cast<char*>(data), label, LABEL_BYTES - 1);
    return cm_RequestSysMessage(SYS_SYNC, data);
}

}  // namespace

void main_SetSyncClock(SyncClock clock)
{
    s_clock = clock;
}

void sv_NetworkSync(uint32_t flags)
{
    const uint32_t start = now();
    const int slot = request("sv_NetworkSync");
    main_Master.flagWord = flags;
    const int box = hud_WaitBox(TEXT_WAITING, 0);
    // The box is created hidden, so a short wait does not make it flash up.
    d2_ShowForm(box, 0);
    s_boxShown = 0;
    while (cm_GetCmdState(slot) == CM_PENDING && !cm_IsConnectionLost()) {
        // The unsigned difference stays right when the millisecond counter wraps past zero during
        // the wait.
        if (now() - start > kBoxDelayMs) {
            d2_ShowForm(box, 1);
            s_boxShown = 1;
        }
        MASTER(nullptr, flags | kWaitBits);
    }
    d2_CloseForm(box);
    s_boxShown = 0;
}

int main_SyncBoxShown()
{
    return s_boxShown;
}

void main_SyncWaitFlags(uint32_t flags, const char* label)
{
    const int slot = request(label);
    // A lost connection never answers: the wait ends with it.
    while (cm_GetCmdState(slot) == CM_PENDING && !cm_IsConnectionLost()) {
        sv_SetStatusText(label);
        MASTER(nullptr, flags | kWaitBits);
    }
    sv_SetStatusText("");
}

void main_SyncWait(const char* label)
{
    const int slot = request(label);
    while (cm_GetCmdState(slot) == CM_PENDING && !cm_IsConnectionLost()) {
        sv_SetStatusText(label);
        MASTER(nullptr, cut_WaitFlags | kCutWaitBits);
    }
}

void main_WaitSlot(int slot)
{
    if (slot < 0)
        return;
    while (cm_GetCmdState(slot) == CM_PENDING && !cm_IsConnectionLost())
        main_NetStep();
}

void main_WaitBatch()
{
    while (cm_BatchDone() == 0 && !cm_IsConnectionLost())
        main_NetStep();
}

void main_InstallSleepHooks()
{
    // Negative pauses become 0; cast directly, -1 would turn into 4294967295 ms, about 49 days.
    main_RoundHooks.sleep = [](int ms) { pl_Sleep(ms > 0 ? uint32_t(ms) : 0u); };
    main_SessionHooks.sleepMs = pl_Sleep;
    ls_Hooks.sleepMs = [](int ms) { pl_Sleep(ms > 0 ? uint32_t(ms) : 0u); };
}
