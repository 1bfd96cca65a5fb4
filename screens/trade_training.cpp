// The training screen (three trainings as action events for the selected persons)
// and the equipment screen (the storage's weapons and items to the fighter rows and
// back), with the weapon rule of a fighter's building.
#include "screens/trade_training.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/input.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "screens/items/ob_fighter_rows.h"
#include "screens/items/ob_use_hooks.h"
#include "screens/ob_train.h"
#include "screens/trade_hooks.h"
#include "screens/trade_slots.h"
#include "screens/trade_training_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/kampf_unit_hooks.h"
#include "world/init_city.h"

namespace {

// Runs two screen loops, one for training and one for equipping fighters, and turns clicks into
// commands. Training requests one event per person selected in the player bar; counts and trainees
// are read back from the building's events, which hold the state. Equipping works on two shared
// tables, the storage slots and the fighter rows, where an icon's value is the number of pieces
// picked; a portrait click or a drop on the storage window turns picks into batched object moves.
// Both tables are reset before the equipment loop starts.
enum : int {
    GFX_ROW = 1868, GFX_BUTTON = 1890, FONT_ROW = 84, TEXT_LOCATION = 1839, TEXT_TRAINING = 6726,
    GFX_TIMES = 1310, TEXT_ROW0 = 6727, TEXT_ROW2 = 6728, TEXT_NONE = 6729, TEXT_LIMIT = 6730,
    TEXT_KIND2 = 5817, TEXT_KIND3 = 5818, TEXT_EQUIPMENT = 6619, BAR_ROWS = 32, STORE_A = 42, STORE_B = 278,
    PROT_MAIN = 253, KIND_STORE = 5, KIND_MARKET = 17, SCROLL_STEP = 120,
};
constexpr uint32_t kTrainingFlags = 0x677c7, kEquipFlags = 0x677c7, kEquipFlagsInLoop = 0x7d6c6;
const char s_trainingLoop = 0, s_equipLoop = 0;

int category(const GebaeudeInst* b)
{
    return b ? gm_GebKategorie(b->prot) : -1;
}

bool holds(const GebaeudeInst* b, int prot)
{
    return b && gm_FindInBaum(gm_FirstObjekt(b), prot) != nullptr;
}

ObjektInst* currentRoom()
{
    return lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
}

// With mainIsNone the room of prototype PROT_MAIN counts as no room, so a fight training there
// carries -1 while the other rows carry its real id.
int32_t roomId(bool mainIsNone)
{
    const ObjektInst* r = currentRoom();
    if (!r || (mainIsNone && r->prot == PROT_MAIN))
        return -1;
    return r->id;
}

int kindOf(const HeEvent* e)
{
    return e->data[0];
}

// Takes a byte offset, not a word number. Copying avoids reading an int through a byte pointer
// that may not be aligned.
int32_t word(const HeEvent* e, int byte)
{
    int32_t v;
    std::memcpy(&v, e->data + byte, 4);
    return v;
}

// Every training event of the building, the row's kind.
template <class F>
void eachTraining(const GebaeudeInst* b, int row, F f)
{
    if (!b)
        return;
    HeSearch s{};
    // Row 2 has an event type of its own, while rows 0 and 1 share HE_TRAINING. The building id is
    // the search value, as requestTraining sets it.
    const int32_t pairs[4] = {HE_KEY_TYPE, row == 2 ? HE_TRAINING_FIGHT : HE_TRAINING, HE_KEY_VALUE, b->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        // Within the shared type, kind 2 belongs to row 0 and kind 3 to row 1.
        if (row < 2 && kindOf(e) != row + 2)
            continue;
        f(e);
    }
}

// Builds the event for one trainee; building and trainee must not be null. Rows 0 and 1 put the
// trainee at byte 4 and the room at byte 8, row 2 puts them at bytes 0 and 24. trade_Trainees
// reads the trainee from the same offsets, so both must change together.
int requestTraining(const GebaeudeInst* b, int row, const Spieler* trainee)
{
    HeRequest r{};
    r.value = b->id;
    r.dueTime = Jetzt;
    r.flags = 1;
    for (int32_t& e : r.extra)
        e = -1;
    if (row < 2) {
        const Spieler* me = gm_SpielerAt(AktSpieler);
        r.type = HE_TRAINING;
        r.personId = me ? me->id : -1;
        r.data[0] = uint8_t(row + 2);
        const int32_t id = trainee->id, room = roomId(false);
        std::memcpy(r.data + 4, &id, 4);
        std::memcpy(r.data + 8, &room, 4);
    } else {
        // A fight training is filed under the building's owner, not the local player as in the
        // other rows. Owner 0xFFFF means none and gives -1.
        const Spieler* owner = b->besitzer != 0xFFFF ? gm_SpielerAt(b->besitzer) : nullptr;
        r.type = HE_TRAINING_FIGHT;
        r.personId = owner ? owner->id : -1;
        const int32_t id = trainee->id, room = roomId(true);
        std::memcpy(r.data, &id, 4);
        std::memcpy(r.data + 24, &room, 4);
    }
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    return cm_RequestCreateHE(wire);
}

// Asks for up to BAR_ROWS entries, so the caller's arrays need that size. Without the hook the
// count is 0 and the arrays stay unset.
int barSelection(uint16_t* persons, bool* selected)
{
    return trade_TownHooks.barPersons ? trade_TownHooks.barPersons(persons, selected, BAR_ROWS) : 0;
}

// The selected persons of the bar in person-table order.
int selectedPersons(uint16_t* out)
{
    uint16_t persons[BAR_ROWS];
    bool selected[BAR_ROWS];
    const int n = barSelection(persons, selected);
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (selected[i])
            out[k++] = persons[i];
    // The order matters at the training limit: lower indices are placed first, so a selection of 9
    // and 4 starts with 4.
    std::sort(out, out + k);
    return k;
}

void clearSelection()
{
    uint16_t persons[BAR_ROWS];
    bool selected[BAR_ROWS];
    const int n = barSelection(persons, selected);
    for (int i = 0; i < n; ++i)
        if (selected[i] && trade_TownHooks.selectBarPerson)
            trade_TownHooks.selectBarPerson(persons[i], false);
}

void inWindow(int32_t window, IoTextRef t, std::initializer_list<IoArg> args = {})
{
    if (!d2_Win(window))
        return;
    const int32_t saved = d2_CurrentWindow;
    d2_CurrentWindow = window;
    io_Text(t, args);
    // If the earlier window is gone, the given one stays current rather than an invalid number.
    d2_CurrentWindow = d2_Win(saved) ? saved : window;
}

struct TrainingRow {
    int32_t background = -1, button = -1, text = -1;
    // No count equals -1, so the first writeRow call draws the row even when nobody is training.
    int shown = -1;
};

void writeRow(TrainingRow& r, const GebaeudeInst* b, int row)
{
    const int n = trade_CountTrainings(b, row);
    // The text is rebuilt when the count changes, not on each frame. The window is tested before
    // shown is updated, so a count is not marked as drawn without one.
    if (n == r.shown || !d2_Win(r.text))
        return;
    r.shown = n;
    d2_ClearWindow(r.text, 0);
    if (row < 2)
        inWindow(r.text, "$C %i %ii %1s$A %1S",
                 {n, int(GFX_TIMES), io_Id(TEXT_ROW0), io_Id(row == 0 ? TEXT_KIND2 : TEXT_KIND3)});
    else
        inWindow(r.text, "$C %i %ii %1s", {n, int(GFX_TIMES), io_Id(TEXT_ROW2)});
}

// Waits for the open batch's requests; a frame that ends (a lost connection) ends it.
void waitBatch(uint32_t flags)
{
    while (cm_BatchDone() == 0 && hud_Hooks.frame && hud_Hooks.frame(nullptr, flags)) {
    }
}

bool isWeapon(int prot)
{
    return gm_Hooks.istWaffe && gm_Hooks.istWaffe(prot);
}

bool armed(const Spieler* p)
{
    return ob_UseHooks.armed && ob_UseHooks.armed(p);
}

// The icon's value is the number of pieces picked; a missing icon or a negative value counts as 0.
int32_t iconPick(int32_t icon)
{
    const int32_t v = icon >= 0 ? d2_GetObjectValue(icon) : 0;
    return v > 0 ? v : 0;
}

// Takes the moved piece out of the selection at once, 3 picked becoming 2, without waiting for the
// command. The upper bound stays the slot's amount.
void lowerPick(GoodsSlot& g)
{
    const int32_t v = iconPick(g.icon);
    if (v > 0)
        d2_SetObjectValue(g.icon, 0, g.amount, v - 1, 0);
}

void showWeapon(Spieler* p)
{
    if (p && kampf_UnitHooks.showWaffe)
        kampf_UnitHooks.showWaffe(p);
}

ObjektInst* storageOf(GebaeudeInst* b)
{
    ObjektInst* s = gm_FindInBaum(gm_FirstObjekt(b), STORE_A);
    return s ? s : gm_FindInBaum(gm_FirstObjekt(b), STORE_B);
}

uint32_t equipFlags()
{
    const uint32_t outer = hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
    // The result keeps bit 0x10000 as the outer loop has it: it is set in kEquipFlagsInLoop and
    // clear in kEquipFlags.
    return (outer & 0x10000) ? kEquipFlagsInLoop : kEquipFlags;
}

}  // namespace

