// The storage screen of a building: its slots, more slots and a bigger storage,
// paid at once and ordered as events that add them later.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum : int32_t { TRADE_SLOT_PRICE = 8000, TRADE_LEVEL_PRICE = 12800 };
enum : int { TRADE_ORDER_SLOTS = 18, TRADE_ORDER_LEVEL = 19, TRADE_TEXT_FULL = 274 };

int trade_StorageScreen(GebaeudeInst* building, ObjektInst* roomList);
// 1 a goods slot, 2 a special slot, 0 cancelled.
int trade_NewSlotDialog(ObjektInst* storage, GebaeudeInst* building, int goodsSlots, int specialSlots);

// The storage the screen shows, null none.
ObjektInst* trade_FindStorage(GebaeudeInst* building, ObjektInst* roomList);
// The building's first slot order with goods slots (special false) or special slots.
struct HeEvent* trade_SlotOrder(const GebaeudeInst* building, bool special);
// Pays for one slot (kind 1 goods, 2 special) or one level (kind 0) and orders it:
// the running order's count raised on every machine, else a new order. 1 ordered,
// 0 not (too little money, or the payment was refused).
int trade_OrderStorage(GebaeudeInst* building, ObjektInst* storage, int kind);
// Whether the new-slot choice is still open: the slots in use below their maximum
// minus those ordered.
bool trade_CanOrderSlot(const GebaeudeInst* building, const ObjektInst* storage);
// A storage at level 3 or above with every slot in use (text 274, no buttons).
bool trade_StorageComplete(const GebaeudeInst* building, const ObjektInst* storage);
