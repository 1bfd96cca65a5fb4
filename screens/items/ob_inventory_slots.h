// The inventory slot window: six input icons, one a carried object of a person (money
// left out), picked like the place's slots. The inventory panel and the transport
// screen embed it.
#pragma once
#include <cstdint>

enum : int { OB_INVENTORY_SLOTS = 6, OB_SLOT_WINDOW_W = 205, OB_SLOT_WINDOW_H = 196 };

struct ObInventorySlot {
    int32_t goods;      // object prototype, 0 empty
    int32_t amount;
    int32_t icon;       // input icon, -1 none
};

// Opens the slot window (only when closed) in the parent window at (x, y) for the
// person (index) with the title text.
void ob_OpenInventorySlots(int32_t parent, int32_t x, int32_t y, uint16_t person, int titleText);
// One frame: the person's objects into the slots and their icons (inactive unless
// interactive); whether a slot holds a chosen amount. Each pick adds its cursor symbol.
bool ob_UpdateInventorySlots(bool interactive = true);
void ob_CloseInventorySlots();
bool ob_InventorySlotsOpen();
// The slot window (-1 closed).
int32_t ob_InventorySlotWindow();
// The slots (OB_INVENTORY_SLOTS of them) and a slot's pick.
ObInventorySlot* ob_InventorySlots();
int32_t ob_InventoryPick(const ObInventorySlot* slot);
void ob_SetInventoryPick(ObInventorySlot* slot, int32_t pick, int32_t top);
void ob_ResetInventoryPicks();
// Whether any slot holds a pick.
bool ob_AnyInventoryPick();
// Whether the point lies over the open slot window.
bool ob_OverInventory(int32_t x, int32_t y);
void ob_ShowInventorySlots(bool show);
