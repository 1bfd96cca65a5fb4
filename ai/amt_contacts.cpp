// The contact list of a computer-run person and the pickers of persons and buildings
// that the methods use; every random order comes from a stride coprime with the slot
// count and a random start.
#include "ai/amt_contacts.h"

#include <cstdlib>
#include <cstring>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "base/random.h"
#include "world/gm_beruf.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// One list shared by all callers. amt_BuildContactList must have run for the same person before
// amt_FindChr or amt_FindChrExcept, since neither checks whose contacts it holds. The other
// pickers go through the tables and do not touch it.
AmtContactList amt_Contacts;

namespace {

// Marks an empty exclusion slot and the answer of an empty contact list. Slot 0 is a real person,
// so 0 could not serve.
constexpr uint16_t kNone = 0xFFFF;
// None is divisible by 2 or 3, the prime factors of 768, so 768 steps reach each slot once. The
// upper half walks backwards: 767 acts as -1 and 745 as -23.
const int kStride768[16] = {1, 5, 7, 11, 13, 17, 19, 23, 745, 749, 751, 755, 757, 761, 763, 767};
// Odd strides share no factor with 256. As above, the upper half mirrors the lower one, with 237
// acting as -19.
const int kStride256[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
const int kCursorStrides[11] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};

bool used(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER;
}

// Without the hook the value is 2, which makes the favour bonus in amt_BuildContactList 10.
int difficulty()
{
    return gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
}

bool officeInfo(int type, int* council, int* rank)
{
    *council = *rank = 0;
    return type != 0 && ai_PolHooks.officeType && ai_PolHooks.officeType(type, council, rank);
}

// Gives the position in the contact list, not the person, or -1.
int find(uint16_t index)
{
    for (int i = 0; i < amt_Contacts.count; ++i)
        if (amt_Contacts.entry[i].person == index)
            return i;
    return -1;
}

// Drops the person silently if the slot is unused, is the owner himself or the list is full. It
// does not look for an entry already there, so the later loops call find first and merge the
// roles.
void addContact(const Spieler* owner, const Spieler* other, uint32_t role)
{
    if (!used(other) || other == owner || amt_Contacts.count >= AMT_CONTACTS)
        return;
    AmtContact& e = amt_Contacts.entry[amt_Contacts.count++];
    e.person = other->index;
    e.favour = gm_GetFavour(other->index, owner->index, 1);
    e.role = role;
}

// The holders of a council's held offices, newest first, optionally by rank.
void addCouncil(const Spieler* owner, int council, uint32_t role, int rankBelow, int nearRank)
{
    if (!ai_PolHooks.heldOffices)
        return;
    AiHeldOffice held[6];
    const int n = ai_PolHooks.heldOffices(council, 6, held);
    // The count is bounded by the buffer as well as by the hook's answer.
    for (int i = 0; i < n && i < 6; ++i) {
        int c = 0, r = 0;
        officeInfo(held[i].type, &c, &r);
        // A limit of -1 switches the test off. With rankBelow 3 ranks 0 to 2 stay, and with
        // nearRank 6 ranks 5 to 7 stay.
        if (rankBelow >= 0 && r >= rankBelow)
            continue;
        if (nearRank >= 0 && std::abs(r - nearRank) > 1)
            continue;
        addContact(owner, gm_GetSpieler(held[i].holderId), role);
    }
}

// A window of 0 to 100 sets no limit, and neither does an empty or reversed one such as 50 to 50.
bool windowActive(int lo, int hi)
{
    return (lo > 0 || hi < 100) && lo < hi;
}

// Both ends belong to the window.
bool inWindow(float favour, int lo, int hi)
{
    return favour >= float(lo) && favour <= float(hi);
}

// Every exclusion slot starts as empty; a slot left at 0 would shut out the person with index 0.
AiPersonFilter makeFilter(uint32_t flags)
{
    AiPersonFilter f{};
    f.flags = flags;
    f.exclusionMode = 2;
    for (uint16_t& x : f.excluded)
        x = kNone;
    return f;
}

// Each pick writes its own slot, so persons excluded for earlier picks stay excluded. Positions
// beyond the 16 slots are ignored.
void exclude(AiPersonFilter& f, int at, uint16_t index)
{
    if (at >= 0 && at < 16)
        f.excluded[at] = index;
}

// The hook alone decides when it is set. The fallback accepts a used, present person who is
// neither the searcher nor excluded, and it does not look at the flags.
bool passes(const Spieler* searcher, int candidate, const AiPersonFilter& f)
{
    // Must come first, as the candidate then serves as an index; it also turns away the mark for
    // no person.
    if (candidate < 0 || candidate >= GM_MAX_SPIELER)
        return false;
    if (ai_PolHooks.personPasses)
        return ai_PolHooks.personPasses(searcher->index, candidate, &f) != 0;
    const Spieler& c = SpielerTab[candidate];
    if (!used(&c) || c.index == searcher->index || c.abwesend != 0)
        return false;
    for (int i = 0; i < 4; ++i)
        if (f.excluded[i] == candidate)
            return false;
    return true;
}

// Gives the rivalry partner precedence over the random search. He has to pass the filter, but no
// favour window or rank limit is applied to him.
bool partnerFirst(const Spieler* searcher, const AiPersonFilter& f, uint16_t* out)
{
    if (!ai_RivalryPartner || !passes(searcher, ai_RivalryPartner->index, f))
        return false;
    *out = ai_RivalryPartner->index;
    return true;
}

// Favour is looked up only if the window sets a limit. Unlike the contact list, this is the plain
// favour without the difficulty bonus.
bool candidateInWindow(const Spieler* searcher, int c, int lo, int hi)
{
    return !windowActive(lo, hi) || inWindow(gm_GetFavour(c, searcher->index, 1), lo, hi);
}

// One pass of the 768-slot order from a fresh start; the first that passes.
template <class Test>
int pass768(int stride, Test test)
{
    // The start is drawn anew for each pass while the caller keeps the stride. From slot 760 a
    // stride of 23 leads to 783, which wraps to 15.
    int i = rnd_Int(GM_MAX_SPIELER);
    for (int k = 0; k < GM_MAX_SPIELER; ++k, i = (i + stride) % GM_MAX_SPIELER)
        if (test(i))
            return i;
    return -1;
}

// Persons without an office have rank 0.
int rankOf(const Spieler* s)
{
    int c = 0, r = 0;
    officeInfo(gm_GetU8(s, AI_SP_AMT), &c, &r);
    return r;
}

}  // namespace

