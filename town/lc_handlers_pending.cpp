// Least forms of the contact handlers until their places are built: each one is a
// contact loop without contact points, so every place can be entered and left; the
// sites keep their per-frame step, so their object scenes open.
#include "town/lc_handlers.h"

#include "town/lc_dispatch.h"
#include "hud/hud_hooks.h"

namespace {

// Keeps places enterable while they have no contact points of their own. Rooms and object scenes
// hand over to lc_IdleContacts, while the sites run siteLoop, which asks the frame hook for one
// frame after another and updates the site contacts after each. Control returns to the caller as
// soon as the hook reports the end of the loop. The handlers share no state, and the building and
// room they are given are not used.
void siteLoop(const void* self)
{
    // The hook pointer is tested again before each call, so with no hook installed the loop ends
    // at once and the handler simply returns. A frame that reports the end is not followed by a
    // contact update.
    while (hud_Hooks.frame && hud_Hooks.frame(self, LC_CONTACT_FLAGS))
        lc_UpdateSiteContacts();
}

}  // namespace

// The parameters stay unnamed because nothing reads them, but their types must match the header,
// or this would define another overload.
void lc_ContactVerhandelnRaum(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactSabotageRaum(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactRhetorikRaum(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactFestRaum(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactMischraum(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactTeich(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactParfumerie(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactWirtshaus(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactAlchimistenLabor(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactKanone(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactKabinett(GebaeudeInst*, ObjektInst*) { lc_IdleContacts(nullptr); }
void lc_ContactGeliebteRaum(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactKontor(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactTischlerei(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactSteinmetz(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactGeldleihe(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactBrauerei(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactWeinkeller() { lc_IdleContacts(nullptr); }
void lc_ContactDiebeLeer() { lc_IdleContacts(nullptr); }
void lc_ContactKerkerLeer() { lc_IdleContacts(nullptr); }
void lc_ContactLeererRaum() { lc_IdleContacts(nullptr); }
// A site passes its own function address, so the frame hook gets a different loop identity for
// each site. The cast is needed because a function pointer does not convert to const void* by
// itself.
void lc_ContactHolzbetrieb(GebaeudeInst*) { siteLoop(reinterpret_cast<const void*>(&lc_ContactHolzbetrieb)); }
void lc_ContactSteinbruch(GebaeudeInst*) { siteLoop(reinterpret_cast<const void*>(&lc_ContactSteinbruch)); }
void lc_ContactBergwerk(GebaeudeInst*) { siteLoop(reinterpret_cast<const void*>(&lc_ContactBergwerk)); }
void lc_ContactRaeuberlager(GebaeudeInst*) { siteLoop(reinterpret_cast<const void*>(&lc_ContactRaeuberlager)); }
void lc_ContactFriedhof(GebaeudeInst*) { siteLoop(reinterpret_cast<const void*>(&lc_ContactFriedhof)); }
void lc_ContactZigeunerlager(GebaeudeInst*) { siteLoop(reinterpret_cast<const void*>(&lc_ContactZigeunerlager)); }
// Object scenes take the idle loop and not siteLoop: the step that opens such scenes belongs to
// the site around them.
void lc_ContactAbbauStelle(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactInformationen(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactFriedhofskapelle(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactGehilfenhaus(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactKrypta(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactZigeunerzelt(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactBuehne(GebaeudeInst*) { lc_IdleContacts(nullptr); }
void lc_ContactWahrsagerin(GebaeudeInst*) { lc_IdleContacts(nullptr); }
