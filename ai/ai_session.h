// Which machine computes a computer-run person or master: every person is computed by
// exactly one machine, chosen by identifier modulo the player count.
#pragma once

struct Spieler;

// Kinds 2 to 5.
bool ai_IsAiKind(const Spieler* person);
// This client runs the character step of the computer-run person.
bool ai_IsLocalCharacter(const Spieler* person);
// This client computes the person and the person holds no special office.
bool ai_CanRunLocally(const Spieler* person);
// The same decision for the owner of the workplace of a person of kind 0 or 1.
bool ai_CanRunLocallyForOwner(const Spieler* person);
// This client evaluates the master.
bool ai_IsMasterActive(const Spieler* person);
