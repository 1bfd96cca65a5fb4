// The town hall: the hall's sale list, agenda and office information, the office room's
// law books, office applications and citizenship, and the treasury room.
#include <cstddef>
#include <cstdio>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_keys.h"
#include "hud/io_text.h"
#include "town/lc_civic.h"
#include "town/lc_civic_form.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/sv_camera.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_widgets_menus.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Runs the town hall's three rooms, each with a contact loop that registers the contacts the
// player may use and opens a form or a hook's screen on a click. The forms run their own frame
// loops inside that frame, so the room's loop waits until they return. World changes are not
// written directly: citizenship goes out as a group of requests and an office application through
// a hook that yields a command slot. Lists on screen are redrawn only when a remembered count or
// flag word differs from the current one.
constexpr int kTreasuryProt = 277, kCitizenFlag = 0x4000, kSaleType = 27, kTitleType = 105;
// kOfficeName is a base: the name of office type t is text 595 + t.
constexpr int kTextSaleLine = 6133, kTextSaleTitle = 6134, kTextOffer = 6654, kTextBought = 6655,
              kTextOfficeTitle = 6657, kTextOfficeLine = 6660, kTextApplyTitle = 6663, kTextApplicants = 6667,
              kTextNoApplicants = 6668, kTextBalance = 6671, kOfficeName = 595;
constexpr int kTextNoCitizen = 6658, kTextApplied = 6659, kTextNoneOpen = 6661, kTextNoneForYou = 6662;
constexpr int kTutorialCitizen = 46, kTutorialApply = 47;
// The loops are told apart by the addresses of these bytes, so each needs a variable of its own;
// the values are not read.
const char s_saleLoop = 0, s_cashLoop = 0, s_citizenLoop = 0, s_listLoop = 0, s_applyLoop = 0, s_hallLoop = 0,
           s_officeLoop = 0, s_treasuryLoop = 0;

// Here a is the phase, 0 during an action and 1 once it is finished, and b the value; the object
// is null throughout.
void notify(int event, int32_t a, int32_t b)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, nullptr, a, b);
}
bool allowed(int contact)
{
    return lc_ContactAllowed(contact);
}

}  // namespace

// Fills out in building table order and returns the number of lines, never above capacity. A line
// needs both sides to agree: a building flagged for sale and a sale event naming it. Mismatches
// are logged and skipped.
int lc_SaleLines(LcSaleLine* out, int capacity)
{
    // A sale event whose building is gone is left out.
    HeSearch all{};
    const int32_t saleKey[2] = {HE_KEY_TYPE, kSaleType};
    // This pass only logs; it adds no line, because the list below is built from the buildings and
    // not from the events.
    for (HeEvent* e = he_FindFirstIn(&all, 1, saleKey); e; e = he_FindNextIn(&all)) {
        const GebaeudeInst* g = gm_GetGebaeude(he_DataWord(e, 0));
        if (!g || !g->prot) {
            char text[96];
            std::snprintf(text, sizeof text, "lc_RathausGebInfo: sale event of a missing building %d: skipped",
                          int(he_DataWord(e, 0)));
            err_LogText(text);
        }
    }
    int n = 0;
    // Without a building table the result is 0; once out is full, further buildings are left out.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && n < capacity; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || !(g->flagWort & 0x2))
            continue;
        const HeEvent* sale = nullptr;
        // A fresh search state per building makes every search start at the first sale event
        // again.
        HeSearch search{};
        const int32_t key[2] = {HE_KEY_TYPE, kSaleType};
        for (HeEvent* e = he_FindFirstIn(&search, 1, key); e; e = he_FindNextIn(&search))
            if (he_DataWord(e, 0) == g->id) {
                sale = e;
                break;
            }
        if (!sale) {
            char text[96];
            std::snprintf(text, sizeof text, "lc_RathausGebInfo: building %d for sale without a sale event: skipped",
                          int(g->id));
            err_LogText(text);
            continue;
        }
        // The flag word is stored as it is now, so that lc_RathausGebInfo can later tell that the
        // building has changed.
        out[n++] = LcSaleLine{g, sale, g->flagWort};
    }
    return n;
}

