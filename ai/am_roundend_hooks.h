// What the round end asks of the computer characters. Filled by that module when it is
// built; null without it (nothing happens).
#pragma once

struct AmRoundEndHooks {
    // am_RandomizeGroup3: random behaviour flags for the kind-3 characters, sent.
    void (*randomizeGroup3)();
};

inline AmRoundEndHooks am_RoundEndHooks{};
