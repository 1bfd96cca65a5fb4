#include "base/timebase.h"

#include "base/error.h"
#include "base/random.h"
#include "platform/timer.h"

#include <mutex>

std::atomic<uint32_t> tb_Tick{0};
std::atomic<uint32_t> tb_RawCount{0};
std::atomic<uint32_t> tb_ThirdTick{0};
std::atomic<int32_t> tb_Pause{0};

namespace {

struct TbProc {
    std::atomic<TbProcFn> procedure{nullptr};
    std::atomic<int32_t> divider{1};
    std::atomic<int32_t> paused{0};
};

TbProc g_procs[TB_MAX_PROCS];
std::atomic<int> g_busy{0};

uint32_t g_period = 0;
int g_oneShot = 0;
uint32_t g_resolution = 0;
std::atomic<int> g_timerId{0};
std::atomic<int> g_closing{0};
// Held while an event is set and its id stored: a one-shot event that fires
// before tb_Open has stored its id must still see it and restart.
std::mutex g_armLock;
bool g_periodRaised = false;

void timerEvent(void*) { tb_TimerProc(); }

int findProc(TbProcFn proc) {
    if (!proc) return -1;
    for (int i = 0; i < TB_MAX_PROCS; ++i)
        if (g_procs[i].procedure.load() == proc) return i;
    return -1;
}

}  // namespace

uint32_t tb_Milliseconds() { return tmr_Milliseconds(); }

uint32_t tb_Period() { return g_period; }

int tb_Running() { return g_timerId.load() != 0 ? 1 : 0; }

void tb_TimerProc() {
    if (g_busy.exchange(1)) return;  // an event is still running: this one is lost
    tb_RawCount.fetch_add(1);
    if (!tb_Pause.load()) {
        uint32_t tick = tb_Tick.load();
        for (TbProc& p : g_procs) {
            TbProcFn fn = p.procedure.load(std::memory_order_acquire);
            if (!fn || p.paused.load()) continue;
            int32_t div = p.divider.load();
            if (div < 1) div = 1;
            if (tick % uint32_t(div) == 0) fn();
        }
        if (tick % 3 == 0) tb_ThirdTick.fetch_add(1);
        tb_Tick.store(tick + 1);
    }
    // Cleared before the re-arm: a short period can fire the next event inside the
    // re-arm itself, and it must not find this one still running and be lost for good.
    g_busy.store(0);
    if (g_oneShot && !g_closing.load()) {
        std::lock_guard<std::mutex> lk(g_armLock);
        if (g_timerId.load() && !g_closing.load())
            g_timerId.store(tmr_SetEvent(g_period, g_resolution, timerEvent, nullptr, 1));
    }
}

int tb_Open(uint32_t periodMs, int oneShot) {
    if (g_timerId.load()) tb_Close();
    TmrCaps caps;
    tmr_GetCaps(&caps);
    g_resolution = caps.minPeriod + 5;
    tmr_BeginPeriod(g_resolution);
    g_periodRaised = true;
    if (periodMs < caps.minPeriod) return 0;
    g_period = periodMs;
    g_oneShot = oneShot ? 1 : 0;
    g_closing.store(0);
    {
        std::lock_guard<std::mutex> lk(g_armLock);
        int id = tmr_SetEvent(periodMs, g_resolution, timerEvent, nullptr, g_oneShot);
        if (!id) return 0;
        g_timerId.store(id);
    }
    rnd_Seed(tmr_Milliseconds());
    return 1;
}

void tb_Close() {
    g_closing.store(1);
    // A one-shot event may restart itself while it is being killed: repeat
    // until no event is left (the kill waits for a running event to end).
    int id;
    while ((id = g_timerId.exchange(0)) != 0) tmr_KillEvent(id);
    if (g_periodRaised) {
        tmr_EndPeriod(g_resolution);
        g_periodRaised = false;
    }
}

int tb_OpenFunction(TbProcFn proc, int divider) {
    if (!proc) return 0;
    for (TbProc& p : g_procs) {
        if (p.procedure.load() != nullptr) continue;
        p.divider.store(divider < 1 ? 1 : divider);
        p.paused.store(0);
        p.procedure.store(proc, std::memory_order_release);
        return 1;
    }
    err_Message("tb_OpenFunction: Too many TimeBaseProcs!");
    return 0;
}

int tb_CloseFunction(TbProcFn proc) {
    int i = findProc(proc);
    if (i < 0) return 0;
    g_procs[i].procedure.store(nullptr);
    return 1;
}

int tb_PauseFunction(TbProcFn proc, int flag) {
    int i = findProc(proc);
    if (i < 0) return 0;
    g_procs[i].paused.store(flag);
    return 1;
}

int tb_IsFunctionPaused(TbProcFn proc) {
    int i = findProc(proc);
    if (i < 0) return 0;
    return g_procs[i].paused.load() ? 1 : 0;
}
