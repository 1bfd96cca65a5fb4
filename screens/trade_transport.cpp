// The transport screen: its place, prices and flags, the moves between the place, the
// carts and the inventory, the discard and the screen loop with its three openers.
#include "screens/trade_transport.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/input.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "screens/items/ob_inventory_slots.h"
#include "screens/trade_carts.h"
#include "screens/trade_production.h"
#include "screens/trade_slots.h"
#include "screens/trade_staff_screens.h"
#include "screens/trade_transport_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/snd_model_hooks.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

// Runs the trade screen that moves goods between a place's storage, the player's carts and the
// inventory. Opening fills one shared state with building, room, storage, town and the buy, sell
// and own flags; each loop pass refreshes those flags, redraws the slots, reads the picks and
// turns a click into a move. A move cuts every pick to what the receiver can hold and sends model
// requests rather than changing stock itself. The expected cost of the current picks is kept aside
// for the money display, and is reported only while the screen is open.
TransportState trade_Transport;

namespace {

// The PROT_ values are compared with an object's or building's prototype, the KIND_ values with
// gm_ObjArt, so the two groups can't be swapped. TEXT_GOODS and GFX_GOODS are bases for a goods
// number: goods 3 has its name at text 2472 + 2 * 3 = 2478 and its picture at 223 + 3 = 226.
enum : int {
    PROT_LAGER = 42, PROT_LAGER2 = 278, PROT_KATALOG = 255, PROT_SALE = 475, PROT_PURCHASE = 476,
    PROT_CART_OFFICE = 68, KIND_STORE = 5, KIND_MARKET_STORE = 17, CAT_MARKET = 10, RIGHT_HOURS = 0x200,
    ITEM_BUY = 665, GFX_GOODS = 223, GFX_SWITCH = 1320, GFX_DISCARD = 1319, TEXT_GOODS = 2472,
    FT_TRANSPORT = 35,
};
constexpr uint32_t kLoopFlags = 0x657c7;
// Only its address is used: it identifies this loop to HudLoopScope and to the frame hook, so both
// must get the same variable.
const char s_loop = 0;
// The expected change of the player's money from the current place picks, negative for a cost. The
// loop rewrites it each pass, and it is zeroed on opening and on leaving.
int32_t s_pending = 0;
bool s_open = false;
// This machine's own generator for the haggling draw.
uint32_t s_haggleSeed = 0x2545F491u;

// A linear congruential step; bits 16 to 30 of the state give 0 to 32767, scaled to 0.0 up to and
// including 1.0. The seed is fixed at start, so each program run draws the same sequence.
float localDraw()
{
    s_haggleSeed = s_haggleSeed * 1103515245u + 12345u;
    return float((s_haggleSeed >> 16) & 0x7FFF) / 32767.0f;
}

// Without a hook each action is allowed; a result of 0 makes the callers skip that one goods row
// and go on with the next.
int filterAction(int action, GebaeudeInst* b, int32_t value, ObjektInst* o)
{
    return ft_HudHooks.filterAction ? ft_HudHooks.filterAction(action, b, value, o) : 1;
}

void notify(int event, const void* record, int32_t a, int32_t b)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, record, a, b);
}

// The first object of a kind (or prototype) anywhere under the list.
ObjektInst* findKind(ObjektInst* first, int kind)
{
    // Depth first: an object is tested before its children, and its whole subtree before the next
    // sibling, so the nearest match in list order wins even when it lies deep inside a container.
    for (ObjektInst* o = first; o; o = gm_ObjektOfHandle(o->hNext)) {
        if (gm_ObjArt(o->prot) == kind)
            return o;
        if (ObjektInst* in = findKind(gm_FirstChild(o), kind))
            return in;
    }
    return nullptr;
}

// Looks at the room's direct children only, unlike findKind. The caller checks the room for null
// first.
ObjektInst* directKind(ObjektInst* room, int kind)
{
    for (ObjektInst* o = gm_FirstChild(room); o; o = gm_ObjektOfHandle(o->hNext))
        if (gm_ObjArt(o->prot) == kind)
            return o;
    return nullptr;
}

ObjektInst* findPlace(GebaeudeInst* b, ObjektInst* room, int mode)
{
    ObjektInst* top = b ? gm_FirstObjekt(b) : nullptr;
    // The place flag is tested as a bit because it can be combined with others. The search goes
    // from narrow to wide: a store anywhere in the room, a market store directly in it, then the
    // two storage prototypes in the whole building. Changing the order could pick another room's
    // storage over the one the player stands in.
    if (mode & TRADE_MODE_PLACE) {
        ObjektInst* o = room ? findKind(gm_FirstChild(room), KIND_STORE) : nullptr;
        if (!o && room)
            o = directKind(room, KIND_MARKET_STORE);
        if (!o)
            o = gm_FindInBaum(top, PROT_LAGER);
        if (!o)
            o = gm_FindInBaum(top, PROT_LAGER2);
        return o;
    }
    // Sale and purchase are compared as whole values, each with its own container prototype. For
    // any other mode without the place flag there is no place, and the result is null.
    const int prot = mode == TRADE_MODE_SALE ? PROT_SALE : mode == TRADE_MODE_PURCHASE ? PROT_PURCHASE : 0;
    if (!prot)
        return nullptr;
    return gm_FindInBaum(room ? gm_FirstChild(room) : top, prot);
}

bool isMarket(const GebaeudeInst* b)
{
    return b && gm_GebKategorie(b->prot) == CAT_MARKET;
}

// The range check keeps a building whose owner value lies past the player table from counting as
// the player's own. A null building is owned by nobody.
bool ownedByMe(const GebaeudeInst* b)
{
    return b && b->besitzer == AktSpieler && AktSpieler < GM_MAX_SPIELER;
}

