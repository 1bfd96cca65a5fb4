// Virtual file system: one sorted tree over the graphics folder with the zip
// archives (.BIN5 ... .BIN0, .BIN) overlaid on it, and file handles that read
// disk files, gzip files, archive members and memory buffers alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct VfsDir;
struct VfsPending;
struct VfsFile;

enum { VFS_NAME_MAX = 256 };
enum { VFS_MODE_UPPER = 0, VFS_MODE_KEEPCASE = 1 };
enum : uint32_t { VFS_TIME_WRITTEN = 0xFFFFFFFFu };   // written since the scan

struct VfsEntry {
    const char* name;       // file name without folder (upper-cased in the default mode)
    uint32_t time;          // DOS date and time, local
    VfsDir* archive;        // null: on disk; else the node that stands for the archive
    uint32_t member;        // member number in the archive
    uint64_t position;      // member's offset in the central directory
    int32_t priority;       // index of the archive extension (0 ".BIN5" ... 6 ".BIN")
    const char* diskName;   // spelling on disk (disk files)
};

struct VfsDir {
    char name[VFS_NAME_MAX];        // root: the root path; others: "NAME/"
    char diskName[VFS_NAME_MAX];    // the folder's spelling on disk, with its "/"
    int32_t count;
    VfsEntry* entries;      // sorted; names share the allocation
    VfsDir* next;
    VfsDir* child;
    VfsDir* parent;
    VfsPending* pending;
    int32_t finished;
    char* archivePath[7];   // disk path of each archive of this base name, by priority
};

// Tree
int vfs_init(const char* root, int nameMode);
void vfs_exit(int report);
VfsDir* vfs_Root();
VfsDir* vfs_FindDir(const char* path, VfsDir* start = vfs_Root());
VfsEntry* vfs_FindEntry(const char* path, VfsDir* start = vfs_Root(), VfsDir** outNode = nullptr);
int vfs_Exists(const char* path);
char* vfs_GetRealPath(const char* path, VfsDir* start, VfsDir* stop, char* out, size_t outSize);
char* vfs_DirPath(VfsDir* node, VfsDir* stop, char* out, size_t outSize);
char* vfs_EntryPath(VfsEntry* entry, VfsDir* node, VfsDir* stop, char* out, size_t outSize);
int vfs_RelativePath(const char* path, VfsDir* node, char* out, size_t outSize);
char* vfs_DirPathFrom(const char* path, VfsDir* start, VfsDir* base, char* out, size_t outSize);
bool vfs_Remove(const char* path, VfsDir* start = vfs_Root());
typedef int (*VfsEntryProc)(VfsEntry* entry, VfsDir* node, void* user);
void vfs_ForEach(VfsDir* node, int withSiblings, const char* ext, VfsEntryProc proc, void* user);
void vfs_FixSlashes(char* path);
void vfs_BackSlashes(char* path);

// Files. Mode letters: B binary / T text, R read / W write, Z gzip / N plain;
// defaults B, R, Z. Reads and writes count whole elements for every kind of
// source; -1 on a bad handle, wrong direction or damaged data.
VfsFile* vfs_Tfopen(const char* path, const char* mode, VfsDir* start = vfs_Root());
VfsFile* vfs_MemOpen(void* buffer, size_t length, const char* mode);
int vfs_fread(void* dst, size_t size, size_t count, VfsFile* f);
int vfs_fwrite(const void* src, size_t size, size_t count, VfsFile* f);
int vfs_fseek(VfsFile* f, long offset, int origin);    // SEEK_SET, SEEK_CUR, SEEK_END
long vfs_ftell(VfsFile* f);
// For a memory write handle the bytes in the buffer (-1 when a compressed
// stream did not fit); -1 for a disk file that could not be written whole (the
// old file then stays); otherwise 0.
int vfs_fclose(VfsFile* f);
// Closes a write handle without keeping what was written: the file that stood
// under the name before stays as it was. A read handle is simply closed.
void vfs_fabandon(VfsFile* f);
int vfs_fgetc(VfsFile* f);
char* vfs_fgets(char* buffer, int size, VfsFile* f);
// Handles open now.
int vfs_OpenCount();
