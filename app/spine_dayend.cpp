// The end of a local human's day: the evening balance on the scroll, the day's money
// counters rolled into the round totals (on his machine only: those counters are his
// machine's own and the digest leaves them out), and bankruptcy at once. Also the
// closing and animation of the scroll form.
#include <cstdio>
#include <cstring>

#include "app/spine.h"
#include "app/spine_loading.h"
#include "app/spine_round.h"
#include "app/spine_weather.h"
#include "platform/bytes.h"
#include "base/input.h"
#include "world/hooks/cut_command_hooks.h"
#include "cutscenes/cut_roundend_hooks.h"
#include "events/core/he_bar.h"
#include "events/core/he_pool.h"
#include "hud/hud_panel.h"
#include "hud/io_text.h"
#include "sound/sb_library.h"
#include "town/sv_frame.h"
#include "town/sv_scroll_roundend.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_wealth.h"
#include "world/stat_tax.h"

// Closes a local player's day: main_DayEnd works out the balance, writes it on the scroll, waits
// for the player, moves the day counters into the round totals and last tests for bankruptcy. The
// figures are gathered in main_DayEndBalance whether or not a screen is open, because the text
// helpers do nothing without a scroll. The wait is a MASTER loop that animates the scroll until
// scrollDone reports the end. The counters must be shown before they are rolled over, since that
// step clears them.
MainRoundHooks main_RoundHooks;
DayEndBalance main_DayEndBalance;

namespace {

constexpr uint32_t kScrollFlags = 0x24087;
constexpr int kEnter = 28;

// The extra record's money fields: day counters 1-6, round totals 1-5, day counters 7-12.
int32_t& tag(SpielerExtra* x, int n)
{
    // The round totals lie between the two runs of day counters: counter 6 is entry 5, counter 7
    // is entry 11 and counter 12 is entry 16.
    return x->konten[n <= 6 ? n - 1 : n + 4];
}
int32_t& runde(SpielerExtra* x, int n)
{
    // Totals 1 to 5 are entries 6 to 10, directly behind day counter 6.
    return x->konten[5 + n];
}

// The two day values of the person record the balance starts from.
constexpr int kTagWert1 = SP_RUNDEN_EINKOMMEN, kTagWert2 = SP_RUNDEN_ZAEHLER;

bool guiOpen()
{
    return d2_Objects != nullptr;
}

// Text into window n of the scroll (nothing while no scroll is open).
void text(int window, IoTextRef t, std::initializer_list<IoArg> args = {})
{
    // This guard lets main_DayEnd run its whole calculation without a screen.
    if (sv_Scroll.form <= 0 || !d2_SetForm(sv_Scroll.form, window))
        return;
    io_Text(t, args);
}

void body(int id, std::initializer_list<IoArg> args = {})
{
    // The identifier is noted even when no scroll is open to take the text.
    main_DayEndBalance.lastBodyText = id;
    text(1, id, args);
}

// A credit event's interest: rate x 0.01 x amount (type data words 2 and 3).
int32_t zinsen(uint32_t handle)
{
    const HeEvent* e = he_Event(handle);
    if (!e)
        return 0;
    // The fraction is cut off: a rate of 5 on 1030 gives 51.5 and so 51. An unknown event counts
    // as 0.
    return int32_t(double(he_DataWord(e, 3)) * 0.01 * double(he_DataWord(e, 2)));
}

bool scrollDone()
{
    // An installed hook decides alone; key and mouse are then not looked at.
    if (main_RoundHooks.scrollDone)
        return main_RoundHooks.scrollDone() != 0;
    if (in_Key == kEnter)
        return true;
    // The click must hit the scroll's own form, at index 2; a click on another form does not end
    // the wait.
    return d2_ClickedObject && sv_Scroll.form > 0 && d2_ClickedObject->form == d2_Form(sv_Scroll.form) &&
           d2_ClickedIndex == 2;
}

void bankruptcy(const Spieler& sp)
{
    uint8_t cut[CUT_REQUEST_BYTES];
    std::memset(cut, 0, sizeof cut);
    by_PutI32(cut + 8, 9);
    by_PutI32(cut + 12, sp.id);
    by_PutI32(cut + 16, -1);
    cut[124] = 96;
    by_PutI32(cut + 128, sp.id);
    // Participant 0 is the bankrupt person; the remaining places get -1, as the zeroes of the
    // memset would read as an id.
    for (int i = 1; i < CUT_PARTICIPANTS; ++i)
        by_PutI32(cut + 128 + 4 * i, -1);
    main_DayEndBalance.bankrupt = 1;
    if (cut_RoundEndHooks.exec)
        cut_RoundEndHooks.exec(cut);
}

}  // namespace

