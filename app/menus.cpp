// The main menu until its screens are built: frames of the menu's flag word
// until the quit flag is set.
#include "app/menus.h"

#include "app/spine.h"
#include "app/spine_pending.h"

namespace {
constexpr uint32_t kMenuFlags = 0x24087;
}

void main_Menue()
{
    main_Spine.modeByte = 0;
    while (!main_QuitRequested && MASTER(main_Menue, kMenuFlags)) {
    }
    main_Master.unwindCount = 1;
    while (MASTER(main_Menue, kMenuFlags)) {
    }
}