// ---- The weapon rule ------------------------------------------------------------------

int ob_CanTrainHere(const Spieler* person, int item)
{
    if (!person)
        return 0;
    // The workplace decides, and the home counts when there is no workplace. With neither, the
    // answer is 0 even for items that have no rule.
    const GebaeudeInst* home = gm_GebaeudeOfHandle(person->hArbeit);
    if (!home)
        home = gm_GebaeudeOfHandle(person->hWohnung);
    if (!home)
        return 0;
    const int cat = category(home);
    // Listed items are tied to one building category: 370 passes in category 4 and fails in 16.
    // Other items pass in any building.
    switch (item) {
    case 370: case 372: return cat == 4;
    case 344: case 352: return cat == 19;
    case 366: case 374: return cat == 16;
    default: return 1;
    }
}

// ---- Training -----------------------------------------------------------------------------

bool trade_TrainingAvailable(const GebaeudeInst* b, int row)
{
    switch (row) {
    case 0: return holds(b, 53);
    case 1: return holds(b, 52);
    case 2:
        // Row 2 depends on the category: 4 needs object 93, 16 needs 94, the others need no
        // object. A null building has category -1 and so reaches the default, which refuses it.
        switch (category(b)) {
        case 4: return holds(b, 93);
        case 16: return holds(b, 94);
        default: return b != nullptr;
        }
    default: return false;
    }
}

