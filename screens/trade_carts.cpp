// The cart list of the transport screen and the routines behind its buttons: send,
// repair, a new cart and the sale of carts, each paid in one group with what it buys.
#include "screens/trade_carts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/input.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/types/ht_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "screens/trade_hooks.h"
#include "screens/trade_production.h"
#include "screens/trade_transport.h"
#include "screens/trade_transport_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/gm_wealth.h"
#include "world/init_city.h"
#include "world/gm_person_filter.h"

// Keeps the transport screen's rows of carts in step with the game and carries out what the player
// does with them. trade_UpdateCartList drops carts that left, takes new ones into free entries and
// redraws the rest; trade_CartListClick and trade_CartButton act on those same entries. Changes to
// carts, money and events are sent as commands, and where goods or services are paid for, payment
// and effect share a group. Sale, repair and purchase wait for their group's result, while sending
// a cart does not. Screen objects belong to their entry and must go through clearEntry before it
// is reused.
TradeCartEntry trade_CartList[TRADE_CARTS];

namespace {

enum : int {
    KIND_CART = 29, GFX_CART = 1198, GFX_ROW = 1506, GFX_ESCORT = 1512, GFX_ROUTE = 1515, GFX_GOODS = 223,
    GFX_INPUT = 138, FONT_CARGO = 83, FONT_ROUTE = 84, TEXT_GOODS = 2472, TEXT_UNITS = 16361,
    CAT_TRADE_A = 29, CAT_TRADE_B = 30, PROT_OFFICE = 71, FT_SEND = 36, TRADE_MODE_TUTORIAL = 0x80,
    WALK_PER_FRAME = 16, NEAR = 1350,
};
// The escort level's byte in a cart's value area: the record map gives byte 40 to the
// route's active mark, so the level keeps the first free byte behind the route fields.
constexpr int OFF_ESCORT = 51;
constexpr uint32_t kDialogFlags = 0x677c7;
// Just its address matters: it identifies the purchase dialog's loop to both HudLoopScope and the
// frame hook.
const char s_buyLoop = 0;

// The row is the cart size from cartIndex, the column the cargo slot; -1 marks a slot that size
// does not have. The offsets are added to the row's left edge at 16.
const int kCargoX[3][3] = {{81, -1, -1}, {48, 113, -1}, {17, 82, 147}};

bool tutorial()
{
    return hud_TurnHooks.gameMode && (hud_TurnHooks.gameMode() & TRADE_MODE_TUTORIAL);
}

// The result indexes kCargoX and picks the name text, so callers must handle -1 for a prototype
// that is not one of the three carts.
int cartIndex(int prot)
{
    return prot == TRADE_PROT_CART_S ? 0 : prot == TRADE_PROT_CART_M ? 1 : prot == TRADE_PROT_CART_L ? 2 : -1;
}

int32_t s_rowHeight = -1;

// The height of graphic 1506 plus 22, measured once a screen.
int rowHeight()
{
    // The size is known only from a real object, so a probe shape is added, measured and deleted
    // again. If that fails, 64 stands in and a row is 64 + 22 = 86 high, which puts row 2 at 172.
    if (s_rowHeight < 0) {
        int32_t w = 0, h = 0;
        const int32_t probe = d2_AddShape(0, 0, GFX_ROW);
        if (probe >= 0) {
            d2_GetObjectGraphicSize(probe, &w, &h);
            d2_DeleteObject(probe);
        }
        s_rowHeight = (h > 0 ? h : 64) + 22;
    }
    return s_rowHeight;
}

// Setting the handle to -1 lets the same field be passed again without deleting an object twice.
void del(int32_t& o)
{
    if (o >= 0)
        d2_DeleteObject(o);
    o = -1;
}

// The objects must go before the entry is reset, since the reset overwrites the handles and
// nothing could delete them afterwards. Selection and the remembered button states are lost with
// it.
void clearEntry(TradeCartEntry& e)
{
    del(e.icon);
    del(e.conditionBar);
    del(e.escortButton);
    del(e.routeButton);
    for (int i = 0; i < TRADE_CARGO; ++i) {
        del(e.inputs[i]);
        del(e.bars[i]);
    }
    if (e.cargoWindow >= 0)
        d2_DeleteWindow(e.cargoWindow);
    e = TradeCartEntry{};
}

// The search keys cover type and person; the cart itself is matched by data word 0, where
// trade_SendCart puts its id. Transports of other persons are not found.
HeEvent* travelOf(const ObjektInst* cart, const Spieler* me)
{
    if (!cart || !me)
        return nullptr;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, TRADE_HE_TRANSPORT, HE_KEY_PERSON, int32_t(me->index)};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (he_DataWord(e, 0) == cart->id)
            return e;
    return nullptr;
}

