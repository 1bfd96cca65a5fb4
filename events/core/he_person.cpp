// A person's open events ended when he leaves, and the pair queries over the pool.
// Each walk keeps a search of its own, so a caller's search is left where it was.
#include "events/core/he_person.h"

#include "events/core/he_pool.h"
#include "world/cm_law.h"
#include "world/gm_spieler.h"

namespace {

// Walks the pool by event type, compares identifiers kept in the type data, and either makes the
// matching events due or answers a query with 1 or 0. Ending goes through he_TouchEvent, which
// sets the run time to now and, for network events, sends a request. The event itself stays in the
// pool until its run handler deals with it. Events with neither the local nor the network flag are
// left alone by the ending functions, while the queries count them too.
bool computedHere(const HeEvent* e)
{
    return (e->flags & (HE_F_LOCAL | HE_F_NETWORK)) != 0;
}

// Every event of a type with a search of its own.
template <typename F>
void eachOfType(int type, F f)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, type};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        f(e);
}

// Looks for data words 0 and 1 in exactly this order, so callers must pass the two persons as the
// type stores them.
bool any(int type, int32_t w0, int32_t w1)
{
    bool found = false;
    eachOfType(type, [&](HeEvent* e) {
        if (he_DataWord(e, 0) == w0 && he_DataWord(e, 1) == w1)
            found = true;
    });
    return found;
}

}  // namespace

void he_ClearPersonEvents(const Spieler* p)
{
    // An empty person slot has no identifier worth matching, so nothing is touched.
    if (!p || p->index == GM_NO_SPIELER)
        return;
    const int32_t id = p->id;
    auto words01 = [id](int type) {
        eachOfType(type, [id](HeEvent* e) {
            if (computedHere(e) && (he_DataWord(e, 0) == id || he_DataWord(e, 1) == id))
                he_TouchEvent(e);
        });
    };
    auto word0 = [id](int type) {
        eachOfType(type, [id](HeEvent* e) {
            if (computedHere(e) && he_DataWord(e, 0) == id)
                he_TouchEvent(e);
        });
    };
    words01(65);
    words01(111);
    words01(69);
    // A match in word 0, 2 or 5 also sends a cm_RequestSetProzess with 0 for the event's serial
    // before the touch. A match in word 1 alone just makes the event due.
    eachOfType(44, [id](HeEvent* e) {
        if (!computedHere(e))
            return;
        if (he_DataWord(e, 0) == id || he_DataWord(e, 2) == id || he_DataWord(e, 5) == id) {
            cm_RequestSetProzess(he_DataWord(e, 0), he_DataWord(e, 1), e->serial, 0);
            he_TouchEvent(e);
        } else if (he_DataWord(e, 1) == id) {
            he_TouchEvent(e);
        }
    });
    words01(71);
    word0(94);
    word0(95);
}

void he_EndCreditEvents(int32_t personId)
{
    eachOfType(35, [personId](HeEvent* e) {
        if (computedHere(e) && he_DataWord(e, 1) == personId)
            he_TouchEvent(e);
    });
}

int he_HasNoThreat(const Spieler* a, const Spieler* b)
{
    if (!a || !b)
        return 1;
    // Type 46 is searched with b in word 0 and a in word 1, the reverse of the type 75 query
    // below.
    return any(46, b->id, a->id) ? 0 : 1;
}

int he_HasNoIntimidation(const Spieler* a, const Spieler* b)
{
    if (!a || !b)
        return 1;
    return any(75, a->id, b->id) ? 0 : 1;
}

int he_HasNoPamphlet(const Spieler* a, const Spieler* b, int* count)
{
    if (!a || !b)
        return 1;
    int n = 0;
    bool found = false;
    HeSearch s;
    // The person key is the table index, while data word 4 is compared with an identifier.
    const int32_t pairs[] = {HE_KEY_TYPE, 53, HE_KEY_PERSON, a->index};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e && !found; e = he_FindNextIn(&s)) {
        ++n;
        if (he_DataWord(e, 4) == b->id)
            found = true;
    }
    if (found)
        return 0;
    // The count of a's type 53 events is written just when none of them names b. On a result of 0,
    // or with a null person, the caller's variable keeps its old value.
    if (count)
        *count = n;
    return 1;
}

int he_CheckNoHaunting(const Spieler* target, const Spieler* actor)
{
    if (!target || !actor)
        return 1;
    bool found = false;
    eachOfType(136, [&](HeEvent* e) {
        if (e->personId == actor->id && he_DataWord(e, 1) == target->id)
            found = true;
    });
    return found ? 0 : 1;
}

HeEvent* he_FindTheatreEvent(int32_t buildingId)
{
    HeEvent* found = nullptr;
    eachOfType(160, [&](HeEvent* e) {
        // The walk has no early exit, so this test keeps the match in the lowest slot.
        if (!found && e->value == buildingId)
            found = e;
    });
    return found;
}
