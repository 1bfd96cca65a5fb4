// Error handler, log channels and the crash report.
#include "base/error.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/bytes.h"
#include "platform/crash.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace {

// Sends errors, messages and log lines to files, boxes, stderr and stdout as a flag word directs,
// and lists the stack when the program crashes. err_Open fills one shared record with callbacks,
// names and flags; calls such as err_Error format into that record's buffer and leave the file and
// stream output to err_Write. A non-null exit callback marks the handler open; while it is closed,
// the reporting calls other than err_FatalExit only show a warning box. The crash routine maps the
// symbol file, unscrambles it and names the functions found on the stack.
const char* const kDefaultFiles[ERR_CHANNELS] = {
    "_error.log", "_ai.log", "_sim.log", "_dbg.log", "_script.log", "_cutscene.log",
    "_meister.log", "_d3.log", "_stats.log", "_msx.log", "___tracker.log", "_meister2.log"};
const char* const kDefaultCrashLog = "_crashdump.log";
// A log longer than this is emptied by err_Open; one of exactly 65536 bytes is kept.
constexpr long kCutSize = 65536;
constexpr int kMaxStackLines = 2048;

struct Handler {
    // Also the open mark: err_Open with a null callback leaves the handler closed.
    ErrExitProc exitProc;
    ErrCrashProc crashProc;
    void* window;
    unsigned flags;
    // Kept apart from flags because err_Close clears those, while a crash after closing still
    // reads this.
    bool unmatched;
    std::string folder;
    // An empty name means the channel shares the first file.
    std::string files[ERR_CHANNELS];
    std::string crashLog;
    std::string symbolFile;
    char text[8192];        // the one shared report buffer
};

Handler g_h;
bool g_filesSet = false;

// Fills the names once; the flag keeps err_Open and err_Write from overwriting names set through
// err_SetChannelFiles.
void defaultFiles()
{
    if (g_filesSet)
        return;
    for (int i = 0; i < ERR_CHANNELS; i++)
        g_h.files[i] = kDefaultFiles[i];
    g_h.crashLog = kDefaultCrashLog;
    g_filesSet = true;
}

bool isOpen()
{
    return g_h.exitProc != nullptr;
}

int notStarted(bool foreground)
{
    return box_Show(nullptr, "ERROR-Handler has not been started...", "Error!",
                    BOX_OK | BOX_ICON_WARNING | (foreground ? unsigned(BOX_FOREGROUND) : 0u));
}

std::string channelPath(int index)
{
    const std::string& f = g_h.files[index].empty() ? g_h.files[0] : g_h.files[index];
    return g_h.folder + "/" + f;
}

int channelIndex(unsigned channel)
{
    // The test clears the lowest set bit, so a rest means several channels: 6 & 5 is 4 and is
    // refused, 4 & 3 is 0 and gives index 2.
    if (channel == 0 || (channel & (channel - 1)) != 0)
        return -1;
    for (int i = 0; i < ERR_CHANNELS; i++)
        if (channel == (1u << i))
            return i;
    return -1;
}

std::string symbolFileName()
{
    std::string p = path_ProgramFile();
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/prog" becomes "/a.b/prog.dbg", while
    // "/a/prog.exe" becomes "/a/prog.dbg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return p + ".dbg";
    return p.substr(0, dot + 1) + "dbg";
}

unsigned long milliTime()
{
    using namespace std::chrono;
    return static_cast<unsigned long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void crashReport(const CrashInfo* ci);

} // namespace

void err_SetChannelFiles(const char* const* names, int count, const char* crashLog)
{
    g_filesSet = false;
    defaultFiles();
    if (!names && !crashLog)
        return;
    // Entries that are null or past count become empty and share the first file; with only
    // crashLog given, that holds for the whole list.
    for (int i = 0; i < ERR_CHANNELS; i++)
        g_h.files[i] = (names && i < count && names[i]) ? names[i] : "";
    if (g_h.files[0].empty())
        g_h.files[0] = kDefaultFiles[0];
    if (crashLog)
        g_h.crashLog = crashLog;
}

unsigned err_Flags()
{
    return isOpen() ? g_h.flags : 0;
}

namespace {
std::atomic<unsigned long> g_errorLines{0};  // errors, fatal errors and messages since the start
}

