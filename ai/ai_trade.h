// The market trade of masters: what is sold and how much, a human owner's price
// factor, emergency and overfull sales, and one planned trip for every idle cart;
// the long-distance trader's two trip planners.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : uint32_t { AI_MF_SALES_DONE = 0x200 };  // this odd hour's sales decision is made
enum { AI_IDLE_CARTS = 16 };

// The long-distance trader's idle carts, rebuilt at each acting evaluation.
extern ObjektInst* ai_IdleCarts[AI_IDLE_CARTS];
extern int ai_IdleCartCount;

// One cart trip: three sold and three bought slots.
struct AiTrip {
    int32_t sellTo[3];          // destination building, -1 none
    int32_t buyFrom[3];         // source building, -1 none
    uint16_t sellGoods[3];      // 0 none
    uint16_t buyGoods[3];
    int32_t buyAmount[3];
    int sold, bought;
};
void ai_ClearTrip(AiTrip* trip);
// The trip request (type 11) bytes for the cart of the workshop; the crowd flag
// from the transport count and limit.
void ai_BuildTripRequest(uint8_t req[HE_REQUEST_BYTES], const GebaeudeInst* work, const ObjektInst* cart,
                         const Spieler* master, const AiTrip* trip);
// Sends it and counts one more trip started in this step.
int ai_SendTrip(const GebaeudeInst* work, const ObjektInst* cart, const Spieler* master, const AiTrip* trip);
// A cart trip event (type 11) of the workshop carries the cart.
bool ai_CartOnTrip(const GebaeudeInst* work, int32_t cart);

int ai_MeisterTrade(Spieler* master, ObjektInst* container);
int ai_MeisterTradeAllgemein(Spieler* master, ObjektInst* container);
int ai_MeisterTradeFernEinkauf(Spieler* master, ObjektInst* container);
int ai_MeisterTradeFernVerkauf(Spieler* master, ObjektInst* container);
