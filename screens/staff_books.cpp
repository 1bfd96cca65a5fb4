// Staff book operations: slots, hiring, firing, promotion and the bonus.
#include "screens/staff_books.h"

#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "platform/bytes.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/he_command_hooks.h"
#include "world/init_city.h"

namespace {

// Answers the staff book's questions about a building's staff and turns the book's actions into
// events and commands. Hiring, firing and promotion end in requestFor, which needs a building and
// a current player and gives -1 without them; hiring first looks for an event already running for
// the building. The bonus and the wage settings go out as commands instead. Building and person
// records are read here but not written; a running hiring merely keeps the result of its command
// in pendingCmd.
enum : int { ROLE_MERCENARY = 19, W_TO_HIRE = 1, W_OFFICE = 13 };

const Spieler* self()
{
    return gm_SpielerAt(AktSpieler);
}

HeEvent* running(const GebaeudeInst* b, int type)
{
    return b ? he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_VALUE, b->id) : nullptr;
}

int32_t hiringOffice(const GebaeudeInst* b)
{
    (void)b;
    return -1;
}

int requestFor(GebaeudeInst* b, int type, uint8_t flags, const int32_t* words, int n)
{
    const Spieler* me = self();
    if (!b || !me)
        return -1;
    return he_RequestEvent(type, me->id, b->id, flags, Jetzt, words, n);
}

}  // namespace

// Adds the two bytes as ints and caps the sum, so 8 and 6 places give 12 slots, not 14. A building
// without a known prototype has none.
int staff_Capacity(const GebaeudeInst* b)
{
    const GebaeudeProt* p = b ? gm_GebProt(b->prot) : nullptr;
    if (!p)
        return 0;
    const int n = int(p->arbeiterPlaetze[0]) + int(p->arbeiterPlaetze[1]);
    return n > STAFF_SLOTS ? STAFF_SLOTS : n;
}

// Four slots fill a page, left to right and then down. Slot 7 gives page 2 + 7 / 4 = 3, column 7 %
// 2 = 1 and row (7 / 2) % 2 = 1, so it stands at halfWidth + 40, halfHeight + 17.
void staff_SlotPlace(int i, int32_t halfWidth, int32_t halfHeight, int* page, int32_t* x, int32_t* y)
{
    *page = 2 + i / 4;
    *x = (i % 2) * halfWidth + 40;
    *y = ((i / 2) % 2) * halfHeight + 17;
}

int staff_Workers(const GebaeudeInst* b, uint16_t* out, int max)
{
    int n = 0;
    // Unused person records are skipped. Writing stops at max, so a full result may mean that more
    // people work here.
    for (const Spieler& s : SpielerTab)
        if (b && s.index != GM_NO_SPIELER && gm_Arbeitsplatz(&s) == b && n < max)
            out[n++] = s.index;
    return n;
}

int staff_Favour(const Spieler* s)
{
    if (!s || !self())
        return 0;
    // The shift by 128 makes the relation start at 0 before it is scaled: -128 gives 0, 0 gives
    // 12800 / 255 = 50 and 127 gives 100.
    return int((gm_GetRelation(self()->index, s->index) + 128) * 100 / 255);
}

int staff_HireWorker(GebaeudeInst* b, int slot, bool mercenary)
{
    if (!b || slot < 0 || slot >= STAFF_SLOTS)
        return -1;
    if (HeEvent* e = running(b, STAFF_HIRE)) {
        // The slot is marked on every machine.
        HeUpdateFields f;
        if (!he_CommandHooks.updateFields || !he_CommandHooks.updateFields(he_Handle(e), &f))
            return -1;
        // The event's data has the same layout as the words requested below, so slot 3 is word 4,
        // at byte 16. Word 0, with the role, stays as the first request set it.
        by_PutI32(f.data + 4 * (W_TO_HIRE + slot), 1);
        return e->pendingCmd = cm_RequestSetHEFields(int(e->state), &f);
    }
    const GebaeudeProt* p = gm_GebProt(b->prot);
    int32_t words[14] = {};
    const uint8_t role = mercenary ? uint8_t(ROLE_MERCENARY) : (p ? p->arbeiterCode[0] : 0);
    // The role fills the low byte and the next byte is 1 for anyone but a mercenary: role 5 gives
    // 5 + 256 = 261, a mercenary plain 19. Words 1 to 12 are the slots and word 13 follows them.
    words[0] = int32_t(role) | int32_t(mercenary ? 0 : 1) << 8;
    words[W_TO_HIRE + slot] = 1;
    words[W_OFFICE] = hiringOffice(b);
    return requestFor(b, STAFF_HIRE, 1, words, 14);
}

int staff_HireMaster(GebaeudeInst* b)
{
    if (!b)
        return -1;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, STAFF_HIRE_MASTER, HE_KEY_VALUE, b->id};
    // One hiring whose first data entry is still 0 is enough to refuse; the words sent below begin
    // with 0 as well.
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (e->data[0] == 0)
            return -1;
    const int32_t words[3] = {0, 1, hiringOffice(b)};
    return requestFor(b, STAFF_HIRE_MASTER, 1, words, 3);
}

int staff_Fire(GebaeudeInst* b, const Spieler* person)
{
    if (!b || !person)
        return -1;
    const int32_t words[1] = {person->id};
    return requestFor(b, STAFF_FIRE, 1, words, 1);
}

