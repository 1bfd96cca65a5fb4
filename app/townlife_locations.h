// Binds the locations' hook table to the engine, the game sound and the script
// interpreter of this program, and fills the model's detail-view hook.
#pragma once

void main_OpenLocations();
