// The lockstep check of acts that one machine sends from its own model: two machines
// play the same idle script while machine 0's local hook acts; they end equal, and the
// same game without the acts ends elsewhere (the acts were sent and ran).
#pragma once
#include <cstdint>
#include <vector>

#include "world/cm_record.h"

// The lockstep tiny town with the offices' core and the characters installed, the
// characters' clock steps idle and two players: the human players' identifiers.
std::vector<int32_t> aif_LockstepTown();
// 120 deltas of a plain person field of the machine's own player.
std::vector<cm_Command> aif_IdleScript(int machine, const std::vector<int32_t>& players);
void aif_ExpectActsAgree(std::vector<int32_t> (*setup)(), void (*act)(int machine));
