// The masters' people: hiring and promotion at the staff hours, the graveyard's
// undead, the trainings of guards, thieves, robbers and the graveyard, grave care.
#include "ai/ai_upkeep.h"

#include <cstring>

#include "ai/ai_master_hooks.h"
#include "ai/ai_requests.h"
#include "ai/ai_staff_query.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "world/cm_events.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

// Lets masters manage their people by sending action requests. Hiring, promotion, raising and
// grave care pass ai_StaffHour, which opens each of them at most once per staff hour. Training
// takes two steps: a planning call marks staff in their status, and a starting call later turns
// marks into requests as places allow. Both steps share the training flag on persons, which keeps
// someone already requested from being marked again.
constexpr int kHire = 6, kPromote = 50, kTrain = 22, kRaiseCrime = 28, kCare = 141, kUpgrade143 = 143;
constexpr int kProduction = 4, kSearch = 140;
constexpr int kWeak = 168;

// No prototype gives limit 0, which makes the callers stop before hiring.
int staffLimit(const GebaeudeProt* p)
{
    return p ? int(p->arbeiterPlaetze[0]) + int(p->arbeiterPlaetze[1]) : 0;
}

bool idle(const Spieler& s)
{
    return s.hEvent == 0;
}

// The owner of a human kind lets the master act only with the flag.
bool ownerAllows(const Spieler* m, const GebaeudeInst* work)
{
    const Spieler* owner = ai_OwnerOf(work);
    return !ai_IsHumanKind(owner) || (m->status & AI_MF_STAFF_ALLOWED);
}

int countStaff(const GebaeudeInst* work)
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += ai_IsStaff(s, work) ? 1 : 0;
    return n;
}

// The filled hire slots of a running hiring (type data words 1..12).
int pendingHires(const GebaeudeInst* work)
{
    const HeEvent* e = ai_RunningEventOf(kHire, work);
    int n = 0;
    for (int i = 1; e && i <= 12; ++i)
        n += he_DataWord(e, i) != 0 ? 1 : 0;
    return n;
}

// Idle staff without a requested training, and whether one of them is weak in the
// attributes given (index list ended by -1).
struct Plan {
    bool any = false, weak = false;
};
template <class Eligible>
Plan eligible(const GebaeudeInst* work, const int* attrs, Eligible&& ok)
{
    Plan p;
    for (const Spieler& s : SpielerTab) {
        if (!ai_IsStaff(s, work) || !ok(s) || ai_HasPersonFlag(&s, AI_PF_TRAINING))
            continue;
        p.any = true;
        // One attribute below the threshold in one eligible person is enough to make the whole
        // plan weak.
        for (const int* a = attrs; *a >= 0; ++a)
            p.weak = p.weak || s.attribut[*a] < kWeak;
    }
    return p;
}

template <class Eligible>
int planTraining(Spieler* m, const int* attrs, int cut, Eligible&& ok)
{
    if (ai_HasPersonFlag(m, AI_PF_TRAINING))
        return 0;
    // Set before the outcome is known, so a plan without weak staff or with a failed draw also
    // counts as made, and further calls return 0 while the flag stands.
    ai_SetPersonFlag(m, AI_PF_TRAINING);
    const GebaeudeInst* work = gm_Arbeitsplatz(m);
    const Plan p = eligible(work, attrs, ok);
    // Nobody weak: nothing to train for.
    if (!p.weak)
        return 0;
    // The cut is the chance of skipping out of 128: 32 skips about a quarter of the plans, 96
    // about three quarters.
    if (rnd_Int(128) < cut)
        return 0;
    // Marks all eligible staff, not just the weak ones.
    for (Spieler& s : SpielerTab)
        if (ai_IsStaff(s, work) && ok(s) && !ai_HasPersonFlag(&s, AI_PF_TRAINING))
            s.status |= AI_WF_TRAIN;
    return 1;
}

int trainingsRunning(const GebaeudeInst* work, int type)
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += ai_IsStaff(s, work) && ai_ActionType(s) == type ? 1 : 0;
    return n;
}

