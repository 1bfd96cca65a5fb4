// The goods-slot tables: reset, the three update and draw pairs, one slot's objects.
#include "screens/trade_slots.h"

#include <cstdio>
#include <cstring>

#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_production.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_delta.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

// Keeps one shared set of slot tables in step with a container's stacks and mirrors it into GUI
// objects. An update function sets how many slots the rows should hold and gives goods their
// slots; the matching draw function then lays out the rows, places the slots on them and lets
// trade_DrawSlot create, change or delete objects. trade_ResetSlots has to run before the first
// draw, because the zeroed static tables hold object id 0, which the draws take for an existing
// object. Picks live in the values of the input icons: the updates read them to report a pick, and
// the interactive draws turn them into cursor symbols.
TradeSlotTables trade_Slots;
int64_t trade_GuiTouches = 0;

namespace {

// GFX_ROW is a base to which the slot count of a row is added: 2 slots give 1859, which is
// GFX_ROW_FIRST, and 4 slots give 1861.
enum : int {
    KIND_SAAT = 23, KIND_ROH = 37, PROT_LAGER = 42, PROT_LAGER2 = 278, PROT_KONTOR_VERKAUF = 475,
    PROT_KONTOR_EINKAUF = 476, PROT_KONTOR = 71, CAT_MARKT = 10, RIGHT_RESERVE = 0x200,
    GFX_ROW = 1857, GFX_ROW_FIRST = 1859, GFX_FRAME_SALE = 1863, GFX_FRAME_PURCHASE = 1862, GFX_GOODS = 223,
    GFX_INPUT_RIGHTS = 202, GFX_INPUT = 138, TEXT_GOODS = 2472, TEXT_UNITS = 16361, FONT_SLOT = 84,
    ROW_PITCH_STORE = 22, ROW_PITCH_MARKET = 35, ROW_PITCH_CATALOG = 28, SPECIAL_ROWS_DY = 182, SLOT_PITCH = 68,
};

// Indexed by the storage's count; from 1 on the row sizes add up to the count plus one. Count 5
// gives 4 + 2 = 6 slots, count 7 gives 8, and 0 gives the same two slots as 1.
constexpr int32_t kStorageGoodsRows[8][2] = {{2, 0}, {2, 0}, {3, 0}, {4, 0}, {3, 2}, {4, 2}, {4, 3}, {4, 4}};
// Here the sizes add up to the count plus two: 3 gives 2 + 3 = 5 slots. Up to count 2 the first
// row is 0, so the slots sit in the lower row and placeSlots has to skip the upper one.
constexpr int32_t kStorageSpecialRows[7][2] = {{0, 2}, {0, 3}, {0, 4}, {2, 3}, {2, 4}, {3, 4}, {4, 4}};
// Indexed by the number of slots itself, with a minimum of two: 5 gives 3 + 2, 13 gives 4 + 4 + 3
// + 2. No entry holds a row of one slot, since drawRows hides rows below two.
constexpr int32_t kGeneralRows[17][4] = {
    {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {3, 2, 0, 0}, {4, 2, 0, 0},
    {4, 3, 0, 0}, {4, 4, 0, 0}, {4, 3, 2, 0}, {4, 3, 3, 0}, {4, 4, 3, 0}, {4, 4, 4, 0}, {4, 4, 3, 2},
    {4, 4, 3, 3}, {4, 4, 4, 3}, {4, 4, 4, 4},
};

int clampTo(int v, int hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Forgets the ids of the slot's objects without deleting them. The ids need an explicit -1 because
// the empty initialiser leaves them 0, and shown.goods is -1 so that no goods kind matches it and
// the next draw sets everything. Slot 5 with top 16 gets x 80 and y 80, which holds until
// placeSlots moves it.
void resetSlot(GoodsSlot& s, int i, int top)
{
    s = GoodsSlot{};
    s.goods = 0;
    s.icon = s.priceFrame = s.purchaseText = s.saleText = s.levelBar = s.attached = -1;
    s.x = (i % 4) * 64 + 16;
    s.y = (i / 4) * 64 + top;
    s.shown.goods = -1;
}

// The same rule as in resetSlot applies: ids and selections have to be set to -1 by hand, as 0
// would count as a valid object or as the first ingredient.
void resetProdRow(ProductionRow& r, int i)
{
    r = ProductionRow{};
    for (int k = 0; k < 4; ++k) {
        r.inputAmounts[k] = -1;
        r.inputShapes[k] = -1;
    }
    r.x = 16;
    r.y = 8 + 120 * i;
    r.selectedInput = -1;
    r.window = r.productButton = r.statusIcon = r.textWindow = -1;
    r.shownFrame = -1;
}

// The player index is checked against the table size before the table is read. Without a valid
// player or a building the answer is no rights at all; a missing room hook merely passes a null
// room.
int32_t rights(GebaeudeInst* building)
{
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER || !building)
        return 0;
    ObjektInst* room = lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
    return gm_GetRechte(AktSpieler, building, room, nullptr);
}

bool hasStack(ObjektInst* container, int prot)
{
    for (ObjektInst* o = gm_FirstChild(container); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == prot)
            return true;
    return false;
}

// With several stacks of one prototype the first in the child list is taken.
ObjektInst* stackOf(ObjektInst* container, int prot)
{
    for (ObjektInst* o = gm_FirstChild(container); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == prot)
            return o;
    return nullptr;
}

// Asked before firstEmpty, so goods that already have a slot stay in it and do not jump about
// between updates. Since 0 marks an empty slot, a prototype of 0 would match one.
GoodsSlot* slotShowing(GoodsSlot* table, int n, int prot)
{
    for (int i = 0; i < n; ++i)
        if (table[i].goods == prot)
            return &table[i];
    return nullptr;
}

GoodsSlot* firstEmpty(GoodsSlot* table, int n)
{
    for (int i = 0; i < n; ++i)
        if (table[i].goods == 0)
            return &table[i];
    return nullptr;
}

bool anyPick(const GoodsSlot* table, int n)
{
    for (int i = 0; i < n; ++i)
        if (table[i].icon >= 0 && d2_GetObjectValue(table[i].icon) > 0)
            return true;
    return false;
}

// Writes the target alone; drawRows compares it with shownCount and so notices a changed layout.
void setWanted(SlotRow* rows, const int32_t* counts, int n)
{
    for (int i = 0; i < n; ++i)
        rows[i].wantedCount = counts[i];
}

// Slots whose goods the container no longer holds become empty.
void dropGone(GoodsSlot* table, int n, ObjektInst* container)
{
    // Setting goods to 0 leaves the GUI objects in place; trade_DrawSlot deletes them at the next
    // draw of the slot.
    for (int i = 0; i < n; ++i)
        if (table[i].goods != 0 && !hasStack(container, table[i].goods))
            table[i].goods = 0;
}

// The stack's table in a storage: goods slots (true) or special slots.
bool inGoodsTable(const GebaeudeInst* building, int kind)
{
    // In a building of group 2 the KIND_ROH stacks go to the special slots, elsewhere to the goods
    // slots. A null building follows the general rule.
    if (building && gm_GetGebaeudeGruppe(building->prot) == 2)
        return kind == KIND_SAAT;
    return kind == KIND_SAAT || kind == KIND_ROH;
}

// A click on a level bar moves the reserve of its stack on by a quarter: 0, 1, 2, 3, 4 and back to
// 0. The slot's own reserve field is not changed here; the next update derives it from the stack.
void cycleReserve(GoodsSlot* table, int n, ObjektInst* container)
{
    for (int i = 0; i < n; ++i) {
        GoodsSlot& s = table[i];
        if (s.levelBar < 0 || !d2_ClickedObject || d2_ClickedObject->number != s.levelBar)
            continue;
        ObjektInst* stack = stackOf(container, s.goods);
        if (!stack)
            return;
        const int q = trade_ReserveQuarters(stack);
        const int32_t next = q < 4 ? q + 1 : 0;
        // The new value goes into the request and is also written to the local stack, so the
        // following update already reads it.
        cm_DeltaBegin(stack, stack->id);
        cm_DeltaSet(4, 1, TRADE_RESERVE_OFFSET, &next);
        cm_RequestSetValues();
        gm_SetI32(stack, TRADE_RESERVE_OFFSET, next);
    }
}

// ---- Drawing helpers that count what they change --------------------------------------

void touch()
{
    ++trade_GuiTouches;
}

// Takes the id by reference and leaves -1 in it, so a repeated call does nothing and the draw code
// knows that the object has to be created again.
void del(int32_t& object)
{
    if (object >= 0) {
        d2_DeleteObject(object);
        touch();
    }
    object = -1;
}

// Expects screen coordinates and compares them with the object's present place, so an object at
// rest adds nothing to the touch count.
void moveTo(int32_t object, int32_t x, int32_t y)
{
    if (object < 0)
        return;
    const D2Object* o = d2_Obj(object);
    if (o && o->x == x && o->y == y)
        return;
    d2_SetObjectPos(x, y, object);
    touch();
}

// Measures a graphic by adding a temporary shape and deleting it again, which is not counted as a
// touch. The fallback is returned when the shape could not be made or has no height.
int32_t graphicHeight(int graphic, int fallback)
{
    const int32_t probe = d2_AddShape(0, 0, graphic);
    int32_t w = 0, h = 0;
    if (probe >= 0) {
        d2_GetObjectGraphicSize(probe, &w, &h);
        d2_DeleteObject(probe);
    }
    return h > 0 ? h : fallback;
}

struct RowPlace {
    int32_t winX, winY, winW;
};

RowPlace windowPlace(int32_t window)
{
    const D2Window* w = d2_Win(window);
    return w ? RowPlace{w->x, w->y, w->w} : RowPlace{0, 0, 640};
}

// Brings the row backgrounds to their wanted counts and stores each shown row's place relative to
// the window. That place is what placeSlots reads, so this has to run first.
void drawRows(SlotRow* rows, int n, int32_t window, int pitch, int dy)
{
    const RowPlace p = windowPlace(window);
    for (int i = 0; i < n; ++i) {
        SlotRow& r = rows[i];
        if (r.shape < 0 && (r.shape = d2_WinAddShape(0, 0, GFX_ROW_FIRST, window)) >= 0)
            touch();
        if (r.wantedCount != r.shownCount) {
            // The height comes from the two-slot graphic for every row, so the spacing does not
            // depend on the row's own count. It is measured inside this branch because the
            // measuring creates a shape.
            const int32_t rowH = graphicHeight(GFX_ROW_FIRST, 60);
            if (r.shape >= 0)
                d2_SetObjectGraphic(r.shape, GFX_ROW + r.wantedCount);
            touch();
            r.shownCount = r.wantedCount;
            int32_t gw = 0, gh = 0;
            if (r.shape >= 0)
                d2_GetObjectGraphicSize(r.shape, &gw, &gh);
            if (r.shownCount >= 2) {
                // Centres the row: a graphic 272 wide in a window 640 wide starts at 184. With a
                // height of 60 and a pitch of 22, row 1 lies 82 below dy.
                r.x = (p.winW - gw) / 2;
                r.y = i * (rowH + pitch) + dy;
            }
            if (r.shape >= 0)
                d2_ShowObject(r.shape, r.shownCount >= 2);
        }
        // Done on each draw and not just after a change, so the row follows its window when that
        // has moved.
        if (r.shownCount >= 2)
            moveTo(r.shape, p.winX + r.x, p.winY + r.y);
    }
}

// The slots fill the shown rows in order; those beyond the rows are not placed.
void placeSlots(GoodsSlot* table, int n, const SlotRow* rows, int nRows)
{
    // Position goes by slot index, and an empty slot takes up its place as well. With rows of 3
    // and 2, slots 0 to 2 stand at 0, 68 and 136 in the first row, slots 3 and 4 at 0 and 68 in
    // the second, and slot 5 is not placed. The loop also steps over rows of 0 slots.
    int row = 0, k = 0;
    for (int i = 0; i < n; ++i) {
        while (row < nRows && (rows[row].wantedCount < 1 || k >= rows[row].wantedCount)) {
            ++row;
            k = 0;
        }
        GoodsSlot& s = table[i];
        if (row >= nRows) {
            s.placed = false;
            continue;
        }
        s.placed = true;
        s.x = rows[row].x + SLOT_PITCH * k;
        s.y = rows[row].y;
        ++k;
    }
}

// Builds the cursor symbols anew from the picks of both tables, one symbol per picked slot with
// its amount. It runs after drawTable, because trade_DrawSlot may have lowered a pick to what the
// stock allows.
void rebuildCursor()
{
    GoodsSlot* tables[2] = {trade_Slots.goods, trade_Slots.special};
    const int sizes[2] = {TRADE_GOODS_SLOTS, TRADE_SPECIAL_SLOTS};
    int32_t want = 0;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < sizes[t]; ++i)
            if (tables[t][i].icon >= 0 && d2_GetObjectValue(tables[t][i].icon) > 0)
                ++want;
    // With no pick and an empty cursor there is nothing to clear, and an idle frame counts no
    // touch. If symbols are left over from an earlier pick, the code goes on to remove them.
    if (want == 0 && d2_CountCursorSymbols() == 0)
        return;
    d2_ClearCursorSymbols();
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < sizes[t]; ++i) {
            const GoodsSlot& s = tables[t][i];
            if (s.icon < 0)
                continue;
            const int32_t v = d2_GetObjectValue(s.icon);
            if (v > 0)
                d2_AddCursorSymbol(GFX_GOODS + s.goods, v);
        }
    touch();
}

