// Binds the locations' hook table to the engine, the game sound and the script
// interpreter of this program, and fills the model's detail-view hook.
#pragma once

void main_OpenLocations();
// Fills the locations' table (main_InstallAll and main_OpenLocations call it).
void main_InstallLocationHooks();