int trade_CountTrainings(const GebaeudeInst* b, int row)
{
    int n = 0;
    eachTraining(b, row, [&](HeEvent*) { ++n; });
    return n;
}

// Returns person-table indices, the form the player bar takes. Events whose trainee cannot be
// found are passed over, and entries beyond max are dropped.
int trade_Trainees(const GebaeudeInst* b, int row, uint16_t* out, int max)
{
    int n = 0;
    eachTraining(b, row, [&](HeEvent* e) {
        const Spieler* s = gm_GetSpieler(word(e, row == 2 ? 0 : 4));
        if (s && n < max)
            out[n++] = s->index;
    });
    return n;
}

// Returns the running trainings of rows 0 and 1 plus those requested here. The caller reads 0 as
// nothing running or started, and TRAINING_LIMIT + 1 as persons left out.
int trade_StartTrainings(GebaeudeInst* b, int row, const uint16_t* selected, int n)
{
    if (!b || row < 0 || row >= TRAINING_ROWS)
        return 0;
    int v = trade_CountTrainings(b, 0) + trade_CountTrainings(b, 1);
    for (int i = 0; i < n; ++i) {
        Spieler* s = gm_SpielerAt(selected[i]);
        if (!s)
            continue;
        if (row == 2) {
            if (v >= TRAINING_LIMIT)
                break;
            requestTraining(b, row, s);
            sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
            ++v;
            continue;
        }
        const HeEvent* current = he_Event(s->hEvent);
        // Someone whose current event is a training changes over instead of taking a further
        // place. With v at the limit, it drops by one here, the test below passes and the
        // increment brings it back to the limit.
        if (current && current->type == HE_TRAINING)
            --v;
        if (v >= TRAINING_LIMIT) {
            // One above the limit tells lc_Training to show the limit message; trainings requested
            // before this point stand.
            v = TRAINING_LIMIT + 1;
            break;
        }
        requestTraining(b, row, s);
        sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
        ++v;
    }
    return v;
}

