// Cart transport. The owning machine runs the states and draws the rolls; copies
// follow through command 29 and change the cart only locally (its under-way bit
// and event reference).
#include "events/types/ht_transport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "hud/io_text.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_scene.h"

namespace {

constexpr int kTown = 0;
// Set in the cart's flags when the transport is allocated and cleared again on arrival or in
// endStep.
constexpr uint8_t kUnderWay = 0x40;
constexpr int kMoveSlot = 0;     // localCmd: the last move of the cart

// Takes a byte offset, as the TR_ constants are given, and turns it into a word index, so the
// offset must be a multiple of 4.
int32_t word(const HeEvent* e, int off)
{
    return he_DataWord(e, off / 4);
}
void setWord(HeEvent* e, int off, int32_t v)
{
    he_SetDataWord(e, off / 4, v);
}

bool owner(const HeEvent* e)
{
    return (e->flags & HE_F_NETWORK) != 0;
}

// The state does not change here. The command's handle is kept in pendingCmd, and he_RunTransport
// holds the owner back until that command is no longer pending.
void requestState(HeEvent* e, int state)
{
    e->pendingCmd = cm_RequestSetHE(state, he_Handle(e));
}

GebaeudeInst* firstOfProt(int prot)
{
    const int32_t pairs[2] = {0, prot};
    return gm_FindGebaeudeV(1, pairs);
}

// A cart without an owner does not count as a computer's cart, so it can still produce arrival
// messages and pays no escort.
bool computerCart(const ObjektInst* cart)
{
    const Spieler* sp = gm_GetObjektBesitzer(cart);
    return sp && sp->art != 6 && sp->art != 7 && sp->art != GM_KIND_STADT;
}

// The cart's home building (its building field), not the one whose tree holds it now.
GebaeudeInst* homeOf(const ObjektInst* cart)
{
    const int32_t id = gm_GetI32(cart, OBJ_KARREN_GEB);
    return id == -1 ? nullptr : gm_GetGebaeude(id);
}


int moveCart(int32_t to, int32_t from, const ObjektInst* cart)
{
    return cm_RequestMoveObjekt(to, from, cart->id);
}

void clearUnderWay(const ObjektInst* cart)
{
    cm_RequestSetFlags(cart->id, int(offsetof(ObjektInst, flags)), 1, 0, kUnderWay);
}

// Tells the cart's person about the arrival. Computer carts and arrivals for which
// he_ArrivalMessage returns false stay silent.
void sendArrival(HeEvent* e, const ObjektInst* cart, GebaeudeInst* goal)
{
    int textId = 0;
    int32_t icon = 0;
    const char* voice = nullptr;
    if (computerCart(cart) || !he_ArrivalMessage(e, &textId, &icon, &voice))
        return;
    const int kind = word(e, TR_KIND);
    // No message is needed when the transport screen is open and the player is already at the
    // goal.
    if (trade_TransportScreen() && ht_CartHooks.playerAtGoal && ht_CartHooks.playerAtGoal(kind, goal->id))
        return;
    GebaeudeInst* start = gm_GetGebaeude(word(e, TR_START));
    char text[HE_BOX_TEXT_MAX];
    const int userIndex = goal->nutzer;
    int n = -1;
    // Each text takes its own argument list, so a new text id in he_ArrivalMessage needs a
    // matching case here unless the default list fits it. If formatting fails, the box is still
    // sent, with an empty text.
    switch (textId) {
    case 7236: n = io_FormatText(text, sizeof text, textId, {goal}); break;
    case 7235: n = io_FormatText(text, sizeof text, textId); break;
    case 7233: n = io_FormatText(text, sizeof text, textId, {1, io_Id(7225), start, io_Person(userIndex), goal}); break;
    case 7231: n = io_FormatText(text, sizeof text, textId, {1, io_Id(7225), io_Person(userIndex), goal}); break;
    default: n = io_FormatText(text, sizeof text, textId, {1, io_Id(7225), goal}); break;
    }
    if (n < 0)
        text[0] = 0;
    int32_t value = -1;
    // Transports to a goal that is not a public building carry the goal's storage object as the
    // jump value; the other kinds pass -1.
    if (kind == 2 || kind == 3) {
        const ObjektInst* lager = gm_GetLager(goal);
        value = lager ? lager->id : -1;
    }
    const Spieler* sp = gm_SpielerAt(e->personIndex);
    he_MessageBoxQuickjump(sp ? sp->id : e->personId, word(e, TR_CART), text, 0, icon, goal->id, value, "",
                           voice);
}

}  // namespace

