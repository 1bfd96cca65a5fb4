/*
 * Runs timer procedures on one thread per event, with at most 16 events held in a shared table.
 * tmr_SetEvent claims a slot and starts its thread, runTimer sleeps on the slot's condition
 * variable until the deadline or a stop request, and tmr_KillEvent sets that request and joins. A
 * thread that ended by itself stays joinable until a later tmr_SetEvent reaps it. Where both locks
 * are held, the table mutex is taken before the slot mutex.
 */
#include "platform/timer.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxTimers = 16;

// kKilling reserves a slot while tmr_KillEvent joins its thread: runTimer then leaves the state
// alone and tmr_SetEvent neither joins nor reuses the slot, so the thread is joined once.
enum SlotState { kFree, kRunning, kKilling, kDone };

struct Slot {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    SlotState state = kFree;
    int id = 0;
};

struct Table {
    std::mutex mutex;
    Slot slots[kMaxTimers];
    int nextId = 1;
    ~Table() {
        for (Slot& s : slots) {
            {
                std::lock_guard<std::mutex> lk(s.mutex);
                s.stop = true;
            }
            s.wake.notify_all();
            if (s.thread.joinable()) s.thread.join();
        }
    }
};

Table& table() {
    static Table t;
    return t;
}

std::atomic<int> g_periodRequests{0};

void runTimer(Slot* slot, uint32_t periodMs, TmrProc proc, void* user, bool oneShot) {
    using clock = std::chrono::steady_clock;
    auto period = std::chrono::milliseconds(periodMs);
    auto deadline = clock::now() + period;
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(slot->mutex);
            while (!slot->stop && clock::now() < deadline) slot->wake.wait_until(lk, deadline);
            if (slot->stop) break;
        }
        // Called without the slot lock, because the procedure may kill its own event and
        // tmr_KillEvent locks the same mutex.
        proc(user);
        if (oneShot) break;
        deadline += period;
        // After a long stall skip the missed events instead of firing a burst.
        auto now = clock::now();
        // With a 10 ms period and the next deadline at 110, waking at 151 is 41 ms late, more than
        // 40, so the deadline moves to 161. At 150 the late calls are still made up.
        if (now - deadline > period * 4) deadline = now + period;
    }
    std::lock_guard<std::mutex> lk(slot->mutex);
    if (slot->state == kRunning) slot->state = kDone;
}

}  // namespace

void tmr_GetCaps(TmrCaps* caps) {
    if (!caps) return;
    caps->minPeriod = 1;
    caps->maxPeriod = 1000000;
}

int tmr_BeginPeriod(uint32_t ms) {
    if (ms == 0) return 0;
    g_periodRequests.fetch_add(1);
    return 1;
}

int tmr_EndPeriod(uint32_t ms) {
    if (ms == 0) return 0;
    g_periodRequests.fetch_sub(1);
    return 1;
}

int tmr_SetEvent(uint32_t periodMs, uint32_t resolutionMs, TmrProc proc, void* user, int oneShot) {
    (void)resolutionMs;
    if (!proc || periodMs == 0) return 0;
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.mutex);
    Slot* free = nullptr;
    for (Slot& s : t.slots) {
        std::unique_lock<std::mutex> sl(s.mutex);
        if (s.state == kDone && s.thread.joinable() &&
            s.thread.get_id() != std::this_thread::get_id()) {
            sl.unlock();
            s.thread.join();
            sl.lock();
            s.state = kFree;
        }
        if (s.state == kFree && !s.thread.joinable() && !free) free = &s;
    }
    if (!free) return 0;
    free->stop = false;
    free->state = kRunning;
    free->id = t.nextId++;
    if (t.nextId <= 0) t.nextId = 1;
    free->thread = std::thread(runTimer, free, periodMs, proc, user, oneShot != 0);
    return free->id;
}

int tmr_KillEvent(int id) {
    if (id <= 0) return 0;
    Table& t = table();
    Slot* found = nullptr;
    {
        std::lock_guard<std::mutex> lk(t.mutex);
        for (Slot& s : t.slots) {
            std::lock_guard<std::mutex> sl(s.mutex);
            if ((s.state == kRunning || s.state == kDone) && s.id == id) {
                found = &s;
                s.stop = true;
                s.id = 0;
                // When the procedure kills its own event the state stays kRunning, so that
                // runTimer sets kDone on its way out and a later tmr_SetEvent can join the thread,
                // which cannot join itself.
                if (s.thread.get_id() != std::this_thread::get_id()) s.state = kKilling;
                break;
            }
        }
    }
    if (!found) return 0;
    found->wake.notify_all();
    if (found->thread.get_id() == std::this_thread::get_id()) return 1;  // ends after this call
    // Joined without the table lock: the procedure may start a new event.
    if (found->thread.joinable()) found->thread.join();
    std::lock_guard<std::mutex> sl(found->mutex);
    found->state = kFree;
    return 1;
}

uint32_t tmr_Milliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}
