// Rivalries of office holders and computer-run players: started against the person
// who likes them least, run through stages, ended by time, reconciliation or loss.
#pragma once

struct Spieler;

// The rivalry step of the character step: the partner to act against, or null.
Spieler* ai_UpdateRivalry(Spieler* person);
