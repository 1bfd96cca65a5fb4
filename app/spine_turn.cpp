// The morning of a local human's turn: the new day on every machine, his
// standing events, the morning scroll with the reasons of his action points,
// the day's money, the computer-run persons' renovations and workshop budgets
// (sent by command from the machine that computes each person), and the
// figures sent home.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ai/ai_session.h"
#include "app/options.h"
#include "app/spine.h"
#include "app/spine_loading.h"
#include "app/spine_round.h"
#include "app/spine_session.h"
#include "app/spine_waits.h"
#include "base/input.h"
#include "base/random.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "characters/ch_session_hooks.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_place.h"
#include "events/core/he_pool.h"
#include "hud/hud_panel.h"
#include "hud/io_text.h"
#include "politics/pol_session.h"
#include "world/hooks/pol_setup_hooks.h"
#include "sound/game/snd_music.h"
#include "town/init_location.h"
#include "hud/lc_hud_hooks.h"
#include "town/sv_scroll_roundend.h"
#include "town/sv_session.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_redraw.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/stat_tax.h"

namespace {

// Runs the start of a local human's turn, with main_TurnStart() as the entry point and the other
// functions as its steps. The new day and its seed go out as a system message first, then the
// standing events are requested, and the scroll holds the turn in a frame loop until it is
// confirmed. After that the day's money is paid and two command batches handle the computer-run
// persons, the second relying on the results of the first. Changes to persons and buildings are
// sent as cm_ requests instead of being written into the records here, and computesPerson()
// decides whether this machine sends them.
enum {
    TEXT_TITLE = 125, TEXT_DATE = 8273, TEXT_HEAD = 7929, TEXT_BASE = 7935, TEXT_PLUS = 7932, TEXT_MINUS = 7931,
    TEXT_INCOME = 7934, TEXT_COST = 7933, TEXT_TOTAL = 7930, TEXT_KINDS = 595, BACKDROP = 1949,
    SYS_NEW_DAY = 0, SYS_TURN_START = 1, HE_RENOVIEREN = 28, HE_MISSION_SUPERVISOR = 76, SUMMARY_ROWS = 9,
    KEY_ENTER = 28, CLICK_CONFIRM = 2, RENOVATION_STEPS = 10, CART_KIND = 29, CART_HALL = 68,
};
constexpr uint32_t kScrollFlags = 0x24087;
constexpr int kHumanHere = 6, kHumanElsewhere = 7;
// Both tables are indexed by season, 0 to 3, and hold hours of the 24-hour clock.
constexpr int kSunrise[4] = {8, 7, 8, 9}, kSunset[4] = {20, 21, 20, 19};
constexpr int32_t kCap[3] = {64000, 128000, 256000}, kCapKind5[3] = {192000, 320000, 640000};
constexpr int32_t kWeight[3] = {2, 4, 8};
constexpr int32_t kMinCost = 32;
constexpr uint32_t kDayClearBits = 0x800 | 0x1000;

bool network()
{
    return (main_Spine.modeByte & 0x04) != 0;
}

// The seed of the day's draws. A network game sends the clock, as every machine
// takes the seed from the message; a game of one machine draws from its own state,
// so that the same game plays the same day again.
uint32_t daySeed(const GameTime& day)
{
    if (network())
        return tb_Milliseconds();
    // The two halves of the 64-bit digest are folded into 32 bits and mixed with the day number.
    // The multiplier is odd, so two different days with the same digest still get different seeds;
    // the multiplication wraps in uint32_t.
    const uint64_t d = gm_Digest();
    return uint32_t(d ^ (d >> 32)) ^ uint32_t(day.tag) * 2654435761u;
}

bool globalWork()
{
    // True for a game of one machine; in a network game it needs bit 0x08 of the mode byte or the
    // CM_NET_GLOBAL_WORK flag.
    return !network() || (main_Spine.modeByte & 0x08) || (cm_NetFlags & CM_NET_GLOBAL_WORK);
}

// This machine computes the person and sends what changes of him.
bool computesPerson(const Spieler& s)
{
    if (s.art == kHumanHere)
        return true;
    if (s.art == kHumanElsewhere)
        return false;
    // Persons of art 1 follow the global work, while the remaining kinds are assigned by the ai_
    // functions below.
    if (s.art == 1)
        return globalWork();
    return ai_IsAiKind(&s) ? ai_IsLocalCharacter(&s) : ai_CanRunLocally(&s);
}

// Builds an event request for the person, due at once, and hands it to the command layer in packed
// form. The n words fill the first 4 * n bytes of r.data, so the caller must keep n within that
// array; words may be null when n is 0.
void request(int type, const Spieler& person, int32_t value, const int32_t* words, int n)
{
    HeRequest r{};
    r.type = uint8_t(type);
    r.personId = person.id;
    r.value = value;
    for (int32_t& e : r.extra)
        e = -1;
    r.dueTime = Jetzt;
    r.flags = HE_F_LOCAL;
    // The bytes are written lowest first by shifting, so the layout does not depend on the
    // machine: the word 10 becomes 0A 00 00 00.
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b)
            r.data[4 * i + b] = uint8_t(uint32_t(words[i]) >> (8 * b));
    uint8_t bytes[HE_REQUEST_BYTES];
    he_PackRequest(&r, bytes);
    cm_RequestCreateHE(bytes);
}