void drawTable(int32_t form, int32_t window, GoodsSlot* table, int n, bool interactive, int flags, GebaeudeInst* b)
{
    for (int i = 0; i < n; ++i) {
        if (!table[i].placed && table[i].goods != 0) {
            // No row holds it: its objects go as for an empty slot.
            const int32_t keep = table[i].goods;
            table[i].goods = 0;
            trade_DrawSlot(form, window, &table[i], interactive, flags, b);
            // The goods kind is put back so that the slot keeps its goods for the next update and
            // is drawn again as soon as a row has room for it.
            table[i].goods = keep;
            continue;
        }
        trade_DrawSlot(form, window, &table[i], interactive, flags, b);
    }
}

void selectForm(int32_t form, int32_t window)
{
    (void)form;
    // An unknown window leaves the current one as it is.
    if (d2_Win(window))
        d2_CurrentWindow = window;
}

}  // namespace

// ---- Layouts and values ---------------------------------------------------------------

void trade_StorageGoodsRows(int count, int32_t out[TRADE_GOODS_ROWS])
{
    const int c = clampTo(count, 7);
    // The table has two columns, but four values are written: setWanted copies all four goods
    // rows, and the zeros hide rows 3 and 4 if another screen had used them. A count of 9 is read
    // as 7 and gives 4 and 4.
    for (int i = 0; i < TRADE_GOODS_ROWS; ++i)
        out[i] = i < 2 ? kStorageGoodsRows[c][i] : 0;
}

