// The inventory slot window: a child window with its frame and title, and six input
// icons for the person's carried objects, three to a row.
#include "screens/items/ob_inventory_slots.h"

#include "hud/io_text.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/ob_item_table.h"

namespace {

// Goods graphics and texts are offsets from a base by object prototype. Prototype 10 takes graphic
// 223 + 10 = 233 and name text 2472 + 2 * 10 = 2492; the name texts lie two apart.
enum : int { KIND_MONEY = 9, GFX_GOODS = 223, GFX_FRAME = 1415, FONT_SLOT = 84, TEXT_GOODS = 2472,
             TEXT_UNITS = 16361 };

// The one slot window's state, so no second one can be open beside it. A window of -1 means
// closed. Slots keep a prototype and no object pointer, which is why the object is looked up again
// on each update.
struct SlotWindow {
    int32_t window = -1, title = -1;
    bool shown = true;
    uint16_t person = 0xFFFF;
    ObInventorySlot slots[OB_INVENTORY_SLOTS];
};
SlotWindow s_win;

void drop(ObInventorySlot& s)
{
    if (s.icon >= 0)
        d2_DeleteObject(s.icon);
    // The icon becomes -1, not 0, because the rest of the code takes 0 and above for a live icon.
    s = ObInventorySlot{0, 0, -1};
}

bool carried(const ObjektInst* o)
{
    return o && o->prot && gm_ObjArt(o->prot) != KIND_MONEY && o->menge > 0;
}

const ObjektInst* findCarried(const Spieler* p, int prot)
{
    // The first stack of the prototype wins. A second stack of the same prototype gets no slot of
    // its own and does not add to the amount shown.
    for (const ObjektInst* o = p ? gm_FirstObjekt(p) : nullptr; o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == prot && carried(o))
            return o;
    return nullptr;
}

// An item's icon is off while the item works, its progress the part of the time gone.
void itemState(int32_t icon, const ObjektInst* o, bool interactive)
{
    D2Object* io = d2_Obj(icon);
    if (!io)
        return;
    const ObItemDef* d = ob_FindCarriedItemDef(o->prot);
    if (d && ob_ItemActive(o)) {
        d2_EnableObject(icon, 0);
        // With a duration of 24 and a rest of 18 the progress is 1 - 18/24 = 0.25. A rest above
        // the duration would make it negative, so it is cut to 0.
        io->progress = d->duration > 0 ? 1.0f - float(ob_ItemRest(o)) / float(d->duration) : 0.0f;
        if (io->progress < 0.0f)
            io->progress = 0.0f;
    } else {
        d2_EnableObject(icon, interactive);
        io->progress = 0.0f;
    }
}

}  // namespace

void ob_OpenInventorySlots(int32_t parent, int32_t x, int32_t y, uint16_t person, int titleText)
{
    if (s_win.window >= 0)
        return;
    s_win = SlotWindow{};
    // Value initialisation leaves each icon at 0, which would pass as a live icon, so the slots
    // are set to -1 before an update or a close can look at them.
    for (ObInventorySlot& s : s_win.slots)
        s = ObInventorySlot{0, 0, -1};
    s_win.person = person;
    s_win.window = d2_WinAddWindow(x, y, OB_SLOT_WINDOW_W, OB_SLOT_WINDOW_H, 0, parent);
    if (s_win.window < 0)
        return;
    d2_WinAddShape(0, 0, GFX_FRAME, s_win.window);
    s_win.title = d2_WinAddWindow(0, 44, OB_SLOT_WINDOW_W, 30, D2W_TEXT | D2W_CENTRE, s_win.window);
    if (D2Window* t = d2_Win(s_win.title)) {
        t->font = FONT_SLOT;
        // io_Text writes into the current window, so the title becomes current for the call.
        // Afterwards the former one returns, or the slot window if the former no longer exists.
        const int32_t saved = d2_CurrentWindow;
        d2_CurrentWindow = s_win.title;
        io_Text(titleText);
        d2_CurrentWindow = d2_Win(saved) ? saved : s_win.window;
    }
}

void ob_CloseInventorySlots()
{
    if (s_win.window < 0)
        return;
    // The icons are deleted through their slots while the window still exists; the reset below
    // then forgets their ids.
    for (ObInventorySlot& s : s_win.slots)
        drop(s);
    d2_DeleteWindow(s_win.window);
    s_win = SlotWindow{};
}

bool ob_InventorySlotsOpen()
{
    return s_win.window >= 0;
}

int32_t ob_InventorySlotWindow()
{
    return s_win.window;
}

