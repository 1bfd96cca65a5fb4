// The production screen: the catalogue's products as rows, a click starts the chosen
// workers on a product, the storage's slots below.
#include "screens/trade_production.h"

#include <cstring>
#include <map>

#include "base/input.h"
#include "events/core/he_accident.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_production.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "screens/trade_hooks.h"
#include "screens/trade_slots.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

// Runs the production screen of a building and draws product rows, including those of a second
// list built on search events. Each frame handles a click using the button ids of the frame
// before, then fills the row table from the catalogue, marks each row against the storage's stock
// and draws it. The rows live in the shared trade_Slots table, so their windows are created once
// and later only touched up. Production itself runs in events: a click finds or requests one by
// command, waits for the answer and moves the selected persons into it. The screen reads workers
// and progress back from those events.
int trade_WaitSteps = 4000;

namespace {

// GFX_GOODS, GFX_FRAME and TEXT_GOODS are bases to which a number is added. Product 10 has graphic
// 233 and text 2492, since texts advance by two per product; row state 2 has frame 1874.
enum : int {
    PROT_KATALOG = 255, PROT_LAGER = 42, KIND_SAAT = 23, KIND_ROH = 37, CAT_FARM = 30, FLAG_BUSY = 0x800,
    FT_PRODUCTION = 31, FT_STARTED = 32, GFX_ROW = 1868, GFX_MINE_ROW = 1865, GFX_GOODS = 223, GFX_ENOUGH = 1869,
    GFX_SHORT = 1870, GFX_MISSING = 1871, GFX_FRAME = 1872, GFX_WORKING = 1276, GFX_PAUSED = 1291,
    GFX_MINING = 1292, GFX_DIGGING = 1277, GFX_SEARCH = 1866, GFX_WORKER = 1310, TEXT_TITLE = 183,
    TEXT_GOODS = 2472, FONT_ROW = 84, BAR_ROWS = 32, SCROLL_STEP = 120,
};
constexpr uint32_t kLoopFlags = 0x677c7;
// Only its address is used: the frame hook gets it as the pointer that stands for this loop.
const char s_loop = 0;

// The remembered scroll row of each building: this machine's alone.
std::map<int32_t, int32_t> s_scrollRow;

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

int locationText(int category)
{
    switch (category) {
    case 4: case 16: case 19: return 1839;
    case 6: return 1811;
    case 8: case 14: return 1807;
    case 11: case 12: case 13: case 22: return 1815;
    default: return 1803;
    }
}

ObjektInst* findIn(GebaeudeInst* b, int prot)
{
    return b ? gm_FindInBaum(gm_FirstObjekt(b), prot) : nullptr;
}

// Looks only at the container's direct children and returns the first match, whereas findIn
// searches the building's object tree.
ObjektInst* stackOf(ObjektInst* container, int prot)
{
    for (ObjektInst* o = gm_FirstChild(container); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == prot)
            return o;
    return nullptr;
}

void notify(int event, const void* record, int32_t a, int32_t b)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, record, a, b);
}

// Without an installed filter the action is allowed; an installed one refuses by returning 0.
bool filter(int action, GebaeudeInst* b, int32_t value)
{
    return !ft_HudHooks.filterAction || ft_HudHooks.filterAction(action, b, value, nullptr) != 0;
}

// Both arrays must hold BAR_ROWS entries. Only the entries below the returned count are filled,
// and index i means the same person in both.
int barPersons(uint16_t* persons, bool* selected)
{
    return trade_TownHooks.barPersons ? trade_TownHooks.barPersons(persons, selected, BAR_ROWS) : 0;
}

HeEvent* currentEvent(const Spieler* s)
{
    return s ? he_Event(s->hEvent) : nullptr;
}

// The start hour counts and the end hour does not: season 1 works from 7 up to and including 20,
// and pauses at 21. The mask keeps the index within the four table entries.
bool workingHours(int hour, int season)
{
    static const int from[4] = {8, 7, 8, 9}, to[4] = {20, 21, 20, 19};
    return hour >= from[season & 3] && hour < to[season & 3];
}

