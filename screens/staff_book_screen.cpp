// The staff and mercenary books: the scene's book with its four pages on the book's
// textures, or (no book in the scene) form pages one at a time. Page one the building,
// its settings and the bonus, pages two to four the staff slots; a slot click hires,
// fires or promotes.
#include <cstdio>

#include "base/input.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/io_text.h"
#include "screens/scr_forms.h"
#include "screens/staff_books.h"
#include "screens/trade_hooks.h"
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
    BOOK_PAGES = 4,
};
// A cart's driver, by its id modulo 4.
constexpr const char* kDrivers[4] = {"arbeiter_MANN", "handwerker_MANN", "handwerker2_MANN", "handwerker3_MANN"};
constexpr uint32_t kLoopFlags = 0x677c7;
// Only the addresses matter: they tell the frame hook which loop is running, the book or the bonus
// box inside it.
const char s_loop = 0, s_bonus = 0;

// The person is kept apart from the GUI objects, so he holds his slot while the pages are closed
// and rebuilt. A button of -1 means the slot is not on a built page; a text of -1 means its name
// has yet to be created.
struct Slot {
    uint16_t person = GM_NO_SPIELER;
    int32_t button = -1, text = -1, window = -1;
    int32_t x = 0, y = 0;   // the slot's place on its page
};

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

bool tutorial()
{
    // Without the game mode hook the game counts as not being a tutorial.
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
    // The last test keeps out persons whose dienerArt is 0, who would otherwise match a worker
    // code of 0 in the prototype.
    return p && (s.dienerArt == p->arbeiterCode[0] || s.dienerArt == p->arbeiterCode[1]) && s.dienerArt != 0;
}

// Keeps each listed person in his slot, puts new ones into the first empty slot.
void refill(Slot* slots, int n, const GebaeudeInst* b, bool mercenary)
{
    // Leavers are cleared before newcomers are placed, so a freed slot can be filled in the same
    // call while the others stay where they are: from A, B, C, with B gone and D new, comes A, D,
    // C.
    uint16_t staff[GM_MAX_SPIELER];
    const int count = staff_Workers(b, staff, GM_MAX_SPIELER);
    // Staying needs only a place in the staff list; isListed is asked when a person enters a slot.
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
        // With no empty slot left the person is not shown; a later call tries again.
        for (int i = 0; i < n && !placed; ++i)
            if (slots[i].person == GM_NO_SPIELER) {
                slots[i].person = staff[k];
                placed = true;
            }
    }
}

