// The market place's stalls in the town view and the transport office's two hot spots:
// both open the transport screen, the stalls in stall mode.
#pragma once

struct GebaeudeInst;

enum : int { LC_MARKET_STALLS = 7, LC_MODE_STALL = 9, LC_MODE_SALE = 2, LC_MODE_PURCHASE = 4 };

// The stall scene objects and their room prototypes.
struct LcStall {
    const char* object;
    int prot;
};
extern const LcStall lc_Stalls[LC_MARKET_STALLS];

// One frame of the market contacts: the stalls registered, a clicked one opened.
void lc_ContactMarkt(GebaeudeInst* market);
// One stall: its room current while the transport screen runs in stall mode; a stall
// chosen in the screen's panel opens next, none ends it.
void lc_OpenMarktstand(GebaeudeInst* market, int stallProt);
// Whether a stall is being run (the screen's room changes go to the stall then).
bool lc_InMarktstand();