// A pass of the loop reads the selection, handles a right click, refreshes the rows, handles one
// row click, then updates the bar and runs the frame. A false frame is the loop's sole way out, so
// the cleanup below it is reached however the screen ends.
void lc_Training(GebaeudeInst* b)
{
    if (!b || !hud_Hooks.frame)
        return;
    const int32_t form = d2_LoadForm(0, 0, "special\\training");
    if (form < 1)
        return;
    d2_CenterForm(form);
    const int32_t wInfo = d2_GetFormWindow(form, 0), wBack = d2_GetFormWindow(form, 1),
                  wRows = d2_GetFormWindow(form, 2), wTitle = d2_GetFormWindow(form, 3);
    inWindow(wInfo, TEXT_LOCATION, {static_cast<const GebaeudeInst*>(b)});
    inWindow(wTitle, TEXT_TRAINING);
    if (trade_TownHooks.openPlayerBar)
        trade_TownHooks.openPlayerBar(1);
    TrainingRow rows[TRAINING_ROWS];
    // Rows lie 120 apart, so row 2 starts at 240. Without the row window the ids stay -1, which
    // the click test below skips.
    for (int i = 0; i < TRAINING_ROWS && d2_Win(wRows); ++i) {
        rows[i].background = d2_WinAddShape(0, 120 * i, GFX_ROW, wRows);
        rows[i].button = d2_WinAddShape(13, 120 * i + 5, GFX_BUTTON + i, wRows);
        rows[i].text = d2_WinAddWindow(64, 120 * i, 205, 87, D2W_TEXT, wRows);
        if (D2Window* w = d2_Win(rows[i].text))
            w->font = FONT_ROW;
        d2_EnableObject(rows[i].button, trade_TrainingAvailable(b, i) ? 1 : 0);
    }
    const int cat = category(b);
    if (d2_Win(wBack)) {
        d2_SetBackgroundTexture(cat == 4 || cat == 16 ? "Training_DIEB" : "Training_SOLDAT", wBack);
        d2_Win(wBack)->backgroundAlpha = 0.0f;
    }
    int frames = 0;
    for (const HudLoopScope leaving(&s_trainingLoop);;) {
        // Fades the picture in: 75 frames give an alpha of 0.1, and from frame 300 on it stays at
        // 0.4.
        if (D2Window* w = d2_Win(wBack))
            w->backgroundAlpha = std::min(0.4f, float(frames) / 750.0f);
        ++frames;
        uint16_t chosen[BAR_ROWS];
        const int nChosen = selectedPersons(chosen);
        // A right click first drops the selection; with nobody selected it asks for the end.
        // chosen still holds the selection from the start of the pass.
        if (in_Mouse.rclick) {
            if (nChosen > 0)
                clearSelection();
            else if (hud_Hooks.endLoop)
                hud_Hooks.endLoop();
        }
        for (int i = 0; i < TRAINING_ROWS; ++i)
            writeRow(rows[i], b, i);
        const D2Object* c = d2_ClickedObject;
        for (int i = 0; c && i < TRAINING_ROWS; ++i) {
            if (rows[i].button < 0 || c->number != rows[i].button || !trade_TrainingAvailable(b, i))
                continue;
            // With nobody selected, a click on a row selects the persons already training there
            // instead of starting anything.
            if (nChosen == 0) {
                uint16_t trainees[BAR_ROWS];
                const int n = trade_Trainees(b, i, trainees, BAR_ROWS);
                for (int k = 0; k < n && trade_TownHooks.selectBarPerson; ++k)
                    trade_TownHooks.selectBarPerson(trainees[k], true);
                break;
            }
            const int v = trade_StartTrainings(b, i, chosen, nChosen);
            if (v == 0) {
                hud_MessageBox(TEXT_NONE, 0);
            } else {
                if (trade_TownHooks.workerComment)
                    trade_TownHooks.workerComment();
                clearSelection();
                if (v > TRAINING_LIMIT)
                    hud_MessageBox(TEXT_LIMIT, 0, {int(TRAINING_LIMIT)});
            }
            break;
        }
        if (trade_TownHooks.updatePlayerBar)
            trade_TownHooks.updatePlayerBar(b);
        if (!hud_Hooks.frame(&s_trainingLoop, kTrainingFlags))
            break;
    }
    if (trade_TownHooks.closePlayerBar)
        trade_TownHooks.closePlayerBar();
    d2_CloseForm(form);
    if (trade_TrainingHooks.showInfoPanel)
        trade_TrainingHooks.showInfoPanel();
    clearSelection();
}

