// The script command groups' install (main_InstallAll calls it).
#pragma once

void ecmd_Install();
