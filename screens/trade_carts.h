// The carts of the transport screen: the list of the player's idle carts at the
// building with their cargo, condition, escort and route controls, and the routines
// behind the list buttons (send, repair, new cart, sell carts).
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct HeEvent;

enum : int {
    TRADE_CARTS = 16, TRADE_CARGO = 3, TRADE_PROT_CART_S = 308, TRADE_PROT_CART_M = 309, TRADE_PROT_CART_L = 310,
    TRADE_PROT_CARGO = 477, TRADE_CART_BUSY = 0x01, TRADE_CART_BLOCKED = 0x20, TRADE_CART_LIMIT = 3,
    TRADE_HE_TRANSPORT = 15, TRADE_HE_REPAIR = 16, TRADE_HE_CART_WAIT = 17,
};

struct TradeCartEntry {
    ObjektInst* cart = nullptr;
    HeEvent* travel = nullptr;      // its running transport event, null none
    int selected = 0;
    int32_t icon = -1, cargoWindow = -1, conditionBar = -1, escortButton = -1, routeButton = -1;
    int32_t inputs[TRADE_CARGO] = {-1, -1, -1};
    int32_t bars[TRADE_CARGO] = {-1, -1, -1};
    int32_t goods[TRADE_CARGO] = {};    // the goods an input shows, 0 none
    int32_t amounts[TRADE_CARGO] = {};  // and their amounts in the box
    int32_t shownEscort = -1, shownRoute = -1;
};
extern TradeCartEntry trade_CartList[TRADE_CARTS];

// Empties the list (its objects deleted).
void trade_ResetCartList();
// One frame of the list in the window: leavers dropped, newcomers taken, the cargo,
// bars and buttons refreshed; placePicks makes the cargo inputs inactive.
void trade_UpdateCartList(int32_t window, GebaeudeInst* cartBuilding, bool market, bool placePicks);
// The list entry of a cart, null none.
TradeCartEntry* trade_CartEntry(const ObjektInst* cart);
// The cart's cargo box (prototype 477), null none.
ObjektInst* trade_CargoBox(ObjektInst* cart);
bool trade_CartBusy(const ObjektInst* cart);
// The pick of a cargo input (0 none), and its reset.
int32_t trade_CargoPick(const TradeCartEntry* e, int i);
void trade_SetCargoPick(TradeCartEntry* e, int i, int32_t pick);
// A click on the list's own objects (escort, route); true when taken. The routing
// window hides the screen's form while it is open.
bool trade_CartListClick(int32_t object, int32_t form = -1);

// Escort cost of a cargo value at a level (0..3).
int32_t trade_EscortCost(float cargoValue, int level);
int32_t trade_CartEscortCost(ObjektInst* cart, int level);
// The value of selling carts: 40 % of their prices at their conditions.
int32_t trade_CartSaleValue(ObjektInst* const* carts, int count);
// Repair cost and largest damage of carts.
int32_t trade_RepairCost(ObjektInst* const* carts, int count, int* largestDamage);

void trade_BuyCartScreen(GebaeudeInst* building);
// Asks, then removes the carts (command 43) and pays their value, in one group. 1 sold.
int trade_SellCarts(ObjektInst* const* carts, int count);
// The sale without asking.
int trade_SellCartsNow(ObjektInst* const* carts, int count);
// Asks, checks the money, then pays the repairs and orders them (events of type 16)
// in one group: 1 ordered.
int trade_RepairCarts(GebaeudeInst* building, ObjektInst* const* carts, int count);
// The repairs ordered without asking.
int trade_OrderRepairs(GebaeudeInst* building, ObjektInst* const* carts, int count);
// Below three carts attached to the building.
bool trade_CanBuyCart(const GebaeudeInst* building);
// Pays and creates a cart of the prototype at the building, in one group: 1 done.
int trade_BuyCart(GebaeudeInst* building, int prot);
int32_t trade_SendCart(uint16_t person, ObjektInst* cart, GebaeudeInst* source, GebaeudeInst* target);
void trade_EndCartWait(ObjektInst* cart);
// Every type-17 event of the cart due now with run state -1, by command 29.
void trade_EndCartWaits(ObjektInst* cart);
// The test behind trade_IsCartAtBuilding (events/hooks/trade_he_types_hooks.h, which
// calls it through the hook with the cart first).
bool trade_CartAtBuilding(int32_t building, int32_t cart);
// The list buttons: send (0), repair (1), new cart (2), sell carts (3).
void trade_CartButton(int which, GebaeudeInst* building, int mode);