// The search itself matches only the event type and the building; the product is compared
// afterwards against the first data value. A negative product accepts the first event found. The
// type is a parameter, so this serves production, mining and both kinds of search.
HeEvent* findMining(const GebaeudeInst* b, int product, int type)
{
    if (!b)
        return nullptr;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, b->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (product < 0 || ht_DataU16(e, 0) == product)
            return e;
    return nullptr;
}

// Setting the id to -1 makes a second call harmless and keeps a deleted number from being used
// again.
void touchDel(int32_t& object)
{
    if (object >= 0)
        d2_DeleteObject(object);
    object = -1;
}

// Deletes only the row's window and then forgets the ids of the objects that were in it. Product
// and inputs stay, so the row can be drawn again. A window of -1 makes drawRowObjects build it
// anew, and a shownFrame of -1 makes it set the frame again.
void clearRow(ProductionRow& r)
{
    if (r.window >= 0)
        d2_DeleteWindow(r.window);
    r.window = r.productButton = r.statusIcon = r.textWindow = -1;
    for (int32_t& s : r.inputShapes)
        s = -1;
    r.selectedInput = -1;
    r.shownFrame = -1;
    r.statusGraphic = 0;
}

// Marks and state of a row from the storage's stock.
void markRow(ProductionRow& r, ObjektInst* storage)
{
    // The state is the worst mark of the row: 0 enough of every input, 1 some input short, 2 some
    // input with no stack at all. It is added to GFX_FRAME when the row is drawn.
    r.state = 0;
    for (int k = 0; k < 4; ++k) {
        r.marks[k] = 0;
        if (r.inputs[k] == 0)
            continue;
        const ObjektInst* st = stackOf(storage, r.inputs[k]);
        // This is the shown stock. trade_ProductionClick tests the raw amount of the stack
        // instead, so a row's mark does not decide whether a click starts work.
        const int32_t stock = st ? gm_GetUpgradeLevel(storage, st) : 0;
        if (!st) {
            r.marks[k] = GFX_MISSING;
            r.state = 2;
        } else if (stock < r.inputAmounts[k]) {
            r.marks[k] = GFX_SHORT;
            // Raises the state only from 0, so a missing input found earlier keeps the row at 2.
            if (r.state < 1)
                r.state = 1;
        } else {
            r.marks[k] = GFX_ENOUGH;
        }
    }
}

// Production takes precedence; only without a production event is a mining event of the same
// product looked up. An event without workers is shown as if there were none.
void rowEvent(ProductionRow& r, const GebaeudeInst* b)
{
    HeEvent* e = trade_FindProduction(b, r.product);
    const bool prod = e != nullptr;
    if (!e)
        e = findMining(b, r.product, HE_ABBAU);
    r.workers = e ? e->param[0] + e->param[1] : 0;
    if (!e || r.workers == 0) {
        r.statusGraphic = 0;
        r.progress = 0.0f;
        r.workers = 0;
        return;
    }
    if (prod) {
        // The row shows a pause when the event's own word 7 is set or when the clock is outside
        // the working hours of the season, which is the day modulo 4.
        const bool pause = he_DataWord(e, 7) != 0 || !workingHours(Jetzt.stunde, Jetzt.tag % 4);
        r.statusGraphic = pause ? GFX_PAUSED : GFX_WORKING;
        const float total = ht_DataFloat(e, 3);
        // Value 3 is the total and value 2 what is left: with 2 of 8 left the progress is 0.75. A
        // total of zero gives 0 instead of a division by zero.
        r.progress = total > 0.0f ? 1.0f - ht_DataFloat(e, 2) / total : 0.0f;
    } else {
        r.statusGraphic = GFX_MINING;
        const float total = ht_DataFloat(e, 2);
        // Mining keeps its total as a float in value 2, but the remainder as an integer in word 1,
        // hence the different readers.
        r.progress = total > 0.0f ? 1.0f - float(he_DataWord(e, 1)) / total : 0.0f;
    }
}

