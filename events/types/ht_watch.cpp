// The transport watcher keeps a computer business's cart trading between buildings;
// the mission supervisor asks for the mission dialog once a mission is fulfilled.
#include "events/types/ht_watch.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

constexpr int kTown = 0;
// Word positions in the type data. Selling goals fill words 3 to 5, buying goals 6 to 8 and wanted
// amounts 12 to 14, one word per trade slot.
enum { W_CART = 0, W_HEADING = 1, W_MASTER = 2, W_SELL = 3, W_BUY = 6, W_WANTED = 12, W_GOODS_CMD = 15,
       W_TRANSPORT_CMD = 16 };
// Byte positions. The prototypes are two bytes each, selling at 36 to 41 and buying at 42 to 47,
// which is just the gap between the buying goals and the wanted amounts.
enum { B_SELL_PROT = 36, B_BUY_PROT = 42, B_RETRIES = 68, B_HOLD = 69 };

// Returns the send slot of the request, which the caller keeps to wait on. The words set here are
// the cart, the start, the goal and, in word 18, this watcher's serial.
int32_t requestTransport(const HeEvent* w, int32_t from, int32_t to)
{
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    r.type = HE_TRANSPORT;
    const Spieler* sp = gm_SpielerAt(w->personIndex);
    r.personId = sp ? sp->id : w->personId;
    r.value = -1;
    r.flags = HE_F_NETWORK;
    r.dueTime = Jetzt;
    for (int i = 0; i < HE_EXTRA; ++i)
        r.extra[i] = -1;
    // Writes the low byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0.
    auto put = [&](int n, int32_t v) {
        for (int b = 0; b < 4; ++b)
            r.data[4 * n + b] = uint8_t(uint32_t(v) >> (8 * b));
    };
    put(0, he_DataWord(w, W_CART));
    put(1, from);
    put(2, to);
    put(18, w->serial);
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    return cm_RequestCreateHE(wire);
}

// Prototype 42 is preferred and 278 is the fallback. Null when the building has neither, so
// callers must check.
ObjektInst* workshopRoom(GebaeudeInst* g)
{
    ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(g), 42);
    return room ? room : gm_FindInBaum(gm_FirstObjekt(g), 278);
}

// The storage where goods are sold to or bought from at a building.
ObjektInst* tradeStorage(GebaeudeInst* g, int prot)
{
    // At a market the storage depends on the goods; elsewhere one room serves them all.
    return gm_IsMarktplatz(g) ? gm_GetMarktLager(prot) : workshopRoom(g);
}

// The trade slots a cart serves: the size byte (1 to 3) of its goods container, 3
// for a cart without one.
int slotCount(int32_t cart)
{
    const ObjektInst* box = gm_FindInListe(gm_ListOfId(cart), 477);
    int n = box ? int(gm_GetU8(box, OBJ_GROESSE)) : 3;
    return n < 0 ? 0 : (n > 3 ? 3 : n);
}

// localCmd: the send slots of the pending goods command and transport request (this
// machine's own numbers; words 15 and 16 of the type data stay -1).
enum { kGoodsSlot = 0, kTransportSlot = 1 };

void setSlot(HeEvent* e, int which, int32_t slot)
{
    e->localCmd[which] = slot;
}

// What a step tells its caller: keep the watcher, or end it on every machine.
enum RunEnd { KEEP, END };
RunEnd runOwner(HeEvent* e);

int32_t budgetOf(int32_t master)
{
    // Without the hook there is no cap, and only the owner's money limits the buying.
    return ht_BudgetHooks.budget ? ht_BudgetHooks.budget(master) : INT32_MAX;
}

}  // namespace

// The id under which the cart's goods lie: its container, or the cart itself when it has none.
int32_t he_CartHold(int32_t cart)
{
    const ObjektInst* box = gm_FindInListe(gm_ListOfId(cart), 477);
    return box ? box->id : cart;
}

