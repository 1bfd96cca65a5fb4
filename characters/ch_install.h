// The characters' install: the tables of the model and the town that the
// characters fill (main_InstallAll calls it).
#pragma once

void ch_Install();
