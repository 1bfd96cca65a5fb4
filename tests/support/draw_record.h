// A record of the general generator's draws: how many rnd_ draws lie between two
// states of the calling thread's generator, so a test can pin a function's draws.
#pragma once
#include <cstdint>

#include "base/random.h"

// Draws from state before to state after; -1 when after is not reached in limit steps.
inline int rec_DrawsBetween(uint32_t before, uint32_t after, int limit = 100000)
{
    uint32_t s = before;
    for (int n = 0; n <= limit; ++n) {
        if (s == after)
            return n;
        s = s * 214013u + 2531011u;
    }
    return -1;
}

// Seeds the generator and counts the draws of what runs until draws() is asked.
class DrawRecord {
public:
    explicit DrawRecord(uint32_t seed = 12345u) : start_(seed) { rnd_Seed(seed); }
    int draws() const { return rec_DrawsBetween(start_, rnd_GetState()); }
    void restart(uint32_t seed)
    {
        start_ = seed;
        rnd_Seed(seed);
    }

private:
    uint32_t start_;
};
