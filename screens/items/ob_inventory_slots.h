// The inventory slots of a person as the trading screens show them: one input icon a
// carried goods kind (money left out), picked like the place's slots. Least form of the
// inventory panel until its own screen is built: six slots in a row.
#pragma once
#include <cstdint>

enum : int { OB_INVENTORY_SLOTS = 6 };

struct ObInventorySlot {
    int32_t goods;      // object prototype, 0 empty
    int32_t amount;
    int32_t icon;       // input icon, -1 none
};

// Opens the slots in the window at (x, y) for the person (index) with the title text.
void ob_OpenInventorySlots(int32_t window, int32_t x, int32_t y, uint16_t person, int titleText);
// One frame: the person's goods into the slots and their icons (inactive unless
// interactive); whether a slot holds a pick.
bool ob_UpdateInventorySlots(bool interactive);
void ob_CloseInventorySlots();
// The slots (OB_INVENTORY_SLOTS of them) and a slot's pick.
ObInventorySlot* ob_InventorySlots();
int32_t ob_InventoryPick(const ObInventorySlot* slot);
void ob_SetInventoryPick(ObInventorySlot* slot, int32_t pick, int32_t top);
void ob_ResetInventoryPicks();
// Whether the point lies over the open slots' panel.
bool ob_OverInventory(int32_t x, int32_t y);
void ob_ShowInventorySlots(bool show);