// The graphic drawn behind an object (its mark or frame) at the offset; -1 none.
void setBehind(int32_t object, int graphic, int32_t dx, int32_t dy)
{
    D2Object* o = d2_Obj(object);
    // An unchanged graphic is left alone, so trade_GuiTouches counts real changes only. The offset
    // is not compared: a new offset with the same graphic has no effect.
    if (!o || !o->inUse || o->extra == graphic)
        return;
    o->extra = graphic;
    o->extraX = dx;
    o->extraY = dy;
    ++trade_GuiTouches;
}

void drawRowObjects(ProductionRow& r, int32_t window, int background, int buttonGraphic)
{
    // Runs only while the row has no window. Background, button, input pictures and their amounts
    // are therefore fixed at this moment; later frames change only what lies behind the button and
    // the inputs.
    if (r.window < 0) {
        r.window = d2_WinAddWindow(r.x, r.y, 205, 87, 16, window);
        if (r.window < 0)
            return;
        d2_WinAddShape(0, 0, background, r.window);
        r.productButton = d2_WinAddShape(13, 5, buttonGraphic, r.window);
        for (int k = 0; k < 4; ++k)
            if (r.inputs[k] != 0) {
                // The four places are 49 apart: x is 17, 66, 115 and 164 within the 205 wide row.
                r.inputShapes[k] = d2_WinAddShapeFrame(17 + 49 * k, 58, GFX_GOODS + r.inputs[k], r.window, -2);
                char units[16];
                io_FormatText(units, sizeof units, "%i", {int(r.inputAmounts[k])});
                if (r.inputShapes[k] >= 0) {
                    d2_SetObjectFont(r.inputShapes[k], FONT_ROW);
                    d2_SetText(r.inputShapes[k], units);
                }
            }
        r.textWindow = d2_WinAddWindow(67, 4, 136, 50, 16, r.window);
    }
    const int frame = GFX_FRAME + r.state;
    if (r.productButton >= 0 && frame != r.shownFrame) {
        d2_SetObjectGraphic(r.productButton, buttonGraphic);
        setBehind(r.productButton, frame, -3, -3);
        r.shownFrame = frame;
    }
    // A mark of 0 becomes -1, the value for no graphic behind the object.
    for (int k = 0; k < 4; ++k)
        if (r.inputShapes[k] >= 0)
            setBehind(r.inputShapes[k], r.marks[k] ? r.marks[k] : -1, -2, -2);
}

// The icon lies at the same place as the product button. It is recreated only when its graphic
// changes, and graphic 0 removes it.
void drawStatus(ProductionRow& r, int graphic)
{
    if (graphic == 0) {
        touchDel(r.statusIcon);
        return;
    }
    const D2Object* o = r.statusIcon >= 0 ? d2_Obj(r.statusIcon) : nullptr;
    if (o && o->graphic == graphic)
        return;
    touchDel(r.statusIcon);
    if (r.window >= 0)
        r.statusIcon = d2_WinAddShape(13, 5, graphic, r.window);
}

void writeRowText(ProductionRow& r, int variant)
{
    if (r.textWindow < 0 || !d2_Win(r.textWindow))
        return;
    // io_Text writes into the current window, so that is switched to the row's text window and put
    // back afterwards, provided the former window still exists. The text is cleared and written
    // again on every call.
    const int32_t saved = d2_CurrentWindow;
    d2_ClearWindow(r.textWindow, 0);
    d2_CurrentWindow = r.textWindow;
    const int name = TEXT_GOODS + 2 * r.product;
    if (variant == 1)
        io_Text("$C %i %ii %1s$A %1S ab", {int(r.workers), int(GFX_WORKER), io_Id(186), io_Id(name)});
    else if (variant == 2)
        io_Text("$C %i %ii %s zu$A %1S", {int(r.workers), int(GFX_WORKER), io_Id(187), io_Id(name)});
    else
        io_Text("$C %i %ii %1s$A %1S", {int(r.workers), int(GFX_WORKER), io_Id(184), io_Id(name)});
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
}

}  // namespace

