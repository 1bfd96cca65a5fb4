// The scroll form of the morning and the evening ("misc\scroll_perga"): its window 1
// holds the text, window 2 the title, and two objects of window 0 are animated.
#pragma once
#include <cstdint>

struct SvScroll {
    int32_t form;           // 0 none
    int32_t anim[2];        // the animated objects, -1 none
};
extern SvScroll sv_Scroll;

// Opens the scroll form (replacing an open one); the form, or -1 when it cannot be read.
int32_t sv_OpenScroll();