// Rebuilds the shared list in steps: councils close to the person's own office, voters on his
// application, then rivals and persons of related kinds. The favour bonus and the random order
// come last because they need the finished list.
void amt_BuildContactList(const Spieler* p)
{
    std::memset(&amt_Contacts, 0, sizeof amt_Contacts);
    // Set before the early return so that the stride is valid even for an empty list.
    amt_Contacts.stride = 1;
    if (!used(p))
        return;
    const int h = gm_GetU8(p, AI_SP_AMT);
    if (h == 0) {
        // Without an office the person gets the holders of ranks 0 to 2 in councils 1 to 3.
        for (int c = 1; c <= 3; ++c)
            addCouncil(p, c, AMT_R_EBENE, 3, -1);
    } else {
        int c = 0, k = 0;
        officeInfo(h, &c, &k);
        // Council numbers gathered for the three roles. For council 2 at rank 3 the first list
        // becomes 1 and 3, and the second 4 and 5.
        int role1[3] = {0, 0, 0}, role64[3] = {0, 0, 0}, role128[3] = {0, 0, 0};
        int n1 = 0, n64 = 0, n128 = 0;
        if (c >= 1 && c <= 3) {
            for (int o = 1; o <= 3; ++o)
                if (o != c)
                    role1[n1++] = o;
            if (k == 3) {
                role64[n64++] = 4;
                role64[n64++] = 5;
            }
        } else if (c == 4 || c == 5) {
            role1[n1++] = c == 4 ? 5 : 4;
            if (k == 6)
                role64[n64++] = 6;
            if (k == 4)
                for (int o = 1; o <= 3; ++o)
                    role128[n128++] = o;
        } else if (k == 7) {
            role128[n128++] = 4;
            role128[n128++] = 5;
        }
        addCouncil(p, c, AMT_R_RAT, -1, -1);
        for (int i = 0; i < n1; ++i)
            addCouncil(p, role1[i], AMT_R_NACHBAR, -1, -1);
        // Only holders within one rank are taken from these councils, so rank 3 meets ranks 2 to 4
        // there.
        if (k == 3 || k == 6)
            for (int i = 0; i < n64; ++i)
                addCouncil(p, role64[i], AMT_R_EBENE, -1, k);
        if (k == 4 || k == 7)
            for (int i = 0; i < n128; ++i)
                addCouncil(p, role128[i], AMT_R_EBENE2, -1, k);
    }
    const int applied = gm_GetU8(p, AI_SP_AMT_BEWERBUNG);
    if (applied != 0 && ai_PolHooks.voters) {
        int32_t ids[6];
        const int n = ai_PolHooks.voters(applied, 6, ids);
        for (int i = 0; i < n && i < 6; ++i) {
            const Spieler* v = gm_GetSpieler(ids[i]);
            if (!used(v) || v == p)
                continue;
            // A voter may already be listed through a council. The role is then added to that
            // entry, so he does not come up twice in the order.
            const int at = find(v->index);
            if (at >= 0)
                amt_Contacts.entry[at].role |= AMT_R_WAEHLER;
            else
                addContact(p, v, AMT_R_WAEHLER);
        }
    }
    if (applied != 0 || p->art == 5) {
        for (const Spieler& q : SpielerTab) {
            if (!used(&q) || &q == p)
                continue;
            uint32_t role = 0;
            if (p->art == 5 && (q.art == 5 || q.art == 6 || q.art == 7))
                role = AMT_R_NACHBAR;
            if (gm_GetU8(&q, AI_SP_AMT_BEWERBUNG) == applied)
                role |= AMT_R_MITBEWERBER;
            if (role == 0)
                continue;
            const int at = find(q.index);
            if (at >= 0)
                amt_Contacts.entry[at].role |= role;
            else
                addContact(p, &q, role);
        }
    }
    // Applied once per entry after all merging, so several roles do not add it several times.
    // Difficulty 2 gives 10 points and difficulty 4 none. The stored index is used directly as a
    // slot of SpielerTab.
    for (int i = 0; i < amt_Contacts.count; ++i) {
        const int art = SpielerTab[amt_Contacts.entry[i].person].art;
        if (art == 6 || art == 7)
            amt_Contacts.entry[i].favour += float((4 - difficulty()) * 5);
    }
    const int n = amt_Contacts.count;
    // Up to three contacts are simply taken in the order they were added.
    if (n < 4) {
        amt_Contacts.cursor = 0;
        amt_Contacts.stride = 1;
        return;
    }
    // Counts the strides smaller than the list. With 12 contacts these are 1, 3, 5, 7 and 11, so
    // the draw is made among five.
    int a = 1;
    for (int x = 1; x <= 11; ++x)
        if (kCursorStrides[x - 1] < n)
            a = x;
    amt_Contacts.cursor = rnd_Int(n);
    int stride = kCursorStrides[rnd_Int(a)];
    if (stride > 1 && n % stride == 0)
        stride = rnd_Int(2) != 0 ? stride + 1 : stride - 1;
    amt_Contacts.stride = stride;
}

