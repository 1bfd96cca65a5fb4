// The craft hall: the three levels of guild politics and the guild treasury.
#include <cstring>

#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/io_text.h"
#include "town/lc_civic.h"
#include "town/lc_civic_form.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/map_townmap.h"
#include "town/sv_camera.h"
#include "town/sv_widgets_menus.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Runs the guild hall's dialogs: three levels of political action and the treasury with its
// donation field. The contact loops at the end offer clickable contacts, and a click opens the
// matching level or the treasury. A level first passes through levelOpen, then shows its form or
// lets a chooser call back into a further form. A confirmed political choice leaves through exec
// as a three-number record to a hook in pol_CivicHooks, so the rules are applied elsewhere. The
// level 2 and level 3 forms also end the loops around them by asking for an unwind of several
// levels.
constexpr int kGuildStore = 322;
constexpr int kTextLevel1 = 5699, kTextMatter = 5705, kTextLevel2Title = 5727, kTextLevel2Question = 5728;
constexpr int kTextBalance = 6682, kTextDonate = 6683, kTextLocked = 5700, kTextCaption = 5729;
// Indexed by level, with slot 0 a filler; levelOpen passes the entry to the action-point message,
// so level 2 reports 5.
const int kApNeeded[4] = {0, 3, 5, 8};
const int kMatterX[7] = {24, 152, 280, 408, 88, 216, 344}, kMatterY[7] = {10, 10, 10, 10, 114, 114, 114};
// The code here uses the addresses, not the values: a form's loop hands the same address to its
// HudLoopScope and to lc_FormFrame, so two loops must not share one.
const char s_level1Loop = 0, s_level2Loop = 0, s_level3Loop = 0, s_cashLoop = 0, s_c1 = 0, s_c2 = 0, s_c3 = 0;
GebaeudeInst* s_level2Hall = nullptr;

int query(int level, const Spieler* me)
{
    // Without a hook the answer is 0, which hides the contacts for levels 1 to 3 and makes
    // levelOpen refuse.
    return pol_CivicHooks.canZunftAction ? pol_CivicHooks.canZunftAction(level, me) : 0;
}

// The level's query: 1 opens; -1 the locked message; another the action-point message.
bool levelOpen(int level, const Spieler* me)
{
    const int q = query(level, me);
    if (q == 1)
        return true;
    // A contact is shown for a nonzero answer, so a locked level can still be clicked and the
    // player learns here why it stays shut.
    if (q == -1)
        hud_MessageBox(kTextLocked, 0);
    else
        hud_CheckActionPoints(nullptr, kApNeeded[level]);
    return false;
}

int officeName(const Spieler* me)
{
    // The office number is added to one of two text bases chosen by geschlecht: office 31 gives
    // text 626 with geschlecht 0 and 666 otherwise. A null person gives 595.
    return (me && me->geschlecht ? 635 : 595) + (me ? me->guildOffice : 0);
}