bool closedHere(const GebaeudeInst* b)
{
    int from = 0, to = 24;
    // A building kind without an entry in the hours table never counts as closed, and neither does
    // a null building.
    if (!b || !lc_LookupBuildingKindEntry(gm_GebKategorie(b->prot), &from, &to))
        return false;
    // The closing hour itself is already closed: with hours 8 to 18 the place is open at 17 and
    // closed at 18.
    return !(Jetzt.stunde >= from && Jetzt.stunde < to);
}

// The sell price of the market or foreign-building rows (the office's row not used).
float sellRow(const TransportState* s, int goods)
{
    // With the sell flag off the price is 0, which is how goods go into the player's own storage
    // without payment. Otherwise a base price of 200 gives 180 at a market, and 220 at a foreign
    // building whose preisFaktor is 1.1.
    if (!s->sell || !s->building)
        return 0.0f;
    const float p = eval_GetPreis(goods, s->town);
    return isMarket(s->building) ? p * 0.9f : p * s->building->preisFaktor;
}

bool listed(const TransportState* s, int goods)
{
    // Without a catalogue every kind of goods is accepted; with one, only goods that have an entry
    // among its direct children, where the entry's prototype is the goods number.
    if (!s->catalogue)
        return true;
    for (ObjektInst* e = gm_FirstChild(s->catalogue); e; e = gm_ObjektOfHandle(e->hNext))
        if (e->prot == goods)
            return true;
    return false;
}

int32_t slotPick(const GoodsSlot& g)
{
    if (!g.goods || g.icon < 0)
        return 0;
    // The icon number may outlive its object, so the object must still exist, be in use and be an
    // input before its value is read; otherwise the slot counts as unpicked. A negative value is
    // passed on as it is, and callers that move goods test for more than 0.
    const D2Object* o = d2_Obj(g.icon);
    if (!o || !o->inUse || o->type != D2T_INPUT)
        return 0;
    return d2_GetObjectValue(g.icon);
}

// Visits the special slots first and then the goods slots, empty ones included, so the callback
// has to filter. The visiting order is also the order in which requests are sent.
template <typename Each>
void eachPlaceSlot(Each each)
{
    for (GoodsSlot& g : trade_Slots.special)
        each(g);
    for (GoodsSlot& g : trade_Slots.goods)
        each(g);
}

// Steps the model until the batch is reported done, for at most trade_WaitSteps steps, and stops
// early when the connection is lost. The caller isn't told which of these ended the wait.
void waitBatch()
{
    for (int i = 0; i < trade_WaitSteps && cm_BatchDone() == 0; ++i) {
        if (cm_IsConnectionLost())
            break;
        cm_ModelStep();
    }
}

void haggleNote(float factor, float total, bool purchase)
{
    // A factor of exactly 1 means that no haggling took place, so neither text nor sound follows.
    // For a sale of 200 with factor 1.25 the status line gets 50, cut to whole money.
    if (factor == 1.0f)
        return;
    const int32_t gain = purchase ? int32_t(factor * total - total) : int32_t(total * factor - total);
    trade_Status(purchase ? 236 : 237, {gain});
    if (snd_ModelHooks.play)
        snd_ModelHooks.play("RollenKurz_s_01");
}

void resetPlacePicks()
{
    eachPlaceSlot([](GoodsSlot& g) {
        // Sets the value back to 0 while keeping the range from 0 to the slot's amount. The test
        // is for any value other than 0, so negative ones are cleared too.
        if (slotPick(g))
            d2_SetObjectValue(g.icon, 0, g.amount, 0, 0);
    });
}

}  // namespace

// Replaceable source of the draw that trade_HaggleForMove compares with 0.25. A function with a
// constant result makes the haggling predictable: 0.0 lets it succeed each time, 1.0 never.
float (*trade_HaggleDraw)() = localDraw;

// ---- State, flags and prices --------------------------------------------------------------

void trade_TransportOpenState(TransportState* s, GebaeudeInst* b, int mode)
{
    *s = TransportState{};
    // Starts from a blank state, so nothing of the previous visit remains. The steps depend on
    // each other: the building must be final before it is stored, and the room must be known
    // before the catalogue and the place are searched.
    s->mode = mode;
    // A stall trades for the market building, so that one replaces the building passed in, if it
    // exists. This has to come before ownership, place and town are worked out from b.
    if ((mode & TRADE_MODE_STALL) && MarktGebaeude)
        b = MarktGebaeude;
    s->building = s->cartBuilding = b;
    s->room = lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
    if ((mode & TRADE_MODE_PLACE) && s->room)
        s->catalogue = gm_FindInBaum(gm_FirstChild(s->room), PROT_KATALOG);
    s->place = findPlace(b, s->room, mode);
    // Trading on the spot, or without a building, uses the current city; the sale and purchase
    // modes take the town from the building's own record.
    s->town = (mode & TRADE_MODE_PLACE) || !b ? int(init_StadtIndex) : int(gm_GetI32(b, GEB_EXT));
    const Spieler* me = trade_Self();
    const float factor = me ? eval_GetHandelsFaktor(me->index) : 1.0f;
    // Sale and purchase are decided before ownership, so here they set just one direction each,
    // even in a building of the player.
    if (mode == TRADE_MODE_SALE) {
        s->sell = true;
        s->haggle = factor;
    } else if (mode == TRADE_MODE_PURCHASE) {
        s->buy = true;
        s->haggle = factor;
    } else if (ownedByMe(b)) {
        // An own place gets neither buy nor sell, so its prices are 0 and goods move in and out
        // without payment.
        s->own = true;
    } else {
        if (isMarket(b)) {
            s->market = s->sell = true;
            s->haggle = factor;
            // At a market the cart list comes from the first cart office found; without one it
            // stays with the market building.
            if (GebaeudeInst* office = gm_FindGebaeude(1, GM_GFIND_PROT, PROT_CART_OFFICE))
                s->cartBuilding = office;
        }
        s->buy = true;
    }
}

