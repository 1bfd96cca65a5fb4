// Seeded, deterministic mutations of a good file for the fuzz suites: bit flips,
// truncation, inflated length fields and overwritten runs. The same good bytes,
// seed and round always give the same mutant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using MutBytes = std::vector<uint8_t>;

// The round-th mutant of good. The first keep bytes are left alone (a header
// the suite wants to get past), unless every byte is kept.
MutBytes mut_Mutate(const MutBytes& good, uint32_t seed, uint32_t round, size_t keep = 0);

// Feeds rounds mutants of good to read; a failure names the seed and round, so
// that mut_Mutate(good, seed, round) gives the input again (OST_FUZZ_TRACE=1 in
// the environment prints each before it is read, for crashes). Each further
// call with the same seed in one process moves on to other mutants.
void mut_Run(const MutBytes& good, uint32_t seed, uint32_t rounds,
             const std::function<void(const MutBytes&)>& read, size_t keep = 0);
