#include "tests/support/mutator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/bytes.h"

namespace {

// A small linear congruential generator of our own: the same numbers everywhere.
struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s ^ (s >> 15);
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

// Values that break length and count fields.
const uint32_t kHuge[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x40000000u, 0x00010000u, 0x0000FFFFu,
                          0x00007FFFu, 0x00008000u};

void inflate(MutBytes& b, size_t at, Rng& r)
{
    uint32_t v = kHuge[r.below(sizeof kHuge / sizeof kHuge[0])];
    int width = r.below(3) == 0 ? 2 : 4;
    if (at + 4 > b.size())
        width = 2;
    if (at + 2 > b.size())
        return;
    if (r.below(4) == 0) {  // a little more than there is
        uint32_t old = width == 4 ? by_GetU32(b.data() + at) : by_GetU16(b.data() + at);
        v = old + 1 + r.below(64) + static_cast<uint32_t>(b.size());
    }
    if (width == 4 && at + 4 <= b.size())
        by_PutU32(b.data() + at, v);
    else if (at + 2 <= b.size())
        by_PutU16(b.data() + at, static_cast<uint16_t>(v));
}

}  // namespace

MutBytes mut_Mutate(const MutBytes& good, uint32_t seed, uint32_t round, size_t keep)
{
    MutBytes b = good;
    if (b.empty())
        return b;
    if (keep >= b.size())
        keep = 0;
    Rng r{seed * 2654435761u ^ (round + 1) * 40503u};
    r.next();
    const size_t span = b.size() - keep;
    auto pick = [&] { return keep + r.below(static_cast<uint32_t>(span)); };
    int edits = 1 + static_cast<int>(r.below(4));
    for (int e = 0; e < edits && b.size() > keep; ++e) {
        switch (r.below(4)) {
        case 0: {  // bit flips
            int flips = 1 + static_cast<int>(r.below(8));
            for (int i = 0; i < flips; ++i)
                b[pick()] ^= static_cast<uint8_t>(1u << r.below(8));
            break;
        }
        case 1:  // truncation
            b.resize(keep + r.below(static_cast<uint32_t>(b.size() - keep)));
            return b;
        case 2:  // a length or count field made huge or just too large
            inflate(b, pick() & ~size_t(1), r);
            break;
        default: {  // a run of one byte
            size_t at = pick();
            size_t n = 1 + r.below(16);
            uint8_t v = r.below(2) ? 0xFF : static_cast<uint8_t>(r.next());
            for (size_t i = at; i < b.size() && i < at + n; ++i)
                b[i] = v;
            break;
        }
        }
    }
    return b;
}

void mut_Run(const MutBytes& good, uint32_t seed, uint32_t rounds, const std::function<void(const MutBytes&)>& read,
             size_t keep)
{
    // A test run again in the same process (--gtest_repeat) gets new mutants.
    static std::map<uint32_t, uint32_t> runs;
    seed += 7919u * runs[seed]++;
    for (uint32_t round = 0; round < rounds; ++round) {
        MutBytes b = mut_Mutate(good, seed, round, keep);
        // A crash leaves no gtest output: say which round it was first.
        if (std::getenv("OST_FUZZ_TRACE"))
            std::fprintf(stderr, "fuzz seed %u round %u (%zu bytes)\n", seed, round, b.size());
        SCOPED_TRACE("fuzz seed " + std::to_string(seed) + " round " + std::to_string(round));
        read(b);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
