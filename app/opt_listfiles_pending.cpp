// The file list of the menus, until the menus' own arrives.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/opt_files.h"
#include "base/vfs.h"

// Fills the menus' file entries from one folder of the virtual file system, in directory order,
// with the names whose extension matches ext in any case; an unknown folder, no entry array or no
// room gives 0.
int opt_ListFiles(const char* folder, const char* ext, OptFileEntry* entries, int room)
{
    VfsDir* dir = folder ? vfs_FindDir(folder) : nullptr;
    if (!dir || !entries || room <= 0)
        return 0;
    int n = 0;
    for (int i = 0; i < dir->count && n < room; ++i) {
        const char* name = dir->entries[i].diskName ? dir->entries[i].diskName : dir->entries[i].name;
        // The last dot counts: "a.b.sav" with ".sav" is listed as "a.b".
        const char* dot = std::strrchr(name, '.');
        if (!dot || strcasecmp(dot, ext))
            continue;
        OptFileEntry& e = entries[n++];
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.name, sizeof e.name, "%.*s", int(dot - name), name);
        std::snprintf(e.path, sizeof e.path, "%s/%s", folder, name);
    }
    return n;
}
