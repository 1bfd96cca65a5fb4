// Folder listings for the load, save and town-choice menus.
#include "app/opt_files.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/vfs.h"

int opt_ListFiles(const char* folder, const char* ext, OptFileEntry* entries, int room)
{
    if (!folder || !ext || !entries || room < 1)
        return 0;
    const VfsDir* dir = vfs_FindDir(folder);
    if (!dir || !dir->entries)
        return 0;
    int n = 0;
    for (int32_t i = 0; i < dir->count && n < room; ++i) {
        const VfsEntry& e = dir->entries[i];
        // The spelling on disk where there is one: the names the menus show.
        const char* name = e.diskName && *e.diskName ? e.diskName : e.name;
        if (!name)
            continue;
        const char* dot = std::strrchr(name, '.');
        if (!dot || strcasecmp(dot, ext) != 0)
            continue;
        OptFileEntry& out = entries[n++];
        std::memset(&out, 0, sizeof out);
        std::snprintf(out.name, sizeof out.name, "%.*s", int(dot - name), name);
        std::snprintf(out.path, sizeof out.path, "%s/%s", folder, name);
    }
    return n;
}
