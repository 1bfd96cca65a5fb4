// The carts of the masters: the scheduler's step that sends worn carts to repair.
#pragma once

struct Spieler;

enum { AI_HE_REPARATUR = 16 };

// For an active master with AI flag 0x1: every cart of his workshop's owner below the
// workshop's object tree whose condition is below 40 + rnd(32) gets a repair request
// (due in 10 game seconds). The draws leave the shared generator as it was.
void ai_MeisterRepairCarts(Spieler* master);
