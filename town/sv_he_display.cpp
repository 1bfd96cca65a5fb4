// The display table of the event types, filled by the event registration lists.
#include "town/sv_he_display.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "town/sv_town_life.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {
// Maps event types to what is shown of a person busy with them, in a flat table searched from the
// front. The registration lists fill it first; until then lookups find nothing. The first s_count
// entries are the valid ones, one per type, and the person queries at the end combine them with
// the clock, the running event and the weapon.
SvHeDisplay s_table[SV_HE_DISPLAYS];
int s_count;

// Indexed by season, the end hour excluded: season 1 runs from 7 to 21, so hour 20 is inside and
// hour 21 is not.
constexpr int kStart[4] = {8, 7, 8, 9}, kEnd[4] = {20, 21, 20, 19};
constexpr uint32_t kNoDisplay = 0x1000000;
}  // namespace

int sv_RegisterHeDisplay(int type, const char* anim, int workingHours, int symbol, int protoPos)
{
    char line[128];
    // Every game start registers again: a type keeps its place.
    SvHeDisplay* again = const_cast<SvHeDisplay*>(sv_HeDisplayOf(type));
    // A full table still accepts a type it already holds, since that needs no new slot.
    if (!again && s_count >= SV_HE_DISPLAYS) {
        std::snprintf(line, sizeof line, "sv_RegisterHeDisplay(): table full, type %d refused", type);
        err_Message(line);
        return 0;
    }
    // The last allowed position leaves room for both bytes of the number, at 158 and 159.
    if (type <= 0 || type >= HE_TYPES || protoPos < -1 || protoPos > SV_HE_DATA_LAST_U16) {
        std::snprintf(line, sizeof line, "sv_RegisterHeDisplay(): bad entry for type %d (position %d) refused",
                      type, protoPos);
        err_Message(line);
        return 0;
    }
    // The count rises only after both checks, so a refused entry leaves no gap.
    SvHeDisplay& d = again ? *again : s_table[s_count++];
    d.type = type;
    // Names longer than 15 characters are cut; null becomes an empty name.
    std::snprintf(d.anim, sizeof d.anim, "%s", anim ? anim : "");
    d.workingHours = workingHours;
    d.symbol = symbol;
    d.protoPos = protoPos;
    return 1;
}

const SvHeDisplay* sv_HeDisplayOf(int type)
{
    for (int i = 0; i < s_count; ++i)
        if (s_table[i].type == type)
            return &s_table[i];
    return nullptr;
}

const SvHeDisplay* sv_HeDisplayAt(int n)
{
    return n >= 0 && n < s_count ? &s_table[n] : nullptr;
}

int sv_HeDisplayCount() { return s_count; }

void sv_ClearHeDisplays()
{
    std::memset(s_table, 0, sizeof s_table);
    s_count = 0;
}

void sv_WorkingHours(int season, int* start, int* end)
{
    // An unknown season uses the hours of season 0.
    const int s = season >= 0 && season < 4 ? season : 0;
    *start = kStart[s];
    *end = kEnd[s];
}

bool sv_InWorkingHours()
{
    int a, b;
    sv_WorkingHours(gm_GetJahreszeit(&Jetzt), &a, &b);
    return Jetzt.stunde >= a && Jetzt.stunde < b;
}

int sv_HeAnimationFor(const Spieler* p, const GebaeudeInst* b, char* out)
{
    // The role holds only at the person's own workplace. On a 0 result out is left untouched.
    if (!p || !b || p->szene384 == 0 || (p->stateFlags & kNoDisplay) || gm_Arbeitsplatz(p) != b)
        return 0;
    const SvHeDisplay* d = sv_HeDisplayOf(p->szene384);
    if (!d || (d->workingHours && !sv_InWorkingHours()))
        return 0;
    std::snprintf(out, SV_HE_ANIM_NAME, "%s", d->anim);
    return 1;
}

int sv_HeStatusTexts(const Spieler* p, int32_t* out)
{
    int n = 0;
    if (!p)
        return 0;
    if (const HeEvent* e = he_Event(p->hEvent)) {
        for (int i = 0; i < s_count && n < 2; ++i) {
            const SvHeDisplay& d = s_table[i];
            if (d.type != e->type)
                continue;
            out[n++] = d.symbol;
            if (d.protoPos >= 0) {
                const uint8_t* q = e->data + d.protoPos;
                // The low byte comes first: bytes 44 and 1 give 300, hence graphic 523.
                out[n++] = SV_HE_OBJECT_GRAPHICS + (q[0] | q[1] << 8);
                break;
            }
        }
    }
    // Independent of the event, so an idle person can show a weapon too.
    if (const int w = sv_WeaponOf(p))
        out[n++] = SV_HE_OBJECT_GRAPHICS + w;
    return n;
}
