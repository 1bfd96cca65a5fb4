// The master-letter screens: the choice, the one-text notes, the hiring offer and
// the master's settings page.
#include "politics/office_meisterbrief.h"

#include <cmath>
#include <cstddef>

#include "ai/hp_prod_settings.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "screens/scr_forms.h"
#include "world/cm_delta.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// The SP_ and GEB_ values are byte offsets into the person and building records, for gm_GetI32 and
// the change requests. 57 and 153 are not multiples of four, so these fields should not be read
// through a plain int pointer.
enum : int {
    HE_MEISTER = 7, SP_SWITCHES = 436, SP_WAGE_ACCOUNT = 444, GEB_MASTER_WAGE = 57, GEB_SWITCH_COPY = 153,
    TEXT_TRADE = 304,
    TEXT_PRICE = 17091, TEXT_PAGE_SETTINGS = 6474, TEXT_PAGE_PRODUCTS = 6476, GFX_GOODS = 223,
    GFX_PRICE_SLIDER = 4098, GFX_SHARE_SLIDER = 2050,
};
constexpr uint32_t kLoopFlags = 0x677c7;
// Only its address matters: it identifies this file's loops to scr_RunForm, the frame hook and
// HudLoopScope.
const char s_loop = 0;

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

bool hiring(const GebaeudeInst* b)
{
    HeSearch s{};
    // Two key and value pairs: the event type and the building's id. A match counts as a running
    // search only while its first data word is 0.
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_MEISTER, HE_KEY_VALUE, b->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (e->data[0] == 0)
            return true;
    return false;
}

void showNote(std::initializer_list<int> ids)
{
    const int32_t form = scr_OpenForm("berufe\\_meisterbrief_1");
    if (form < 1)
        return;
    scr_Texts(scr_FormWindow(form, 1), ids);
    scr_RunForm(form, &s_loop, kLoopFlags, nullptr, 0);
}

void showOffer(GebaeudeInst* b, int mode)
{
    const int32_t form = scr_OpenForm("berufe\\_meisterbrief_1");
    if (form < 1)
        return;
    const int32_t w = scr_FormWindow(form, 1);
    int32_t buttons[2] = {-1, -1};
    if (mode == OFFICE_MB_SELF) {
        scr_Texts(w, {6473, 6475});
        buttons[0] = scr_Button(w, 16, 120, 6477);
    } else {
        scr_Texts(w, {6456});
        buttons[0] = scr_Button(w, 16, 120, 6477);
        buttons[1] = scr_Button(w, 16, 150, 6478);
    }
    // Result 0 stands for the first button, the one that places the request. The second button and
    // any other way out of the form end here without a change.
    if (scr_RunForm(form, &s_loop, kLoopFlags, buttons, 2) != 0)
        return;
    ObjektInst* room = lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
    // The room is passed on only for buildings that are not public; -1 means no room.
    const int32_t roomId = gm_IsAmtsgebaeude(b) ? -1 : (room ? room->id : -1);
    // The confirmation appears only if the request was accepted. Its trade text is 304 plus the
    // first master code, or 304 itself without a prototype.
    if (office_RequestMeister(b, roomId) >= 0) {
        const GebaeudeProt* p = gm_GebProt(b->prot);
        hud_MessageBox(6457, 0, {io_Id(TEXT_TRADE + (p ? p->meisterCode[0] : 0))});
    }
}

// The settings page: the switches, the wage slider and, with settings outside
// category 5, the price slider.
struct SettingsPage {
    int32_t sw[OFFICE_MB_SWITCHES] = {-1, -1, -1, -1};
    int32_t wage = -1, price = -1;
};

// Builds the page from the current state and returns the control handles. A handle left at -1
// means the control was not made, and the loop in showSettings tests for that before using it.
SettingsPage buildSettings(int32_t w2, const GebaeudeInst* b, const Spieler* m, int32_t credits, bool settings)
{
    SettingsPage p;
    const int n = office_MeisterSwitchCount(b);
    auto label = [&](int i) {
        const bool on = (gm_GetI32(m, SP_SWITCHES) >> i) & 1;
        // Switch 0 has its own pair of texts, the others a pair every three numbers: switch 2
        // shows 6488 when off and 6489 when on.
        return i == 0 ? (on ? 6482 : 6481) : (on ? 6486 + 3 * (i - 1) : 6485 + 3 * (i - 1));
    };
    for (int i = 0; i < n; ++i)
        p.sw[i] = scr_Button(w2, 16, 16 + 28 * i, label(i));
    p.wage = scr_Slider(w2, 16, 140, 200, credits, OFFICE_MB_WAGE_MIN, OFFICE_MB_WAGE_MAX);
    if (settings && gm_GebKategorie(b->prot) != 5) {
        scr_TextAt(w2, 16, 172, 300, 20, TEXT_PRICE);
        // The slider works in whole percent, so a factor of 1.25 shows as 125. Rounding keeps a
        // float lying just under a whole percent from dropping to the one below.
        const int32_t factor = int32_t(std::lround(hp_GetPriceFactor(b) * 100.0f));
        p.price = scr_Slider(w2, 16, 196, 200, factor, OFFICE_MB_PRICE_MIN, OFFICE_MB_PRICE_MAX, GFX_PRICE_SLIDER);
    }
    return p;
}

