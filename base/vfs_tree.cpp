// Virtual file system: the sorted folder tree with the zip archives overlaid.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <unzip.h>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs_private.h"
#include "platform/paths.h"

// Builds a folder tree from a disk directory, lays the contents of zip archives over it, and
// answers path lookups on the result. vfs_init scans recursively; disk files and archive members
// both end in addFile, where ruleOutcome settles clashes between equal names. Until the scan ends,
// files wait as pending records on their node; finishFiles then turns them into one sorted block
// per node, which searchNode can search by halves. Later additions and removals rebuild that
// block, so an entry pointer holds only until its node next changes. Name mode, root and scan
// state are globals shared by all the functions, and vfs_init must run before lookups can find
// anything.
struct VfsPending {
    char name[VFS_NAME_MAX];
    char diskName[VFS_NAME_MAX];
    uint32_t time;
    // Null for a plain disk file. Otherwise the node the archive was mounted on, whose
    // archivePath[priority] holds the path of the zip.
    VfsDir* archive;
    uint32_t member;
    uint64_t position;
    int32_t priority;
    VfsPending* next;
};

int g_vfsNameMode = VFS_MODE_UPPER;

namespace {

// The index is the archive's priority and its slot in archivePath, and the lower number wins:
// ".BIN5" is 0 and beats ".BIN", which is 6. Reordering the list changes which archive overrides
// which.
const char* const kArchiveExt[7] = {".BIN5", ".BIN4", ".BIN3", ".BIN2", ".BIN1", ".BIN0", ".BIN"};
constexpr int kMaxDepth = 64;

VfsDir* g_root = nullptr;
MPool* g_pendingPool = nullptr;
// Decides how new nodes are born: while false they collect pending records, once true they start
// out finished and take files straight into the sorted block.
bool g_scanDone = false;
// During the scan: each unfinished node's pending records by folded name, so
// that large folders and archives are not searched record by record.
std::unordered_map<const VfsDir*, std::unordered_map<std::string, VfsPending*>> g_pendingIndex;
// During the scan: the disk folders entered (device, inode), so that links
// back up the tree (or to a folder met before) are not followed again.
std::set<std::pair<uint64_t, uint64_t>> g_visited;

char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds to upper case, not lower, so that the order agrees with strcmp on names already
// upper-cased: "_" sorts after "Z" in both. Bytes are compared unsigned, which keeps those above
// 127 last, as strcmp does.
int caseCompare(const char* a, const char* b)
{
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(upperChar(*a));
        unsigned char y = static_cast<unsigned char>(upperChar(*b));
        if (x != y || !x)
            return x < y ? -1 : x > y ? 1 : 0;
    }
}