// ---- Equipment -----------------------------------------------------------------------------

int trade_EquipFighter(GebaeudeInst* b, uint16_t fighter)
{
    // Moves at most one picked weapon from the goods slots and one from the special slots to the
    // fighter. The result is the text number of the last message shown, 0 for none.
    Spieler* p = fighter < GM_MAX_SPIELER ? gm_SpielerAt(fighter) : nullptr;
    ObjektInst* store = b ? storageOf(b) : nullptr;
    if (!p || !store)
        return 0;
    int shown = 0;
    const int city = int(init_StadtIndex);
    // Both moves go into one batch so that a single wait covers them. The loops are left by break,
    // not return, so the batch is closed on each path.
    cm_BeginBatch();
    for (GoodsSlot& g : trade_Slots.goods) {
        if (!g.goods || iconPick(g.icon) <= 0)
            continue;
        if (!isWeapon(g.goods)) {
            hud_MessageBox(shown = TEXT_NOT_A_WEAPON, 0);
            break;
        }
        // An armed fighter takes nothing from the goods slots. The scan then goes on to the next
        // picked slot, while the other outcomes end it.
        if (armed(p)) {
            hud_MessageBox(shown = TEXT_ARMED, 4);
            continue;
        }
        if (ob_CanTrainHere(p, g.goods)) {
            // The receiver comes first and the giver second; trade_UnequipFighters passes the two
            // the other way round.
            cm_RequestSellObjekt(p->id, store->id, g.goods, 1, city, 0);
            lowerPick(g);
        } else {
            hud_MessageBox(shown = TEXT_NOT_HERE, 4);
        }
        break;
    }
    // The special slots are examined whatever the first loop did, and without the armed test. The
    // first picked slot settles the outcome.
    for (GoodsSlot& g : trade_Slots.special) {
        if (!g.goods || iconPick(g.icon) <= 0)
            continue;
        if (!isWeapon(g.goods)) {
            hud_MessageBox(shown = TEXT_NOT_A_WEAPON, 0);
        } else if (ob_CanTrainHere(p, g.goods)) {
            cm_RequestSellObjekt(p->id, store->id, g.goods, 1, city, 0);
            lowerPick(g);
        } else {
            hud_MessageBox(shown = TEXT_NOT_HERE, 4);
        }
        break;
    }
    cm_EndBatch();
    waitBatch(equipFlags());
    // Comes after the wait, since the moves take effect through the commands and the fighter's
    // weapon would not yet be the new one before.
    showWeapon(p);
    return shown;
}

// Gives back one piece from each picked weapon slot across all fighter rows, not just one
// fighter's. The result counts requests made, not moves confirmed.
int trade_UnequipFighters(GebaeudeInst* b)
{
    ObjektInst* store = b ? storageOf(b) : nullptr;
    if (!store)
        return 0;
    int moves = 0;
    cm_BeginBatch();
    for (ObFighterRow& r : ob_FighterRows) {
        const Spieler* p = r.person < GM_MAX_SPIELER ? gm_SpielerAt(r.person) : nullptr;
        for (int i = 0; p && i < OB_WEAPON_SLOTS; ++i)
            if (r.prot[i] && iconPick(r.icon[i]) > 0) {
                cm_RequestSellObjekt(store->id, p->id, r.prot[i], 1, int(init_StadtIndex), 0);
                ++moves;
            }
    }
    cm_EndBatch();
    waitBatch(equipFlags());
    for (const ObFighterRow& r : ob_FighterRows)
        if (r.person < GM_MAX_SPIELER)
            showWeapon(gm_SpielerAt(r.person));
    return moves;
}

