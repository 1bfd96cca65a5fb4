// The storage screen and its new-slot dialog.
#include "screens/trade_storage.h"

#include <cstring>

#include "base/input.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "screens/trade_production.h"
#include "screens/trade_slots.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "platform/bytes.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/he_command_hooks.h"
#include "world/init_city.h"

namespace {

// Runs a building's storage screen and turns its buttons into paid orders. Limits, slots in use
// and running orders are read afresh on each frame, so a new or finished order shows without
// reopening. A click leads through the new-slot dialog or a confirmation box to
// trade_OrderStorage, which pays, waits for the answer and then raises a running order or requests
// a new event. The local player pays, while a new event is filed under the building's owner.
enum : int { PROT_LAGER = 42, PROT_LAGER2 = 278, KIND_ROOM = 2, FT_STORAGE = 29, MODE_TUTORIAL = 0x80 };
constexpr uint32_t kLoopFlags = 0x657c7, kDialogFlags = 0x677c7;
const char s_loop = 0, s_dialog = 0;

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

// This kind has goods slots alone, with their own maximum, so it takes its own branch wherever
// slots are counted or drawn. Null counts as not small.
bool small(const ObjektInst* s)
{
    return s && s->prot == PROT_LAGER2;
}

// The first two fields are maximums; ordered[0] counts goods slots on order, ordered[1] special
// ones.
struct Limits {
    int goods, special, ordered[2];
};

Limits limitsOf(const GebaeudeInst* b, const ObjektInst* storage)
{
    Limits l{};
    const GebaeudeProt* p = b ? gm_GebProt(b->prot) : nullptr;
    if (p) {
        l.goods = small(storage) ? p->lagerEinzel : p->lagerA;
        l.special = small(storage) ? 0 : p->lagerB;
    }
    // Goods and special slots run as separate events, hence two lookups. Their counts sit in data
    // words 1 and 2, word 0 being the storage id.
    const HeEvent* g = trade_SlotOrder(b, false);
    const HeEvent* s = trade_SlotOrder(b, true);
    l.ordered[0] = g ? he_DataWord(g, 1) : 0;
    l.ordered[1] = s ? he_DataWord(s, 2) : 0;
    return l;
}

HeEvent* levelOrder(const GebaeudeInst* b)
{
    return b ? he_FindFirst(2, HE_KEY_TYPE, int(TRADE_ORDER_LEVEL), HE_KEY_VALUE, b->id) : nullptr;
}

ObjektInst* findRec(ObjektInst* first, int prot)
{
    return gm_FindInBaum(first, prot);
}

bool gameModeTutorial()
{
    return hud_TurnHooks.gameMode && (hud_TurnHooks.gameMode() & MODE_TUTORIAL);
}

// One more of a running order's count (data word n) on every machine.
bool raiseOrder(HeEvent* e, int word)
{
    // Works on a copy of the fields: the count itself changes through the command, so that the
    // machines stay alike. True means the request was issued, not that it has been carried out.
    HeUpdateFields f;
    if (!e || !he_CommandHooks.updateFields || !he_CommandHooks.updateFields(he_Handle(e), &f))
        return false;
    by_PutI32(f.data + 4 * word, by_GetI32(f.data + 4 * word) + 1);
    e->pendingCmd = cm_RequestSetHEFields(int(e->state), &f);
    return e->pendingCmd >= 0;
}

}  // namespace

// Searches the given room list; without one, the contents of the building's first room, or the
// building's own objects if there is no room or it is empty. PROT_LAGER is preferred to
// PROT_LAGER2 within that list, and a list with neither gets a last try for PROT_LAGER among the
// building's own objects.
ObjektInst* trade_FindStorage(GebaeudeInst* b, ObjektInst* roomList)
{
    if (!b)
        return nullptr;
    ObjektInst* first = roomList;
    if (!first)
        for (ObjektInst* o = gm_FirstObjekt(b); o; o = gm_ObjektOfHandle(o->hNext))
            if (gm_ObjArt(o->prot) == KIND_ROOM) {
                first = gm_FirstChild(o);
                break;
            }
    if (!first)
        first = gm_FirstObjekt(b);
    ObjektInst* s = findRec(first, PROT_LAGER);
    if (!s)
        s = findRec(first, PROT_LAGER2);
    if (!s)
        s = findRec(gm_FirstObjekt(b), PROT_LAGER);
    return s;
}

