// Council session planning, the computer members' votes on motions and elections, and
// the reset of the council seats after the sessions.
#include "politics/offices/amt_elections.h"

#include <cstddef>

#include "ai/ai_cut_hooks.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "world/cm_delta.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Settles what stands before the councils between rounds: motions against seat holders and
// elections to open seats. amt_PlanSitzungen copies each council's seats, marks what is pending,
// and either reports that a session is needed or hands the copy to amt_ExecWahlen, which polls the
// members through the ai_CutHooks callbacks. Seat changes go out as commands and are waited for,
// because later steps read the shared table amt_Aemter again and must find the new state there.
// amt_ResetAemterStatus then brings the council seats back to held or open and wipes the
// applications.
constexpr int kCouncilSeats = 6;
constexpr int kMaxWait = 1 << 20;
// kMatter says there is something to decide, kHuman that a present human is concerned. kHuman is
// what forces a session; kMatter alone can be settled by computer votes.
constexpr uint32_t kMatter = 0x1, kHuman = 0x2;

// The council's mark word of the last planning (this machine's alone).
uint32_t s_marks[7];

// Folds both forms of "nobody", the id -1 and a slot whose index is GM_NO_SPIELER, into null, so
// callers need a single test.
Spieler* person(int32_t id)
{
    Spieler* s = id == -1 ? nullptr : gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

bool alive(const Spieler* s)
{
    return s && s->lebt != 0;
}

bool present(const Spieler* s)
{
    return s && s->abwesend == 0;
}

bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}

void wait(int slot)
{
    // A negative slot means nothing was sent, so there is nothing to wait for.
    if (slot >= 0)
        cm_WaitSlot(slot, kMaxWait);
}

int councilOf(int type)
{
    // A type without a row gives 0, which matches none of the councils 1..6.
    AmtTyp row{};
    return amt_GetAmtTyp(type, &row) ? row.council : 0;
}

// The applicants for a type in table order, at most max.
int applicants(int type, int max, Spieler** out)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < max; ++i) {
        Spieler& s = SpielerTab[i];
        if (s.index != GM_NO_SPIELER && s.appliedOffice == type)
            out[n++] = &s;
    }
    return n;
}

// Steps 3 and 4 of the planning: the applications' and the members' marks.
uint32_t electionMarks(int count, const Amt* records, uint32_t marks)
{
    for (int i = 0; i < count; ++i) {
        const Amt& a = records[i];
        // An open seat nobody applied for is not a matter to decide.
        if (a.state != AMT_OPEN || a.applicants <= 0)
            continue;
        for (int k = 0; k < GM_MAX_SPIELER; ++k) {
            const Spieler& s = SpielerTab[k];
            if (s.index == GM_NO_SPIELER || s.appliedOffice != a.type)
                continue;
            marks |= kMatter;
            if (human(&s) && present(&s)) {
                marks |= kHuman;
                // One present human is enough for this seat; the break leaves just the applicant
                // loop, so the remaining seats are still examined.
                break;
            }
        }
    }
    // Sitting members count only when something is pending, which includes a motion the caller has
    // already marked. A human holder in a council with no business therefore causes no session.
    if (marks & kMatter)
        for (int i = 0; i < count; ++i) {
            const Spieler* h = person(records[i].holder);
            if (h && human(h) && present(h))
                marks |= kHuman;
        }
    return marks;
}

// A generator of this machine's own for the tie draw, seeded from the day and the seat.
int tieDraw(int n, int seat)
{
    // The same day and seat give the same draw, and the shared random generator is not touched.
    // Example: day 0, seat 0 gives state 1, then 2745024, whose upper part is 41; among 3
    // applicants that is 41 % 3 = 2. The unsigned arithmetic may wrap without harm.
    uint32_t state = uint32_t(Jetzt.tag) * 131u + uint32_t(seat) * 7919u + 1u;
    state = state * 214013u + 2531011u;
    const int r = int((state >> 16) & 0x7FFF);
    return n > 0 ? r % n : 0;
}

void relation(const Spieler* from, const Spieler* to, int32_t amount)
{
    // The slot is not waited for, unlike those of the seat commands.
    cm_RequestChangeRelation(from->id, to->id, amount, 1);
}

