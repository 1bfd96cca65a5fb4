// Fills the cutscene and combat modules' hook entries and the savegame section of the wind.
#include "cutscenes/cut_install.h"

#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/kampf_records.h"
#include "cutscenes/phy_wind_state.h"

void cut_Install()
{
    phy_InstallSaveSection();
    cut_InstallQueue();
    cut_InstallDecisions();
    kampf_InstallRecords();
}