// The command's end, a lost connection or a wait that never ends.
int trade_WaitCommand(int slot)
{
    // A negative slot skips the loop and fails at once. Each round steps the command model so that
    // the answer can arrive. CM_FAILURE is also returned when the connection is lost or
    // trade_WaitSteps rounds pass, so it does not prove that the command was refused.
    for (int i = 0; slot >= 0 && i < trade_WaitSteps; ++i) {
        const int st = cm_GetCmdState(slot);
        if (st != CM_PENDING)
            return st;
        if (cm_IsConnectionLost())
            break;
        cm_ModelStep();
    }
    return CM_FAILURE;
}

HeEvent* trade_FindProduction(const GebaeudeInst* b, int product)
{
    return findMining(b, product, HE_PRODUKTION);
}

// Adds to the rows already there and never removes or reorders them, so a product keeps its row
// while the screen is open. The used rows must be packed from the front, as the first product 0
// ends the count. With rows 5 and 7 and catalogue entries 7 and 9 of sufficient amount, the result
// is 5, 7, 9 and the return value 3.
int trade_FillProductionRows(ObjektInst* catalogue)
{
    TradeSlotTables& t = trade_Slots;
    int n = 0;
    while (n < TRADE_PROD_ROWS && t.prod[n].product != 0)
        ++n;
    for (ObjektInst* e = gm_FirstChild(catalogue); e && n < TRADE_PROD_ROWS; e = gm_ObjektOfHandle(e->hNext)) {
        // Catalogue entries with an amount of 1 or less are not offered.
        if (e->menge <= 1)
            continue;
        bool listed = false;
        for (int i = 0; i < n && !listed; ++i)
            listed = t.prod[i].product == e->prot;
        if (listed)
            continue;
        t.prod[n++].product = e->prot;
    }
    for (int i = 0; i < n; ++i) {
        ProductionRow& r = t.prod[i];
        const ObjektProt* p = gm_ObjProt(r.product);
        int k = 0;
        for (int j = 0; p && j < 4; ++j) {
            // A 0 ends the ingredient list, while 0xFFFF is only a gap. Gaps are closed up:
            // ingredients 12, 0xFFFF, 30, 0 become inputs 12, 30, 0, 0. The amount is therefore
            // read at j but stored at k.
            const int z = p->zutat[j];
            if (z == 0)
                break;
            if (z == 0xFFFF)
                continue;
            r.inputs[k] = z;
            r.inputAmounts[k] = p->zutatMenge[j];
            ++k;
        }
        for (; k < 4; ++k) {
            r.inputs[k] = 0;
            r.inputAmounts[k] = -1;
        }
    }
    return n;
}

// Returns the command slot for trade_WaitCommand. The event is requested for the building's owner;
// an owner number out of range, or one without a record, falls back to this machine's player.
int trade_RequestProduction(GebaeudeInst* b, int product, ObjektInst* storage)
{
    const Spieler* owner = b && b->besitzer < GM_MAX_SPIELER ? gm_SpielerAt(b->besitzer) : nullptr;
    if (!owner)
        owner = self();
    // Word 0 carries the product and word 4 the building id; the finder and trade_ProductionClick
    // compare these same places when they recognise an event.
    const int32_t words[6] = {product & 0xFFFF, -1, 0, 0, b ? b->id : -1, storage ? storage->id : -1};
    return he_RequestEvent(HE_PRODUKTION, owner ? owner->id : -1, b ? b->id : -1, 1, Jetzt, words, 6);
}

