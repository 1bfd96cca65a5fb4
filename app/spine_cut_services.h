// The cutscene services' view of the game sound and the town's locations.
#pragma once

void main_InstallCutServiceHooks();
