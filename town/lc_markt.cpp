// The market stalls and the transport office's hot spots: contact points that open the
// transport screen through the screens' table.
#include "town/lc_markt.h"

#include <cstdio>
#include <cstring>

#include "hud/ft_hud_hooks.h"
#include "hud/io_text.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/lc_loop.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_info_panel.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d3/d3_types.h"
#include "world/gm_records.h"

// Registers the market stalls and the transport office's hot spots as clickable contacts and turns
// a click into a run of the transport screen. lc_ContactMarkt handles a single frame and passes a
// clicked stall to lc_OpenMarktstand, while lc_ContactTransportbuero runs its own loop. A stall
// run and the screen share sv_CurRoom: the screen reads its next stall from there, and s_inStall
// stays set for as long as the run lasts. In this table prot ties a scene object both to its name
// text and to its room record in the market.
const LcStall lc_Stalls[LC_MARKET_STALLS] = {
    {"ob_MARKTSTAND_TISCHLER_SCHMIEDE", 146}, {"ob_MARKTSTAND_STEINMETZ_WIRT", 147},
    {"ob_MARKTSTAND_PARFUM_KRAEUTER", 148},   {"ob_MARKTSTAND_ROHSTOFFE", 149},
    {"ob_MARKTSTAND_IMPORTEUR", 150},         {"ob_MARKTSTAND_KIRCHE", 151},
    {"ob_MARKTSTAND_OKKULT", 731},
};

namespace {

enum : int { CURSOR_TRADE = 16, FT_STALL = 23, FT_STALL_LEFT = 24, TEXT_OBJECT = 2472 };
// Only the address counts: it tells the frame step which loop is asking.
const char s_officeLoop = 0;
bool s_inStall = false;

void notify(int event, const void* object, int phase, int value)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, object, phase, value);
}

// Follows the market's room list by handle and returns the first room of the prototype, or null
// for a null market or no match.
ObjektInst* stallRoom(const GebaeudeInst* market, int prot)
{
    for (ObjektInst* o = market ? gm_FirstObjekt(market) : nullptr; o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == prot)
            return o;
    return nullptr;
}

void openScreen(GebaeudeInst* b, int mode)
{
    if (lc_ScreenHooks.transportMode)
        lc_ScreenHooks.transportMode(b, mode);
}

}  // namespace

bool lc_InMarktstand()
{
    return s_inStall;
}

void lc_ContactMarkt(GebaeudeInst* market)
{
    static char names[LC_MARKET_STALLS][96];
    D3SceneObject* stall[LC_MARKET_STALLS];
    for (int i = 0; i < LC_MARKET_STALLS; ++i) {
        // Texts lie two apart per prototype: 146 gives 2472 + 2 * 146 = 2764. A name is formatted
        // once and kept; one that failed stays empty and is tried again on the next call.
        if (!names[i][0] && io_FormatText(names[i], sizeof names[i], TEXT_OBJECT + 2 * lc_Stalls[i].prot) < 0)
            std::snprintf(names[i], sizeof names[i], "%s", "");
        stall[i] = RegisterStatusText(lc_Stalls[i].object, names[i], CURSOR_TRADE);
    }
    // Clicks are taken only after the first loop has registered all stalls, so the early return
    // never leaves some of them out of a frame.
    for (int i = 0; i < LC_MARKET_STALLS; ++i)
        if (lc_TakeClick(stall[i])) {
            lc_OpenMarktstand(market, lc_Stalls[i].prot);
            return;
        }
}

void lc_OpenMarktstand(GebaeudeInst* market, int prot)
{
    // The flag keeps a second run from starting inside the first, which would overwrite sv_CurRoom
    // under it.
    if (!market || s_inStall)
        return;
    sv_LocationBuilding = nullptr;
    sv_ClickedObject = nullptr;
    sv_CloseInfoPanel();
    sv_ClearSelection();
    sv_MarkRightsDirty();
    ObjektInst* stall = stallRoom(market, prot);
    sv_CurRoom = stall;
    if (stall) {
        notify(FT_STALL, stall, 0, prot);
        s_inStall = true;
        // The screen leaves the room as the chosen stall (none ends it); a screen that
        // left the room as it was (it did not open) ends it too, so this never spins.
        for (ObjektInst* shown = nullptr; sv_CurRoom && sv_CurRoom != shown;) {
            // With stall A opened and B chosen in the screen, shown is A, then B; when the room is
            // still B afterwards, the loop ends.
            shown = sv_CurRoom;
            sv_MarkRightsDirty();
            openScreen(market, LC_MODE_STALL);
        }
        s_inStall = false;
    }
    notify(FT_STALL_LEFT, nullptr, 0, prot);
    // Must come before the reset below, since it reports the room the run ended with, which may be
    // null.
    notify(FT_STALL, sv_CurRoom, 1, prot);
    sv_CurRoom = nullptr;
    sv_InfoPanel.rebuild = 1;
}

void lc_ContactTransportbuero(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_officeLoop, LC_CONTACT_FLAGS)) {
        D3SceneObject* purchase = lc_Contact("FERNEINKAUF", CURSOR_TRADE);
        D3SceneObject* sale = lc_Contact("VERKAUF", CURSOR_TRADE);
        lc_UpdateSiteContacts();
        if (lc_TakeClick(purchase))
            openScreen(b, LC_MODE_PURCHASE);
        else if (lc_TakeClick(sale))
            openScreen(b, LC_MODE_SALE);
    }
}
