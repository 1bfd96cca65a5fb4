// Fills what the game model and the town ask of the characters and of the scene:
// the characters' model table and the scene binding of the 3D engine.
#include "characters/ch_install.h"

#include "characters/ch_hooks.h"
#include "characters/d3_model_bind.h"

void ch_Install()
{
    ch_InstallModelHooks();
    d3mb_Install();
}
