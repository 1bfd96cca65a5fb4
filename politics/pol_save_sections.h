// The savegame sections politics owns: offices, laws, missions, alchemist
// offers, historical offices and cannons.
#pragma once

void pol_InstallSaveSections();
void pol_RemoveSaveSections();
