// The 16-byte identifier both display stand-ins name their drivers and devices by.
#pragma once
#include <cstdint>

struct PlGuid {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
};
inline bool operator==(const PlGuid& a, const PlGuid& b) { return __builtin_memcmp(&a, &b, sizeof a) == 0; }
