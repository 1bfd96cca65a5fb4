// The scene view's info panel. Least form: the panel is not built, so nothing refreshes.
#include "town/sv_info_panel.h"

void sv_UpdateInfoPanel() {}
