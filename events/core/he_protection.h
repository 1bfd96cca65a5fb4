// Protection money: whether a building stands under a running protection-money event.
#pragma once

struct GebaeudeInst;

enum { HE_SCHUTZGELD = 98, HE_TEXT_PROTECTED = 6802 };

// 1 when no protection-money event with state 1 runs for the building (its value the
// building's identifier); else text 6802 (owner, building) in a box and 0.
int he_HasNoProtectionMsg(const GebaeudeInst* building);
