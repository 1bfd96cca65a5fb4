// Fatal-signal handler with an alternate stack and an unwinder back trace.
#include "platform/crash.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Turns a fatal signal into a CrashInfo record and hands it to one installed callback, then lets
// the process die of that same signal. crash_Install prepares everything the handler needs
// beforehand: the load address, the unwinder, the alternate stack and the signal actions. On a
// signal, onSignal restores the default actions, reads the machine context, names the fault,
// filters the back trace and calls the callback. The state is file-wide and static, so the handler
// itself allocates nothing for its frames. The remaining functions are thin wrappers over system
// calls for writing a log, mapping a file and formatting the time.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 256;

CrashProc g_proc = nullptr;
bool g_installed = false;
uintptr_t g_base = 0;
// Overflowing the normal stack leaves no room there for a handler, so it runs on this one.
alignas(16) unsigned char g_altStack[256 * 1024];
uintptr_t g_raw[kMaxFrames];
uintptr_t g_frames[kMaxFrames];

struct Walk {
    int n;
};

// Called by the unwinder once per frame, innermost first. _URC_NO_REASON asks for the next frame;
// a full g_raw or a zero address ends the walk.
_Unwind_Reason_Code collect(struct _Unwind_Context* ctx, void* arg)
{
    Walk* w = static_cast<Walk*>(arg);
    if (w->n >= kMaxFrames)
        return _URC_END_OF_STACK;
    int before = 0;
    uintptr_t ip = _Unwind_GetIPInfo(ctx, &before);
    if (!ip)
        return _URC_END_OF_STACK;
    g_raw[w->n++] = ip;
    return _URC_NO_REASON;
}

int findBase(struct dl_phdr_info* info, size_t, void* data)
{
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1; // the first object is the program itself
}

// The report's name line, in the names the game's crash logs use.
void nameOf(CrashInfo* ci)
{
    const char* n = nullptr;
    ci->name[0] = 0;
    // Signals the program raises itself (abort, kill) carry no name.
    if (ci->code == SI_USER || ci->code == SI_TKILL || ci->code == SI_QUEUE)
        return;
    switch (ci->signal) {
    case SIGSEGV:
        if (ci->stackOverflow) {
            n = "STACK_OVERFLOW";
        } else {
            // Eight digits is a minimum width: a write to address 0 gives "ACCESS_VIOLATION WRITE
            // 0x00000000", and longer addresses print in full.
            std::snprintf(ci->name, sizeof ci->name, "ACCESS_VIOLATION %s0x%08llX", ci->isWrite ? "WRITE " : "READ ",
                          static_cast<unsigned long long>(ci->faultAddr));
            return;
        }
        break;
    case SIGBUS:
        n = "IN_PAGE_ERROR";
        break;
    case SIGILL:
        n = (ci->code == ILL_PRVOPC || ci->code == ILL_PRVREG) ? "PRIV_INSTRUCTION" : "ILLEGAL_INSTRUCTION";
        break;
    case SIGTRAP:
        n = ci->code == TRAP_TRACE ? "SINGLE_STEP" : "BREAKPOINT";
        break;
    case SIGFPE:
        switch (ci->code) {
        case FPE_INTDIV: n = "INT_DIVIDE_BY_ZERO"; break;
        case FPE_INTOVF: n = "INT_OVERFLOW"; break;
        case FPE_FLTDIV: n = "FLT_DIVIDE_BY_ZERO"; break;
        case FPE_FLTOVF: n = "FLT_OVERFLOW"; break;
        case FPE_FLTUND: n = "FLT_UNDERFLOW"; break;
        case FPE_FLTRES: n = "FLT_INEXACT_RESULT"; break;
        case FPE_FLTINV: n = "FLT_INVALID_OPERATION"; break;
        case FPE_FLTSUB: n = "ARRAY_BOUNDS_EXCEEDED"; break;
        default: break;
        }
        break;
    default:
        break;
    }
    if (n)
        std::snprintf(ci->name, sizeof ci->name, "%s", n);
}