// The products page: a row for each product slot, 48 apart: the product's button
// (grey while locked) and its share's slider (off while locked).
struct ProductsPage {
    int32_t button[HP_SLOTS], slider[HP_SLOTS];
    int32_t goods[HP_SLOTS];
};

ProductsPage buildProducts(int32_t w2, const GebaeudeInst* b)
{
    ProductsPage p;
    const HpSlot* slots = hp_FindProdSetting(b->id);
    for (int i = 0; i < HP_SLOTS; ++i) {
        // Empty slots keep -1 for both controls, and the rows of the others stay at their slot's
        // height. If the building has no slots, each goods value is 0 and slots is never
        // dereferenced below.
        p.button[i] = p.slider[i] = -1;
        p.goods[i] = slots ? slots[i].goods : 0;
        if (p.goods[i] == 0)
            continue;
        p.button[i] = scr_Shape(w2, 16, 16 + 48 * i, GFX_GOODS + p.goods[i]);
        p.slider[i] = scr_Slider(w2, 72, 28 + 48 * i, 200, slots[i].share, 0, 100, GFX_SHARE_SLIDER);
    }
    office_ShowProductLocks(b, p.button, p.slider);
    return p;
}

// Runs the settings form until a right click or the end of the frame loop. Switches, price, locks
// and shares take effect while the form is open; the wage is only collected in credits and sent
// once at the end.
void showSettings(GebaeudeInst* b, const Spieler* m)
{
    HpSlot* settings = hp_FindProdSetting(b->id);
    // A building without settings gets them here. If that fails too, the form still opens, but
    // without page buttons and price slider.
    if (!settings)
        settings = hp_AddProdSetting(b);
    if (settings)
        hp_RefreshProducts(b);
    const int32_t form = scr_OpenForm("berufe\\_meisterbrief_2");
    if (form < 1)
        return;
    const int32_t w1 = scr_FormWindow(form, 1), w2 = scr_FormWindow(form, 2), w3 = scr_FormWindow(form, 3);
    scr_Texts(w1, {6473});
    int32_t pages[2] = {-1, -1};
    if (settings && w3 >= 0) {
        pages[0] = scr_Button(w3, 0, 0, TEXT_PAGE_SETTINGS);
        pages[1] = scr_Button(w3, 184, 0, TEXT_PAGE_PRODUCTS);
    }
    // Kept outside the pages because the wage slider disappears whenever the window is rebuilt.
    int32_t credits = office_MeisterWageCredits(b);
    int page = 0;
    SettingsPage sp = buildSettings(w2, b, m, credits, settings != nullptr);
    ProductsPage pp{};
    auto show = [&](int next) {
        // The wage must be read before scr_ClearWindow removes its slider. Coming from the
        // products page there is no wage slider, so credits keeps the last value and the new
        // slider starts from it.
        if (page == 0 && sp.wage >= 0)
            credits = scr_Value(sp.wage);
        scr_ClearWindow(w2);
        page = next;
        if (page == 0)
            sp = buildSettings(w2, b, m, credits, settings != nullptr);
        else
            pp = buildProducts(w2, b);
    };
    // The scope object lives exactly as long as the loop. Without a frame hook the body never
    // runs, yet the code after it still closes the form and sends the wage.
    for (const HudLoopScope leaving(&s_loop); hud_Hooks.frame && hud_Hooks.frame(&s_loop, kLoopFlags);) {
        if (scr_RightClick())
            break;
        if (page != 0 && scr_Clicked(pages[0])) {
            show(0);
            // The handles now belong to a new page, so the rest of this pass is skipped.
            continue;
        }
        if (page != 1 && scr_Clicked(pages[1])) {
            show(1);
            continue;
        }
        if (page == 0) {
            for (int i = 0; i < OFFICE_MB_SWITCHES; ++i)
                if (sp.sw[i] >= 0 && scr_Clicked(sp.sw[i])) {
                    // The new state is the opposite of the master's current bit. Rebuilding the
                    // page through show(0) renews the label and keeps an unsent wage; the break is
                    // needed because sp has been replaced.
                    office_SetMeisterSwitch(b, m, i, !((gm_GetI32(m, SP_SWITCHES) >> i) & 1));
                    show(0);
                    break;
                }
            if (sp.price >= 0)
                office_SetMeisterPrice(b, scr_Value(sp.price));
            continue;
        }
        for (int i = 0; i < HP_SLOTS; ++i) {
            if (pp.button[i] >= 0 && scr_Clicked(pp.button[i])) {
                office_ToggleProductLock(b, pp.goods[i]);
                office_ShowProductLocks(b, pp.button, pp.slider);
            }
            // True only when a new share was passed on, so the sliders are not reset on idle
            // frames. After a change each one is set again from the slots, showing what is stored
            // now rather than what was dragged.
            if (pp.slider[i] >= 0 && office_SetProductShare(b, pp.goods[i], scr_Value(pp.slider[i])))
                for (int k = 0; k < HP_SLOTS; ++k)
                    if (pp.slider[k] >= 0)
                        scr_SetValue(pp.slider[k], office_ProductShare(b, pp.goods[k]), 0, 100);
        }
    }
    // The last chance to read the wage slider, since closing the form follows.
    if (page == 0 && sp.wage >= 0)
        credits = scr_Value(sp.wage);
    scr_CloseForm(form);
    office_LeaveMeisterSettings(b, m, credits);
}

}  // namespace

