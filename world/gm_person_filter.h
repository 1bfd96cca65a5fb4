// The 80-byte person filter the person choosers, the town map's target picker and the
// computer characters share: the person test's bits and favour window, the building
// test's category masks, occupancy mode and owner exclusion, the chooser's options and
// the picker's title and frame graphic. Callers zero it first.
#pragma once
#include <cstddef>
#include <cstdint>

// Bits of personFlags: every bit of the first group must hold; of the kind bits at
// least one when any is set.
enum : uint32_t {
    PF_NOT_FEMALE = 0x1, PF_NOT_MALE = 0x2, PF_FAMILY = 0x4, PF_NOT_FAMILY = 0x8, PF_OCCUPIED = 0x10,
    PF_NOT_STATE_40000000 = 0x20, PF_KIND1 = 0x40, PF_AVATAR = 0x80, PF_HUMAN_OR_OFFICE = 0x100,
    PF_MINOR = 0x200, PF_ADULT = 0x400, PF_OFFICE = 0x800, PF_UNWED = 0x1000, PF_NO_FIGURE = 0x2000,
    PF_NOT_HUMAN = 0x4000, PF_HUMAN = 0x8000, PF_HOME = 0x10000, PF_NOT_STATE_800000 = 0x20000,
    PF_HISTORICAL = 0x40000,
    PF_KIND_HUMANS = 0x100000, PF_KIND_HOST = 0x200000, PF_KIND_RIVALS = 0x400000, PF_KIND_TOWNSFOLK = 0x800000,
    PF_KIND_ANY = 0xF00000,
};
// Bits of options.
enum : uint8_t { PF_EXCLUDE_OWNERS = 0x1, PF_EXCLUDE_PERSONS = 0x2, PF_STAY_OPEN = 0x4 };
// The high category word's own bits.
enum : uint32_t { PF_HIGH_CATEGORIES = 0x3FFFFFFF, PF_HIGH_NO_PUBLIC = 0x40000000, PF_HIGH_NO_LOCKED = 0x80000000 };

#pragma pack(push, 1)
struct PersonFilter {
    int32_t showAll;            // 0  word 0: failing persons still shown (disabled)
    uint32_t personFlags;       // 4  word 1: PF_* bits, 0 everybody passes
    uint32_t categoryMask;      // 8  word 2: building categories 0..31
    uint32_t categoryMaskHigh;  // 12 word 3: categories 32..61 and the PF_HIGH_* bits
    int32_t occupancy;          // 16 word 4: occupancy mode 0..7
    uint8_t options;            // 20 word 5: PF_EXCLUDE_* and PF_STAY_OPEN
    uint8_t pad21[3];           // 21
    int32_t noHighOffices;      // 24 word 6: the chooser's high-office button disabled
    uint16_t excluded[16];      // 28 words 7..14: person indices, 0xFFFF none; the first four count
    int32_t favourRange;        // 60 word 15: only favours in [favourMin, favourMax] pass
    float favourMin, favourMax; // 64, 68 words 16, 17
    int32_t mapTitle;           // 72 word 18: the text the town-map picker shows
    int32_t frameGraphic;       // 76 word 19: the picker's frame, 0 chosen by its flags
};
#pragma pack(pop)
static_assert(sizeof(PersonFilter) == 80 && offsetof(PersonFilter, occupancy) == 16);
static_assert(offsetof(PersonFilter, categoryMask) == 8 && offsetof(PersonFilter, options) == 20);
static_assert(offsetof(PersonFilter, excluded) == 28 && offsetof(PersonFilter, favourRange) == 60);
static_assert(offsetof(PersonFilter, mapTitle) == 72 && offsetof(PersonFilter, frameGraphic) == 76);