// Requests the event only if the person has none of this type yet, so calling it again each turn
// does not pile up duplicates.
void standingEvent(const Spieler& p, int type)
{
    if (!he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_PERSON, int(p.index)))
        request(type, p, -1, nullptr, 0);
}

// The open scroll's form, or -1 when there is none; the click test in morningScroll() depends on
// that difference.
int32_t scrollForm = -1;

void line(IoTextRef text, std::initializer_list<IoArg> args = {})
{
    io_Text(text, args);
}

// Opens the scroll, writes its text once and then runs frames until the player confirms. If no
// scroll could be opened, the loop still waits for a confirmation.
void morningScroll(const Spieler& p, const GameTime& day, int season, const GmUebersicht& summary)
{
    scrollForm = sv_OpenScroll();
    if (scrollForm >= 0) {
        d2_CenterForm(scrollForm);
        if (d2_SetForm(scrollForm, 2))
            line(TEXT_TITLE);
        if (d2_SetForm(scrollForm, 1)) {
            // The sunset is printed on a 12-hour dial: 20 becomes 8 and 19 becomes 7.
            line(TEXT_DATE, {&day, kSunrise[season], kSunset[season] % 12});
            line(TEXT_HEAD);
            line(TEXT_BASE, {int(p.wert400)});
            for (int n = 0; n < HE_AP_EVENTS; ++n) {
                const ApEvent* a = he_ApEvent(n);
                if (!a || !he_ApEventInUse(a) || a->personIndex != p.index)
                    continue;
                // Action points take precedence over money: an event with 2 points and a money
                // value of 50 prints just the points line. An event with neither prints its text
                // with no figure.
                if (a->actionPoints > 0)
                    line(TEXT_PLUS, {a->text, int(a->actionPoints)});
                else if (a->actionPoints < 0)
                    line(TEXT_MINUS, {a->text, int(a->actionPoints)});
                else if (a->money >= 1)
                    line(TEXT_INCOME, {a->text, int(a->money)});
                else if (a->money < 0)
                    line(TEXT_COST, {a->text, int(a->money)});
                else
                    line(TEXT_MINUS, {a->text});
            }
            // At most SUMMARY_ROWS rows are shown, and the first row without a kind ends the list
            // even if anzahl is larger.
            for (int i = 0; i < SUMMARY_ROWS && i < summary.anzahl; ++i) {
                const GmUebersichtNotiz& row = summary.notiz[i];
                if (row.notiz == 0)
                    break;
                line(TEXT_COST, {io_Id(TEXT_KINDS + int(row.notiz)), int(row.wert)});
            }
            // The total is read from the person's record, not added up from the lines above.
            line(TEXT_TOTAL, {int(gm_GetI32(&p, SP_AKTIONSPUNKTE))});
        }
    }
    d2_Redraw();
    while (MASTER(main_TurnStart, kScrollFlags)) {
        sv_AnimateScroll();
        // When something else has already started an unwind, input is ignored and the count is
        // left as it is.
        if (main_Master.unwindCount != 0)
            continue;
        // An installed scrollDone hook replaces the keyboard and mouse test entirely. Without it,
        // Enter confirms, or a click on the confirm graphic, which must belong to the scroll if
        // one is open.
        bool done;
        if (main_RoundHooks.scrollDone)
            done = main_RoundHooks.scrollDone() != 0;
        else
            done = in_Key == KEY_ENTER ||
                   (d2_ClickedGraphic == CLICK_CONFIRM && (scrollForm < 0 || d2_ClickedForm == scrollForm));
        if (done)
            main_Master.unwindCount = 1;
    }
    d2_RemoveFade(main_FadeScreen(30, main_Master.flagWord | 0x80));
    if (scrollForm >= 0)
        sv_CloseScroll();
    scrollForm = -1;
    d2_ClearBackdropShape();
}

