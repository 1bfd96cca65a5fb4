// The tutorial's chapter choice and player preset, in the least form the main
// menu needs until the tutorial is built: no chapter can be chosen yet.
#pragma once

// 1 when a tutorial was chosen.
int FTChooseTutorial();
// Presets the new player for a tutorial game.
void FTSetupTutorialPlayer();