int staff_PromoteRefusal(const GebaeudeInst* b, const Spieler* person)
{
    if (!person)
        return STAFF_TEXT_TOO_NEW;
    const GebaeudeInst* work = gm_Arbeitsplatz(person);
    // A person without a workplace passes here, so the day count alone decides about him: 3 is
    // refused, 4 is enough.
    if (work && work != b)
        return STAFF_TEXT_OTHER_WORK;
    return person->arbeitsTag > 3 ? 0 : STAFF_TEXT_TOO_NEW;
}

int staff_Promote(GebaeudeInst* b, const Spieler* person)
{
    if (!b || !person || staff_PromoteRefusal(b, person) != 0)
        return -1;
    const int32_t words[1] = {person->id};
    return requestFor(b, STAFF_PROMOTE, 2, words, 1);
}

int staff_PayBonus(GebaeudeInst* b, int32_t bonus, const uint16_t* slotted, int n)
{
    const Spieler* me = self();
    if (!b || !me || bonus <= 0)
        return 0;
    if (!hud_CheckCityMoney(me, bonus, init_StadtIndex))
        return 0;
    uint16_t all[GM_MAX_SPIELER];
    const int working = staff_Workers(b, all, int(sizeof all / sizeof all[0]));
    if (working == 0 || n == 0)
        return 0;
    // The divisor is everyone working here, not the n slots passed in, and the remainder is
    // dropped: a bonus of 100 with 3 at work gives 33 each and 33 / 3 = 11 relation. The test
    // above keeps the divisor from being 0.
    const int32_t share = bonus / working;
    for (int i = 0; i < n; ++i) {
        const Spieler* s = gm_SpielerAt(slotted[i]);
        if (!s)
            continue;
        cm_RequestGroupBegin("pay_worker");
        cm_RequestPayChecked(s->id, -1, init_StadtIndex, share);
        cm_RequestChangeRelation(me->id, s->id, share / 3, 0);
        cm_RequestGroupEnd("pay_worker");
    }
    cm_RequestPayChecked(-1, me->id, init_StadtIndex, bonus);
    return 1;
}

bool staff_HasMasterSlot(const GebaeudeInst* b)
{
    const int cat = b ? gm_GebKategorie(b->prot) : 0;
    return b && cat != 5 && cat != 9;
}

const Spieler* staff_SlotMaster(const GebaeudeInst* b)
{
    const Spieler* m = gm_FindPersonByThing(b);
    return m && m->lebt != 0 && m->index != AktSpieler ? m : nullptr;
}

GebaeudeInst* staff_CartPlace(const ObjektInst* cart, bool* travelling)
{
    if (travelling)
        *travelling = false;
    if (!cart)
        return nullptr;
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_TRANSPORT};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s)) {
        if (he_DataWord(e, 0) != cart->id)
            continue;
        // Word 0 names the cart and word 2 its target. If the target's id finds no building, the
        // search goes on and may end at the cart's stored place below.
        if (GebaeudeInst* to = gm_GetGebaeude(he_DataWord(e, 2))) {
            if (travelling)
                *travelling = true;
            return to;
        }
    }
    // A negative number means no stored place; then, as with a number that finds no building, the
    // cart's owner building is taken.
    const int32_t at = gm_GetI32(cart, OBJ_KARREN_ORT);
    GebaeudeInst* g = at >= 0 ? gm_GetGebaeude(at) : nullptr;
    if (!g)
        g = gm_FindOwnerBuilding(cart);
    // The road building, where carts wait under way, shows as the town's hall.
    constexpr int kRoad = 68;
    if (g && g->prot == kRoad)
        if (GebaeudeInst* hall = gm_GetCityBuilding(1))
            return hall;
    return g;
}

int32_t staff_CartListTop(int capacity, int32_t halfHeight, int32_t rowHeight, int rows)
{
    constexpr int kPageSlots = 8, kHeading = 24, kHeader = 56, kMargin = 8;
    const int onPage = capacity - kPageSlots;
    const int slotRows = onPage <= 0 ? 0 : onPage <= 2 ? 1 : 2;
    const int32_t below = slotRows == 0 ? kHeader : slotRows * halfHeight + 17;
    const int32_t last = 2 * halfHeight - kMargin - kHeading - rowHeight * rows;
    // With halfHeight 200 and 5 rows of 20, last is 400 - 8 - 24 - 100 = 268. A capacity of 10
    // needs one slot row, so the list starts at 217; a capacity of 12 would start it at 417 and is
    // held at 268.
    return below < last ? below : last;
}

bool staff_HasWorkTime(const GebaeudeInst* b)
{
    const int cat = b ? gm_GebKategorie(b->prot) : 0;
    return b && cat != 4 && cat != 16 && cat != 19;
}

int staff_SendWageAndTime(GebaeudeInst* b, int32_t wageLevel, int32_t workTime)
{
    if (!b)
        return -1;
    constexpr int kWageLevel = 61, kWorkTime = 65;
    const int32_t wage = wageLevel < STAFF_WAGE_MIN ? STAFF_WAGE_MIN : wageLevel > STAFF_WAGE_MAX ? STAFF_WAGE_MAX : wageLevel;
    const int32_t time = workTime < 0 ? 0 : workTime > STAFF_TIME_MAX ? STAFF_TIME_MAX : workTime;
    // The begin call names the building, the two set calls add one field each, and the last call
    // sends them together, so wage and time change in one command.
    cm_DeltaBegin(b, b->id);
    cm_DeltaSet(4, 1, kWageLevel, &wage);
    cm_DeltaSet(4, 1, kWorkTime, &time);
    return cm_RequestSetValues();
}
