// The inventory panel: the current player's slot window in its own form; a clicked
// item opens the use-object dialog, which discards the picked units or uses the item.
#include "screens/items/ob_inventory_panel.h"

#include "base/input.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "screens/items/ob_inventory_slots.h"
#include "screens/items/ob_use.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_markt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

namespace {

enum : int { FT_INVENTORY = 20, UI_INVENTORY = 4096, TEXT_TITLE = 7995, TEXT_GOODS = 2472, TEXT_PROMPT = 4067,
             TEXT_ACTIVE = 4068, TEXT_ASK_DISCARD = 4070, GFX_GOODS = 223, MODE_TUTORIAL = 0x80 };
constexpr uint32_t kPanelFlags = 0x657c7, kDialogFlags = 0x677c7;
// In this file only the addresses of these two are used: they tell the panel loop and the dialog
// loop apart for HudLoopScope and the frame hook.
const char s_panelLoop = 0, s_dialogLoop = 0;
bool s_open = false;

void notify(int phase)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(FT_INVENTORY, nullptr, phase, 0);
}

// Without a gameMode hook the answer is false, so discarding is then allowed.
bool tutorial()
{
    return hud_TurnHooks.gameMode && (hud_TurnHooks.gameMode() & MODE_TUTORIAL);
}

// Picks and cursor symbols show the same choice and have to be cleared together.
void clearPicks()
{
    ob_ResetInventoryPicks();
    d2_ClearCursorSymbols();
}

// A slot keeps the goods number, not the object, so the object is searched anew in the player's
// chain. Null when no units are left or there is no player.
ObjektInst* objectOf(const ObInventorySlot& s, const Spieler* p)
{
    for (ObjektInst* o = p ? gm_FirstObjekt(p) : nullptr; o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == s.goods && o->menge > 0)
            return o;
    return nullptr;
}

// Every picked slot's units leave the current player (command 17, no price).
void discardPicks(const Spieler* p)
{
    ObInventorySlot* slots = ob_InventorySlots();
    // Covers the picks of all slots, not just that of the item whose dialog is open. The picks are
    // read here before the reset below drops them, and without a player only the reset happens.
    for (int i = 0; p && i < OB_INVENTORY_SLOTS; ++i) {
        const int32_t pick = ob_InventoryPick(&slots[i]);
        if (pick > 0)
            cm_RequestSellObjekt(-1, p->id, slots[i].goods, pick, int(init_StadtIndex), 0);
    }
    ob_ResetInventoryPicks();
}

}  // namespace

ObUseDialogState ob_UseDialog;

bool ob_InventoryPanelOpen()
{
    return s_open;
}

// Runs its own frame loop until the item is used, the right button is pressed or the frame hook
// returns 0. Only the use button leads to ob_UseItem, whose result is returned; the other ways out
// give 0.
int ob_UseObjectDialog(ObjektInst* object)
{
    if (!object || !hud_Hooks.frame)
        return 0;
    const Spieler* p = gm_SpielerAt(AktSpieler);
    const int32_t form = d2_LoadForm(0, 0, "panel\\useobj");
    if (form < 1)
        return 0;
    d2_CenterForm(form);
    // A form without window 1 or 2 puts the texts or buttons into its window 0.
    const int32_t wText = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
    const int32_t wButtons = d2_GetFormWindow(form, 2) >= 0 ? d2_GetFormWindow(form, 2) : d2_GetFormWindow(form, 0);
    char name[96], text[160], label[64];
    io_FormatText(name, sizeof name, TEXT_GOODS + 2 * object->prot);
    const ObItemDef* row = ob_FindCarriedItemDef(object->prot);
    const uint32_t mask = p ? gm_GetU32(p, SP_ITEM_EFFEKTE) : 0;
    // An item whose effect bit is already set for the player gets the active text, as does one
    // without a definition. An effect bit of 0 never counts as active.
    if (!row || (row->effectBit && (mask & row->effectBit))) {
        io_TextIn(wText, TEXT_ACTIVE, {IoArg(static_cast<const char*>(name))});
    } else {
        io_FormatText(text, sizeof text, int(row->textId));
        io_TextIn(wText, TEXT_PROMPT,
                {IoArg(static_cast<const char*>(name)), IoArg(static_cast<const char*>(text)),
                 IoArg(static_cast<const char*>(name))});
    }
    io_FormatText(label, sizeof label, OB_TEXT_DISCARD);
    const int32_t discard = d2_WinAddTextButton(16, 8, 0, label, wButtons);
    io_FormatText(label, sizeof label, OB_TEXT_USE);
    const int32_t use = d2_WinAddTextButton(150, 8, 0, label, wButtons);
    // The form and button handles are public while the dialog is open and are reset once its form
    // is closed.
    ob_UseDialog = ObUseDialogState{form, discard, use};
    bool used = false;
    // The scope object belongs to the for statement, so it ends on every way out of the loop,
    // before the form is closed.
    for (const HudLoopScope leaving(&s_dialogLoop);;) {
        // One input a frame: the question's box runs frames of its own.
        const D2Object* c = d2_ClickedObject;
        if (c && discard >= 0 && c->number == discard && !tutorial()) {
            // Only the answer 1 discards. The dialog stays open afterwards in either case, and the
            // cursor symbols are cleared both times.
            if (hud_MessageBox(TEXT_ASK_DISCARD, 0,
                               {IoArg(static_cast<const char*>(name)), IoArg(static_cast<const char*>(name))}) == 1)
                discardPicks(p);
            d2_ClearCursorSymbols();
        } else if (c && use >= 0 && c->number == use) {
            used = true;
            break;
        } else if (in_Mouse.rclick) {
            break;
        }
        if (!hud_Hooks.frame(&s_dialogLoop, kDialogFlags))
            break;
    }
    // The form is gone before the item is used, so whatever ob_UseItem shows does not meet an open
    // dialog.
    d2_CloseForm(form);
    ob_UseDialog = ObUseDialogState{};
    if (!used)
        return 0;
    ObItemUse record;
    record.object = object;
    return ob_UseItem(gm_SpielerAt(AktSpieler), &record);
}