void decideMotion(const Amt& a, int count, const Amt* records)
{
    Spieler* h = person(a.holder);
    Spieler* c = person(a.challenger);
    // With either party gone no command is sent and the seat keeps its state.
    if (!h || !c)
        return;
    struct Vote {
        Spieler* member;
        int vote;
    };
    Vote votes[AMT_SEATS];
    int n = 0, forChallenger = 0, forHolder = 0;
    for (int i = 0; i < count; ++i) {
        Spieler* m = person(records[i].holder);
        if (!m || m->officeType == 0 || !present(m))
            continue;
        // Vote 0 is for the challenger, 1 for the holder, and another value counts for neither.
        // Without the hook all members get 2, so the holder stays.
        const int v = ai_CutHooks.compareFavour ? ai_CutHooks.compareFavour(m, h, c) : 2;
        votes[n++] = Vote{m, v};
        if (v == 0)
            ++forChallenger;
        else if (v == 1)
            ++forHolder;
    }
    // The challenger needs more votes than the holder: 3 to 2 deposes, 2 to 2 keeps the holder.
    // Undecided members do not enter the comparison.
    const bool deposed = forChallenger > forHolder;
    for (int i = 0; i < n; ++i) {
        Spieler* m = votes[i].member;
        // The holder may vote in his own case, but gets no relation change towards himself.
        if (m == h)
            continue;
        // The members' relation to the holder follows their vote and the outcome. After a
        // deposition a vote against him costs 10 and 4, together 14, a vote for him adds 10 and an
        // undecided one costs 4. If he stays, the changes are -20, 20 and 4.
        if (deposed) {
            if (votes[i].vote == 0) {
                relation(m, h, -10);
                relation(m, h, -4);
            } else {
                relation(m, h, votes[i].vote == 1 ? 10 : -4);
            }
        } else {
            relation(m, h, votes[i].vote == 0 ? -20 : votes[i].vote == 1 ? 20 : 4);
        }
    }
    // Either way the challenger is reset to -1, so the motion is over once the command has gone
    // through.
    if (deposed)
        wait(amt_RequestAmtAction(a.number, -1, -1, AMT_OPEN, AMT_MODE_ALWAYS));
    else
        wait(amt_RequestAmtAction(a.number, h->id, -1, AMT_HELD, AMT_MODE_ALWAYS));
}

void decideElection(const Amt& a, int count, const Amt* records)
{
    Spieler* found[AMT_MAX_APPLICANTS];
    // Both the record's applicant count and the array size limit the search, so found, ids and
    // tally cannot overflow.
    const int max = a.applicants < AMT_MAX_APPLICANTS ? a.applicants : AMT_MAX_APPLICANTS;
    const int n = applicants(a.type, max, found);
    if (n == 0)
        return;
    // A sole applicant wins without a vote, as index 0.
    int winner = 0;
    if (n > 1) {
        // Index k means the same applicant in found, ids and tally. Unused places stay -1.
        int32_t ids[AMT_MAX_APPLICANTS] = {-1, -1, -1, -1};
        for (int i = 0; i < n; ++i)
            ids[i] = found[i]->id;
        int tally[AMT_MAX_APPLICANTS] = {0, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            Spieler* m = person(records[i].holder);
            if (!m || !present(m) || !amt_HasStimmrecht(m, a.type))
                continue;
            // Without the hook nobody votes; all tallies stay 0, all applicants share the top and
            // the draw decides.
            const int32_t choice = ai_CutHooks.compareFavour2 ? ai_CutHooks.compareFavour2(a.number, m, ids) : -1;
            for (int k = 0; k < n; ++k)
                if (choice != -1 && choice == ids[k])
                    ++tally[k];
        }
        int top = 0, atTop = 0;
        for (int k = 0; k < n; ++k)
            top = tally[k] > top ? tally[k] : top;
        for (int k = 0; k < n; ++k)
            atTop += tally[k] == top;
        if (atTop == 1) {
            for (int k = 0; k < n; ++k)
                if (tally[k] == top)
                    winner = k;
        } else {
            // The draw gives a starting place, and the first applicant from there with the top
            // tally wins. Example: tallies 2, 1, 2 and start 1: place 1 has too few votes, place 2
            // wins. The remainder wraps the walk around to the front.
            const int start = tieDraw(n, a.number);
            for (int k = 0; k < n; ++k)
                if (tally[(start + k) % n] == top) {
                    winner = (start + k) % n;
                    break;
                }
        }
    }
    wait(amt_RequestAmtAction(a.number, found[winner]->id, -1, AMT_HELD, AMT_MODE_ALWAYS));
}

// Clears a one-byte field of a person by a delta command, waited for.
void clearByte(Spieler* s, size_t offset)
{
    // The field's offset is counted from the record given to cm_DeltaBegin, so begin, add and
    // request must stay together in this order.
    cm_DeltaBegin(s, s->id);
    const uint8_t zero = 0;
    cm_DeltaAdd(1, 1, int(offset), &zero);
    wait(cm_RequestApplyDelta());
}

}  // namespace

