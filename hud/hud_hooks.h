// Seams from the text output and the message boxes up to the frame step and
// the town view. The spine and the town view set their entries when they
// start; a null entry gives the stated fallback.
#pragma once
#include <cstdint>

struct HudHooks {
    // One frame of the frame step for the loop (its identity; null a wait that
    // is no loop) with the flag word: 1 while the loop goes on, 0 when it
    // ends. Fallback: none, so a modal box cannot wait and answers 0 at once.
    int (*frame)(const void* loop, uint32_t flags);
    // The flag word of the frame in progress. Fallback: 0.
    uint32_t (*flagWord)();
    // Asks the frame step to end the calling loop at its next frame.
    // Fallback: the box loop ends by itself after that frame.
    void (*endLoop)();
    // Draws the current widget's picture into a window (the note box's
    // window 0). Fallback: nothing drawn.
    void (*widget)(int32_t window);
};

inline HudHooks hud_Hooks{};