void unwind(int levels)
{
    if (hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(levels);
}

void exec(void (*action)(const int32_t*), int32_t kind, int32_t target, int32_t value)
{
    // The record lives on the stack for the duration of the call, so an action must copy what it
    // wants to keep. A null action drops the request silently.
    const int32_t record[3] = {kind, target, value};
    if (action)
        action(record);
}

// The level-3 question with its title and question texts; yes runs the action.
int level3Screen(int32_t kind, int32_t target, int unwindOnYes)
{
    const Spieler* me = lc_Me();
    const int guild = me ? me->guildOffice : 0;
    LcForm f("LOCATIONS\\ZUNFTHAUS\\LEVEL3");
    if (!f.ok())
        return 0;
    if (f.window(0)) {
        io_Text(lc_ZunftLevel3Title(guild), {io_Id(officeName(me))});
        // Kind 1 carries a person's id, and the question names that person. For the other kind the
        // target is an offset into the texts from 5731, so target 2 inserts text 5733.
        if (kind == 1)
            io_Text(lc_ZunftLevel3Question(guild), {io_Id(officeName(me)), 8, io_Person(target)});
        else
            io_Text(lc_ZunftLevel3Question(guild), {io_Id(officeName(me)), 8, io_Id(5731 + target)});
    }
    for (const HudLoopScope leaving(&s_level3Loop); lc_FormFrame(&s_level3Loop);) {
        const int32_t g = lc_ClickedGraphic();
        if (g == 2) {
            // Confirming sends the record, then unwinds as many levels as the caller asked for,
            // because the chooser below must close too. Declining breaks out and unwinds one
            // level.
            exec(pol_CivicHooks.skillCheck, kind, target, 0);
            unwind(unwindOnYes);
            return 1;
        }
        if (g == 1)
            break;
    }
    unwind(1);
    return 0;
}

int level3Person(Spieler* person)
{
    // A confirmed person unwinds three levels, a confirmed council two, and the person's return
    // value tells the chooser whether the question was confirmed.
    return person ? level3Screen(1, person->id, 3) : 0;
}
int level3Rat(int council)
{
    level3Screen(4, council, 2);
    return 0;
}

int pickCallback(void* result, void*)
{
    return lc_ZunftLevel2Target(static_cast<GebaeudeInst*>(result));
}

}  // namespace

int32_t lc_ZunftFee(int32_t wealth)
{
    // One percent of the wealth, cut to a whole number and at least 160: 25000 gives 250, while
    // 16050 gives 160.5 and so 160.
    const float f = float(wealth) / 100.0f;
    return f > 160.0f ? int32_t(f) : 160;
}

int lc_ZunftOfKategorie(int category)
{
    // Categories 23 to 26 map to guild offices 30 to 33, so 24 gives 31. Other categories give 0,
    // which stands for no guild.
    return category >= 23 && category <= 26 ? category + 7 : 0;
}

bool lc_IsZunftMember(const Spieler* person, const GebaeudeInst* hall)
{
    // The test against 0 is needed because a hall outside the four guild categories also maps to 0
    // and would otherwise match a person without an office.
    return person && hall && person->guildOffice != 0 &&
           person->guildOffice == lc_ZunftOfKategorie(gm_GebKategorie(hall->prot));
}

int lc_ZunftLevel3Title(int guild)
{
    // Guilds 31 and 33 share their texts. The chooser captions in lc_ZunftLevel3 are these numbers
    // plus one and the questions plus three, so the three places must change together.
    return guild == 30 ? 5756 : guild == 32 ? 5748 : (guild == 31 || guild == 33) ? 5738 : 0;
}
int lc_ZunftLevel3Question(int guild)
{
    return guild == 30 ? 5759 : guild == 32 ? 5751 : (guild == 31 || guild == 33) ? 5741 : 0;
}

void lc_ZunftLevel1(GebaeudeInst*)
{
    const Spieler* me = lc_Me();
    if (!me || !levelOpen(1, me))
        return;
    {
        // The block ends the form's lifetime before the camera is restored below.
        LcForm f("LOCATIONS\\ZUNFTHAUS\\LEVEL1");
        if (!f.ok())
            return;
        int32_t matters[7], buttons[3] = {-1, -1, -1};
        int pressed = 0;
        if (f.window(0)) {
            io_Text(kTextLevel1);
            for (int i = 0; i < 7; ++i)
                matters[i] = d2_WinAddShape(kMatterX[i], kMatterY[i], 1442 + i, d2_CurrentWindow);
            // The first matter starts selected, in step with pressed = 0 and the text in window 1.
            d2_SetObjectValue(matters[0], 1, 0, 0, 0);
            sv_AddButtonRowLarge(d2_CurrentWindow, 240, buttons, 3, "Dafür", "Dagegen", "Schließen");
        }
        if (f.window(1))
            io_Text(kTextMatter);
        for (const HudLoopScope leaving(&s_level1Loop); lc_FormFrame(&s_level1Loop);) {
            if (lc_Clicked(buttons[2]))
                break;
            if (lc_Clicked(buttons[0]) || lc_Clicked(buttons[1])) {
                // Matters are numbered from 1 in the record, and the vote is 1 for and -1 against:
                // voting against the third matter sends {3, 3, -1}.
                exec(pol_CivicHooks.execAmtAktion, 3, pressed + 1, lc_Clicked(buttons[0]) ? 1 : -1);
                break;
            }
            for (int i = 0; i < 7; ++i)
                if (i != pressed && lc_Clicked(matters[i])) {
                    // The seven shapes work as radio buttons: the old one is released before the
                    // new one is set, and pressed must follow, since the vote reads it.
                    d2_SetObjectValue(matters[pressed], 0, 0, 0, 0);
                    d2_SetObjectValue(matters[i], 1, 0, 0, 0);
                    pressed = i;
                    if (f.window(1)) {
                        // The old text is cleared first, or the new matter's text would be added
                        // to it; matter i uses text 5705 + i.
                        d2_ClearWindow(d2_CurrentWindow, 1);
                        io_Text(kTextMatter + i);
                    }
                }
        }
    }
    sv_RestoreCamera();
}