// Snow takes precedence over rain, and the two do not add up. A road event of 2 multiplies on top:
// 250 rain drops with such an event give 0.8 * 0.8 = 0.64.
float he_CartSpeedFactor(int snowFlakes, int rainDrops, int roadEvent)
{
    float f = snowFlakes > 100 ? 0.7f : (rainDrops > 200 ? 0.8f : 1.0f);
    if (roadEvent == 2)
        f *= 0.8f;
    return f;
}

// Works from the speed stored at allocation and not from the figure's current one, so calling it
// at every step does not pile up the weather factors.
void he_SetCartSpeed(HeEvent* e, ObjektInst* cart)
{
    const int snow = ht_CartHooks.snowFlakes ? ht_CartHooks.snowFlakes() : 0;
    const int rain = ht_CartHooks.rainDrops ? ht_CartHooks.rainDrops() : 0;
    const float speed = ht_DataFloat(e, TR_SPEED / 4) * he_CartSpeedFactor(snow, rain, e->data[TR_ROAD_EVENT]);
    if (ht_CartHooks.setWalkSpeed)
        ht_CartHooks.setWalkSpeed(cart->id, speed);
}

// Below 16000 the division yields 0 and no escort is taken; 16000 to 31999 gives type 1, and 32000
// or more gives type 2.
int he_EscortType(int32_t value)
{
    if (value < 1)
        return 0;
    const int32_t t = value / 16000;
    return t > 2 ? 2 : int(t);
}

// The value is clamped before the rate is applied. Type 1, as he_EscortType hands it out, lies
// below 32000 and so costs a flat 1600. Type 2 pays a tenth, from 3200 up to 25600 at a value of
// 256000.
int32_t he_EscortFee(int32_t value, int type)
{
    if (type <= 0)
        return 0;
    const int32_t v = value < 32000 ? 32000 : (value > 256000 ? 256000 : value);
    return int32_t(double(v) * (type == 1 ? 0.05 : 0.1));
}

namespace {

struct DummyList {
    D3SceneObject* found[32];
    int count;
};

// Returns 0 at the 32nd match to end the walk; a further match would write past the end of found.
int8_t collectDummy(D3SceneObject* o, void* user)
{
    DummyList* l = static_cast<DummyList*>(user);
    if (std::strstr(o->name, "dummy_TRANSPORTER"))
        l->found[l->count++] = o;
    return l->count < 32 ? 1 : 0;
}

}  // namespace

// A null or root object searches the whole current universe, any other object only its own
// subtree. The result is null when there is no universe or no dummy, and a random number is drawn
// only when something was found.
D3SceneObject* he_RandomDummy(D3SceneObject* object)
{
    if (!d3_Universe)
        return nullptr;
    DummyList l{};
    if (!object || (object->flagsA & D3A_ROOT)) {
        d3_ForEachObject(nullptr, nullptr, D3M_GROUP, collectDummy, &l);
    } else {
        // The walk covers the object's following siblings too: detach them for it and
        // put every one of them back, whatever the walk found.
        D3SceneObject* parent = object->parent;
        D3SceneObject* rest[256];
        int n = 0;
        // The siblings are gathered before the first one is detached, because detaching while
        // following next would disturb the chain being walked. Nothing may return between here and
        // the loop that attaches them again.
        for (D3SceneObject* s = object->next; s && n < 256 && parent && s->parent == parent; s = s->next)
            rest[n++] = s;
        for (int i = 0; i < n; ++i)
            d3_DetachObject(rest[i]);
        d3_ForEachObject(nullptr, object, D3M_GROUP, collectDummy, &l);
        for (int i = 0; i < n; ++i)
            d3_AttachObject(parent, rest[i]);
    }
    return l.count ? l.found[rnd_Int(l.count)] : nullptr;
}

