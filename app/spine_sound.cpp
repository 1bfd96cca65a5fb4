// The game sound's view of the town (turn, interior, site) and the message boxes'
// samples through the game sound.
#include "app/spine_sound.h"

#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "sound/game/snd_voice.h"
#include "sound/game/sv_sound_hooks.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "units/d3/d3_character_hooks.h"

void main_InstallSoundHooks()
{
    // Only a player's own turn, not the replay of the boxes after loading.
    sv_SoundHooks.townViewActive = [] { return sv_EventView.turnFlag == 1; };

    // The interface samples sit in no bank of their own: the first loaded bank that
    // holds the name plays it.
    snd_EventHooks.playInterface = [](const char* name) { sb_GetSampleHandleEx(nullptr, name, 1, 63, 127, 0, 0); };
    snd_EventHooks.playVoiceQueued = [](const char* name) {
        return snd_PlayVoiceQueued(SND_SPEAKER_PLAIN, nullptr, name, 0, 2000).id;
    };
    snd_EventHooks.playVoice = [](int speaker, const char* name, int variant, uint32_t value) {
        snd_PlayVoiceQueued(speaker, nullptr, name, variant, value);
    };
    snd_EventHooks.stopSample = [](uint32_t id) {
        SbHandle h;
        h.id = id;
        sb_StopSampleHandle(h, 0);
    };
    // The fires' sounds at the burning building's scene node.
    snd_EventHooks.attachLoop3D = [](uint32_t node, const char* name, int volume, float range) {
        D3SceneObject* o = d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(node) : nullptr;
        const SbHandle h = o ? sb_GetSampleHandle(nullptr, name) : SbHandle{};
        if (!h)
            return;
        if (D3sndSource* s = d3snd_Attach(h, o, volume, range))
            d3snd_Play(s, 0, 0, 0);
        else
            sb_FreeSampleHandle(h);     // the node sounds already
    };
    snd_EventHooks.playAt3D = [](uint32_t node, const char* name, int volume, float range) {
        D3SceneObject* o = d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(node) : nullptr;
        if (o)
            d3snd_PlayAt(sb_GetSampleHandle(nullptr, name), o, volume, range);
    };
    snd_EventHooks.detach3D = [](uint32_t node) {
        D3SceneObject* o = d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(node) : nullptr;
        const D3sndWorld* w = d3snd_World();
        if (o && w && w->source_of)
            d3snd_Detach(w->source_of(o));
    };
}