void trade_StorageSpecialRows(int count, int32_t out[TRADE_SPECIAL_ROWS])
{
    const int c = clampTo(count, 6);
    out[0] = kStorageSpecialRows[c][0];
    out[1] = kStorageSpecialRows[c][1];
}

void trade_GeneralRows(int count, int32_t out[TRADE_GOODS_ROWS])
{
    const int c = clampTo(count, 16);
    for (int i = 0; i < TRADE_GOODS_ROWS; ++i)
        out[i] = kGeneralRows[c][i];
}

int trade_ReserveQuarters(const ObjektInst* stack)
{
    const int32_t q = stack ? gm_GetI32(stack, TRADE_RESERVE_OFFSET) : 0;
    return q >= 0 && q <= 4 ? int(q) : 0;
}

int32_t trade_ReserveOf(int32_t capacity, int quarters)
{
    if (quarters < 0 || quarters > 4 || capacity <= 0)
        return 0;
    // Multiplied in 64 bits because a large capacity times 4 may not fit in 32. The division
    // truncates: capacity 50 at 3 quarters gives 37.
    return int32_t(int64_t(capacity) * quarters / 4);
}

int32_t trade_SlotPrice(const GebaeudeInst* b, int goods, bool purchase)
{
    if (!b)
        return 0;
    // This building takes the plain price, the same for both directions, and passes its own
    // GEB_EXT value where the others pass init_StadtIndex.
    if (b->prot == PROT_KONTOR)
        return int32_t(eval_GetPreis(goods, gm_GetI32(b, GEB_EXT)));
    const float price = eval_GetPreis(goods, init_StadtIndex);
    // The sale price is nine tenths of the base price; a purchase costs a tenth more at a market
    // and the building's own factor elsewhere. Fractions are cut off: a base of 105 gives 94 for a
    // sale and 115 for a market purchase.
    if (!purchase)
        return int32_t(price * 0.9f);
    if (gm_GebKategorie(b->prot) == CAT_MARKT)
        return int32_t(price * 1.1f);
    return int32_t(price * b->preisFaktor);
}