// Chooses text, icon and voice from the transport kind and the two buildings. The outputs count
// only when the result is true, and voice may be null even then. Kinds 2 and 3 have no voice.
bool he_ArrivalMessage(const HeEvent* e, int* textId, int32_t* icon, const char** voice)
{
    // A cart on a route reports no single arrival.
    if (e->data[TR_ON_ROUTE] == 1)
        return false;
    GebaeudeInst* start = gm_GetGebaeude(word(e, TR_START));
    GebaeudeInst* goal = gm_GetGebaeude(word(e, TR_GOAL));
    if (!start || !goal)
        return false;
    const int kind = word(e, TR_KIND);
    const int goalCat = gm_GebKategorie(goal->prot);
    const int startCat = gm_GebKategorie(start->prot);
    const char* byProt = goal->prot == 30 ? "_NACHRICHTEN_HS_58"
                         : goal->prot == 31 ? "_NACHRICHTEN_HS_57"
                         : goal->prot == 32 ? "_NACHRICHTEN_HS_56" : nullptr;
    *voice = nullptr;
    if (kind == 1 || kind == 4) {
        *icon = 1545;
        // The order matters: prot 71 at the goal wins over prot 71 at the start, and both win over
        // the goal's category.
        if (goal->prot == 71) {
            *textId = 7227;
            *voice = "_NACHRICHTEN_HS_59";
        } else if (start->prot == 71) {
            *textId = 7229;
            *voice = "_NACHRICHTEN_HS_60";
        } else if (goalCat == 29 || goalCat == 31) {
            *textId = 7236;
            *icon = kind == 1 ? 1544 : 1545;
            *voice = byProt;
        } else {
            *textId = 7231;
            *voice = byProt;
        }
        return true;
    }
    *icon = 1544;
    // A market place goal comes first. Otherwise the start decides: categories 29 and 31 give
    // 7236, the rest 7233.
    if (kind == 2) {
        *textId = gm_IsMarktplatz(goal) ? 7235 : (startCat != 29 && startCat != 31 ? 7233 : 7236);
        return true;
    }
    if (kind == 3) {
        *textId = gm_IsMarktplatz(goal) ? 7235 : 7236;
        return true;
    }
    return false;
}

