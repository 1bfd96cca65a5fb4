// Helpers of the goods and money executors.
#include "world/exec/ex_things.h"

#include <cstdio>

#include "base/error.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

// Resolves identifiers to a building, object or person together with its goods list and the person
// who pays for it, and guards the numbers the executors calculate with. ex_FindKnown wraps
// ex_FindThing and passes a miss to ex_Refuse, which builds the log line. Executors end through
// ex_Ok, which returns 0, or ex_FailWithKind, which returns 1.
Spieler* ex_Nutzer(const GebaeudeInst* g)
{
    return g ? gm_SpielerAt(g->nutzer) : nullptr;
}

bool ex_FindKnown(const char* function, const char* what, int32_t id, ExThing* t)
{
    if (ex_FindThing(id, t))
        return true;
    char text[48];
    std::snprintf(text, sizeof text, "unknown %s", what);
    ex_Refuse(function, text, id);
    return false;
}

bool ex_FindThing(int32_t id, ExThing* t)
{
    *t = ExThing{};
    // By now *t has been reset, so after a miss no list or holder of an earlier lookup survives in
    // it.
    if (id == -1)
        return false;
    t->kind = gm_FindById(&t->geb, &t->obj, &t->sp, id);
    switch (t->kind) {
    case GM_FOUND_GEBAEUDE:
        t->list = gm_ListOf(t->geb);
        t->holder = ex_Nutzer(t->geb);
        return true;
    case GM_FOUND_OBJEKT:
        t->list = gm_ListOf(t->obj);
        t->holder = gm_GetSpielerOfObjekt(t->obj);
        return true;
    case GM_FOUND_SPIELER:
        t->list = gm_ListOf(t->sp);
        t->holder = t->sp;
        return true;
    default:
        return false;
    }
}

bool ex_CityOk(int city)
{
    // The range test comes first, so eval_Waehrung is asked only about cities inside the table.
    return city >= 0 && city < INIT_STAEDTE && ex_ProtOk(eval_Waehrung(city));
}

bool ex_ProtOk(int prot)
{
    return prot > 0 && prot < GM_MAX_OBJPROT;
}

bool ex_Mul(int32_t a, int32_t b, int32_t* out)
{
    // Two i32 factors cannot overflow 64 bits, so the test is exact: 65536 x 32768 = 2147483648 is
    // one above INT32_MAX and fails with *out untouched.
    int64_t p = int64_t(a) * int64_t(b);
    if (p > INT32_MAX || p < INT32_MIN)
        return false;
    *out = static_cast<int32_t>(p);
    return true;
}

bool ex_Add(int32_t a, int32_t b, int32_t* out)
{
    int64_t s = int64_t(a) + int64_t(b);
    if (s > INT32_MAX || s < INT32_MIN)
        return false;
    *out = static_cast<int32_t>(s);
    return true;
}

int ex_FreeSlots()
{
    return lpObjekteINST ? GM_MAX_OBJEKTE - AnzahlObjekte : 0;
}

bool ex_NeedsNew(GmListHead list, int prot)
{
    return !gm_FindInListe(list, prot);
}

bool ex_AddFits(GmListHead list, int prot, int32_t amount)
{
    int32_t sum;
    const ObjektInst* o = gm_FindInListe(list, prot);
    // A missing stack counts as 0; the sum itself is thrown away.
    return ex_Add(o ? o->menge : 0, amount, &sum);
}

void ex_Refuse(const char* function, const char* what, long long value)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s(): %s %lld refused", function, what, value);
    err_Message(text);
}

int ex_Ok(cm_CmdStatus* st, int kind, void* result)
{
    cm_SetResult(st, kind, result);
    return 0;
}

int ex_FailWithKind(cm_CmdStatus* st, int kind)
{
    cm_SetResult(st, kind, nullptr);
    if (st)
        st->state = CM_FAILURE;
    return 1;
}
