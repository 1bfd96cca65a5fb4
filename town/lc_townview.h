// The town view: the loop of a player's turn.
#pragma once

// Runs the player's turn in the town. Built with the town view; until then it returns at once.
void lc_RunTownView();