// Prepares the record before the first run: checks both ends and the cart, may redirect the goal,
// derives the kind, speed and escort, and marks the cart as under way. The event is freed when an
// object is missing, so callers must not rely on it afterwards.
void he_AllocTransport(HeEvent* e)
{
    e->data[TR_STARTED] = 0;
    setWord(e, TR_WINDOW, -1);
    setWord(e, TR_STEPS, 0);
    e->runTime = e->stepTime = e->startTime;
    GebaeudeInst* start = gm_GetGebaeude(word(e, TR_START));
    ObjektInst* cart = gm_GetObjekt(word(e, TR_CART));
    GebaeudeInst* goal = gm_GetGebaeude(word(e, TR_GOAL));
    if (!start || !cart || !goal) {
        he_Free(e);
        return;
    }
    const bool computer = computerCart(cart);
    // A computer's cart bound for a market place is redirected to the one nearest to the start.
    // This has to precede the kind and the value sum, which both depend on the goal.
    if (gm_IsMarktplatz(goal) && computer && start->hNode && d3_ModelHooks.worldPosition) {
        float sp[3], gp[3];
        GebaeudeInst* best = nullptr;
        double bound = 1e8;
        if (d3_ModelHooks.worldPosition(start->hNode, sp))
            for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
                GebaeudeInst* g = gm_GebaeudeOfHandle(uint32_t(i + 1));
                if (!g || !g->prot || !gm_IsMarktplatz(g) || !g->hNode || !d3_ModelHooks.worldPosition(g->hNode, gp))
                    continue;
                const double d = std::sqrt(double(gp[0] - sp[0]) * (gp[0] - sp[0]) +
                                           double(gp[1] - sp[1]) * (gp[1] - sp[1]) +
                                           double(gp[2] - sp[2]) * (gp[2] - sp[2]));
                if (d < bound) {
                    bound = d;
                    best = g;
                }
            }
        if (best && best != goal) {
            const int32_t linked = word(e, TR_LINKED);
            // A linked event may hold the old goal's id in several of its words. Each listed word
            // is replaced only if it equals that id, so that both events agree on the new market
            // place.
            if (linked != 0 && linked != -1)
                if (HeEvent* w = he_FindSerial(linked))
                    for (int n : {1, 3, 4, 5, 6, 7, 8})
                        if (he_DataWord(w, n) == goal->id)
                            he_SetDataWord(w, n, best->id);
            goal = best;
            setWord(e, TR_GOAL, goal->id);
        }
    }
    const bool sp = gm_IsAmtsgebaeude(start), gp = gm_IsAmtsgebaeude(goal);
    // Kind 1 runs into a public building, kind 2 out of one, kind 3 touches none, and kind 4 joins
    // two. The kind selects the handler in travel.
    int kind = !sp && gp ? 1 : (sp && !gp ? 2 : (!sp && !gp ? 3 : 4));
    if (kind == 4 && start == goal) {
        err_Message("he_AllocTransport(): Start and goal are the same!");
        he_Free(e);
        return;
    }
    setWord(e, TR_KIND, kind);
    setWord(e, TR_VALUE_SUM, start->transport + goal->transport);
    setWord(e, TR_LOCATION, start->id);
    e->data[TR_STARTED] = 0;
    ht_AddSeconds(&e->runTime, 1);
    // Condition 100 gives 0.5 + 0.9 = 1.4 and condition 0 gives 0.9. Prot 310 then loses 0.4 and
    // prot 309 gains 0.3, so at full condition they reach 1.0 and 1.7.
    float base = float(cart->zustand) * 0.01f * 0.5f + 0.9f;
    if (cart->prot == 310)
        base -= 0.4f;
    else if (cart->prot == 309)
        base += 0.3f;
    if (ht_CartHooks.setWalkSpeed)
        ht_CartHooks.setWalkSpeed(cart->id, base);
    GebaeudeInst* home = homeOf(cart);
    if (home) {
        // The home building's production value acts as a percentage: a base of 1.4 with a value of
        // 20 gives 1.68. This is the speed he_SetCartSpeed starts from at each step.
        const float s = base * (1.0f + 0.01f * float(eval_GetProduktionWert(home, 17, 1)));
        ht_SetDataFloat(e, TR_SPEED / 4, s);
        if (ht_CartHooks.setWalkSpeed)
            ht_CartHooks.setWalkSpeed(cart->id, s);
    }
    cart->flags |= kUnderWay;
    // The bit is set locally on every machine that gets here; only the owner also requests it as a
    // command.
    if (owner(e))
        cm_RequestSetFlags(cart->id, int(offsetof(ObjektInst, flags)), 1, kUnderWay, 0);
    e->value = cart->id;
    if (computer) {
        GmKarrenLadung load{};
        gm_CollectStorage(cart, &load);
        const int32_t value = int32_t(load.wert);
        const int type = he_EscortType(value);
        setWord(e, TR_ESCORT, type);
        // The escort type is recorded on each machine, but only the owner requests the payment, or
        // the fee would be charged once per machine.
        if (type > 0 && owner(e)) {
            const Spieler* p = gm_SpielerAt(e->personIndex);
            cm_RequestPay(-1, p ? p->id : e->personId, kTown, he_EscortFee(value, type));
        }
    }
    e->pendingCmd = -1;
    // The move's send slot is this machine's own: the shared word stays -1.
    e->localCmd[kMoveSlot] = -1;
    setWord(e, TR_MOVE_CMD, -1);
}

namespace {

// The cart, the road building and both ends of a transport; false when one is
// missing. The cart's speed is set for the step.
struct Leg {
    ObjektInst* cart;
    GebaeudeInst* road;
    GebaeudeInst* start;
    GebaeudeInst* goal;
};

bool legOf(HeEvent* e, Leg* l)
{
    l->cart = gm_GetObjekt(word(e, TR_CART));
    l->road = firstOfProt(68);
    l->start = gm_GetGebaeude(word(e, TR_START));
    l->goal = gm_GetGebaeude(word(e, TR_GOAL));
    if (!l->cart || !l->road || !l->start || !l->goal)
        return false;
    he_SetCartSpeed(e, l->cart);
    return true;
}

// First step out of a public building: the figure sent to the goal, the cart
// onto the road.
void startFromPublic(HeEvent* e, const Leg& l)
{
    cm_RequestChrStop(l.cart->id);
    cm_RequestChrGotoBuilding(l.cart->id, l.goal->id, -1, nullptr, 1, "Trans");
    // The handle is kept so that travel takes no further step until this move has been answered.
    e->localCmd[kMoveSlot] = moveCart(l.road->id, l.start->id, l.cart);
    e->data[TR_STARTED] = 1;
}

}  // namespace