void onSignal(int sig, siginfo_t* si, void* ucv)
{
    // Must come first: a second fault in here or in the callback then gets the default action
    // instead of entering this handler again.
    crash_Restore();
    CrashInfo ci = {};
    ci.signal = sig;
    ci.code = si ? si->si_code : 0;
    ci.faultAddr = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
    ci.isWrite = 0;
#if defined(__x86_64__)
    ucontext_t* uc = static_cast<ucontext_t*>(ucv);
    if (uc) {
        ci.pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
        ci.sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
        // Bit 1 of the x86 page fault error code marks a write: 6 & 2 is nonzero, 4 & 2 is zero.
        ci.isWrite = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
    }
#elif defined(__aarch64__)
    ucontext_t* uc = static_cast<ucontext_t*>(ucv);
    if (uc) {
        ci.pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
        ci.sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
    }
#else
    (void)ucv;
#endif
    if (sig == SIGSEGV && ci.sp) {
        // A fault within 64 KiB of the stack pointer, on either side, counts as stack overflow.
        // With sp 0x20000 and a fault at 0x1FFF8 the distance is 8, so the flag is set.
        uintptr_t d = ci.faultAddr > ci.sp ? ci.faultAddr - ci.sp : ci.sp - ci.faultAddr;
        ci.stackOverflow = d < 65536 ? 1 : 0;
    }
    nameOf(&ci);
    Walk w = {0};
    _Unwind_Backtrace(collect, &w);
    // The raw trace begins with the handler's own frames. The search finds the interrupted
    // instruction, and only its callers are copied after it: with pc at index 2 of 5, frames 3 and
    // 4 follow pc. Without a match the trace is pc alone.
    int start = -1;
    for (int i = 0; i < w.n; i++) {
        if (g_raw[i] == ci.pc) {
            start = i;
            break;
        }
    }
    int n = 0;
    g_frames[n++] = ci.pc;
    if (start >= 0)
        for (int i = start + 1; i < w.n && n < kMaxFrames; i++)
            g_frames[n++] = g_raw[i];
    ci.frames = g_frames;
    ci.frameCount = n;
    if (g_proc)
        g_proc(&ci);
    // The disposition is the default again: the pending signal (or the
    // faulting instruction run again) ends the process.
    raise(sig);
}

} // namespace

// A repeated call only swaps the callback; after crash_Restore the full setup runs again.
void crash_Install(CrashProc proc)
{
    g_proc = proc;
    if (g_installed)
        return;
    dl_iterate_phdr(findBase, &g_base);
    // Load the unwinder now: loading it inside the handler is not safe.
    Walk w = {0};
    _Unwind_Backtrace(collect, &w);
    stack_t ss = {};
    // The alternate stack has to be registered before SA_ONSTACK can take effect, and it applies
    // to the calling thread.
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa = {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
    g_installed = true;
}

void crash_Restore()
{
    if (!g_installed)
        return;
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
    g_installed = false;
}

// Looks the address up on demand, so it also works before crash_Install.
uintptr_t crash_ModuleBase()
{
    if (!g_installed && !g_base)
        dl_iterate_phdr(findBase, &g_base);
    return g_base;
}

// Existing content is kept, since O_TRUNC is absent, and writing starts at offset 0. To append,
// seek to crash_FileSize first.
int crash_OpenLog(const char* path)
{
    return path ? open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
}

long crash_FileSize(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void crash_Seek(int fd, long pos)
{
    lseek(fd, pos < 0 ? 0 : pos, SEEK_SET);
}

// Loops because write may accept only part of the data; an error or a zero result drops the rest
// silently.
void crash_Write(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void crash_WriteText(int fd, const char* text)
{
    if (text)
        crash_Write(fd, text, std::strlen(text));
}

void crash_Close(int fd)
{
    if (fd >= 0)
        close(fd);
}

// The mapping is private, so the caller may change the bytes without altering the file. Null with
// size 0 comes back for a missing or empty file. The caller releases it with crash_Unmap and the
// same size.
void* crash_MapFile(const char* path, size_t* size)
{
    if (size)
        *size = 0;
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return nullptr;
    struct stat st;
    void* p = nullptr;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            p = nullptr;
        else if (size)
            *size = static_cast<size_t>(st.st_size);
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    return p;
}

void crash_Unmap(void* p, size_t size)
{
    if (p)
        munmap(p, size);
}

void crash_DateLine(char* out, size_t size)
{
    if (!out || size == 0)
        return;
    time_t t = time(nullptr);
    struct tm tmv;
    localtime_r(&t, &tmv);
    // strftime returns 0 when the text does not fit and leaves the buffer undefined, hence the
    // empty string.
    if (strftime(out, size, "%A, %d %B %Y %H:%M:%S", &tmv) == 0)
        out[0] = 0;
}