// Hands out the contact under the cursor and moves on, wrapping at the end. The walk has no end of
// its own, so callers must count their steps; an empty list answers with no person.
AmtContact amt_NextContact()
{
    if (amt_Contacts.count <= 0)
        return AmtContact{kNone, 0.0f, 0};
    const AmtContact e = amt_Contacts.entry[amt_Contacts.cursor];
    amt_Contacts.cursor = (amt_Contacts.cursor + amt_Contacts.stride) % amt_Contacts.count;
    return e;
}

// Picks one to three different persons from the contact list, with one flags word for each. It is
// all or nothing: on 0 some places of out may already be written and must not be used.
int amt_FindChr(const Spieler* s, int n, const uint32_t* flags, int lo, int hi, uint16_t* out)
{
    if (!used(s) || n <= 0 || n >= 4 || !flags || !out)
        return 0;
    AiPersonFilter f = makeFilter(flags[0]);
    int k = 0;
    if (partnerFirst(s, f, &out[0]))
        k = 1;
    for (; k < n; ++k) {
        f.flags = flags[k];
        // The first slot holds the searcher, the next ones the persons picked before. For the
        // third pick these are the searcher, out[0] and out[1].
        exclude(f, k, k == 0 ? s->index : out[k - 1]);
        AmtContact e = amt_NextContact();
        bool found = false;
        for (int i = 0; i < amt_Contacts.count; ++i) {
            if (e.person == kNone)
                return 0;
            // The window is tested even at 0 to 100, against the stored favour including its
            // bonus.
            const bool take = inWindow(e.favour, lo, hi) && passes(s, e.person, f);
            // Drawn before the verdict is acted on, so after a hit the cursor already stands one
            // contact further.
            const AmtContact next = amt_NextContact();
            if (take) {
                out[k] = e.person;
                found = true;
                break;
            }
            e = next;
        }
        if (!found)
            return 0;
    }
    return 1;
}

