#include "cutscenes/phy_wind_state.h"

#include <cmath>

#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

WindState phy_Wind = {};

namespace {

// A NaN or an infinity would reach the shots and, through them, the ground lookups.
bool finite(const WindState& w)
{
    for (const float* table : {w.dirX, w.dirZ, w.base, w.swing, w.rate})
        for (int h = 0; h < PHY_WIND_HOURS; ++h)
            if (!std::isfinite(table[h]))
                return false;
    return std::isfinite(w.phase);
}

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
    if (!r.ok) {
        ls_Refuse("phy_LoadWind", "the wind block ends early");
        return false;
    }
    if (!finite(w)) {
        ls_Refuse("phy_LoadWind", "the wind block holds a value that is not finite");
        return false;
    }
    return true;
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
    // A short block keeps what it read; a block with a value that is not finite is
    // refused whole and the wind stays as it was.
    const WindState before = phy_Wind;
    if (readInto(f, phy_Wind))
        return 1;
    if (!finite(phy_Wind))
        phy_Wind = before;
    return 0;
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