// Called on every pass of the screen loop, so a place that closes while the screen is open stops
// trading at once, and resumes when its hours allow.
void trade_TransportRefreshFlags(TransportState* s)
{
    GebaeudeInst* b = s->building;
    const bool own = ownedByMe(b);
    const Spieler* me = trade_Self();
    const int32_t rights = me && b ? gm_GetRechte(AktSpieler, b, s->room, nullptr) : 0;
    // The hours right lets the player trade outside opening hours. Without a player or a building
    // the rights are 0, so only the hours decide.
    if (!(rights & RIGHT_HOURS) && closedHere(b)) {
        s->own = own;
        s->buy = s->sell = false;
    } else {
        s->own = own;
        if (!own) {
            s->buy = true;
            if (isMarket(b))
                s->market = s->sell = true;
        }
    }
    // Runs last on purpose: carrying this item opens buying even where the hours or the ownership
    // above left it off.
    if (me && ob_HasItem(me, ITEM_BUY))
        s->buy = true;
}

float trade_TransportPrice(const TransportState* s, int goods, bool buy)
{
    const GebaeudeInst* b = s ? s->building : nullptr;
    // A direction that is switched off costs 0 rather than failing, so callers that need a real
    // price must make sure the flag is set first.
    if (!b || !(buy ? s->buy : s->sell))
        return 0.0f;
    const float p = eval_GetPreis(goods, s->town);
    // The market keeps a margin both ways: a base price of 100 is bought at 110 and sold at 90.
    // The sale and purchase modes use the plain base price, other buildings their preisFaktor.
    if (isMarket(b))
        return p * (buy ? 1.1f : 0.9f);
    if (s->mode == TRADE_MODE_SALE || s->mode == TRADE_MODE_PURCHASE)
        return p;
    return p * b->preisFaktor;
}

// One draw decides for a whole move: below 0.25 the player's factor applies, otherwise 1. With the
// local generator 8192 of the 32768 values fall below the limit, exactly a quarter. A factor of 1
// returns before the draw and so leaves the generator untouched.
float trade_HaggleForMove(float factor)
{
    if (factor == 1.0f)
        return 1.0f;
    const float draw = trade_HaggleDraw ? trade_HaggleDraw() : 1.0f;
    return draw < 0.25f ? factor : 1.0f;
}

// ---- Picks ------------------------------------------------------------------------------

bool trade_PlacePicks()
{
    bool any = false;
    // Only positive values count as picks here; a slot with a negative value alone leaves the
    // result false.
    eachPlaceSlot([&](GoodsSlot& g) { any = any || slotPick(g) > 0; });
    return any;
}

bool trade_CartPicks()
{
    for (const TradeCartEntry& e : trade_CartList)
        for (int i = 0; e.cart && i < TRADE_CARGO; ++i)
            if (trade_CargoPick(&e, i) > 0)
                return true;
    return false;
}

// Nothing has been requested for a pick yet, so clearing the cart, place and inventory inputs
// undoes it completely. The cursor symbols and the input focus go with them, or the cursor would
// still show goods that are no longer picked.
void trade_CancelPicks()
{
    for (TradeCartEntry& e : trade_CartList)
        for (int i = 0; e.cart && i < TRADE_CARGO; ++i)
            trade_SetCargoPick(&e, i, 0);
    resetPlacePicks();
    ob_ResetInventoryPicks();
    d2_ClearCursorSymbols();
    d2_DropInputFocus();
}

// ---- Moving place picks -----------------------------------------------------------------

int ob_TransportFromLager(int32_t destination, ObjektInst* source, GebaeudeInst* b, int priced, Spieler* person,
                          float factor, int town, int mode)
{
    // The destination is an object's id, or the person's own id when a person is given; only in
    // the first case must the object be found. The result 1 means that the move was handled, not
    // that anything was sent, so callers count requests through cm_RequCount.
    ObjektInst* target = gm_GetObjekt(destination);
    if (!person && !target) {
        err_Message("ob_TransportFromLager(): Could not find lager by id...");
        return 0;
    }
    if (!source)
        return 1;
    Spieler* me = trade_Self();
    // Works on a copy, so the changes below don't reach the open screen. For another building than
    // the screen's, the copy is filled anew and takes the caller's town.
    TransportState prices = trade_Transport;
    if (prices.building != b) {
        trade_TransportOpenState(&prices, b, mode);
        prices.town = town;
    }
    // Forces the buy price to be worked out whatever the flags say; whether anything is charged is
    // left to the priced argument.
    prices.buy = true;
    // The factor is a divisor below, so zero and negative values are replaced by the neutral 1.
    if (factor <= 0.0f)
        factor = 1.0f;
    cm_BeginBatch();
    eachPlaceSlot([&](GoodsSlot& g) {
        const int32_t pick = slotPick(g);
        if (pick <= 0)
            return;
        // A person is limited by what they can carry of that category, a container by its free
        // room. A pick of 10 with room for 6 moves 6.
        const int32_t units = person ? gm_ObjectCategoryLimit(person, g.goods, pick)
                                     : gm_FreeStorageFor(target, g.goods, pick);
        if (units <= 0)
            return;
        const float unit = priced ? trade_TransportPrice(&prices, g.goods, true) : 0.0f;
        const float total = float(units) * unit;
        // The player must be able to pay the price after haggling; a slot that fails this is
        // skipped with its pick left in place.
        if (g.amount < 0 || !hud_CheckCityMoney(me, int32_t(total / factor), town))
            return;
        // A haggling gain smaller than one converted credit of that town is dropped, so neither
        // the request nor the status line carries it.
        if (factor != 1.0f && std::fabs(total - total / factor) < float(eval_Credits2Geld(1, town)))
            factor = 1.0f;
        int action = 0;
        // The stall flag is tested before the place flag, so it decides when both are set. The
        // sale and purchase modes leave the action at 0 and skip both filter and notification.
        if (mode & TRADE_MODE_STALL)
            action = person ? 41 : 39;
        else if (mode & TRADE_MODE_PLACE)
            action = person ? 42 : 37;
        if (action) {
            if (!filterAction(action, b, g.goods, source))
                return;
            notify(action, b, g.goods, units);
        }
        // The request carries the price of one unit, divided by the factor and cut to whole money:
        // 100 with factor 1.25 is sent as 80.
        cm_RequestSellObjekt(destination, source->id, g.goods, units, town, int32_t(unit / factor));
        haggleNote(factor, total, true);
        // What didn't fit stays picked: 10 picked and 6 moved leaves 4 in the input.
        d2_SetObjectValue(g.icon, 0, g.amount, pick - units, 0);
    });
    cm_EndBatch();
    // The batch has to be closed before the wait, as the wait looks for its completion.
    waitBatch();
    return 1;
}