unsigned long err_ErrorCount() { return g_errorLines; }

void err_Open(ErrExitProc exitProc, ErrCrashProc crashProc, void* window, unsigned flags)
{
    defaultFiles();
    g_h.exitProc = exitProc;
    g_h.crashProc = crashProc;
    g_h.window = window;
    g_h.flags = flags;
    g_h.unmatched = (flags & ERR_UNMATCHED) != 0;
    g_h.folder = path_ProgramDir();
    g_h.symbolFile = symbolFileName();
    // Installed only now, since a crash from here on reads the names and the symbol path set
    // above.
    if (!(flags & ERR_NO_CRASH))
        crash_Install(crashReport);

    time_t now = std::time(nullptr);
    char when[64];
    const char* ct = std::ctime(&now);
    std::snprintf(when, sizeof when, "%s", ct ? ct : "\n");
    // The owner window is the display's; the program's name stands for its title.
    std::string title = path_ProgramFile();
    size_t slash = title.rfind('/');
    if (slash != std::string::npos)
        title = title.substr(slash + 1);
    if (title.size() > 255)
        title.resize(255);

    if (flags & ERR_FILES) {
        for (int i = 0; i < ERR_CHANNELS; i++) {
            // An unnamed channel shares the first file, which the pass for index 0 has already
            // measured.
            if (g_h.files[i].empty())
                continue;
            std::string path = channelPath(i);
            FILE* f = std::fopen(path.c_str(), "a");
            if (!f)
                continue;
            long size = std::ftell(f);
            // A file just opened for appending need not stand at its end yet, so it is moved there
            // before the size is read.
            if (std::fseek(f, 0, SEEK_END) == 0)
                size = std::ftell(f);
            std::fclose(f);
            if (size > kCutSize) {
                f = std::fopen(path.c_str(), "w");
                if (f) {
                    std::fputs("LogFile has been deleted!\n", f);
                    std::fclose(f);
                }
            }
        }
    }
    char header[512];
    std::snprintf(header, sizeof header,
                  "* ------------------------------------------------------------ *\n[%s], Date: %s", title.c_str(), when);
    // Each log file gets the banner; the console and stderr show it once.
    for (int i = 0; i < ERR_CHANNELS; i++)
        if (!g_h.files[i].empty())
            err_Write(header, flags & ERR_FILES, 1u << i);
    if (flags & (ERR_DEBUGGER | ERR_CONSOLE))
        err_Write(header, flags & (ERR_DEBUGGER | ERR_CONSOLE), 1u);
}

// Writes the closing line while flags and names still stand, then marks the handler closed. The
// crash callback and the names stay set for a later crash.
void err_Close()
{
    if (isOpen())
        for (int i = 0; i < ERR_CHANNELS; i++)
            if (!g_h.files[i].empty())
                err_Write("Error-Handler closed.\n", g_h.flags, 1u << i);
    if (g_h.flags & ERR_CONSOLE)
        std::fflush(stdout);
    g_h.exitProc = nullptr;
    g_h.window = nullptr;
    g_h.flags = 0;
}