float trade_SlotProgress(const GebaeudeInst* b, int goods)
{
    if (!b || goods == 0)
        return 0.0f;
    // Production events of the building are searched first, and the first one for the goods
    // decides, even when its result is 0. Data float 3 is the total and float 2 is set against it:
    // 2 of 8 gives 0.75.
    HeSearch s{};
    const int32_t prod[4] = {HE_KEY_TYPE, HE_PRODUKTION, HE_KEY_VALUE, b->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, prod); e; e = he_FindNextIn(&s)) {
        if (ht_DataU16(e, 0) != goods)
            continue;
        const float total = ht_DataFloat(e, 3);
        if ((e->param[0] == 0 && e->param[1] == 0) || total <= 0.0f)
            return 0.0f;
        return 1.0f - ht_DataFloat(e, 2) / total;
    }
    // Reached when no production event matched. The HE_ABBAU events have another data layout: the
    // total is float 2, and the part set against it is an integer word at index 1.
    HeSearch m{};
    const int32_t mine[4] = {HE_KEY_TYPE, HE_ABBAU, HE_KEY_VALUE, b->id};
    for (HeEvent* e = he_FindFirstIn(&m, 2, mine); e; e = he_FindNextIn(&m)) {
        if (ht_DataU16(e, 0) != goods)
            continue;
        const float total = ht_DataFloat(e, 2);
        // Both parameters at 0 count as no progress, and the test of the total keeps the division
        // away from zero.
        if ((e->param[0] == 0 && e->param[1] == 0) || total <= 0.0f)
            return 0.0f;
        return 1.0f - float(he_DataWord(e, 1)) / total;
    }
    return 0.0f;
}

