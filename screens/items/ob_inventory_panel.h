// The inventory panel of the top panel, the use-object dialog of a carried object and
// the fighter rows of the thieves' equipment screens.
#pragma once
#include <cstdint>

struct ObjektInst;

enum : int {
    OB_TEXT_NOT_USABLE = 7997,   // the message for a clicked object that is no item
    OB_TEXT_DISCARD = 7998,      // the use dialog's buttons
    OB_TEXT_USE = 7999,
};

// The inventory screen of the current player: refused while a slot window is open or
// the tutorial forbids it.
void ob_InventoryPanel();
bool ob_InventoryPanelOpen();
// The use-object dialog for a carried object: the use's outcome, 0 when not used.
int ob_UseObjectDialog(ObjektInst* object);
// The open use dialog's form and buttons (-1 while none is open).
struct ObUseDialogState {
    int32_t form = -1, discard = -1, use = -1;
};
extern ObUseDialogState ob_UseDialog;
