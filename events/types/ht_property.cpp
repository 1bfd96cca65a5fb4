// Property kept and traded: repair of an object (16), renovation of a building (28),
// a building for sale (27, shared) and a purchase offer to its owner (33).
#include <cstddef>
#include <cstdio>

#include "base/random.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "world/cm_delta.h"
#include "world/cm_building.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Type 16: objectId, points, targetCondition, minutesPerPoint; endTime at 20; notify at 44.
enum { R_OBJ = 0, R_POINTS = 1, R_TARGET = 2, R_MPP = 3, R_END = 20, R_NOTIFY = 11 };
// Type 27: buildingId, price, checks (word 3).
enum { S_GEB = 0, S_PRICE = 1, S_CHECKS = 3 };
// Type 28: buildingId, points; endTime at 12.
enum { V_GEB = 0, V_POINTS = 1, V_END = 12 };
// Type 33: buildingId, offer, buyerId.
enum { K_GEB = 0, K_OFFER = 1, K_BUYER = 2 };

// The most game minutes a display time lies ahead.
constexpr int32_t kDisplaySpan = 365 * 24 * 60;

bool due(const HeEvent* e)
{
    return ht_Before(e->runTime, Jetzt);
}

// Gives null both for the empty index and for a table slot whose own index is GM_NO_SPIELER, so
// callers need to test only one pointer.
Spieler* personAt(uint16_t index)
{
    Spieler* s = index != GM_NO_SPIELER ? gm_SpielerAt(index) : nullptr;
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// Minutes per point of a repair: 0 counts as 1.
int32_t minutesPerPoint(const HeEvent* e)
{
    // The repair step divides by this value, so it must not be zero. Negative values are turned
    // away by he_AllocReparatur and he_RunReparatur before they ask for it.
    const int32_t m = he_DataWord(e, R_MPP);
    return m > 0 ? m : 1;
}

// Sends a single byte, found by the offset of flags in ObjektInst. The change is a request; the
// local object is not written here.
void setObjFlags(const ObjektInst* o, uint8_t set, uint8_t clear)
{
    cm_RequestSetFlags(o->id, int(offsetof(ObjektInst, flags)), 1, set, clear);
}

// True for an owner of art 1 with bit 0 of ownerFlags set. It only chooses the icon of the message
// that closes a renovation, 1547 instead of 1526.
bool renovationMarked(const GebaeudeInst* g)
{
    const Spieler* owner = gm_FindPersonByThing(g);
    return owner && owner->art == 1 && (owner->ownerFlags & 1);
}

// A whole number from 0 to range - 1, drawn from the event's own seed and the step, so that
// another machine with the same event and step gets the same number.
float saleDraw(const HeEvent* e, int step, int range)
{
    HtLocalDraws draws(e, step);
    return float(rnd_Int(range));
}

// Counts from the current time, not from the old run time: the draw gives 0, 1 or 2, so the next
// check comes in 4 to 6 hours.
void nextCheck(HeEvent* e, int step)
{
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 4 + int(saleDraw(e, step, 3)), 0, 0);
}

// The end of an offer: the bar entry and the pending mark.
void endOffer(HeEvent* e, const GebaeudeInst* g)
{
    // The building may be gone by now, but the bar entry and the event must go all the same. The
    // event is freed here, so callers return at once.
    if (g)
        ht_GebFlags(g, 0, HT_GEB_OFFER);
    he_BarRemove(e);
    he_Free(e);
}