bool ownCart(const ObjektInst* cart, const Spieler* me)
{
    const Spieler* owner = cart ? gm_GetObjektBesitzer(cart) : nullptr;
    return owner && me && owner->id == me->id;
}

int escortOf(const ObjektInst* cart)
{
    // The byte is read as signed and anything outside 0 to 3 counts as no escort, so 255 becomes
    // -1 and then 0. The result is therefore fit to be added to the graphic and text numbers.
    const int v = int(int8_t(gm_GetU8(cart, OFF_ESCORT)));
    return v < 0 || v > 3 ? 0 : v;
}

// Any result other than CM_SUCCESS counts as failure, which is how the sale, repair and purchase
// routines report a refused group to their callers.
bool waitGroup(int endSlot)
{
    return trade_WaitCommand(endSlot) == CM_SUCCESS;
}

void writeCargoText(TradeCartEntry& e)
{
    if (!d2_Win(e.cargoWindow))
        return;
    d2_ClearWindow(e.cargoWindow, 0);
    // io_Text writes to the global current window, so the old one is put back afterwards, provided
    // it still exists.
    const int32_t saved = d2_CurrentWindow;
    d2_CurrentWindow = e.cargoWindow;
    io_Text("$C");
    if (e.cart->flags & TRADE_CART_BLOCKED) {
        char t[160];
        io_FormatText(t, sizeof t, 222);
        io_Text("$Z%s", {t});
    }
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
}

// Matches the cart's goods to the entry's slots so that goods keep their slot, and with it the
// player's pick, from one call to the next. Slots of vanished goods are cleared first, which lets
// new goods take them in the same call. A cart without a cargo box has no goods and no slots.
void refreshCargo(TradeCartEntry& e, int32_t window, int32_t rowY, bool placePicks)
{
    ObjektInst* box = trade_CargoBox(e.cart);
    GmKarrenLadung l{};
    const int n = box && gm_CollectStorage(e.cart, &l) ? l.anzahl : 0;
    // Inputs whose goods are gone go with their bars.
    for (int i = 0; i < TRADE_CARGO; ++i) {
        bool held = false;
        for (int k = 0; k < n && k < GM_KARREN_WAREN; ++k)
            held = held || (l.ware[k].prot == e.goods[i] && e.goods[i]);
        if (!held) {
            del(e.inputs[i]);
            del(e.bars[i]);
            e.goods[i] = 0;
        }
    }
    const int ci = cartIndex(e.cart->prot);
    // The box's own slot count goes first; when it is 0 the cart size decides, so a medium cart,
    // index 1, gets 2 slots.
    const int slots = box ? (gm_GetU8(box, OBJ_LAGER_A) ? gm_GetU8(box, OBJ_LAGER_A) : ci + 1) : 0;
    for (int k = 0; k < n && k < GM_KARREN_WAREN; ++k) {
        const int goods = l.ware[k].prot;
        const int32_t amount = l.ware[k].menge, capacity = l.ware[k].kapazitaet;
        int at = -1;
        for (int i = 0; i < TRADE_CARGO; ++i)
            if (e.goods[i] == goods)
                at = i;
        if (at < 0) {
            // New goods take the first empty slot that lies within the slot count and has a
            // position for this cart size. With none left they are not shown.
            for (int i = 0; i < TRADE_CARGO && i < slots && at < 0; ++i)
                if (!e.goods[i] && ci >= 0 && kCargoX[ci][i] >= 0)
                    at = i;
            if (at < 0)
                continue;
            const int32_t x = 16 + kCargoX[ci][at];
            e.goods[at] = goods;
            e.bars[at] = d2_WinAddSlider(x - 8, rowY + 25, 47, 0, capacity, 106, 45, window);
            e.inputs[at] = d2_WinOpenInputIcon(x, rowY + 30, GFX_INPUT, D2I_NUMBER | D2I_PIECES, window);
            if (e.inputs[at] >= 0) {
                d2_SetObjectFont(e.inputs[at], FONT_ROUTE);
                d2_SetObjectValue(e.inputs[at], 0, amount, 0, 0);
            }
        }
        // trade_SetCargoPick uses this stored amount as its upper limit, so it has to follow the
        // cargo on each refresh.
        e.amounts[at] = amount;
        const int32_t pick = trade_CargoPick(&e, at);
        if (e.inputs[at] >= 0) {
            // The pick is read back from the input and written again with the new limit: if 8 were
            // picked and 5 remain, the input drops to 5.
            d2_SetObjectValue(e.inputs[at], 0, amount, pick > amount ? amount : pick, 0);
            d2_EnableObject(e.inputs[at], !placePicks);
            char name[96], tip[160];
            io_FormatText(name, sizeof name, TEXT_GOODS + 2 * goods);
            // Shows what stays on the cart after the pick: 20 held and 5 picked give 15. The bar
            // below shows the same remainder against the capacity.
            io_FormatText(tip, sizeof tip, "%s~ %li %s", {name, int(amount - pick), io_Id(TEXT_UNITS)});
            d2_SetTooltip(e.inputs[at], tip);
        }
        if (e.bars[at] >= 0)
            d2_SetObjectValue(e.bars[at], 0, capacity, amount - pick, 0);
    }
}

