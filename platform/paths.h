// Plain file access helpers: the program's folder, Windows-style paths
// resolved on a case-sensitive file system, folder listings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Full path of the running program (from /proc/self/exe).
const char* path_ProgramFile();
// The program's folder, without a closing slash. path_SetProgramDir replaces
// it (null restores the real one); the log channels are written there.
const char* path_ProgramDir();
void path_SetProgramDir(const char* dir);

// The folder that the game's hard-coded prefix "x:\engine\gfx\" stands for
// (the GfxPath setting); unset, the prefix is dropped (current folder).
void path_SetGfxRoot(const char* dir);

// Turns every '\' into '/', replaces the data prefix and, element by element, takes the spelling that
// exists on disk when one matches case-insensitively (an exact match wins).
// Elements that do not exist are kept as given. Returns the resolved path.
std::string path_Resolve(const char* path);
// path_Resolve into a caller's buffer; 1 when the whole path exists, 0 when not
// (or when out is too small, in which case out holds an empty text).
int path_ResolveTo(const char* path, char* out, size_t outSize);

struct PathItem {
    std::string name;       // as spelled on disk
    bool isDir;
    int64_t size;
    time_t mtime;           // last write, seconds since the epoch
    uint64_t device;        // with inode: which file or folder it is, across links
    uint64_t inode;
};

// Lists a folder (without "." and ".."), in the order the system gives.
// Returns false when the folder cannot be listed.
bool path_ListDir(const char* dir, std::vector<PathItem>& out);
// Information on one path; false when it does not exist.
bool path_Stat(const char* path, PathItem* out);
// Creates one folder; true when it exists afterwards.
bool path_MakeDir(const char* dir);
// Deletes a file; true on success.
bool path_RemoveFile(const char* path);
// Moves a file over another (used to replace files whole).
bool path_Rename(const char* from, const char* to);

// The file trace, a test switch: while on, every file looked up through path_Resolve
// or the virtual file system is written to the trace file, one line each: "open "
// and the path found on disk, or "miss " and the path asked for. Off until
// path_SetTrace names a file (null switches it off again) or, at the first lookup,
// the environment variable OST_FILE_TRACE does.
void path_SetTrace(const char* file);
// One line of the trace (nothing while it is off).
void path_Trace(bool found, const char* path);

