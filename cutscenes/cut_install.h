// The cutscenes' install (main_InstallAll calls it).
#pragma once

void cut_Install();