// Builds the row's objects at the entry's position in the list, so the entry number fixes the
// height: row 1 with a row height of 86 puts the icon at 86 + 22 = 108. Cargo inputs are not made
// here but by refreshCargo, once the goods are known.
void takeCart(TradeCartEntry& e, ObjektInst* cart, int32_t window, int row)
{
    clearEntry(e);
    e.cart = cart;
    const int32_t y = row * rowHeight();
    e.icon = d2_WinAddShape(16, y + 22, GFX_CART + cart->prot, window);
    e.cargoWindow = d2_WinAddWindow(16, y + 38, 200, 64, 16, window);
    if (D2Window* w = d2_Win(e.cargoWindow))
        w->font = FONT_CARGO;
    e.conditionBar = d2_WinAddSlider(75, y + 89, 80, 0, 100, 101, 42, window);
    e.escortButton = d2_WinAddShape(24, y + 84, GFX_ESCORT + escortOf(cart), window);
    char label[96];
    io_FormatText(label, sizeof label, 17114);
    e.routeButton = d2_WinAddTextButton(172, y + 84, GFX_ROUTE, label, window);
    if (e.routeButton >= 0)
        d2_SetObjectFont(e.routeButton, FONT_ROUTE);
    // A cart that appears in the list needs its notes no longer, so they are ended as it is taken
    // in.
    trade_EndCartWaits(cart);
}

// The pointer must lie in trade_CartList, because the row is its distance from the start of that
// array.
int rowOf(const TradeCartEntry* e)
{
    return int(e - trade_CartList);
}

}  // namespace

// ---- Queries ------------------------------------------------------------------------------

ObjektInst* trade_CargoBox(ObjektInst* cart)
{
    return cart ? gm_FindInBaum(gm_FirstChild(cart), TRADE_PROT_CARGO) : nullptr;
}

bool trade_CartBusy(const ObjektInst* cart)
{
    return cart && (cart->flags & (TRADE_CART_BUSY | TRADE_CART_BLOCKED));
}

TradeCartEntry* trade_CartEntry(const ObjektInst* cart)
{
    // The test for a null cart matters: free entries hold null too, and would otherwise be
    // returned as a match.
    for (TradeCartEntry& e : trade_CartList)
        if (cart && e.cart == cart)
            return &e;
    return nullptr;
}

int32_t trade_CargoPick(const TradeCartEntry* e, int i)
{
    if (!e || i < 0 || i >= TRADE_CARGO || e->inputs[i] < 0 || !e->goods[i])
        return 0;
    // The pick lives in the input object and not in the entry, so it is gone once the input is
    // deleted. A negative value counts as nothing picked.
    const int32_t v = d2_GetObjectValue(e->inputs[i]);
    return v < 0 ? 0 : v;
}

void trade_SetCargoPick(TradeCartEntry* e, int i, int32_t pick)
{
    if (!e || i < 0 || i >= TRADE_CARGO || e->inputs[i] < 0)
        return;
    const int32_t top = e->amounts[i];
    d2_SetObjectValue(e->inputs[i], 0, top, pick < 0 ? 0 : pick > top ? top : pick, 0);
}

int32_t trade_EscortCost(float cargoValue, int level)
{
    if (level <= 0)
        return 0;
    return int32_t(gm_ClampSalePrice(int32_t(cargoValue), level));
}

int32_t trade_CartEscortCost(ObjektInst* cart, int level)
{
    // The price rests on the value of everything the cart carries. If its storage cannot be
    // collected the escort costs nothing.
    GmKarrenLadung l{};
    if (!cart || !gm_CollectStorage(cart, &l))
        return 0;
    return trade_EscortCost(l.wert, level);
}