// Walks the marked staff in slot order while places are free: one found in the
// training loses his mark, an idle present one gets the request the filler completes.
template <class Fill>
void startMarked(GebaeudeInst* work, int type, int places, bool clearOnStart, Fill&& fill)
{
    uint8_t req[HE_REQUEST_BYTES];
    for (Spieler& s : SpielerTab) {
        if (places <= 0)
            return;
        if (!ai_IsStaff(s, work) || !(s.status & AI_WF_TRAIN))
            continue;
        if (ai_ActionType(s) == type) {
            s.status &= ~AI_WF_TRAIN;
            continue;
        }
        if (!idle(s) || !ai_IsPresent(s, work))
            continue;
        // Without this the mark stays until a later walk finds the person in the training and
        // removes it above; with it the mark goes as the request is sent.
        if (clearOnStart)
            s.status &= ~AI_WF_TRAIN;
        // Clears the buffer for each person, so nothing filled in for the previous one carries
        // over.
        ai_RequestHead(req, type, work);
        fill(req, s);
        cm_RequestCreateHE(req);
        ai_SetPersonFlag(&s, AI_PF_TRAINING);
        --places;
    }
}

}  // namespace

// The flag is a latch: true on the first call in hour 7, 12 or 18, false for the rest of it. A
// call at another hour releases it, so 7:10 gives true, 7:50 false, 8:00 releases and 12:00 gives
// true again.
bool ai_StaffHour(Spieler* m, uint32_t flag)
{
    const int h = Jetzt.stunde;
    if (h != 7 && h != 12 && h != 18) {
        m->status &= ~flag;
        return false;
    }
    if (m->status & flag)
        return false;
    m->status |= flag;
    return true;
}

HeEvent* ai_RunningEventOf(int type, const GebaeudeInst* work)
{
    if (!work)
        return nullptr;
    HeSearch s{};
    // The value searched for is the workplace identifier, which ai_RequestHead writes into the
    // requests.
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, work->id};
    return he_FindFirstIn(&s, 2, pairs);
}

void ai_ManagePersonal(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    // The latch is taken before the owner's consent is tested, so a refusal also uses up the staff
    // hour.
    if (!work || !ai_StaffHour(m, AI_MF_STAFF_HOUR) || !ownerAllows(m, work))
        return;
    const GebaeudeProt* prot = gm_GebProt(work->prot);
    if (!prot)
        return;
    uint8_t req[HE_REQUEST_BYTES];
    for (const Spieler& s : SpielerTab)
        if (ai_IsStaff(s, work) && s.dienerArt == prot->arbeiterCode[0] && s.arbeitsTag >= 4) {
            ai_RequestHead(req, kPromote, work);
            req[54] = 2;
            gm_SetI32(req, 88, s.id);
            cm_RequestCreateHE(req);
        }
    // Hirings under way count as staff, so that the same place isn't filled twice.
    const int n = countStaff(work) + pendingHires(work);
    if (n >= staffLimit(prot))
        return;
    const int32_t cost = int32_t(gm_BuildingTax(ai_OwnerOf(work), work->prot, -1, 1));
    // An empty workplace skips all three tests and hires even without the money, so plan[0] can
    // fall below 0. Otherwise the draw favours larger staffs: with 6 people 24 of 72 draws refuse,
    // with 18 none do.
    if (n > 0 && (ai_HasPersonFlag(m, AI_PF_MAJOR) || m->plan[0] < cost || rnd_Int(72) < 2 * (18 - n)))
        return;
    if (ai_RunningEventOf(kHire, work))
        return;
    ai_RequestHead(req, kHire, work);
    req[88] = prot->arbeiterCode[0];
    req[89] = 1;
    gm_SetI32(req, 92, 1);
    gm_SetI32(req, 88 + 4 * 13, -1);
    cm_RequestCreateHE(req);
    // Charged to the plan at once, so later decisions on this budget see the money as spent.
    m->plan[0] -= cost;
}

