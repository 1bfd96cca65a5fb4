// The historical persons' lists: the compiled file historical.dfn, its compiler
// from historical.ini, and the lists' lifetime from engine start to shut-down.
#include "politics/hmt_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "platform/profile.h"

HmtLists hmt_Lists;
int hmt_CompileSwitch = 0;

namespace {

std::string s_iniPath;

void logLine(const char* fn, const std::string& what)
{
    err_LogText((std::string(fn) + "(): " + what).c_str());
}

long iniLong(const std::string& file, const char* section, const char* key, const char* def)
{
    char buf[256];
    prof_GetString(file.c_str(), section, key, def, buf, sizeof buf);
    // Text without a leading number gives 0. The counts use this: a missing kcnt falls back to "",
    // becomes 0 and fails the range test.
    return std::strtol(buf, nullptr, 10);
}

void iniName(const std::string& file, const char* section, const char* key, char* out)
{
    char buf[256];
    prof_GetString(file.c_str(), section, key, "", buf, sizeof buf);
    // The whole field is zeroed first because all 16 bytes go into the compiled file. At most 15
    // are copied, so the last byte stays 0 and ends the string.
    std::memset(out, 0, HMT_NAME_SIZE);
    std::memcpy(out, buf, std::min<size_t>(std::strlen(buf), HMT_NAME_SIZE - 1));
}

// The lower bound matters as much as the upper one: hmt_Init reads element 0 of both lists without
// testing a count.
bool countOk(int32_t n)
{
    return n >= 1 && n <= HMT_MAX_PERSONS;
}

hmt_Person* allocList(int32_t n)
{
    auto* p = static_cast<hmt_Person*>(m_alloc_debug(sizeof(hmt_Person) * size_t(n), "hmt_CreateBinaryFile"));
    if (p)
        std::memset(p, 0, sizeof(hmt_Person) * size_t(n));
    return p;
}

bool allocLists(HmtLists* l, int32_t n39, int32_t n38)
{
    l->p39 = allocList(n39);
    l->p38 = allocList(n38);
    // If one allocation fails, the other list is freed with it. The counts are set only after both
    // lists exist, so a count above 0 never stands beside a null list.
    if (!l->p39 || !l->p38) {
        hmt_FreeLists(l);
        return false;
    }
    l->count39 = n39;
    l->count38 = n38;
    return true;
}

// Lays a record out as 44 bytes: the three numbers at 0, 4 and 8, the names at 12 and 28. b must
// have room for all of them, and readPerson expects the same order.
void encode(const hmt_Person& p, uint8_t* b)
{
    by_PutI32(b, p.id);
    by_PutI32(b + 4, p.begin);
    by_PutI32(b + 8, p.end);
    std::memcpy(b + 12, p.vname, HMT_NAME_SIZE);
    std::memcpy(b + 28, p.nname, HMT_NAME_SIZE);
}

// Field by field; the names are cut to 15 characters whatever the file holds.
bool readPerson(VfsFile* f, hmt_Person* p)
{
    uint8_t b[12];
    if (vfs_fread(b, 4, 3, f) != 3 || vfs_fread(p->vname, HMT_NAME_SIZE, 1, f) != 1 ||
        vfs_fread(p->nname, HMT_NAME_SIZE, 1, f) != 1)
        return false;
    p->id = by_GetI32(b);
    p->begin = by_GetI32(b + 4);
    p->end = by_GetI32(b + 8);
    p->vname[HMT_NAME_SIZE - 1] = 0;
    p->nname[HMT_NAME_SIZE - 1] = 0;
    return true;
}

bool readLists(VfsFile* f, HmtLists* l, std::string* why)
{
    uint8_t b[12];
    if (vfs_fread(b, 4, 1, f) != 1 || by_GetU32(b) != HMT_DFN_MAGIC) {
        *why = "wrong magic";
        return false;
    }
    if (vfs_fread(b, 4, 2, f) != 2) {
        *why = "cut short";
        return false;
    }
    // The p count (office 39) comes before the k count (office 38), as hmt_WriteDfn puts them.
    const int32_t pcnt = by_GetI32(b), kcnt = by_GetI32(b + 4);
    if (!countOk(pcnt) || !countOk(kcnt)) {
        *why = "person count outside 1.." + std::to_string(HMT_MAX_PERSONS);
        return false;
    }
    // allocLists overwrites both pointers, so lists from an earlier load are released here. The
    // caller's struct must therefore hold valid or null pointers, never uninitialised ones.
    hmt_FreeLists(l);
    if (!allocLists(l, pcnt, kcnt)) {
        *why = "no memory for the lists";
        return false;
    }
    // The p records come first, then the k records. A cut file returns with the lists partly
    // filled; hmt_Load then empties them.
    for (int32_t i = 0; i < pcnt; i++)
        if (!readPerson(f, &l->p39[i])) {
            *why = "cut short";
            return false;
        }
    for (int32_t i = 0; i < kcnt; i++)
        if (!readPerson(f, &l->p38[i])) {
            *why = "cut short";
            return false;
        }
    return true;
}

}  // namespace

void hmt_SetIniPath(const char* path)
{
    s_iniPath = path ? path : "";
}

// Resetting the struct after freeing makes a second call harmless: it finds null pointers and
// frees nothing.
void hmt_FreeLists(HmtLists* l)
{
    if (!l)
        return;
    if (l->p39)
        m_free(l->p39);
    if (l->p38)
        m_free(l->p38);
    *l = HmtLists{};
}