// Cuts text that does not fit and always ends it with a zero, unless size is 0. Callers that
// cannot accept a cut name check its length first.
void copyText(char* dst, size_t size, const char* src)
{
    if (!size)
        return;
    size_t n = std::strlen(src);
    if (n >= size)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Gives all or nothing: a result that does not fit with its closing zero yields null and leaves
// out untouched, so a caller never sees a shortened path.
char* putText(char* out, size_t size, const std::string& s)
{
    if (!out || size == 0 || s.size() + 1 > size)
        return nullptr;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Leaves the text as it is in keep-case mode, where vfs_CompareNames ignores case instead. Names
// and search paths must both pass through the same folding, since the default mode compares them
// byte for byte.
std::string upperCopy(const std::string& s)
{
    std::string r = s;
    if (g_vfsNameMode == VFS_MODE_UPPER)
        for (char& c : r)
            c = upperChar(c);
    return r;
}

std::string fixSlashes(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Packs local time as zip archives do, so that disk and member stamps can be compared as plain
// numbers. Larger fields sit in higher bits; 13:45:31 gives 13<<11 | 45<<5 | 15 = 28079 in the low
// half. Seconds are halved, so 30 and 31 count as equal. Times before 1980 give 0, older than any
// real stamp.
uint32_t dosTime(time_t t)
{
    struct tm* lt = std::localtime(&t);
    if (!lt || lt->tm_year < 80)
        return 0;
    return static_cast<uint32_t>(lt->tm_year - 80) << 25 | static_cast<uint32_t>(lt->tm_mon + 1) << 21 |
           static_cast<uint32_t>(lt->tm_mday) << 16 | static_cast<uint32_t>(lt->tm_hour) << 11 |
           static_cast<uint32_t>(lt->tm_min) << 5 | static_cast<uint32_t>(lt->tm_sec / 2);
}

// Returns the priority for an archive name, or -1 for an ordinary file. Only the last extension
// counts: "A.B.BIN3" gives 2.
int archiveIndex(const std::string& upperName)
{
    size_t dot = upperName.rfind('.');
    if (dot == std::string::npos)
        return -1;
    std::string ext = upperName.substr(dot);
    // The name arrives unfolded in keep-case mode, so the extension is folded here to match the
    // table in either mode.
    for (char& c : ext)
        c = upperChar(c);
    for (int i = 0; i < 7; i++)
        if (ext == kArchiveExt[i])
            return i;
    return -1;
}

// One entry's data while a block is rebuilt.
struct EntryData {
    std::string name;
    std::string diskName;
    uint32_t time;
    VfsDir* archive;
    uint32_t member;
    uint64_t position;
    int32_t priority;
};

// Copies the strings out of the node's block, so the data outlives the block when buildBlock frees
// it.
EntryData fromEntry(const VfsEntry& e)
{
    return EntryData{e.name, e.diskName ? e.diskName : e.name, e.time, e.archive, e.member, e.position, e.priority};
}

// Replaces a node's sorted block with the given (sorted) entries.
bool buildBlock(VfsDir* node, const std::vector<EntryData>& list, const char* tag)
{
    // This count must match the copying below exactly, since entries and text share one
    // allocation. "A.TXT" with disk name "a.txt" needs 6 + 6 bytes; with equal names it needs 6,
    // because both pointers then share one string.
    size_t chars = 0;
    for (const EntryData& d : list) {
        chars += d.name.size() + 1;
        if (d.diskName != d.name)
            chars += d.diskName.size() + 1;
    }
    VfsEntry* block = nullptr;
    if (!list.empty()) {
        block = static_cast<VfsEntry*>(m_alloc_debug(list.size() * sizeof(VfsEntry) + chars, tag));
        if (!block)
            return false;
        // The text starts right behind the last entry, so freeing the block frees all names with
        // it.
        char* text = reinterpret_cast<char*>(block + list.size());
        for (size_t i = 0; i < list.size(); i++) {
            const EntryData& d = list[i];
            VfsEntry& e = block[i];
            std::memcpy(text, d.name.c_str(), d.name.size() + 1);
            e.name = text;
            text += d.name.size() + 1;
            if (d.diskName != d.name) {
                std::memcpy(text, d.diskName.c_str(), d.diskName.size() + 1);
                e.diskName = text;
                text += d.diskName.size() + 1;
            } else {
                e.diskName = e.name;
            }
            e.time = d.time;
            e.archive = d.archive;
            e.member = d.member;
            e.position = d.position;
            e.priority = d.priority;
        }
    }
    // The old block goes only after the new one is complete; a failed allocation returns earlier
    // and leaves the node as it was. An empty list leaves a null block and a count of 0.
    m_free(node->entries);
    node->entries = block;
    node->count = static_cast<int32_t>(list.size());
    return true;
}

std::vector<EntryData> entriesOf(const VfsDir* node)
{
    std::vector<EntryData> v;
    // Room for one more, as addFile usually inserts a single entry into the copy.
    v.reserve(static_cast<size_t>(node->count) + 1);
    for (int32_t i = 0; i < node->count; i++)
        v.push_back(fromEntry(node->entries[i]));
    return v;
}

// Returns the index of a hit, or -(insertion point + 1) on a miss, so that a miss before the first
// entry (-1) differs from a hit at 0. Looking for "C" among "B", "D" ends with lo = 1 and returns
// -2. The node must be finished, as the search relies on sorted entries.
int searchNode(const VfsDir* node, const char* name)
{
    int lo = 0, hi = node->count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = vfs_CompareNames(node->entries[mid].name, name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -(lo + 1);
}

// The overlay rule. Returns 1 to take the new file, 2 to turn the entry into
// the disk file with the old time stamp, 0 to keep the old file.
int ruleOutcome(uint32_t oldTime, int32_t oldPrio, uint32_t newTime, int32_t newPrio, const VfsDir* newArchive)
{
    // Priority beats age: a member of X.BIN0 (5) replaces one of X.BIN (6) even when it is older.
    // Disk files carry priority 0, so no archive outranks them and a member replaces one only with
    // a later time stamp.
    if (oldTime < newTime || newTime == VFS_TIME_WRITTEN || newPrio < oldPrio)
        return 1;
    // With equal stamps the disk copy is preferred, but only priority-0 entries get this far,
    // since any higher number already lost to the disk file's 0 above.
    if (oldTime == newTime && !newArchive)
        return 2;
    return 0;
}

// Enters one file into a node, or merges it with the entry of the same name by ruleOutcome. The
// route depends on node->finished: pending records and hash index before, sorted block after.
// Empty names and names of VFS_NAME_MAX characters or more are dropped, while an unusable disk
// name falls back to the tree name.
void addFile(const char* name, VfsDir* node, VfsDir* archive, uint64_t position, uint32_t member, int32_t priority,
             uint32_t time, const char* diskName)
{
    if (!name || !*name || std::strlen(name) >= VFS_NAME_MAX)
        return;
    if (!diskName || !*diskName || std::strlen(diskName) >= VFS_NAME_MAX)
        diskName = name;
    if (!node->finished) {
        // Folded in both modes, because keep-case mode also treats names differing only in case as
        // the same file.
        std::string key = name;
        for (char& c : key)
            c = upperChar(c);
        auto& index = g_pendingIndex[node];
        auto found = index.find(key);
        if (found != index.end()) {
            VfsPending* p = found->second;
            int r = ruleOutcome(p->time, p->priority, time, priority, archive);
            if (r == 1) {
                p->time = time;
                p->archive = archive;
                p->position = position;
                p->member = member;
                p->priority = priority;
                copyText(p->diskName, sizeof p->diskName, diskName);
            } else if (r == 2) {
                // The entry now means the disk file, so all archive fields are cleared together;
                // the time stays, being equal to the new one.
                p->archive = nullptr;
                p->member = 0;
                p->position = 0;
                p->priority = 0;
                copyText(p->diskName, sizeof p->diskName, diskName);
            }
            return;
        }
        VfsPending* p = static_cast<VfsPending*>(m_PoolAlloc(&g_pendingPool, sizeof(VfsPending), 128));
        if (!p)
            return;
        copyText(p->name, sizeof p->name, name);
        copyText(p->diskName, sizeof p->diskName, diskName);
        p->time = time;
        p->archive = archive;
        p->member = member;
        p->position = position;
        p->priority = priority;
        // Each record is both in this list, which finishNode walks, and in the index, which finds
        // duplicates. One without the other would lose the file or enter it twice.
        p->next = node->pending;
        node->pending = p; // order does not matter: the node is sorted when finished
        index.emplace(std::move(key), p);
        return;
    }
    int at = searchNode(node, name);
    if (at >= 0) {
        VfsEntry& e = node->entries[at];
        int r = ruleOutcome(e.time, e.priority, time, priority, archive);
        if (r == 0)
            return;
        if (r == 1) {
            e.time = time;
            e.archive = archive;
            e.position = position;
            e.member = member;
            e.priority = priority;
        } else {
            e.archive = nullptr;
            e.member = 0;
            e.position = 0;
            e.priority = 0;
        }
        // The disk name lives inside the block and cannot grow in place, so a changed spelling
        // forces a rebuild. The fields set above are already in the entry and travel along in the
        // copy; e must not be used after this.
        if (std::strcmp(e.diskName, diskName) != 0) {
            std::vector<EntryData> v = entriesOf(node);
            v[static_cast<size_t>(at)].diskName = diskName;
            buildBlock(node, v, "vfs:AddFile(sorted, insert)");
        }
        return;
    }
    std::vector<EntryData> v = entriesOf(node);
    // Undoes searchNode's coding of a miss: -2 becomes position 1, which keeps the list sorted
    // without another sort.
    size_t pos = static_cast<size_t>(-at - 1);
    v.insert(v.begin() + static_cast<long>(pos), EntryData{name, diskName, time, archive, member, position, priority});
    buildBlock(node, v, node->count ? "vfs:AddFile(sorted, insert)" : "vfs:AddFile(sorted, first)");
}

// Finds or creates a direct child. Folder names carry their closing "/", so callers pass "MAPS/",
// not "MAPS". New nodes go to the end of the sibling list, which keeps siblings in the order they
// were met.
VfsDir* getSubDir(VfsDir* parent, const char* name, const char* diskName)
{
    VfsDir* last = nullptr;
    for (VfsDir* c = parent->child; c; c = c->next) {
        last = c;
        if (vfs_CompareNames(c->name, name) == 0) {
            // A folder first known from an archive has no disk spelling; it takes one when the
            // real folder turns up. An existing spelling is not replaced.
            if (!c->diskName[0] && diskName && *diskName)
                copyText(c->diskName, sizeof c->diskName, diskName);
            return c;
        }
    }
    if (std::strlen(name) >= VFS_NAME_MAX)
        return nullptr;
    VfsDir* d = static_cast<VfsDir*>(m_alloc_debug(sizeof(VfsDir), "vfs:IGetSubDir"));
    if (!d)
        return nullptr;
    copyText(d->name, sizeof d->name, name);
    if (diskName)
        copyText(d->diskName, sizeof d->diskName, diskName);
    d->parent = parent;
    d->finished = g_scanDone ? 1 : 0;
    if (last)
        last->next = d;
    else
        parent->child = d;
    return d;
}

// Turns the pending records into the sorted block. The index has already merged duplicates, so the
// sort has no ties to settle.
void finishNode(VfsDir* node)
{
    if (node->finished)
        return;
    std::vector<EntryData> v;
    for (VfsPending* p = node->pending; p;) {
        VfsPending* n = p->next;
        v.push_back(EntryData{p->name, p->diskName, p->time, p->archive, p->member, p->position, p->priority});
        // The strings were copied into v just above, so the record can go back to the pool at
        // once; next was read before that.
        m_PoolFree(&g_pendingPool, p);
        p = n;
    }
    node->pending = nullptr;
    // The index points at the records just freed and must go with them.
    g_pendingIndex.erase(node);
    std::sort(v.begin(), v.end(),
              [](const EntryData& a, const EntryData& b) { return vfs_CompareNames(a.name.c_str(), b.name.c_str()) < 0; });
    buildBlock(node, v, "vfs:FinishedFiles");
    node->finished = 1;
}

void finishFiles(VfsDir* node, bool withSiblings)
{
    for (; node; node = withSiblings ? node->next : nullptr) {
        finishNode(node);
        finishFiles(node->child, true);
    }
}

// Frees the node, its later siblings and everything below. Pending records go back to the pool, so
// this must run before m_PoolDestroy.
void freeTree(VfsDir* node)
{
    while (node) {
        VfsDir* next = node->next;
        freeTree(node->child);
        for (VfsPending* p = node->pending; p;) {
            VfsPending* n = p->next;
            m_PoolFree(&g_pendingPool, p);
            p = n;
        }
        for (char*& a : node->archivePath)
            m_free(a);
        m_free(node->entries);
        m_free(node);
        node = next;
    }
}

// Mounts a zip as if it were a folder: "X.BIN" and "X.BIN3" both unpack into node "X/", the same
// node a disk folder X uses, which is how their files come to overlay each other.
void addArchive(const std::string& diskPath, VfsDir* parent, int priority)
{
    unzFile uf = static_cast<unzFile>(vfs_OpenZip(diskPath.c_str()));
    if (!uf) {
        char msg[600];
        std::snprintf(msg, sizeof msg, "vfs_AddArchive(): cannot read archive \"%s\"", diskPath.c_str());
        err_Message(msg);
        return;
    }
    size_t slash = diskPath.rfind('/');
    std::string file = slash == std::string::npos ? diskPath : diskPath.substr(slash + 1);
    // The caller has matched an archive extension, so a dot is sure to exist.
    std::string base = file.substr(0, file.rfind('.'));
    VfsDir* node = getSubDir(parent, (upperCopy(base) + "/").c_str(), nullptr);
    if (!node) {
        unzClose(uf);
        return;
    }
    char* path = static_cast<char*>(m_alloc_debug(diskPath.size() + 1, "vfs:AddArchive"));
    if (path) {
        std::memcpy(path, diskPath.c_str(), diskPath.size() + 1);
        m_free(node->archivePath[priority]);
        node->archivePath[priority] = path;
    }
    int rc = UNZ_OK;
    while (rc == UNZ_OK) {
        unz_file_info64 info;
        char name[VFS_NAME_MAX + 1];
        // Members with no content are left out, which covers folder records as well as empty
        // files. The length limit also guarantees that the terminator written below fits into
        // name.
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
            info.size_filename < VFS_NAME_MAX && info.uncompressed_size != 0) {
            name[info.size_filename] = 0;
            std::string member = upperCopy(fixSlashes(name));
            unz64_file_pos pos;
            // The directory position and file number together form minizip's unz64_file_pos, which
            // allows returning to this member without walking the zip directory again. The
            // member's dosDate has the same packing as dosTime.
            if (vfs_SafePath(member.c_str()) && unzGetFilePos64(uf, &pos) == UNZ_OK)
                vfs_AddPath(member.c_str(), node, node, pos.pos_in_zip_directory,
                            static_cast<uint32_t>(pos.num_of_file), priority, static_cast<uint32_t>(info.dosDate),
                            nullptr);
        }
        rc = unzGoToNextFile(uf);
    }
    unzClose(uf);
}

// Scans one disk folder (diskPath ends in "/") into node.
void scanFolder(const std::string& diskPath, VfsDir* node, int depth)
{
    std::vector<PathItem> items;
    // The depth limit bounds the recursion. A folder that cannot be listed simply adds nothing.
    if (depth > kMaxDepth || !path_ListDir(diskPath.c_str(), items))
        return;
    // The overlay depends on the order files are met: always the order of
    // the tree's names (a folder X before X.BIN, X.BIN0 ... X.BIN5).
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const PathItem& it : items)
        keys.push_back(upperCopy(it.name));
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // Sorts indices, so items and keys stay in step. When two disk names fold to the same key, the
    // raw spelling decides, "A.TXT" before "a.txt", and the outcome does not hang on the order the
    // system lists them in.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int c = vfs_CompareNames(keys[a].c_str(), keys[b].c_str());
        if (c != 0)
            return c < 0;
        return items[a].name < items[b].name;
    });
    for (size_t i : order) {
        const PathItem& it = items[i];
        const std::string& key = keys[i];
        if (it.isDir) {
            // A failed insert means this folder was entered before, perhaps through a link, and
            // following it again could loop.
            if (!g_visited.insert({it.device, it.inode}).second)
                continue;
            VfsDir* sub = getSubDir(node, (key + "/").c_str(), (it.name + "/").c_str());
            if (sub)
                scanFolder(diskPath + it.name + "/", sub, depth + 1);
            continue;
        }
        // An archive is mounted under its parent node and does not appear as a file itself.
        int prio = archiveIndex(key);
        if (prio >= 0)
            addArchive(diskPath + it.name, node, prio);
        else
            addFile(key.c_str(), node, nullptr, 0, 0, 0, dosTime(it.mtime), it.name.c_str());
    }
}

