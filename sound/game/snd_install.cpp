// The model's one-shot sounds through the sample library; the character counts of the
// ambience through the character table.
#include "sound/game/snd_install.h"

#include "characters/ch_character.h"
#include "characters/ch_sound_hooks.h"
#include "sound/sb_library.h"
#include "world/hooks/snd_model_hooks.h"

void snd_InstallGameSound()
{
    // Played once, centred, at full volume from whichever bank holds the name.
    snd_ModelHooks.play = [](const char* name) { sb_GetSampleHandleEx(nullptr, name, 1, 63, 127, 0, 0); };
    // The hooks take a visible-only flag; the table counts hidden characters on request.
    ch_SoundHooks.count = [](int universe, int visibleOnly) { return ch_Count(universe, visibleOnly ? 0 : 1); };
    ch_SoundHooks.countNear = [](int universe, int visibleOnly, const float point[3], float radius) {
        const D3Vector p{point[0], point[1], point[2]};
        return ch_CountNear(universe, visibleOnly ? 0 : 1, &p, radius);
    };
}