// Step 15: the carts' figures of the cart hall, shown where their building exists
// and this machine computes its owner.
void cartFigures()
{
    GebaeudeInst* hall = gm_FindGebaeude(1, 0, int32_t(CART_HALL));
    if (!hall)
        return;
    for (ObjektInst* o = gm_FirstObjekt(hall); o; o = gm_NextObjekt(o)) {
        if (!lpObjektePROT || lpObjektePROT[o->prot].art != CART_KIND)
            continue;
        ChCharacter* c = ch_FromHandle(o->hFigur);
        if (!c)
            continue;
        // A cart whose building is not found or whose owner index is out of range has its figure
        // hidden.
        const GebaeudeInst* named = gm_GetGebaeude(gm_GetI32(o, OBJ_KARREN_GEB));
        const bool local = named && named->besitzer < GM_MAX_SPIELER &&
                           ai_CanRunLocally(&SpielerTab[named->besitzer]);
        ch_SetVisible(c, local ? 1 : 0);
    }
}

// Selects the buildings that take part in renovation and budgets. The weight sum and both later
// passes in renovateAndBudget() must use this same test, or the shares would no longer match the
// divisor.
bool counted(const GebaeudeInst& g)
{
    const int group = gm_GetGebaeudeGruppe(g.prot);
    const int kind = gm_GebKategorie(g.prot);
    return group == 1 || group == 2 || group == 4 || kind == 4 || kind == 5 || kind == 9 || kind == 16 ||
           kind == 19;
}

// Clamping keeps the result within 0 to 2, the range of kWeight and the cap tables, whatever size
// is reported.
int sizeIndex(const GebaeudeInst& g)
{
    return std::clamp(gm_GetGebaeudeGroesse(&g), 1, 3) - 1;
}

// Sends the new wert57 as a value change, and sends nothing if the building already has it.
void setBudget(GebaeudeInst& g, int32_t budget)
{
    if (g.wert57 == budget)
        return;
    cm_DeltaBegin(&g, g.id);
    cm_DeltaSet(4, 1, offsetof(GebaeudeInst, wert57), &budget);
    cm_RequestSetValues();
}