// Goes by the flags passed in, not the handler's own, so it also works while the handler is
// closed; folder and names are then filled in on first use.
void err_Write(const char* text, unsigned flags, unsigned channel)
{
    if (!text)
        text = "";
    if (flags & ERR_FILES) {
        if (g_h.folder.empty())
            g_h.folder = path_ProgramDir();
        defaultFiles();
        int idx = channelIndex(channel);
        FILE* f = nullptr;
        if (idx >= 0 && !g_h.files[idx].empty())
            f = std::fopen(channelPath(idx).c_str(), "a");
        // An unknown channel, an unnamed one or a file that cannot be opened falls back to the
        // first file; if that fails too, only the file output is lost.
        if (!f)
            f = std::fopen(channelPath(0).c_str(), "a");
        if (f) {
            std::fputs(text, f);
            std::fputc('\n', f);
            // Closing after each text hands it to the system, so a later crash does not lose it in
            // a buffer.
            std::fclose(f);
        }
    }
    if (flags & ERR_DEBUGGER) {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    if (flags & ERR_CONSOLE) {
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

// Returns to the caller unless a box is shown and answered with yes, so code after the call must
// be able to go on.
void err_Fatal(const char* file, unsigned long line, const char* text)
{
    g_errorLines++;
    if (!isOpen()) {
        notStarted(false);
        return;
    }
    unsigned fl = g_h.flags;
    if (!(fl & (ERR_FILES | ERR_BOXES | ERR_DEBUGGER | ERR_CONSOLE)))
        return;
    std::snprintf(g_h.text, sizeof g_h.text, "FATAL ERROR (%s:%lu):\n%s\n", file ? file : "", line, text ? text : "");
    if (fl & (ERR_FILES | ERR_DEBUGGER | ERR_CONSOLE))
        err_Write(g_h.text, fl, ERR_CH_ERROR);
    if (fl & ERR_BOXES) {
        int a = box_Show(g_h.window, g_h.text, "Fatal Error! Abort Program?",
                         BOX_YESNO | BOX_ICON_QUESTION | BOX_DEFAULT2);
        if (a == BOX_ANSWER_YES) {
            ErrExitProc ex = g_h.exitProc;
            if (ex)
                ex();
            std::exit(15);
        }
    }
}

void err_FatalExit(const char* file, unsigned long line, const char* text)
{
    g_errorLines++;
    char line_[1024];
    std::snprintf(line_, sizeof line_, "FATAL ERROR (%s:%lu): %s", file ? file : "", line, text ? text : "");
    err_Write(line_, ERR_FILES | ERR_DEBUGGER, ERR_CH_ERROR);
    ErrExitProc ex = g_h.exitProc;
    if (ex)
        ex();
    std::exit(15);
}

void err_Error(const char* file, unsigned long line, const char* text)
{
    g_errorLines++;
    if (!isOpen()) {
        notStarted(true);
        return;
    }
    unsigned fl = g_h.flags;
    if (!(fl & (ERR_FILES | ERR_BOXES | ERR_DEBUGGER | ERR_CONSOLE)))
        return;
    std::snprintf(g_h.text, sizeof g_h.text, "ERROR (%s:%lu):\n%s\n", file ? file : "", line, text ? text : "");
    if (fl & (ERR_FILES | ERR_DEBUGGER | ERR_CONSOLE))
        err_Write(g_h.text, fl, ERR_CH_ERROR);
    if (fl & ERR_BOXES)
        box_Show(g_h.window, g_h.text, "Error!", BOX_OK | BOX_ICON_WARNING | BOX_FOREGROUND);
}

// Returns the box's answer when a box is shown, 0 when no flag is set and otherwise the flag word:
// ERR_FILES with ERR_CONSOLE gives 9.
int err_Message(const char* text)
{
    g_errorLines++;
    if (!isOpen())
        return notStarted(true);
    unsigned fl = g_h.flags;
    if (fl == 0)
        return 0;
    if (!text)
        text = "";
    if (fl & (ERR_FILES | ERR_DEBUGGER | ERR_CONSOLE)) {
        std::snprintf(g_h.text, sizeof g_h.text, "MESSAGE: %s\n", text);
        err_Write(g_h.text, fl, ERR_CH_ERROR);
    }
    if (fl & ERR_BOXES)
        return box_Show(nullptr, text, "Message:", BOX_OK | BOX_ICON_WARNING | BOX_SYSTEMMODAL);
    return static_cast<int>(fl);
}

void err_LogLine(const char* file, unsigned long line, const char* text, unsigned channel)
{
    if (!isOpen()) {
        notStarted(true);
        return;
    }
    unsigned fl = g_h.flags;
    // ERR_FILES decides whether module lines go out at all; once it is set, err_Write also copies
    // them to stderr and stdout if flagged.
    if (!(fl & ERR_FILES))
        return;
    if (fl & ERR_TIMESTAMP)
        std::snprintf(g_h.text, sizeof g_h.text, "Time:%8lu\tModule '%s':\tLine:%lu:\t%s", milliTime(),
                      file ? file : "", line, text ? text : "");
    else
        std::snprintf(g_h.text, sizeof g_h.text, "tModule '%s':\tLine:%lu:\t%s", file ? file : "", line,
                      text ? text : "");
    err_Write(g_h.text, fl, channel);
}

void err_LogText(const char* text)
{
    if (!isOpen()) {
        notStarted(true);
        return;
    }
    if (g_h.flags & ERR_FILES)
        err_Write(text, g_h.flags, ERR_CH_ERROR);
}

// ---- crash report ----

namespace {

// The key turns left by this many bits before each word: 1 becomes 0x80, then 0x4000.
constexpr int kKeyRotate = 7;

// A view into the mapped symbol file that owns nothing, so it ends with crash_Unmap. File names
// start at base, function records at base + funcOffset.
struct Symbols {
    const unsigned char* base;  // start of the data after the header
    size_t size;                // bytes after the header
    uint32_t files;
    uint32_t funcs;
    uint32_t funcOffset;
};

// first and last are offsets from the module base, both inclusive; name points into the mapped
// data.
struct FuncRec {
    uint32_t first, last, file;
    const char* name;
};

// Walks the function records; calls f(rec) until it returns true.
template <class F>
bool eachFunc(const Symbols& s, F f)
{
    size_t off = s.funcOffset;
    for (uint32_t i = 0; i < s.funcs; i++) {
        // A damaged file ends the walk: record and name must lie inside the data, and the name
        // must end in a zero because it is used as a string.
        if (off + 16 > s.size)
            return false;
        FuncRec r;
        uint32_t len = by_GetU32(s.base + off);
        r.first = by_GetU32(s.base + off + 4);
        r.last = by_GetU32(s.base + off + 8);
        r.file = by_GetU32(s.base + off + 12);
        if (len == 0 || off + 16 + len > s.size || s.base[off + 16 + len - 1] != 0)
            return false;
        r.name = reinterpret_cast<const char*>(s.base + off + 16);
        if (f(r))
            return true;
        // len counts the closing zero: for "main" it is 5, and the next record starts 21 bytes on.
        off += 16 + len;
    }
    return false;
}

const char* fileName(const Symbols& s, uint32_t index)
{
    size_t off = 0;
    for (uint32_t i = 0; i < s.files; i++) {
        if (off + 4 > s.size)
            return nullptr;
        uint32_t len = by_GetU32(s.base + off);
        if (len == 0 || off + 4 + len > s.size || s.base[off + 4 + len - 1] != 0)
            return nullptr;
        if (i == index)
            return reinterpret_cast<const char*>(s.base + off + 4);
        off += 4 + len;
    }
    return nullptr;
}

// Unscrambles the data after the header in place; false when it is not a symbol file.
bool loadSymbols(unsigned char* data, size_t size, Symbols* out)
{
    if (size < 20)
        return false;
    uint32_t len = by_GetU32(data);
    if (len < 16 || len > size - 4)
        return false;
    unsigned char* hdr = data + 4;
    uint32_t key = by_GetU32(hdr);
    // len includes the 16-byte header, which is not scrambled: 32 leaves 8 - 4 = 4 words. Bytes
    // past the last whole word stay as they are.
    size_t words = len / 4 - 4;
    unsigned char* p = hdr + 16;
    // The key changes with each word, so the words must be taken in order; a second run would
    // scramble the data again.
    for (size_t i = 0; i < words; i++, p += 4) {
        key = (key << kKeyRotate) | (key >> (32 - kKeyRotate));
        by_PutU32(p, by_GetU32(p) ^ key);
    }
    out->base = hdr + 16;
    out->size = len - 16;
    out->files = by_GetU32(hdr + 4);
    out->funcs = by_GetU32(hdr + 8);
    out->funcOffset = by_GetU32(hdr + 12);
    return true;
}

// Whether the bytes before a return address form a call; *target gets a
// direct call's destination (0 for the indirect forms).
bool isReturnAddress(uintptr_t ret, uintptr_t low, uintptr_t* target)
{
    *target = 0;
    // Gives -1 for a byte below low, so nothing before the function's start is read.
    auto at = [&](int back) -> int {
        if (ret < low + static_cast<uintptr_t>(back))
            return -1;
        return *reinterpret_cast<const unsigned char*>(ret - static_cast<uintptr_t>(back));
    };
    // A direct call holds a signed distance from the next instruction: ret 0x401005 and distance
    // -0x105 give 0x400F00.
    if (at(5) == 0xE8) {
        int32_t disp;
        std::memcpy(&disp, reinterpret_cast<const void*>(ret - 4), 4);
        *target = ret + static_cast<uintptr_t>(static_cast<intptr_t>(disp));
        return true;
    }
    // The 0xFF forms call through memory or a register, so the target is not in the code bytes and
    // stays 0.
    if (at(3) == 0xFF && at(2) == 0x14)
        return true;
    if (at(6) == 0xFF && at(5) == 0x15)
        return true;
    if (at(2) == 0xFF && at(1) >= 0 && (at(1) < 0x40 || (at(1) >= 0xD0 && at(1) <= 0xD7)))
        return true;
    if (at(3) == 0xFF && at(2) >= 0x50 && at(2) <= 0x57)
        return true;
    if (at(7) == 0xFF && at(6) >= 0x90 && at(6) <= 0x97)
        return true;
    return false;
}

// Writes the stack values that lie in a known function and follow a call; the first value is not
// treated as a return address.
void writeStack(int fd, const Symbols& sym, const CrashInfo* ci)
{
    if (sym.funcs == 0)
        return;
    uintptr_t base = crash_ModuleBase();
    uintptr_t lastStart = 0;
    bool anyWritten = false;
    int left = kMaxStackLines;
    for (int i = 0; i < ci->frameCount && left > 0; i++) {
        uintptr_t cand = ci->frames[i];
        if (cand < base)
            continue;
        // A return address is looked up by the call before it: after a call
        // that never returns it already lies past its function's end.
        uintptr_t rel = cand - base - (i > 0 ? 1 : 0);
        FuncRec hit = {};
        bool found = eachFunc(sym, [&](const FuncRec& r) {
            if (r.first <= rel && r.last >= rel) {
                hit = r;
                return true;
            }
            return false;
        });
        if (!found)
            continue;
        uintptr_t target = 0;
        // A stack value can fall inside a function by chance, so one without a call just before it
        // is skipped.
        if (i > 0 && !isReturnAddress(cand, base + hit.first, &target))
            continue;
        uintptr_t start = base + hit.first;
        // The first line starts the chain. A later frame joins only if its call goes straight to
        // the last chained function: with lastStart 0x401000, target must be 0x401000. Indirect
        // calls never join.
        bool chained = !anyWritten || (i > 0 && target != 0 && target == lastStart);
        if (chained) {
            // Unmatched frames leave lastStart alone, so the chain can go on past them.
            lastStart = start;
        } else if (!g_h.unmatched) {
            continue;
        }
        if (!chained)
            crash_WriteText(fd, "??? ");
        crash_WriteText(fd, hit.name);
        if (hit.file < sym.files) {
            const char* fn = fileName(sym, hit.file);
            if (fn) {
                crash_WriteText(fd, " ");
                crash_WriteText(fd, fn);
            }
        }
        crash_WriteText(fd, "\r\n");
        anyWritten = true;
        left--;
    }
}

// Writes a report only when the symbol file loads and the log opens; called makes sure the crash
// callback runs once either way.
void crashReport(const CrashInfo* ci)
{
    bool called = false;
    size_t symSize = 0;
    void* map = crash_MapFile(g_h.symbolFile.c_str(), &symSize);
    Symbols sym = {};
    if (map && loadSymbols(static_cast<unsigned char*>(map), symSize, &sym)) {
        int fd = crash_OpenLog(g_h.crashLog.c_str());
        if (fd >= 0) {
            long size = crash_FileSize(fd);
            // Each report ends with a zero byte, which the next one overwrites: in a 300-byte log
            // writing goes on at 299.
            crash_Seek(fd, size > 0 ? size - 1 : 0);
            crash_WriteText(fd, "------------------------\r\n");
            char date[128];
            crash_DateLine(date, sizeof date);
            crash_WriteText(fd, date);
            crash_WriteText(fd, "\r\n");
            if (ci->name[0]) {
                crash_WriteText(fd, ci->name);
                crash_WriteText(fd, "\r\n");
            }
            writeStack(fd, sym, ci);
            if (g_h.crashProc) {
                g_h.crashProc(fd);
                called = true;
            }
            crash_Write(fd, "", 1);
            crash_Close(fd);
        }
    }
    crash_Unmap(map, symSize);
    if (g_h.crashProc && !called)
        g_h.crashProc(-1);
}

} // namespace
