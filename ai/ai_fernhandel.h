// The long-distance trader: every third hour his idle carts, the purchase and sale
// candidates of the trading posts, the producers and the town market, and one trip.
#pragma once

struct Spieler;
struct ObjektInst;

enum : unsigned { AI_MF_TRADER_ACTED = 0x20 };  // acted in this third hour

void ai_CalcMeisterFernhandel(Spieler* master);
// Fills the raw-material table with purchase and the product table with sale
// candidates; trading posts only when the trader has a large cart.
void ai_BuildHandelTabelle(Spieler* master, ObjektInst* storage, bool withoutBigCart);