// Kind 1. The first call sends the figure off; later calls only check whether it has reached the
// goal, then put the cart into the building, report, and ask for state 3.
void he_TransportStadtAmt(HeEvent* e)
{
    Leg l;
    if (!legOf(e, &l))
        return;
    ObjektInst* cart = l.cart;
    GebaeudeInst *road = l.road, *start = l.start, *goal = l.goal;
    if (!e->data[TR_STARTED]) {
        cm_RequestChrStop(cart->id);
        // A cart starting at a market place is neither faded nor moved onto the road; it only
        // receives its walking order.
        if (!gm_IsMarktplatz(start))
            cm_RequestChrFade(cart->id, 1);
        cm_RequestChrGotoBuilding(cart->id, goal->id, -1, nullptr, 0, "Trans");
        if (!gm_IsMarktplatz(start))
            e->localCmd[kMoveSlot] = moveCart(road->id, start->id, cart);
        e->data[TR_STARTED] = 1;
    } else if (sv_IsPersonAtBuilding(cart->id, goal->id)) {
        e->localCmd[kMoveSlot] = moveCart(goal->id, road->id, cart);
        sendArrival(e, cart, goal);
        requestState(e, 3);
    }
}

namespace {

// Compares each axis on its own, so this is a box and not a sphere: offsets of 90 on all three
// axes are within 100.
bool within(const float a[3], const float b[3], float d)
{
    return std::fabs(a[0] - b[0]) <= d && std::fabs(a[1] - b[1]) <= d && std::fabs(a[2] - b[2]) <= d;
}

float target(const HeEvent* e, int i)
{
    return ht_DataFloat(e, TR_TARGET / 4 + i);
}

}  // namespace

// Kind 2. There is no check for being inside the goal; the figure's position is compared with the
// target point, with the step count as a fallback.
void he_TransportAmtStadt(HeEvent* e)
{
    Leg l;
    if (!legOf(e, &l))
        return;
    ObjektInst* cart = l.cart;
    GebaeudeInst *road = l.road, *goal = l.goal;
    if (!e->data[TR_STARTED]) {
        startFromPublic(e, l);
        return;
    }
    const bool exists = ht_CartHooks.figureExists && ht_CartHooks.figureExists(cart->id);
    const bool busy = ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(cart->id);
    float pos[3];
    const float goalAt[3] = {target(e, 0), target(e, 1), target(e, 2)};
    int universe = -1;
    const bool near = ht_CartHooks.figurePos && ht_CartHooks.figurePos(cart->id, pos, &universe) && universe == 0 &&
                      within(pos, goalAt, 100.0f);
    // An existing, idle figure also counts as arrived after more than six steps, so a cart that
    // stopped short does not wait forever. Steps are counted after this handler, so the fallback
    // first applies on the eighth call, about 35 minutes after the first.
    if (exists && !busy && (near || word(e, TR_STEPS) > 6)) {
        // At a market place the cart stays on the road; any other goal takes it in.
        if (!gm_IsMarktplatz(goal)) {
            e->localCmd[kMoveSlot] = moveCart(goal->id, road->id, cart);
            cm_RequestChrFade(cart->id, 0);
        }
        clearUnderWay(cart);
        const Spieler* sp = gm_SpielerAt(e->personIndex);
        if (sp && (sp->art == 6 || sp->art == 7))
            sendArrival(e, cart, goal);
        requestState(e, 3);
    }
}

