// Every hook table of the program with its slot names: the install check walks them.
// A table added to the code without a line here fails HookSlots.EveryTableIsListed.
#include "tests/layers/hook_tables.h"

#include "ai/ai_cut_hooks.h"
#include "ai/ai_hooks.h"
#include "ai/ai_master_hooks.h"
#include "ai/aip_hooks.h"
#include "ai/am_office_hooks.h"
#include "ai/am_roundend_hooks.h"
#include "app/menus.h"
#include "app/menus_newgame.h"
#include "app/options_screens.h"
#include "app/options_slots.h"
#include "app/spine_round.h"
#include "app/spine_session.h"
#include "characters/ch_notice_hooks.h"
#include "characters/ch_session_hooks.h"
#include "characters/ch_sound_hooks.h"
#include "characters/ch_town_hooks.h"
#include "cutscenes/cut_roundend_hooks.h"
#include "cutscenes/cut_service_hooks.h"
#include "events/he_participants.h"
#include "events/hooks/ai_event_hooks.h"
#include "events/hooks/cut_event_hooks.h"
#include "events/hooks/d3_event_hooks.h"
#include "events/hooks/opt_event_hooks.h"
#include "events/hooks/pol_intrigue_hooks.h"
#include "events/hooks/pol_roundend_hooks.h"
#include "events/hooks/gv_event_hooks.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/hooks/soc_event_hooks.h"
#include "events/hooks/scr_event_hooks.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/types/ht_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/kampf_hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "politics/cannons/kan_hooks.h"
#include "politics/core/pol_notices.h"
#include "screens/items/ob_use_hooks.h"
#include "screens/trade_hooks.h"
#include "screens/trade_training_hooks.h"
#include "screens/trade_transport_hooks.h"
#include "server/srv_conn.h"
#include "sound/game/sv_sound_hooks.h"
#include "sound/snd_notice_hooks.h"
#include "town/init_location_hooks.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_town_life.h"
#include "town/lc_townview.h"
#include "town/map_hooks.h"
#include "town/rt_map_hooks.h"
#include "town/sv_cursor_text.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_players_hooks.h"
#include "town/sv_weather.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_notice_hooks.h"
#include "world/cm_hooks.h"
#include "world/gm_hooks.h"
#include "world/hooks/ai_model_hooks.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/gv_model_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/he_model_hooks.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/hooks/he_setup_hooks.h"
#include "world/hooks/he_town_hooks.h"
#include "world/hooks/he_unit_hooks.h"
#include "world/hooks/kampf_unit_hooks.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/main_setup_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/hooks/pol_unit_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/hooks/snd_model_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/save/ls_hooks.h"

namespace {

// Builds one row from a table's address and the array that names its slots. Both sizes come from
// the types, so nobody has to type or update a number: T is the struct the pointer points to, and
// N is the length of the array, known only because the array is taken by reference and has not
// decayed to a pointer. For a table of three function pointers of 8 bytes, named by two entries of
// widths 1 and 2, the row gets size 24 and slotCount 2; EveryTableIsListed then adds 1 + 2 and
// compares 3 * 8 with 24.
template <class T, size_t N>
HookTable table(const char* header, const char* name, T* address, const HookSlot (&slots)[N])
{
    // The row is filled by position, so these values must follow the field order of HookTable.
    // Header and name are both plain strings, and the compiler accepts them swapped; the name
    // check in EveryTableIsListed would then fail. The address loses its type here by becoming a
    // void pointer, which is why the size has to be taken in this place. Size is in bytes and is
    // what HookReset copies and clears, while slotCount is the number of names: an entry of width
    // 4 counts once in slotCount but stands for four pointers in size.
    return HookTable{header, name, address, sizeof(T), slots, int(N)};
}

}  // namespace

