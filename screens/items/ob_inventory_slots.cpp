// The inventory slots of the trading screens: a person's carried goods as input icons
// in a row, picked like the place's slots.
#include "screens/items/ob_inventory_slots.h"

#include "hud/io_text.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

enum : int { KIND_MONEY = 9, GFX_GOODS = 223, GFX_INPUT = 138, FONT_SLOT = 84, STEP = 44, TEXT_GOODS = 2472,
             TEXT_UNITS = 16361, PANEL_W = OB_INVENTORY_SLOTS * STEP, PANEL_H = 60 };

struct Panel {
    bool open = false, shown = true;
    int32_t window = -1, x = 0, y = 0, title = -1;
    uint16_t person = 0xFFFF;
    ObInventorySlot slots[OB_INVENTORY_SLOTS];
    bool interactive[OB_INVENTORY_SLOTS];
};
Panel s_panel;

void drop(ObInventorySlot& s)
{
    if (s.icon >= 0)
        d2_DeleteObject(s.icon);
    s = ObInventorySlot{0, 0, -1};
}

bool carried(const ObjektInst* o)
{
    return o && o->prot && gm_ObjArt(o->prot) != KIND_MONEY && o->menge > 0;
}

}  // namespace

void ob_OpenInventorySlots(int32_t window, int32_t x, int32_t y, uint16_t person, int titleText)
{
    ob_CloseInventorySlots();
    s_panel.open = true;
    s_panel.shown = true;
    s_panel.window = window;
    s_panel.x = x;
    s_panel.y = y;
    s_panel.person = person;
    for (ObInventorySlot& s : s_panel.slots)
        s = ObInventorySlot{0, 0, -1};
    char title[128];
    io_FormatText(title, sizeof title, titleText);
    s_panel.title = d2_Win(window) ? d2_WinAddText(x, y, title, window) : -1;
}

void ob_CloseInventorySlots()
{
    if (!s_panel.open)
        return;
    for (ObInventorySlot& s : s_panel.slots)
        drop(s);
    if (s_panel.title >= 0)
        d2_DeleteObject(s_panel.title);
    s_panel = Panel{};
}

bool ob_UpdateInventorySlots(bool interactive)
{
    if (!s_panel.open || s_panel.person >= GM_MAX_SPIELER)
        return false;
    const Spieler* p = gm_SpielerAt(s_panel.person);
    // Slots whose goods are gone are freed; new goods take the first free slot.
    for (ObInventorySlot& s : s_panel.slots) {
        if (!s.goods)
            continue;
        const ObjektInst* o = nullptr;
        for (o = p ? gm_FirstObjekt(p) : nullptr; o; o = gm_ObjektOfHandle(o->hNext))
            if (o->prot == s.goods && carried(o))
                break;
        if (!o)
            drop(s);
        else
            s.amount = o->menge;
    }
    for (const ObjektInst* o = p ? gm_FirstObjekt(p) : nullptr; o; o = gm_ObjektOfHandle(o->hNext)) {
        if (!carried(o))
            continue;
        bool shown = false;
        for (const ObInventorySlot& s : s_panel.slots)
            shown = shown || s.goods == o->prot;
        if (shown)
            continue;
        for (ObInventorySlot& s : s_panel.slots)
            if (!s.goods) {
                s.goods = o->prot;
                s.amount = o->menge;
                break;
            }
    }
    bool picked = false;
    for (int i = 0; i < OB_INVENTORY_SLOTS; ++i) {
        ObInventorySlot& s = s_panel.slots[i];
        if (!s.goods)
            continue;
        if (s.icon < 0 && d2_Win(s_panel.window)) {
            s.icon = d2_WinOpenInputIcon(s_panel.x + i * STEP, s_panel.y + 18, GFX_INPUT, D2I_NUMBER | D2I_PIECES,
                                         s_panel.window);
            if (s.icon >= 0) {
                d2_SetObjectFont(s.icon, FONT_SLOT);
                d2_SetObjectValue(s.icon, 0, s.amount, 0, 0);
            }
        }
        if (s.icon < 0)
            continue;
        int32_t pick = d2_GetObjectValue(s.icon);
        if (pick > s.amount)
            ob_SetInventoryPick(&s, pick = s.amount, s.amount);
        if (pick < 0)
            ob_SetInventoryPick(&s, pick = 0, s.amount);
        picked = picked || pick > 0;
        d2_EnableObject(s.icon, interactive && s_panel.shown);
        d2_ShowObject(s.icon, s_panel.shown);
        char name[96], tip[160];
        io_FormatText(name, sizeof name, TEXT_GOODS + 2 * s.goods);
        io_FormatText(tip, sizeof tip, "%s~ %li %s", {name, int(s.amount), io_Id(TEXT_UNITS)});
        d2_SetTooltip(s.icon, tip);
    }
    return picked;
}

ObInventorySlot* ob_InventorySlots()
{
    return s_panel.slots;
}

int32_t ob_InventoryPick(const ObInventorySlot* s)
{
    if (!s || !s->goods || s->icon < 0)
        return 0;
    const int32_t v = d2_GetObjectValue(s->icon);
    return v < 0 ? 0 : v > s->amount ? s->amount : v;
}

void ob_SetInventoryPick(ObInventorySlot* s, int32_t pick, int32_t top)
{
    if (s && s->icon >= 0)
        d2_SetObjectValue(s->icon, 0, top, pick, 0);
}

void ob_ResetInventoryPicks()
{
    for (ObInventorySlot& s : s_panel.slots)
        if (s.icon >= 0)
            d2_SetObjectValue(s.icon, 0, s.amount, 0, 0);
}

bool ob_OverInventory(int32_t x, int32_t y)
{
    const D2Window* w = s_panel.open && s_panel.shown ? d2_Win(s_panel.window) : nullptr;
    if (!w)
        return false;
    const int32_t left = w->x + s_panel.x, top = w->y + s_panel.y;
    return x >= left && x < left + PANEL_W && y >= top && y < top + PANEL_H;
}

void ob_ShowInventorySlots(bool show)
{
    s_panel.shown = show;
    if (s_panel.title >= 0)
        d2_ShowObject(s_panel.title, show);
    for (ObInventorySlot& s : s_panel.slots)
        if (s.icon >= 0)
            d2_ShowObject(s.icon, show);
}