// Depth first: a node's own files, then its subfolders, then its next sibling. The first match
// wins, and entry and where are written only on a hit.
bool searchDeep(VfsDir* node, const char* name, VfsEntry** entry, VfsDir** where)
{
    for (; node; node = node->next) {
        if (node->finished && node->count > 0) {
            int at = searchNode(node, name);
            if (at >= 0) {
                *entry = &node->entries[at];
                *where = node;
                return true;
            }
        }
        if (searchDeep(node->child, name, entry, where))
            return true;
    }
    return false;
}

// Path of a node from below stop (exclusive) up; null stop: up to the root.
std::string dirPath(const VfsDir* node, const VfsDir* stop)
{
    std::string s;
    for (const VfsDir* n = node; n && n != stop; n = n->parent)
        s = std::string(n->name) + s;
    return s;
}

} // namespace

void vfs_UpperName(char* s)
{
    if (g_vfsNameMode != VFS_MODE_UPPER || !s)
        return;
    for (; *s; s++)
        *s = upperChar(*s);
}

// The one ordering used for sorting, searching and folder matching. In the default mode it is a
// plain strcmp and expects both names upper-cased beforehand.
int vfs_CompareNames(const char* a, const char* b)
{
    if (g_vfsNameMode == VFS_MODE_UPPER)
        return std::strcmp(a, b);
    return caseCompare(a, b);
}

