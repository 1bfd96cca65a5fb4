// The display table of the event types, filled by the event registration lists.
#include "town/sv_he_display.h"

#include <cstdio>
#include <cstring>

namespace {
SvHeDisplay s_table[SV_HE_DISPLAYS];
int s_count;
}  // namespace

int sv_RegisterHeDisplay(int type, const char* anim, int workingHours, int textId, int field)
{
    if (s_count >= SV_HE_DISPLAYS)
        return 0;
    SvHeDisplay& d = s_table[s_count++];
    d.type = type;
    std::snprintf(d.anim, sizeof d.anim, "%s", anim ? anim : "");
    d.workingHours = workingHours;
    d.textId = textId;
    d.field = field;
    return 1;
}

const SvHeDisplay* sv_HeDisplayOf(int type)
{
    for (int i = 0; i < s_count; ++i)
        if (s_table[i].type == type)
            return &s_table[i];
    return nullptr;
}

void sv_ClearHeDisplays()
{
    std::memset(s_table, 0, sizeof s_table);
    s_count = 0;
}
