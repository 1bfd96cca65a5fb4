// The offices' building filter and the least form of the person chooser of a building.
#include "politics/office_filter.h"

#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Stands for no owner or no user in a building's 16-bit index fields.
constexpr uint16_t kNobody = 0xFFFF;

bool isTown(uint16_t owner)
{
    // The owner field is an index while the hook returns an id, so the record is fetched and its
    // id compared. Without the hook no owner counts as the town.
    const Spieler* s = owner != kNobody ? gm_SpielerAt(owner) : nullptr;
    return s && gm_Hooks.stadtPerson && s->id == gm_Hooks.stadtPerson();
}

}  // namespace

int office_BuildingPassesFilter(int person, const PersonFilter* f, const GebaeudeInst* g)
{
    if (!g || !g->prot)
        return 0;
    if (!f)
        return 1;
    const GebaeudeProt* p = gm_GebProt(g->prot);
    const int c = p ? p->kategorie : 0;
    const uint32_t maskLow = f->maskLow, maskHigh = f->maskHigh;
    // Categories 0 to 31 use the low word, 32 to 61 the high one: category 34 tests bit 2 of
    // maskHigh. If no category bit is set, nothing is filtered here. Bits 30 and 31 are switches,
    // not categories, hence the 0x3fffffff and the limit of 62.
    const uint32_t categories = c < 32 ? maskLow : maskHigh;
    const uint32_t bit = 1u << (c & 31);
    if ((maskLow || (maskHigh & 0x3fffffff)) && c < 62 && !(categories & bit))
        return 0;
    if ((maskHigh & 0x40000000u) && gm_IsAmtsgebaeude(g))
        return 0;
    if ((maskHigh & 0x80000000u) && (g->flags & 0x1))
        return 0;
    const uint16_t owner = g->besitzer;
    const bool none = owner == kNobody, own = owner == uint16_t(person);
    const int32_t mode = f->mode;
    switch (mode) {
    case 1: if (!none) return 0; break;
    case 2: if (none) return 0; break;
    case 3: if (!none && !own) return 0; break;
    case 4: if (!own) return 0; break;
    // An unowned building passes mode 5 but fails mode 6.
    case 5: if (own) return 0; break;
    case 6: if (none || own) return 0; break;
    case 7: if (none || own || isTown(owner)) return 0; break;
    default: break;
    }
    const uint32_t exclusion = f->exclusion;
    // Unowned buildings skip this test, so an entry of 0xFFFF in the list excludes nothing.
    if ((exclusion & 0x1) && !none)
        for (int i = 0; i < 4; ++i) {
            const uint16_t x = f->excluded[i];
            if (x == owner)
                return 0;
        }
    return 1;
}

void* office_PickPersonOfGebaeude(GebaeudeInst* g, const PersonFilter*, const char*,
                                  int (*callback)(void* result, void* where))
{
    if (!g)
        return nullptr;
    const uint16_t user = g->nutzer, owner = g->besitzer;
    Spieler* s = gm_SpielerAt(user != kNobody ? user : owner);
    // The callback's result is ignored; the person is returned either way.
    if (s && callback)
        callback(s, g);
    return s;
}