// Kind 3. TR_LOCATION records the phase, from start over road to goal, and the state -2 branch of
// he_RunTransport reads it to decide whether to go on.
void he_TransportStadtStadt(HeEvent* e)
{
    Leg l;
    if (!legOf(e, &l))
        return;
    ObjektInst* cart = l.cart;
    GebaeudeInst *road = l.road, *start = l.start, *goal = l.goal;
    const int32_t loc = word(e, TR_LOCATION);
    if (loc == start->id && !e->data[TR_STARTED]) {
        float t[3] = {0, 0, 0};
        if (d3_ModelHooks.worldPosition && goal->hNode)
            d3_ModelHooks.worldPosition(goal->hNode, t);
        e->data[TR_STARTED] = 1;
        for (int i = 0; i < 3; ++i)
            ht_SetDataFloat(e, TR_TARGET / 4 + i, t[i]);
        int x = 0, y = 0;
        if (ht_CartHooks.cellAt)
            ht_CartHooks.cellAt(0, t, &x, &y);
        if (!gm_IsMarktplatz(start))
            cm_RequestChrFade(cart->id, 1);
        cm_RequestChrWalk(cart->id, x, y, 0);
        if (!gm_IsMarktplatz(start))
            e->localCmd[kMoveSlot] = moveCart(road->id, start->id, cart);
        // Recorded at once, although the move has only been requested; from the next step on, this
        // handler looks for the arrival.
        setWord(e, TR_LOCATION, road->id);
        return;
    }
    if (loc == start->id)
        setWord(e, TR_LOCATION, road->id);
    if (word(e, TR_LOCATION) != road->id)
        return;
    float t[3];
    // While the figure has a walk target, that point replaces the building's position, so the
    // check below measures against the spot the figure really walks to.
    if (ht_CartHooks.walkTarget && ht_CartHooks.walkTarget(cart->id, t))
        for (int i = 0; i < 3; ++i)
            ht_SetDataFloat(e, TR_TARGET / 4 + i, t[i]);
    if (ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(cart->id))
        return;
    float pos[3];
    const float goalAt[3] = {target(e, 0), target(e, 1), target(e, 2)};
    int universe = -1;
    // The tolerance is 300 here against 100 for kind 2, and the universe is not compared. An idle
    // figure is again accepted after more than six steps.
    const bool near = ht_CartHooks.figurePos && ht_CartHooks.figurePos(cart->id, pos, &universe) &&
                      within(pos, goalAt, 300.0f);
    if (near || word(e, TR_STEPS) > 6) {
        clearUnderWay(cart);
        if (!gm_IsMarktplatz(goal)) {
            cm_RequestChrFade(cart->id, 0);
            e->localCmd[kMoveSlot] = moveCart(goal->id, road->id, cart);
        }
        sendArrival(e, cart, goal);
        setWord(e, TR_LOCATION, goal->id);
        requestState(e, 3);
    }
}

namespace {

// Inside the goal: the figure walks to a transporter dummy of the interior when the
// interior has a walk grid.
void walkIntoInterior(HeEvent* e, const ObjektInst* cart, GebaeudeInst* goal)
{
    // The interior must exist before its universe can be looked up.
    init_EnsureBuildingScene(goal);
    const int inner = init_InnenUniversum(goal);
    if (inner < 0 || !d3_Universe)
        return;
    // The current universe is global state. It is switched for the search and the coordinate
    // conversion, and the switch back at the end must be reached on every path from here.
    const int before = d3_CurrentUniverse;
    d3_SelectUniverse(inner, 1);
    D3SceneObject* dummy = nullptr;
    {
        // The inner block limits the local draws to the choice of the dummy.
        HtLocalDraws draws(e, -2);
        dummy = he_RandomDummy(nullptr);
    }
    if (dummy) {
        D3Vector w;
        d3_ParentToWorld(dummy, &dummy->position, &w);
        const float at[3] = {w.x, w.y, w.z};
        int x = 0, y = 0;
        if (ht_CartHooks.cellAt && ht_CartHooks.cellAt(inner, at, &x, &y))
            cm_RequestChrWalk(cart->id, x, y, inner);
    }
    d3_SelectUniverse(before, 1);
}

}  // namespace

// Kind 4. Until the figure is at the goal the handler only waits, and repeats the walking order if
// the figure has stalled.
void he_TransportAmtAmt(HeEvent* e)
{
    Leg l;
    if (!legOf(e, &l))
        return;
    ObjektInst* cart = l.cart;
    GebaeudeInst *road = l.road, *goal = l.goal;
    if (!e->data[TR_STARTED]) {
        startFromPublic(e, l);
        return;
    }
    if (sv_IsPersonAtBuilding(cart->id, goal->id)) {
        e->localCmd[kMoveSlot] = moveCart(goal->id, road->id, cart);
        // The figure has to be placed in the interior before walkIntoInterior sends it on to a
        // dummy there.
        cm_RequestChrMoveToUniverse(cart->id, goal->id, -1, "dummy_TRANSPORTER_ENTRY");
        walkIntoInterior(e, cart, goal);
        clearUnderWay(cart);
        sendArrival(e, cart, goal);
        requestState(e, 3);
        return;
    }
    const bool idle = ht_CartHooks.figureExists && ht_CartHooks.figureExists(cart->id) &&
                      !(ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(cart->id));
    // An idle figure that has not arrived after more than 16 steps gets its order again. Resetting
    // the count lets travel reach step 5 a second time, so the roll for losing the cart is
    // repeated; the road event is not, as its byte is already set.
    if (word(e, TR_STEPS) > 16 && idle) {
        cm_RequestChrGotoBuilding(cart->id, goal->id, -1, nullptr, 1, "Trans");
        setWord(e, TR_STEPS, 0);
    }
}

