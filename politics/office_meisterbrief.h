// The master-letter screens of a building's owner: no master, a master being hired,
// the hiring offer, and the master's settings.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

// Which screen the letter shows.
enum : int {
    OFFICE_MB_NONE = 0,         // not the current player's building
    OFFICE_MB_KEINER = 1,       // the kind has no master (text 6494)
    OFFICE_MB_SUCHE = 2,        // a master is being hired
    OFFICE_MB_SETTINGS = 3,     // a master works there
    OFFICE_MB_SELF = 16,        // the offer: the owner may run it himself
    OFFICE_MB_HIRE = 32,        // the offer to hire a master
};
// The master's switch bits: 0x1 switch 0, 0x2, 0x4, 0x8 switches 1..3.
enum : int {
    OFFICE_MB_SWITCHES = 4, OFFICE_MB_WAGE_MIN = 1000, OFFICE_MB_WAGE_MAX = 9000,
    OFFICE_MB_PRICE_MIN = 50, OFFICE_MB_PRICE_MAX = 150,
};

void office_ShowMeisterbrief(GebaeudeInst* building);

// The screen for a building of the current player, and its master (null none).
int office_MeisterbriefKind(const GebaeudeInst* building, Spieler** master);
// The hiring event of a master (type 7) unless one is being hired; the send slot, -1 none.
int office_RequestMeister(GebaeudeInst* building, int32_t roomId);
// How many switches the settings page shows (1 in a category-5 building).
int office_MeisterSwitchCount(const GebaeudeInst* building);
// Sets or clears switch i (0..3) of the master and of the building's copy of his
// switch word by command; the send slot of the last, -1 none sent.
int office_SetMeisterSwitch(const GebaeudeInst* building, const Spieler* master, int i, bool on);
// Leaving the settings: the building's master wage becomes the money of the wage in
// credits, the master's wage account takes the difference. The send slot of the last.
int office_LeaveMeisterSettings(GebaeudeInst* building, const Spieler* master, int32_t wageCredits);
// The wage in credits the slider shows for the building's master wage.
int32_t office_MeisterWageCredits(const GebaeudeInst* building);

// The price slider's value (50..150, per cent) as the building's price factor.
void office_SetMeisterPrice(const GebaeudeInst* building, int32_t value);
// The share of a product in the building's production settings, 0 none.
int office_ProductShare(const GebaeudeInst* building, int goods);
// Sets a product's share (the others keep the total at 100); true when it changed.
bool office_SetProductShare(const GebaeudeInst* building, int goods, int32_t share);
// Locks or unlocks a product of the settings.
void office_ToggleProductLock(const GebaeudeInst* building, int goods);
// The products page's buttons grey and sliders off for the locked products.
void office_ShowProductLocks(const GebaeudeInst* building, const int32_t* buttons, const int32_t* sliders);
