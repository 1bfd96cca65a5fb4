// The offices' and laws' install (main_InstallAll calls it).
#pragma once

void pol_Install();
