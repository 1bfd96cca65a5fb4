// The staff and mercenary books as form pages: page one the building and the bonus,
// pages two to four the staff slots; a slot click hires, fires or promotes.
#include <cstdio>

#include "base/input.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/io_text.h"
#include "screens/scr_forms.h"
#include "screens/staff_books.h"
#include "screens/trade_staff_screens.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

namespace {

enum : int {
    FT_BOOK = 33, FT_HIRED = 34, KEY_NEXT = 205, KEY_PREV = 203, MODE_TUTORIAL = 0x80, GFX_SLOT = 1499,
    TEXT_HEADER = 6685, TEXT_PAGE = 6711, TEXT_BONUS = 6688, TEXT_FREE = 6690, TEXT_INCOME = 6700,
    BILANZ_INCOME = 17, TEXT_FIRE = 6689, TEXT_NOBODY = 6722, TEXT_SOUGHT = 6457, TEXT_PROFESSION = 304,
    TEXT_CARTS = 6687, TEXT_CART_TO = 6718, TEXT_CART_AT = 6719, GFX_JUMP = 5, CART_PAGE = 3, CARTS = 3,
    TEXT_OWNER = 6701, TEXT_FIRST_OWNER = 6702, TEXT_MASTER = 6703, GFX_CART = 1201, CART_ROW = 40,
};
// A cart's driver, by its id modulo 4.
constexpr const char* kDrivers[4] = {"arbeiter_MANN", "handwerker_MANN", "handwerker2_MANN", "handwerker3_MANN"};
constexpr uint32_t kLoopFlags = 0x677c7;
const char s_loop = 0, s_bonus = 0;

struct Slot {
    uint16_t person = GM_NO_SPIELER;
    int32_t button = -1, text = -1;
    int32_t x = 0, y = 0;   // the slot's place on its page
};

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

bool tutorial()
{
    return hud_TurnHooks.gameMode && (hud_TurnHooks.gameMode() & MODE_TUTORIAL);
}

void notify(int event, const void* record, int32_t a)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, record, a, 0);
}

bool isListed(const Spieler& s, const GebaeudeInst* b, bool mercenary)
{
    const GebaeudeProt* p = gm_GebProt(b->prot);
    if (mercenary)
        return s.beruf == 0;
    return p && (s.dienerArt == p->arbeiterCode[0] || s.dienerArt == p->arbeiterCode[1]) && s.dienerArt != 0;
}

// Keeps each listed person in his slot, puts new ones into the first empty slot.
void refill(Slot* slots, int n, const GebaeudeInst* b, bool mercenary)
{
    uint16_t staff[GM_MAX_SPIELER];
    const int count = staff_Workers(b, staff, GM_MAX_SPIELER);
    for (int i = 0; i < n; ++i) {
        bool still = false;
        for (int k = 0; k < count && !still; ++k)
            still = staff[k] == slots[i].person;
        if (!still)
            slots[i].person = GM_NO_SPIELER;
    }
    for (int k = 0; k < count; ++k) {
        const Spieler* s = gm_SpielerAt(staff[k]);
        if (!s || !isListed(*s, b, mercenary))
            continue;
        bool placed = false;
        for (int i = 0; i < n && !placed; ++i)
            placed = slots[i].person == staff[k];
        for (int i = 0; i < n && !placed; ++i)
            if (slots[i].person == GM_NO_SPIELER) {
                slots[i].person = staff[k];
                placed = true;
            }
    }
}