// ---- Reset and updates ----------------------------------------------------------------

void trade_ResetSlots()
{
    TradeSlotTables& t = trade_Slots;
    // A shownCount of -1 differs from every wanted count, so the first drawRows handles a goods
    // row even when it is to hold 0 slots and has to be hidden.
    for (SlotRow& r : t.goodsRows)
        r = SlotRow{0, 0, -1, 0, -1};
    for (SlotRow& r : t.specialRows)
        r = SlotRow{0, 0, 0, 0, -1};
    for (int i = 0; i < TRADE_PROD_ROWS; ++i)
        resetProdRow(t.prod[i], i);
    for (int i = 0; i < TRADE_GOODS_SLOTS; ++i)
        resetSlot(t.goods[i], i, 16);
    for (int i = 0; i < TRADE_SPECIAL_SLOTS; ++i)
        resetSlot(t.special[i], i, 208);
    t.selectedInput = 0;
}

bool trade_UpdateGoodsSlots(GebaeudeInst* building, ObjektInst* storage)
{
    TradeSlotTables& t = trade_Slots;
    // Without a storage the tables stay as the last update left them.
    if (!storage)
        return false;
    int32_t g[TRADE_GOODS_ROWS], sp[TRADE_SPECIAL_ROWS];
    trade_StorageGoodsRows(gm_GetU8(storage, OBJ_LAGER_A), g);
    trade_StorageSpecialRows(gm_GetU8(storage, OBJ_LAGER_B), sp);
    setWanted(t.goodsRows, g, TRADE_GOODS_ROWS);
    setWanted(t.specialRows, sp, TRADE_SPECIAL_ROWS);
    const int32_t capacity = gm_GetStorageCapacity(storage);
    for (ObjektInst* o = gm_FirstChild(storage); o; o = gm_ObjektOfHandle(o->hNext)) {
        const bool goods = inGoodsTable(building, gm_ObjArt(o->prot));
        GoodsSlot* table = goods ? t.goods : t.special;
        const int n = goods ? TRADE_GOODS_SLOTS : TRADE_SPECIAL_SLOTS;
        // Goods keep the slot they have, and new goods take the first empty one. When the table is
        // full the stack is left out until a later update finds room.
        GoodsSlot* s = slotShowing(table, n, o->prot);
        if (!s)
            s = firstEmpty(table, n);
        if (!s)
            continue;
        s->goods = o->prot;
        s->capacity = capacity;
        s->reserve = trade_ReserveOf(capacity, trade_ReserveQuarters(o));
        const int32_t amount = gm_GetUpgradeLevel(storage, o);
        s->amount = amount < 0 ? 0 : amount;
    }
    // Runs after the stacks were given their slots, so a slot freed here can be taken by new goods
    // at the next update at the earliest.
    dropGone(t.goods, TRADE_GOODS_SLOTS, storage);
    dropGone(t.special, TRADE_SPECIAL_SLOTS, storage);
    const bool picked = anyPick(t.goods, TRADE_GOODS_SLOTS) || anyPick(t.special, TRADE_SPECIAL_SLOTS);
    // The reserve changes on a click only for a player with the right and while the cursor carries
    // no goods; a click made with goods in hand leaves it alone.
    if ((rights(building) & RIGHT_RESERVE) && d2_ClickedObject && d2_CountCursorSymbols() == 0) {
        cycleReserve(t.goods, TRADE_GOODS_SLOTS, storage);
        cycleReserve(t.special, TRADE_SPECIAL_SLOTS, storage);
    }
    return picked;
}

