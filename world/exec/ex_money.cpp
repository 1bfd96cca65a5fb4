// Executors of the payments: with cover (type 15) and without (type 16).
#include "world/exec/ex_catalog.h"

#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/exec/ex_things.h"
#include "world/gm_objekt.h"

namespace {

// Moves an amount of a city's currency from a payer to a receiver, where -1 on either side means
// nobody. readPayment fills this struct from the command for the check and for both executors. The
// executors first work out whether the stacks and the object table can take the change, and book
// only after that. The covered payment needs the full amount in one stack, while the other may
// leave the payer in debt.
struct Payment {
    int32_t receiver, payer;
    int city;
    int32_t amount;
};

// The executors map the ids through the record's own fields, the check through cm_MapPlayerId.
// Amounts of 0 or less are refused, so negating the amount later cannot overflow.
bool readPayment(const cm_Command* r, Payment* p, const char* fn, bool map, cm_Command* w)
{
    p->receiver = map ? cm_MapIdField(w, 16) : cm_MapPlayerId(w, cm_I32(r, 16));
    p->payer = map ? cm_MapIdField(w, 20) : cm_MapPlayerId(w, cm_I32(r, 20));
    p->city = cm_U8(r, 28);
    p->amount = cm_I32(r, 29);
    if (p->amount <= 0) {
        ex_Refuse(fn, "amount", p->amount);
        return false;
    }
    if (!ex_CityOk(p->city)) {
        ex_Refuse(fn, "city", p->city);
        return false;
    }
    return true;
}

// Two heads without a field do not count as the same list.
bool samList(GmListHead a, GmListHead b)
{
    return a.field && a.field == b.field;
}

}  // namespace

int cm_CheckPayChecked(cm_Command* r)
{
    Payment p;
    if (!readPayment(r, &p, "cm_CheckPayChecked", false, r))
        return 1;
    if (p.payer == -1)
        return 0;
    ExThing payer;
    if (!ex_FindThing(p.payer, &payer))
        return 1;
    // Calculated in 64 bits: holding 100 against an amount of 150 gives -50 and so 1.
    return gm_SumObjektMenge(payer.list.first(), p.city) - int64_t(p.amount) < 0 ? 1 : 0;
}

int cm_ExPayChecked(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 24);
    Payment p;
    if (!readPayment(r, &p, "cm_ExPayChecked", true, r))
        return 1;
    int money = eval_Waehrung(p.city);
    ExThing payer, receiver;
    int freed = 0;
    if (p.payer != -1) {
        if (!ex_FindKnown("cm_ExPayChecked", "payer", p.payer, &payer))
            return 1;
        ObjektInst* stack = gm_FindInListe(payer.list, money);
        if (!stack || stack->menge < p.amount)
            return 1;
        // An exact payment uses up the stack, which matters below when payer and receiver share a
        // list.
        freed = stack->menge == p.amount ? 1 : 0;
    }
    // The receiver is tested before the payer pays.
    if (p.receiver != -1) {
        if (!ex_FindKnown("cm_ExPayChecked", "receiver", p.receiver, &receiver))
            return 1;
        // With a shared list the amount leaves before it returns, so the sum cannot grow past its
        // start.
        bool same = p.payer != -1 && samList(payer.list, receiver.list);
        if (!same && !ex_AddFits(receiver.list, money, p.amount)) {
            ex_Refuse("cm_ExPayChecked", "sum of", p.amount);
            return 1;
        }
        bool creates = ex_NeedsNew(receiver.list, money) || (same && freed);
        // Paying 200 from a stack of 200 into the same list needs a new object but frees one
        // first, so it passes even with a full table.
        if (creates && ex_FreeSlots() + (same ? freed : 0) < 1) {
            ex_Refuse("cm_ExPayChecked", "full object table, objects needed", 1);
            return 1;
        }
    }
    if (p.payer != -1 && !gm_TakeObjekt(p.payer, money, p.amount))
        return 1;
    if (p.receiver != -1 && !gm_AddObjekt(p.receiver, money, p.amount))
        return 1;
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExPay(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 24);
    Payment p;
    if (!readPayment(r, &p, "cm_ExPay", true, r))
        return 1;
    int money = eval_Waehrung(p.city);
    ExThing payer, receiver;
    int need = 0;
    if (p.payer != -1) {
        if (ex_FindThing(p.payer, &payer)) {
            const ObjektInst* stack = gm_FindInListe(payer.list, money);
            int32_t rest;
            // Only the range is tested here: a stack of 30 charged 100 may go to -70, and a
            // missing stack counts as 0.
            if (!ex_Add(stack ? stack->menge : 0, -p.amount, &rest)) {
                ex_Refuse("cm_ExPay", "debt beyond", int64_t(stack ? stack->menge : 0) - p.amount);
                return 1;
            }
            need += stack ? 0 : 1;
        } else {
            p.payer = -1;   // nobody to charge: the results are ignored as the payment's rule says
        }
    }
    if (p.receiver != -1) {
        if (ex_FindThing(p.receiver, &receiver)) {
            bool same = p.payer != -1 && samList(payer.list, receiver.list);
            if (!same && !ex_AddFits(receiver.list, money, p.amount)) {
                ex_Refuse("cm_ExPay", "sum of", p.amount);
                return 1;
            }
            need += (ex_NeedsNew(receiver.list, money) || same) ? 1 : 0;
        } else {
            // An unknown receiver is dropped and the payer is still charged.
            p.receiver = -1;
        }
    }
    // A full table would let the money vanish on one side: refused before either changes.
    if (need > ex_FreeSlots()) {
        ex_Refuse("cm_ExPay", "full object table, objects needed", need);
        return 1;
    }
    if (p.payer != -1)
        gm_SubObjekt(p.payer, money, p.amount);
    if (p.receiver != -1)
        gm_AddObjekt(p.receiver, money, p.amount);
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}