int32_t askBonus()
{
    const Spieler* me = self();
    const int32_t cash = me ? eval_GetGeld(me) : 0;
    if (cash < 320) {
        hud_MessageBox(STAFF_TEXT_NO_MONEY, 0);
        return 0;
    }
    const int32_t form = scr_OpenForm("misc\\Messagebox");
    if (form < 1)
        return 0;
    const int32_t w = scr_FormWindow(form, 0);
    scr_Texts(w, {6708});
    const int32_t top = (cash < 4800 ? cash : 4800) / 32;
    const int32_t slider = scr_Slider(w, 16, 60, 200, 10, 10, top);
    const int32_t ok = scr_Button(w, 16, 100, 6688);
    int32_t value = 0;
    for (const HudLoopScope leaving(&s_bonus); hud_Hooks.frame && hud_Hooks.frame(&s_bonus, kLoopFlags);) {
        if (scr_Clicked(ok)) {
            value = slider >= 0 ? scr_Value(slider) : 10;
            break;
        }
        if (scr_RightClick() || in_Key == 1)
            break;
    }
    scr_CloseForm(form);
    return value;
}

// A person's name for page one, or the nobody text.
void nameOf(const Spieler* s, char* out, size_t n)
{
    if (s)
        io_FormatText(out, n, "%1N7", {io_Person(s->index)});
    else
        io_FormatText(out, n, TEXT_NOBODY);
}

// Page one's lines of the owner, the first owner (the building's user) and the master.
void addNames(const GebaeudeInst* b, int32_t window, int32_t y)
{
    const Spieler* who[3] = {gm_SpielerAt(b->besitzer), gm_SpielerAt(b->nutzer), gm_FindPersonByThing(b)};
    const int texts[3] = {TEXT_OWNER, TEXT_FIRST_OWNER, TEXT_MASTER};
    for (int k = 0; k < 3; ++k) {
        char name[64], line[128];
        nameOf(who[k], name, sizeof name);
        io_FormatText(line, sizeof line, texts[k], {name});
        d2_WinAddText(16, y + 24 * k, line, window);
    }
}

