// Fills the savegame sections the offices, laws and missions own.
#include "politics/pol_install.h"

#include "politics/pol_save_sections.h"

void pol_Install()
{
    pol_InstallSaveSections();
}
