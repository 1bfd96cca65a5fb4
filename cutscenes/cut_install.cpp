// Fills the savegame section of the wind state.
#include "cutscenes/cut_install.h"

#include "cutscenes/phy_wind_state.h"

void cut_Install()
{
    phy_InstallSaveSection();
}