// Returns -1 without sending anything if the player or treasury is missing or the money is short.
// Otherwise it returns the slot of the last title request sent, not that of the payment.
int lc_SendBuergerrecht(const Spieler* p, GebaeudeInst* hall, int hours, int minutes)
{
    ObjektInst* treasury = lc_StoreOf(hall, kTreasuryProt);
    if (!p || !treasury || eval_GetGeld(p) < LC_BUERGERRECHT_PREIS)
        return -1;
    // The titles share one due time, the present plus the given delay; Jetzt itself is left alone
    // because a copy is advanced.
    GameTime due = Jetzt;
    gm_AddTime(&due, hours, minutes, 0);
    // One group: the checked payment first, so a player whose money is gone by the
    // execution gets no title and keeps his right to buy.
    cm_RequestGroupBegin("Buergerrecht");
    cm_RequestPayChecked(treasury->id, p->id, 0, LC_BUERGERRECHT_PREIS);
    // Sets no bits and clears kCitizenFlag, which also takes the citizenship contact out of the
    // office room.
    int slot = cm_RequestSetFlags(p->id, int(offsetof(Spieler, stateFlags)), 4, 0, kCitizenFlag);
    // Each request has its own receiver in personId, while the data bytes from offset 4 name the
    // buyer in all of them.
    auto title = [&](int32_t person) {
        HeRequest r{};
        r.type = kTitleType;
        r.personId = person;
        r.value = -1;
        r.flags = 9;
        r.dueTime = due;
        r.data[0] = 2;
        lc_PutI32(r.data + 4, p->id);
        slot = lc_SendRequest(r);
    };
    // The buyer's own title goes first; the loop then sends one to the other persons of art 6 or 7
    // and skips the buyer, who would otherwise get two.
    title(p->id);
    int told = 0;
    for (int i = 0; i < GM_MAX_SPIELER && told < AnzahlMenschen; ++i) {
        const Spieler& h = SpielerTab[i];
        if (h.index == GM_NO_SPIELER || &h == p || (h.art != 6 && h.art != 7))
            continue;
        title(h.id);
        ++told;
    }
    cm_RequestGroupEnd("Buergerrecht");
    return slot;
}

// Writes indexes into SpielerTab, not person ids. Type 0 finds nobody, since an appliedOffice of 0
// means no application and would match everyone without one.
int lc_Applicants(int type, uint16_t out[LC_MAX_APPLICANTS])
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < LC_MAX_APPLICANTS; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && type != 0 && SpielerTab[i].appliedOffice == type)
            out[n++] = uint16_t(i);
    return n;
}

// Three applicants still leave room for a fourth, four do not. A person with an application
// running, for whatever office, is refused.
bool lc_CanApply(int applicants, const Spieler* person)
{
    return person && applicants <= 3 && person->appliedOffice == 0;
}

