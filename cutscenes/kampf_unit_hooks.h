// What the person commands ask of combat: a person's weapon on his figure. Filled by the
// combat module; null without it (the weapon then shows nowhere).
#pragma once
#include <cstdint>

struct Spieler;

struct KampfUnitHooks {
    // kampf_ShowWaffe: the figure shows the weapon the person carries (or none).
    void (*showWaffe)(Spieler* person);
};

inline KampfUnitHooks kampf_UnitHooks{};