// Decides which screen the building gets. It must belong to the player; then come the categories
// without a master, an existing master, and whether the player's own grade fits. master is filled
// for OFFICE_MB_SETTINGS and is null in the other cases.
int office_MeisterbriefKind(const GebaeudeInst* b, Spieler** master)
{
    if (master)
        *master = nullptr;
    const Spieler* me = self();
    if (!b || !me || b->besitzer != me->index)
        return OFFICE_MB_NONE;
    const int cat = gm_GebKategorie(b->prot);
    int kind = OFFICE_MB_HIRE;
    Spieler* m = nullptr;
    if (cat == 5 || cat == 9) {
        kind = OFFICE_MB_KEINER;
    } else if ((m = gm_FindPersonByThing(b)) && (m->art == 1 || m->art == 2 || m->art == 6 || m->art == 7) &&
               m->beruf != 0) {
        kind = OFFICE_MB_SETTINGS;
    } else {
        m = nullptr;
        const GebaeudeProt* p = gm_GebProt(b->prot);
        // The grade is looked up for the profession of the first master code, then compared with
        // all six codes. Grade 0 never matches, so a code of 0 in the table cannot make the player
        // his own master.
        const int grade = p ? gm_GetSpielerGrad(me->index, gm_GetBeruf(p->meisterCode[0])) : 0;
        kind = OFFICE_MB_HIRE;
        for (int i = 0; p && grade != 0 && i < 6; ++i)
            if (p->meisterCode[i] == grade)
                kind = OFFICE_MB_SELF;
    }
    // Tested last so that a running search overrides whatever was chosen above, even an existing
    // master.
    if (hiring(b))
        kind = OFFICE_MB_SUCHE;
    if (master)
        *master = kind == OFFICE_MB_SETTINGS ? m : nullptr;
    return kind;
}

int office_RequestMeister(GebaeudeInst* b, int32_t roomId)
{
    const Spieler* me = self();
    // Refusing while a search runs keeps a second request for the same building from being sent.
    if (!b || !me || hiring(b))
        return -1;
    const int32_t words[3] = {0, 1, roomId};
    return he_RequestEvent(HE_MEISTER, me->id, b->id, 1, Jetzt, words, 3, 1);
}

int office_MeisterSwitchCount(const GebaeudeInst* b)
{
    return b && gm_GebKategorie(b->prot) == 5 ? 1 : OFFICE_MB_SWITCHES;
}

int office_SetMeisterSwitch(const GebaeudeInst* b, const Spieler* m, int i, bool on)
{
    if (!b || !m || i < 0 || i >= OFFICE_MB_SWITCHES)
        return -1;
    // The same bit in the master's word and the building's copy, which a new master
    // takes over at his hiring: the two stay alike.
    const uint32_t bit = 1u << i, set = on ? bit : 0, clear = on ? 0 : bit;
    // If the master's request fails, the building's copy is not requested, so the copy never
    // changes alone. A failure of the second request also gives -1, with the first already made.
    if (cm_RequestSetFlags(m->id, SP_SWITCHES, 4, set, clear) < 0)
        return -1;
    return cm_RequestSetFlags(b->id, GEB_SWITCH_COPY, 4, set, clear);
}

