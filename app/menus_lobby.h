// The network lobby as the session loop runs it.
#pragma once

// Runs the lobby screen: 0 when the game starts, -1 when the player left.
int newgame_PlayerSetup();