// Picks a single person from the contact list, leaving out those the caller names. The partner is
// tried after the exclusions are copied, so he can be excluded too.
int amt_FindChrExcept(const Spieler* s, uint32_t flags, int m, const uint16_t* excluded, int lo, int hi,
                      uint16_t* out)
{
    if (!used(s) || !out)
        return 0;
    AiPersonFilter f = makeFilter(flags);
    // A null list is allowed and excludes nobody; entries beyond 16 are ignored.
    for (int i = 0; i < m && i < 16 && excluded; ++i)
        f.excluded[i] = excluded[i];
    if (partnerFirst(s, f, out))
        return 1;
    AmtContact e = amt_NextContact();
    for (int examined = 0;; ++examined) {
        // Ends after as many contacts as the list holds, since the cursor would otherwise go round
        // for good.
        if (examined >= amt_Contacts.count || e.person == kNone)
            return 0;
        if (inWindow(e.favour, lo, hi) && passes(s, e.person, f)) {
            *out = e.person;
            return 1;
        }
        e = amt_NextContact();
    }
}

// Works like amt_FindChr, but searches the whole person table and takes up to 16. One stride
// serves all picks, and each pick starts at a new slot. If one pick fails the result is 0, even
// with earlier places filled.
int amt_FindChrInRange(const Spieler* s, int n, const uint32_t* flags, int lo, int hi, uint16_t* out)
{
    if (!used(s) || n <= 0 || n > 16 || !flags || !out)
        return 0;
    const int stride = kStride768[rnd_Int(16)];
    AiPersonFilter f = makeFilter(flags[0]);
    int k = 0;
    if (partnerFirst(s, f, &out[0]))
        k = 1;
    for (; k < n; ++k) {
        f.flags = flags[k];
        exclude(f, k, k == 0 ? s->index : out[k - 1]);
        const int got = pass768(stride, [&](int c) { return passes(s, c, f) && candidateInWindow(s, c, lo, hi); });
        if (got < 0)
            return 0;
        out[k] = uint16_t(got);
    }
    return 1;
}

// The counterpart of amt_FindChrExcept over the whole person table, so it needs no contact list.
int amt_FindChrByList(const Spieler* s, uint32_t flags, int m, const uint16_t* excluded, int lo, int hi,
                      uint16_t* out)
{
    if (!used(s) || !out)
        return 0;
    const int stride = kStride768[rnd_Int(16)];
    AiPersonFilter f = makeFilter(flags);
    for (int i = 0; i < m && i < 16 && excluded; ++i)
        f.excluded[i] = excluded[i];
    if (partnerFirst(s, f, out))
        return 1;
    const int got = pass768(stride, [&](int c) { return passes(s, c, f) && candidateInWindow(s, c, lo, hi); });
    if (got < 0)
        return 0;
    *out = uint16_t(got);
    return 1;
}

