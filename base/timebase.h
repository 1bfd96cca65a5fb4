// Time base: a periodic timer event advances the tick and calls the
// registered procedures, each every n-th tick, on the timer's thread.
#pragma once
#include <atomic>
#include <cstdint>

typedef void (*TbProcFn)();

enum { TB_MAX_PROCS = 32 };

// Counters written by the timer thread, read anywhere without a lock.
extern std::atomic<uint32_t> tb_Tick;       // events counted while not paused
extern std::atomic<uint32_t> tb_RawCount;   // every event handled
extern std::atomic<uint32_t> tb_ThirdTick;  // counted events whose tick was a multiple of 3
// Pause switch, written by the main thread: stops the tick and the procedures.
extern std::atomic<int32_t> tb_Pause;

int tb_Open(uint32_t periodMs, int oneShot);
void tb_Close();
int tb_OpenFunction(TbProcFn proc, int divider);
int tb_CloseFunction(TbProcFn proc);
int tb_PauseFunction(TbProcFn proc, int flag);
int tb_IsFunctionPaused(TbProcFn proc);

// One timer event; the timer calls it, tests may call it by hand.
void tb_TimerProc();
// Period in milliseconds of the time base last opened; 0 before the first tb_Open.
uint32_t tb_Period();
// Milliseconds of the system clock (the timer's).
uint32_t tb_Milliseconds();
// Whether the timer is running (between a successful tb_Open and tb_Close); without
// it the counters move only when tb_TimerProc is called by hand.
int tb_Running();