bool trade_UpdateMarketSlots(GebaeudeInst* building, ObjektInst* container)
{
    TradeSlotTables& t = trade_Slots;
    if (!container)
        return false;
    int32_t g[TRADE_GOODS_ROWS];
    trade_GeneralRows(gm_GetU8(container, OBJ_LAGER_A), g);
    setWanted(t.goodsRows, g, TRADE_GOODS_ROWS);
    const bool office = container->prot == PROT_KONTOR_VERKAUF || container->prot == PROT_KONTOR_EINKAUF;
    const int town = building ? int(init_StadtIndex) : 0;
    // Tells apart goods without a market row and goods whose row is inactive; both return false,
    // but hasRow differs.
    auto traded = [&](int prot, bool* hasRow) {
        const MarktZeile* z = gm_GetMarktRaum(town, prot);
        *hasRow = z != nullptr;
        return z && z->aktiv != 0;
    };
    for (ObjektInst* o = gm_FirstChild(container); o; o = gm_ObjektOfHandle(o->hNext)) {
        GoodsSlot* s = slotShowing(t.goods, TRADE_GOODS_SLOTS, o->prot);
        if (s) {
            s->amount = gm_GetUpgradeLevel(container, o);
            continue;
        }
        bool row = false;
        // In the two office containers, goods with an inactive market row get no new slot, while
        // goods without a row do. Goods that already have a slot were handled above and keep it
        // even if their row becomes inactive.
        if (office && !traded(o->prot, &row) && row)
            continue;
        s = firstEmpty(t.goods, TRADE_GOODS_SLOTS);
        if (!s)
            continue;
        s->goods = o->prot;
        s->reserve = s->amount = s->capacity = 0;
    }
    // The second pass empties slots whose stack has gone. In an office the capacity is refreshed
    // just for goods with an active row, so the others keep the value they had, 0 for a new slot.
    for (GoodsSlot& s : t.goods) {
        if (s.goods == 0)
            continue;
        ObjektInst* o = stackOf(container, s.goods);
        if (!o) {
            s.goods = 0;
            continue;
        }
        bool row = false;
        if (!office || traded(s.goods, &row)) {
            s.amount = gm_GetUpgradeLevel(container, o);
            s.capacity = gm_GetStorageCapacity(container);
        }
    }
    return anyPick(t.goods, TRADE_GOODS_SLOTS);
}

// The catalogue decides which goods get a slot, and the container supplies their amounts. Goods
// that the container lacks stay listed with amount 0, and no slot is emptied here. Without a
// container the layout for count 0 is used, one row of two slots.
bool trade_UpdateCatalogSlots(ObjektInst* container, ObjektInst* catalogue)
{
    TradeSlotTables& t = trade_Slots;
    int32_t g[TRADE_GOODS_ROWS];
    trade_GeneralRows(container ? gm_GetU8(container, OBJ_LAGER_A) : 0, g);
    setWanted(t.goodsRows, g, TRADE_GOODS_ROWS);
    for (ObjektInst* e = gm_FirstChild(catalogue); e; e = gm_ObjektOfHandle(e->hNext)) {
        GoodsSlot* s = slotShowing(t.goods, TRADE_GOODS_SLOTS, e->prot);
        if (s) {
            // Cleared first, because the loop below sets an amount just for goods that have a
            // stack in the container.
            s->amount = 0;
            continue;
        }
        s = firstEmpty(t.goods, TRADE_GOODS_SLOTS);
        if (!s)
            continue;
        s->goods = e->prot;
        s->reserve = s->amount = s->capacity = 0;
    }
    for (GoodsSlot& s : t.goods) {
        ObjektInst* o = s.goods && container ? stackOf(container, s.goods) : nullptr;
        if (!o)
            continue;
        s.amount = gm_GetUpgradeLevel(container, o);
        s.capacity = gm_GetStorageCapacity(container);
    }
    return anyPick(t.goods, TRADE_GOODS_SLOTS);
}

// ---- Drawing --------------------------------------------------------------------------