int32_t trade_PickedGoodsPrice(GebaeudeInst* b, float factor, int mode)
{
    (void)factor;
    TransportState prices = trade_Transport;
    // If the screen's state belongs to another building, a temporary one is opened and its flags
    // refreshed, because a missing buy flag would make each price 0.
    if (prices.building != b) {
        trade_TransportOpenState(&prices, b, mode);
        trade_TransportRefreshFlags(&prices);
    }
    float total = 0.0f;
    eachPlaceSlot([&](GoodsSlot& g) {
        const int32_t pick = slotPick(g);
        if (pick > 0)
            total += trade_TransportPrice(&prices, g.goods, true) * float(pick);
    });
    // Negative because it is an expense: 3 units at 110 give -330. It is an estimate at the full
    // price, since the haggling draw falls only when the move is made.
    s_pending = -int32_t(total);
    return s_pending;
}

int32_t trade_PendingBalance()
{
    // The display can ask at any time, so outside the screen the answer is 0 whatever was stored.
    return s_open ? s_pending : 0;
}

// ---- The moves --------------------------------------------------------------------------

int trade_MovePlaceToCart(TransportState* s, ObjektInst* cart)
{
    if (!cart)
        return 0;
    if (trade_CartBusy(cart)) {
        trade_Status(240);
        return 0;
    }
    // Taking goods needs either a place that sells to the player or one they own; otherwise the
    // status line names the building.
    if (!s->buy && !s->own) {
        trade_Status(238, {s->building});
        return 0;
    }
    // The receiving cart becomes selected, which enables the buttons that act on selected carts on
    // the next pass.
    if (TradeCartEntry* e = trade_CartEntry(cart))
        e->selected = 1;
    ObjektInst* box = trade_CargoBox(cart);
    if (!box)
        return 0;
    // The difference of the request counter gives the number of requests, because
    // ob_TransportFromLager reports only whether it ran.
    const int before = cm_RequCount;
    ob_TransportFromLager(box->id, s->place, s->building, s->buy, nullptr, trade_HaggleForMove(s->haggle), s->town,
                          s->mode);
    return cm_RequCount - before;
}

int trade_MovePlaceToInventory(TransportState* s)
{
    if (!s->buy && !s->own) {
        trade_Status(238, {s->building});
        return 0;
    }
    Spieler* me = trade_Self();
    if (!me)
        return 0;
    const int before = cm_RequCount;
    // Passing the person as well as their id switches the limit from free storage to what the
    // player can carry.
    ob_TransportFromLager(me->id, s->place, s->building, s->buy, me, trade_HaggleForMove(s->haggle), s->town,
                          s->mode);
    ob_ResetInventoryPicks();
    in_ResetMouse();
    return cm_RequCount - before;
}

int trade_MoveInventoryToPlace(TransportState* s)
{
    Spieler* me = trade_Self();
    if (!me || !s->place)
        return 0;
    // Only the player's own place takes goods straight from the inventory; elsewhere a message is
    // shown and the picks remain.
    if (!s->own) {
        hud_MessageBox(239, 0);
        return 0;
    }
    int sent = 0;
    ObInventorySlot* slots = ob_InventorySlots();
    for (int i = 0; i < OB_INVENTORY_SLOTS; ++i) {
        ObInventorySlot& v = slots[i];
        const int32_t pick = ob_InventoryPick(&v);
        if (pick <= 0)
            continue;
        // Goods missing from the catalogue are named in a message and skipped, while the other
        // picks still go through.
        if (!listed(s, v.goods)) {
            char name[96];
            io_FormatText(name, sizeof name, TEXT_GOODS + 2 * v.goods);
            hud_MessageBox(235, 0, {name});
            continue;
        }
        const int32_t units = gm_FreeStorageFor(s->place, v.goods, pick);
        if (units <= 0)
            continue;
        const int32_t price = int32_t(sellRow(s, v.goods));
        // A negative request result isn't counted, so the returned number covers accepted requests
        // only.
        sent += cm_RequestSellObjekt(s->place->id, me->id, v.goods, units, s->town, price) >= 0;
        ob_SetInventoryPick(&v, 0, 100);
    }
    return sent;
}

int trade_MoveInventoryToCart(TransportState* s, ObjektInst* cart)
{
    Spieler* me = trade_Self();
    if (!me || !cart)
        return 0;
    if (trade_CartBusy(cart)) {
        trade_Status(240);
        return 0;
    }
    if (TradeCartEntry* e = trade_CartEntry(cart))
        e->selected = 1;
    ObjektInst* box = trade_CargoBox(cart);
    if (!box)
        return 0;
    int sent = 0;
    ObInventorySlot* slots = ob_InventorySlots();
    for (int i = 0; i < OB_INVENTORY_SLOTS; ++i) {
        ObInventorySlot& v = slots[i];
        const int32_t pick = ob_InventoryPick(&v);
        if (pick <= 0)
            continue;
        // The limit is the room in the cart's cargo box, not in the place; the part that doesn't
        // fit stays picked in the inventory slot.
        const int32_t units = gm_FreeStorageFor(box, v.goods, pick);
        if (units <= 0)
            continue;
        const int32_t price = int32_t(sellRow(s, v.goods));
        sent += cm_RequestSellObjekt(box->id, me->id, v.goods, units, s->town, price) >= 0;
        ob_SetInventoryPick(&v, pick - units, v.amount);
    }
    return sent;
}