// Step 16 for one computer-run person this machine computes.
void renovateAndBudget(const Spieler& p)
{
    // The money is widened before multiplying, since 75 times anything above 28,633,115 would
    // overflow 32 bits. Without renovations, 1000 gives 75000; buildings of size 1 and 3 weigh 2 +
    // 8 = 10 and get shares of 15000 and 60000.
    int64_t budget = int64_t(eval_GetGeld(&p)) * 75;
    int32_t weights = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && g.besitzer == p.index && counted(g))
            weights += kWeight[sizeIndex(g)];
    }
    // Leaves when the person owns no counted building, which also protects the division by weights
    // below.
    if (weights == 0)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.besitzer != p.index || !counted(g))
            continue;
        // The worse the condition, the likelier a renovation: at 40 the draws 41 to 89 pass, 49 of
        // 90, and from 89 upward none does.
        if (rnd_Int(90) <= gm_GetGebaeudeZustand(&g))
            continue;
        // Half a percent of the building's value, but at least kMinCost: a value of 20100 costs
        // 100, a value of 4000 would give 20 and costs 32.
        const int32_t cost = std::max(kMinCost, int32_t(eval_GebaeudeWert(&g, 100) * 0.005f));
        // The cost must stay below three quarters of what is left, so buildings earlier in the
        // table get the first call on the budget. With 42 left a cost of 32 is refused, with 43 it
        // passes.
        if (0.75 * double(budget) <= double(cost))
            continue;
        cm_RequestGroupBegin("renovieren");
        const int32_t words[2] = {g.id, RENOVATION_STEPS};
        request(HE_RENOVIEREN, p, -1, words, 2);
        cm_RequestPayChecked(-1, p.id, 0, cost);
        cm_RequestGroupEnd("renovieren");
        // Deducted locally at once, because the next buildings and the shares below must work with
        // the remainder.
        budget -= cost;
    }
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.besitzer != p.index || !counted(g))
            continue;
        const int k = sizeIndex(g);
        const int32_t cap = gm_GebKategorie(g.prot) == 5 ? kCapKind5[k] : kCap[k];
        // A negative budget yields a share of 0. Large shares are cut by size: 750000 for a lone
        // building of size 1 becomes 64000, or 192000 for category 5.
        const int64_t share = std::max<int64_t>(0, budget * kWeight[k] / weights);
        setBudget(g, int32_t(std::min<int64_t>(share, cap)));
    }
}

// Clears the day's office flags and copies the workplace's wert57 into plan[0] of each active
// master computed here. Only real differences are sent, and a master without a workplace keeps his
// old value.
void dayFlagsAndMasters()
{
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || !computesPerson(s))
            continue;
        if (gm_GetU32(&s, offsetof(Spieler, officeFlags)) & kDayClearBits)
            cm_RequestSetFlags(s.id, offsetof(Spieler, officeFlags), 4, 0, kDayClearBits);
        if (!ai_IsMasterActive(&s))
            continue;
        const GebaeudeInst* work = gm_Arbeitsplatz(&s);
        const int32_t budget = work ? work->wert57 : 0;
        if (work && s.plan[0] != budget) {
            cm_DeltaBegin(&s, s.id);
            cm_DeltaSet(4, 1, offsetof(Spieler, plan), &budget);
            cm_RequestSetValues();
        }
    }
}

// Compares where each figure stands with the place the event code finds for its person, and sends
// home those that differ. Does nothing unless both session hooks are installed.
void figuresHome()
{
    if (!ch_SessionHooks.standsAt || !ch_SessionHooks.sendHome)
        return;
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || !s.hFigur)
            continue;
        int32_t place = -1, room = -1;
        if (!he_FindCharacterPlace(&s, &place, &room, nullptr))
            continue;           // busy, away, or a workplace that keeps him overnight
        if (place != ch_SessionHooks.standsAt(s.index))
            ch_SessionHooks.sendHome(s.index, place);
    }
}

void removeIdleGuests()
{
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == 13 && s.hFigur && gm_GetU32(&s, 384) == 0)
            cm_RequestKillSpieler(s.id, 1);
}

}  // namespace

