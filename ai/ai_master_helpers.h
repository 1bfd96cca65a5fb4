// Helpers of the masters' strategies that the scheduler keeps: how many cart trips
// may run at once and how many do, cheap purchases planned into the raw-material
// table and the removal of leftover single units of products.
#pragma once
#include <cstdint>

struct Spieler;
struct ObjektInst;

// truncate(town level x 0.006), within 5..16.
int ai_GetTransportLimit();
// Cart trips (events of type 11) without the crowd mark, plus the trips started in
// this time step times the player count.
int ai_CountTransports();
// Raw materials that are cheap on the town market (below 80 % of the base price) and
// short in the store get a purchase amount, from the market when its stall holds
// enough. A goods kind without a base price is never bought.
void ai_PlanCheapPurchases(const Spieler* master, ObjektInst* store);
// Asks to remove the single unit of every product that is neither sold nor produced.
void ai_ClearLeftoverWares(const ObjektInst* container);