void vfs_StripDataPrefix(std::string& path)
{
    static const char kPrefix[] = "x:/engine/gfx/";
    const size_t n = sizeof kPrefix - 1;
    if (path.size() >= n && caseCompare(path.substr(0, n).c_str(), kPrefix) == 0)
        path.erase(0, n);
}

// Only elements that are exactly "." vanish; ".." and empty elements stay. The result can be
// empty, as for "./", so callers must check before using back().
std::string vfs_DropDots(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i <= path.size();) {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(i, end - i, ".") != 0) {
            out.append(path, i, end - i);
            if (end < path.size())
                out += '/';
        }
        i = end + 1;
    }
    return out;
}

// Checks whole elements with either slash as separator: "A/../B" is refused, "A..B" passes. A
// colon anywhere refuses the path, as does a leading slash.
bool vfs_SafePath(const char* path)
{
    if (!path || !*path || path[0] == '/' || path[0] == '\\')
        return false;
    if (std::strchr(path, ':'))
        return false;
    const char* p = path;
    while (*p) {
        const char* e = p;
        while (*e && *e != '/' && *e != '\\')
            e++;
        if (e - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *e ? e + 1 : e;
    }
    return true;
}

// Creates the folders on the way down and hands the last element to addFile. Elements are taken as
// spelled and split at "/" only, so the caller must fold case and fix slashes first. A result of 1
// does not say the file won: the overlay rule may have kept the older entry.
int vfs_AddPath(const char* path, VfsDir* start, VfsDir* archive, uint64_t position, uint32_t member, int priority,
                uint32_t time, const char* diskPath)
{
    if (!path || !*path || !start)
        return 0;
    // A member "./X" is X, not X in a folder ".".
    const std::string clean = vfs_DropDots(path);
    const std::string cleanDisk = diskPath ? vfs_DropDots(diskPath) : std::string();
    if (clean.empty() || clean.back() == '/')
        return 0;
    std::vector<std::string> elems, disk;
    auto split = [](const char* s, std::vector<std::string>& out) {
        std::string cur;
        for (const char* p = s; *p; p++) {
            if (*p == '/') {
                if (!cur.empty())
                    out.push_back(cur);
                cur.clear();
            } else {
                cur += *p;
            }
        }
        if (!cur.empty())
            out.push_back(cur);
    };
    split(clean.c_str(), elems);
    if (diskPath)
        split(cleanDisk.c_str(), disk);
    if (elems.empty())
        return 0;
    // Disk names are matched to tree names by position, so they are used only when both paths have
    // the same number of elements.
    bool haveDisk = disk.size() == elems.size();
    VfsDir* node = start;
    for (size_t i = 0; i + 1 < elems.size(); i++) {
        node = getSubDir(node, (elems[i] + "/").c_str(), haveDisk ? (disk[i] + "/").c_str() : nullptr);
        if (!node)
            return 0;
    }
    addFile(elems.back().c_str(), node, archive, position, member, priority, time,
            haveDisk ? disk.back().c_str() : nullptr);
    return 1;
}

// Folders known only from archives have no disk spelling and use the tree name. The root's disk
// name is the scanned path itself, so root "./" and folder "Maps/" give "./Maps/".
std::string vfs_DiskDir(const VfsDir* node)
{
    std::string s;
    for (const VfsDir* n = node; n; n = n->parent)
        s = std::string(n->diskName[0] ? n->diskName : n->name) + s;
    return s;
}

std::string vfs_DiskPath(const VfsEntry* entry, const VfsDir* node)
{
    return vfs_DiskDir(node) + (entry->diskName ? entry->diskName : entry->name);
}

// Returns 1 with a complete tree, or 0 with none: the previous tree is freed before the new root
// is checked.
int vfs_init(const char* root, int nameMode)
{
    if (g_root) {
        // A new scan replaces the tree; open handles stay open.
        freeTree(g_root);
        g_root = nullptr;
        g_pendingIndex.clear();
        m_PoolDestroy(&g_pendingPool);
    }
    // Set before the first upperCopy, because the root's name and all later names depend on it.
    g_vfsNameMode = nameMode == VFS_MODE_KEEPCASE ? VFS_MODE_KEEPCASE : VFS_MODE_UPPER;
    g_scanDone = false;
    std::string disk = fixSlashes(root && *root ? root : "./");
    if (disk.back() != '/')
        disk += '/';
    std::string name = upperCopy(disk);
    if (disk.size() >= VFS_NAME_MAX)
        return 0;
    std::vector<PathItem> probe;
    // Tested before the root is allocated, so an unreadable folder leaves g_root null rather than
    // an empty tree.
    if (!path_ListDir(disk.c_str(), probe))
        return 0;
    g_root = static_cast<VfsDir*>(m_alloc_debug(sizeof(VfsDir), "vfs:IGetSubDir"));
    if (!g_root)
        return 0;
    copyText(g_root->name, sizeof g_root->name, name.c_str());
    copyText(g_root->diskName, sizeof g_root->diskName, disk.c_str());
    g_visited.clear();
    PathItem self;
    // The root counts as visited too, so a link leading back to it is not scanned.
    if (path_Stat(disk.c_str(), &self))
        g_visited.insert({self.device, self.inode});
    scanFolder(disk, g_root, 0);
    g_visited.clear();
    // Sorting waits for the whole scan, since a later archive can still add files to nodes scanned
    // earlier. g_scanDone follows so that folders created from now on start finished.
    finishFiles(g_root, true);
    g_scanDone = true;
    return 1;
}

void vfs_exit(int report)
{
    freeTree(g_root);
    g_root = nullptr;
    g_pendingIndex.clear();
    m_PoolDestroy(&g_pendingPool);
    g_scanDone = false;
    g_vfsNameMode = VFS_MODE_UPPER;
    vfs_CloseAll(report);
}

VfsDir* vfs_Root()
{
    return g_root;
}

// Walks down from start one element at a time and returns null at the first that is missing. Empty
// elements are skipped, so "A//B" finds "A/B".
VfsDir* vfs_FindDir(const char* path, VfsDir* start)
{
    if (!path || !start)
        return nullptr;
    std::string p = upperCopy(fixSlashes(path));
    vfs_StripDataPrefix(p);
    p = vfs_DropDots(p);
    // The closing "/" lets each element be compared with a node name as it stands, and ensures the
    // find below always succeeds.
    if (p.empty() || p.back() != '/')
        p += '/';
    VfsDir* node = start;
    size_t pos = 0;
    while (pos < p.size()) {
        size_t end = p.find('/', pos);
        std::string elem = p.substr(pos, end - pos + 1);
        pos = end + 1;
        if (elem == "/") {
            if (pos == 1 && p.size() == 1)
                return node; // "" or "/": the start node itself
            continue;
        }
        VfsDir* c = node->child;
        while (c && vfs_CompareNames(c->name, elem.c_str()) != 0)
            c = c->next;
        if (!c)
            return nullptr;
        node = c;
    }
    return node;
}

VfsEntry* vfs_FindEntry(const char* path, VfsDir* start, VfsDir** outNode)
{
    if (outNode)
        *outNode = nullptr;
    if (!path || !start)
        return nullptr;
    std::string p = upperCopy(fixSlashes(path));
    vfs_StripDataPrefix(p);
    p = vfs_DropDots(p);
    size_t lead = p.find_first_not_of('/');
    if (lead == std::string::npos)
        return nullptr;
    p = p.substr(lead);
    size_t slash = p.rfind('/');
    VfsDir* node = start;
    std::string file = p;
    if (slash != std::string::npos) {
        node = vfs_FindDir(p.substr(0, slash + 1).c_str(), start);
        if (!node)
            return nullptr;
        file = p.substr(slash + 1);
    }
    if (file.empty())
        return nullptr;
    VfsEntry* entry = nullptr;
    VfsDir* where = nullptr;
    if (file[0] == '*') {
        file = file.substr(1);
        if (file.empty())
            return nullptr;
        if (node->finished && node->count > 0) {
            int at = searchNode(node, file.c_str());
            if (at >= 0) {
                entry = &node->entries[at];
                where = node;
            }
        }
        // Starts at the child, not at node, because searchDeep also visits siblings and would
        // otherwise leave the requested folder.
        if (!entry && !searchDeep(node->child, file.c_str(), &entry, &where))
            return nullptr;
    } else {
        if (!node->finished || node->count == 0)
            return nullptr;
        int at = searchNode(node, file.c_str());
        if (at < 0)
            return nullptr;
        entry = &node->entries[at];
        where = node;
    }
    if (outNode)
        *outNode = where;
    return entry;
}

int vfs_Exists(const char* path)
{
    return vfs_FindEntry(path, g_root, nullptr) ? 1 : 0;
}

char* vfs_DirPath(VfsDir* node, VfsDir* stop, char* out, size_t outSize)
{
    if (!node)
        return nullptr;
    return putText(out, outSize, dirPath(node, stop));
}

// With a null entry the result is the folder's own path without its closing "/".
char* vfs_EntryPath(VfsEntry* entry, VfsDir* node, VfsDir* stop, char* out, size_t outSize)
{
    if (!node)
        return nullptr;
    if (entry) {
        if (node == stop)
            return putText(out, outSize, entry->name);
        return putText(out, outSize, dirPath(node, stop) + entry->name);
    }
    std::string s = dirPath(node, stop);
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    return putText(out, outSize, s);
}

char* vfs_GetRealPath(const char* path, VfsDir* start, VfsDir* stop, char* out, size_t outSize)
{
    VfsDir* node = nullptr;
    VfsEntry* e = vfs_FindEntry(path, start, &node);
    if (!e)
        return nullptr;
    return vfs_EntryPath(e, node, stop, out, outSize);
}

// Cuts the node's full path, root name included, off the front of path. With root "./" and node
// "MAPS/", "./maps/a.txt" leaves "A.TXT" in the default mode. "." elements are kept here because
// the root's name may itself begin with "./".
int vfs_RelativePath(const char* path, VfsDir* node, char* out, size_t outSize)
{
    if (!path || !node)
        return 0;
    std::string p = upperCopy(fixSlashes(path));
    std::vector<const VfsDir*> chain;
    for (const VfsDir* n = node; n; n = n->parent)
        chain.push_back(n);
    size_t pos = 0;
    for (size_t i = chain.size(); i-- > 0;) {
        std::string name = chain[i]->name;
        // Each round leaves pos within p, so this subtraction cannot wrap around.
        if (p.size() - pos < name.size())
            return 0;
        std::string head = p.substr(pos, name.size());
        if (vfs_CompareNames(head.c_str(), name.c_str()) != 0)
            return 0;
        pos += name.size();
    }
    return putText(out, outSize, p.substr(pos)) ? 1 : 0;
}

char* vfs_DirPathFrom(const char* path, VfsDir* start, VfsDir* base, char* out, size_t outSize)
{
    VfsDir* d = vfs_FindDir(path, start);
    if (!d)
        return nullptr;
    return putText(out, outSize, d == base ? std::string() : dirPath(d, base));
}

// Deletes a disk file and its entry; archive members are refused, as no disk file stands behind
// them. The result reports only the disk deletion.
bool vfs_Remove(const char* path, VfsDir* start)
{
    VfsDir* node = nullptr;
    VfsEntry* e = vfs_FindEntry(path, start, &node);
    if (!e || !node->finished || e->archive)
        return false;
    // Built first, because buildBlock frees the block that holds e and its names.
    std::string disk = vfs_DiskPath(e, node);
    int at = static_cast<int>(e - node->entries);
    std::vector<EntryData> v = entriesOf(node);
    v.erase(v.begin() + at);
    buildBlock(node, v, "vfs:AddFile(sorted, insert)");
    return path_RemoveFile(disk.c_str());
}

namespace {

void forEachIn(VfsDir* node, bool withSiblings, const char* ext, VfsEntryProc proc, void* user)
{
    for (; node; node = withSiblings ? node->next : nullptr) {
        for (int32_t i = 0; i < node->count; i++) {
            VfsEntry* e = &node->entries[i];
            if (ext) {
                // Only the text after the last dot is compared, ignoring case, and ext may be
                // given as "txt" or ".txt". Names without a dot never match a filter.
                const char* dot = std::strrchr(e->name, '.');
                if (!dot || caseCompare(dot + 1, ext[0] == '.' ? ext + 1 : ext) != 0)
                    continue;
            }
            // A 0 from proc ends only this folder's files; the walk still goes on to subfolders
            // and siblings. proc must not add or remove files in node, since that can free the
            // block e points into.
            if (proc(e, node, user) == 0)
                break;
        }
        forEachIn(node->child, true, ext, proc, user);
    }
}

} // namespace

// A null node means the whole tree. Without siblings, the subfolders of node are still visited in
// full.
void vfs_ForEach(VfsDir* node, int withSiblings, const char* ext, VfsEntryProc proc, void* user)
{
    if (proc)
        forEachIn(node ? node : g_root, withSiblings != 0, ext, proc, user);
}

// Swaps characters in place, so the length never changes; a null path is accepted.
void vfs_FixSlashes(char* path)
{
    for (; path && *path; path++)
        if (*path == '\\')
            *path = '/';
}

void vfs_BackSlashes(char* path)
{
    for (; path && *path; path++)
        if (*path == '/')
            *path = '\\';
}
