// The cutscene services' voices and music through the game sound, and the season,
// weather light and detail view of the town's locations.
#include "app/spine_cut_services.h"

#include "ai/aip_hooks.h"
#include "cutscenes/cut_random.h"
#include "cutscenes/cut_service_hooks.h"
#include "cutscenes/kampf_records.h"
#include "sound/game/snd_music.h"
#include "sound/game/snd_queue.h"
#include "sound/game/snd_voice.h"
#include "sound/sb_library.h"
#include "town/init_location.h"
#include "town/sv_town_life.h"
#include "town/sv_weather.h"

void main_InstallCutServiceHooks()
{
    sv_TownLifeHooks.weaponProt = [](const Spieler* s) {
        const KampfWaffe* w = kampf_GetWaffe(s);
        return w ? int(w->prot) : 0;
    };
    CutServiceHooks& h = cut_ServiceHooks;
    h.loadVoiceBank = snd_LoadLanguageBank;
    h.unloadBank = sb_UnloadSampleBank;
    h.playVoice = [](int speaker, SbBank* bank, const char* entry, int variant) {
        return snd_PlayVoice(speaker, bank, entry, variant).id;
    };
    h.playVoiceQueued = [](int speaker, SbBank* bank, const char* entry, int variant, uint32_t value) {
        return snd_PlayVoiceQueued(speaker, bank, entry, variant, value).id;
    };
    h.beginMusic = [](const char* file) {
        snd_ClearQueue();
        snd_BeginSpecialMusic(file);
    };
    h.endMusic = snd_EndSpecialMusic;
    h.applySeason = init_ApplySceneSeason;
    h.applyWeatherLight = sv_ApplyWeatherLight;
    h.showDetails = init_ShowBuildingDetails;
    // The trials' torture round of the computer persons draws the cutscenes' generator.
    aip_Hooks.cutRnd = cut_rnd;
    aip_Hooks.cutRndFloat = cut_rndfloat;
}