// Without a selected person the click only selects those already working on this product. With a
// selection it checks room and inputs, finds or creates the event and moves the persons into it.
// The result is TRADE_CLICK_SELECTED, TRADE_CLICK_STARTED or the number of the message shown.
int trade_ProductionClick(GebaeudeInst* b, int row, ObjektInst* storage)
{
    TradeSlotTables& t = trade_Slots;
    if (!b || row < 0 || row >= TRADE_PROD_ROWS || t.prod[row].product == 0)
        return TRADE_CLICK_SELECTED;
    const int product = t.prod[row].product;
    uint16_t persons[BAR_ROWS];
    bool selected[BAR_ROWS];
    const int n = barPersons(persons, selected);
    bool any = false;
    for (int i = 0; i < n; ++i)
        any = any || selected[i];
    if (!any) {
        for (int i = 0; i < n; ++i) {
            const Spieler* s = gm_SpielerAt(persons[i]);
            const HeEvent* e = currentEvent(s);
            // A person counts only if the event is production in this very building and of this
            // very product; persons flagged busy are left unselected.
            if (s && e && e->type == HE_PRODUKTION && he_DataWord(e, 4) == b->id && ht_DataU16(e, 0) == product &&
                !(s->stateFlags & FLAG_BUSY) && trade_TownHooks.selectBarPerson)
                trade_TownHooks.selectBarPerson(persons[i], true);
        }
        return TRADE_CLICK_SELECTED;
    }
    const ObjektProt* p = gm_ObjProt(product);
    // Room is needed for one whole batch; a missing prototype or a batch size of 0 counts as 1.
    const int32_t batch = p && p->losGroesse ? p->losGroesse : 1;
    if (gm_FreeStorageFor(storage, product, batch) == 0) {
        const int art = gm_ObjArt(product);
        const int text = art == KIND_SAAT || art == KIND_ROH ? TRADE_TEXT_NO_ROOM_GOODS : TRADE_TEXT_NO_ROOM;
        hud_MessageBox(text, 0);
        return text;
    }
    // Walks the ingredients by the same rule as trade_FillProductionRows: 0 ends the list, 0xFFFF
    // is skipped. The first ingredient that is absent or short stops the click before any command
    // is sent.
    for (int j = 0; p && j < 4; ++j) {
        const int z = p->zutat[j];
        if (z == 0)
            break;
        if (z == 0xFFFF)
            continue;
        const ObjektInst* st = stackOf(storage, z);
        // The raw amount of the stack, not the shown one.
        if (!st || st->menge < int32_t(p->zutatMenge[j])) {
            hud_MessageBox(TRADE_TEXT_NO_INPUTS, 0);
            return TRADE_TEXT_NO_INPUTS;
        }
    }
    // A running event for the product is joined; a new one is requested only if there is none and
    // the filter agrees.
    HeEvent* e = trade_FindProduction(b, product);
    if (!e && filter(FT_STARTED, b, product)) {
        const int slot = trade_RequestProduction(b, product, storage);
        // The command's result is the created event's handle.
        if (trade_WaitCommand(slot) == CM_SUCCESS)
            e = he_Event(uint32_t(reinterpret_cast<uintptr_t>(cm_GetCmdResult(slot))));
        // The handle is accepted only if it leads to a production event.
        if (e && e->type != HE_PRODUKTION)
            e = nullptr;
        notify(FT_STARTED, b, product, 0);
    }
    if (trade_TownHooks.workerComment)
        trade_TownHooks.workerComment();
    ObjektInst* room = lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
    for (int i = 0; i < n; ++i) {
        if (!selected[i])
            continue;
        sv_ChangePlayerHE(b, room, persons[i], e);
        // The mark is taken off once the person is moved, so the next click does not move the same
        // persons again.
        if (trade_TownHooks.selectBarPerson)
            trade_TownHooks.selectBarPerson(persons[i], false);
    }
    // The run state goes to every machine.
    if (e && e->state == 0)
        e->pendingCmd = cm_RequestSetHE(1, he_Handle(e));
    return TRADE_CLICK_STARTED;
}