void lc_Ausruestung(GebaeudeInst* b)
{
    if (!b || !hud_Hooks.frame || hud_NoteForOwner(b))
        return;
    // Read before this screen's own loop starts, so it reflects the loop the screen was opened
    // from.
    const uint32_t flags = equipFlags();
    ObjektInst* store = storageOf(b);
    if (!store) {
        hud_MessageBox(TEXT_NO_STORAGE, 0);
        return;
    }
    const int32_t form = d2_LoadForm(0, 0, "locations\\diebeszelme\\diebeszelme_equipment");
    if (form < 1)
        return;
    d2_CenterForm(form);
    const int32_t wInfo = d2_GetFormWindow(form, 0), wStore = d2_GetFormWindow(form, 1),
                  wRows = d2_GetFormWindow(form, 2), wTitle = d2_GetFormWindow(form, 3);
    inWindow(wTitle, TEXT_EQUIPMENT);
    ob_ResetEquipSlots();
    trade_ResetSlots();
    d2_ClearCursorSymbols();
    inWindow(wInfo, TEXT_LOCATION, {static_cast<const GebaeudeInst*>(b)});
    int32_t bar = -1;
    if (lc_HudHooks.valueBar)
        bar = lc_HudHooks.valueBar(form, wRows, 624, 348, SCROLL_STEP);
    if (bar >= 0)
        d2_SetObjectFont(bar, FONT_ROW);
    const bool market = store->prot == STORE_B || gm_ObjArt(store->prot) == KIND_MARKET;
    bool held = false;
    for (const HudLoopScope leaving(&s_equipLoop);;) {
        bool storePicks;
        if (market) {
            storePicks = trade_UpdateMarketSlots(b, store);
            trade_DrawMarketSlots(form, wStore, true, b, store);
        } else {
            storePicks = trade_UpdateGoodsSlots(b, store);
            trade_DrawGoodsSlots(form, wStore, true, b);
        }
        uint16_t present[OB_FIGHTER_ROWS];
        const int n = trade_TrainingHooks.personsPresent
                          ? trade_TrainingHooks.personsPresent(b->id, present, OB_FIGHTER_ROWS)
                          : 0;
        const bool fighterPicks = ob_DrawFighterRows(form, wRows, present, n);
        int rowsShown = 0;
        for (const ObFighterRow& r : ob_FighterRows)
            rowsShown += r.person != 0xFFFF ? 1 : 0;
        if (bar >= 0) {
            char t[16];
            std::snprintf(t, sizeof t, "%i", rowsShown);
            d2_SetText(bar, t);
        }
        const D2Object* c = d2_ClickedObject;
        for (const ObFighterRow& r : ob_FighterRows) {
            // A portrait click equips when something is picked in the storage; empty rows and rows
            // without a portrait are passed over.
            if (!c || !storePicks || r.person == 0xFFFF || r.portrait < 0 || c->number != r.portrait)
                continue;
            d2_DropInputFocus();
            trade_EquipFighter(b, r.person);
            break;
        }
        // The button let go over the storage window.
        const bool released = held && !in_Mouse.lheld;
        // Stored after released has been worked out: held must still be the state of the last pass
        // there, or the change from down to up would be lost.
        held = in_Mouse.lheld != 0;
        if (fighterPicks && released && d2_WindowAt(in_Mouse.x, in_Mouse.y) == wStore)
            trade_UnequipFighters(b);
        if (in_Mouse.rclick) {
            // The first right click cancels the picks on both sides; one with nothing picked asks
            // for the end of the screen.
            if (d2_CountCursorSymbols() > 0 || storePicks || fighterPicks) {
                d2_ClearCursorSymbols();
                for (GoodsSlot* table : {trade_Slots.goods, trade_Slots.special}) {
                    const int m = table == trade_Slots.goods ? TRADE_GOODS_SLOTS : TRADE_SPECIAL_SLOTS;
                    for (int i = 0; i < m; ++i)
                        if (table[i].icon >= 0)
                            d2_SetObjectValue(table[i].icon, 0, table[i].amount, 0, 0);
                }
                // A weapon slot has no amount beside it as a storage slot has, so the maximum is
                // taken from the icon, or 0 if the icon is gone.
                for (ObFighterRow& r : ob_FighterRows)
                    for (int i = 0; i < OB_WEAPON_SLOTS; ++i)
                        if (r.icon[i] >= 0)
                            d2_SetObjectValue(r.icon[i], 0, d2_IconOf(r.icon[i]) ? d2_IconOf(r.icon[i])->maximum : 0,
                                              0, 0);
            } else if (hud_Hooks.endLoop) {
                hud_Hooks.endLoop();
            }
        }
        if (!hud_Hooks.frame(&s_equipLoop, flags))
            break;
    }
    // The fighter rows are reset before the form closes, since their icons were drawn on it.
    ob_ResetEquipSlots();
    d2_ClearCursorSymbols();
    d2_CloseForm(form);
    if (trade_TrainingHooks.showInfoPanel)
        trade_TrainingHooks.showInfoPanel();
}
