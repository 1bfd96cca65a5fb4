// The characters in the savegame: the records of the figures of persons and carts
// and the action pool, written and read through the savegame's table.
#pragma once

// Fills the character entries of ls_Hooks (ch_Install calls it).
void ch_InstallSaveHooks();