// Does nothing while a slot window is open, without a frame hook, or when the uiAllowed hook
// refuses the panel.
void ob_InventoryPanel()
{
    if (ob_InventorySlotsOpen() || !hud_Hooks.frame)
        return;
    if (ft_HudHooks.uiAllowed && !ft_HudHooks.uiAllowed(UI_INVENTORY))
        return;
    // Phase 0 is answered by phase 1 on each later way out, including a form that fails to load.
    notify(0);
    // Places the form from the lower right corner: a 1024 x 768 screen gives 680, 504.
    const int32_t form = d2_LoadForm(d2_State.screenWidth - 344, d2_State.screenHeight - 264, "panel\\inventory_2");
    if (form < 1) {
        notify(1);
        return;
    }
    s_open = true;
    const int32_t window = d2_GetFormWindow(form, 0);
    ob_OpenInventorySlots(window, 16, 12, AktSpieler, TEXT_TITLE);
    for (const HudLoopScope leaving(&s_panelLoop);;) {
        ob_UpdateInventorySlots(true);
        const D2Object* c = d2_ClickedObject;
        ObInventorySlot* slots = ob_InventorySlots();
        bool handled = false;
        for (int i = 0; c && i < OB_INVENTORY_SLOTS && !handled; ++i) {
            ObInventorySlot& s = slots[i];
            if (s.icon < 0 || c->number != s.icon)
                continue;
            ObjektInst* o = objectOf(s, gm_SpielerAt(AktSpieler));
            if (o && ob_FindCarriedItemDef(o->prot)) {
                // The panel is hidden while the dialog runs. The clicked slot's pick is cleared
                // only afterwards, because the dialog's discard still needs it.
                d2_ShowForm(form, 0);
                ob_UseObjectDialog(o);
                ob_SetInventoryPick(&s, 0, s.amount);
                d2_ClearCursorSymbols();
                d2_ShowForm(form, 1);
            } else {
                hud_MessageBox(OB_TEXT_NOT_USABLE, 0);
            }
            handled = true;
        }
        // A dialog or box ran its own frames: their input is not this frame's.
        if (!handled && in_Mouse.rclick) {
            // A right click with something picked only drops the picks. The next one, with nothing
            // picked, closes the panel.
            if (ob_AnyInventoryPick() || d2_CountCursorSymbols() > 0)
                clearPicks();
            else
                break;
        }
        if (!hud_Hooks.frame(&s_panelLoop, kPanelFlags))
            break;
    }
    // The slots live in a window of the form, so they are closed before it.
    ob_CloseInventorySlots();
    d2_CloseForm(form);
    s_open = false;
    notify(1);
}
