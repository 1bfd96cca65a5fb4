// The bank master: the interest rate follows the town's interest law, the foreign
// currencies and the town's own are balanced against the budget and the owner.
#pragma once

struct Spieler;

void ai_CalcMeisterBank(Spieler* master);