void main_TurnStart()
{
    // Without a valid current person there is no turn to start, and SpielerTab must not be
    // indexed.
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return;
    const Spieler& p = SpielerTab[AktSpieler];
    const bool tutorial = (main_Spine.modeByte & 0x80) != 0;

    // Works on a copy, so Jetzt itself stays unchanged. In a network game after round 1 the copy
    // is moved one day ahead, and the scroll, the season and the message all use that date.
    GameTime day = Jetzt;
    if (network() && main_Spine.roundNumber > 1)
        ++day.tag;
    // The mask keeps the season a valid index for the sunrise and sunset tables.
    const int season = sv_GetSeason(&day) & 3;
    ahm_DealAngebote();
    // A set mark skips the fade and the backdrop for this one turn, as it is cleared right
    // afterwards.
    if (!main_Spine.dayReportMark) {
        d2_RemoveFade(main_FadeScreen(0, kScrollFlags));
        d2_SetBackdropShape(BACKDROP);
        d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", 50, 10);
    }
    main_Spine.dayReportMark = 0;
    if (network())
        sv_NetworkSync(kScrollFlags);
    GmUebersicht summary;
    gm_SummarizeBuildings(p.index, &summary);
    sv_SetDaylightTimes(&day);
    int richest = -1;
    int32_t wealth = 0;
    stat_GetReichsterSpieler(&richest, &wealth);

    // The message carries the day number in its first four bytes and the seed in the next four;
    // the rest stays zero.
    uint8_t data[124] = {};
    const int32_t words[2] = {day.tag, int32_t(daySeed(day))};
    std::memcpy(data, words, sizeof words);
    // Waits until the new day is no longer pending, so the steps below do not run ahead of it; a
    // lost connection also ends the wait.
    main_WaitSlot(cm_RequestSysMessage(SYS_NEW_DAY, data));
    tb_PauseFunction(main_ClockTick, 1);

    if (!tutorial) {
        standingEvent(p, 102);
        standingEvent(p, 112);
        standingEvent(p, 104);
    }
    standingEvent(p, 124);
    standingEvent(p, 147);
    if (opt_Settings.hints)
        standingEvent(p, 132);

    // The info panel is hidden while the scroll is up and shown again after it; -1 means there is
    // no panel to handle.
    const int32_t panel = lc_HudHooks.infoPanelForm ? lc_HudHooks.infoPanelForm() : -1;
    if (panel >= 0)
        d2_ShowForm(panel, 0);
    he_BarShow(0xffff);
    morningScroll(p, day, season, summary);

    const int32_t money = he_SumApEventsByOwner(p.index);
    // A positive amount is what the person pays, so the sign is turned: a gain of 120 goes out as
    // -120, a loss of 50 as 50.
    if (money != 0)
        cm_RequestPay(-1, p.id, 0, -money);
    rnd_CreateEvents(3, p.id);
    cm_RequestSysMessage(SYS_TURN_START, nullptr);
    if (network())
        sv_NetworkSync(kScrollFlags);

    init_SetSeason();
    hud_ShowPanel(1);
    hud_Redraw();
    d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", 50, 10);
    if (panel >= 0)
        d2_ShowForm(panel, 1);

    // The cast makes a returned 255 into -1, which counts as no scenario. The supervisor event is
    // requested once per person, and not for scenario 5.
    const int choice = pol_SetupHooks.historyScenario ? int8_t(pol_SetupHooks.historyScenario()) : -1;
    if (choice >= 0 && choice != 5 && !he_FindFirst(2, HE_KEY_TYPE, int(HE_MISSION_SUPERVISOR), HE_KEY_PERSON, int(p.index)))
        request(HE_MISSION_SUPERVISOR, p, p.id, nullptr, 0);
    if (main_Spine.modeByte & 0x08)
        cartFigures();

    // Renovations and budgets, then the day's flags and the masters' budgets
    // from the values the first batch set.
    cm_BeginBatch();
    // computesPerson() also accepts the local human, so both human kinds are excluded here
    // explicitly.
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art != kHumanHere && s.art != kHumanElsewhere && computesPerson(s))
            renovateAndBudget(s);
    cm_EndBatch();
    // Without this wait dayFlagsAndMasters() could still read the old wert57 values and copy those
    // into the masters' plans.
    main_WaitBatch();
    cm_BeginBatch();
    dayFlagsAndMasters();
    cm_EndBatch();
    main_WaitBatch();
    figuresHome();
    if (globalWork())
        removeIdleGuests();
    amt_NotifyOffeneAemter(p.id);
    snd_SetMusicVolume(1.0f, 2000);
}
