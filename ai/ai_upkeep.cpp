// The masters' investments in their workplace: storage slots, the storage's size and,
// for a human owner who allows it, renovation and missing parts. Each purchase is one
// command group of the building request and its payment.
#include "ai/ai_upkeep.h"

#include <cstring>

#include "ai/ai_requests.h"
#include "ai/ai_staff_query.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/hooks/he_persons_hooks.h"

namespace {

// Spends a master's plan money on his workplace by sending building requests and payments; the
// building itself is not changed here. The two storage functions share storageStep as their gate,
// while ai_MeisterUpgrade has its own checks, may renovate, and then looks for a missing part
// through missingPart. All three work on the same state of the master: plan[0], the budget that a
// purchase lowers, and AI_PF_MAJOR, which is tested at the start. A step that sets this flag
// therefore shuts out the others until it is cleared.
constexpr int kSlots = 18, kSize = 19, kRenovate = 28, kPart = 2;
constexpr int32_t kSlotPrice = 8000, kSizePrice = 12800;
constexpr int kRoomAny = 253;

// Does nothing without an owner or the notice hook, so the caller need not test either. k is the
// number of storage kinds that are short, 1 or 2; args[2] is filled either way but counted only
// when k is not 1, for text 7101.
void tellOwner(const Spieler* owner, const Spieler* m, const GebaeudeInst* work, int k)
{
    if (!owner || !he_PersonsHooks.notice)
        return;
    HePersonNotice n{};
    n.to = owner->id;
    n.from = owner->id;
    n.textId = k == 1 ? 7100 : 7101;
    n.args[0] = m->id;
    n.args[1] = work->id;
    n.args[2] = k;
    n.argCount = k == 1 ? 2 : 3;
    n.category = 1547;
    n.quickJump = 1;
    he_PersonsHooks.notice(&n);
}

bool isRoom(int prot)
{
    const int art = gm_ObjArt(prot);
    return art == 2 || art == 6;
}

// The first missing part of a room: with start 253 a part of any other room; with no
// start (0) a part of room 253. Its room in *room.
int missingPart(GebaeudeInst* work, const GebaeudeProt* p, int start, int* room)
{
    // The parts list is flat: a room entry opens a room, and the parts after it belong to that
    // room until the next room entry. Take part 10, room 40, part 11, room 253, part 12: with
    // start 253 only 11 is a candidate, with start 0 only 12.
    int current = start;
    for (int i = 0; i < p->teileAnzahl && i < 64; ++i) {
        const uint16_t raw = p->teile[i];
        if (raw == 0)
            break;
        if (raw == 0xFFFF)
            continue;
        // The top bit is not part of the prototype number. The 0xFFFF test has to come first,
        // since the mask would turn that filler into 0x7FFF.
        const int prot = raw & 0x7FFF;
        if (isRoom(prot)) {
            current = prot;
            continue;
        }
        const bool wanted = start == kRoomAny ? current != kRoomAny && current != 0 : current == kRoomAny;
        // The search is given the building's first object and no room, so a matching part found
        // elsewhere in the building also counts as present.
        if (wanted && !gm_FindInBaum(gm_FirstObjekt(work), prot)) {
            *room = current;
            return prot;
        }
    }
    return 0;
}

// The storage steps' gate: a storage, no major purchase, a draw of 100 at or above
// the threshold; the workplace, or null.
GebaeudeInst* storageStep(ObjektInst* storage, Spieler* m, int threshold)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!storage || !work || ai_HasPersonFlag(m, AI_PF_MAJOR))
        return nullptr;
    // Drawn last, so a refused master uses up no random number. A threshold of 30 refuses draws 0
    // to 29 and lets 70 of 100 pass; 0 lets every draw pass.
    return rnd_Int(100) < threshold ? nullptr : work;
}

}  // namespace

void ai_MeisterLagerSlots(ObjektInst* storage, Spieler* m, int threshold)
{
    GebaeudeInst* work = storageStep(storage, m, threshold);
    if (!work)
        return;
    int a = gm_GetU8(storage, OBJ_LAGER_A), b = gm_GetU8(storage, OBJ_LAGER_B);
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, kSlots, HE_KEY_VALUE, work->id};
    // Slots in running events count as already there, or the master would order them again before
    // the first order is carried out: 4 slots and an event carrying 1 give a = 5.
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        a += he_DataWord(e, 1);
        b += he_DataWord(e, 2);
    }
    const GebaeudeProt* p = gm_GebProt(work->prot);
    if (!p)
        return;
    const int maxA = p->lagerA, maxB = p->lagerB;
    // One kind with room left is enough to go on. The 24000 is three times the slot price, so even
    // a deduction for both kinds leaves at least 8000 in the plan.
    if ((maxA - a <= 0 && maxB - b <= 0) || m->plan[0] < 24000)
        return;
    const int k = (maxA != a ? 1 : 0) + (maxB != b ? 1 : 0);
    Spieler* owner = ai_OwnerOf(work);
    uint8_t req[HE_REQUEST_BYTES];
    cm_RequestGroupBegin("AI-Slots");
    ai_RequestHead(req, kSlots, work);
    gm_SetI32(req, 88, storage->id);
    gm_SetI32(req, 92, maxA != a ? 1 : 0);
    gm_SetI32(req, 96, maxB != b ? 1 : 0);
    gm_SetI32(req, 100, 1);
    cm_RequestCreateHE(req);
    cm_RequestPayChecked(-1, owner ? owner->id : -1, eval_CurrentMarket(), kSlotPrice);
    tellOwner(owner, m, work, k);
    cm_RequestGroupEnd("AI-Slots");
    m->plan[0] -= kSlotPrice * k;
    ai_SetPersonFlag(m, AI_PF_MAJOR);
}