int32_t trade_CartSaleValue(ObjektInst* const* carts, int count)
{
    int32_t sum = 0;
    // Each cart is priced at its present condition and cut to a whole number before it is added;
    // the sum then yields 40 per cent, so carts worth 600 and 400 bring 400. Null entries are
    // passed over.
    for (int i = 0; i < count; ++i)
        if (carts[i])
            sum += int32_t(eval_ObjektPreis2Credits(carts[i]->prot, carts[i]->zustand));
    return int32_t(0.4f * float(sum));
}

int32_t trade_RepairCost(ObjektInst* const* carts, int count, int* largest)
{
    int32_t cost = 0;
    int most = 0;
    for (int i = 0; i < count; ++i) {
        if (!carts[i])
            continue;
        const int damage = 100 - int(carts[i]->zustand);
        if (damage <= 0)
            continue;
        // One point of damage costs 0.8 per cent of the price as new: a cart of 1000 at condition
        // 75 has 25 points and costs 1000 * 0.008 * 25 = 200. Undamaged carts add nothing.
        cost += int32_t(eval_ObjektPreis2Credits(carts[i]->prot, 100) * 0.008f * float(damage));
        most = damage > most ? damage : most;
    }
    if (largest)
        *largest = most;
    return cost;
}

bool trade_CartAtBuilding(int32_t building, int32_t cartId)
{
    ObjektInst* cart = gm_GetObjekt(cartId);
    GebaeudeInst* b = gm_GetGebaeude(building);
    if (!cart || !b)
        return false;
    float cp[3], bp[3];
    int universe = 0;
    if (!ht_CartHooks.figurePos || !ht_CartHooks.figurePos(cart->id, cp, &universe))
        return false;
    const bool moving = ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(cart->id);
    // With a model position the cart must lie within 1350 of it on each of the three axes, 1350
    // itself included, and must have stopped. Movement plays no part in the search by parents
    // below.
    if (trade_TransportHooks.buildingModel && trade_TransportHooks.buildingModel(b, bp)) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(cp[i] - bp[i]) > float(NEAR))
                return false;
        return !moving;
    }
    // No building model: the cart's parents by identifier.
    int32_t id = cart->parent;
    // Climbs from object to object until a building is met, and that first building decides. The
    // limit of 64 steps ends the walk even if the parents formed a ring.
    for (int guard = 0; guard < 64; ++guard) {
        GebaeudeInst* g = nullptr;
        ObjektInst* o = nullptr;
        Spieler* p = nullptr;
        const int found = gm_FindById(&g, &o, &p, id);
        if (found == GM_FOUND_GEBAEUDE)
            return g == b;
        if (found != GM_FOUND_OBJEKT || !o)
            return false;
        id = o->parent;
    }
    return false;
}

// ---- The list -----------------------------------------------------------------------------

void trade_ResetCartList()
{
    // Forgetting the height makes the next rowHeight call measure the graphic again.
    s_rowHeight = -1;
    for (TradeCartEntry& e : trade_CartList) {
        clearEntry(e);
    }
}

