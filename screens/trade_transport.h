// The transport screen: goods between a place (a store, a market stall, the transport
// office's containers), the player's carts at the building and his inventory, free at
// his own places and at the town's prices elsewhere.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "hud/io_text.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum : int {
    TRADE_MODE_PLACE = 1, TRADE_MODE_SALE = 2, TRADE_MODE_PURCHASE = 4, TRADE_MODE_STALL = 8,
    TRADE_MODE_MARKET = 9,
};

// The open screen's state (this machine's alone).
struct TransportState {
    GebaeudeInst* building = nullptr;       // the place's building (the market's with mode bit 8)
    GebaeudeInst* cartBuilding = nullptr;   // where the carts are listed
    ObjektInst* room = nullptr;             // the location's current room, null none
    ObjektInst* catalogue = nullptr;        // the goods list of the room (prototype 255), null none
    ObjektInst* place = nullptr;            // the place container, null: the place shows nothing
    int mode = 0;
    int town = 0;
    bool own = false, buy = false, sell = false, market = false;
    float haggle = 1.0f;                    // the trading factor, 1 where it does not apply
};
extern TransportState trade_Transport;

// The building's lookups and the opening flags of a mode.
void trade_TransportOpenState(TransportState* s, GebaeudeInst* building, int mode);
// The flags of a frame: a closed foreign place trades nothing without rights 0x200;
// item 665 lets the player buy.
void trade_TransportRefreshFlags(TransportState* s);
// The unit price of goods taken from the place (buy) or brought into it; 0 where the
// flag is not set.
float trade_TransportPrice(const TransportState* s, int goods, bool buy);
// The factor a move uses: the trading factor on a draw below 0.25, else 1.
float trade_HaggleForMove(float factor);
// The draw (0..1) behind trade_HaggleForMove: this machine's own generator, its price
// travels in the commands. Tests replace it.
extern float (*trade_HaggleDraw)();

// Moves the picked goods of the place slots (special slots first) to the destination:
// 0 when no person is given and no container with the destination id exists, else 1.
int ob_TransportFromLager(int32_t destination, ObjektInst* source, GebaeudeInst* building, int priced,
                          Spieler* person, float factor, int town, int mode);
// The buy price of the place picks; its negation is the payment the top panel shows.
int32_t trade_PickedGoodsPrice(GebaeudeInst* building, float factor, int mode);
// The pending payment of the open screen (0 none).
int32_t trade_PendingBalance();

// The moves; each returns the number of goods commands it sent.
int trade_MovePlaceToCart(TransportState* s, ObjektInst* cart);
int trade_MovePlaceToInventory(TransportState* s);
int trade_MoveInventoryToPlace(TransportState* s);
int trade_MoveInventoryToCart(TransportState* s, ObjektInst* cart);
int trade_MoveCartToPlace(TransportState* s);
int trade_MoveCartToInventory(TransportState* s);
// The discard button after its confirmation.
int trade_DiscardPicks(TransportState* s);
// Place, cart and inventory picks all dropped, the cursor symbols cleared.
void trade_CancelPicks();

// Whether a place slot, a cart's cargo input or an inventory slot holds a pick.
bool trade_PlacePicks();
bool trade_CartPicks();
// The player of this machine (none before the game has him); a line in the status bar.
Spieler* trade_Self();
void trade_Status(int textId, std::initializer_list<IoArg> args = {});

int trade_TransportScreen(GebaeudeInst* building, int mode);
void trade_OpenVerkaufScreen(GebaeudeInst* building);
void trade_OpenFerneinkaufScreen(GebaeudeInst* building);
// The transport screen is the innermost running loop.
bool trade_TransportScreenOpen();

// Fills the hooks the top panel and the cart transport read.
void trade_InstallTransport();
