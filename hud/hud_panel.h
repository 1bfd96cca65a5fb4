// The top panel around the 3D view of a player's turn: the three textured
// pieces of the panel graphic, date, clock, compass, name, action points,
// crests and money, the event-bar strip, the location corner with the ground
// plan and its room markers, and the loading bar of interior scenes.
#pragma once
#include <cstdint>

#include "hud/hud_frame.h"

struct GebaeudeInst;
struct GfxSurface;
struct ObjektInst;
struct PlyShape;

constexpr int HUD_MARKERS = 15;
constexpr int HUD_MARKER_COLOURS = 15;
constexpr int HUD_PLAN_W = 104, HUD_PLAN_H = 110;

// The contract between the ground plan maps and the room order.
extern const uint8_t hud_MarkerColours[HUD_MARKER_COLOURS][3];

struct HudTopState {
    int32_t graphic;                // panel style, -1 while closed
    int32_t window;                 // the 648 x 48 panel window
    int32_t hotspot;                // the clock hot spot's slot
    PlyShape* pieces[3];            // right column, bottom right corner, top bar
    int32_t topX;                   // x of the top bar piece (by [Gfx] cur_res)
    GfxSurface* plan;               // ground plan picture
    uint8_t* map;                   // ground plan map, 3 bytes a pixel, top row first
    int32_t mapW, mapH;
    int32_t markers[HUD_MARKERS];   // marker objects, -1 free
    int32_t expand;                 // the expand button
    // Panel objects, -1 while absent.
    int32_t crest, icon, name, cornerA, cornerB, cornerC, sign, needle, money, townCrest;
    int32_t visible;
    int32_t moneySource;            // 0 the purse, else the trading-office kind
    int32_t barCount, expanded;
    // What the location corner last saw.
    int32_t lastCounter;
    GebaeudeInst* lastBuilding;
    ObjektInst* lastRoom;
    // What the last frame drew (read by the tests and the picture).
    int32_t dateX;
    int32_t minuteFrame, hourFrame;
    int32_t needleFrame;
    char moneyText[96];
    char dateText[64];
    // The loading bar.
    int32_t loading, loadSlider, loadCalls;
};
extern HudTopState hud_Top;

int32_t hud_PanelGraphicIndex();
void hud_OpenTopPanel(int32_t graphic);
void hud_CloseTopPanel();
void hud_Redraw();
void hud_ShowPanel(int visible);
int hud_IsPanelObject(int32_t object);
// The button of the top panel a click on the object opens (HudPanelButton), HUD_BUTTON_NONE
// for any other object: the crest the family tree, the name the player's statistics, the
// action-point icon the privileges, the money the inventory, the town crest the city's
// statistics, the two corners the comparison and the message filter.
int32_t hud_PanelButtonOf(int32_t object);
void hud_ClearPanelButtons();
void hud_SetPanelCurrency(const GebaeudeInst* building);
void hud_UpdateLocationView(uint32_t flags);
void hud_ShowGroundPlan();
void hud_SceneLoadProgress(int phase, int32_t done, int32_t total);

// The rooms of a building in marker order; the count (at most max).
int hud_BuildingRooms(GebaeudeInst* building, ObjektInst** rooms, int max);
// The marker colour entry of a pixel, -1 when it is in none.
int hud_MarkerEntry(const uint8_t* rgb);
// The amount the money display shows (before the conversion to credits) and
// the city it is counted in.
int32_t hud_PanelMoney(int* city);
