/*
 * Defines the shared panel state: closed but enabled at start, no button clicked.
 */
#include "hud/hud_frame.h"

HudPanelState hud_Panel = {0, 1, 0, 0, HUD_BUTTON_NONE};
