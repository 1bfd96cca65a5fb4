#include "cutscenes/phy_wind_state.h"

#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

WindState phy_Wind = {};

namespace {

bool readInto(VfsFile* f, WindState& w)
{
    LsR r(f);
    w.day = r.i32();
    w.hour = r.i32();
    w.minute = r.i32();
    for (float* table : {w.dirX, w.dirZ, w.base, w.swing, w.rate})
        for (int h = 0; h < PHY_WIND_HOURS && r.ok; ++h)
            table[h] = r.f32();
    w.phase = r.f32();
    if (!r.ok)
        ls_Refuse("phy_LoadWind", "the wind block ends early");
    return r.ok;
}

int save(VfsFile* f) { return phy_SaveWind(f); }
int load(VfsFile* f) { return phy_LoadWind(f); }
int check(VfsFile* f) { return phy_CheckWind(f); }

}  // namespace

int phy_SaveWind(VfsFile* f)
{
    const WindState& s = phy_Wind;
    LsW w(f);
    w.i32(s.day);
    w.i32(s.hour);
    w.i32(s.minute);
    for (const float* table : {s.dirX, s.dirZ, s.base, s.swing, s.rate})
        for (int h = 0; h < PHY_WIND_HOURS; ++h)
            w.f32(table[h]);
    w.f32(s.phase);
    return w.ok ? 1 : 0;
}

int phy_LoadWind(VfsFile* f)
{
    return readInto(f, phy_Wind) ? 1 : 0;
}

int phy_CheckWind(VfsFile* f)
{
    WindState w{};
    return readInto(f, w) ? 1 : 0;
}

void phy_InstallSaveSection()
{
    ls_Hooks.section[LS_SEC_WIND] = LsSection{save, load, check};
}

void phy_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_WIND] = LsSection{};
}
