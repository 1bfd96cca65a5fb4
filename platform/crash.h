// Fatal-signal handler: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT run a
// report procedure on an alternate stack, then the process dies by the signal.
#pragma once
#include <cstddef>
#include <cstdint>

struct CrashInfo {
    int signal;
    int code;               // si_code
    uintptr_t faultAddr;    // si_addr
    int isWrite;            // access faults: 1 write, 0 read
    int stackOverflow;      // the fault lies next to the stack pointer
    uintptr_t pc;           // faulting instruction
    uintptr_t sp;
    const uintptr_t* frames;    // pc first, then the return addresses found by the unwinder
    int frameCount;
    char name[64];          // the exception's name line, empty when it has none
};

typedef void (*CrashProc)(const CrashInfo* info);

// Installs the handler (once per process; a later call only replaces the procedure).
void crash_Install(CrashProc proc);
// Puts the default dispositions back.
void crash_Restore();
// Load address of the program itself: symbol addresses are relative to it.
uintptr_t crash_ModuleBase();

// Helpers that are safe inside the handler.
int crash_OpenLog(const char* path);            // open or create for writing; -1 on failure
long crash_FileSize(int fd);
void crash_Seek(int fd, long pos);
void crash_Write(int fd, const void* data, size_t n);
void crash_WriteText(int fd, const char* text);
void crash_Close(int fd);
// Maps a whole file privately (changes stay in memory); null when it cannot.
void* crash_MapFile(const char* path, size_t* size);
void crash_Unmap(void* p, size_t size);
// Local date and time "Tuesday, 15 December 2026 07:03:12".
void crash_DateLine(char* out, size_t size);