// Collects up to n persons whose office level, partner included, lies within 5 of the searcher's.
// It returns the number found, which may be less than n, and out must have room for n. The rivalry
// partner gets no precedence here.
int amt_FindChrScored(const Spieler* s, int n, uint32_t flags, int lo, int hi, uint16_t* out)
{
    if (!used(s) || n <= 0 || !out)
        return 0;
    const int stride = kStride768[rnd_Int(16)];
    const AiPersonFilter f = makeFilter(flags);
    const int own = gm_GetAmtStufeMitPartner(s->index, 0);
    int found = 0;
    // The first round takes persons with a profession, the second those with none, who thus only
    // fill the places left. Nobody fits both rounds, so no one is listed twice.
    for (int round = 0; round < 2; ++round) {
        int i = rnd_Int(GM_MAX_SPIELER);
        for (int k = 0; k < GM_MAX_SPIELER; ++k, i = (i + stride) % GM_MAX_SPIELER) {
            if (found >= n)
                break;
            const Spieler& c = SpielerTab[i];
            if (!used(&c))
                continue;
            const int art = c.art;
            if (art == 5 || art == 7 || art == 8 || art == 9 || art == 20)
                continue;
            // Profession 82 counts as neither, which keeps such persons out of both rounds.
            const bool profession = c.beruf != 0 && c.beruf != 82;
            if (round == 0 ? !profession : c.beruf != 0)
                continue;
            if (!passes(s, i, f) || std::abs(gm_GetAmtStufeMitPartner(i, 0) - own) > 5 ||
                !candidateInWindow(s, i, lo, hi))
                continue;
            out[found++] = uint16_t(i);
        }
    }
    return found;
}

// Picks persons whose office rank differs from the searcher's by at most maxRankDiff. Unlike
// amt_FindChrInRange it keeps a partial result and returns how many places of out are filled.
int amt_FindChrByRank(const Spieler* s, int n, uint32_t flags, int lo, int hi, int maxRankDiff, uint16_t* out)
{
    if (!used(s) || n <= 0 || n > 16 || !out)
        return 0;
    const int stride = kStride768[rnd_Int(16)];
    AiPersonFilter f = makeFilter(flags);
    const int own = rankOf(s);
    int k = 0;
    if (partnerFirst(s, f, &out[0]))
        k = 1;
    for (; k < n; ++k) {
        exclude(f, k, k == 0 ? s->index : out[k - 1]);
        const int got = pass768(stride, [&](int c) {
            return passes(s, c, f) && std::abs(rankOf(&SpielerTab[c]) - own) <= maxRankDiff &&
                   candidateInWindow(s, c, lo, hi);
        });
        if (got < 0)
            return k;
        out[k] = uint16_t(got);
    }
    return k;
}

namespace {

// Walks the building table once from a random slot and collects the ids that pass, stopping at n.
// An unloaded table gives 0.
int buildingPass(const Spieler* s, int mode, uint32_t lowMask, uint32_t highMask, int lo, int hi, int n,
                 int32_t* out)
{
    const int stride = kStride256[rnd_Int(16)];
    int i = rnd_Int(GM_MAX_GEBAEUDE);
    // The top bit of the high mask is set for every search, whatever the caller passes.
    const AiBuildingFilter f{mode, lowMask, highMask | 0x80000000u};
    int found = 0;
    for (int k = 0; k < GM_MAX_GEBAEUDE && found < n && lpGebaeudeINST;
         ++k, i = (i + stride) % GM_MAX_GEBAEUDE) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        // Slots without a prototype hold no building.
        if (!g.prot)
            continue;
        // Without the hook only bit 0 of the building's flags decides, and the mode and masks have
        // no effect.
        const bool ok = ai_PolHooks.buildingPasses ? ai_PolHooks.buildingPasses(s->index, &f, &g) != 0
                                                   : (g.flags & 1) == 0;
        if (!ok)
            continue;
        // The favour tested is that of the building's owner.
        if (windowActive(lo, hi) && !inWindow(gm_GetFavour(g.besitzer, s->index, 1), lo, hi))
            continue;
        out[found++] = g.id;
    }
    return found;
}

}  // namespace

int amt_FindBuilding(const Spieler* s, int mode, uint32_t maskLow, uint32_t maskHigh, int lo, int hi, int32_t* out)
{
    if (!out)
        return 0;
    *out = -1;
    if (!used(s))
        return 0;
    return buildingPass(s, mode, maskLow, maskHigh, lo, hi, 1, out);
}

int amt_FindBuildings(const Spieler* s, int mode, uint32_t maskLow, uint32_t maskHigh, int lo, int hi, int n,
                      int32_t* out)
{
    if (!used(s) || !out)
        return 0;
    // The limit is cut to 8 bits, so n has to stay within 255; 256 would ask for none. Only as
    // many places of out as the result says are written.
    return buildingPass(s, mode, maskLow, maskHigh, lo, hi, uint8_t(n), out);
}
