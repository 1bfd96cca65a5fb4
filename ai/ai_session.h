// Which machine computes a person, as the session steps ask it.
#pragma once

struct Spieler;

// This client computes the person's AI: single player always; in a network game
// when the identifier modulo the player count is this machine's number.
bool ai_CanRunLocally(const Spieler* person);
// The same question for a network game's computer characters.
bool ai_IsLocalCharacter(const Spieler* person);
// A master with a workplace whose owner is not another machine's player.
bool ai_IsMasterActive(const Spieler* person);
