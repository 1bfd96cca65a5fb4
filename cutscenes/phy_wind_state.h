// The town's wind as the savegame holds it: the time of the last update, the
// hourly directions, base speeds, swings and rates, and the swing's phase.
#pragma once
#include <cstdint>

struct VfsFile;

enum : int { PHY_WIND_HOURS = 24, PHY_WIND_BYTES = 496 };

struct WindState {
    int32_t day, hour, minute;
    float dirX[PHY_WIND_HOURS], dirZ[PHY_WIND_HOURS];
    float base[PHY_WIND_HOURS], swing[PHY_WIND_HOURS], rate[PHY_WIND_HOURS];
    float phase;
};

extern WindState phy_Wind;

int phy_SaveWind(VfsFile* file);
// 0 on the first failed read; the items read before it keep their new values.
int phy_LoadWind(VfsFile* file);
int phy_CheckWind(VfsFile* file);
void phy_InstallSaveSection();
void phy_RemoveSaveSection();
