// Program folder, path resolution and folder listings on POSIX.
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Finds the program's folder and maps Windows-style paths onto files that exist on disk, beside
// thin wrappers for listing, stat, rename and the like. The program path is read once and cached,
// while the override, the graphics root and the trace file are process-wide settings. path_Resolve
// applies the graphics root and reports its result to the trace. The listing and file wrappers
// take their paths as given, so a caller with a Windows path resolves it first.
std::string g_progFile;
std::string g_progDir;
std::string g_override;
bool g_haveOverride = false;
std::string g_gfxRoot;

std::mutex g_traceLock;
std::FILE* g_trace = nullptr;
bool g_traceSet = false;     // set by path_SetTrace or the environment, once looked at

// Called with g_traceLock held. The environment is consulted once, and its file is opened for
// appending, whereas path_SetTrace starts its file afresh.
std::FILE* traceFile()
{
    if (!g_traceSet) {
        g_traceSet = true;
        const char* env = std::getenv("OST_FILE_TRACE");
        if (env && *env)
            g_trace = std::fopen(env, "a");
    }
    return g_trace;
}

void loadProgram()
{
    if (!g_progFile.empty())
        return;
    char buf[4096];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        g_progFile = "./program";
    } else {
        buf[n] = 0;
        g_progFile = buf;
    }
    size_t slash = g_progFile.rfind('/');
    g_progDir = slash == std::string::npos ? "." : g_progFile.substr(0, slash);
    // A program directly under the root, such as "/program", leaves an empty text before its
    // slash.
    if (g_progDir.empty())
        g_progDir = "/";
}

bool isDirAt(const std::string& p)
{
    struct stat st;
    return stat(p.empty() ? "." : p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existsAt(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

} // namespace

const char* path_ProgramFile()
{
    loadProgram();
    return g_progFile.c_str();
}

const char* path_ProgramDir()
{
    if (g_haveOverride)
        return g_override.c_str();
    loadProgram();
    return g_progDir.c_str();
}

void path_SetProgramDir(const char* dir)
{
    // Only null brings the real folder back; an empty text still counts as an override.
    g_haveOverride = dir != nullptr;
    g_override = dir ? dir : "";
    // Stops at one character so that "/" stays the root.
    while (g_override.size() > 1 && g_override.back() == '/')
        g_override.pop_back();
}

void path_SetGfxRoot(const char* dir)
{
    g_gfxRoot = dir ? dir : "";
    for (char& c : g_gfxRoot)
        if (c == '\\')
            c = '/';
    if (!g_gfxRoot.empty() && g_gfxRoot.back() != '/')
        g_gfxRoot += '/';
}

void path_SetTrace(const char* file)
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    if (g_trace)
        std::fclose(g_trace);
    g_trace = file ? std::fopen(file, "w") : nullptr;
    // Set even for null, so that switching the trace off also stops a later lookup from turning to
    // the environment.
    g_traceSet = true;
}

void path_Trace(bool found, const char* path)
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    std::FILE* f = traceFile();
    if (!f)
        return;
    std::fprintf(f, "%s %s\n", found ? "open" : "miss", path ? path : "");
    std::fflush(f);
}

