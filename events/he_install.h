// The action events' install: the model's, the savegame's and the interface's
// entries the events fill (main_InstallAll calls it).
#pragma once

void he_Install();