int trade_MoveCartToPlace(TransportState* s)
{
    // The counterpart of the buying check: the place must buy from the player or belong to them,
    // and it must have a storage to receive the goods.
    if ((!s->sell && !s->own) || !s->place)
        return 0;
    // Drawn once before the loops, so all rows of all carts in this move share the same haggling
    // result.
    const float factor = trade_HaggleForMove(s->haggle);
    int sent = 0;
    for (TradeCartEntry& e : trade_CartList) {
        // Busy carts are passed over without a message, and their picks stay as they are.
        if (!e.cart || trade_CartBusy(e.cart))
            continue;
        ObjektInst* box = trade_CargoBox(e.cart);
        for (int i = 0; box && i < TRADE_CARGO; ++i) {
            const int32_t pick = trade_CargoPick(&e, i);
            const int goods = e.goods[i];
            if (pick <= 0 || !goods)
                continue;
            if (!listed(s, goods)) {
                char name[96];
                io_FormatText(name, sizeof name, TEXT_GOODS + 2 * goods);
                hud_MessageBox(235, 0, {name});
                continue;
            }
            const int32_t units = gm_FreeStorageFor(s->place, goods, pick);
            if (units <= 0)
                continue;
            // When selling, the factor multiplies where buying divides, so a factor above 1 helps
            // the player both ways: 100 with factor 1.25 becomes 125 per unit.
            const float unit = sellRow(s, goods) * factor;
            // The numbers differ from those for buying, but the rule is the same: stall before
            // place, and 0 for the distant modes, which skips filter and notification.
            const int action = (s->mode & TRADE_MODE_STALL) ? 40 : (s->mode & TRADE_MODE_PLACE) ? 38 : 0;
            if (action) {
                if (!filterAction(action, s->building, goods, box))
                    continue;
                notify(action, s->building, goods, units);
            }
            sent += cm_RequestSellObjekt(s->place->id, box->id, goods, units, s->town, int32_t(unit)) >= 0;
            haggleNote(factor, float(units) * sellRow(s, goods), false);
            trade_SetCargoPick(&e, i, pick - units);
        }
    }
    d2_ClearCursorSymbols();
    resetPlacePicks();
    in_ResetMouse();
    return sent;
}

int trade_MoveCartToInventory(TransportState* s)
{
    Spieler* me = trade_Self();
    if ((!s->sell && !s->own) || !me)
        return 0;
    int sent = 0;
    for (TradeCartEntry& e : trade_CartList) {
        if (!e.cart || trade_CartBusy(e.cart))
            continue;
        ObjektInst* box = trade_CargoBox(e.cart);
        for (int i = 0; box && i < TRADE_CARGO; ++i) {
            const int32_t pick = trade_CargoPick(&e, i);
            const int goods = e.goods[i];
            // Unlisted goods are skipped silently here, unlike in trade_MoveCartToPlace, which
            // shows a message.
            if (pick <= 0 || !goods || !listed(s, goods))
                continue;
            const int32_t units = gm_ObjectCategoryLimit(me, goods, pick);
            if (units <= 0)
                continue;
            // Price 0: the goods go from the player's cart to the player, so no money changes
            // hands.
            sent += cm_RequestSellObjekt(me->id, box->id, goods, units, s->town, 0) >= 0;
            trade_SetCargoPick(&e, i, pick - units);
        }
    }
    d2_ClearCursorSymbols();
    resetPlacePicks();
    in_ResetMouse();
    return sent;
}

int trade_DiscardPicks(TransportState* s)
{
    int sent = 0;
    // Place picks take precedence: the carts are emptied only when no place slot has a positive
    // pick, so one click never discards from both.
    if (!trade_PlacePicks()) {
        for (TradeCartEntry& e : trade_CartList) {
            ObjektInst* box = e.cart ? trade_CargoBox(e.cart) : nullptr;
            for (int i = 0; box && i < TRADE_CARGO; ++i) {
                const int32_t pick = trade_CargoPick(&e, i);
                if (pick <= 0 || !e.goods[i])
                    continue;
                // The destination -1 stands where a receiving object's id would be, so the goods
                // leave the box without a receiver, at price 0.
                sent += cm_RequestSellObjekt(-1, box->id, e.goods[i], pick, s->town, 0) >= 0;
                trade_SetCargoPick(&e, i, 0);
            }
        }
        return sent;
    }
    // Goods of a place that buys from the player can't be thrown away, nor can anything when there
    // is no storage.
    if (s->sell || !s->place)
        return 0;
    eachPlaceSlot([&](GoodsSlot& g) {
        if (!g.goods || g.icon < 0)
            return;
        const int32_t pick = d2_GetObjectValue(g.icon);
        if (pick > 0) {
            sent += cm_RequestSellObjekt(-1, s->place->id, g.goods, pick, int(init_StadtIndex), 0) >= 0;
            d2_SetObjectValue(g.icon, 0, g.amount, 0, 0);
        } else if (pick < 0) {
            // A negative value sends a request for the ware as a whole, without a number of units.
            sent += cm_RequestRemoveWare(s->place->id, g.goods) >= 0;
        }
    });
    return sent;
}

// ---- The screen -------------------------------------------------------------------------

