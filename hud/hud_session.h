// What the session loop calls of the 2D interface's new-game services.
#pragma once

// Assigns the local player slots after the new town is set up.
void newgame_SetupLocalPlayers();