void trade_DrawGoodsSlots(int32_t form, int32_t window, bool interactive, GebaeudeInst* building)
{
    TradeSlotTables& t = trade_Slots;
    selectForm(form, window);
    // The order matters: drawRows sets the row places, placeSlots derives the slot places and the
    // placed flag from them, and drawTable draws by both. In another order the slots would be
    // drawn at the places of the previous frame.
    drawRows(t.goodsRows, TRADE_GOODS_ROWS, window, ROW_PITCH_STORE, 0);
    drawRows(t.specialRows, TRADE_SPECIAL_ROWS, window, ROW_PITCH_STORE, SPECIAL_ROWS_DY);
    placeSlots(t.goods, TRADE_GOODS_SLOTS, t.goodsRows, TRADE_GOODS_ROWS);
    placeSlots(t.special, TRADE_SPECIAL_SLOTS, t.specialRows, TRADE_SPECIAL_ROWS);
    drawTable(form, window, t.goods, TRADE_GOODS_SLOTS, interactive, TRADE_PRICE_PURCHASE, building);
    drawTable(form, window, t.special, TRADE_SPECIAL_SLOTS, interactive, TRADE_PRICE_PURCHASE, building);
    if (interactive)
        rebuildCursor();
}

void trade_DrawMarketSlots(int32_t form, int32_t window, bool interactive, GebaeudeInst* building,
                           ObjektInst* container)
{
    TradeSlotTables& t = trade_Slots;
    selectForm(form, window);
    drawRows(t.goodsRows, TRADE_GOODS_ROWS, window, ROW_PITCH_MARKET, 0);
    placeSlots(t.goods, TRADE_GOODS_SLOTS, t.goodsRows, TRADE_GOODS_ROWS);
    // The container's prototype selects the prices: one office container shows the sale price, the
    // other the purchase price, and any other container or a null one shows both.
    const int flags = container && container->prot == PROT_KONTOR_VERKAUF   ? TRADE_PRICE_SALE
                      : container && container->prot == PROT_KONTOR_EINKAUF ? TRADE_PRICE_PURCHASE
                                                                            : TRADE_PRICE_SALE | TRADE_PRICE_PURCHASE;
    drawTable(form, window, t.goods, TRADE_GOODS_SLOTS, interactive, flags, building);
    if (interactive)
        rebuildCursor();
}

void trade_DrawCatalogSlots(int32_t form, int32_t window, bool interactive, GebaeudeInst* building)
{
    TradeSlotTables& t = trade_Slots;
    selectForm(form, window);
    drawRows(t.goodsRows, TRADE_GOODS_ROWS, window, ROW_PITCH_CATALOG, 0);
    placeSlots(t.goods, TRADE_GOODS_SLOTS, t.goodsRows, TRADE_GOODS_ROWS);
    drawTable(form, window, t.goods, TRADE_GOODS_SLOTS, interactive, TRADE_PRICE_SALE | TRADE_PRICE_PURCHASE,
              building);
    if (interactive)
        rebuildCursor();
}