namespace {

// Everything that lives only as long as one visit. A handle of -1 means not created, and users
// check for that before touching the object. The pick flags are worked out again each pass, and
// cartKey tells whether the cursor symbols still match the cart picks.
struct Screen {
    int32_t form = -1, wInfo = -1, wSlots = -1, wCarts = -1, wTitle = -1, wButtons = -1;
    int32_t buttons[4] = {-1, -1, -1, -1};
    int buttonCount = 0;
    int32_t invSwitch = -1, discard = -1;
    int32_t stallForm = -1;
    int32_t stallButtons[7] = {-1, -1, -1, -1, -1, -1, -1};
    ObjektInst* chosenStall = nullptr;
    bool placePicks = false, cartPicks = false, invPicks = false, invShown = false;
    int64_t cartKey = -1;
};

// The order is tied to the panel: entry i belongs to button i with label text 242 + i, so moving
// an entry sends its button to another stall.
constexpr int kStallProts[7] = {149, 146, 147, 148, 151, 150, 731};

int infoText(const GebaeudeInst* location)
{
    // A missing location gets the same text as a building category that isn't listed below.
    if (!location)
        return 1803;
    switch (gm_GebKategorie(location->prot)) {
    case 4: case 16: case 19: return 1839;
    case 8: case 14: return 1807;
    case 6: return 1811;
    case 22: return 1815;
    case 11: case 12: case 13: return 1819;
    case 2: case 7: return 1847;
    default: return 1803;
    }
}

ObjektInst* findStallRoom(int prot)
{
    ObjektInst* found = gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_PROT, prot);
    return found;
}

// If the panel doesn't load, stallForm stays below 1 and the loop ignores the stall buttons; the
// trade screen itself still opens.
void openStallPanel(Screen& sc, const TransportState& s)
{
    sc.stallForm = d2_LoadForm(d2_State.screenWidth - 104, 262, "panel\\infopanel_marktstand");
    if (sc.stallForm < 1)
        return;
    const int32_t w = d2_GetFormWindow(sc.stallForm, 0);
    // The button hook takes no window, so the panel's window is made current while the buttons are
    // added. The former window is restored at the end, if it still exists.
    const int32_t saved = d2_CurrentWindow;
    if (d2_Win(w))
        d2_CurrentWindow = w;
    for (int i = 0; i < 7; ++i) {
        char label[96];
        io_FormatText(label, sizeof label, 242 + i);
        // The buttons stand 24 apart: number 3 lies at 12 + 24 * 3 = 84.
        sc.stallButtons[i] = trade_TransportHooks.infoButton ? trade_TransportHooks.infoButton(0, 12 + 24 * i, label)
                                                             : d2_WinAddTextButton(0, 12 + 24 * i, 0, label, w);
        // Marks the button of the stall whose room is shown now.
        if (sc.stallButtons[i] >= 0 && s.room && s.room->prot == kStallProts[i])
            d2_SetObjectData(sc.stallButtons[i], 1);
    }
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
}

// The inventory and the cart list share one area, so exactly one is visible; switching only one of
// them would draw both over each other.
void showInventory(Screen& sc, bool on)
{
    sc.invShown = on;
    ob_ShowInventorySlots(on);
    if (const D2Window* w = d2_Win(sc.wCarts))
        d2_ShowObject(w->object, !on);
}

bool over(int32_t window)
{
    const D2Window* w = d2_Win(window);
    // The right and bottom edges are outside, so windows that touch never both claim the mouse. A
    // missing window is never hit.
    return w && in_Mouse.x >= w->x && in_Mouse.x < w->x + w->w && in_Mouse.y >= w->y && in_Mouse.y < w->y + w->h;
}

}  // namespace

bool trade_TransportScreenOpen()
{
    return s_open;
}