// Closes the offer either way, so the event no longer exists on return. Building and buyer must be
// there; the owner is looked up again, and the payment is skipped when there is none.
void answerOffer(HeEvent* e, GebaeudeInst* g, Spieler* buyer, bool accept)
{
    char text[HE_TEXT_MAX];
    const int userIndex = g->nutzer;
    ht_Format(text, sizeof text, accept ? 6121 : 6122, {io_Person(userIndex), g});
    he_MessageBoxQuickjump(buyer->id, -1, text, 0, 1516, g->id, -1, nullptr, nullptr);
    if (!accept)
        return endOffer(e, g);
    Spieler* owner = personAt(g->besitzer);
    // The pending mark gives way to the sale mark, which stands while payment and change of owner
    // are requested and is cleared after them.
    ht_GebFlags(g, HT_GEB_FOR_SALE, HT_GEB_OFFER);
    if (owner)
        cm_RequestPay(owner->id, buyer->id, init_StadtIndex, he_DataWord(e, K_OFFER));
    // The user stays unless the owner ran it himself.
    const Spieler* user = personAt(g->nutzer);
    // Worked out before the request below can change the building. Owner 5 and user 5: the buyer
    // becomes the user too. Owner 5 and user 8: person 8 stays. Owner 5 and no user: -1.
    const int32_t newUser = g->nutzer == g->besitzer ? buyer->id : (user ? user->id : -1);
    cm_RequestSetBesitzer(g->id, buyer->id, newUser);
    ht_GebFlags(g, 0, HT_GEB_FOR_SALE);
    he_BarRemove(e);
    he_Free(e);
}

}  // namespace

// ---- Type 16 --------------------------------------------------------------------------

void he_AllocReparatur(HeEvent* e)
{
    // Damaged values are refused before the object is marked, so no repair mark is left behind.
    const int32_t points = he_DataWord(e, R_POINTS);
    if (points < 0 || he_DataWord(e, R_MPP) < 0)
        return ht_EndDamaged(e, "negative points or minutes per point");
    // Example: 30 points at 10 minutes each end 300 minutes after the start. The product is taken
    // in 64 bits, since two large 32-bit values would overflow before the cap is applied.
    GameTime end = e->startTime;
    // A display time only: held within a year of game minutes.
    const int64_t span = int64_t(points) * minutesPerPoint(e);
    ht_AddMinutes(&end, int(span > kDisplaySpan ? kDisplaySpan : span));
    ht_SetDataTime(e, R_END, end);
    e->runTime = e->startTime;
    ht_AddSeconds(&e->runTime, 1);
    ObjektInst* o = gm_GetObjekt(he_DataWord(e, R_OBJ));
    // A marked object already has a repair running. This event then ends without touching the
    // mark, which the other repair still needs.
    if (!o || (o->flags & HT_OBJ_REPAIR)) {
        he_Free(e);
        return;
    }
    setObjFlags(o, HT_OBJ_REPAIR, 0);
    e->stepTime = Jetzt;
    // The target is fixed once, from the condition at the start: condition 85 and 30 points make
    // 115, held to 100. The run measures its progress against it.
    const int32_t target = int32_t(o->zustand) + points;
    he_SetDataWord(e, R_TARGET, target > 100 ? 100 : target);
}