// To add a table, include its header above and give it a row here. The header is written from the
// source root and the name is the variable's own, because EveryTableIsListed finds the declaration
// of the slot names in the header text and compares strings such as "cm_Hook in world/cm_hooks.h"
// both ways. The header's folder also decides which install is checked: world/cm_hooks.h is looked
// at after both the server's and the clients' install, politics/cannons/kan_hooks.h only after the
// clients', and server/srv_conn.h only after the server's. A table that moves to another folder
// may therefore need other lines in null_slots.txt.
const std::vector<HookTable>& hook_Tables()
{
    // Built on the first call and kept until the program ends, so each caller sees the same rows
    // in the same order; HookReset needs this, as it matches saved bytes to tables by index alone.
    // The rows hold addresses and not copies, so an install that runs later is seen without
    // building the list again. Variable, slot names and both strings of a row must belong to one
    // table: slot names taken from another table of equal size would still pass the size check,
    // and null slots would be reported under wrong names. The order of the rows doesn't change the
    // reports, which are collected in sorted sets.
    static const std::vector<HookTable> tables = {
        table("ai/am_roundend_hooks.h", "am_RoundEndHooks", &am_RoundEndHooks, am_RoundEndHooksSlots),
        table("ai/ai_cut_hooks.h", "ai_CutHooks", &ai_CutHooks, ai_CutHooksSlots),
        table("ai/ai_hooks.h", "ai_PolHooks", &ai_PolHooks, ai_PolHooksSlots),
        table("ai/ai_master_hooks.h", "ai_MasterHooks", &ai_MasterHooks, ai_MasterHooksSlots),
        table("ai/ai_hooks.h", "ai_ScreenHooks", &ai_ScreenHooks, ai_ScreenHooksSlots),
        table("ai/ai_hooks.h", "ai_TownHooks", &ai_TownHooks, ai_TownHooksSlots),
        table("ai/aip_hooks.h", "aip_Hooks", &aip_Hooks, aip_HooksSlots),
        table("ai/am_office_hooks.h", "am_OfficeHooks", &am_OfficeHooks, am_OfficeHooksSlots),
        table("app/menus.h", "menu_MainHooks", &menu_MainHooks, menu_MainHooksSlots),
        table("app/menus_newgame.h", "menu_NewGameHooks", &menu_NewGameHooks, menu_NewGameHooksSlots),
        table("app/options_screens.h", "opt_ScreenHooks", &opt_ScreenHooks, opt_ScreenHooksSlots),
        table("app/options_slots.h", "opt_SaveHooks", &opt_SaveHooks, opt_SaveHooksSlots),
        table("app/spine_round.h", "main_RoundHooks", &main_RoundHooks, main_RoundHooksSlots),
        table("app/spine_session.h", "main_SessionHooks", &main_SessionHooks, main_SessionHooksSlots),
        table("characters/ch_notice_hooks.h", "ch_NoticeHooks", &ch_NoticeHooks, ch_NoticeHooksSlots),
        table("characters/ch_session_hooks.h", "ch_SessionHooks", &ch_SessionHooks, ch_SessionHooksSlots),
        table("characters/ch_sound_hooks.h", "ch_SoundHooks", &ch_SoundHooks, ch_SoundHooksSlots),
        table("characters/ch_town_hooks.h", "ch_TownHooks", &ch_TownHooks, ch_TownHooksSlots),
        table("cutscenes/cut_roundend_hooks.h", "cut_RoundEndHooks", &cut_RoundEndHooks, cut_RoundEndHooksSlots),
        table("cutscenes/cut_service_hooks.h", "cut_ServiceHooks", &cut_ServiceHooks, cut_ServiceHooksSlots),
        table("events/he_participants.h", "he_ParticipantHooks", &he_ParticipantHooks, he_ParticipantHooksSlots),
        table("events/hooks/ai_event_hooks.h", "ai_EventHooks", &ai_EventHooks, ai_EventHooksSlots),
        table("events/hooks/cut_event_hooks.h", "cut_EventHooks", &cut_EventHooks, cut_EventHooksSlots),
        table("events/hooks/d3_event_hooks.h", "d3_EventHooks", &d3_EventHooks, d3_EventHooksSlots),
        table("events/hooks/gv_event_hooks.h", "gv_EventHooks", &gv_EventHooks, gv_EventHooksSlots),
        table("events/hooks/opt_event_hooks.h", "opt_EventHooks", &opt_EventHooks, opt_EventHooksSlots),
        table("events/hooks/pol_intrigue_hooks.h", "pol_IntrigueHooks", &pol_IntrigueHooks, pol_IntrigueHooksSlots),
        table("events/hooks/pol_roundend_hooks.h", "pol_RoundEndHooks", &pol_RoundEndHooks, pol_RoundEndHooksSlots),
        table("events/hooks/evt_event_hooks.h", "evt_EventHooks", &evt_EventHooks, evt_EventHooksSlots),
        table("events/hooks/scr_event_hooks.h", "scr_EventHooks", &scr_EventHooks, scr_EventHooksSlots),
        table("events/hooks/soc_event_hooks.h", "soc_AiHooks", &soc_AiHooks, soc_AiHooksSlots),
        table("events/hooks/soc_event_hooks.h", "soc_ScreenHooks", &soc_ScreenHooks, soc_ScreenHooksSlots),
        table("events/hooks/soc_event_hooks.h", "soc_PolHooks", &soc_PolHooks, soc_PolHooksSlots),
        table("events/hooks/snd_event_hooks.h", "snd_EventHooks", &snd_EventHooks, snd_EventHooksSlots),
        table("events/hooks/sv_he_types_hooks.h", "sv_HeTypesHooks", &sv_HeTypesHooks, sv_HeTypesHooksSlots),
        table("events/hooks/trade_he_types_hooks.h", "trade_HeTypesHooks", &trade_HeTypesHooks, trade_HeTypesHooksSlots),
        table("events/types/ht_hooks.h", "ht_BudgetHooks", &ht_BudgetHooks, ht_BudgetHooksSlots),
        table("events/types/ht_hooks.h", "ht_BuildHooks", &ht_BuildHooks, ht_BuildHooksSlots),
        table("events/types/ht_hooks.h", "ht_CartHooks", &ht_CartHooks, ht_CartHooksSlots),
        table("events/types/ht_hooks.h", "ht_Hooks", &ht_Hooks, ht_HooksSlots),
        table("hud/ft_hud_hooks.h", "ft_HudHooks", &ft_HudHooks, ft_HudHooksSlots),
        table("hud/hud_hooks.h", "hud_EventHooks", &hud_EventHooks, hud_EventHooksSlots),
        table("hud/hud_hooks.h", "hud_Hooks", &hud_Hooks, hud_HooksSlots),
        table("hud/hud_hooks.h", "hud_TurnHooks", &hud_TurnHooks, hud_TurnHooksSlots),
        table("hud/kampf_hud_hooks.h", "kampf_HudHooks", &kampf_HudHooks, kampf_HudHooksSlots),
        table("hud/lc_hud_hooks.h", "lc_HudHooks", &lc_HudHooks, lc_HudHooksSlots),
        table("screens/trade_hooks.h", "trade_TownHooks", &trade_TownHooks, trade_TownHooksSlots),
        table("screens/trade_transport_hooks.h", "trade_TransportHooks", &trade_TransportHooks,
              trade_TransportHooksSlots),
        table("screens/items/ob_use_hooks.h", "ob_UseHooks", &ob_UseHooks, ob_UseHooksSlots),
        table("screens/trade_training_hooks.h", "trade_TrainingHooks", &trade_TrainingHooks,
              trade_TrainingHooksSlots),
        table("server/srv_conn.h", "srv_ConnHook", &srv_ConnHook, srv_ConnHookSlots),
        table("sound/game/sv_sound_hooks.h", "sv_SoundHooks", &sv_SoundHooks, sv_SoundHooksSlots),
        table("sound/snd_notice_hooks.h", "snd_NoticeHooks", &snd_NoticeHooks, snd_NoticeHooksSlots),
        table("town/init_location_hooks.h", "town_LocHooks", &town_LocHooks, town_LocHooksSlots),
        table("town/lc_screen_hooks.h", "lc_ScreenHooks", &lc_ScreenHooks, lc_ScreenHooksSlots),
        table("town/lc_townview.h", "lc_TurnHooks", &lc_TurnHooks, lc_TurnHooksSlots),
        table("town/map_hooks.h", "map_Hooks", &map_Hooks, map_HooksSlots),
        table("town/rt_map_hooks.h", "rt_MapHooks", &rt_MapHooks, rt_MapHooksSlots),
        table("town/sv_frame_hooks.h", "sv_FrameHooks", &sv_FrameHooks, sv_FrameHooksSlots),
        table("town/sv_players_hooks.h", "sv_PlayersHooks", &sv_PlayersHooks, sv_PlayersHooksSlots),
        table("town/sv_cursor_text.h", "sv_RemarkHooks", &sv_RemarkHooks, sv_RemarkHooksSlots),
        table("town/sv_town_life.h", "sv_TownLifeHooks", &sv_TownLifeHooks, sv_TownLifeHooksSlots),
        table("town/sv_weather.h", "sv_WeatherHooks", &sv_WeatherHooks, sv_WeatherHooksSlots),
        table("units/d3/d3_character_hooks.h", "d3_CharacterNodeHooks", &d3_CharacterNodeHooks, d3_CharacterNodeHooksSlots),
        table("units/d3/d3_notice_hooks.h", "d3_NoticeHooks", &d3_NoticeHooks, d3_NoticeHooksSlots),
        table("world/cm_hooks.h", "cm_Hook", &cm_Hook, cm_HookSlots),
        table("world/gm_hooks.h", "gm_Hooks", &gm_Hooks, gm_HooksSlots),
        table("world/hooks/ai_model_hooks.h", "ai_ModelHooks", &ai_ModelHooks, ai_ModelHooksSlots),
        table("world/hooks/ch_model_hooks.h", "ch_ModelHooks", &ch_ModelHooks, ch_ModelHooksSlots),
        table("world/hooks/cut_command_hooks.h", "cut_CommandHooks", &cut_CommandHooks, cut_CommandHooksSlots),
        table("world/hooks/d3_model_hooks.h", "d3_ModelHooks", &d3_ModelHooks, d3_ModelHooksSlots),
        table("world/hooks/gv_model_hooks.h", "gv_ModelHooks", &gv_ModelHooks, gv_ModelHooksSlots),
        table("world/hooks/he_command_hooks.h", "he_CommandHooks", &he_CommandHooks, he_CommandHooksSlots),
        table("world/hooks/he_model_hooks.h", "he_ModelHooks", &he_ModelHooks, he_ModelHooksSlots),
        table("world/hooks/he_persons_hooks.h", "he_PersonsHooks", &he_PersonsHooks, he_PersonsHooksSlots),
        table("world/hooks/he_setup_hooks.h", "he_SetupHooks", &he_SetupHooks, he_SetupHooksSlots),
        table("world/hooks/he_town_hooks.h", "he_TownHooks", &he_TownHooks, he_TownHooksSlots),
        table("world/hooks/he_unit_hooks.h", "he_UnitHooks", &he_UnitHooks, he_UnitHooksSlots),
        table("world/hooks/kampf_unit_hooks.h", "kampf_UnitHooks", &kampf_UnitHooks, kampf_UnitHooksSlots),
        table("world/hooks/lc_setup_hooks.h", "lc_SetupHooks", &lc_SetupHooks, lc_SetupHooksSlots),
        table("world/hooks/main_setup_hooks.h", "main_SetupHooks", &main_SetupHooks, main_SetupHooksSlots),
        table("world/hooks/pol_command_hooks.h", "pol_CommandHooks", &pol_CommandHooks, pol_CommandHooksSlots),
        table("world/hooks/pol_persons_hooks.h", "pol_PersonsHooks", &pol_PersonsHooks, pol_PersonsHooksSlots),
        table("world/hooks/pol_setup_hooks.h", "pol_SetupHooks", &pol_SetupHooks, pol_SetupHooksSlots),
        table("politics/core/pol_notices.h", "pol_NoticeHooks", &pol_NoticeHooks, pol_NoticeHooksSlots),
        table("politics/cannons/kan_hooks.h", "kan_FrameHooks", &kan_FrameHooks, kan_FrameHooksSlots),
        table("world/hooks/pol_town_hooks.h", "pol_TownHooks", &pol_TownHooks, pol_TownHooksSlots),
        table("world/hooks/pol_civic_hooks.h", "pol_CivicHooks", &pol_CivicHooks, pol_CivicHooksSlots),
        table("world/hooks/pol_unit_hooks.h", "pol_UnitHooks", &pol_UnitHooks, pol_UnitHooksSlots),
        table("world/hooks/scr_persons_hooks.h", "scr_PersonsHooks", &scr_PersonsHooks, scr_PersonsHooksSlots),
        table("world/hooks/snd_model_hooks.h", "snd_ModelHooks", &snd_ModelHooks, snd_ModelHooksSlots),
        table("world/hooks/sv_model_hooks.h", "sv_ModelHooks", &sv_ModelHooks, sv_ModelHooksSlots),
        table("world/save/ls_hooks.h", "ls_Hooks", &ls_Hooks, ls_HooksSlots),
    };
    // Returned by reference, so walking the list costs no copy and the reference stays good for
    // the rest of the run. Const protects the rows, not the tables behind them: address is a
    // pointer to writable memory, and HookReset::clearAll and the destructor of HookReset write
    // through it into the program's live tables. Code that only reads, as nullSlots does, should
    // convert the address to a pointer to const. The bytes there are function pointers in use by
    // the whole program, so a test that changes them should hold a HookReset for as long as it
    // does so.
    return tables;
}