HeEvent* trade_SlotOrder(const GebaeudeInst* b, bool special)
{
    if (!b)
        return nullptr;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, TRADE_ORDER_SLOTS, HE_KEY_VALUE, b->id};
    // An order for the other slot type can come first under the same key, so events with a zero
    // count in the wanted word are passed over.
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (he_DataWord(e, special ? 2 : 1) != 0)
            return e;
    return nullptr;
}

// Ordered slots reduce the room: with a maximum of 10 and 2 on order, 7 in use still allow one
// more, 8 do not. For a storage that is not small, room in either type is enough.
bool trade_CanOrderSlot(const GebaeudeInst* b, const ObjektInst* storage)
{
    if (!storage)
        return false;
    const Limits l = limitsOf(b, storage);
    const int goods = gm_GetU8(storage, OBJ_LAGER_A), special = gm_GetU8(storage, OBJ_LAGER_B);
    if (small(storage))
        return goods < l.goods - l.ordered[0];
    return goods < l.goods - l.ordered[0] || special < l.special - l.ordered[1];
}

// The level is kept in menge. Slots on order count as taken, so a storage can be complete while
// slot orders are still running.
bool trade_StorageComplete(const GebaeudeInst* b, const ObjektInst* storage)
{
    return storage && storage->menge > 2 && !trade_CanOrderSlot(b, storage);
}

int trade_OrderStorage(GebaeudeInst* b, ObjektInst* storage, int kind)
{
    const Spieler* me = self();
    if (!b || !storage || !me)
        return 0;
    const int32_t price = kind == 0 ? TRADE_LEVEL_PRICE : TRADE_SLOT_PRICE;
    if (!hud_CheckCityMoney(me, price, init_StadtIndex))
        return 0;
    const int pay = cm_RequestPayChecked(-1, me->id, init_StadtIndex, price);
    if (trade_WaitCommand(pay) != CM_SUCCESS)
        return 0;
    // The paid price goes to his upgrade spending, kept on his own machine.
    if (SpielerExtra* x = gm_GetSpielerExtra(me))
        gm_SetI32(x, SPX_AUSBAU, gm_GetI32(x, SPX_AUSBAU) + price);
    // Looked up after the wait, so the choice between raising and creating rests on the orders as
    // they stand once the payment is through.
    HeEvent* running = kind == 0 ? levelOrder(b) : trade_SlotOrder(b, kind == 2);
    // Kind 0 shares word 1 with goods slots, since a level order carries its count there too.
    const int word = kind == 2 ? 2 : 1;
    if (running)
        return raiseOrder(running, word) ? 1 : 0;
    const Spieler* owner = b->besitzer < GM_MAX_SPIELER ? gm_SpielerAt(b->besitzer) : nullptr;
    // Kind 1 gives {id, 1, 0} and kind 2 {id, 0, 1}. A level order sends just the first two words,
    // {id, 1}.
    const int32_t words[3] = {storage->id, kind == 2 ? 0 : 1, kind == 2 ? 1 : 0};
    const int type = kind == 0 ? TRADE_ORDER_LEVEL : TRADE_ORDER_SLOTS;
    return he_RequestEvent(type, owner ? owner->id : me->id, b->id, 1, Jetzt, words, kind == 0 ? 2 : 3) >= 0 ? 1 : 0;
}