void he_AllocAiWatchTransport(HeEvent* e)
{
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_AI_WATCH_TRANSPORT, HE_KEY_VALUE, e->value};
    // One watcher per home building and cart: if another is already there, the new one goes.
    for (HeEvent* o = he_FindFirstIn(&s, 2, pairs); o; o = he_FindNextIn(&s))
        if (o != e && he_DataWord(o, W_CART) == he_DataWord(e, W_CART)) {
            he_Free(e);
            return;
        }
    e->runTime = e->startTime;
    ht_AddMinutes(&e->runTime, 1);
    he_SetDataWord(e, W_GOODS_CMD, -1);
    he_SetDataWord(e, W_TRANSPORT_CMD, -1);
    setSlot(e, kGoodsSlot, -1);
    setSlot(e, kTransportSlot, -1);
    if (!gm_GetObjekt(he_DataWord(e, W_CART))) {
        he_Free(e);
        return;
    }
    // Only the owner sends; a copy keeps the slot empty.
    if (e->data[B_HOLD])
        gm_AddTime(&e->runTime, 1, 30, 0);
    else if (!(e->flags & HE_F_COPY))
        setSlot(e, kTransportSlot, requestTransport(e, e->value, he_DataWord(e, W_HEADING)));
    // With a master, a purchase that fails may be tried again four times. Without one the count is
    // 0, and the slot is given up at the first attempt.
    e->data[B_RETRIES] = gm_GetSpieler(he_DataWord(e, W_MASTER)) ? 4 : 0;
}

// The owner ends a watcher through command 29 with state -1, so that every copy goes
// with it; every other change of its record travels the same way.
void he_RunAiWatchTransport(HeEvent* e)
{
    if (e->state == -1) {
        he_Free(e);
        return;
    }
    // In this state the event passes to the town's person and starts again from state 0.
    if (e->state == -2) {
        e->state = 0;
        if (const Spieler* town = ht_TownPerson())
            he_SetPerson(e, town->index);
        return;
    }
    if (e->flags & HE_F_COPY)
        return;
    // While the last change of the record is still travelling, no new step is taken on top of it.
    if (e->pendingCmd != -1) {
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return;
        e->pendingCmd = -1;
    }
    HtOwnerRun run(e);
    if (runOwner(e) == END) {
        e->runTime = Jetzt;
        // Sends state -1 to every machine, this one included; the record is freed when a later run
        // finds that state.
        e->pendingCmd = cm_RequestSetHE(-1, he_Handle(e));
        if (e->pendingCmd == -1)
            he_Free(e);     // nothing can be sent: the copies keep a record that does nothing
    }
}

