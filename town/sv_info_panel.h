// The info panel at the right edge of the town and location views: what the player
// last clicked or has selected, rebuilt when that changes and refreshed every frame.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

enum { SV_PANEL_SYMBOLS = 4, SV_PANEL_GOODS = 4, SV_PANEL_GENERIC_PORTRAIT = 1313, SV_PANEL_PROGRESS = 1279 };

struct SvInfoPanel {
    int32_t form;                       // -1 closed
    int32_t emblem, condition, progress;
    int32_t symbols[SV_PANEL_SYMBOLS];
    int32_t symbolGraphic[SV_PANEL_SYMBOLS];
    int32_t manage, transport, chooser;
    int32_t cartLoad;                   // the load window of a cart's panel
    int32_t goods[2 * SV_PANEL_GOODS];  // pictures and amounts of the load
    int32_t portrait, title;
    uint8_t rebuild;
    // What it shows.
    GebaeudeInst* building;
    GebaeudeInst* site;
    GebaeudeInst* shownBuilding;
    ObjektInst* room;
    ObjektInst* object;
    int32_t person;
    uint8_t leavePending;
    int32_t selectedCount;
};
extern SvInfoPanel sv_InfoPanel;

// Once a frame from the scene-view step and when the person bar closes.
void sv_UpdateInfoPanel();
void sv_InfoPanelBuilding(GebaeudeInst* building);
void sv_InfoPanelObject(ObjektInst* object);
void sv_InfoPanelCart(ObjektInst* cart);
void sv_InfoPanelLocation();
void sv_InfoPanelPersons(const Spieler* person);
void sv_InfoPanelRefresh();
void sv_CloseInfoPanel();
// A text button (shape type 197) at (x + 3, y) of the panel's window, font 84, 96 wide.
int32_t sv_CreateInfoButton(int32_t x, int32_t y, const char* text);
// The progress of a person's current action (0 none, -1 unchanged).
float sv_ActionProgress(const Spieler* person);