int lc_ZunftLevel2Target(GebaeudeInst* building)
{
    Spieler* me = lc_Me();
    if (!me || !building)
        return 0;
    const int32_t fee = lc_ZunftFee(gm_GetPersonWealth(me->index));
    // A return of 0 means the form was not reached for lack of person, building or money; from
    // here on the result is 1, even when the player declines.
    if (!hud_CheckCityMoney(me, fee, eval_CurrentMarket()))
        return 0;
    LcForm f("LOCATIONS\\ZUNFTHAUS\\LEVEL2");
    if (!f.ok())
        return 1;
    if (f.window(0)) {
        io_Text(kTextLevel2Title, {io_Id(officeName(me))});
        io_Text(kTextLevel2Question,
                {io_Id(officeName(me)), 5, int(fee), io_Person(building->besitzer), building});
    }
    for (const HudLoopScope leaving(&s_level2Loop); lc_FormFrame(&s_level2Loop);) {
        const int32_t g = lc_ClickedGraphic();
        // The money is compared again at the click, so if it no longer covers the fee the click
        // does nothing and the question stays open.
        if (g == 2 && eval_GetGeld(me) >= fee) {
            exec(pol_CivicHooks.execGebaeudeAktion, 2, building->id, fee);
            // Two levels are unwound, this form and the map picker that called back; declining
            // unwinds one and leaves the map open for another choice.
            unwind(2);
            return 1;
        }
        if (g == 1)
            break;
    }
    unwind(1);
    return 1;
}

void lc_ZunftLevel2(GebaeudeInst* building)
{
    const Spieler* me = lc_Me();
    if (!me || !levelOpen(2, me))
        return;
    s_level2Hall = building;
    PersonFilter filter{};
    filter.categoryMask = (1u << 4) | (1u << 7) | (1u << 8) | (1u << 14) | (1u << 16) | (1u << 18) | (1u << 19) |
                          (1u << 20) | (1u << 21) | (1u << 22);
    filter.categoryMaskHigh = 1u << 0;
    filter.occupancy = 6;
    filter.frameGraphic = 1831;
    // The map's return value is not needed, since pickCallback handles a picked building while the
    // map is still open.
    map_PickTarget(0x1, &filter, kTextCaption, pickCallback, nullptr);
    sv_RestoreCamera();
}

void lc_ZunftLevel3()
{
    const Spieler* me = lc_Me();
    if (!me || !levelOpen(3, me))
        return;
    const int guild = me->guildOffice;
    // Guild 30 aims at a person, guilds 31 to 33 at a council. If the hook is missing or the
    // office is another one, just the camera is restored.
    if (guild == 30 && pol_CivicHooks.choosePerson) {
        PersonFilter filter{};
        filter.occupancy = 6;
        pol_CivicHooks.choosePerson(&filter, 5757, level3Person);
    } else if ((guild >= 31 && guild <= 33) && pol_CivicHooks.chooseRat) {
        pol_CivicHooks.chooseRat(guild == 32 ? 5749 : 5739, level3Rat);
    }
    sv_RestoreCamera();
}