int amt_PlanSitzungen()
{
    // Once one council needs a session, the lower-numbered councils handled after it are no longer
    // decided here, even if no human is concerned there.
    bool session = false;
    for (int council = kCouncilSeats; council >= 1; --council) {
        Amt copy[AMT_SEATS];
        const int count = amt_GetAemterOfLevel(council, kCouncilSeats, copy);
        uint32_t marks = 0;
        for (int i = 0; i < count; ++i) {
            const Amt& a = copy[i];
            if (a.state != AMT_CHALLENGED)
                continue;
            Spieler* c = person(a.challenger);
            Spieler* h = person(a.holder);
            // The challenger is tested first: without a living one the motion lapses and the seat
            // goes back to its holder. A living challenger and a living holder leave a matter to
            // decide; a dead or missing holder closes the seat.
            if (!alive(c))
                wait(amt_RequestAmtAction(a.number, a.holder, -1, AMT_HELD, AMT_MODE_ALWAYS));
            else if (alive(h))
                marks |= kMatter;
            else
                wait(amt_RequestAmtAction(a.number, -1, -1, AMT_CLOSED, AMT_MODE_ALWAYS));
        }
        // The copy still shows the state before the commands above, which is why amt_ExecWahlen
        // compares it with the live seats.
        marks = electionMarks(count, copy, marks);
        s_marks[council] = marks;
        if (marks & kHuman)
            session = true;
        else if ((marks & kMatter) && !session)
            amt_ExecWahlen(council, count, copy);
    }
    return session ? 1 : 0;
}

// Works on a fresh copy and sends no command, so it can be asked repeatedly. It tests motions with
// amt_IsAbsetzungGueltig, which is stricter than the planning: the challenger must also be present
// and sit in this council.
int amt_NeedsSitzung(int council)
{
    if (council < 1 || council > kCouncilSeats)
        return 0;
    Amt copy[AMT_SEATS];
    const int count = amt_GetAemterOfLevel(council, kCouncilSeats, copy);
    uint32_t marks = 0;
    for (int i = 0; i < count; ++i)
        if (amt_IsAbsetzungGueltig(council, &copy[i]))
            marks |= kMatter;
    return (electionMarks(count, copy, marks) & kHuman) ? 1 : 0;
}

int amt_IsAbsetzungGueltig(int council, const Amt* a)
{
    if (!a || a->state != AMT_CHALLENGED)
        return 0;
    const Spieler* c = person(a->challenger);
    const Spieler* h = person(a->holder);
    // The holder may be absent, the challenger may not.
    if (!alive(c) || !present(c) || !alive(h))
        return 0;
    for (const Amt& seat : amt_Aemter)
        if (seat.holder == c->id && councilOf(seat.type) == council)
            return 1;
    return 0;
}

void amt_ExecWahlen(int, int count, const Amt* records)
{
    if (!records || count <= 0)
        return;
    // decideMotion stores one vote for each record in an array of AMT_SEATS.
    if (count > AMT_SEATS)
        count = AMT_SEATS;
    // The live seat decides: a motion planning has just settled is not voted again.
    auto live = [](const Amt& a) { return a.number < AMT_SEATS ? int(amt_Aemter[a.number].state) : int(AMT_UNSET); };
    // Motions come before elections. A seat number beyond the table reads as AMT_UNSET and fails
    // both tests.
    for (int i = 0; i < count; ++i)
        if (records[i].state == AMT_CHALLENGED && live(records[i]) == AMT_CHALLENGED)
            decideMotion(records[i], count, records);
    // A seat vacated by a motion just above is still AMT_CHALLENGED in the records, so it is not
    // filled in this call.
    for (int i = 0; i < count; ++i)
        if (records[i].state == AMT_OPEN && records[i].applicants > 0 && live(records[i]) == AMT_OPEN)
            decideElection(records[i], count, records);
}

void amt_ResetAemterStatus()
{
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r) {
        // A copy, and the holder looked up before any command: amt_OpenAmt changes the seat, but
        // the former holder is still needed below.
        const Amt a = amt_Aemter[r];
        Spieler* h = person(a.holder);
        // A living holder keeps the seat, and setting it to held drops a challenge left undecided.
        if (alive(h)) {
            if (a.state != AMT_HELD)
                wait(amt_RequestAmtAction(r, h->id, -1, AMT_HELD, AMT_MODE_ALWAYS));
            continue;
        }
        if (a.state != AMT_OPEN)
            wait(amt_OpenAmt(r));
        // A dead holder's own record may still name the office, so that is cleared as well.
        if (h && h->officeType != 0)
            clearByte(h, offsetof(Spieler, officeType));
    }
    // Persons without an application are skipped, which saves a command and a wait for each of
    // them.
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (s.index != GM_NO_SPIELER && s.appliedOffice != 0)
            clearByte(&s, offsetof(Spieler, appliedOffice));
    }
}
