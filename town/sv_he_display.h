// The display entries of the event types: what the scene view shows of a person
// whose current action is an event of the type (the role of his location script,
// whether it holds only in working hours, the status symbol and where the type data
// keeps the prototype whose graphic is the second symbol).
#pragma once
#include <cstdint>

struct Spieler;

enum { SV_HE_DISPLAYS = 48, SV_HE_ANIM_NAME = 16, SV_HE_DATA_LAST_U16 = 158, SV_HE_OBJECT_GRAPHICS = 223 };

struct SvHeDisplay {
    int32_t type;                   // 0 ends the table
    char anim[SV_HE_ANIM_NAME];     // role name, empty none
    int32_t workingHours;           // non-zero: only within the season's working hours
    int32_t symbol;                 // status symbol graphic
    int32_t protoPos;               // byte of a 16-bit prototype in the type data, -1 none
};

// Adds an entry: 1, or 0 (logged) when the table is full or the entry is bad.
int sv_RegisterHeDisplay(int type, const char* anim, int workingHours, int symbol, int protoPos);
// The first entry of a type, null none; the entry n in registration order.
const SvHeDisplay* sv_HeDisplayOf(int type);
const SvHeDisplay* sv_HeDisplayAt(int n);
int sv_HeDisplayCount();
void sv_ClearHeDisplays();

// Working hours of season 0-3: start <= hour < end.
void sv_WorkingHours(int season, int* start, int* end);
// The current hour lies within the current season's working hours.
bool sv_InWorkingHours();

// The role name of the person's current action in the building: 1 with the name
// (at most SV_HE_ANIM_NAME bytes with its end), 0 none.
int sv_HeAnimationFor(const Spieler* person, const struct GebaeudeInst* building, char* out);
// The person's status symbols (graphics) into out (room for 4): their number.
int sv_HeStatusTexts(const Spieler* person, int32_t* out);
