// The town view's install (main_InstallAll calls it).
#pragma once

void town_Install();
