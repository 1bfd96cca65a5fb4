// What the civic houses' screens share: the player, amount ranges, the ticked persons,
// request sending, the stores below a building and the form loop.
#include "town/lc_civic.h"

#include <cstring>

#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "town/lc_civic_form.h"
#include "world/eval_price.h"
#include "town/sv_frame.h"
#include "town/sv_contacts_menus.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// A free slot at the current index counts as nobody, just like an index past the table, so a
// caller must test for null before it reads the record.
Spieler* lc_Me()
{
    return AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER ? &SpielerTab[AktSpieler]
                                                                                          : nullptr;
}

LcAmountRange pnl_ClampAmount(int32_t cash, int32_t lo, int32_t span)
{
    // The sum is 64 bits wide because span x 10000 leaves 32 bits above a span of 214748. With lo
    // 100 and span 2 the top is 20100: cash 5000 gives a maximum of 5000, cash 50 is raised to
    // 100. The result is bounded by cash or lo, so the cast back loses nothing.
    const int64_t top = int64_t(lo) + int64_t(span) * 10000;
    int64_t hi = cash < top ? cash : top;
    if (hi < lo)
        hi = lo;
    return LcAmountRange{lo, int32_t(hi), lo};
}

int lc_TickedPersons(int32_t* ids, int max, int* total)
{
    int n = 0, all = 0;
    for (int i = 0; i < GM_MAX_SPIELER && i < SV_PERSON_MARKS; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || !sv_Selected[i])
            continue;
        // Counting goes on after the list is full, so a caller can compare total with the returned
        // number and notice that more were ticked than fit.
        ++all;
        if (n < max)
            ids[n++] = s.id;
    }
    if (total)
        *total = all;
    return n;
}

int lc_SendRequest(const HeRequest& r)
{
    uint8_t bytes[HE_REQUEST_BYTES];
    he_PackRequest(&r, bytes);
    return cm_RequestCreateHE(bytes);
}

const char* lc_CurrencyName()
{
    static char name[64];
    // The static buffer is overwritten by the next call, and a failed lookup leaves an empty
    // string instead of the previous name.
    if (!io_ObjectName(eval_Waehrung(eval_CurrentMarket()), 1, 8, name, sizeof name))
        name[0] = 0;
    return name;
}

ObjektInst* lc_StoreOf(GebaeudeInst* building, int prot)
{
    return building && building->prot ? gm_FindInBaum(gm_FirstObjekt(building), prot) : nullptr;
}

void lc_PutI32(uint8_t* at, int32_t v)
{
    std::memcpy(at, &v, 4);
}

void lc_WaitCommand(int slot)
{
    static const char loop = 0;
    // The loop also ends when lc_Frame reports its end, so the command may still be pending on
    // return. A negative slot steps no frame.
    for (const HudLoopScope leaving(&loop); slot >= 0 && cm_GetCmdState(slot) == 0 && lc_Frame(&loop, LC_FORM_FLAGS);) {
    }
}

bool lc_AskForm(const char* form, int text, std::initializer_list<IoArg> args)
{
    static const char loop = 0;
    LcForm f(form);
    if (!f.ok())
        return false;
    if (f.window(0))
        io_Text(text, args);
    for (const HudLoopScope leaving(&loop); lc_FormFrame(&loop);) {
        const int32_t g = lc_ClickedGraphic();
        if (g == 2)
            return true;
        if (g == 1)
            break;
    }
    // No, a right click and an ended loop all arrive here; yes and a form that failed to load
    // return earlier without unwinding.
    if (hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(1);
    return false;
}