void lc_RathausGebInfo()
{
    Spieler* me = lc_Me();
    LcForm f("locations\\Rathaus\\Rathaus_Geb_Info");
    if (!me || !f.ok())
        return;
    LcSaleLine lines[64];
    int32_t buttons[64];
    // No lines yet: -1 keeps the loops over lines and buttons idle, and changed forces the first
    // drawing.
    int n = -1;
    bool changed = true;
    while (lc_FormFrame(&s_saleLoop)) {
        // A listed building that is gone or whose flag word has moved, as when its sale bit is
        // cleared, causes the whole list to be rebuilt.
        for (int i = 0; i < n && !changed; ++i)
            changed = !lines[i].building->prot || lines[i].building->flagWort != lines[i].flagWord;
        if (changed) {
            changed = false;
            if (f.window(0)) {
                d2_ClearWindow(d2_CurrentWindow, 1);
                io_Text(kTextSaleTitle);
                n = lc_SaleLines(lines, 64);
                for (int i = 0; i < n; ++i) {
                    const GebaeudeInst* g = lines[i].building;
                    // Objects are numbered upwards, so the line's link will get the next number.
                    // It has to be read right before the text is written; another object created
                    // in between would shift it.
                    buttons[i] = d2_HighestObject + 1;
                    // Building names start at text 1063, so prot 5 shows text 1068. Data word 1 of
                    // the sale event is the price, the same value the click below checks.
                    io_Text(kTextSaleLine, {1063 + int(g->prot), io_Person(g->besitzer), g,
                                            int(he_DataWord(lines[i].sale, 1))});
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            if (!lc_Clicked(buttons[i]))
                continue;
            GebaeudeInst* g = lines[i].building;
            // A click on one's own building does nothing. For others the price must pass the money
            // check before the view moves to the building.
            if (g->besitzer != me->index && hud_CheckCityMoney(me, he_DataWord(lines[i].sale, 1), eval_CurrentMarket()))
                hud_GotoLocation(g, -1, "");
        }
    }
    sv_RestoreCamera();
}

// The balance is written once, on opening, and does not follow later payments; the empty loop
// merely keeps the form up until it ends.
void lc_ShowStadtkasse(GebaeudeInst* building)
{
    LcForm f("locations\\zunfthaus\\zelmenkasse");
    if (!f.ok())
        return;
    if (f.window(0))
        io_Text(kTextBalance, {int(gm_GetGeld(gm_FirstChild(lc_StoreOf(building, kTreasuryProt))))});
    while (lc_FormFrame(&s_cashLoop)) {
    }
    sv_RestoreCamera();
}

void lc_Buergerrecht(GebaeudeInst* building)
{
    Spieler* me = lc_Me();
    if (!me)
        return;
    // Checked before the form opens, so a player who is too poor gets the message instead of an
    // offer he can't accept.
    if (eval_GetGeld(me) < LC_BUERGERRECHT_PREIS) {
        hud_MessageBox(LC_TEXT_NO_MONEY_CITIZEN, 0);
        sv_RestoreCamera();
        return;
    }
    bool bought = false;
    {
        // The inner block ends the form's life before the camera is restored and the closing event
        // is sent.
        LcForm f("Locations\\Rathaus\\Buergerrecht");
        if (!f.ok())
            return;
        if (f.window(0))
            io_Text(kTextOffer, {io_Person(me->index), int(LC_BUERGERRECHT_PREIS), lc_CurrencyName()});
        // The scope object lives as long as the loop, so the loop's entry is also given up when
        // the break below leaves it.
        for (const HudLoopScope leaving(&s_citizenLoop); lc_FormFrame(&s_citizenLoop);) {
            if (!d2_ClickedObject)
                continue;
            // Any clicked object ends the offer, but only graphic 2 buys. The money is compared
            // again because it may have been spent while the form was open.
            if (lc_ClickedGraphic() == 2 && eval_GetGeld(me) >= LC_BUERGERRECHT_PREIS) {
                const bool tutorial = ft_HudHooks.filterAction != nullptr;
                // With an action filter set the title is due after 5 minutes, otherwise after 1 +
                // rnd_Int(3) full hours.
                const int hours = tutorial ? 0 : 1 + rnd_Int(3), minutes = tutorial ? 5 : 0;
                if (lc_SendBuergerrecht(me, building, hours, minutes) >= 0) {
                    bought = true;
                    notify(kTutorialCitizen, 0, 0);
                    hud_MessageBox(kTextBought, 0);
                }
            }
            break;
        }
    }
    sv_RestoreCamera();
    if (bought)
        notify(kTutorialCitizen, 1, 0);
}

// Returns 1 only if the application was carried out; a null person, a form that fails to load and
// a closed form all give 0. lc_AmtsbewerbungListe relies on the 1 to close its list.
int lc_AmtBewerben(Spieler* person, int type)
{
    if (!person)
        return 0;
    LcForm f("locations\\rathaus\\amtsbewerbung2");
    if (!f.ok())
        return 0;
    // lc_Clicked rejects negative numbers, so without the button window no click can match.
    int32_t buttons[3] = {-1, -1, -1};
    if (f.window(0)) {
        io_Text(kTextApplyTitle, {io_Id(kOfficeName + type)});
        sv_AddButtonRowLarge(d2_CurrentWindow, 300, buttons, 3, "Bewerben", "Amtsinhaber", "Informationen");
    }
    int shown = -1;
    bool made = false;
    for (const HudLoopScope leaving(&s_applyLoop); lc_FormFrame(&s_applyLoop);) {
        int32_t holder = -1;
        // The holder is not used here; the call serves as a test that the office type can still be
        // looked up, and the form closes when it can't.
        if (!pol_CivicHooks.amtHolder || !pol_CivicHooks.amtHolder(type, &holder))
            break;
        uint16_t who[LC_MAX_APPLICANTS];
        const int n = lc_Applicants(type, who);
        // As shown starts at -1, the first frame draws even with no applicants and then shows the
        // text for none.
        if (n != shown && f.window(1)) {
            shown = n;
            d2_ClearWindow(d2_CurrentWindow, 1);
            io_Text(n ? kTextApplicants : kTextNoApplicants);
            // Two columns of 130 by 130 cells below the heading: applicant 3 stands at x 130, y 40
            // + 130 = 170.
            for (int i = 0; i < n; ++i)
                if (ft_HudHooks.drawPersonRowSmall)
                    ft_HudHooks.drawPersonRowSmall(d2_CurrentWindow, (i % 2) * 130, 40 + (i / 2) * 130, who[i]);
        }
        // Set anew each frame from the current count, so the button goes dead while the form is
        // open if a fourth applicant comes in. The click tests the same rule again.
        d2_EnableObject(buttons[0], lc_CanApply(n, person) ? 1 : 0);
        if (lc_Clicked(buttons[0]) && lc_CanApply(n, person) && pol_CivicHooks.bewerben) {
            const int slot = pol_CivicHooks.bewerben(person, type);
            // The outcome is known only after the command has run, hence the wait before its state
            // is read. State 1 counts as success; after anything else the form stays open for
            // another try.
            lc_WaitCommand(slot);
            made = slot >= 0 && cm_GetCmdState(slot) == 1;
            notify(kTutorialApply, 0, type);
            if (made)
                break;
        } else if (lc_Clicked(buttons[1]) && pol_CivicHooks.chooseOfficeHolder && pol_CivicHooks.amtTypGruppe) {
            pol_CivicHooks.chooseOfficeHolder(pol_CivicHooks.amtTypGruppe(type));
        } else if (lc_Clicked(buttons[2]) && pol_CivicHooks.showAmtInfo) {
            pol_CivicHooks.showAmtInfo(type);
        }
    }
    if (made)
        notify(kTutorialApply, 1, type);
    return made ? 1 : 0;
}

// Three cases are settled before a list appears: a stand of 1 or less is turned away, a running
// application leads straight to that office's form, and with no office to choose a message says
// so.
void lc_AmtsbewerbungListe()
{
    Spieler* me = lc_Me();
    if (!me)
        return;
    if (me->stand <= 1) {
        hud_MessageBox(kTextNoCitizen, 0);
        return;
    }
    if (me->appliedOffice != 0) {
        lc_AmtBewerben(me, me->appliedOffice);
        sv_RestoreCamera();
        return;
    }
    uint8_t types[6];
    int full = 0;
    // A missing hook counts as no offices. A positive result therefore proves the hook exists,
    // which lets the list loop call it without testing again.
    const int any = pol_CivicHooks.bewerbbar ? pol_CivicHooks.bewerbbar(me, 0, 6, types, &full) : 0;
    if (any <= 0) {
        hud_MessageBox(full ? kTextNoneOpen : kTextNoneForYou, 0);
        return;
    }
    {
        LcForm f("locations\\rathaus\\amtsbewerbung");
        if (!f.ok())
            return;
        int shown = -1, n = 0;
        int32_t lines[6];
        for (const HudLoopScope leaving(&s_listLoop); lc_FormFrame(&s_listLoop);) {
            n = pol_CivicHooks.bewerbbar(me, 1, 6, types, nullptr);
            if (n != shown && f.window(0)) {
                shown = n;
                d2_ClearWindow(d2_CurrentWindow, 1);
                io_Text(kTextOfficeTitle);
                for (int i = 0; i < n; ++i) {
                    lines[i] = d2_HighestObject + 1;
                    io_Text(kTextOfficeLine, {io_Id(kOfficeName + types[i])});
                }
            }
            bool done = false;
            // The link numbers are valid only up to the count last drawn. If the window could not
            // be drawn, shown is still -1 and the unset entries of lines are not read.
            for (int i = 0; i < n && i < shown; ++i)
                if (lc_Clicked(lines[i]) && lc_AmtBewerben(me, types[i]) == 1) {
                    hud_MessageBox(kTextApplied, 0);
                    done = true;
                }
            if (done)
                break;
        }
    }
    sv_RestoreCamera();
}

// ---- Contact loops ----

void lc_ContactRathausSaal()
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_hallLoop, LC_CONTACT_FLAGS)) {
        // A contact the player has no right to is not registered and stays null, and the null is
        // handed to lc_TakeClick like a real one.
        D3SceneObject* sale = allowed(512) ? lc_Contact("contact_GEB_KAUFEN", 16) : nullptr;
        D3SceneObject* agenda = allowed(1024) ? lc_Contact("contact_TAGESORDNUNG", 22) : nullptr;
        D3SceneObject* info = allowed(2048) ? lc_Contact("contact_AMT_INFO", 22) : nullptr;
        if (lc_TakeClick(sale))
            lc_RathausGebInfo();
        else if (lc_TakeClick(agenda) && pol_CivicHooks.showTagesordnung)
            pol_CivicHooks.showTagesordnung();
        else if (lc_TakeClick(info) && pol_CivicHooks.showAmtsinformationen)
            pol_CivicHooks.showAmtsinformationen();
    }
}

