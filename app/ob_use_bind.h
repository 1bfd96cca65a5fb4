// The item use's and the equipment screen's hook table bound to the offices, the laws
// and combat.
#pragma once

void main_InstallItemUseHooks();