int trade_TransportScreen(GebaeudeInst* building, int mode)
{
    // The loop gets its frames from the hook, so without it the screen doesn't open at all.
    if (!building || !hud_Hooks.frame)
        return 0;
    // A reference to the shared state, not a copy: trade_PickedGoodsPrice compares its building
    // with this one.
    TransportState& s = trade_Transport;
    trade_TransportOpenState(&s, building, mode);
    Screen sc;
    if (mode & TRADE_MODE_STALL)
        openStallPanel(sc, s);
    notify(FT_TRANSPORT, s.building, 0, 0);
    sc.form = d2_LoadForm(0, 0, "Handel\\Handel_Transport");
    if (sc.form < 1) {
        // The stall panel was opened first, so it has to be closed here or it would stay on screen
        // alone.
        if (sc.stallForm >= 1)
            d2_CloseForm(sc.stallForm);
        return 0;
    }
    s_open = true;
    s_pending = 0;
    d2_CenterForm(sc.form);
    sc.wInfo = d2_GetFormWindow(sc.form, 0);
    sc.wSlots = d2_GetFormWindow(sc.form, 1);
    sc.wCarts = d2_GetFormWindow(sc.form, 2);
    sc.wTitle = d2_GetFormWindow(sc.form, 3);
    sc.wButtons = d2_GetFormWindow(sc.form, 4);
    const int32_t labels[4] = {211, 210, 209, 212};
    // The distant modes have just the first button. The index of a button is what trade_CartButton
    // receives later, so the order of the labels matters.
    sc.buttonCount = (mode & TRADE_MODE_PLACE) ? 4 : 1;
    if (lc_HudHooks.listWidget) {
        const int32_t first = lc_HudHooks.listWidget(sc.wButtons, labels, sc.buttonCount);
        // The list hook returns the number of its first button, and the others are taken as
        // following on from it; a negative result leaves all of them unset.
        for (int i = 0; first >= 0 && i < sc.buttonCount; ++i)
            sc.buttons[i] = first + i;
    } else {
        for (int i = 0; i < sc.buttonCount; ++i) {
            char label[96];
            io_FormatText(label, sizeof label, labels[i]);
            sc.buttons[i] = d2_WinAddTextButton(8, 8 + 30 * i, 0, label, sc.wButtons);
        }
    }
    // In a foreign place only the first button stays visible.
    if (!s.own)
        for (int i = 1; i < sc.buttonCount; ++i)
            if (sc.buttons[i] >= 0)
                d2_ShowObject(sc.buttons[i], 0);
    GebaeudeInst* location = lc_HudHooks.locationBuilding ? lc_HudHooks.locationBuilding() : nullptr;
    io_TextIn(sc.wInfo, infoText(location), {location ? location : s.building});
    d2_WinAddShape(600, 40, s.buy ? 1855 : 1857, sc.wInfo);
    if (lc_HudHooks.valueBar)
        lc_HudHooks.valueBar(sc.wCarts, sc.wCarts, 624, 348, 1506);
    if (mode == TRADE_MODE_SALE || mode == TRADE_MODE_PURCHASE)
        io_TextIn(sc.wTitle, mode == TRADE_MODE_SALE ? 208 : 207, {s.town});
    else if (s.room && !location)
        io_TextIn(sc.wTitle, TEXT_GOODS + 2 * s.room->prot);
    else
        io_TextIn(sc.wTitle, s.buy ? 205 : 204);
    trade_ResetSlots();
    trade_ResetCartList();
    d2_ClearCursorSymbols();
    // The inventory over the cart list, which it hides while shown.
    ob_OpenInventorySlots(sc.wInfo, 370, 100, AktSpieler, 7996);
    sc.invSwitch = d2_WinAddShape(609, 210, GFX_SWITCH, sc.wInfo);
    sc.discard = d2_WinAddShape(609, 260, GFX_DISCARD, sc.wInfo);
    showInventory(sc, false);
    for (const HudLoopScope leaving(&s_loop);;) {
        // Comes first in the pass, so that the drawing and the moves below work with the current
        // hours and ownership.
        trade_TransportRefreshFlags(&s);
        const D2Object* c = d2_ClickedObject;
        // The stall panel: another stall chosen ends this screen.
        for (int i = 0; c && sc.stallForm >= 1 && i < 7; ++i)
            if (sc.stallButtons[i] >= 0 && c->number == sc.stallButtons[i]) {
                // The chosen stall is only remembered here; the room changes after the forms are
                // closed.
                sc.chosenStall = findStallRoom(kStallProts[i]);
                if (hud_Hooks.endLoop)
                    hud_Hooks.endLoop();
            }
        // Three layouts share the same window: the catalogue at a market, the market store, and
        // the ordinary storage. Without a place or a catalogue, nothing is drawn.
        if (s.market && s.catalogue) {
            sc.placePicks = trade_UpdateCatalogSlots(s.place, s.catalogue);
            trade_DrawCatalogSlots(sc.form, sc.wSlots, true, s.building);
        } else if (s.place && gm_ObjArt(s.place->prot) == KIND_MARKET_STORE) {
            trade_UpdateMarketSlots(s.building, s.place);
            trade_DrawMarketSlots(sc.form, sc.wSlots, true, s.building, s.place);
        } else if (s.place) {
            trade_UpdateGoodsSlots(s.building, s.place);
            trade_DrawGoodsSlots(sc.form, sc.wSlots, true, s.building);
        }
        // Read again from the inputs after the update, so the flag has one meaning for all three
        // layouts.
        sc.placePicks = trade_PlacePicks();
        trade_UpdateCartList(sc.wCarts, s.cartBuilding, s.market, sc.placePicks);
        sc.cartPicks = trade_CartPicks();
        // Place picks have priority: while there are any, inventory picks don't count, which keeps
        // a click from meaning two moves.
        sc.invPicks = ob_UpdateInventorySlots(!sc.placePicks) && !sc.placePicks;
        // Button states.
        bool selected = false, worn = false;
        for (const TradeCartEntry& e : trade_CartList)
            if (e.cart && e.selected) {
                selected = true;
                // One worn cart among the selected is enough: with conditions 100 and 80 the
                // second button is enabled.
                worn = worn || e.cart->zustand < 100;
            }
        if (sc.buttons[0] >= 0)
            d2_EnableObject(sc.buttons[0], selected);
        if (sc.buttonCount == 4) {
            if (sc.buttons[1] >= 0)
                d2_EnableObject(sc.buttons[1], worn);
            if (sc.buttons[3] >= 0)
                d2_EnableObject(sc.buttons[3], selected);
        }
        if (!sc.placePicks && !sc.invPicks && !sc.cartPicks)
            d2_ClearCursorSymbols();
        // Right click: picks cancelled, else the inventory switched off, else leave.
        if (in_Mouse.rclick) {
            if (d2_CountCursorSymbols() > 0 || sc.placePicks || sc.cartPicks || sc.invPicks) {
                trade_CancelPicks();
                // Cleared at once, so that the moves further down in this same pass don't act on
                // cancelled picks.
                sc.placePicks = sc.cartPicks = sc.invPicks = false;
            } else if (sc.invShown) {
                showInventory(sc, false);
            } else {
                if (hud_Hooks.endLoop)
                    hud_Hooks.endLoop();
            }
        }
        // The moves.
        const bool released = in_Mouse.lclick != 0;
        // A click on bare window area drops the picks: inventory picks over the place's slots,
        // place picks over the inventory. Cart picks are handled separately below.
        if (released && !c && !sc.cartPicks) {
            if (sc.invPicks && over(sc.wSlots))
                trade_MoveInventoryToPlace(&s);
            else if (sc.placePicks && !sc.invPicks && ob_OverInventory(in_Mouse.x, in_Mouse.y))
                trade_MovePlaceToInventory(&s);
        } else if (c) {
            ObjektInst* clickedCart = nullptr;
            for (const TradeCartEntry& e : trade_CartList)
                if (e.cart && e.icon >= 0 && c->number == e.icon)
                    clickedCart = e.cart;
            // What a click on a cart means depends on the picks: place picks load it first, then
            // inventory picks, and with neither it toggles the selection unless the cart is busy.
            if (clickedCart && sc.placePicks)
                trade_MovePlaceToCart(&s, clickedCart);
            else if (clickedCart && sc.invPicks)
                trade_MoveInventoryToCart(&s, clickedCart);
            else if (clickedCart) {
                if (trade_CartBusy(clickedCart))
                    trade_Status(240);
                else if (TradeCartEntry* e = trade_CartEntry(clickedCart))
                    e->selected = !e->selected;
            } else if (!trade_CartListClick(c->number, sc.form)) {
                for (int i = 0; i < sc.buttonCount; ++i)
                    if (sc.buttons[i] >= 0 && c->number == sc.buttons[i]) {
                        // The form is hidden while the cart button does its work and shown again
                        // afterwards, which also brings back parts that were hidden on purpose;
                        // the end of the pass hides them again.
                        d2_ShowForm(sc.form, 0);
                        trade_CartButton(i, s.building, mode);
                        d2_ShowForm(sc.form, 1);
                    }
                if (c->number == sc.invSwitch)
                    showInventory(sc, !sc.invShown);
                // Must stay the same condition as the one that enables the discard shape below.
                // Place goods can be discarded only in an own building that is no market, and each
                // discard needs the answer 1.
                const bool discardOn = (sc.cartPicks && !sc.placePicks) ||
                                       (sc.placePicks && !isMarket(s.building) && s.own);
                if (c->number == sc.discard && discardOn && hud_MessageBox(249, 257) == 1)
                    trade_DiscardPicks(&s);
            }
        }
        // Not limited to clicks beside objects, because the slots under the cursor are objects
        // themselves.
        if (released && sc.cartPicks) {
            if (over(sc.wSlots))
                trade_MoveCartToPlace(&s);
            else if (!sc.invPicks && ob_OverInventory(in_Mouse.x, in_Mouse.y))
                trade_MoveCartToInventory(&s);
        }
        // The cart picks' symbols, built anew when the picks change.
        int64_t cartKey = 0;
        for (const TradeCartEntry& e : trade_CartList)
            for (int i = 0; e.cart && i < TRADE_CARGO; ++i)
                cartKey = cartKey * 31 + int64_t(trade_CargoPick(&e, i)) * 1000 + e.goods[i];
        if (sc.cartPicks && cartKey != sc.cartKey) {
            d2_ClearCursorSymbols();
            for (const TradeCartEntry& e : trade_CartList)
                for (int i = 0; e.cart && i < TRADE_CARGO; ++i)
                    if (const int32_t p = trade_CargoPick(&e, i); p > 0)
                        d2_AddCursorSymbol(GFX_GOODS + e.goods[i], p);
        }
        // Back to -1 without picks, so the next pick normally builds the symbols anew.
        sc.cartKey = sc.cartPicks ? cartKey : -1;
        if (sc.discard >= 0)
            d2_EnableObject(sc.discard, (sc.cartPicks && !sc.placePicks) ||
                                            (sc.placePicks && !isMarket(s.building) && s.own));
        // Repeated each pass, because showing the form again also shows the buttons hidden at the
        // start.
        if (!s.own)
            for (int i = 1; i < sc.buttonCount; ++i)
                if (sc.buttons[i] >= 0)
                    d2_ShowObject(sc.buttons[i], 0);
        // A dialog that hid and showed the form again showed both the inventory and the carts.
        if (c)
            showInventory(sc, sc.invShown);
        // Only buying has an expected cost; taking goods from an own place, or having no picks,
        // leaves the balance at 0.
        if (s.buy && sc.placePicks)
            trade_PickedGoodsPrice(s.building, s.haggle, mode);
        else
            s_pending = 0;
        // The frame comes at the end, so a click that asks for the loop to end is still worked
        // through to here before the loop is left.
        if (!hud_Hooks.frame(&s_loop, kLoopFlags))
            break;
    }
    ob_CloseInventorySlots();
    trade_ResetCartList();
    d2_ClearCursorSymbols();
    d2_CloseForm(sc.form);
    s_pending = 0;
    s_open = false;
    if (sc.stallForm >= 1)
        d2_CloseForm(sc.stallForm);
    // A stall's screen leaves the room as the stall chosen next: none ends the stall.
    if ((mode & TRADE_MODE_STALL) && lc_HudHooks.changeRoom)
        lc_HudHooks.changeRoom(sc.chosenStall);
    notify(FT_TRANSPORT, s.building, 1, 0);
    return 0;
}