// Runs in three passes whose order matters: entries of carts that left are freed, new carts fill
// free entries, then each occupied row is refreshed. A cart keeps its row while it stays, so a gap
// is filled by a newcomer and the rows below do not move up.
void trade_UpdateCartList(int32_t window, GebaeudeInst* cb, bool market, bool placePicks)
{
    const Spieler* me = trade_Self();
    if (!cb || !me)
        return;
    for (TradeCartEntry& e : trade_CartList) {
        if (!e.cart)
            continue;
        e.travel = travelOf(e.cart, me);
        // A cart leaves the list when its record is empty, it stands elsewhere, it changed owner
        // or it is travelling. In the market it must also be at the building by position, not just
        // by parent.
        const bool gone = !e.cart->prot || e.cart->parent != cb->id || !ownCart(e.cart, me) || e.travel ||
                          (market && !trade_IsCartAtBuilding(e.cart->id, cb->id));
        if (gone)
            clearEntry(e);
    }
    int walked = 0;
    for (ObjektInst* o = gm_FirstObjekt(cb); o && walked < WALK_PER_FRAME; o = gm_ObjektOfHandle(o->hNext)) {
        if (gm_ObjArt(o->prot) != KIND_CART || !ownCart(o, me))
            continue;
        // The limit of 16 counts the player's own carts, shown ones included; other objects in the
        // building do not use it up.
        ++walked;
        if (trade_CartEntry(o) || travelOf(o, me) || (market && !trade_IsCartAtBuilding(o->id, cb->id)))
            continue;
        // Takes the first free entry and stops; when the list is full the cart is simply not
        // shown.
        for (TradeCartEntry& e : trade_CartList)
            if (!e.cart) {
                takeCart(e, o, window, rowOf(&e));
                break;
            }
    }
    for (TradeCartEntry& e : trade_CartList) {
        if (!e.cart)
            continue;
        const int32_t y = rowOf(&e) * rowHeight();
        writeCargoText(e);
        refreshCargo(e, window, y, placePicks);
        if (e.conditionBar >= 0)
            d2_SetObjectValue(e.conditionBar, 0, 100, e.cart->zustand, 0);
        const int level = escortOf(e.cart);
        // shownEscort and shownRoute remember what the buttons display, so graphic, label and
        // tooltip are set on a change and not on each call.
        if (e.escortButton >= 0 && e.shownEscort != level) {
            d2_SetObjectGraphic(e.escortButton, GFX_ESCORT + level);
            char tip[160];
            io_FormatText(tip, sizeof tip, 228 + level, {int(trade_CartEscortCost(e.cart, level))});
            d2_SetTooltip(e.escortButton, tip);
            e.shownEscort = level;
        }
        const int route = gm_GetU8(e.cart, OBJ_KARREN_AKTIV) != 0 ? 1 : 0;
        if (e.routeButton >= 0 && e.shownRoute != route) {
            char label[96];
            io_FormatText(label, sizeof label, route ? 17132 : 17131);
            d2_SetButtonText(e.routeButton, label);
            e.shownRoute = route;
        }
        // The selection has to fall before the icon is set, and trade_CartButton then cannot act
        // on a busy or blocked cart.
        if (trade_CartBusy(e.cart))
            e.selected = 0;
        if (e.icon >= 0) {
            d2_EnableObject(e.icon, !trade_CartBusy(e.cart));
            d2_SetObjectData(e.icon, e.selected ? 1u : 0u);
        }
    }
}

bool trade_CartListClick(int32_t object, int32_t form)
{
    // Returning true tells the caller that the click belonged to a button of the list, even when
    // the cart was busy and just a status text came up.
    for (TradeCartEntry& e : trade_CartList) {
        if (!e.cart)
            continue;
        if (object == e.escortButton) {
            if (trade_CartBusy(e.cart)) {
                trade_Status(240);
                return true;
            }
            // The new level goes to every machine by the value-write command alone.
            const uint8_t level = uint8_t((escortOf(e.cart) + 1) % 3);
            cm_DeltaBegin(e.cart, e.cart->id);
            cm_DeltaSet(1, 1, OFF_ESCORT, &level);
            cm_RequestSetValues();
            return true;
        }
        if (object == e.routeButton) {
            if (trade_CartBusy(e.cart)) {
                trade_Status(240);
                return true;
            }
            if (trade_TransportHooks.routingWindow) {
                // The form is hidden while the routing window has control and shown again when
                // that call returns.
                d2_ShowForm(form, 0);
                trade_TransportHooks.routingWindow(e.cart);
                d2_ShowForm(form, 1);
            }
            return true;
        }
    }
    return false;
}

// ---- Events of a cart -----------------------------------------------------------------------

void trade_EndCartWaits(ObjektInst* cart)
{
    if (!cart || !he_CommandHooks.updateFields)
        return;
    // The cart's notes (message boxes whose value is the cart) end on every machine.
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, TRADE_HE_CART_WAIT, HE_KEY_VALUE, cart->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        HeUpdateFields f;
        if (!he_CommandHooks.updateFields(he_Handle(e), &f))
            continue;
        // Setting the run time to the present makes the event due at once. An event whose fields
        // cannot be filled is left alone and the search goes on.
        f.runTime = Jetzt;
        e->pendingCmd = cm_RequestSetHEFields(-1, &f);
    }
}

void trade_EndCartWait(ObjektInst* cart)
{
    if (!cart || !he_CommandHooks.updateFields)
        return;
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, TRADE_HE_TRANSPORT};
    // Looks through transports of all persons and stops at the first one for this cart, whether or
    // not its fields could be changed.
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s)) {
        if (he_DataWord(e, 0) != cart->id)
            continue;
        HeUpdateFields f;
        if (he_CommandHooks.updateFields(he_Handle(e), &f)) {
            f.runTime = Jetzt;
            e->pendingCmd = cm_RequestSetHEFields(int(e->state), &f);
        }
        return;
    }
}