// The slot counts passed in already include those on order, so they are compared with the plain
// maximums; subtracting the orders again would count them twice. The dialog orders nothing itself,
// it returns the choice.
int trade_NewSlotDialog(ObjektInst* storage, GebaeudeInst* b, int goodsSlots, int specialSlots)
{
    if (!storage || !hud_Hooks.frame)
        return 0;
    const int32_t form = d2_LoadForm(0, 0, "Handel\\Handel_Lager_Neuer_Slot");
    if (form < 1)
        return 0;
    d2_CenterForm(form);
    const int32_t w = d2_GetFormWindow(form, 0);
    io_TextIn(w, 267);
    const Limits l = limitsOf(b, storage);
    int32_t optGoods = -1, optSpecial = -1;
    // io_Text writes into the current window, so the dialog's window is made current for its texts
    // and the earlier one is put back afterwards.
    const int32_t saved = d2_CurrentWindow;
    if (d2_Win(w))
        d2_CurrentWindow = w;
    char line[256];
    auto option = [&](int textId) {
        io_FormatText(line, sizeof line, textId, {int(TRADE_SLOT_PRICE)});
        // A button goes 24 below those already added: the first at 40, the second at 64. With the
        // goods slots full, the special option moves up to 40.
        return d2_WinAddTextButton(16, 40 + 24 * ((optGoods >= 0) + (optSpecial >= 0)), 0, line, w);
    };
    if (small(storage)) {
        if (goodsSlots < l.goods)
            optGoods = option(270);
        else
            io_Text(273);
    } else {
        if (goodsSlots < l.goods)
            optGoods = option(268);
        else
            io_Text(272);
        if (specialSlots < l.special)
            optSpecial = option(269);
        else
            io_Text(273);
    }
    io_Text(271, {1});
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
    int result = 0;
    // The scope object lives as long as the loop, so it also ends when a break leaves it. If the
    // frame returns false, the result stays 0.
    for (const HudLoopScope leaving(&s_dialog); hud_Hooks.frame(&s_dialog, kDialogFlags);) {
        const D2Object* c = d2_ClickedObject;
        if (c && optGoods >= 0 && c->number == optGoods) {
            result = 1;
            break;
        }
        if (c && optSpecial >= 0 && c->number == optSpecial) {
            result = 2;
            break;
        }
        if ((c && c->type == D2T_TEXTBUTTON && (c->style & D2S_ANSWER1)) || in_Mouse.rclick)
            break;
    }
    d2_CloseForm(form);
    return result;
}