// Marks and event data are computed before drawing, because the frame and the status icon depend
// on them. The building is derived from the storage; without a storage there is no building, no
// event is found and the rows show no workers.
void trade_DrawProductionRows(int32_t form, int32_t window, int rowCount, ObjektInst* storage, int variant)
{
    (void)form;
    TradeSlotTables& t = trade_Slots;
    GebaeudeInst* b = storage ? gm_FindOwnerBuilding(storage) : nullptr;
    if (rowCount > TRADE_PROD_ROWS)
        rowCount = TRADE_PROD_ROWS;
    for (int i = 0; i < rowCount; ++i) {
        ProductionRow& r = t.prod[i];
        r.selectedInput = -1;
        for (int k = 0; k < 4; ++k)
            if (t.selectedInput != 0 && r.inputs[k] == t.selectedInput)
                r.selectedInput = k;
        markRow(r, storage);
        rowEvent(r, b);
        drawRowObjects(r, window, GFX_ROW, GFX_GOODS + r.product);
        drawStatus(r, r.statusGraphic);
        writeRowText(r, variant);
    }
    // Rows beyond the count lose their windows, so a shorter list leaves nothing behind. A
    // negative count clears from row 0.
    for (int i = rowCount < 0 ? 0 : rowCount; i < TRADE_PROD_ROWS; ++i)
        if (t.prod[i].window >= 0)
            clearRow(t.prod[i]);
}

// Row 0 is not tied to a product: it shows the search for new deposits and has its own graphic and
// text. The other rows show the search for their own product.
void trade_DrawAbbauRows(int32_t form, int32_t window, int rowCount)
{
    (void)form;
    TradeSlotTables& t = trade_Slots;
    GebaeudeInst* b = lc_HudHooks.locationBuilding ? lc_HudHooks.locationBuilding() : nullptr;
    ObjektInst* storage = findIn(b, PROT_LAGER);
    if (rowCount > TRADE_PROD_ROWS)
        rowCount = TRADE_PROD_ROWS;
    for (int i = 0; i < rowCount; ++i) {
        ProductionRow& r = t.prod[i];
        markRow(r, storage);
        HeEvent* e = i == 0 ? findMining(b, -1, HE_NEUE_VORKOMMEN_SUCHEN)
                            : findMining(b, r.product, HE_VORKOMMEN_SUCHEN);
        r.workers = e ? e->param[0] + e->param[1] : 0;
        r.progress = 0.0f;
        if (e && r.workers > 0) {
            // A search has no stored remainder, so progress is the time elapsed as a share of the
            // time from start to run time: 150 of 600 minutes gives 0.25. An empty span gives 0.
            const int32_t all = gm_DiffMinutes(&e->startTime, &e->runTime);
            const int32_t done = gm_DiffMinutes(&e->startTime, &Jetzt);
            r.progress = all > 0 ? float(done) / float(all) : 0.0f;
        }
        drawRowObjects(r, window, GFX_MINE_ROW, i == 0 ? GFX_SEARCH : GFX_GOODS + r.product);
        drawStatus(r, e && r.workers > 0 ? GFX_DIGGING : 0);
        if (r.textWindow >= 0 && d2_Win(r.textWindow)) {
            const int32_t saved = d2_CurrentWindow;
            d2_ClearWindow(r.textWindow, 0);
            d2_CurrentWindow = r.textWindow;
            if (i == 0)
                io_Text(200, {int(r.workers), int(GFX_WORKER)});
            else
                io_Text(201, {int(r.workers), int(GFX_WORKER), io_Id(TEXT_GOODS + 2 * r.product)});
            if (d2_Win(saved))
                d2_CurrentWindow = saved;
        }
    }
    for (int i = rowCount < 0 ? 0 : rowCount; i < TRADE_PROD_ROWS; ++i)
        if (t.prod[i].window >= 0)
            clearRow(t.prod[i]);
}

