// The display entries of the event types: what the scene view shows of a person
// whose current action is an event of the type (animation, working hours only,
// status text and the type-data field whose value the text shows).
#pragma once
#include <cstdint>

enum { SV_HE_DISPLAYS = 256, SV_HE_ANIM_NAME = 32 };

struct SvHeDisplay {
    int32_t type;                   // -1 free
    char anim[SV_HE_ANIM_NAME];     // empty: none
    int32_t workingHours;
    int32_t textId;
    int32_t field;                  // 16-bit field of the type data (-1 none)
};

// Adds an entry for a type: 1, or 0 when the table is full.
int sv_RegisterHeDisplay(int type, const char* anim, int workingHours, int textId, int field);
// The first entry of a type, null none.
const SvHeDisplay* sv_HeDisplayOf(int type);
void sv_ClearHeDisplays();
