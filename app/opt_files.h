// The file lists of the menus: the files of a folder of the virtual file
// system with one extension, in directory order.
#pragma once
#include <cstddef>
#include <cstdint>

enum { OPT_FILE_NAME = 256, OPT_FILE_PATH = 263 };

#pragma pack(push, 1)
struct OptFileEntry {
    int32_t object;                 // filled by the menus
    uint8_t unused[5];
    char name[OPT_FILE_NAME];       // the file name without its extension
    char path[OPT_FILE_PATH];       // "folder/file"
};
#pragma pack(pop)
static_assert(sizeof(OptFileEntry) == 528, "file entry");
static_assert(offsetof(OptFileEntry, name) == 9 && offsetof(OptFileEntry, path) == 265, "file entry fields");

// Fills up to room entries with the files of the folder whose extension
// (from the last '.' on, compared without regard to case) is ext; the number
// filled, 0 when the folder does not exist.
int opt_ListFiles(const char* folder, const char* ext, OptFileEntry* entries, int room);