void trade_OpenTransportScreen(GebaeudeInst* building)
{
    trade_TransportScreen(building, TRADE_MODE_PLACE);
}

void trade_OpenVerkaufScreen(GebaeudeInst* building)
{
    trade_TransportScreen(building, TRADE_MODE_SALE);
}

void trade_OpenFerneinkaufScreen(GebaeudeInst* building)
{
    trade_TransportScreen(building, TRADE_MODE_PURCHASE);
}

void trade_InstallTransport()
{
    trade_HeTypesHooks.transportScreen = trade_TransportScreenOpen;
    // The hook passes the cart first and the building second, while trade_CartAtBuilding takes
    // them the other way round; the lambda swaps them. Both are plain integers, so the compiler
    // wouldn't notice a mix-up.
    trade_HeTypesHooks.isCartAtBuilding = [](int32_t cart, int32_t building) {
        return trade_CartAtBuilding(building, cart);
    };
    ft_HudHooks.pendingBalance = trade_PendingBalance;
}

Spieler* trade_Self()
{
    // The range is tested before the table is read, so an invalid player number can't reach past
    // its end. An unused entry also gives null, and callers have to expect that.
    return AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER ? &SpielerTab[AktSpieler]
                                                                                        : nullptr;
}

void trade_Status(int textId, std::initializer_list<IoArg> args)
{
    char line[256];
    // The text is formatted into a fixed line whose size is passed along, and is dropped when no
    // status hook is set.
    io_FormatText(line, sizeof line, textId, args);
    if (lc_HudHooks.statusText)
        lc_HudHooks.statusText(line);
}
