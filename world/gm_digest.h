// The state digest: one hash over the game model's tables, walked by index, so that
// machines that ran the same commands can compare their state.
#pragma once
#include <cstdint>

// Covers the object, building and person tables (used slots), the extra records, both
// relation matrices, the counters and the current time, and the markets, cities, town
// index and price caches (gm_StadtDigest). Handles that only presentation
// holds (3D nodes, characters, a person's current action event) and the head icon,
// which each machine takes from its own figures and name list, are left out.
uint64_t gm_Digest();