// State 0 raises the condition step by step up to the target, state 1 reports and settles it, and
// -1 or -2 break off and clear the mark. The object is looked up again on each run, as it can
// vanish between two of them.
void he_RunReparatur(HeEvent* e)
{
    ObjektInst* o = gm_GetObjekt(he_DataWord(e, R_OBJ));
    if (e->state == -1 || e->state == -2) {
        if (o)
            setObjFlags(o, 0, HT_OBJ_REPAIR);
        he_Free(e);
        return;
    }
    if (e->state == 0) {
        if (!o) {
            he_Free(e);
            return;
        }
        if (he_DataWord(e, R_MPP) < 0)
            return ht_EndDamaged(e, "negative minutes per point");
        const int32_t mpp = minutesPerPoint(e);
        // Elapsed minutes become whole points. At 10 minutes per point the next step lies 20
        // minutes ahead and adds 2 points; 25 minutes add 2 as well, because the division drops
        // the rest.
        const int m = gm_DiffMinutes(&e->stepTime, &Jetzt);
        if (int32_t(o->zustand) < he_DataWord(e, R_TARGET)) {
            gm_ChangeObjektZustand(m / mpp, o->id);
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 2 * mpp);
        } else {
            // No new run time is set, so no further repair interval is added before the closing
            // step.
            e->state = 1;
        }
        e->stepTime = Jetzt;
        return;
    }
    if (e->state != 1)
        return;
    if (o) {
        if (he_DataWord(e, R_NOTIFY) != 0) {
            char text[HE_TEXT_MAX];
            // The inserted text id moves by two for each prototype: prototype 10 gives 2472 + 20 =
            // 2492.
            ht_Format(text, sizeof text, 7241, {io_Id(2472 + 2 * int(o->prot))});
            GebaeudeInst* g = ht_Building(e->value);
            const ObjektInst* lager = g ? gm_GetLager(g) : nullptr;
            he_MessageBoxQuickjump(e->personId, -1, text, 0, 1516, e->value, lager ? lager->id : -1, nullptr,
                                   "_NACHRICHTEN_HS_55");
        }
        setObjFlags(o, 0, HT_OBJ_REPAIR);
        // A step can pass the target: condition 84 with target 85 may gain 2 points. The closing
        // delta therefore writes the target itself, from a copy as wide as the one-byte field.
        const uint8_t target = uint8_t(he_DataWord(e, R_TARGET));
        cm_DeltaBegin(o, o->id);
        cm_DeltaAdd(1, 1, int(offsetof(ObjektInst, zustand)), &target);
        cm_RequestApplyDelta();
    }
    he_Free(e);
}

// ---- Type 28 --------------------------------------------------------------------------

void he_AllocGebRenovieren(HeEvent* e)
{
    GebaeudeInst* g = ht_BuildingOrFree(e, he_DataWord(e, V_GEB));
    if (!g)
        return;
    const int32_t points = he_DataWord(e, V_POINTS);
    if (points < 0)
        return ht_EndDamaged(e, "negative points");
    // The run finds the building through e->value, not through the data word.
    e->value = g->id;
    ht_GebFlags(g, HT_GEB_RENOVATION, 0);
    e->stepTime = Jetzt;
    e->startTime = e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 10);
    const Spieler* s = gm_GetSpieler(e->personId);
    const int title = s ? s->stand : 0;
    // Titles 7, 8 and 9 or more shorten the display time. Example: 50 points at title 8 give 0.6 *
    // 50 * 10 = 300 minutes after the first step.
    const float f = title >= 9 ? 0.4f : title == 8 ? 0.6f : title == 7 ? 0.8f : 1.0f;
    GameTime end = e->runTime;
    const double span = double(f) * double(points) * 10.0;
    ht_AddMinutes(&end, int(span > kDisplaySpan ? kDisplaySpan : span));
    ht_SetDataTime(e, V_END, end);
}

void he_RunGebRenovieren(HeEvent* e)
{
    GebaeudeInst* g = ht_MarkedStep(e, e->value, HT_GEB_RENOVATION);
    if (!g)
        return;
    const int m = gm_DiffMinutes(&e->stepTime, &Jetzt);
    // One point for ten minutes, rounded: 10 or 14 minutes give 1, 15 give 2. The same number is
    // taken from the open points and added to the condition, so a late run catches up.
    const int32_t b = int32_t(double(m) * 0.1 + 0.5);
    const int32_t points = he_DataWord(e, V_POINTS) - b;
    he_SetDataWord(e, V_POINTS, points);
    gm_ChangeGebaeudeZustand(g, b);
    if (points <= 0) {
        const Spieler* s = gm_GetSpieler(e->personId);
        if (ht_IsHuman(s)) {
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 6091, {io_Id(1166 + 14 * int(g->prot))});
            he_MessageBoxQuickjump(e->personId, -1, text, 0, renovationMarked(g) ? 1547 : 1526, g->id, -1, nullptr,
                                   "_NACHRICHTEN_HS_68");
        }
        // The event is not freed here. The next run goes through ht_MarkedStep, which clears the
        // renovation mark first and then frees it.
        e->state = -1;
        return;
    }
    e->stepTime = Jetzt;
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 10);
}

