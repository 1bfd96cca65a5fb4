// What the game model asks of the sound system: a named sound played once for the
// local player. Filled by the sound module; null without it (server, tests).
#pragma once

struct SndModelHooks {
    void (*play)(const char* name);
};

inline SndModelHooks snd_ModelHooks{};
