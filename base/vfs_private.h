// Shared between the tree and the file handles of the virtual file system.
#pragma once
#include <string>

#include "base/vfs.h"

extern int g_vfsNameMode;

// Upper-cases a name in the default mode (ASCII letters only).
void vfs_UpperName(char* s);
int vfs_CompareNames(const char* a, const char* b);

// Enters a file below start; diskPath (may be null) spells the same elements
// as they are on disk. Returns 1 when the path named a file.
int vfs_AddPath(const char* path, VfsDir* start, VfsDir* archive, uint64_t position, uint32_t member,
                int priority, uint32_t time, const char* diskPath);
// A node's disk folder with its closing "/", and an entry's disk path.
std::string vfs_DiskDir(const VfsDir* node);
std::string vfs_DiskPath(const VfsEntry* entry, const VfsDir* node);
// Closes every open handle (vfs_exit).
void vfs_CloseAll(int report);
// Cuts the game's hard-coded data prefix "x:\engine\gfx\" (any case, either
// slash), which stands for the root of the tree. Slashes must be fixed first.
void vfs_StripDataPrefix(std::string& path);
// The path without its "." elements ("./A/./B" is "A/B"; "A/." is "A/").
// Slashes must be fixed first.
std::string vfs_DropDots(const std::string& path);
// Opens an archive for reading (an unzFile), its seeks without system calls; null when it
// cannot be read.
void* vfs_OpenZip(const char* path);
// Whether a member or write path may enter the tree (no "..", no drive letter).
bool vfs_SafePath(const char* path);
