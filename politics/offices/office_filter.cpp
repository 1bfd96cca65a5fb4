// The person filter's person and building tests.
#include "politics/offices/office_filter.h"

#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// A building's owner field with this value means it has no owner. It is 16 bits wide like that
// field, so the two compare directly.
constexpr uint16_t kNobody = 0xFFFF;
enum : uint8_t { KIND_TOWNSFOLK = 0, KIND_ONE = 1, KIND_STRANGER = 10 };
enum : uint8_t { GEB_LOCKED = 0x2 };
enum : uint32_t { STATE_40000000 = 0x40000000u, STATE_800000 = 0x800000u };
enum : uint32_t { OFFICE_HISTORICAL = SP_OFFICE_HIGH38 | SP_OFFICE_HIGH39 };

// Compares ids, not indexes. While the hook is not set, nobody counts as the town's person.
bool isTownPerson(const Spieler* s)
{
    return s && gm_Hooks.stadtPerson && s->id == gm_Hooks.stadtPerson();
}

bool isHuman(const Spieler& s)
{
    return gm_IsPlayerKind(s.art);
}

bool holdsOffice(const Spieler& s)
{
    return s.officeType != 0 || s.guildOffice != 0;
}

// The same family number, or the person's spouse slot names the viewer.
bool isFamily(const Spieler& viewer, const Spieler& s)
{
    return s.nummer == viewer.nummer || s.partner == viewer.id;
}

// A partner id that finds no record or a dead person counts as no spouse, so widowed persons pass
// PF_UNWED.
bool livingSpouse(const Spieler& s)
{
    if (s.partner == -1)
        return false;
    const Spieler* p = gm_GetSpieler(s.partner);
    return p && p->lebt != 0;
}

// Compares all four slots with no end marker. Callers test the option bit first, since this
// function does not look at it.
bool excludedPerson(const PersonFilter& f, int person)
{
    for (int i = 0; i < 4; ++i)
        if (f.excluded[i] == uint16_t(person))
            return true;
    return false;
}

// The set bits are joined by AND: the first rule that fails ends the test, so PF_FAMILY together
// with PF_NOT_FAMILY lets nobody through.
bool flagsHold(const Spieler& v, const Spieler& s, uint32_t bits)
{
    struct Rule {
        uint32_t bit;
        bool (*holds)(const Spieler& v, const Spieler& s);
    };
    static const Rule rules[] = {
        {PF_NOT_FEMALE, [](const Spieler&, const Spieler& s) { return s.geschlecht != 1; }},
        {PF_NOT_MALE, [](const Spieler&, const Spieler& s) { return s.geschlecht != 0; }},
        {PF_FAMILY, [](const Spieler& v, const Spieler& s) { return isFamily(v, s); }},
        {PF_NOT_FAMILY, [](const Spieler& v, const Spieler& s) { return !isFamily(v, s); }},
        {PF_OCCUPIED, [](const Spieler&, const Spieler& s) { return s.art == KIND_TOWNSFOLK && s.beruf != 0; }},
        {PF_NOT_STATE_40000000, [](const Spieler&, const Spieler& s) { return !(s.stateFlags & STATE_40000000); }},
        {PF_KIND1, [](const Spieler&, const Spieler& s) { return s.art == KIND_ONE; }},
        {PF_AVATAR, [](const Spieler&, const Spieler& s) { return s.avatar != 0; }},
        {PF_HUMAN_OR_OFFICE, [](const Spieler&, const Spieler& s) { return isHuman(s) || holdsOffice(s); }},
        {PF_MINOR, [](const Spieler&, const Spieler& s) { return gm_IsMinderjaehrig(s.index); }},
        {PF_ADULT, [](const Spieler&, const Spieler& s) { return !gm_IsMinderjaehrig(s.index); }},
        {PF_OFFICE, [](const Spieler&, const Spieler& s) { return holdsOffice(s); }},
        {PF_UNWED, [](const Spieler&, const Spieler& s) { return !livingSpouse(s); }},
        {PF_NO_FIGURE, [](const Spieler&, const Spieler& s) { return s.hFigur == 0; }},
        {PF_NOT_HUMAN, [](const Spieler&, const Spieler& s) { return !isHuman(s); }},
        {PF_HUMAN, [](const Spieler&, const Spieler& s) { return isHuman(s); }},
        {PF_HOME, [](const Spieler&, const Spieler& s) { return s.hWohnung != 0; }},
        {PF_NOT_STATE_800000, [](const Spieler&, const Spieler& s) { return !(s.stateFlags & STATE_800000); }},
    };
    for (const Rule& r : rules)
        if ((bits & r.bit) && !r.holds(v, s))
            return false;
    // This bit works the other way round: it admits holders of the historical offices but does not
    // require them. Without it they fail.
    if (!(bits & PF_HISTORICAL) && (s.officeFlags & OFFICE_HISTORICAL))
        return false;
    // Without a kind bit the kind is not restricted here.
    if (!(bits & PF_KIND_ANY))
        return true;
    const int k = s.art;
    // Unlike the rules above, kind bits are joined by OR: PF_KIND_HOST with PF_KIND_RIVALS admits
    // kinds 2 to 5. No kind bit admits kind 1, so PF_KIND1 combined with one fails everybody.
    return ((bits & PF_KIND_HUMANS) && (k == 6 || k == 7)) || ((bits & PF_KIND_HOST) && k == 5) ||
           ((bits & PF_KIND_RIVALS) && k >= 2 && k <= 4) || ((bits & PF_KIND_TOWNSFOLK) && k == 0);
}