int sv_ScrollFrame(uint32_t frameCount)
{
    // A picture stands for 6 frames and the cycle repeats after 72: frame 100 gives 16 % 12 = 4.
    const int f = int((frameCount / 6) % 12);
    return (f & 0x10) ? 0 : f;
}

int sv_CloseScroll()
{
    if (sv_Scroll.form <= 0)
        return -1;
    d2_CloseForm(sv_Scroll.form);
    // Resetting the record makes a second close return -1 and stops text() and the animation from
    // using the closed form.
    sv_Scroll = SvScroll{0, {-1, -1}};
    return 1;
}

void sv_AnimateScroll()
{
    if (sv_Scroll.form <= 0)
        return;
    d2_SetForm(sv_Scroll.form, 0);
    const int frame = sv_ScrollFrame(main_Master.frameCount);
    // Only pictures have frames: a window object's sub is its window.
    for (int32_t obj : sv_Scroll.anim)
        if (D2Object* o = d2_Obj(obj); o && o->type != D2T_WINDOW)
            o->sub = frame;
}

// Without a GUI the fades, scroll and wait drop out, but the balance, the roll-over and the
// bankruptcy test still run. Without a current person or extra record just the cleared balance is
// left.
void main_DayEnd()
{
    main_DayEndBalance = DayEndBalance{};
    Spieler* sp = gm_SpielerAt(AktSpieler);
    SpielerExtra* x = sp ? gm_GetSpielerExtra(sp) : nullptr;
    if (!sp || !x)
        return;
    const int self = sp->index;
    const bool gui = guiOpen();

    // 1. The black fade.
    sv_Frame.locationChange = 0;
    D2Fade black = gui ? main_FadeScreen(30, main_Master.flagWord) : 0;

    // 2. The camera where the player left it.
    if (d3_ActiveCamera) {
        D3Vector pos, rot;
        std::memcpy(&pos, x->kamera1, sizeof pos);
        std::memcpy(&rot, x->kamera2, sizeof rot);
        d3_SetPosition(d3_ActiveCamera, &pos);
        d3_SetRotation(d3_ActiveCamera, &rot);
    }

    // 3. The scroll.
    D2Fade fadeIn = 0;
    if (gui) {
        d2_SetCursorAnimation(0, 0);
        hud_ClearPanelButtons();
        main_SetGuiCentre(16519);
        if (sv_OpenScroll() > 0)
            d2_CenterForm(sv_Scroll.form);
        // The black fade goes only after the scroll is opened and centred, so the building up of
        // the form stays covered.
        if (black)
            d2_RemoveFade(black);
        black = 0;
        fadeIn = d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", 30, 10);
    }

    // 4, 5. The day's balance.
    DayEndBalance& b = main_DayEndBalance;
    text(2, 125);
    body(8199);
    const int32_t wert1 = gm_GetI32(sp, kTagWert1), wert2 = gm_GetI32(sp, kTagWert2);
    if (wert2)
        body(8200, {wert2});
    if (wert1)
        body(8201, {wert1});
    // The change starts from the difference of the two person values and each non-zero counter
    // shifts it: values 500 and 800, an expense of 100 and an income of 50 give 300 - 100 + 50 =
    // 250.
    int32_t change = wert2 - wert1, ausgaben = 0, einnahmen = 0;
    auto expense = [&](int counter, int id) {
        if (const int32_t v = tag(x, counter)) {
            body(id, {v});
            ausgaben += v;
            change -= v;
        }
    };
    auto income = [&](int counter, int id) {
        if (const int32_t v = tag(x, counter)) {
            body(id, {v});
            einnahmen += v;
            change += v;
        }
    };
    expense(7, 8212);
    expense(8, 8214);
    expense(9, 8219);
    expense(10, 8218);
    expense(12, 8213);
    expense(6, 8220);
    income(1, 8205);
    income(2, 8204);
    income(3, 8203);
    income(4, 8208);
    expense(11, 8221);
    b.change = change;
    b.changeText = change ? 8268 : 8222;
    if (change)
        body(8268, {change});
    else
        body(8222);

    // 6-11. The second window: buildings, credits, offices, taxes.
    text(1, 8197);
    text(1, "$N");
    int32_t summeEin = 0, summeAus = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        // Empty slots have no prototype. A building both owned and used by the person passes once,
        // so it is not counted twice.
        if (!g.prot || (g.besitzer != self && g.nutzer != self))
            continue;
        int32_t bilanz[GM_BILANZ];
        const int has = eval_GebaeudeEinnahmen(&g, self, bilanz);
        const int gruppe = gm_GetGebaeudeGruppe(g.prot);
        // A building of group 5 or 6 counts only when eval_GebaeudeEinnahmen returned non-zero;
        // other groups count regardless.
        if (has || (gruppe != 5 && gruppe != 6)) {
            summeEin += bilanz[17];
            summeAus += bilanz[16];
        }
    }
    uint32_t kredite[GM_CREDITS_MAX];
    int n = gm_ListCredits(self, nullptr, kredite);
    for (int i = 0; i < n; ++i)
        b.creditSum += zinsen(kredite[i]);
    // Credit interest joins the total costs here and is taken out again for otherCosts, so that it
    // gets a line of its own.
    summeAus += b.creditSum;
    if (b.creditSum)
        body(8264, {b.creditSum});
    if (sp->officeType || sp->stand) {
        AmtsEinkommen amt{};
        stat_PayAmtsEinkommen(self, 0, &amt);
        // The base picks one of two name lists by geschlecht; the office or title number is added
        // to it.
        const int name = (sp->geschlecht ? 595 : 635);
        if (amt.amt1) {
            body(8265, {io_Id(name + amt.amt1), amt.einkommen1});
            summeEin += amt.einkommen1;
        }
        if (amt.titel) {
            body(8265, {io_Id(name + amt.titel), amt.einkommenTitel});
            summeEin += amt.einkommenTitel;
        }
    }
    SteuerBescheid steuer{};
    if (stat_GetSteuer(self, &steuer, 0))
        for (int i = 0; i < 6; ++i) {
            if (!steuer.art[i])
                continue;
            text(1, "$L%s %i%%:$R-%T$A", {io_Id(8036 + steuer.art[i]), steuer.satz[i], steuer.betrag[i]});
            b.taxes += steuer.betrag[i];
        }
    b.otherCosts = summeAus - b.creditSum;
    if (b.otherCosts)
        body(8266, {b.otherCosts});
    n = gm_ListCreditsOf(self, nullptr, GM_NO_SPIELER, kredite);
    for (int i = 0; i < n; ++i)
        b.creditIncome += zinsen(kredite[i]);
    if (n && b.creditIncome)
        body(8267, {b.creditIncome});
    // summeAus already holds the credit interest. Income 1000, credit income 50, costs 300 and
    // taxes 120 give 630; a balance of 0 takes the non-negative text below.
    const int32_t balance = summeEin + b.creditIncome - summeAus - b.taxes;
    body(8268, {balance});
    body(balance >= 0 ? 8269 : 8270, {balance});
    body(8233, {eval_GetGeld(sp) - b.taxes - b.otherCosts - b.creditIncome});

    // 12, 13. The backdrop and the wait for the player.
    if (gui) {
        he_BarShow(0xffff);
        d2_ClearScreen();
        d2_SetBackdropShape(1949);
        main_Spine.dayReportMark = 1;
        if (sv_Scroll.form > 0) {
            // The title of step 4 still stands: written again it would read twice.
            const int32_t w1 = d2_GetFormWindow(sv_Scroll.form, 1);
            if (w1 >= 0)
                d2_WinAddScrollButtons(-1, -1, w1, w1, 1895);
        }
        sb_GetSampleHandleEx(nullptr, "RollenKurz_s_01", 1, 63, 127, 0, 0);
        while (MASTER(main_DayEnd, kScrollFlags)) {
            sv_AnimateScroll();
            // The request is made only while no unwinding is pending, so a count set elsewhere is
            // not overwritten.
            if (main_Master.unwindCount == 0 && scrollDone())
                main_Master.unwindCount = 1;
        }
        sv_CloseScroll();
    }

    // 14. The day's counters into the round totals, on this machine.
    runde(x, 1) += tag(x, 1) + tag(x, 2);
    runde(x, 2) += tag(x, 3);
    runde(x, 3) += tag(x, 4);
    runde(x, 4) += tag(x, 5);
    for (int c = 1; c <= 12; ++c)
        tag(x, c) = 0;

    // 15, 16.
    if (fadeIn)
        d2_RemoveFade(fadeIn);
    // The test takes the day's costs as a negative amount: taxes 100, other costs 200 and interest
    // 50 are passed as -350.
    if (gm_CheckPleite(self, -(b.taxes + b.otherCosts + b.creditSum)))
        bankruptcy(*sp);
}