int trade_StorageScreen(GebaeudeInst* b, ObjektInst* roomList)
{
    if (!b || hud_NoteForOwner(b) || !hud_Hooks.frame)
        return 0;
    ObjektInst* storage = trade_FindStorage(b, roomList);
    if (!storage)
        return 0;
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(FT_STORAGE, b, 0, 0);
    const int32_t form = d2_LoadForm(0, 0, "Handel\\Handel_Lageroptionen");
    if (form < 1)
        return 0;
    d2_CenterForm(form);
    const int32_t wInfo = d2_GetFormWindow(form, 0), wSlots = d2_GetFormWindow(form, 1),
                  wState = d2_GetFormWindow(form, 2), wTitle = d2_GetFormWindow(form, 3),
                  wButtons = d2_GetFormWindow(form, 4);
    io_TextIn(wTitle, 250);
    io_TextIn(wInfo, 1803, {b});
    char label[128];
    io_FormatText(label, sizeof label, 251);
    const int32_t bNew = d2_WinAddTextButton(8, 8, 0, label, wButtons);
    io_FormatText(label, sizeof label, 252);
    const int32_t bExpand = d2_WinAddTextButton(8, 40, 0, label, wButtons);
    // In the tutorial the expansion stays disabled: the refresh in the loop leaves the button
    // alone and a click on it is ignored.
    const bool tutorial = gameModeTutorial();
    if (tutorial && bExpand >= 0)
        d2_EnableObject(bExpand, 0);
    trade_ResetSlots();
    // Once set it is not cleared: both buttons are hidden, their refresh stops and the closing
    // text is written a single time.
    bool complete = false;
    while (hud_Hooks.frame(&s_loop, kLoopFlags)) {
        const Limits l = limitsOf(b, storage);
        const HeEvent* expanding = levelOrder(b);
        if (d2_Win(wState)) {
            d2_ClearWindow(wState, 0);
            const int goods = gm_GetU8(storage, OBJ_LAGER_A), special = gm_GetU8(storage, OBJ_LAGER_B);
            if (small(storage)) {
                io_TextIn(wState, 260, {goods, l.goods});
                io_TextIn(wState, 261, {int(TRADE_SLOT_PRICE)});
                l.ordered[0] ? io_TextIn(wState, 262, {l.ordered[0]}) : io_TextIn(wState, 263);
            } else {
                io_TextIn(wState, 254, {goods, l.goods});
                io_TextIn(wState, 255, {int(TRADE_SLOT_PRICE)});
                l.ordered[0] ? io_TextIn(wState, 256, {l.ordered[0]}) : io_TextIn(wState, 257);
                io_TextIn(wState, 258, {special, l.special});
                io_TextIn(wState, 255, {int(TRADE_SLOT_PRICE)});
                l.ordered[1] ? io_TextIn(wState, 256, {l.ordered[1]}) : io_TextIn(wState, 257);
            }
            // The texts for the levels are consecutive: level 1 gives 264, level 3 gives 266.
            io_TextIn(wState, 259, {io_Id(263 + storage->menge), int(TRADE_LEVEL_PRICE)});
        }
        const D2Object* c = d2_ClickedObject;
        if (!complete && c && bNew >= 0 && c->number == bNew) {
            // Slots on order are added in, as the dialog expects: 5 in use and 2 ordered are
            // passed as 7.
            const int goods = gm_GetU8(storage, OBJ_LAGER_A) + l.ordered[0];
            const int special = gm_GetU8(storage, OBJ_LAGER_B) + l.ordered[1];
            const int kind = trade_NewSlotDialog(storage, b, goods, special);
            if (kind)
                trade_OrderStorage(b, storage, kind);
        } else if (!complete && !tutorial && c && bExpand >= 0 && c->number == bExpand) {
            const Spieler* me = self();
            if (me && hud_CheckCityMoney(me, TRADE_LEVEL_PRICE, init_StadtIndex) &&
                hud_MessageBox(275, 257, {int(TRADE_LEVEL_PRICE)}) == 1)
                trade_OrderStorage(b, storage, 0);
        }
        if (!complete) {
            if (bNew >= 0)
                d2_EnableObject(bNew, trade_CanOrderSlot(b, storage));
            if (bExpand >= 0 && !tutorial) {
                // One level at a time: a running level order blocks the next, and level 3 is the
                // last that can be ordered.
                const bool can = !expanding && storage->menge <= 2;
                d2_EnableObject(bExpand, can);
                io_FormatText(label, sizeof label, expanding ? 253 : 252);
                d2_SetButtonText(bExpand, label);
            }
            if (trade_StorageComplete(b, storage)) {
                complete = true;
                if (bExpand >= 0)
                    d2_ShowObject(bExpand, 0);
                if (bNew >= 0)
                    d2_ShowObject(bNew, 0);
                io_TextIn(wButtons, TRADE_TEXT_FULL);
            }
        }
        if (small(storage)) {
            trade_UpdateMarketSlots(b, storage);
            trade_DrawMarketSlots(form, wSlots, true, b, storage);
        } else {
            trade_UpdateGoodsSlots(b, storage);
            trade_DrawGoodsSlots(form, wSlots, false, b);
        }
        // This just asks for the end. The loop is left when the frame hook returns false, and the
        // form is closed after that.
        if (in_Mouse.rclick && hud_Hooks.endLoop)
            hud_Hooks.endLoop();
    }
    d2_CloseForm(form);
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(FT_STORAGE, b, 1, 0);
    return 0;
}