std::string path_Resolve(const char* path)
{
    if (!path)
        return std::string();
    std::string in(path);
    for (char& c : in)
        if (c == '\\')
            c = '/';
    // Compared after the slashes are turned and without regard to case. With the root "data/",
    // "X:\Engine\GFX\a.bmp" becomes "data/a.bmp". The subtracted 1 leaves out the array's
    // terminator.
    static const char kPrefix[] = "x:/engine/gfx/";
    if (in.size() >= sizeof kPrefix - 1 && strncasecmp(in.c_str(), kPrefix, sizeof kPrefix - 1) == 0)
        in = g_gfxRoot + in.substr(sizeof kPrefix - 1);
    std::string out;
    size_t pos = 0;
    if (!in.empty() && in[0] == '/') {
        out = "/";
        while (pos < in.size() && in[pos] == '/')
            pos++;
    }
    // Once one element is not found, nothing below it can exist, so the remaining elements are
    // appended as given without searching folders.
    bool missing = false;
    while (pos < in.size()) {
        size_t end = in.find('/', pos);
        std::string elem = in.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? in.size() : end + 1;
        if (elem.empty())
            continue;
        std::string base = out;
        if (!base.empty() && base.back() != '/')
            base += '/';
        std::string use = elem;
        // The folder is read only when the exact spelling fails. If several names differ only in
        // case, the first one that readdir gives is taken.
        if (!missing && elem != "." && elem != ".." && !existsAt(base + elem)) {
            DIR* d = opendir(base.empty() ? "." : base.c_str());
            bool found = false;
            if (d) {
                while (struct dirent* de = readdir(d)) {
                    if (strcasecmp(de->d_name, elem.c_str()) == 0) {
                        use = de->d_name;
                        found = true;
                        break;
                    }
                }
                closedir(d);
            }
            if (!found)
                missing = true;
        }
        out = base + use;
        // Keeps a closing slash that directly follows the last element, so "Maps/" stays marked as
        // a folder.
        if (end != std::string::npos && pos >= in.size())
            out += '/';
    }
    // Spares the extra stat while tracing is off. Until g_traceSet is true the call must still go
    // through, because path_Trace is what looks at the environment.
    if (g_trace || !g_traceSet)
        path_Trace(!missing && existsAt(out), missing ? path : out.c_str());
    return out;
}

int path_ResolveTo(const char* path, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    std::string r = path_Resolve(path);
    // The text needs room for its terminator as well: a 10-character path takes 11 bytes.
    if (r.size() + 1 > outSize) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, r.c_str(), r.size() + 1);
    return !r.empty() && existsAt(r) ? 1 : 0;
}

bool path_ListDir(const char* dir, std::vector<PathItem>& out)
{
    out.clear();
    std::string base = dir && *dir ? dir : ".";
    DIR* d = opendir(base.c_str());
    if (!d)
        return false;
    if (base.back() != '/')
        base += '/';
    while (struct dirent* de = readdir(d)) {
        if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, ".."))
            continue;
        PathItem it;
        it.name = de->d_name;
        struct stat st;
        // stat follows links, so a link whose target is gone, or an entry deleted during the walk,
        // is left out of the list.
        if (stat((base + it.name).c_str(), &st) != 0)
            continue;
        it.isDir = S_ISDIR(st.st_mode);
        it.size = static_cast<int64_t>(st.st_size);
        it.mtime = st.st_mtime;
        it.device = static_cast<uint64_t>(st.st_dev);
        it.inode = static_cast<uint64_t>(st.st_ino);
        out.push_back(std::move(it));
    }
    closedir(d);
    return true;
}

bool path_Stat(const char* path, PathItem* out)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return false;
    if (out) {
        const char* slash = std::strrchr(path, '/');
        out->name = slash ? slash + 1 : path;
        out->isDir = S_ISDIR(st.st_mode);
        out->size = static_cast<int64_t>(st.st_size);
        out->mtime = st.st_mtime;
        out->device = static_cast<uint64_t>(st.st_dev);
        out->inode = static_cast<uint64_t>(st.st_ino);
    }
    return true;
}

bool path_MakeDir(const char* dir)
{
    if (!dir || !*dir)
        return false;
    if (mkdir(dir, 0777) == 0)
        return true;
    // mkdir also fails when the name is already there; this accepts a folder and refuses a plain
    // file of that name.
    return isDirAt(dir);
}

bool path_RemoveFile(const char* path)
{
    return path && unlink(path) == 0;
}

bool path_Rename(const char* from, const char* to)
{
    return from && to && std::rename(from, to) == 0;
}