namespace {

// One step of the cart's round. It waits for open commands and for a running transport, then
// trades at the building the cart is heading for, and last picks the next goal and sends the cart
// there. Selling comes first: buying waits for a step with no sale left in any slot.
RunEnd runOwner(HeEvent* e)
{
    for (int w : {kGoodsSlot, kTransportSlot}) {
        const int32_t slot = e->localCmd[w];
        if (slot == -1)
            continue;
        if (cm_GetCmdState(slot) == 0) {
            ht_AddMinutes(&e->runTime, 1);
            return KEEP;
        }
        // Success and failure are treated alike; the slot only serves to wait until the command is
        // settled.
        e->localCmd[w] = -1;
    }
    const int32_t cartId = he_DataWord(e, W_CART);
    ObjektInst* cart = gm_GetObjekt(cartId);
    GebaeudeInst* g = gm_GetGebaeude(he_DataWord(e, W_HEADING));
    if (!cart || !g) {
        return END;
    }
    {
        HeSearch s{};
        const int32_t pairs[4] = {HE_KEY_TYPE, HE_TRANSPORT, HE_KEY_PERSON, int32_t(e->personIndex)};
        // A transport of the same cart to another building means someone else is using it, so the
        // watcher ends. One to the right goal is simply waited for.
        for (HeEvent* t = he_FindFirstIn(&s, 2, pairs); t; t = he_FindNextIn(&s))
            if (he_DataWord(t, 0) == cartId) {
                if (he_DataWord(t, 2) != g->id)
                    return END;
                ht_AddMinutes(&e->runTime, 5);
                return KEEP;
            }
    }
    const bool hold = e->data[B_HOLD] != 0;
    // No transport is running and the cart is not where it should be, so it can no longer be
    // followed. A holding cart is exempt, since it trades without moving.
    if (!hold && !trade_IsCartAtBuilding(cartId, g->id)) {
        return END;
    }
    const int n = slotCount(cartId);
    const int32_t holdId = he_CartHold(cartId);
    bool anySell = false, anyBuy = false;
    for (int i = 0; i < n; ++i) {
        anySell |= ht_DataU16(e, B_SELL_PROT + 2 * i) != 0;
        anyBuy |= ht_DataU16(e, B_BUY_PROT + 2 * i) != 0;
    }
    // All trades are done, so what is left in the cart goes into the workshop room. Five minutes
    // later the cart should be empty, nothing more is moved, and the watcher ends.
    if (!anySell && !anyBuy) {
        ObjektInst* room = workshopRoom(g);
        int32_t last = -1;
        // Without a room the goods stay in the cart.
        if (room)
            for (ObjektInst* o = gm_ListOfId(holdId).first(); o; o = gm_NextObjekt(o))
                if (o->menge > 0)
                    last = cm_RequestSellObjekt(room->id, holdId, o->prot, o->menge, kTown, 0);
        if (last == -1) {
            return END;
        }
        setSlot(e, kGoodsSlot, last);
        ht_AddMinutes(&e->runTime, 5);
        return KEEP;
    }
    const int32_t master = he_DataWord(e, W_MASTER);
    if (anySell) {
        for (int i = 0; i < n; ++i) {
            const int prot = ht_DataU16(e, B_SELL_PROT + 2 * i);
            // A slot meant for another building stays filled and later decides the next goal.
            if (!prot || he_DataWord(e, W_SELL + i) != g->id)
                continue;
            const int32_t have = ht_AmountIn(holdId, prot);
            ObjektInst* store = tradeStorage(g, prot);
            const float price = eval_GetPreis(prot, kTown);
            // Kept between 0 and the amount in the cart; without a storage nothing fits.
            int32_t room = store ? gm_FreeStorageFor(store, prot, have) : 0;
            if (room > have)
                room = have;
            if (room < 0)
                room = 0;
            if (room > 0) {
                // What fits is sold at 90 per cent of the price, the rest to no storage at 80,
                // both rounded down. With a price of 25, 30 pieces and room for 20, that is 20 at
                // 22 and 10 at 20.
                const int32_t each = int32_t(std::floor(0.9f * price));
                setSlot(e, kGoodsSlot, cm_RequestSellObjekt(store->id, holdId, prot, room, kTown, each));
                if (ht_BudgetHooks.addBudget)
                    ht_BudgetHooks.addBudget(master, each * room);
            }
            if (have - room > 0)
                setSlot(e, kGoodsSlot, cm_RequestSellObjekt(-1, holdId, prot, have - room, kTown,
                                                                    int32_t(std::floor(0.8f * price))));
            // Cleared even if nothing was in the cart, so every sale is tried once.
            ht_SetDataU16(e, B_SELL_PROT + 2 * i, 0);
            he_SetDataWord(e, W_SELL + i, -1);
        }
    } else {
        int64_t budget = 0;
        const Spieler* ms = gm_GetSpieler(master);
        // The money comes from the owner of the master's workplace. Without a master or a
        // workplace the budget stays 0 and nothing can be bought.
        GebaeudeInst* work = ms ? gm_GebaeudeOfHandle(ms->hArbeit) : nullptr;
        if (work) {
            const Spieler* boss = gm_SpielerAt(work->besitzer);
            budget = boss ? gm_GetStadtObjektMenge(boss, kTown) : 0;
            const int32_t cap = budgetOf(master);
            if (budget > cap)
                budget = cap;
        }
        bool stayed = false;
        for (int i = 0; i < n; ++i) {
            const int prot = ht_DataU16(e, B_BUY_PROT + 2 * i);
            if (!prot || he_DataWord(e, W_BUY + i) != g->id)
                continue;
            ObjektInst* store = tradeStorage(g, prot);
            const int32_t stock = store ? ht_AmountIn(store->id, prot) : 0;
            if (stock <= 0)
                continue;
            const float price = eval_GetPreis(prot, kTown);
            // A market charges a tenth more than the price, rounded down, so 25 gives 27; any
            // other building uses its own factor.
            const int32_t each = gm_IsMarktplatz(g) ? int32_t(std::floor(1.1f * price))
                                                     : int32_t(std::floor(price * g->preisFaktor));
            int32_t amount = 0;
            // A price of 0 must not get past here, because the budget is divided by it below.
            if (each <= 0) {
                char line[128];
                std::snprintf(line, sizeof line, "he_RunAiWatchTransport: goods %d have no price, not bought", prot);
                err_Message(line);
            } else {
                const int32_t slotValue = ht_BudgetHooks.slotValue ? ht_BudgetHooks.slotValue(prot) : 1;
                // A quarter of the storage's capacity stays behind. With capacity 40 and a slot
                // value of 10, 100 pieces remain: of 130 in stock at most 30 can go. A budget of
                // 500 at 22 each cuts that to 22.
                const int32_t reserve = gm_GetStorageCapacity(store) * slotValue / 4;
                amount = he_DataWord(e, W_WANTED + i);
                if (amount > stock - reserve)
                    amount = stock - reserve;
                if (amount > budget / each)
                    amount = int32_t(budget / each);
                if (amount < 0)
                    amount = 0;
            }
            if (amount > 0) {
                setSlot(e, kGoodsSlot, cm_RequestSellObjekt(holdId, store->id, prot, amount, kTown, each));
                // Reduced here at once, because the purchase is only a request so far and the next
                // slot must not spend the same money.
                budget -= int64_t(each) * amount;
                if (ht_BudgetHooks.addBudget)
                    ht_BudgetHooks.addBudget(master, -each * amount);
            }
            // A slot is finished when something was bought or no attempts are left; otherwise it
            // keeps the cart here.
            if (amount > 0 || e->data[B_RETRIES] == 0) {
                ht_SetDataU16(e, B_BUY_PROT + 2 * i, 0);
                he_SetDataWord(e, W_BUY + i, -1);
            } else {
                stayed = true;
            }
        }
        if (e->data[B_RETRIES] > 0 && stayed) {
            // From eight in the evening the remaining attempts are dropped, and the step five
            // minutes later gives up the open slots. Earlier in the day each attempt costs half an
            // hour: four waits, then a fifth and last try.
            if (Jetzt.stunde >= 20) {
                ht_AddMinutes(&e->runTime, 5);
                e->data[B_RETRIES] = 0;
            } else {
                ht_AddMinutes(&e->runTime, 30);
                --e->data[B_RETRIES];
            }
            return KEEP;
        }
    }
    // The next goal is the first open sale, then the first open purchase, and last the home
    // building, where the rest is unloaded.
    int32_t next = -1;
    for (int i = 0; i < 3 && next == -1; ++i)
        if (ht_DataU16(e, B_SELL_PROT + 2 * i) != 0)
            next = he_DataWord(e, W_SELL + i);
    for (int i = 0; i < 3 && next == -1; ++i)
        if (ht_DataU16(e, B_BUY_PROT + 2 * i) != 0)
            next = he_DataWord(e, W_BUY + i);
    if (next == -1)
        next = e->value;
    he_SetDataWord(e, W_HEADING, next);
    if (hold) {
        gm_AddTime(&e->runTime, 1, 30, 0);
    } else if (trade_IsCartAtBuilding(cartId, next)) {
        ht_AddMinutes(&e->runTime, 5);
    } else {
        // The transport starts at the building just visited; the next step first waits for this
        // request and then for the transport itself.
        setSlot(e, kTransportSlot, requestTransport(e, g->id, next));
        ht_AddMinutes(&e->runTime, 10);
    }
    return KEEP;
}

}  // namespace