namespace {

// One step of the journey, every five minutes. The last cart move must be settled first: while it
// is pending nothing advances, and state 2 of that command ends the transport.
void travel(HeEvent* e, ObjektInst* cart)
{
    const int32_t move = e->localCmd[kMoveSlot];
    if (move != -1) {
        const int st = cm_GetCmdState(move);
        if (st == 0)
            return;
        if (st == 2) {
            requestState(e, -1);
            return;
        }
    }
    e->localCmd[kMoveSlot] = -1;
    switch (word(e, TR_KIND)) {
    case 1: he_TransportStadtAmt(e); break;
    case 2: he_TransportAmtStadt(e); break;
    case 3: he_TransportStadtStadt(e); break;
    case 4: he_TransportAmtAmt(e); break;
    default: err_Message("he_RunTransport: invalid type!"); break;
    }
    const int steps = word(e, TR_STEPS) + 1;
    setWord(e, TR_STEPS, steps);
    e->stepTime = Jetzt;
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 5);
    // The draws are tied to the step number and cover both rolls below.
    HtLocalDraws draws(e, steps);
    if (steps == 5) {
        const int r = rnd_Int(30);
        // At step 5 a worn cart can be lost entirely. The roll runs from 0 to 29, so condition 20
        // loses on 21 to 29, which is 9 in 30, and condition 29 or better is not lost.
        if (int(cart->zustand) < r) {
            char text[HE_BOX_TEXT_MAX];
            if (io_FormatText(text, sizeof text, 7238, {io_Id(2472 + 2 * cart->prot)}) < 0)
                text[0] = 0;
            const Spieler* sp = gm_SpielerAt(e->personIndex);
            he_MessageBox(sp ? sp->id : e->personId, -1, text, 0, 1516, nullptr);
            cm_RequestDelObjekt(cart->id);
            requestState(e, -1);
            return;
        }
    }
    // Rolled once per transport: 0 means not yet rolled, 1 uneventful, 2 damaged. A 2 also slows
    // the cart through he_CartSpeedFactor.
    if (steps >= 5 && e->data[TR_ROAD_EVENT] == 0) {
        int p = 0;
        if (GebaeudeInst* home = homeOf(cart))
            p = eval_GetProduktionWert(home, 2, 1) + 100;
        const int snow = ht_CartHooks.snowFlakes ? ht_CartHooks.snowFlakes() : 0;
        const int rain = ht_CartHooks.rainDrops ? ht_CartHooks.rainDrops() : 0;
        if (snow > 100)
            p -= 15;
        else if (rain > 200)
            p -= 10;
        const int m = rnd_Int(105);
        // A home value of 0 gives p = 100, and snow lowers it to 85. At condition 50 that makes
        // 42.5, so rolls from 43 to 104 do damage, 62 in 105. Without a home building p starts at
        // 0, and nearly every roll hits.
        if (float(p) * 0.01f * float(cart->zustand) < float(m)) {
            const Spieler* sp = gm_SpielerAt(e->personIndex);
            // The damage applies to each owner, but only persons of art 6 or 7 are told.
            if (sp && (sp->art == 6 || sp->art == 7) && !computerCart(cart)) {
                char text[HE_BOX_TEXT_MAX];
                if (io_FormatText(text, sizeof text, 7237) < 0)
                    text[0] = 0;
                he_MessageBox(sp->id, -1, text, 0, 1544, nullptr);
            }
            gm_ChangeObjektZustand(-10, cart->id);
            e->data[TR_ROAD_EVENT] = 2;
        } else {
            e->data[TR_ROAD_EVENT] = 1;
        }
    }
}

