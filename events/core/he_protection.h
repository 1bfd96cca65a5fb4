// Protection money: whether a building stands under paid protection.
#pragma once

struct GebaeudeInst;

enum { HE_SCHUTZGELD = 98, HE_TEXT_PROTECTED = 6802 };

// 1 when the building is null or no protection-money event names it as its target
// with the owner's answer "pays"; else 0. Callers tell the player (text 6802).
int he_HasNoProtectionMsg(const GebaeudeInst* building);