// Uses the same latch as ai_ManagePersonal, so for one master only the first of the two to be
// called acts in a staff hour. Unlike hiring, it costs nothing from the plan.
void ai_ManageUntote(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work || !ai_StaffHour(m, AI_MF_STAFF_HOUR) || !ownerAllows(m, work))
        return;
    const int n = countStaff(work);
    if (n >= staffLimit(gm_GebProt(work->prot)))
        return;
    if (n > 0 && (ai_HasPersonFlag(m, AI_PF_MAJOR) || rnd_Int(72) < 2 * (18 - n)))
        return;
    if (!ai_MasterHooks.roomForUndead || ai_MasterHooks.roomForUndead(work) != 1 || !ai_MasterHooks.findBody)
        return;
    int32_t grave = -1, body = -1, index = -1;
    // All three identifiers must be found; a single negative one cancels the raising.
    if (!ai_MasterHooks.findBody(work, &grave, &body, &index) || grave < 0 || body < 0 || index < 0)
        return;
    if (ai_MasterHooks.raise)
        ai_MasterHooks.raise(work, body, index, grave, kRaiseCrime);
}

int ai_PlanTraining(Spieler* m)
{
    static const int attrs[] = {2, 3, -1};
    return m ? planTraining(m, attrs, 32, [](const Spieler& s) { return idle(s); }) : 0;
}

int ai_PlanTrainingFriedhof(Spieler* m)
{
    static const int attrs[] = {1, 2, 4, -1};
    return m ? planTraining(m, attrs, 96,
                            [](const Spieler& s) {
                                // People at production or search may be marked as well, but
                                // startMarked holds their request back until they are idle.
                                const int t = ai_ActionType(s);
                                return t == 0 || t == kProduction || t == kSearch;
                            })
             : 0;
}

void ai_StartTraining(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work)
        return;
    // At most two trainings run at a workplace; those already running take up places.
    const int places = 2 - trainingsRunning(work, kTrain);
    const int cat = gm_GebKategorie(work->prot);
    const ObjektInst* tool = cat == 4 ? gm_FindInBaum(gm_FirstObjekt(work), 96)
                             : cat == 19 ? gm_FindInBaum(gm_FirstObjekt(work), 325)
                                         : nullptr;
    startMarked(work, kTrain, places, false, [&](uint8_t* req, const Spieler& s) {
        // Trains the lower of attributes 2 and 3, with 2 on a tie. The tool is optional here and
        // goes out as -1 when none was found.
        req[88] = s.attribut[3] < s.attribut[2] ? 3 : 2;
        gm_SetI32(req, 92, s.id);
        gm_SetI32(req, 96, tool ? tool->id : -1);
    });
}

void ai_StartTrainingFriedhof(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work || gm_GebKategorie(work->prot) != 29)
        return;
    const ObjektInst* tool = gm_FindInBaum(gm_FirstObjekt(work), 529);
    if (!tool)
        return;
    startMarked(work, kUpgrade143, 1 - trainingsRunning(work, kUpgrade143), true,
                [&](uint8_t* req, const Spieler& s) {
                    const uint8_t* a = s.attribut;
                    gm_SetI32(req, 88, s.id);
                    // Attribute 1 is taken when it is below 2; only otherwise does 4 come into
                    // play. With 1, 2 and 4 at 120, 150, 130 it picks 1; at 150, 120, 110 it picks
                    // 4; at 150, 120, 130 it picks 2.
                    gm_SetI32(req, 92, a[1] < a[2] ? 1 : a[4] <= a[2] ? 4 : 2);
                    gm_SetI32(req, 96, tool->id);
                });
}

void ai_PlanGrabpflege(Spieler* m)
{
    GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work || !ai_StaffHour(m, AI_MF_CARE_HOUR) || ai_RunningEventOf(kCare, work))
        return;
    const int limit = rnd_Int(64) + 128;
    // Without the hook the grave is -1 and no care is planned.
    const int32_t grave = ai_MasterHooks.neglectedGrave ? ai_MasterHooks.neglectedGrave(work, limit) : -1;
    if (grave < 0)
        return;
    for (const Spieler& s : SpielerTab) {
        if (!ai_IsStaff(s, work) || !idle(s) || !ai_IsPresent(s, work))
            continue;
        const int32_t index = ai_MasterHooks.graveIndex ? ai_MasterHooks.graveIndex(work, grave) : -1;
        uint8_t req[HE_REQUEST_BYTES];
        ai_RequestHead(req, kCare, work);
        gm_SetI32(req, 56, s.id);
        gm_SetI32(req, 92, grave);
        req[96] = uint8_t(index);
        cm_RequestCreateHE(req);
        // One carer per staff hour: the first idle and present one in slot order.
        return;
    }
}