// Loads at the cart's current route point and then ends this transport. A route point without a
// building ends it as well.
void loadStep(HeEvent* e, ObjektInst* cart)
{
    const int32_t b = ht_CartHooks.routePointBuilding ? ht_CartHooks.routePointBuilding(cart->id) : -1;
    GebaeudeInst* g = b == -1 ? nullptr : gm_GetGebaeude(b);
    if (!g) {
        requestState(e, -1);
        return;
    }
    int from = 0, to = 24;
    const bool hasHours = lc_LookupBuildingKindEntry(gm_GebKategorie(g->prot), &from, &to) != 0;
    // The closing hour is excluded: with hours 8 to 20 the building is open at 19:59 and closed at
    // 20:00. Kinds without an entry count as open all day.
    const bool open = !hasHours || (Jetzt.stunde >= from && Jetzt.stunde < to);
    if (open) {
        if (ht_CartHooks.loadAtPoint)
            ht_CartHooks.loadAtPoint(cart->id);
        requestState(e, -1);
    } else {
        // While the building is closed the state stays 5, and the step is tried again 15 minutes
        // from now.
        e->runTime = Jetzt;
    }
    ht_AddMinutes(&e->runTime, 15);
}

void endStep(HeEvent* e)
{
    ObjektInst* cart = gm_GetObjekt(word(e, TR_CART));
    if (cart && owner(e)) {
        HtLocalDraws draws(e, -1);
        // Wear from the journey: rolls of 76 to 99, so 24 in 100, cost two points of condition.
        if (rnd_Int(100) > 75)
            gm_ChangeObjektZustand(-2, cart->id);
        if (word(e, TR_WINDOW) != -1)
            d2_DeleteWindow(word(e, TR_WINDOW));
        setWord(e, TR_WINDOW, -1);
    }
    // Cleared on each machine's own copy, whether or not it owns the event, before the record
    // goes.
    if (cart)
        cart->flags &= uint8_t(~kUnderWay);
    he_Free(e);
}

}  // namespace

// The normal course is 0, 1, 3 and then -1; a cart on a route passes from 3 through 4 and 5 first.
// The owner asks for these changes with requestState, and the new state is handled in a later
// call.
void he_RunTransport(HeEvent* e)
{
    // Waiting here keeps the owner from running the old state again, and so repeating its orders,
    // before the requested change has been answered.
    if (owner(e) && e->pendingCmd != -1) {
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return;
        e->pendingCmd = -1;
    }
    GebaeudeInst* road = firstOfProt(68);
    if (!road || !firstOfProt(69) || !gm_GetGebaeude(word(e, TR_START)) || !gm_GetGebaeude(word(e, TR_GOAL)))
        e->state = -1;
    ObjektInst* cart = gm_GetObjekt(word(e, TR_CART));
    if (!cart) {
        he_Free(e);
        return;
    }
    // The owner's own states change the record only through command 29.
    const bool ownerState = owner(e) && (e->state == 0 || e->state == 1 || (e->state >= 3 && e->state <= 5));
    // The optional keeps the guard alive until the function returns, so it covers the whole case.
    // Of the guarded states none frees the event; a new one that did would leave the guard with a
    // dead record.
    std::optional<HtOwnerRun> run;
    if (ownerState)
        run.emplace(e);
    switch (e->state) {
    case 0:
        if (!owner(e))
            return;
        setWord(e, TR_WINDOW, -1);
        ht_AddSeconds(&e->runTime, 1);
        requestState(e, 1);
        return;
    case 1:
        if (owner(e) && ht_Before(e->runTime, Jetzt))
            travel(e, cart);
        return;
    case 3:
        if (owner(e))
            requestState(e, e->data[TR_ON_ROUTE] == 1 ? 4 : -1);
        return;
    case 4:
        if (!owner(e))
            return;
        // Unloading comes first and loading follows in state 5, so the goods brought along are out
        // before new ones are taken.
        if (ht_CartHooks.unloadAtPoint)
            ht_CartHooks.unloadAtPoint(cart->id);
        requestState(e, 5);
        return;
    case 5:
        if (owner(e))
            loadStep(e, cart);
        return;
    // The town's person takes over the event. Only kind 3 moves TR_LOCATION on from the start, so
    // the other kinds resume travelling in state 1, while a kind 3 cart already at its goal is
    // ended.
    case -2: {
        if (const Spieler* town = ht_TownPerson())
            he_SetPerson(e, town->index);
        const int32_t loc = word(e, TR_LOCATION);
        if (road && (loc == road->id || loc == word(e, TR_START)))
            requestState(e, 1);
        else if (loc == word(e, TR_GOAL))
            requestState(e, -1);
        return;
    }
    case -1:
        endStep(e);
        return;
    default:
        return;
    }
}
