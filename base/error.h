// Error handler and log channels: warnings, errors and module lines go, as the
// flag word says, to per-topic log files in the program's folder, message
// boxes, the debugger output (stderr) and a console (stdout).
#pragma once

// Flag word of err_Open.
enum : unsigned {
    ERR_FILES = 1,          // write the channels' log files
    ERR_BOXES = 2,          // show message boxes
    ERR_DEBUGGER = 4,       // debugger output (stderr)
    ERR_CONSOLE = 8,        // console (stdout)
    ERR_UNMATCHED = 16,     // crash report also lists frames off the call chain
    ERR_TIMESTAMP = 32,     // err_LogLine carries a time stamp
    ERR_NO_CRASH = 64,      // leave the fatal signals to the host (a loaded library)
};

// Channels: one bit each, one file each.
enum : unsigned {
    ERR_CH_ERROR = 1,       // _error.log
    ERR_CH_AI = 2,          // _ai.log
    ERR_CH_SIM = 4,         // _sim.log
    ERR_CH_DBG = 8,         // _dbg.log
    ERR_CH_SCRIPT = 16,     // _script.log
    ERR_CH_CUTSCENE = 32,   // _cutscene.log
    ERR_CH_MEISTER = 64,    // _meister.log
    ERR_CH_D3 = 128,        // _d3.log
    ERR_CH_STATS = 256,     // _stats.log
    ERR_CH_MSX = 512,       // _msx.log
    ERR_CH_TRACKER = 1024,  // ___tracker.log
    ERR_CH_MEISTER2 = 2048, // _meister2.log
};

enum { ERR_CHANNELS = 12 };

// Exit callback: called on a confirmed fatal error, just before exit code 15.
typedef void (*ErrExitProc)();
// Crash callback: gets the crash log's open file descriptor, or -1 when no
// report could be written. Runs inside the fatal-signal handler.
typedef void (*ErrCrashProc)(int crashLogFd);

void err_Open(ErrExitProc exitProc, ErrCrashProc crashProc, void* window, unsigned flags);
void err_Close();
void err_Fatal(const char* file, unsigned long line, const char* text);
void err_Error(const char* file, unsigned long line, const char* text);
// A fatal error that ends the program whatever the flags: the line goes to the
// error channel's file and to stderr, then the exit callback runs and the
// process ends with code 15.
[[noreturn]] void err_FatalExit(const char* file, unsigned long line, const char* text);
int err_Message(const char* text);
void err_LogLine(const char* file, unsigned long line, const char* text, unsigned channel);
void err_LogText(const char* text);
void err_Write(const char* text, unsigned flags, unsigned channel);

// Another set of channel files and crash log name (the server's build uses
// its own); names[i] belongs to channel bit 1 << i, null entries fall back to
// channel 1's file. Call before err_Open. Null restores the defaults.
void err_SetChannelFiles(const char* const* names, int count, const char* crashLog);

// Errors, fatal errors and messages reported since the program started, whether the
// handler was open or not (a bench fails on any); log lines are not counted.
unsigned long err_ErrorCount();

// The flag word in force (0 while closed).
unsigned err_Flags();
