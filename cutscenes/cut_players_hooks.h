// What the family choice asks of the cutscenes: the cutscene sky. Filled by
// the cutscenes when they start; null entries do nothing.
#pragma once

struct CutPlayersHooks {
    // cut_SetSky (sky name).
    void (*setSky)(const char* name);
    // cut_RemoveSky ().
    void (*removeSky)();
};

inline CutPlayersHooks cut_PlayersHooks{};