// Besides the right, citizenship needs the flag and a stand of exactly 1, the stand that
// lc_AmtsbewerbungListe still turns away. The player is fetched each frame, so the contact goes
// once the flag is cleared.
void lc_ContactRathausAmtsstube(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_officeLoop, LC_CONTACT_FLAGS)) {
        const Spieler* me = lc_Me();
        const bool books = allowed(4096);
        D3SceneObject* taxes = books ? lc_Contact("ob_GESETZBUCH_STEUERN", 12) : nullptr;
        D3SceneObject* law = books ? lc_Contact("ob_GESETZBUCH_STRAFRECHT", 12) : nullptr;
        D3SceneObject* constitution = books ? lc_Contact("ob_GESETZBUCH_VERFASSUNG", 12) : nullptr;
        D3SceneObject* apply = allowed(0x8000) ? lc_Contact("contact_BEWERBEN", 22) : nullptr;
        D3SceneObject* citizen = me && (me->stateFlags & kCitizenFlag) && me->stand == 1 && allowed(8192)
                                     ? lc_Contact("contact_BUERGERRECHT", 22)
                                     : nullptr;
        // The law book numbers do not follow the order of the contacts: taxes 274, criminal law
        // 273, constitution 275.
        if (lc_TakeClick(taxes) && pol_CivicHooks.showGesetzbuch)
            pol_CivicHooks.showGesetzbuch(274);
        else if (lc_TakeClick(law) && pol_CivicHooks.showGesetzbuch)
            pol_CivicHooks.showGesetzbuch(273);
        else if (lc_TakeClick(constitution) && pol_CivicHooks.showGesetzbuch)
            pol_CivicHooks.showGesetzbuch(275);
        else if (lc_TakeClick(apply))
            lc_AmtsbewerbungListe();
        else if (lc_TakeClick(citizen))
            lc_Buergerrecht(b);
    }
}

// The cash box is offered only to a player holding an office, tested each frame, so losing the
// office removes the contact while he is in the room.
void lc_ContactStadtkasse(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_treasuryLoop, LC_CONTACT_FLAGS)) {
        const Spieler* me = lc_Me();
        D3SceneObject* cash = me && me->officeType != 0 ? lc_Contact("ob_STADTKASSE", 22) : nullptr;
        if (lc_TakeClick(cash))
            lc_ShowStadtkasse(b);
    }
}
