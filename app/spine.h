// The frame step and its loop stack, the session's shared state, the window
// message pump, the command step without a frame and the single-player clock.
#pragma once
#include <cstdint>

struct GameTime;

enum { MASTER_STACK = 128, MASTER_MAX_DEPTH = 127 };

// Bits of the frame step's flag word.
enum : uint32_t {
    MF_SIMULATION = 0x1, MF_GUI_INPUT = 0x4, MF_ROOM_ARROWS = 0x8, MF_OBJECTS = 0x10,
    MF_MOUSE = 0x20, MF_RENDER = 0x40, MF_GUI_DRAW = 0x80, MF_SCENE = 0x100, MF_SCRIPTS = 0x200,
    MF_TOOLTIP = 0x400, MF_LABELS = 0x1000, MF_KEYS = 0x2000, MF_WEATHER = 0x4000,
    MF_COMBAT = 0x8000, MF_NO_SIDE_EFFECTS = 0x10000, MF_COMMANDS = 0x20000, MF_DAYLIGHT = 0x40000,
    MF_COMBAT_ARROWS = 0x80000, MF_NO_SCENE = 0x100000, MF_NO_REQUESTS = 0x200000,
};

// A loop's identity: the address of its loop function.
typedef const void* MasterLoopId;
template <class F>
inline MasterLoopId master_Loop(F* function)
{
    return reinterpret_cast<MasterLoopId>(function);
}

struct MasterState {
    MasterLoopId loopStack[MASTER_STACK];   // entry 0 unused; above depth null
    int32_t depth;
    int32_t unwindCount;
    int32_t baseDepth;
    uint32_t flagWord;
    int32_t skipFrames;
    uint32_t nextCommandTick;
    uint32_t frameCount;
};

// The session's shared state (the single-player clock is kept apart, under its lock).
struct SpineState {
    uint8_t modeByte;               // 0x04 network game, 0x80 tutorial
    uint8_t workByte;               // 0x08 global work, 0x10 none
    uint8_t turnActive;
    int32_t roundOver;
    int32_t sessionStop;
    int32_t sessionRepeat;
    int32_t roundEndRequested;
    int32_t roundNumber;
    int32_t difficulty;
    int32_t turnCount;              // local humans whose turn came this round
    int32_t dayReportMark;          // the day end left the screen covered
};

enum : uint8_t { MODE_NETWORK = 0x04, MODE_TUTORIAL = 0x80 };

extern MasterState main_Master;
extern SpineState main_Spine;
// The 3D switch: the frame renders while it is on and the engine runs.
extern int32_t main_Render3D;

// Runs one frame for the loop (null: a wait that is no loop). 1 goes on, 0 leaves.
int MASTER(MasterLoopId loop, uint32_t flags);
template <class F>
inline int MASTER(F* loop, uint32_t flags)
{
    return MASTER(master_Loop(loop), flags);
}
// Unwinds every loop above the loop; its stack index, or -1 when absent.
int main_FindLoop(MasterLoopId loop);
template <class F>
inline int main_FindLoop(F* loop)
{
    return main_FindLoop(master_Loop(loop));
}
// One command step without a frame.
void main_NetStep();
// Dispatches every waiting window message; 1.
int main_PumpMessages();
// Empties the loop stack and the frame counters and clears the quit flag
// (session start, tests).
void main_ResetFrameState();

// Called with each step of a frame that does its work (tests and tools); the
// detail names what it did where a step has several outcomes.
typedef void (*MasterStepHook)(int step, const char* detail);
extern MasterStepHook main_StepHook;

// The single-player clock: a time-base procedure (divider 71) on the timer thread.
void main_ClockTick();
// The clock record, copied whole under its lock.
void main_GetLocalClock(GameTime* out);
void main_SetLocalClock(const GameTime* time);
// Hands the hour of the current game time, the speed setting and the
// tutorial bit to the clock (main thread; every frame does it).
void main_PublishClockInputs();

// Fills the spine's entries of the command layer's hook table (and the world set-up's).
void main_InstallCommandHooks();
// Fills the world set-up's hook table: loading progress, synchronisation, message pump.
void main_InstallSetupHooks();
// Fills the text output's hook table (the frame step of the message boxes).
void main_InstallHudHooks();

// The text of a text identifier, "" when none is loaded.
const char* main_Text(int id);

// Called at the end of every frame (input scripts, tests); null: none.
typedef void (*MasterFrameHook)();
extern MasterFrameHook main_FrameHook;
