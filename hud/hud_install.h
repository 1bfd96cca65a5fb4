// The interface's install: the model's and the savegame's entries that the
// interface fills (main_InstallAll calls it).
#pragma once

void hud_Install();
