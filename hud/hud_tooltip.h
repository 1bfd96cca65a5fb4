// Tooltips: what lies under the mouse while the right button is held on it
// (a building type, a good, another object type, a contact point, a person)
// opens its form, kept while the button stays held and closed when it is
// released or the mouse moves away; and the modal person card of the town map.
#pragma once
#include <cstdint>

struct Spieler;

constexpr int HUD_WORKSHOP_ROWS = 37;
constexpr int HUD_WORKSHOP_SLOTS = 10;

struct HudWorkshopRow {
    uint8_t building;
    uint16_t objects[HUD_WORKSHOP_SLOTS];   // 0 empty
};
// Which building prototype makes which object prototypes, in row order; the
// last row is empty.
extern const HudWorkshopRow hud_WorkshopTable[HUD_WORKSHOP_ROWS];

struct HudTooltipState {
    int32_t form;           // the open tooltip form, -1 none
    int32_t shownHover;     // the hover value it was opened for, -1 none
    int32_t window;         // the form's first window
    char contact[64];       // the contact point whose tooltip is open, "" none
    int32_t kind;           // what it shows (HUD_TIP_*), for the screens and the tests
    int32_t subject;        // the prototype or person it shows
};
extern HudTooltipState hud_Tooltip;

enum : int32_t { HUD_TIP_NONE, HUD_TIP_BUILDING, HUD_TIP_GOODS, HUD_TIP_OBJECT, HUD_TIP_CONTACT, HUD_TIP_PERSON };

void hud_UpdateTooltip();
void hud_PersonTooltip(const Spieler* person);
// Closes an open tooltip at once (screens that change the whole screen).
void hud_CloseTooltip();

// The builders: each loads its form, fills it and returns the form, -1 none.
int32_t hud_BuildingTooltip(int prot);
int32_t hud_GoodsTooltip(int prot);
int32_t hud_ObjectTooltip(int prot);
int32_t hud_ContactTooltip(const char* name);
int32_t hud_PersonCard(const Spieler* person, int modal);
// The buildings that make an object prototype (workshop table, then the
// weapon workshops for kinds 23 and 37); the count, at most max.
int hud_WorkshopsOf(int prot, uint8_t* out, int max);