bool publicCategory(int c)
{
    switch (c) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 15: case 17:
    case 23: case 24: case 25: case 26: case 27: case 33:
        return true;
    default:
        return false;
    }
}

bool categoryPasses(const PersonFilter& f, int c)
{
    // The option bits are masked off first, so a filter with only PF_HIGH_NO_LOCKED set still
    // accepts every category.
    const uint32_t high = f.categoryMaskHigh & PF_HIGH_CATEGORIES;
    if (!f.categoryMask && !high)
        return true;
    if (c < 32)
        return (f.categoryMask >> c) & 1u;
    // Categories from 32 up use the high mask: category 33 tests its bit 1. The limit of 62 keeps
    // the shift below the two option bits.
    return c < 62 && ((high >> (c - 32)) & 1u);
}

// Mode 5 also accepts a building without an owner, while mode 6 needs one. An unknown mode passes
// like 0.
bool occupancyPasses(const PersonFilter& f, int viewer, uint16_t owner)
{
    const bool none = owner == kNobody, own = owner == uint16_t(viewer);
    switch (f.occupancy) {
    case 1: return none;
    case 2: return !none;
    case 3: return none || own;
    case 4: return own;
    case 5: return !own;
    case 6: return !none && !own;
    case 7: return !none && !own && !isTownPerson(gm_SpielerAt(owner));
    default: return true;
    }
}

// A building without an owner passes before the excluded slots are searched.
bool ownerPasses(const PersonFilter& f, uint16_t owner)
{
    return !(f.options & PF_EXCLUDE_OWNERS) || owner == kNobody || !excludedPerson(f, owner);
}

// A building whose prototype is not found is treated as category 0.
int categoryOf(const GebaeudeInst* g)
{
    const GebaeudeProt* p = gm_GebProt(g->prot);
    return p ? p->kategorie : 0;
}

// The excluded owners are not looked at here, so a filter with only PF_EXCLUDE_OWNERS passes
// buildings in both tests below.
bool noBuildingFields(const PersonFilter& f)
{
    return !f.categoryMask && !f.categoryMaskHigh && !f.occupancy;
}

}  // namespace

int office_PersonPassesFilter(int viewer, int person, const PersonFilter* f, int)
{
    if (person == viewer || person < 0 || person >= GM_MAX_SPIELER)
        return 0;
    const Spieler* s = gm_SpielerAt(uint16_t(person));
    if (!s || s->lebt == 0 || s->abwesend != 0 || isTownPerson(s))
        return 0;
    // The excluded persons stay out also when no flag bit is set.
    if (f && (f->options & PF_EXCLUDE_PERSONS) && excludedPerson(*f, person))
        return 0;
    // With no flag bit set the person passes at once: neither the kind limit below nor the favour
    // window is applied.
    if (!f || f->personFlags == 0)
        return 1;
    if (s->art >= KIND_STRANGER)
        return 0;
    const Spieler* v = viewer >= 0 && viewer < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(viewer)) : nullptr;
    // The rules take the viewer by reference, so an absent viewer is replaced by this record,
    // built once on the first call.
    static const Spieler kNoViewer = [] {
        Spieler n{};
        n.index = kNobody, n.id = -1, n.nummer = 0xFFFF;
        return n;
    }();
    if (!flagsHold(v ? *v : kNoViewer, *s, f->personFlags))
        return 0;
    if (f->favourRange) {
        const float favour = gm_GetFavour(viewer, person, 0);
        // Both bounds are included: with a window of 20 to 60, favours of 20 and 60 pass and 61
        // fails.
        if (favour < f->favourMin || favour > f->favourMax)
            return 0;
    }
    return 1;
}

int office_BuildingPassesFilter(int viewer, const PersonFilter* f, const GebaeudeInst* g)
{
    if (!f)
        return 1;
    if (!g || !g->prot || viewer < 0 || viewer >= GM_MAX_SPIELER)
        return 0;
    // Comes after the building and viewer checks, so even a filter without building fields rejects
    // a null building.
    if (noBuildingFields(*f))
        return 1;
    const int c = categoryOf(g);
    // This exclusion outranks the category mask: category 15 fails here even when its own bit is
    // set.
    if ((f->categoryMaskHigh & PF_HIGH_NO_PUBLIC) && publicCategory(c))
        return 0;
    if ((f->categoryMaskHigh & PF_HIGH_NO_LOCKED) && (g->flags & GEB_LOCKED))
        return 0;
    return categoryPasses(*f, c) && occupancyPasses(*f, viewer, g->besitzer) && ownerPasses(*f, g->besitzer);
}

int office_MatchesBuildingFilter(int viewer, const PersonFilter* f, const GebaeudeInst* g)
{
    // Tested before the building pointer, so a null building passes when the filter has no
    // building fields.
    if (!f || noBuildingFields(*f))
        return 1;
    if (!g || !g->prot)
        return 0;
    // A locked building without stock is not accepted outright; it still has to pass the tests
    // below.
    if ((f->categoryMaskHigh & PF_HIGH_NO_LOCKED) && (g->flags & GEB_LOCKED) && g->hObjekte != 0)
        return 0;
    return categoryPasses(*f, categoryOf(g)) && occupancyPasses(*f, viewer, g->besitzer) &&
           ownerPasses(*f, g->besitzer);
}