// Opens the form, runs its own frame loop until the frame hook returns false, then closes the form
// and the person bar. The result is 0 in every case.
int trade_ProductionScreen(GebaeudeInst* b)
{
    if (!b || hud_NoteForOwner(b) || !hud_Hooks.frame)
        return 0;
    notify(FT_PRODUCTION, b, 0, 0);
    const int32_t form = d2_LoadForm(0, 0, "Handel\\Handel_PRODUKTION");
    if (form < 1)
        return 0;
    d2_CenterForm(form);
    if (trade_TownHooks.openPlayerBar)
        trade_TownHooks.openPlayerBar(gm_GebKategorie(b->prot) == CAT_FARM ? 2 : 0);
    const int32_t wInfo = d2_GetFormWindow(form, 0), wStore = d2_GetFormWindow(form, 1),
                  wRows = d2_GetFormWindow(form, 2), wTitle = d2_GetFormWindow(form, 3);
    const int32_t saved = d2_CurrentWindow;
    if (d2_Win(wTitle)) {
        d2_CurrentWindow = wTitle;
        io_Text(TEXT_TITLE);
    }
    if (d2_Win(wInfo)) {
        d2_CurrentWindow = wInfo;
        io_Text(locationText(gm_GebKategorie(b->prot)), {b});
    }
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
    // The fill only appends to what it finds, so the table is reset before the first frame;
    // otherwise the rows of another building would stay in the list.
    trade_ResetSlots();
    if (lc_HudHooks.valueBar)
        lc_HudHooks.valueBar(form, wRows, 624, 350, SCROLL_STEP);
    bool first = true;
    while (hud_Hooks.frame(&s_loop, kLoopFlags)) {
        // Catalogue and storage are looked up again each frame, so no pointer is kept across a
        // frame in which objects may change.
        ObjektInst* catalogue = findIn(b, PROT_KATALOG);
        ObjektInst* storage = findIn(b, PROT_LAGER);
        if (d2_ClickedObject) {
            for (int r = 0; r < TRADE_PROD_ROWS; ++r)
                if (trade_Slots.prod[r].productButton >= 0 &&
                    d2_ClickedObject->number == trade_Slots.prod[r].productButton) {
                    trade_ProductionClick(b, r, storage);
                    break;
                }
        }
        // The first right click only drops the selection of persons; the loop is ended by a right
        // click with nobody selected.
        if (in_Mouse.rclick) {
            uint16_t persons[BAR_ROWS];
            bool selected[BAR_ROWS];
            const int n = barPersons(persons, selected);
            bool any = false;
            for (int i = 0; i < n; ++i)
                if (selected[i] && trade_TownHooks.selectBarPerson) {
                    trade_TownHooks.selectBarPerson(persons[i], false);
                    any = true;
                }
            if (!any && hud_Hooks.endLoop)
                hud_Hooks.endLoop();
        }
        const int rows = trade_FillProductionRows(catalogue);
        trade_DrawProductionRows(form, wRows, rows, storage, 0);
        // The remembered position is applied once, after the rows have been drawn for the first
        // time. Doing it on later frames would undo the player's own scrolling.
        if (first) {
            D2Window* w = d2_Win(wRows);
            auto it = s_scrollRow.find(int32_t(b->id));
            if (w && it != s_scrollRow.end())
                d2_ScrollWindow(0, it->second * SCROLL_STEP, wRows);
            first = false;
        }
        trade_UpdateGoodsSlots(b, storage);
        trade_DrawGoodsSlots(form, wStore, false, b);
        if (trade_TownHooks.updatePlayerBar)
            trade_TownHooks.updatePlayerBar(b);
    }
    // The position is read before the form closes, while the window can still be found. Division
    // drops the part of a step: a scroll of 250 is kept as 2 and restored as 240.
    if (const D2Window* w = d2_Win(wRows))
        s_scrollRow[int32_t(b->id)] = w->scrollY / SCROLL_STEP;
    d2_CloseForm(form);
    if (trade_TownHooks.closePlayerBar)
        trade_TownHooks.closePlayerBar();
    notify(FT_PRODUCTION, b, 1, 0);
    return 0;
}