// Brings one slot's objects in line with the model in stages: delete them for an empty slot, drop
// those of another goods kind, create what is missing, update prices and values, and move
// everything to its place. Stages that find nothing changed make no touch.
void trade_DrawSlot(int32_t form, int32_t window, GoodsSlot* s, bool interactive, int priceFlags,
                    GebaeudeInst* building)
{
    (void)form;
    if (!s)
        return;
    if (s->goods == 0) {
        del(s->icon);
        del(s->priceFrame);
        del(s->purchaseText);
        del(s->saleText);
        del(s->levelBar);
        if (s->attached >= 0) {
            d2_DeleteWindow(s->attached);
            touch();
            s->attached = -1;
        }
        // With -1 here the slot is set up completely when it is filled again, even with the same
        // goods as before.
        s->shown.goods = -1;
        return;
    }
    const RowPlace p = windowPlace(window);
    if (s->shown.goods != s->goods || s->shown.interactive != interactive) {
        // Another goods kind or another kind of icon: built anew.
        del(s->icon);
        del(s->priceFrame);
        del(s->purchaseText);
        del(s->saleText);
        // Needed when just the interactive flag changed: it makes the comparison below report a
        // change, so the new icon gets its range, pick and tooltip. The level bar is not tied to a
        // goods kind and stays.
        s->shown.goods = -1;
    }
    const bool right = (rights(building) & RIGHT_RESERVE) != 0;
    if (s->levelBar < 0 && (s->levelBar = d2_WinAddSlider(s->x + 6, s->y, 48, 0, 100, 106, 61, window)) >= 0)
        touch();
    if (s->icon < 0) {
        if (interactive) {
            const int32_t background = right ? GFX_INPUT_RIGHTS : GFX_INPUT;
            s->icon = d2_WinOpenInputIcon(s->x + 15, s->y + 6, background, D2I_NUMBER | D2I_PIECES, window);
            if (s->icon >= 0)
                d2_SetObjectFont(s->icon, FONT_SLOT);
        } else {
            s->icon = d2_WinAddShape(s->x + 15, s->y + 6, GFX_GOODS + s->goods, window);
        }
        if (s->icon >= 0)
            touch();
    }
    if (s->priceFrame < 0 && (priceFlags & (TRADE_PRICE_SALE | TRADE_PRICE_PURCHASE))) {
        s->priceFrame = d2_WinAddShape(s->x + 15, s->y + 58,
                                       (priceFlags & TRADE_PRICE_SALE) ? GFX_FRAME_SALE : GFX_FRAME_PURCHASE, window);
        if (s->priceFrame >= 0)
            touch();
    }
    char money[64];
    if (priceFlags & TRADE_PRICE_PURCHASE) {
        const int32_t price = trade_SlotPrice(building, s->goods, true);
        // A missing text is created whatever the price, and an existing one is rewritten just when
        // the price differs from the one shown.
        if (s->purchaseText < 0 || s->shown.purchase != price) {
            eval_FormatGeld(price, init_StadtIndex, money, sizeof money);
            if (s->purchaseText < 0)
                s->purchaseText = d2_WinAddText(s->x + 16, s->y + 64, money, window);
            else
                d2_SetText(s->purchaseText, money);
            s->shown.purchase = price;
            touch();
        }
    }
    if (priceFlags & TRADE_PRICE_SALE) {
        const int32_t price = trade_SlotPrice(building, s->goods, false);
        if (s->saleText < 0 || s->shown.sale != price) {
            eval_FormatGeld(price, init_StadtIndex, money, sizeof money);
            if (s->saleText < 0)
                s->saleText = d2_WinAddText(s->x + 16, s->y + 73, money, window);
            else
                d2_SetText(s->saleText, money);
            s->shown.sale = price;
            touch();
        }
    }
    s->progress = trade_SlotProgress(building, s->goods);
    int32_t pick = 0;
    if (interactive && s->icon >= 0) {
        // The pick is read back from the icon, where the player sets it, and cut to the present
        // stock, which may have shrunk since the last frame.
        pick = d2_GetObjectValue(s->icon);
        // With the right the whole stock can be picked, otherwise what lies above the reserve.
        // Amount 30 with reserve 25 allows 5, and amount 20 allows 0.
        const int32_t top = right ? s->amount : (s->amount - s->reserve > 0 ? s->amount - s->reserve : 0);
        if (pick > top)
            pick = top;
        if (pick < 0)
            pick = 0;
    }
    const bool changed = s->shown.goods != s->goods || s->shown.amount != s->amount ||
                         s->shown.reserve != s->reserve || s->shown.capacity != s->capacity ||
                         s->shown.pick != pick || s->shown.progress != s->progress;
    if (changed) {
        if (interactive && s->icon >= 0) {
            const int32_t top = right ? s->amount : (s->amount - s->reserve > 0 ? s->amount - s->reserve : 0);
            d2_SetObjectValue(s->icon, 0, top, pick, 0);
            d2_EnableObject(s->icon, s->amount > 0);
            char name[96], text[160];
            // Names of neighbouring goods lie two text numbers apart: goods 5 uses text 2482.
            io_FormatText(name, sizeof name, TEXT_GOODS + 2 * s->goods);
            io_FormatText(text, sizeof text, "%s~ %li %s", {name, int(s->amount), io_Id(TEXT_UNITS)});
            d2_SetTooltip(s->icon, text);
        }
        // The bar shows what would be left after the pick: amount 30 with 10 picked stands at 20.
        if (s->levelBar >= 0)
            d2_SetObjectValue(s->levelBar, 0, s->capacity, s->amount - pick, s->reserve);
        s->shown.goods = s->goods;
        s->shown.amount = s->amount;
        s->shown.reserve = s->reserve;
        s->shown.capacity = s->capacity;
        s->shown.pick = pick;
        s->shown.progress = s->progress;
        s->shown.interactive = interactive;
        touch();
    }
    // Slot places are relative to the window, so its screen position is added on every draw and
    // the objects follow when it moves. For the two texts these offsets, not the slightly
    // different ones used at creation, decide the final place.
    moveTo(s->icon, p.winX + s->x + 15, p.winY + s->y + 6);
    moveTo(s->priceFrame, p.winX + s->x + 15, p.winY + s->y + 58);
    moveTo(s->levelBar, p.winX + s->x + 6, p.winY + s->y);
    moveTo(s->purchaseText, p.winX + s->x + 18, p.winY + s->y + 63);
    moveTo(s->saleText, p.winX + s->x + 18, p.winY + s->y + 73);
}
