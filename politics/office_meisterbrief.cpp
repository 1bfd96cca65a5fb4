// The master-letter screens: the choice, the one-text notes, the hiring offer and
// the master's settings page.
#include "politics/office_meisterbrief.h"

#include <cmath>
#include <cstddef>

#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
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

enum : int {
    HE_MEISTER = 7, SP_SWITCHES = 436, SP_WAGE_ACCOUNT = 444, GEB_MASTER_WAGE = 57, TEXT_TRADE = 304,
};
constexpr uint32_t kLoopFlags = 0x677c7;
const char s_loop = 0;

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

bool hiring(const GebaeudeInst* b)
{
    HeSearch s{};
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
    if (scr_RunForm(form, &s_loop, kLoopFlags, buttons, 2) != 0)
        return;
    ObjektInst* room = lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
    const int32_t roomId = gm_IsAmtsgebaeude(b) ? -1 : (room ? room->id : -1);
    if (office_RequestMeister(b, roomId) >= 0) {
        const GebaeudeProt* p = gm_GebProt(b->prot);
        hud_MessageBox(6457, 0, {io_Id(TEXT_TRADE + (p ? p->meisterCode[0] : 0))});
    }
}

void showSettings(GebaeudeInst* b, const Spieler* m)
{
    const int32_t form = scr_OpenForm("berufe\\_meisterbrief_2");
    if (form < 1)
        return;
    const int32_t w1 = scr_FormWindow(form, 1), w2 = scr_FormWindow(form, 2);
    scr_Texts(w1, {6473});
    const int n = office_MeisterSwitchCount(b);
    int32_t sw[OFFICE_MB_SWITCHES] = {-1, -1, -1, -1};
    auto label = [&](int i) {
        const bool on = (gm_GetI32(m, SP_SWITCHES) >> i) & 1;
        return i == 0 ? (on ? 6482 : 6481) : (on ? 6486 + 3 * (i - 1) : 6485 + 3 * (i - 1));
    };
    for (int i = 0; i < n; ++i)
        sw[i] = scr_Button(w2, 16, 16 + 28 * i, label(i));
    const int32_t wage =
        scr_Slider(w2, 16, 140, 200, office_MeisterWageCredits(b), OFFICE_MB_WAGE_MIN, OFFICE_MB_WAGE_MAX);
    // Each switch click ends one run; the page goes on until a right click.
    for (;;) {
        const int i = scr_RunForm(0, &s_loop, kLoopFlags, sw, n);
        if (i < 0)
            break;
        const bool on = (gm_GetI32(m, SP_SWITCHES) >> i) & 1;
        office_SetMeisterSwitch(m, i, !on);
    }
    const int32_t credits = wage >= 0 ? scr_Value(wage) : office_MeisterWageCredits(b);
    scr_CloseForm(form);
    office_LeaveMeisterSettings(b, m, credits);
}

}  // namespace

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
        const int grade = p ? gm_GetSpielerGrad(me->index, gm_GetBeruf(p->meisterCode[0])) : 0;
        kind = OFFICE_MB_HIRE;
        for (int i = 0; p && grade != 0 && i < 6; ++i)
            if (p->meisterCode[i] == grade)
                kind = OFFICE_MB_SELF;
    }
    if (hiring(b))
        kind = OFFICE_MB_SUCHE;
    if (master)
        *master = kind == OFFICE_MB_SETTINGS ? m : nullptr;
    return kind;
}

int office_RequestMeister(GebaeudeInst* b, int32_t roomId)
{
    const Spieler* me = self();
    if (!b || !me || hiring(b))
        return -1;
    const int32_t words[3] = {0, 1, roomId};
    return he_RequestEvent(HE_MEISTER, me->id, b->id, 1, Jetzt, words, 3, 1);
}

int office_MeisterSwitchCount(const GebaeudeInst* b)
{
    return b && gm_GebKategorie(b->prot) == 5 ? 1 : OFFICE_MB_SWITCHES;
}

int office_SetMeisterSwitch(const Spieler* m, int i, bool on)
{
    if (!m || i < 0 || i >= OFFICE_MB_SWITCHES)
        return -1;
    const uint32_t bit = 1u << i;
    return cm_RequestSetFlags(m->id, SP_SWITCHES, 4, on ? bit : 0, on ? 0 : bit);
}

int32_t office_MeisterWageCredits(const GebaeudeInst* b)
{
    if (!b)
        return OFFICE_MB_WAGE_MIN;
    const int32_t unit = eval_Credits2Geld(1000, init_StadtIndex);
    const int32_t c = unit > 0 ? int32_t(std::lround(double(gm_GetI32(b, GEB_MASTER_WAGE)) * 1000.0 / unit)) : 0;
    return c < OFFICE_MB_WAGE_MIN ? OFFICE_MB_WAGE_MIN : (c > OFFICE_MB_WAGE_MAX ? OFFICE_MB_WAGE_MAX : c);
}

int office_LeaveMeisterSettings(GebaeudeInst* b, const Spieler* m, int32_t credits)
{
    if (!b || !m)
        return -1;
    const int32_t old = gm_GetI32(b, GEB_MASTER_WAGE);
    const int32_t wage = eval_Credits2Geld(credits, init_StadtIndex);
    cm_DeltaBegin(b, b->id);
    cm_DeltaSet(4, 1, GEB_MASTER_WAGE, &wage);
    cm_RequestSetValues();
    const int32_t diff = wage - old;
    cm_DeltaBegin(m, m->id);
    cm_DeltaAddRaw(4, 1, SP_WAGE_ACCOUNT, &diff);
    return cm_RequestApplyDelta();
}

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
