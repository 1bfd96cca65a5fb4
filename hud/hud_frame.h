// What the frame step calls of the top panel, the tooltips and the keys, and
// the panel state it reads (hud_panel, hud_tooltip and hud_keys hold them).
#pragma once
#include <cstdint>

// Buttons of the top panel a click can open.
enum HudPanelButton : int32_t {
    HUD_BUTTON_NONE = -1, HUD_BUTTON_PRIVILEGES, HUD_BUTTON_COMPARE, HUD_BUTTON_INVENTORY,
    HUD_BUTTON_STATS, HUD_BUTTON_FILTER, HUD_BUTTON_CITY, HUD_BUTTON_FAMILY, HUD_BUTTON_FASTFORWARD,
};

struct HudPanelState {
    int32_t open;                   // the top panel is open
    int32_t enabled;                // the panel switch
    int32_t tooltip;                // a tooltip or the loading bar is shown: no cursor text
    int32_t buildingTooltip;        // a building tooltip is shown
    int32_t clicked;                // HudPanelButton clicked this frame
};
extern HudPanelState hud_Panel;

void hud_UpdateTooltip();
void hud_UpdateTopPanel(int mode, uint32_t flags);
void hud_SetCursorOffset();
void hud_HandleSystemKeys();
void hud_HandleHotkeys();
