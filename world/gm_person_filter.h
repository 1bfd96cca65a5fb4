// The 80-byte person filter the person choosers and the town map's target picker
// share: the building part (the 64-bit category mask, the occupancy mode, the owner
// exclusion), the choosers' own part and the picker's frame graphic.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PersonFilter {
    uint32_t maskLow, maskHigh;     // 0 categories 0..63; high word bit 30 public buildings
                                    //   excluded, bit 31 buildings with flag 0x1 excluded
    int32_t mode;                   // 8 occupancy mode 0..7
    uint32_t exclusion;             // 12 bit 0: the excluded owners apply
    uint16_t excluded[4];           // 16 person indexes (0xFFFF empty)
    uint8_t persons[52];            // 24 the person choosers' part
    int32_t frameGraphic;           // 76 0: chosen by the picker's flags
};
#pragma pack(pop)
static_assert(sizeof(PersonFilter) == 80 && offsetof(PersonFilter, mode) == 8);
static_assert(offsetof(PersonFilter, excluded) == 16 && offsetof(PersonFilter, frameGraphic) == 76);