int32_t office_MeisterWageCredits(const GebaeudeInst* b)
{
    if (!b)
        return OFFICE_MB_WAGE_MIN;
    // Converting 1000 credits at once gives a finer rate than converting one. If they are worth
    // 2000, a wage of 500 becomes 500 * 1000 / 2000 = 250 credits, before clamping. A rate of 0 or
    // less counts as 0 credits, which the clamp lifts to the minimum.
    const int32_t unit = eval_Credits2Geld(1000, init_StadtIndex);
    const int32_t c = unit > 0 ? int32_t(std::lround(double(gm_GetI32(b, GEB_MASTER_WAGE)) * 1000.0 / unit)) : 0;
    return c < OFFICE_MB_WAGE_MIN ? OFFICE_MB_WAGE_MIN : (c > OFFICE_MB_WAGE_MAX ? OFFICE_MB_WAGE_MAX : c);
}

int office_LeaveMeisterSettings(GebaeudeInst* b, const Spieler* m, int32_t credits)
{
    if (!b || !m)
        return -1;
    // The old wage must be read before the new one is requested, as the difference below depends
    // on it.
    const int32_t old = gm_GetI32(b, GEB_MASTER_WAGE);
    const int32_t wage = eval_Credits2Geld(credits, init_StadtIndex);
    cm_DeltaBegin(b, b->id);
    cm_DeltaSet(4, 1, GEB_MASTER_WAGE, &wage);
    // The delta calls take no handle, so the building's change is sent before the master's is
    // begun.
    cm_RequestSetValues();
    // The building's wage is set outright, while the master's account gets the difference added:
    // going from 500 to 650 adds 150, and a lower wage gives a negative amount.
    const int32_t diff = wage - old;
    cm_DeltaBegin(m, m->id);
    cm_DeltaAddRaw(4, 1, SP_WAGE_ACCOUNT, &diff);
    return cm_RequestApplyDelta();
}

// A null or foreign building gives OFFICE_MB_NONE and shows nothing. m is passed on only in the
// settings case, where it is set.
void office_ShowMeisterbrief(GebaeudeInst* b)
{
    Spieler* m = nullptr;
    const int kind = office_MeisterbriefKind(b, &m);
    switch (kind) {
    case OFFICE_MB_KEINER: showNote({6494}); break;
    case OFFICE_MB_SUCHE: showNote({6473, 6478}); break;
    case OFFICE_MB_SELF:
    case OFFICE_MB_HIRE: showOffer(b, kind); break;
    case OFFICE_MB_SETTINGS: showSettings(b, m); break;
    default: break;
    }
}

void office_SetMeisterPrice(const GebaeudeInst* b, int32_t value)
{
    if (!b || value < OFFICE_MB_PRICE_MIN || value > OFFICE_MB_PRICE_MAX)
        return;
    const float factor = float(value) * 0.01f;
    // Percent 125 becomes 1.25. The exact comparison works because the same slider value yields
    // the same float again, so an unmoved slider causes no further writes.
    if (hp_GetPriceFactor(b) != factor)
        hp_SetPriceFactor(b, factor);
}

int office_ProductShare(const GebaeudeInst* b, int goods)
{
    const HpSlot* slots = b ? hp_FindProdSetting(b->id) : nullptr;
    for (int i = 0; slots && goods != 0 && i < HP_SLOTS; ++i)
        if (slots[i].goods == goods)
            return slots[i].share;
    // 0 is also the answer for a product without a slot, so it cannot be told apart from a share
    // of 0.
    return 0;
}

bool office_SetProductShare(const GebaeudeInst* b, int goods, int32_t share)
{
    // Returning false for an unchanged share is what lets the caller run this every frame.
    if (goods == 0 || share < 0 || share > 100 || office_ProductShare(b, goods) == share)
        return false;
    hp_SetProdAnteil(b, goods, share);
    return true;
}

void office_ToggleProductLock(const GebaeudeInst* b, int goods)
{
    // The lock is flipped directly in the slot, without a change request. The screen does not
    // follow by itself; office_ShowProductLocks has to be called afterwards.
    HpSlot* slots = b ? hp_FindProdSetting(b->id) : nullptr;
    for (int i = 0; slots && goods != 0 && i < HP_SLOTS; ++i)
        if (slots[i].goods == goods)
            slots[i].locked = slots[i].locked ? 0 : 1;
}

// Both arrays need HP_SLOTS entries in slot order. Without settings the controls stay as they are.
void office_ShowProductLocks(const GebaeudeInst* b, const int32_t* buttons, const int32_t* sliders)
{
    const HpSlot* slots = b ? hp_FindProdSetting(b->id) : nullptr;
    for (int i = 0; slots && i < HP_SLOTS; ++i) {
        const bool open = !slots[i].locked;
        scr_Grey(buttons[i], !open);
        scr_Enable(sliders[i], open);
    }
}
