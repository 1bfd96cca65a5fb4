#include "hud/hud_frame.h"

HudPanelState hud_Panel = {0, 1, 0, 0, HUD_BUTTON_NONE};

void hud_UpdateTooltip() {}
void hud_UpdateTopPanel(int, uint32_t) {}
void hud_SetCursorOffset() {}
void hud_HandleSystemKeys() {}
void hud_HandleHotkeys() {}
