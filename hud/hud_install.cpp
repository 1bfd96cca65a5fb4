// Fills the hot-key section of the savegame and the person names of the model.
#include "hud/hud_install.h"

#include "hud/hud_keys.h"
#include "hud/io_person.h"

void hud_Install()
{
    hud_InstallHotkeySection();
    io_InstallModelHooks();
}
