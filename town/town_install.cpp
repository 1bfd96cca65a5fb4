// Fills what the players' panels ask of the town view's contact menus, and what the
// command layer, the savegame and the locations ask of the day's weather.
#include "town/town_install.h"

#include "events/hooks/pol_intrigue_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "sound/game/sv_sound_hooks.h"
#include "town/init_location_hooks.h"
#include "town/lc_bauplatz.h"
#include "town/lc_entry.h"
#include "town/lc_markt.h"
#include "town/lc_townview.h"
#include "town/map_townmap.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_info_panel.h"
#include "town/sv_location.h"
#include "town/sv_pennants.h"
#include "town/sv_town_life.h"
#include "town/sv_weather.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_hooks.h"

namespace {

// The day-start message: the plan of the message's day from midnight, drawn.
void planDay(int day)
{
    const GameTime t{day, 0, 0, 0};
    sv_PlanDayWeather(&t, 1);
}

}  // namespace

void town_Install()
{
    sv_InstallContactHooks();
    sv_InstallLocationHooks();
    sv_InstallTownLifeHooks();
    pol_IntrigueHooks.isAtDoor = sv_IsAtDoor;
    sv_InstallPennantHooks();
    lc_InstallTownViewHooks();
    lc_InstallBauplatzHooks();
    map_InstallHooks();
    cm_Hook.planDayWeather = planDay;
    ls_Hooks.getWetter = sv_GetWetter;
    ls_Hooks.putWetter = sv_PutWetter;
    town_LocHooks.applyWeatherLight = sv_ApplyWeatherLight;
    town_LocHooks.personsPresent = sv_PersonsPresentIn;
    lc_HudHooks.statusText = sv_SetStatusText;
    sv_HeTypesHooks.lookupBuildingKindEntry = lc_LookupOpeningHours;
    cm_Hook.updateCartFlags = sv_UpdateCartFlags;
    lc_HudHooks.changeRoom = [](ObjektInst* room) {
        // A stall's screen leaves its room as the stall chosen next, none ending it.
        if (lc_InMarktstand())
            sv_CurRoom = room;
        else if (room)
            lc_ChangeRoom(-1, room->prot);
    };
    lc_HudHooks.clearMouseState = sv_ClearSelection;
    lc_HudHooks.hideGameWindows = sv_HideGameWindows;
    lc_HudHooks.infoPanelForm = [] { return sv_InfoPanel.form; };
    lc_HudHooks.closeInfoPanel = [] {
        // Closed from outside: built anew when the view runs again.
        sv_CloseInfoPanel();
        sv_InfoPanel.rebuild = 1;
    };
    lc_HudHooks.compareBar = [](int32_t window, int32_t x, int32_t y, uint16_t person, int row, int32_t graphic) {
        const int32_t was = d2_CurrentWindow;
        d2_CurrentWindow = window;
        sv_CompareBar(x, y, gm_SpielerAt(person), row, graphic);
        d2_CurrentWindow = was;
    };
    lc_HudHooks.drawBar = [](int32_t window, int32_t x, int32_t y, int32_t value, int32_t graphic) {
        const int32_t was = d2_CurrentWindow;
        d2_CurrentWindow = window;
        sv_DrawBar(x, y, value, graphic);
        d2_CurrentWindow = was;
    };
    sv_SoundHooks.selected = [](int i) { return i >= 0 && i < SV_PERSON_MARKS && sv_Selected[i] != 0; };
}