// Gives the escort's cost, or 0 when there is none, so a refusal and a cart sent without escort
// look the same to the caller. Source may be null and is then sent as -1; person and target must
// be valid.
int32_t trade_SendCart(uint16_t person, ObjektInst* cart, GebaeudeInst* source, GebaeudeInst* target)
{
    if (person >= GM_MAX_SPIELER || !cart || !target)
        return 0;
    const Spieler* p = gm_SpielerAt(person);
    if (!p)
        return 0;
    trade_EndCartWaits(cart);
    // The filter may stop the order by answering false. Nothing has been requested or charged by
    // then, but the cart's notes are already being ended.
    if (ft_HudHooks.filterAction && !ft_HudHooks.filterAction(FT_SEND, target, 0, cart))
        return 0;
    const int level = escortOf(cart);
    GameTime due = Jetzt;
    gm_AddTime(&due, 0, 0, 1);
    HeRequest r{};
    r.type = TRADE_HE_TRANSPORT;
    r.personId = p->id;
    r.value = -1;
    r.flags = 2;
    r.dueTime = due;
    for (int32_t& x : r.extra)
        x = -1;
    auto put = [&](int at, int32_t v) { std::memcpy(r.data + at, &v, 4); };
    // The data is a plain byte array, so the words are copied in: cart at byte 0, source at 4,
    // target at 8. travelOf relies on the cart being word 0.
    put(0, cart->id);
    put(4, source ? source->id : -1);
    put(8, target->id);
    r.data[32] = uint8_t(level);
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    const int32_t cost = trade_CartEscortCost(cart, level);
    // Event and payment share a group, so the escort is not charged without the transport. With
    // nothing to pay the event goes out alone.
    if (level > 0 && cost > 0) {
        cm_RequestGroupBegin("transport");
        cm_RequestCreateHE(wire);
        cm_RequestPay(-1, p->id, int(init_StadtIndex), cost);
        cm_RequestGroupEnd("transport");
    } else {
        cm_RequestCreateHE(wire);
    }
    if (person == AktSpieler && ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(FT_SEND, target, 0, 0);
    return level > 0 ? cost : 0;
}

// ---- The list buttons -------------------------------------------------------------------------

int trade_SellCarts(ObjektInst* const* carts, int count)
{
    Spieler* me = trade_Self();
    if (!me || count < 1 || count > 32)
        return 0;
    const int32_t value = trade_CartSaleValue(carts, count);
    char name[96];
    // The three cart names lie two text numbers apart, so a medium cart uses 3088 + 2 * 1 = 3090.
    // Several carts share the text 3088. For a single cart, carts[0] must not be null.
    if (count == 1)
        io_FormatText(name, sizeof name, 3088 + 2 * (cartIndex(carts[0]->prot) < 0 ? 0 : cartIndex(carts[0]->prot)));
    else
        io_FormatText(name, sizeof name, 3088);
    if (hud_MessageBox(220, 257, {int(value), count, name}) != 1)
        return 0;
    // The price is worked out again there from the carts' condition at that moment, not taken from
    // the message box.
    return trade_SellCartsNow(carts, count);
}

int trade_SellCartsNow(ObjektInst* const* carts, int count)
{
    Spieler* me = trade_Self();
    if (!me || count < 1 || count > 32)
        return 0;
    const int32_t value = trade_CartSaleValue(carts, count);
    // The carts leave every machine's model with their payment, or neither happens.
    cm_RequestGroupBegin("karren_verkauf");
    for (int i = 0; i < count; ++i)
        if (carts[i]) {
            // The removal needs the building that holds the cart; if none is found, the cart's
            // direct parent is named instead.
            GebaeudeInst* home = gm_FindOwnerBuilding(carts[i]);
            cm_RequestRemoveObjekt(home ? home->id : carts[i]->parent, -1, carts[i]->id);
        }
    cm_RequestPayChecked(me->id, -1, int(init_StadtIndex), value);
    const int end = cm_RequestGroupEnd("karren_verkauf");
    return waitGroup(end) ? 1 : 0;
}

int trade_RepairCarts(GebaeudeInst* b, ObjektInst* const* carts, int count)
{
    Spieler* me = trade_Self();
    if (!me || !b || count < 1)
        return 0;
    int largest = 0;
    const int32_t cost = trade_RepairCost(carts, count, &largest);
    if (largest <= 0)
        return 0;
    GameTime done = Jetzt;
    // The date shown depends on the worst cart alone, with 4 time units per point: damages of 25
    // and 10 give 25 * 4 = 100. When no cart is damaged the routine has already returned without
    // asking.
    gm_AddTime(&done, 0, largest * 4, 0);
    Datum d{};
    gm_TimeToDate(&done, &d);
    if (hud_MessageBox(221, 257, {int(cost), count, int(d.tag), int(d.monat), int(d.jahr)}) != 1)
        return 0;
    if (!hud_CheckCityMoney(me, cost, int(init_StadtIndex)))
        return 0;
    return trade_OrderRepairs(b, carts, count);
}

int trade_OrderRepairs(GebaeudeInst* b, ObjektInst* const* carts, int count)
{
    Spieler* me = trade_Self();
    if (!me || !b || count < 1)
        return 0;
    // The cost is computed afresh, so callers may come here directly without trade_RepairCarts;
    // the player is then not asked and his money is not checked beforehand.
    const int32_t cost = trade_RepairCost(carts, count, nullptr);
    GameTime due = Jetzt;
    gm_AddTime(&due, 0, 0, 10);
    // The payment and the repairs in one group: no repair without its payment.
    cm_RequestGroupBegin("karren_reparatur");
    cm_RequestPayChecked(-1, me->id, trade_Transport.building == b ? trade_Transport.town : int(init_StadtIndex),
                         cost);
    for (int i = 0; i < count; ++i) {
        if (!carts[i] || carts[i]->zustand >= 100)
            continue;
        // Each damaged cart gets its own event: its id, the points to mend and the same 4 per
        // point used for the date above. Condition 75 gives 25 in the third word.
        const int32_t words[12] = {carts[i]->id, 0, 100 - int(carts[i]->zustand), 4, 0, 0, 0, 0, 0, 0, 0, 0};
        HeRequest r{};
        r.type = TRADE_HE_REPAIR;
        r.personId = me->id;
        r.value = b->id;
        r.flags = 1;
        r.dueTime = due;
        for (int32_t& x : r.extra)
            x = -1;
        std::memcpy(r.data, words, sizeof words);
        // Must come after the copy, which covers bytes 0 to 47 and would set this one back to 0.
        r.data[44] = 1;
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        cm_RequestCreateHE(wire);
    }
    const int end = cm_RequestGroupEnd("karren_reparatur");
    return waitGroup(end) ? 1 : 0;
}

bool trade_CanBuyCart(const GebaeudeInst* b)
{
    return b && gm_GetGebaeudeAnhang(b, nullptr) < TRADE_CART_LIMIT;
}

int trade_BuyCart(GebaeudeInst* b, int prot)
{
    Spieler* me = trade_Self();
    if (!me || !b || cartIndex(prot) < 0)
        return 0;
    // The price of a cart in full condition, worked out by the same call as the figure the
    // purchase dialog shows.
    const int32_t price = int32_t(eval_ObjektPreis2Credits(prot, 100));
    cm_RequestGroupBegin("karren_kauf");
    cm_RequestPayChecked(-1, me->id, int(init_StadtIndex), price);
    cm_RequestSellObjekt(b->id, -1, prot, 1, int(init_StadtIndex), 0);
    const int end = cm_RequestGroupEnd("karren_kauf");
    // Spending is booked after the group has succeeded, so a refused purchase leaves the figure
    // unchanged.
    if (!waitGroup(end))
        return 0;
    // The paid price goes to his spending, kept on his own machine.
    if (SpielerExtra* x = gm_GetSpielerExtra(me))
        gm_SetI32(x, SPX_AUSBAU, gm_GetI32(x, SPX_AUSBAU) + price);
    return 1;
}

void trade_BuyCartScreen(GebaeudeInst* b)
{
    Spieler* me = trade_Self();
    if (!b || !me || !hud_Hooks.frame)
        return;
    if (!trade_CanBuyCart(b)) {
        hud_MessageBox(241, 0, {int(TRADE_CART_LIMIT)});
        return;
    }
    const int32_t form = d2_LoadForm(0, 0, "Handel\\Handel_Transport_neuer_Karren");
    if (form < 1)
        return;
    d2_CenterForm(form);
    const int32_t wInfo = d2_GetFormWindow(form, 0), wRadio = d2_GetFormWindow(form, 1),
                  wTitle = d2_GetFormWindow(form, 2), wBuy = d2_GetFormWindow(form, 3);
    // Writes into one of the form's windows and restores the current window afterwards; a window
    // the form lacks is skipped.
    auto text = [](int32_t w, IoTextRef t, std::initializer_list<IoArg> args) {
        if (!d2_Win(w))
            return;
        const int32_t saved = d2_CurrentWindow;
        d2_CurrentWindow = w;
        io_Text(t, args);
        if (d2_Win(saved))
            d2_CurrentWindow = saved;
    };
    text(wTitle, 216, {});
    text(wInfo, 1803, {b});
    int32_t radio[3];
    for (int i = 0; i < 3; ++i)
        radio[i] = d2_GetWinObject(form, 1, i);
    (void)wRadio;
    int chosen = 0;
    char label[160], name[96];
    io_FormatText(label, sizeof label, 219);
    const int32_t buy = d2_WinAddTextButton(8, 8, 0, label, wBuy);
    // No choice equals -1, so the first pass through the loop always puts name and price on the
    // button.
    int shown = -1;
    for (const HudLoopScope leaving(&s_buyLoop); hud_Hooks.frame(&s_buyLoop, kDialogFlags);) {
        const D2Object* c = d2_ClickedObject;
        for (int i = 0; c && i < 3; ++i)
            if (radio[i] >= 0 && c->number == radio[i])
                chosen = i;
        // Adding the choice to the small cart's prototype relies on the three cart prototypes
        // being consecutive, in the order of the radio buttons.
        const int prot = TRADE_PROT_CART_S + chosen;
        const int32_t price = int32_t(eval_ObjektPreis2Credits(prot, 100));
        io_FormatText(name, sizeof name, 3088 + 2 * chosen);
        if (shown != chosen && buy >= 0) {
            io_FormatText(label, sizeof label, 218, {name, int(price)});
            d2_SetButtonText(buy, label);
            shown = chosen;
        }
        if (c && buy >= 0 && c->number == buy && hud_CheckCityMoney(me, price, int(init_StadtIndex))) {
            const int answer = hud_MessageBox(217, 257, {int(price), name});
            // The dialog closes after a successful purchase; if the player declines or the group
            // fails, it stays open for another try.
            if (answer == 1 && trade_BuyCart(b, prot) && hud_Hooks.endLoop)
                hud_Hooks.endLoop();
        }
        if (in_Mouse.rclick && hud_Hooks.endLoop)
            hud_Hooks.endLoop();
    }
    d2_CloseForm(form);
}

void trade_CartButton(int which, GebaeudeInst* b, int mode)
{
    // One place per list entry, so the selection cannot overrun the array.
    ObjektInst* chosen[TRADE_CARTS];
    int n = 0;
    for (TradeCartEntry& e : trade_CartList)
        if (e.cart && e.selected)
            chosen[n++] = e.cart;
    Spieler* me = trade_Self();
    if (!me)
        return;
    switch (which) {
    case 0: {
        if (!n)
            return;
        PersonFilter f{};
        f.personFlags = 1024;
        f.categoryMask = 0xf07d7fb0u;
        f.categoryMaskHigh = 0x40000001u;
        char caption[160], cartName[96];
        io_FormatText(cartName, sizeof cartName, 3088);
        io_FormatText(caption, sizeof caption, 206, {n, cartName});
        GebaeudeInst* target =
            trade_TransportHooks.pickBuilding ? trade_TransportHooks.pickBuilding(17, &f, caption) : nullptr;
        // Without a choice, or with the building the carts already stand in, nothing is sent.
        if (!target || target == b)
            return;
        int32_t escort = 0;
        GebaeudeInst* location = lc_HudHooks.locationBuilding ? lc_HudHooks.locationBuilding() : nullptr;
        for (int i = 0; i < n; ++i) {
            // This target takes large carts alone. Others bring a message and stay behind, while
            // the remaining carts of the selection are still sent.
            if (target->prot == PROT_OFFICE && chosen[i]->prot != TRADE_PROT_CART_L) {
                hud_MessageBox(233, 0);
                continue;
            }
            const int cat = location ? gm_GebKategorie(location->prot) : -1;
            if (cat != CAT_TRADE_A && cat != CAT_TRADE_B && trade_TownHooks.workerComment)
                trade_TownHooks.workerComment();
            // Must precede the send: the search goes by cart, and here it can still meet only an
            // earlier transport, not the one about to be requested.
            trade_EndCartWait(chosen[i]);
            escort += trade_SendCart(AktSpieler, chosen[i], b, target);
        }
        // The escort costs of the carts sent are shown as one sum, and not at all when nothing was
        // charged.
        if (escort >= 1)
            trade_Status(227, {int(escort)});
        return;
    }
    case 1:
        // Repair needs the place mode; like purchase and sale it is shut in the tutorial, whereas
        // sending carts stays possible there.
        if ((mode & TRADE_MODE_PLACE) && !tutorial())
            trade_RepairCarts(b, chosen, n);
        return;
    case 2:
        if (!tutorial())
            trade_BuyCartScreen(b);
        return;
    case 3:
        if (!tutorial() && n)
            trade_SellCarts(chosen, n);
        return;
    default:
        return;
    }
}