// ---- Type 27 --------------------------------------------------------------------------

void he_AllocGebVerkaufen(HeEvent* e)
{
    // The check times are drawn alike on every machine (the event's own seed).
    e->runTime = Jetzt;
    // Step -1 keeps this draw apart from those of the checks, whose steps count up from 0.
    gm_AddTime(&e->runTime, 4 + int(saleDraw(e, -1, 3)), 0, 0);
    GebaeudeInst* g = ht_Building(he_DataWord(e, S_GEB));
    const int k = ht_Category(g);
    // Categories 11 to 13 cannot be put up for sale. The run repeats this test before it looks for
    // a buyer.
    if (!g || (k >= 11 && k <= 13)) {
        he_Free(e);
        return;
    }
    he_SetDataWord(e, S_CHECKS, 0);
    e->pendingCmd = -1;
    // From here on only the owning machine acts, so the mark, the announcements and the payment
    // are requested once and not by each machine.
    if (!ht_Owner(e))
        return;
    ht_GebFlags(g, HT_GEB_FOR_SALE, 0);
    const Spieler* owner = personAt(g->besitzer);
    // Prototype 39 is not announced here, and the run draws no buyer for it either.
    if (owner && g->prot != 39) {
        char text[HE_TEXT_MAX];
        ht_Format(text, sizeof text, 6132, {io_Person(owner->index), g, int(he_DataWord(e, S_PRICE))});
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler* s = gm_SpielerAt(uint16_t(i));
            if (ht_IsHuman(s) && s != owner)
                he_MessageBoxQuickjump(s->id, -1, text, 0, 1516, g->id, -1, "", "_NACHRICHTEN_HS_43");
        }
    }
    // In category 5 a computer owner takes out the money held in the building: he is the receiver,
    // the building the payer. A sum of zero sends no request.
    if (k == 5 && owner && !ht_IsHuman(owner)) {
        const int32_t money = gm_SumGeld(gm_FirstObjekt(g));
        if (money != 0)
            cm_RequestPayChecked(owner->id, g->id, init_StadtIndex, money);
    }
}

// The owning machine decides; the others keep their copy until state -1 and then just free it. The
// first two checks only count, so a sale can come with the third at the earliest.
void he_RunGebVerkaufen(HeEvent* e)
{
    const bool owner = ht_Owner(e);
    if (owner && !ht_OwnerReady(e))
        return;
    if (e->state == -1 || e->state == -2) {
        if (owner)
            ht_GebFlags(ht_Building(he_DataWord(e, S_GEB)), 0, HT_GEB_FOR_SALE);
        he_Free(e);
        return;
    }
    if (e->state != 0 || !owner)
        return;
    HtOwnerRun run(e);
    const int32_t checks = he_DataWord(e, S_CHECKS);
    if (checks > 1) {
        GebaeudeInst* g = ht_Building(he_DataWord(e, S_GEB));
        const int k = ht_Category(g);
        if (!g || (k >= 11 && k <= 13)) {
            // Ended on every machine, not on the owner's alone.
            e->state = -1;
            return;
        }
        if (g->prot != 39) {
            const float v = eval_GebaeudeWert(g, g->zustand);
            const float d = saleDraw(e, checks, 100);
            const float price = float(he_DataWord(e, S_PRICE));
            // Sold when the draw of 0 to 99 exceeds the price's share. Value 9744 and price 10000
            // give 10000 / 10000 * 50 = 50, so 49 of 100 draws sell. From about twice the value
            // on, no draw is high enough. The 256 keeps the divisor above zero for a worthless
            // building.
            if (price / (v + 256.0f) * 50.0f < d) {
                ht_RequestLocal(HE_INIT_BETRIEB, e->personId, -1, HE_F_LOCAL,
                                {{2, g->id}, {4, he_DataWord(e, S_PRICE)}});
                e->state = -1;
            }
        }
    }
    he_SetDataWord(e, S_CHECKS, checks + 1);
    nextCheck(e, checks);
}

