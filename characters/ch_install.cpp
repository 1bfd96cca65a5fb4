// Fills what the game model and the town ask of the characters and of the scene:
// the characters' model table, the savegame's figures and actions and the scene
// binding of the 3D engine; and the script interpreter's host.
#include "characters/ch_install.h"

#include "characters/ch_character.h"
#include "characters/ch_hooks.h"
#include "characters/ch_save.h"
#include "characters/ch_session.h"
#include "characters/d3_model_bind.h"

void ch_Install()
{
    ch_InstallModelHooks();
    ch_InstallSaveHooks();
    ch_InstallSessionHooks();
    d3mb_Install();
    ch_InstallEvtHost();
    ch_InstallNotices();
}