int hmt_WriteDfn(const char* path, const HmtLists* l)
{
    VfsFile* f = vfs_Tfopen(path, "wb");
    if (!f)
        return -1;
    // One buffer serves twice: its first 12 bytes hold the header, then each record is encoded
    // over it in full.
    uint8_t b[44];
    by_PutU32(b, HMT_DFN_MAGIC);
    by_PutI32(b + 4, l->count39);
    by_PutI32(b + 8, l->count38);
    bool ok = vfs_fwrite(b, 12, 1, f) == 1;
    for (int32_t i = 0; ok && i < l->count39; i++) {
        encode(l->p39[i], b);
        // The names lie next to each other from byte 12, so one call writes both as two 16-byte
        // items.
        ok = vfs_fwrite(b, 4, 3, f) == 3 && vfs_fwrite(b + 12, HMT_NAME_SIZE, 2, f) == 2;
    }
    for (int32_t i = 0; ok && i < l->count38; i++) {
        encode(l->p38[i], b);
        ok = vfs_fwrite(b, 4, 3, f) == 3 && vfs_fwrite(b + 12, HMT_NAME_SIZE, 2, f) == 2;
    }
    if (!ok) {
        // After a failed write the file goes to vfs_fabandon, not vfs_fclose. On the good path a
        // failing close also counts as a failed write.
        vfs_fabandon(f);
        return -1;
    }
    return vfs_fclose(f) == 0 ? 0 : -1;
}

// Builds the lists in a local pair, writes them out and frees them. hmt_Lists is not touched, so
// new data takes effect only with a later hmt_Load.
int hmt_CreateBinaryFile()
{
    const std::string file = s_iniPath.empty() ? std::string(path_ProgramDir()) + "/" HMT_INI_NAME : s_iniPath;
    const long kcnt = iniLong(file, "main", "kcnt", "");
    const long pcnt = iniLong(file, "main", "pcnt", "");
    if (kcnt <= 0 || pcnt <= 0 || kcnt > HMT_MAX_PERSONS || pcnt > HMT_MAX_PERSONS) {
        logLine("hmt_CreateBinaryFile", file + ": kcnt and pcnt must lie in 1.." + std::to_string(HMT_MAX_PERSONS));
        return -1;
    }
    HmtLists l{};
    if (!allocLists(&l, int32_t(pcnt), int32_t(kcnt)))
        return -1;
    char section[32];
    for (int32_t i = 0; i < l.count38; i++) {
        std::snprintf(section, sizeof section, "k_%i", i);
        hmt_Person& p = l.p38[i];
        p.id = i;
        p.begin = int32_t(iniLong(file, section, "begin", "-1"));
        iniName(file, section, "vname", p.vname);
        iniName(file, section, "nname", p.nname);
        p.end = int32_t(iniLong(file, section, "end", "-1"));
    }
    for (int32_t j = 0; j < l.count39; j++) {
        std::snprintf(section, sizeof section, "p_%i", j);
        hmt_Person& p = l.p39[j];
        // Identifiers run on from the k list, which keeps them unique over both. With kcnt 3 and
        // pcnt 2, the k entries get 0, 1, 2 and the p entries 3, 4.
        p.id = l.count38 + j;
        p.begin = int32_t(iniLong(file, section, "begin", "-1"));
        iniName(file, section, "vname", p.vname);
        iniName(file, section, "nname", p.nname);
        p.end = int32_t(iniLong(file, section, "end", "-1"));
    }
    const int r = hmt_WriteDfn(HMT_DFN_FILE, &l);
    hmt_FreeLists(&l);
    if (r != 0)
        logLine("hmt_CreateBinaryFile", HMT_DFN_FILE " cannot be written");
    return r;
}

int hmt_Load(HmtLists* lists)
{
    if (!lists)
        return -1;
    VfsFile* f = vfs_Tfopen(HMT_DFN_FILE, "rb");
    if (!f) {
        hmt_FreeLists(lists);
        logLine("hmt_Load", HMT_DFN_FILE " cannot be opened; no historical office holders");
        return -1;
    }
    std::string why;
    const bool ok = readLists(f, lists, &why);
    // Closed before the result is looked at, so success and failure both release the file.
    vfs_fclose(f);
    if (!ok) {
        hmt_FreeLists(lists);
        logLine("hmt_Load", std::string(HMT_DFN_FILE) + ": " + why + "; no historical office holders");
        return -1;
    }
    return 0;
}

int hmt_Init()
{
    // Cleared before loading, so a failed load leaves no identifier from an earlier run behind.
    hmt_ClearState();
    const int r = hmt_Load(&hmt_Lists);
    if (r == 0) {
        // Only the two next values are set; the current ones stay -1. With kcnt 3 in a freshly
        // compiled file, next 39 becomes 3 and next 38 becomes 0.
        hmt_State[HMT_NEXT_39] = hmt_Lists.p39[0].id;
        hmt_State[HMT_NEXT_38] = hmt_Lists.p38[0].id;
    }
    return r;
}

void hmt_Free()
{
    hmt_FreeLists(&hmt_Lists);
    // The values are identifiers into the lists just freed, so they go too.
    hmt_ClearState();
}

// Returns a pointer into hmt_Lists, valid until the lists are freed or loaded again. When no
// record matches, the result is null and office keeps what the caller put there.
const hmt_Person* hmt_FindPerson(int32_t id, int32_t* office)
{
    for (int32_t i = 0; i < hmt_Lists.count39; i++)
        if (hmt_Lists.p39[i].id == id) {
            if (office)
                *office = 39;
            return &hmt_Lists.p39[i];
        }
    for (int32_t i = 0; i < hmt_Lists.count38; i++)
        if (hmt_Lists.p38[i].id == id) {
            if (office)
                *office = 38;
            return &hmt_Lists.p38[i];
        }
    return nullptr;
}
