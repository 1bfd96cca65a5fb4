// The GUI switches the frame step reads.
#include "hud/d2_gui_pending.h"

D2GuiState d2_Gui = {0, 0, 0, 0, 0};
