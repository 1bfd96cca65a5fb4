/*
 * Holds the five office values and moves them between memory and the savegame as 32-bit integers
 * in array order. Load and check share one reader that fills the caller's array, so a check leaves
 * hmt_State alone and a load copies into it after a complete read. Installing puts the three
 * functions into the section's slot of ls_Hooks, and removing empties that slot.
 */
#include "politics/hmt_state.h"

#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

int32_t hmt_State[HMT_STATE_VALUES] = {-1, -1, -1, -1, -1};

namespace {

bool readSection(VfsFile* f, int32_t* out)
{
    LsR r(f);
    for (int i = 0; i < HMT_STATE_VALUES; ++i)
        out[i] = r.i32();
    // The flag is tested once after the loop, so after a failure out must not be used.
    if (!r.ok)
        ls_Refuse("hmt_fio_Load", "the historical offices section ends early");
    return r.ok;
}

int save(VfsFile* f) { return hmt_fio_Save(f); }
int load(VfsFile* f) { return hmt_fio_Load(f); }
int check(VfsFile* f) { return hmt_fio_Check(f); }

}  // namespace

void hmt_ClearState()
{
    for (int32_t& v : hmt_State)
        v = -1;
}

int hmt_fio_Save(VfsFile* f)
{
    LsW w(f);
    for (int32_t v : hmt_State)
        w.i32(v);
    return w.ok ? 1 : 0;
}

int hmt_fio_Load(VfsFile* f)
{
    int32_t v[HMT_STATE_VALUES];
    if (!readSection(f, v)) {
        hmt_ClearState();
        return 0;
    }
    for (int i = 0; i < HMT_STATE_VALUES; ++i)
        hmt_State[i] = v[i];
    return 1;
}

int hmt_fio_Check(VfsFile* f)
{
    int32_t v[HMT_STATE_VALUES];
    return readSection(f, v) ? 1 : 0;
}

void hmt_InstallSaveSection()
{
    ls_Hooks.section[LS_SEC_HIST_AEMTER] = LsSection{save, load, check};
}

void hmt_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_HIST_AEMTER] = LsSection{};
}

int hmt_GetSonderAmt()
{
    const int32_t i = hmt_State[HMT_SPECIAL_INDEX];
    return i >= 0 && i <= 2 ? 35 + i : 0;
}