void ai_MeisterLagerKapazitaet(ObjektInst* storage, Spieler* m, int threshold)
{
    GebaeudeInst* work = storageStep(storage, m, threshold);
    if (!work)
        return;
    // One enlargement per workplace may run at a time. The 38400 is three times the price, so at
    // least 25600 stays in the plan.
    if (ai_RunningEventOf(kSize, work) || storage->menge >= 3 || m->plan[0] < 38400)
        return;
    const Spieler* owner = ai_OwnerOf(work);
    uint8_t req[HE_REQUEST_BYTES];
    cm_RequestGroupBegin("AI-kapazität");
    ai_RequestHead(req, kSize, work);
    gm_SetI32(req, 88, storage->id);
    gm_SetI32(req, 92, 1);
    gm_SetI32(req, 100, 1);
    cm_RequestCreateHE(req);
    cm_RequestPayChecked(-1, owner ? owner->id : -1, eval_CurrentMarket(), kSizePrice);
    cm_RequestGroupEnd("AI-kapazität");
    m->plan[0] -= kSizePrice;
    ai_SetPersonFlag(m, AI_PF_MAJOR);
}

void ai_MeisterUpgrade(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    // ai_StaffHour is asked last because asking uses up the hour: a master stopped by the earlier
    // tests keeps his turn. The owner tests below come after it, so a refusal there does cost the
    // hour.
    if (!work || ai_HasPersonFlag(m, AI_PF_MAJOR) || !ai_StaffHour(m, AI_MF_UPGRADE_HOUR))
        return;
    const Spieler* owner = ai_OwnerOf(work);
    if (!ai_IsHumanKind(owner) || !(m->status & AI_MF_UPGRADE_ALLOWED))
        return;
    const int town = eval_CurrentMarket();
    uint8_t req[HE_REQUEST_BYTES];
    const int condition = int(int8_t(work->zustand));
    // The limit is drawn from 75 to 94: a condition below 75 always passes, 95 or more never does.
    if (condition < rnd_Int(20) + 75) {
        float cost = eval_GebaeudeWert(work, condition) * 0.005f * 0.005f;
        // The smallest cost is 128; written as a negated test, it also catches a cost that is not
        // a number.
        if (!(cost >= 128.0f))
            cost = 128.0f;
        // Renovation may take less than three quarters of the budget: at a cost of 128 a plan of
        // 171 passes (128.25) and 170 does not (127.5).
        if (float(m->plan[0]) * 0.75f > cost) {
            cm_RequestGroupBegin("renovieren");
            cm_RequestPayChecked(-1, owner->id, town, int32_t(cost));
            std::memset(req, 0, sizeof req);
            req[4] = kRenovate;
            gm_SetI32(req, 8, owner->id);
            gm_SetI32(req, 12, -1);
            req[54] = 1;
            gm_SetI32(req, 88, work->id);
            // The points missing to 100, so condition 80 asks for 20.
            gm_SetI32(req, 92, 100 - condition);
            cm_RequestCreateHE(req);
            cm_RequestGroupEnd("renovieren");
            m->plan[0] = int32_t(float(m->plan[0]) - cost);
        }
    }
    const GebaeudeProt* p = gm_GebProt(work->prot);
    int room = 0;
    // Parts are looked for after a renovation too, with the budget already lowered. Room 253 gets
    // its turn only when the other rooms lack nothing.
    int part = p ? missingPart(work, p, kRoomAny, &room) : 0;
    if (!part && p)
        part = missingPart(work, p, 0, &room);
    if (!part)
        return;
    const ObjektInst* roomObj = gm_FindInListe(gm_ListOf(work), room);
    const Spieler* user = work->nutzer < GM_MAX_SPIELER ? &SpielerTab[work->nutzer] : nullptr;
    if (roomObj && user && user->index != GM_NO_SPIELER) {
        const int32_t price = int32_t(eval_ObjektPreis2Credits(part, 100));
        // The budget must exceed three times the price: a part for 500 needs at least 1501.
        if (m->plan[0] > 3 * price) {
            cm_RequestGroupBegin("upgrade_meister_ai");
            cm_RequestPayChecked(-1, user->id, town, price);
            ai_RequestHead(req, kPart, work);
            gm_SetI32(req, 8, user->id);
            gm_SetI32(req, 88, part & 0xFFFF);
            gm_SetI32(req, 92, roomObj->id);
            gm_SetI32(req, 100, 1);
            cm_RequestCreateHE(req);
            cm_RequestGroupEnd("upgrade_meister_ai");
            m->plan[0] -= price;
        }
    }
    // Reached whenever a part was missing, whether or not it was bought. A workplace lacking
    // nothing returned above with the flag still clear.
    ai_SetPersonFlag(m, AI_PF_MAJOR);
}