bool ob_UpdateInventorySlots(bool interactive)
{
    if (s_win.window < 0 || s_win.person >= GM_MAX_SPIELER)
        return false;
    const Spieler* p = gm_SpielerAt(s_win.person);
    bool picked = false;
    // The shown objects: gone ones free their slot, the others follow their amount.
    for (ObInventorySlot& s : s_win.slots) {
        // Gone objects are dealt with before new ones are placed, so a slot freed here can be
        // filled again in the same call.
        if (!s.goods)
            continue;
        const ObjektInst* o = findCarried(p, s.goods);
        if (!o) {
            drop(s);
            continue;
        }
        s.amount = o->menge;
        if (s.icon < 0)
            continue;
        int32_t pick = d2_GetObjectValue(s.icon);
        // The pick is held to what is still carried: a pick of 5 with 3 left becomes 3. The icon
        // is written to only when its maximum or value differs.
        pick = pick < 0 ? 0 : pick > s.amount ? s.amount : pick;
        if (const D2InputIcon* ic = d2_IconOf(s.icon); !ic || ic->maximum != s.amount || ic->value != pick)
            d2_SetObjectValue(s.icon, 0, s.amount, pick, 0);
        char name[96], tip[160];
        io_FormatText(name, sizeof name, TEXT_GOODS + 2 * s.goods);
        io_FormatText(tip, sizeof tip, "%s~ %li %s", {name, int(s.amount), io_Id(TEXT_UNITS)});
        d2_SetTooltip(s.icon, tip);
        itemState(s.icon, o, interactive && s_win.shown);
        if (pick > 0) {
            picked = true;
            d2_SetCursorSymbolCount(GFX_GOODS + s.goods, pick);
        }
    }
    // New objects take the first empty slot; beyond six they wait.
    for (const ObjektInst* o = p ? gm_FirstObjekt(p) : nullptr; o; o = gm_ObjektOfHandle(o->hNext)) {
        if (!carried(o))
            continue;
        int free = -1;
        bool shown = false;
        // One pass answers two questions: whether the prototype already has a slot and which empty
        // slot comes first. A prototype already shown is skipped even when slots are free.
        for (int j = 0; j < OB_INVENTORY_SLOTS && !shown; ++j) {
            shown = s_win.slots[j].goods == o->prot;
            if (free < 0 && !s_win.slots[j].goods)
                free = j;
        }
        if (shown || free < 0)
            continue;
        ObInventorySlot& s = s_win.slots[free];
        s.goods = o->prot;
        s.amount = o->menge;
        // Columns are 56 apart and rows 54. Slot 4 is column 1, row 1, at x = 56 + 21 = 77 and y =
        // 54 + 74 = 128.
        s.icon = d2_WinOpenInputIcon((free % 3) * 56 + 21, (free / 3) * 54 + 74, GFX_GOODS + o->prot,
                                     D2I_NUMBER | D2I_PIECES, s_win.window);
        // The slot keeps its goods without an icon. Later updates follow the amount but do not try
        // to open the icon again while the object is carried.
        if (s.icon < 0)
            continue;
        d2_SetObjectFont(s.icon, FONT_SLOT);
        d2_SetObjectValue(s.icon, 0, s.amount, 0, 0);
        char name[96], tip[160];
        io_FormatText(name, sizeof name, TEXT_GOODS + 2 * s.goods);
        io_FormatText(tip, sizeof tip, "%s~ %li Stück", {name, int(s.amount)});
        d2_SetTooltip(s.icon, tip);
        itemState(s.icon, o, interactive && s_win.shown);
        d2_ShowObject(s.icon, s_win.shown);
    }
    return picked;
}

ObInventorySlot* ob_InventorySlots()
{
    // Points into the static state. The next update may empty or refill a slot behind this
    // pointer.
    return s_win.slots;
}

int32_t ob_InventoryPick(const ObInventorySlot* s)
{
    if (!s || !s->goods || s->icon < 0)
        return 0;
    const int32_t v = d2_GetObjectValue(s->icon);
    // The amount dates from the last update, so the icon's value is cut to it here as well.
    return v < 0 ? 0 : v > s->amount ? s->amount : v;
}

void ob_SetInventoryPick(ObInventorySlot* s, int32_t pick, int32_t top)
{
    // The maximum may differ from the slot's amount, but not for long: the next
    // ob_UpdateInventorySlots sets it back to the amount carried.
    if (s && s->icon >= 0)
        d2_SetObjectValue(s->icon, 0, top, pick, 0);
}

void ob_ResetInventoryPicks()
{
    for (ObInventorySlot& s : s_win.slots)
        if (s.icon >= 0)
            d2_SetObjectValue(s.icon, 0, s.amount, 0, 0);
}

bool ob_OverInventory(int32_t x, int32_t y)
{
    const D2Window* w = s_win.shown ? d2_Win(s_win.window) : nullptr;
    // The right and bottom edges are outside. A hidden window counts as not hit.
    return w && x >= w->x && x < w->x + w->w && y >= w->y && y < w->y + w->h;
}

void ob_ShowInventorySlots(bool show)
{
    // The flag is kept as well as passed on, since the update reads it to disable icons and to
    // hide those it opens.
    s_win.shown = show;
    if (const D2Window* w = d2_Win(s_win.window))
        d2_ShowObject(w->object, show);
}

bool ob_AnyInventoryPick()
{
    const ObInventorySlot* slots = ob_InventorySlots();
    for (int i = 0; i < OB_INVENTORY_SLOTS; ++i)
        if (ob_InventoryPick(&slots[i]) > 0)
            return true;
    return false;
}