// ---- Type 33 --------------------------------------------------------------------------

float ht_OfferFactor(const GebaeudeInst* g, const Spieler* owner)
{
    const int k = ht_Category(g);
    // A higher factor makes the owner ask for more. Category 2 is compared with his home: 15
    // without one, 5 for the home itself, 1.2 when the home has the lower prototype number, else
    // 15.
    if (k == 2) {
        const GebaeudeInst* home = gm_Wohnung(owner);
        if (!home || !home->prot)
            return 15.0f;
        if (home == g)
            return 5.0f;
        return home->prot < g->prot ? 1.2f : 15.0f;
    }
    int run = 0;
    // Handles start at 1, the loop at 0. The building on offer is counted too if the owner uses
    // it, so more than 1 means that he has another of its category.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst* b = gm_GebaeudeOfHandle(uint32_t(i) + 1);
        run += b && b->prot && b->nutzer == owner->index && ht_Category(b) == k;
    }
    if (run > 1)
        return 1.6f;
    return owner->art >= 5 && owner->art <= 7 ? 8.0f : 1.6f;
}

// Example: value 1000, factor 1.6 and favour 50 set a threshold of about 1600, which the offer
// must exceed. Favour 100 halves it to 800, favour 0 raises it to 2400.
bool ht_AcceptsOffer(float value, float factor, float favour, int32_t offer)
{
    return (1.5f - 0.01f * favour) * factor * value < float(offer);
}

void he_AllocGebKaufangebot(HeEvent* e)
{
    {
        // The inner block limits the event's own draws to this one delay of 10 to 19 minutes.
        HtLocalDraws draws(e, 0);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10 + rnd_Int(10));
    }
    if (GebaeudeInst* g = ht_Building(he_DataWord(e, K_GEB)))
        ht_GebFlags(g, HT_GEB_OFFER, 0);
}

void he_RunGebKaufangebot(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(he_DataWord(e, K_GEB));
    Spieler* buyer = gm_GetSpieler(he_DataWord(e, K_BUYER));
    if (e->state == -1 || e->state == -2)
        return endOffer(e, g);
    if (!g || !buyer)
        return endOffer(e, g);
    Spieler* owner = personAt(g->besitzer);
    if (e->state == 0) {
        // A human owner is asked without waiting for the run time; the drawn delay holds back only
        // a computer owner's answer.
        if (ht_IsHuman(owner)) {
            he_BarAdd(e, 0, 0, "misc\\EventMessagebox_NULL", 1516);
            if (e->barEntry && e->barEntry->form > 0) {
                d2_SetForm(e->barEntry->form, 0);
                io_Text(6120, {io_Person(buyer->index), g, int(he_DataWord(e, K_OFFER))});
            }
            e->state = 1;
            return;
        }
        if (!due(e))
            return;
        if (!owner)
            return endOffer(e, g);
        const float v = eval_GebaeudeWert(g, g->zustand);
        const float f = ht_OfferFactor(g, owner);
        const float x = gm_GetFavour(buyer->index, owner->index, 1);
        return answerOffer(e, g, buyer, ht_AcceptsOffer(v, f, x, he_DataWord(e, K_OFFER)));
    }
    if (e->state != 1)
        return;
    if (!e->barEntry || e->barEntry->form <= 0 || d2_ClickedForm != e->barEntry->form)
        return;
    // Graphic 2 accepts and graphic 1 declines; a click on another graphic leaves the question
    // open.
    if (d2_ClickedGraphic == 2 || d2_ClickedGraphic == 1)
        answerOffer(e, g, buyer, d2_ClickedGraphic == 2);
}
