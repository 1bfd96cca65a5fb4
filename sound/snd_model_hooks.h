// What the game model asks of the sound system: a named sound played once for the
// local player. Filled by the sound module; null without it (server, tests).
#pragma once

struct SndModelHooks {
    void (*play)(const char* name);
    // Called when a loaded sample bank is freed (the SbBank record) and when a play
    // handle's slot is given to a new handle (the old SbHandle id as the pointer value).
    void (*recordFreed)(void* record);
};

inline SndModelHooks snd_ModelHooks{};