// Returns the bonus chosen, or 0 when there is too little cash, the form fails to load or the
// player backs out. The caller takes 0 as no payment.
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
    // The top of the slider is a thirty-second of the cash, capped at 150: cash of 320 gives 10,
    // 1600 gives 50, and 4800 or more gives 150. The check for 320 above ensures that the top is
    // never below the slider's minimum of 10.
    const int32_t top = (cash < 4800 ? cash : 4800) / 32;
    const int32_t slider = scr_Slider(w, 16, 60, 200, 10, 10, top);
    const int32_t ok = scr_Button(w, 16, 100, 6688);
    int32_t value = 0;
    for (const HudLoopScope leaving(&s_bonus); hud_Hooks.frame && hud_Hooks.frame(&s_bonus, kLoopFlags);) {
        if (scr_Clicked(ok)) {
            // If the slider could not be added, the minimum of 10 stands in for its value.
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
    // Any of the three may be missing; nameOf then supplies the nobody text, so the three rows
    // keep their places.
    const Spieler* who[3] = {gm_SpielerAt(b->besitzer), gm_SpielerAt(b->nutzer), gm_FindPersonByThing(b)};
    const int texts[3] = {TEXT_OWNER, TEXT_FIRST_OWNER, TEXT_MASTER};
    for (int k = 0; k < 3; ++k) {
        char name[64], line[128];
        nameOf(who[k], name, sizeof name);
        io_FormatText(line, sizeof line, texts[k], {name});
        d2_WinAddText(16, y + 24 * k, line, window);
    }
}

// What one page holds: its form and the objects the frame reads.
struct Page {
    // The defaults mean absent: bookFrame skips objects numbered -1 and runs no cart rows for a
    // count of 0. A page that was never built can therefore be passed to it unharmed.
    int32_t form = 0, window = -1;
    int32_t halfW = 128, halfH = 256;
    int32_t bonus = -1, wageSlider = -1, timeSlider = -1, masterSlot = -1, masterName = -1;
    ObjektInst* carts[CARTS] = {};
    int cartCount = 0;
    int32_t cartText[CARTS] = {-1, -1, -1}, cartJump[CARTS] = {-1, -1, -1};
    int32_t cartTop = 0;
};

// Fills page n of the book into its form: the header, page one's settings and names,
// the staff slots of pages two to four and the cart list of page four.
void buildPage(Page& pg, int n, GebaeudeInst* b, bool mercenary, Slot* slots, int capacity, int32_t wage,
               int32_t workTime)
{
    // The form's window 1 takes the header and window 0 the contents. The page number n counts
    // from 0 and is shown as n + 1.
    const int32_t w1 = scr_FormWindow(pg.form, 1);
    if (d2_Win(w1)) {
        // io_Text writes into the current window, so the header window is made current and the
        // former one restored if it still exists.
        const int32_t saved = d2_CurrentWindow;
        d2_CurrentWindow = w1;
        io_Text(TEXT_HEADER);
        io_Text("%s %i", {io_Id(TEXT_PAGE), n + 1});
        if (d2_Win(saved))
            d2_CurrentWindow = saved;
    }
    pg.window = scr_FormWindow(pg.form, 0);
    const D2Window* win = d2_Win(pg.window);
    // The places below are derived from half the window's size, so they follow the form that was
    // loaded; without a window the sizes 256 by 512 are assumed.
    pg.halfW = win ? win->w / 2 : 128;
    pg.halfH = win ? win->h / 2 : 256;
    const int32_t w0 = pg.window;
    if (n == 0) {
        // The master's slot at the top centre, the bonus, the settings and the names below.
        pg.bonus = scr_Button(w0, 16, 16, TEXT_BONUS);
        // Without a master's slot both numbers stay -1, and bookFrame passes over the hiring and
        // firing of a master.
        if (!mercenary && staff_HasMasterSlot(b)) {
            pg.masterSlot = d2_WinAddShape(pg.halfW - 42, 48, GFX_SLOT, w0);
            pg.masterName = d2_WinAddText(16, 164, "", w0);
        }
        // Leaves room for three rows of 24 and a margin of 56 at the bottom: in a window 512 high
        // the names start at 384, 408 and 432.
        addNames(b, w0, 2 * pg.halfH - 24 * 3 - 56);
    }
    if (n == 0 && !mercenary) {
        // The sliders start from the values handed in, not from the building, so a change not yet
        // carried out survives turning the page.
        pg.wageSlider = scr_Slider(w0, 16, 196, 200, wage, STAFF_WAGE_MIN, STAFF_WAGE_MAX);
        if (staff_HasWorkTime(b))
            pg.timeSlider = scr_Slider(w0, 16, 230, 200, workTime, 0, STAFF_TIME_MAX);
        // The building's income as its user's summary gives it.
        int32_t sums[GM_BILANZ];
        // The sums are taken for the building's user, who need not be its owner.
        eval_GebaeudeEinnahmen(b, b->nutzer, sums);
        char line[128];
        io_FormatText(line, sizeof line, TEXT_INCOME, {int(sums[BILANZ_INCOME])});
        d2_WinAddText(16, 264, line, w0);
    }
    for (int i = 0; i < capacity; ++i) {
        int p = 0;
        int32_t x = 0, y = 0;
        // staff_SlotPlace gives the page counted from 1, hence the comparison with n + 1. Slots of
        // other pages are left untouched, which lets several pages be built one after the other
        // into the same array.
        staff_SlotPlace(i, pg.halfW, pg.halfH, &p, &x, &y);
        if (p != n + 1)
            continue;
        slots[i].button = d2_WinAddShape(x, y, GFX_SLOT, w0);
        // The name is created by bookFrame in the first frame; resetting it here drops the number
        // of a text on an earlier form.
        slots[i].text = -1;
        slots[i].window = w0;
        slots[i].x = x;
        slots[i].y = y;
    }
    // The fourth page lists the building's carts, each with a jump to where it is.
    if (n == CART_PAGE && !mercenary) {
        // The list's top depends on the number of slots, so the carts fit in with the staff slots
        // on the same page.
        pg.cartTop = staff_CartListTop(capacity, pg.halfH, CART_ROW, CARTS);
        char line[64];
        io_FormatText(line, sizeof line, TEXT_CARTS);
        d2_WinAddText(40, pg.cartTop, line, w0);
        pg.cartCount = gm_GetGebaeudeAnhang(b, pg.carts);
        // Each row: the driver's head, the cart's picture and where it is.
        for (int k = 0; k < pg.cartCount; ++k) {
            // The heading takes the first 24 units, then each cart gets 40: the third row starts
            // at the top plus 104.
            const int32_t y = pg.cartTop + 24 + CART_ROW * k;
            // The cast to unsigned keeps the remainder between 0 and 3 for any id. The same cart
            // thus gets the same head at each opening; an id of 6 gives entry 2, handwerker2_MANN.
            d2_WinAddShape(16, y, GM_KOPF_ICON + gm_GetHeadIcon(kDrivers[uint32_t(pg.carts[k]->id) % 4]), w0);
            d2_WinAddShape(52, y, GFX_CART + pg.carts[k]->prot, w0);
            // Left empty here, since a cart can move while the book is open; bookFrame writes the
            // place in each frame.
            pg.cartText[k] = d2_WinAddText(92, y + 8, "", w0);
        }
    }
}

// How one frame of the book ended.
enum class Step { Stay, Next, Prev, Close };

// What outlasts a single page: the occupants of the slots, the settings as last read and the wage
// command still under way, with pending at -1 while none has been sent.
struct BookState {
    GebaeudeInst* b;
    bool mercenary;
    Slot slots[STAFF_SLOTS];
    int capacity;
    int32_t wage, workTime;
    int pending = -1;
};

// One frame over the shown pages: the slots, the carts, the master, the bonus and
// the settings; what the input asks of the book.
Step bookFrame(BookState& st, Page* pages, int count)
{
    GebaeudeInst* b = st.b;
    const Spieler* me = self();
    // The page with the settings is found by its controls, because the caller may pass all pages
    // at once or just the one being shown. On pages two to four alone it stays null and the
    // settings keep their values.
    Page* first = nullptr;
    for (int n = 0; n < count; ++n)
        if (pages[n].form > 0 && (pages[n].wageSlider >= 0 || pages[n].bonus >= 0))
            first = &pages[n];
    if (first && first->wageSlider >= 0) {
        // A new wage level goes out at once, one command at a time.
        const int32_t v = scr_Value(first->wageSlider);
        // While a command is pending, st.wage keeps its old value, so the difference is seen again
        // in a later frame. A slider dragged from 3 through 4 to 5 in that time then sends 5 once.
        if (v != st.wage && (st.pending < 0 || cm_GetCmdState(st.pending) != CM_PENDING)) {
            st.wage = v;
            st.pending = staff_SendWageAndTime(b, st.wage, st.workTime);
        }
    }
    // The work time is only noted here; it goes out with the next wage command or when the book
    // closes.
    if (first && first->timeSlider >= 0)
        st.workTime = scr_Value(first->timeSlider);
    // Runs before the slots are drawn, so changes in the staff since the last frame show in this
    // one and a click acts on the current occupant.
    refill(st.slots, st.capacity, b, st.mercenary);
    for (int i = 0; i < st.capacity; ++i) {
        Slot& sl = st.slots[i];
        // Not on a page that is built; the occupant is still kept up by refill.
        if (sl.button < 0)
            continue;
        const Spieler* s = gm_SpielerAt(sl.person);
        char name[64] = "";
        if (s)
            io_FormatText(name, sizeof name, "%1N7", {io_Person(s->index)});
        // The text object is created once and afterwards only rewritten, as this code runs in
        // every frame. An empty slot gets an empty name.
        if (sl.text < 0)
            sl.text = d2_WinAddText(sl.x + 12, sl.y + 12, name, sl.window);
        else
            d2_SetText(sl.text, name);
        if (!scr_Clicked(sl.button))
            continue;
        // A click on an empty slot asks for confirmation first; the chained conditions hire only
        // on answer 1 and report the hiring only if it succeeded and this is not the mercenary
        // book.
        if (!s) {
            if (hud_MessageBox(TEXT_FREE, 0, {int(gm_BuildingTax(me, b->prot, -1, 1))}) == 1 &&
                staff_HireWorker(b, i, st.mercenary) >= 0 && !st.mercenary)
                notify(FT_HIRED, b, i);
        } else if (const int refusal = staff_PromoteRefusal(b, s)) {
            // Not yet promotable: the page offers firing, else says why.
            if (hud_MessageBox(6689, 0, {io_Person(s->index)}) == 1)
                staff_Fire(b, s);
            else
                hud_MessageBox(refusal, 0, {4});
        } else if (hud_MessageBox(s->geschlecht ? 6697 : 6696, 0, {io_Person(s->index)}) == 1) {
            // Reached only when staff_PromoteRefusal gave 0 and the player agreed; the question's
            // text depends on the person's geschlecht.
            staff_Promote(b, s);
        }
    }
    for (int n = 0; n < count; ++n) {
        Page& pg = pages[n];
        // The target is only remembered inside the cart loop, so the rows are brought up to date
        // before the jump closes the book.
        GebaeudeInst* jumpTo = nullptr;
        for (int k = 0; k < pg.cartCount; ++k) {
            bool travelling = false;
            GebaeudeInst* place = staff_CartPlace(pg.carts[k], &travelling);
            char line[128] = "";
            if (place)
                io_FormatText(line, sizeof line, travelling ? TEXT_CART_TO : TEXT_CART_AT, {place});
            d2_SetText(pg.cartText[k], line);
            // A cart standing at this building, or one without a known place, gets no jump button.
            const bool away = place && place != b;
            if (away && pg.cartJump[k] < 0)
                pg.cartJump[k] = d2_WinAddShape(2 * pg.halfW - 36, pg.cartTop + 24 + CART_ROW * k + 8, GFX_JUMP, pg.window);
            else if (!away && pg.cartJump[k] >= 0) {
                // The number must be reset with the deletion: a value of -1 lets the button be
                // created again when the cart next leaves, and keeps the click test from using a
                // deleted object.
                d2_DeleteObject(pg.cartJump[k]);
                pg.cartJump[k] = -1;
            }
            if (away && scr_Clicked(pg.cartJump[k]))
                jumpTo = place;
        }
        if (jumpTo) {
            // After the jump the book ends by the normal way out, so the settings are still sent.
            hud_GotoLocation(jumpTo, -1, nullptr);
            return Step::Close;
        }
        if (pg.masterSlot >= 0) {
            // Looked up anew in each frame, so a master hired or fired shows without rebuilding
            // the page.
            const Spieler* m = staff_SlotMaster(b);
            char name[64];
            if (m)
                io_FormatText(name, sizeof name, "%1N7", {io_Person(m->index)});
            else
                io_FormatText(name, sizeof name, TEXT_NOBODY);
            if (pg.masterName >= 0)
                d2_SetText(pg.masterName, name);
            // A click on an occupied slot offers to fire the master, on an empty one to hire.
            // Hiring is blocked in the tutorial. The closing message names the profession by
            // adding the master code to the first profession text: code 5 gives text 309.
            if (scr_Clicked(pg.masterSlot)) {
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
        // In the tutorial the bonus is blocked in the staff book but not in the mercenary book.
        // Pages without the button hold -1, which scr_Clicked never matches.
        if (scr_Clicked(pg.bonus) && !(tutorial() && !st.mercenary)) {
            uint16_t slotted[STAFF_SLOTS];
            int k = 0;
            // Packs the occupied slots of the whole book together without gaps, including those on
            // pages not shown: slots A, empty, C give two persons, A and C.
            for (int i = 0; i < st.capacity; ++i)
                if (st.slots[i].person != GM_NO_SPIELER)
                    slotted[k++] = st.slots[i].person;
            // With nobody in the slots the question is not asked. The slider's value is converted
            // to money for the current city before it is paid.
            if (k > 0)
                if (const int32_t v = askBonus())
                    staff_PayBonus(b, eval_Credits2Geld(v, init_StadtIndex), slotted, k);
        }
    }
    // The page keys are looked at before the closing input, and both only after the clicks of this
    // frame have been handled.
    if (in_Key == KEY_NEXT)
        return Step::Next;
    if (in_Key == KEY_PREV)
        return Step::Prev;
    if (scr_RightClick() || in_Key == 1)
        return Step::Close;
    return Step::Stay;
}

void book(GebaeudeInst* b, bool mercenary, const char* object)
{
    const Spieler* me = self();
    // Nothing has been reported or opened at this point, so returning here needs no closing step.
    if (!b || !me || !hud_Hooks.frame)
        return;
    // The building's category picks the first page's form: 4, 16 and 19 have their own one in the
    // staff book. The other three pages are shared by both books.
    const int cat = gm_GebKategorie(b->prot);
    const char* first = mercenary                             ? "Buch\\Soeldnerbuch_1"
                        : cat == 4 || cat == 16 || cat == 19 ? "Buch\\Personalbuch_1_Diebeszelme"
                                                              : "Buch\\Personalbuch_1";
    const char* names[BOOK_PAGES] = {first, "Buch\\Personalbuch_2", "Buch\\Personalbuch_3", "Buch\\Personalbuch_4"};
    if (!mercenary)
        notify(FT_BOOK, b, 0);
    // The slots start empty and are filled by refill in the first frame. The wage level and work
    // time start from the building's own values.
    BookState st{b, mercenary, {}, staff_Capacity(b), b->lohnStufe, b->wert65};
    Page pages[BOOK_PAGES];
    // The scene's book when the place has one: every page at once on its textures.
    void* scene = object && trade_TownHooks.openBook ? trade_TownHooks.openBook(object, "Buch", BOOK_PAGES, names)
                                                     : nullptr;
    if (scene) {
        for (int n = 0; n < BOOK_PAGES; ++n) {
            // A page whose form is missing keeps its default values and is skipped by bookFrame.
            pages[n].form = trade_TownHooks.bookForm ? trade_TownHooks.bookForm(scene, n) : 0;
            if (pages[n].form > 0) {
                buildPage(pages[n], n, b, mercenary, st.slots, st.capacity, st.wage, st.workTime);
                // Drawn once whole; the book then redraws its visible pages by turns.
                d2_DrawFormBackground(pages[n].form);
            }
        }
        for (const HudLoopScope leaving(&s_loop); hud_Hooks.frame(&s_loop, kLoopFlags);) {
            if (trade_TownHooks.bookPages)
                trade_TownHooks.bookPages(scene);
            if (trade_TownHooks.bookKey)
                trade_TownHooks.bookKey(scene);
            const Step step = bookFrame(st, pages, BOOK_PAGES);
            if (step == Step::Close)
                break;
            // Turning is left to the scene's book, as its pages are all built; the forms and their
            // objects stay in place.
            if (step != Step::Stay && trade_TownHooks.turnBook)
                trade_TownHooks.turnBook(scene, step == Step::Next ? 2 : -2);
        }
        if (trade_TownHooks.closeBook)
            trade_TownHooks.closeBook(scene);
    } else {
        // No book in the scene: the pages as forms, one at a time.
        int page = 0;
        for (bool open = true; open;) {
            // Starts from a blank page, so no object numbers of a form closed earlier are read.
            pages[page] = Page{};
            pages[page].form = scr_OpenForm(names[page]);
            if (pages[page].form < 1)
                break;
            // The buttons went with the previous form, so their numbers are dropped for all slots;
            // buildPage then sets those of the new page. The persons stay in their slots.
            for (Slot& sl : st.slots)
                sl.button = sl.text = -1;
            buildPage(pages[page], page, b, mercenary, st.slots, st.capacity, st.wage, st.workTime);
            // A next equal to page after the loop means closing. Turning past either end does not
            // leave the loop: on page index 3, Next matches no case and the frames go on.
            int next = page;
            for (const HudLoopScope leaving(&s_loop); hud_Hooks.frame(&s_loop, kLoopFlags);) {
                const Step step = bookFrame(st, &pages[page], 1);
                if (step == Step::Stay)
                    continue;
                if (step == Step::Next && page < BOOK_PAGES - 1)
                    next = page + 1;
                else if (step == Step::Prev && page > 0)
                    next = page - 1;
                else if (step != Step::Close)
                    continue;
                break;
            }
            scr_CloseForm(pages[page].form);
            pages[page] = Page{};
            if (next == page)
                open = false;
            page = next;
        }
    }
    // Both ways of showing the book arrive here, also when a page's form failed to load, so the
    // opening report with 0 is matched by one with 1. The mercenary book has no settings and sends
    // neither.
    if (!mercenary) {
        // The closing sends the wage level and work time shown.
        staff_SendWageAndTime(b, st.wage, st.workTime);
        notify(FT_BOOK, b, 1);
    }
}

}  // namespace

void staff_PersonalBook(GebaeudeInst* building, const char* object)
{
    // Without an object name the book is shown as separate form pages.
    book(building, false, object);
}

void staff_SoeldnerBook(GebaeudeInst* building, const char* object)
{
    book(building, true, object);
}
