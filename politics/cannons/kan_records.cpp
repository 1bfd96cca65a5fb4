/*
 * Holds the cannons' state as raw saved bytes and carries it to and from the savegame. Installing
 * the section resets the bytes and registers the three callbacks. A save first lets beforeSave
 * refresh the bytes, a load hands them on through afterLoad, and both loading and checking go
 * through the same reader, which brings older records to the current layout.
 */
#include "politics/cannons/kan_records.h"

#include <cstring>

#include "platform/bytes.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

KanSaved kan_Saved = {};
KanSaveHooks kan_SaveHooks = {};

namespace {

constexpr int32_t kTwoLoadsVersion = 65621;

bool readInto(VfsFile* f, KanSaved& k)
{
    LsR r(f);
    k.lastUpdate = r.time();
    r.bytes(k.aim, KAN_AIM_BYTES);
    const bool old = ls_Version < kTwoLoadsVersion;
    for (auto& rec : k.record) {
        if (!old) {
            r.bytes(rec, KAN_RECORD_BYTES);
            continue;
        }
        // The older record has one load: the other two become 1.0.
        r.bytes(rec, 8);
        by_PutF32(rec + 8, 1.0f);
        by_PutF32(rec + 12, 1.0f);
        // The remaining 276 - 8 = 268 bytes go to offset 16 and end at 284, the full record size.
        r.bytes(rec + 16, KAN_OLD_RECORD_BYTES - 8);
    }
    if (!r.ok)
        ls_Refuse("kan_fio_Load", "the cannon records end early");
    return r.ok;
}

int save(VfsFile* f) { return kan_fio_Save(f); }
int load(VfsFile* f) { return kan_fio_Load(f); }
int check(VfsFile* f) { return kan_fio_Check(f); }

}  // namespace

void kan_ResetSaved()
{
    kan_Saved = KanSaved{};
    for (auto& rec : kan_Saved.record) {
        by_PutI32(rec, -1);
        for (int i = 0; i < 3; ++i)
            by_PutF32(rec + 4 + 4 * i, 1.0f);
    }
}

int kan_fio_Save(VfsFile* f)
{
    if (kan_SaveHooks.beforeSave)
        kan_SaveHooks.beforeSave();
    LsW w(f);
    w.time(kan_Saved.lastUpdate);
    w.bytes(kan_Saved.aim, KAN_AIM_BYTES);
    for (const auto& rec : kan_Saved.record)
        w.bytes(rec, KAN_RECORD_BYTES);
    return w.ok ? 1 : 0;
}

int kan_fio_Load(VfsFile* f)
{
    static KanSaved read;
    // A short file leaves kan_Saved as it was and afterLoad uncalled.
    if (!readInto(f, read))
        return 0;
    kan_Saved = read;
    if (kan_SaveHooks.afterLoad)
        kan_SaveHooks.afterLoad();
    return 1;
}

int kan_fio_Check(VfsFile* f)
{
    static KanSaved read;
    return readInto(f, read) ? 1 : 0;
}

void kan_InstallSaveSection()
{
    kan_ResetSaved();
    ls_Hooks.section[LS_SEC_KANONEN] = LsSection{save, load, check};
}

void kan_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_KANONEN] = LsSection{};
}