// ---- Missions -----------------------------------------------------------------------

void he_AllocMissionSupervisor(HeEvent* e)
{
    e->state = 0;
    e->runTime = e->stepTime = e->startTime;
    // Word 0 holds the send slot of the dialog request; -1 means none has been sent.
    he_SetDataWord(e, 0, -1);
    ht_AddMinutes(&e->runTime, 10);
}

// State 0 waits for the mission's success, state 1 for a good moment to ask for the dialog, state
// 2 for the answer to that request.
void he_RunMissionSupervisor(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    // This bit of the mission mode ends the supervisor for good.
    if (ht_Hooks.missionMode && (ht_Hooks.missionMode() & 0x80)) {
        he_Free(e);
        return;
    }
    const int m = ht_Hooks.findMission ? ht_Hooks.findMission(e->personIndex) : -1;
    if (m < 0) {
        ht_AddMinutes(&e->runTime, 30);
        return;
    }
    const int done = ht_Hooks.missionDone ? ht_Hooks.missionDone(m) : 0;
    switch (e->state) {
    case 0:
        // Nothing is reported from 22 o'clock on, nor for a mission already marked. An unset
        // success hook counts as not fulfilled.
        if (done || Jetzt.stunde >= 22 || !(ht_Hooks.missionSuccess && ht_Hooks.missionSuccess(m))) {
            ht_AddMinutes(&e->runTime, 10);
            return;
        }
        // State 1 asks only when this mark reads 1, so it must be set before the state changes.
        if (ht_Hooks.setMissionDone)
            ht_Hooks.setMissionDone(m, 1);
        ht_AddMinutes(&e->runTime, 1);
        e->state = 1;
        return;
    case 1: {
        ht_AddMinutes(&e->runTime, 1);
        const bool dialog = ht_Hooks.missionDialogPending && ht_Hooks.missionDialogPending();
        if (done == 1 && Jetzt.stunde < 22 && !dialog) {
            uint8_t msg[124] = {};
            const int32_t id = e->personId;
            std::memcpy(msg, &id, 4);
            he_SetDataWord(e, 0, cm_RequestSysMessage(8, msg));
            e->state = 2;
        } else {
            // Too late in the day, or another dialog is open: look again in an hour and a minute.
            gm_AddTime(&e->runTime, 1, 0, 0);
        }
        return;
    }
    case 2: {
        ht_AddMinutes(&e->runTime, 1);
        const int st = cm_GetCmdState(he_DataWord(e, 0));
        if (st == 0)
            return;
        if (st == 1) {
            // Back to waiting, a day later. The mark set earlier keeps the same mission from being
            // reported twice.
            e->state = 0;
            gm_AddTime(&e->runTime, 24, 0, 0);
        } else {
            // The request failed; state 1 sends it again after half an hour.
            e->state = 1;
            ht_AddMinutes(&e->runTime, 30);
        }
        return;
    }
    default:
        return;
    }
}

void he_AllocMissionDoneMsg(HeEvent* e)
{
    // The record is given back at once, so the run function has nothing to do.
    he_Free(e);
}

void he_RunMissionDoneMsg(HeEvent*) {}

// Leaves the record as it is: it is neither freed nor given a new time.
void he_NoOp(HeEvent*) {}