void book(GebaeudeInst* b, bool mercenary)
{
    const Spieler* me = self();
    if (!b || !me || !hud_Hooks.frame)
        return;
    const int cat = gm_GebKategorie(b->prot);
    const char* first = mercenary                             ? "Buch\\Soeldnerbuch_1"
                        : cat == 4 || cat == 16 || cat == 19 ? "Buch\\Personalbuch_1_Diebeszelme"
                                                              : "Buch\\Personalbuch_1";
    const char* pages[4] = {first, "Buch\\Personalbuch_2", "Buch\\Personalbuch_3", "Buch\\Personalbuch_4"};
    if (!mercenary)
        notify(FT_BOOK, b, 0);
    const int capacity = staff_Capacity(b);
    Slot slots[STAFF_SLOTS];
    int32_t wage = b->lohnStufe, workTime = b->wert65;
    int pending = -1;
    int page = 0;
    bool open = true;
    while (open) {
        const int32_t form = scr_OpenForm(pages[page]);
        if (form < 1)
            break;
        const int32_t w1 = scr_FormWindow(form, 1);
        if (d2_Win(w1)) {
            const int32_t saved = d2_CurrentWindow;
            d2_CurrentWindow = w1;
            io_Text(TEXT_HEADER);
            io_Text("%s %i", {io_Id(TEXT_PAGE), page + 1});
            if (d2_Win(saved))
                d2_CurrentWindow = saved;
        }
        const D2Window* win = d2_Win(scr_FormWindow(form, 0));
        const int32_t halfW = win ? win->w / 2 : 200, halfH = win ? win->h / 2 : 150;
        for (Slot& s : slots)
            s.button = s.text = -1;
        int32_t bonus = -1, wageSlider = -1, timeSlider = -1, masterSlot = -1, masterName = -1;
        if (page == 0) {
            bonus = scr_Button(scr_FormWindow(form, 0), 16, 16, TEXT_BONUS);
            addNames(b, scr_FormWindow(form, 0), 2 * halfH - 24 * 3 - 16);
        }
        if (page == 0 && !mercenary) {
            const int32_t w0 = scr_FormWindow(form, 0);
            wageSlider = scr_Slider(w0, 16, 56, 200, wage, STAFF_WAGE_MIN, STAFF_WAGE_MAX);
            if (staff_HasWorkTime(b))
                timeSlider = scr_Slider(w0, 16, 90, 200, workTime, 0, STAFF_TIME_MAX);
            // The building's income as its user's summary gives it.
            int32_t sums[GM_BILANZ];
            eval_GebaeudeEinnahmen(b, b->nutzer, sums);
            char line[128];
            io_FormatText(line, sizeof line, TEXT_INCOME, {int(sums[BILANZ_INCOME])});
            d2_WinAddText(16, 124, line, w0);
            // The master's slot at the top centre.
            if (staff_HasMasterSlot(b)) {
                masterSlot = d2_WinAddShape(halfW - 20, 48, GFX_SLOT, w0);
                masterName = d2_WinAddText(halfW + 30, 56, "", w0);
            }
        }
        for (int i = 0; i < capacity; ++i) {
            int p = 0;
            int32_t x = 0, y = 0;
            staff_SlotPlace(i, halfW, halfH, &p, &x, &y);
            if (p != page + 1)
                continue;
            slots[i].button = d2_WinAddShape(x, y, GFX_SLOT, scr_FormWindow(form, 0));
            slots[i].x = x;
            slots[i].y = y;
        }
        // The fourth page lists the building's carts, each with a jump to where it is.
        ObjektInst* carts[CARTS] = {};
        int cartCount = 0;
        int32_t cartText[CARTS] = {-1, -1, -1}, cartJump[CARTS] = {-1, -1, -1};
        int32_t cartTop = 0;
        if (page == CART_PAGE && !mercenary) {
            const int32_t w0 = scr_FormWindow(form, 0);
            cartTop = staff_CartListTop(capacity, halfH, CART_ROW, CARTS);
            char line[64];
            io_FormatText(line, sizeof line, TEXT_CARTS);
            d2_WinAddText(40, cartTop, line, w0);
            cartCount = gm_GetGebaeudeAnhang(b, carts);
            // Each row: the driver's head, the cart's picture and where it is.
            for (int k = 0; k < cartCount; ++k) {
                const int32_t y = cartTop + 24 + CART_ROW * k;
                d2_WinAddShape(40, y, GM_KOPF_ICON + gm_GetHeadIcon(kDrivers[uint32_t(carts[k]->id) % 4]), w0);
                d2_WinAddShape(80, y, GFX_CART + carts[k]->prot, w0);
                cartText[k] = d2_WinAddText(124, y + 8, "", w0);
            }
        }
        int next = page;
        for (const HudLoopScope leaving(&s_loop); hud_Hooks.frame(&s_loop, kLoopFlags);) {
            if (wageSlider >= 0) {
                // A new wage level goes out at once, one command at a time.
                const int32_t v = scr_Value(wageSlider);
                if (v != wage && (pending < 0 || cm_GetCmdState(pending) != CM_PENDING)) {
                    wage = v;
                    pending = staff_SendWageAndTime(b, wage, workTime);
                }
            }
            if (timeSlider >= 0)
                workTime = scr_Value(timeSlider);
            refill(slots, capacity, b, mercenary);
            for (int i = 0; i < capacity; ++i) {
                if (slots[i].button < 0)
                    continue;
                const Spieler* s = gm_SpielerAt(slots[i].person);
                char name[64] = "";
                if (s)
                    io_FormatText(name, sizeof name, "%1N7", {io_Person(s->index)});
                if (slots[i].text < 0)
                    slots[i].text = d2_WinAddText(slots[i].x + 12, slots[i].y + 12, name, scr_FormWindow(form, 0));
                else
                    d2_SetText(slots[i].text, name);
                if (!scr_Clicked(slots[i].button))
                    continue;
                if (!s) {
                    if (hud_MessageBox(TEXT_FREE, 0, {int(gm_BuildingTax(me, b->prot, -1, 1))}) == 1 &&
                        staff_HireWorker(b, i, mercenary) >= 0 && !mercenary)
                        notify(FT_HIRED, b, i);
                } else if (const int refusal = staff_PromoteRefusal(b, s)) {
                    // Not yet promotable: the page offers firing, else says why.
                    if (hud_MessageBox(6689, 0, {io_Person(s->index)}) == 1)
                        staff_Fire(b, s);
                    else
                        hud_MessageBox(refusal, 0, {4});
                } else if (hud_MessageBox(s->geschlecht ? 6697 : 6696, 0, {io_Person(s->index)}) == 1) {
                    staff_Promote(b, s);
                }
            }
            GebaeudeInst* jumpTo = nullptr;
            for (int k = 0; k < cartCount; ++k) {
                bool travelling = false;
                GebaeudeInst* place = staff_CartPlace(carts[k], &travelling);
                char line[128] = "";
                if (place)
                    io_FormatText(line, sizeof line, travelling ? TEXT_CART_TO : TEXT_CART_AT, {place});
                d2_SetText(cartText[k], line);
                const bool away = place && place != b;
                if (away && cartJump[k] < 0)
                    cartJump[k] = d2_WinAddShape(2 * halfW - 60, cartTop + 24 + CART_ROW * k + 8, GFX_JUMP,
                                                 scr_FormWindow(form, 0));
                else if (!away && cartJump[k] >= 0) {
                    d2_DeleteObject(cartJump[k]);
                    cartJump[k] = -1;
                }
                if (away && scr_Clicked(cartJump[k]))
                    jumpTo = place;
            }
            if (jumpTo) {
                hud_GotoLocation(jumpTo, -1, nullptr);
                open = false;
                break;
            }
            if (masterSlot >= 0) {
                const Spieler* m = staff_SlotMaster(b);
                char name[64];
                if (m)
                    io_FormatText(name, sizeof name, "%1N7", {io_Person(m->index)});
                else
                    io_FormatText(name, sizeof name, TEXT_NOBODY);
                if (masterName >= 0)
                    d2_SetText(masterName, name);
                if (scr_Clicked(masterSlot)) {
                    const GebaeudeProt* p = gm_GebProt(b->prot);
                    if (m) {
                        if (hud_MessageBox(TEXT_FIRE, 0, {io_Person(m->index)}) == 1)
                            staff_Fire(b, m);
                    } else if (!tutorial() && p &&
                               hud_MessageBox(TEXT_FREE, 0, {int(gm_BuildingTax(me, b->prot, 0, -1))}) == 1 &&
                               staff_HireMaster(b) >= 0) {
                        hud_MessageBox(TEXT_SOUGHT, 0, {io_Id(TEXT_PROFESSION + p->meisterCode[0])});
                    }
                }
            }
            if (scr_Clicked(bonus) && !(tutorial() && !mercenary)) {
                uint16_t slotted[STAFF_SLOTS];
                int n = 0;
                for (int i = 0; i < capacity; ++i)
                    if (slots[i].person != GM_NO_SPIELER)
                        slotted[n++] = slots[i].person;
                if (n > 0)
                    if (const int32_t v = askBonus())
                        staff_PayBonus(b, eval_Credits2Geld(v, init_StadtIndex), slotted, n);
            }
            if (in_Key == KEY_NEXT && page < 3) {
                next = page + 1;
                break;
            }
            if (in_Key == KEY_PREV && page > 0) {
                next = page - 1;
                break;
            }
            if (scr_RightClick() || in_Key == 1) {
                open = false;
                break;
            }
        }
        scr_CloseForm(form);
        if (next == page)
            open = false;
        page = next;
    }
    if (!mercenary) {
        // The closing sends the wage level and work time shown.
        staff_SendWageAndTime(b, wage, workTime);
        notify(FT_BOOK, b, 1);
    }
}

}  // namespace

void staff_PersonalBook(GebaeudeInst* building, const char*)
{
    book(building, false);
}

void staff_SoeldnerBook(GebaeudeInst* building, const char*)
{
    book(building, true);
}
