// The contact handlers of the rooms, sites and object scenes that the location loops
// run, and the screens they open that live in the town view.
#pragma once

// Declares the functions that take over control while the player is in a place: a location loop
// calls the one for the current room, site or object scene, and the call comes back once that
// place's own contact loop has ended. The building, and for some rooms the room object, are passed
// by pointer, so the forward declarations are enough here. The definitions are spread over several
// source files, some as full contact loops and some as idle ones.
struct GebaeudeInst;
struct ObjektInst;

// Rooms: with the building and the room object, the building alone, or nothing.
void lc_ContactVerhandelnRaum(GebaeudeInst* building, ObjektInst* room);
void lc_ContactSabotageRaum(GebaeudeInst* building, ObjektInst* room);
void lc_ContactRhetorikRaum(GebaeudeInst* building, ObjektInst* room);
void lc_ContactFestRaum(GebaeudeInst* building, ObjektInst* room);
void lc_ContactMischraum(GebaeudeInst* building, ObjektInst* room);
void lc_ContactTeich(GebaeudeInst* building, ObjektInst* room);
// What it offers depends on who stands in the church: the sermon needs the owner right, the
// donation box and the confessional a visitor in a church owned by someone else, and the font
// either of the two.
void lc_ContactKirchenschiff(GebaeudeInst* building, ObjektInst* room);
void lc_ContactAblass(GebaeudeInst* building, ObjektInst* room);
void lc_ContactParfumerie(GebaeudeInst* building, ObjektInst* room);
void lc_ContactWirtshaus(GebaeudeInst* building, ObjektInst* room);
void lc_ContactAlchimistenLabor(GebaeudeInst* building, ObjektInst* room);
void lc_ContactKanone(GebaeudeInst* building, ObjektInst* room);
void lc_ContactKabinett(GebaeudeInst* building, ObjektInst* room);
void lc_ContactSchneider(GebaeudeInst* building, ObjektInst* room);
void lc_ContactGeliebteRaum(GebaeudeInst* building);
void lc_ContactKontor(GebaeudeInst* building);
void lc_ContactDiebeHaupt(GebaeudeInst* building);
void lc_ContactDiebeLager(GebaeudeInst* building);
void lc_ContactDiebeTraining(GebaeudeInst* building);
void lc_ContactDiebeGefaengnis(GebaeudeInst* building);
void lc_ContactSchmiede(GebaeudeInst* building);
void lc_ContactTischlerei(GebaeudeInst* building);
void lc_ContactSteinmetz(GebaeudeInst* building);
void lc_ContactGeldleihe(GebaeudeInst* building);
void lc_ContactKerkerplan(GebaeudeInst* building);
// The bribe contact appears only while the player's abwesend is above 0; at 0 the loop runs
// without any contact point.
void lc_ContactZelle(GebaeudeInst* building);
void lc_ContactBeichtstuhl(GebaeudeInst* building);
void lc_ContactSchreibstube(GebaeudeInst* building);
void lc_ContactRathausAmtsstube(GebaeudeInst* building);
void lc_ContactStadtkasse(GebaeudeInst* building);
void lc_ContactBrauerei(GebaeudeInst* building);
void lc_ContactZunftLevel2(GebaeudeInst* building);
void lc_ContactZunftLevel1(GebaeudeInst* building);
void lc_ContactZunftkasse(GebaeudeInst* building);
void lc_ContactWacheTraining(GebaeudeInst* building);
void lc_ContactWachstube(GebaeudeInst* building);
void lc_ContactWacheLager(GebaeudeInst* building);
// The forms without parameters must be defined without them too: a definition that takes a
// building would be a separate overload in C++, and callers of this one would fail at link time.
void lc_ContactWeinkeller();
void lc_ContactDiebeLeer();
void lc_ContactKerkerLeer();
void lc_ContactLeererRaum();
void lc_ContactRathausSaal();
// Sites: each frame runs lc_UpdateSiteContacts.
void lc_ContactHolzbetrieb(GebaeudeInst* building);
void lc_ContactSteinbruch(GebaeudeInst* building);
void lc_ContactBergwerk(GebaeudeInst* building);
void lc_ContactRaeuberlager(GebaeudeInst* building);
void lc_ContactTransportbuero(GebaeudeInst* building);
void lc_ContactFriedhof(GebaeudeInst* building);
void lc_ContactZigeunerlager(GebaeudeInst* building);
// Object scenes inside a site.
void lc_ContactAbbauStelle(GebaeudeInst* building);
void lc_ContactInformationen(GebaeudeInst* building);
void lc_ContactFriedhofskapelle(GebaeudeInst* building);
void lc_ContactGehilfenhaus(GebaeudeInst* building);
void lc_ContactKrypta(GebaeudeInst* building);
void lc_ContactZigeunerzelt(GebaeudeInst* building);
void lc_ContactBuehne(GebaeudeInst* building);
void lc_ContactWahrsagerin(GebaeudeInst* building);

// The tech tree of a room prototype (town/lc_gebbauen.h).
int lc_ShowTechTree(GebaeudeInst* building, int roomProt);