void lc_ShowZunftkasse(GebaeudeInst* building)
{
    Spieler* me = lc_Me();
    ObjektInst* store = lc_StoreOf(building, kGuildStore);
    {
        LcForm f("locations\\zunfthaus\\zelmenkasse");
        if (!f.ok())
            return;
        int32_t field = -1;
        if (f.window(0)) {
            io_Text(kTextBalance, {int(gm_GetGeld(gm_FirstChild(store)))});
            // Nonmembers see the balance alone. Their field stays -1, which makes the loop below
            // ignore the confirm graphic.
            if (lc_IsZunftMember(me, building) && store) {
                io_Text(kTextDonate, {lc_CurrencyName()});
                const LcAmountRange r = pnl_ClampAmount(eval_GetGeld(me), 1600, 32);
                field = d2_WinOpenInputIconSized(40, 120, 120, 16, D2I_NUMBER, d2_CurrentWindow);
                // The field works in displayed credits, so its limits are converted from money
                // here and the entry is converted back before payment.
                d2_SetObjectValue(field, eval_Geld2Credits(r.minimum, 0), eval_Geld2Credits(r.maximum, 0),
                                  eval_Geld2Credits(r.initial, 0), 0);
            }
        }
        for (const HudLoopScope leaving(&s_cashLoop); lc_FormFrame(&s_cashLoop);) {
            const int32_t g = lc_ClickedGraphic();
            if (g == 1)
                break;
            if (g != 2 || field < 0)
                continue;
            const int32_t amount = eval_Credits2Geld(d2_GetObjectValue(field), 0);
            // If the check fails the form stays open for another amount. The field exists just for
            // a member with a store, so me and store are not null here.
            if (hud_CheckCityMoney(me, amount, eval_CurrentMarket())) {
                cm_RequestPayChecked(store->id, me->id, 0, amount);
                break;
            }
        }
    }
    sv_RestoreCamera();
}

void lc_ContactZunftLevel1(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_c1, LC_CONTACT_FLAGS)) {
        // The query runs again in each frame, so the contact appears or vanishes as the player's
        // standing changes while he is in the room.
        D3SceneObject* c = query(1, lc_Me()) != 0 ? lc_Contact("contact_ZUNFTLEVEL1", 22) : nullptr;
        if (lc_TakeClick(c))
            lc_ZunftLevel1(b);
    }
}

void lc_ContactZunftLevel2(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_c2, LC_CONTACT_FLAGS)) {
        D3SceneObject* c = query(2, lc_Me()) != 0 ? lc_Contact("contact_ZUNFTLEVEL2", 22) : nullptr;
        if (lc_TakeClick(c))
            lc_ZunftLevel2(b);
    }
}

void lc_ContactZunftkasse(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_c3, LC_CONTACT_FLAGS)) {
        const Spieler* me = lc_Me();
        D3SceneObject* cash = lc_Contact("ob_ZUNFTKASSE", 22);
        const int guild = me ? me->guildOffice : 0;
        D3SceneObject* level3 = nullptr;
        // Level 3 needs a guild office besides a nonzero query, because its title exists for
        // offices 30 to 33 alone.
        if (query(3, me) != 0 && guild >= 30 && guild <= 33) {
            char text[256];
            io_FormatText(text, sizeof text, lc_ZunftLevel3Title(guild), {io_Id(officeName(me))});
            level3 = RegisterStatusText("contact_ZUNFTLEVEL3", text, 22);
        }
        // One click opens one dialog, with the treasury tested first.
        if (lc_TakeClick(cash))
            lc_ShowZunftkasse(b);
        else if (lc_TakeClick(level3))
            lc_ZunftLevel3();
    }
}
