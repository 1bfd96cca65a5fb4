// The carts of the masters: lost carts sent home and carts bought once per odd hour,
// and the scheduler's step that sends worn carts to repair.
#pragma once
#include <cstdint>

struct Spieler;

enum { AI_HE_REPARATUR = 16 };
enum : uint32_t {
    AI_MF_CARTS_CHECKED = 0x80,     // this odd hour's cart check is done
    AI_MF_MAY_BUY_CARTS = 0x4,      // a human owner allows the master to buy carts
};

// Once per odd hour: carts of the workshop standing at another building go home
// (type 15), the first cart is bought and now and then another one.
// The maximum number of carts of a building prototype (its byte 565; 0 reads as 3).
int ai_MaxCarts(int gebProt);
void ai_MeisterCollectTrans(Spieler* master);

// For an active master with AI flag 0x1: every cart of his workshop's owner below the
// workshop's object tree whose condition is below 40 + rnd(32) gets a repair request
// (due in 10 game seconds). The draws leave the shared generator as it was.
void ai_MeisterRepairCarts(Spieler* master);
