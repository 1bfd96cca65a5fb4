// Fills the savegame section of the production settings.
#include "ai/ai_install.h"

#include "ai/hp_prod_settings.h"

void ai_Install()
{
    hp_InstallSaveSection();
}
