// The office seats and type rows, their queries, the eligibility, vote and favour
// rules, and the offices section of the savegame.
#include "politics/core/amt_table.h"

#include <cmath>
#include <cstring>

#include "politics/core/gs_tables.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

// The record order is fixed: council seats in 0 to 29, guild seats in 30 to 36, high offices from
// 37 on. Loops that stop at AMT_COUNCIL_SEATS and lookups by number rely on it.
Amt amt_Aemter[AMT_SEATS];

namespace {

// type, council, rank, income, two seats, favour weight
const AmtTyp kTypen[AMT_TYPES] = {
    {0, 0, 0, 0, 0, 5.0f},       {1, 1, 1, 500, 1, 5.0f},     {2, 1, 2, 700, 0, 5.0f},
    {3, 1, 3, 1000, 0, 5.0f},    {4, 2, 1, 500, 1, 5.0f},     {5, 2, 2, 700, 0, 5.0f},
    {6, 2, 3, 1000, 0, 5.0f},    {7, 3, 1, 500, 1, 5.0f},     {8, 3, 2, 700, 0, 5.0f},
    {9, 3, 3, 1000, 0, 5.0f},    {10, 4, 4, 2000, 0, 5.0f},   {11, 4, 4, 2000, 0, 5.0f},
    {12, 4, 4, 2000, 0, 5.0f},   {13, 4, 5, 2500, 0, 5.0f},   {14, 4, 5, 2500, 0, 5.0f},
    {15, 4, 6, 3000, 0, 5.0f},   {16, 5, 4, 2000, 0, 6.0f},   {17, 5, 4, 2000, 0, 6.0f},
    {18, 5, 4, 2000, 0, 6.0f},   {19, 5, 5, 2500, 0, 6.0f},   {20, 5, 5, 2500, 0, 8.0f},
    {21, 5, 6, 3000, 0, 8.0f},   {22, 6, 7, 5000, 0, 7.0f},   {23, 6, 7, 5000, 0, 7.0f},
    {24, 6, 7, 5000, 0, 10.0f},  {25, 6, 8, 7000, 0, 7.0f},   {26, 6, 8, 7000, 0, 12.0f},
    {27, 6, 9, 10000, 0, 7.0f},  {28, 7, 4, 3000, 0, 5.0f},   {29, 7, 4, 3000, 0, 5.0f},
    {30, 7, 4, 3000, 0, 5.0f},   {31, 7, 4, 3000, 0, 5.0f},   {32, 7, 4, 3000, 0, 5.0f},
    {33, 7, 4, 3000, 0, 5.0f},   {34, 7, 4, 3000, 0, 8.0f},   {35, 8, 10, 20000, 0, 5.0f},
    {36, 8, 10, 20000, 0, 5.0f}, {37, 8, 11, 30000, 0, 5.0f}, {38, 8, 12, 50000, 0, 5.0f},
    {39, 8, 12, 50000, 0, 5.0f},
};

// By the council of the current office (0 none .. 6) and of the office applied for.
const float kPraeferenz[7][7] = {
    {1.0f, -2.5f, -2.5f, -2.5f, -5.0f, -5.0f, -10.0f}, {1.0f, 0.0f, -2.5f, -5.0f, -2.5f, -7.0f, -10.0f},
    {1.0f, -2.5f, 0.0f, -2.5f, -5.0f, -5.0f, -10.0f},  {1.0f, -5.0f, -2.5f, 0.0f, -7.5f, -2.5f, -10.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, -5.0f, -10.0f},     {1.0f, 1.0f, 1.0f, 1.0f, -5.0f, 0.0f, -10.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
};

// Favour by a's profession line and the council 1..6 of b's office.
struct BerufBonus {
    int line;
    // Indexed by council minus 1, since a person without a council office gets no bonus from this
    // table.
    int8_t bonus[6];
};
// Searched by line, so the order of the rows does not matter as long as each line occurs once.
const BerufBonus kBerufBonus[] = {
    {11, {-3, -5, -3, -8, -8, -12}}, {12, {-3, -5, -3, -8, -8, -12}}, {13, {-3, -3, -3, -5, -10, -10}},
    {14, {-5, -5, -5, -8, -12, -12}}, {1, {5, 5, 5, 5, 3, 0}},        {2, {5, 5, 5, 5, 3, 0}},
    {3, {5, 5, 5, 5, 3, 0}},          {15, {5, 5, 5, 5, 3, 0}},       {7, {3, 3, -5, -8, 10, 0}},
    {4, {3, 5, 5, 0, -5, -5}},        {8, {5, -5, 5, 5, -5, -5}},     {6, {5, 0, -5, 0, -12, -5}},
    {5, {5, 0, 0, 0, -10, -5}},       {9, {5, 5, 5, 0, -10, -10}},    {10, {5, 10, 5, 5, 5, 5}},
};

// Favour by b's high office and the council 0..6 of a's office.
struct HochBonus {
    int type;
    // Indexed by the council itself; 0 stands for no council office.
    int8_t bonus[7];
};
const HochBonus kHochBonus[] = {
    {35, {-15, -10, -10, -10, 0, -5, 0}},    {36, {-15, -10, -10, -10, -5, 0, 0}},
    {37, {-15, -10, -10, -10, -5, -5, 0}},   {39, {-20, -15, -15, -15, -10, -5, -5}},
    {38, {-20, -15, -15, -15, -5, -10, -5}},
};

// Type 0 marks a free entry, which ends the search in insert. The preference of -100 lies below
// the lowest table value, -10.
const AmtOffen kLeer{0, -100.0f, 0};

bool exists(const Spieler* p)
{
    return p && p->index != GM_NO_SPIELER;
}

// An unknown type yields row 0 with rank 0 and council 0, so callers get a valid reference for
// whatever number they pass.
const AmtTyp& row(int type)
{
    return type >= 0 && type < AMT_TYPES ? kTypen[type] : kTypen[0];
}

int rang(int type)
{
    return int(uint8_t(row(type).rank));
}

int councilOf(int type)
{
    return type >= 0 && type < AMT_TYPES ? kTypen[type].council : 0;
}

// Types 1, 4 and 7 fill two records each, which shifts all later types: record 10 gets 10 - 2 = 8,
// record 29 gets 27 and record 30 the first guild office, 28.
int initialType(int r)
{
    return r < 2 ? 1 : r == 2 ? 2 : r == 3 ? 3 : r < 6 ? 4 : r == 6 ? 5 : r == 7 ? 6 : r < 10 ? 7 : r - 2;
}

void initTable(Amt* t)
{
    // Each seat starts vacant, without applicants or challenger, and in state AMT_UNSET, which
    // does not count as open for applications.
    for (int r = 0; r < AMT_SEATS; ++r)
        t[r] = Amt{uint8_t(r), -1, uint8_t(initialType(r)), 0, AMT_UNSET, -1};
}

// High office held by b by his office word (38, 39, 37, 36, 35 in that order), 0 none.
int hochAmt(const Spieler& b)
{
    const uint32_t f = b.officeFlags;
    return (f & SP_OFFICE_HIGH38) ? 38 : (f & SP_OFFICE_HIGH39) ? 39 : (f & SP_OFFICE_HIGH37) ? 37
         : (f & SP_OFFICE_HIGH36) ? 36 : (f & SP_OFFICE_HIGH35) ? 35 : 0;
}

// Inserts behind the last strictly better entry; the last entry falls off.
void insert(AmtOffen* list, int capacity, const AmtOffen& e)
{
    // With capacity 3 and ranks 6, 5, 4, a new entry of rank 5 and higher preference lands at
    // index 1 and the one of rank 4 drops out. On a full tie the new entry goes in front of the
    // old one.
    int at = 0;
    while (at < capacity) {
        const AmtOffen& o = list[at];
        if (o.type == 0)
            break;
        const bool better = o.rank > e.rank || (o.rank == e.rank && o.preference > e.preference);
        if (!better)
            break;
        ++at;
    }
    // The list is full of better entries, so the new one is not taken.
    if (at >= capacity)
        return;
    for (int i = capacity - 1; i > at; --i)
        list[i] = list[i - 1];
    list[at] = e;
}

bool listed(const AmtOffen* list, int capacity, int type)
{
    for (int i = 0; i < capacity; ++i)
        if (list[i].type == type)
            return true;
    return false;
}

// Collects the open council offices this person may apply for, best rank first and then by
// preference. With underFour set, seats with four applicants are passed over silently; otherwise
// they are left out too, but reported through full.
int offeneListe(const Spieler* p, int capacity, AmtOffen* out, int* full, bool underFour)
{
    // Returns before full is written, so the caller must not read it after passing no list.
    if (!out || capacity <= 0)
        return 0;
    for (int i = 0; i < capacity; ++i)
        out[i] = kLeer;
    if (full)
        *full = 0;
    int n = 0;
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r) {
        const Amt& a = amt_Aemter[r];
        if (a.state != AMT_OPEN || (underFour && a.applicants >= AMT_MAX_APPLICANTS))
            continue;
        float pref = 0.0f;
        if (!amt_IsBewerbbar(p, a.type, &pref))
            continue;
        // Reached only after the eligibility test, so full reports a crowded seat only if this
        // person could have applied for it.
        if (!underFour && a.applicants >= AMT_MAX_APPLICANTS) {
            if (full)
                *full = 1;
            continue;
        }
        // Both records of a two-seat type may be open, but the type is listed once.
        if (listed(out, capacity, a.type))
            continue;
        insert(out, capacity, AmtOffen{a.type, pref, uint8_t(rang(a.type))});
        ++n;
    }
    // n also counts entries that insert has pushed out or not taken, hence the cap.
    return n < capacity ? n : capacity;
}

// Copies a council's seats from the back of the table, so higher types come first: council 1 gives
// types 3, 2, 1, 1. Council 7 is refused here and served by amt_GetZunftAemter.
int ofLevel(int council, int capacity, Amt* out, bool heldOnly)
{
    if (council < 1 || (council > 6 && council != 8) || !out || capacity <= 0)
        return 0;
    const int last = council == 8 ? AMT_SEATS : AMT_COUNCIL_SEATS;
    int n = 0;
    for (int r = last - 1; r >= 0 && n < capacity; --r) {
        const Amt& a = amt_Aemter[r];
        if (councilOf(a.type) != council)
            continue;
        // The holder must be found as an existing person; an id left over in the seat is not
        // enough.
        if (heldOnly && !exists(gm_GetSpieler(a.holder)))
            continue;
        out[n++] = a;
    }
    return n;
}

void setHolderFromBack(int type, int32_t id)
{
    for (int r = AMT_SEATS - 1; r >= 0; --r)
        if (amt_Aemter[r].type == type) {
            // Only the holder is replaced. The seat's state and the person's office flags stay as
            // they are, so the caller has to keep them in step.
            amt_Aemter[r].holder = id;
            return;
        }
}

// Reads the section into t; false (logged) on a wrong count, a cut or a seat out of order.
bool readSeats(VfsFile* f, int32_t version, Amt* t)
{
    LsR r(f);
    const int32_t count = r.i32();
    // The version decides the count, and a section with any other count is refused before a record
    // is read.
    const int32_t expected = version < AMT_VERSION_42 ? AMT_SEATS_OLD : AMT_SEATS;
    if (!r.ok) {
        ls_Refuse("amt_fio_LoadAemter", "the offices section ends early");
        return false;
    }
    if (count != expected) {
        ls_Refuse("amt_fio_LoadAemter", "%li office records where %li belong", count, expected);
        return false;
    }
    // Gives the records that an older, shorter section does not contain their starting values.
    initTable(t);
    for (int i = 0; i < count && r.ok; ++i) {
        Amt& a = t[i];
        a.number = r.u8();
        a.holder = r.i32();
        a.type = r.u8();
        a.applicants = r.i32();
        a.state = r.u8();
        a.challenger = r.i32();
        // The stored number must equal the index because seats are addressed both ways. Testing
        // r.ok first makes a cut file be reported as cut, not as a damaged record.
        if (r.ok && (a.number != i || a.type == 0 || a.type >= AMT_TYPES || a.state > AMT_CLOSED)) {
            ls_Refuse("amt_fio_LoadAemter", "office record %li is damaged (type %li)", i, a.type);
            return false;
        }
    }
    if (!r.ok) {
        ls_Refuse("amt_fio_LoadAemter", "the offices section ends early");
        return false;
    }
    return true;
}

int save(VfsFile* f) { return amt_fio_SaveAemter(f); }
int load(VfsFile* f) { return amt_fio_LoadAemter(f, ls_Version); }
int check(VfsFile* f) { return amt_fio_CheckAemter(f, ls_Version); }

}  // namespace

void amt_Init()
{
    initTable(amt_Aemter);
}

int amt_GetAmtTyp(int type, AmtTyp* out)
{
    const bool known = type >= 0 && type < AMT_TYPES;
    // out is filled even for an unknown type, with row 0; callers that ignore the result depend on
    // this. Type 0 itself counts as known.
    if (out)
        *out = row(type);
    return known ? 1 : 0;
}

int amt_GetAmtTypGruppe(int type)
{
    return councilOf(type);
}

int amt_GetAmtRang(int type)
{
    return rang(type);
}

int amt_GetAmt(int type, Amt* out)
{
    // Finds the first record only, which for a two-seat type is one of its two seats. Type 0 never
    // matches.
    for (const Amt& a : amt_Aemter)
        if (a.type == type && type != 0) {
            if (out)
                *out = a;
            return 1;
        }
    return 0;
}

int amt_GetAmtByNummer(int number, Amt* out)
{
    for (const Amt& a : amt_Aemter)
        if (a.number == number && number >= 0) {
            if (out)
                *out = a;
            return 1;
        }
    return 0;
}

Spieler* amt_GetInhaberOfTyp(int type)
{
    Amt a;
    // The seat is filled only when amt_GetAmt succeeds, so the order of these tests keeps an unset
    // holder from being read.
    return amt_GetAmt(type, &a) && a.holder != -1 ? gm_GetSpieler(a.holder) : nullptr;
}

int amt_GetAemterOfSpieler(const Spieler* p, AmtTyp* typRow, Amt* out)
{
    // Covers council seats only: without officeType a person gives 0 even when holding a guild or
    // high office.
    if (!exists(p) || p->officeType == 0)
        return 0;
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r)
        if (amt_Aemter[r].holder == p->id) {
            if (out)
                *out = amt_Aemter[r];
            if (typRow)
                *typRow = row(amt_Aemter[r].type);
            return 1;
        }
    return 0;
}

int amt_GetAemterOfLevel(int council, int capacity, Amt* out)
{
    return ofLevel(council, capacity, out, false);
}

int amt_GetBesetzteAemterOfLevel(int council, int capacity, Amt* out)
{
    return ofLevel(council, capacity, out, true);
}

int amt_GetZunftAemter(int all, int capacity, Amt* out)
{
    int n = 0;
    // Covers the seven guild records 30 to 36. A null out ends the loop at once and gives 0.
    for (int r = AMT_COUNCIL_SEATS; r < AMT_COUNCIL_SEATS + 7 && out && n < capacity; ++r) {
        const Amt& a = amt_Aemter[r];
        if (councilOf(a.type) != 7 || (!all && a.holder == -1))
            continue;
        out[n++] = a;
    }
    return n;
}

bool amt_HasZunftmeister()
{
    for (const Amt& a : amt_Aemter)
        if (councilOf(a.type) == 7 && exists(gm_GetSpieler(a.holder)))
            return true;
    return false;
}

Spieler* amt_GetSonderAmtWaehler(int special)
{
    if (special == 35 || special == 37)
        return amt_GetInhaberOfTyp(38);
    if (special == 36)
        return amt_GetInhaberOfTyp(39);
    return nullptr;
}

void amt_SetInhaberAmt38(int32_t id)
{
    setHolderFromBack(38, id);
}

void amt_SetInhaberAmt39(int32_t id)
{
    setHolderFromBack(39, id);
}

// Decides whether the person may apply for office n and, if so, how attractive the move is. The
// rank may be at most one above the highest office ever held and must be above the present one:
// someone whose highest office has rank 2 may try for rank 3 in any council.
int amt_IsBewerbbar(const Spieler* p, int n, float* preference)
{
    if (!exists(p) || n <= 0 || n >= 30 || p->officeType >= 30 || p->highestOffice >= 30)
        return 0;
    if (rang(n) > rang(p->highestOffice) + 1)
        return 0;
    if (rang(p->officeType) >= rang(n))
        return 0;
    const int from = councilOf(p->officeType), to = councilOf(n);
    // Written only on success, so callers preset their value. Councils beyond 6 fall back to index
    // 0 to stay inside the 7 by 7 table.
    if (preference)
        *preference = kPraeferenz[from < 7 ? from : 0][to < 7 ? to : 0];
    return 1;
}

int amt_GetBewerbbareAemterOffen(const Spieler* p, int capacity, AmtOffen* out)
{
    return offeneListe(p, capacity, out, nullptr, true);
}

int amt_GetBewerbbareAemter(const Spieler* p, int capacity, AmtOffen* out, int* full)
{
    return offeneListe(p, capacity, out, full, false);
}

int amt_FindOffenesAmt(int n)
{
    if (n <= 0)
        return 0;
    // Walks down from n, at most from 27, to the highest office that is open with no more than one
    // applicant.
    for (int t = n < 27 ? n : 27; t >= 1; --t) {
        for (const Amt& a : amt_Aemter)
            if (a.type == t) {
                if (a.state == AMT_OPEN && a.applicants <= 1)
                    return t;
                // Only the first record of each type is looked at, so the second seat of a
                // two-seat type does not count.
                break;
            }
    }
    return 0;
}

bool amt_HasStimmrecht(const Spieler* p, int n)
{
    if (!exists(p) || n < 1 || n > 27 || councilOf(n) != councilOf(p->officeType) || p->officeType == 0)
        return false;
    // Ranks run in threes within a council, so the remainder gives the level: 1 lowest, 2 middle,
    // 0 top. The lower two levels vote on the top seat, the top on the middle, the middle on the
    // lowest. In council 4, type 15 (rank 6) is voted on by 10 to 14, type 13 (rank 5) by 15, type
    // 10 (rank 4) by 13 and 14.
    const int a = rang(n) % 3, b = rang(p->officeType) % 3;
    return (a == 0 && (b == 1 || b == 2)) || (a == 2 && b == 0) || (a == 1 && b == 2);
}

int amt_GetWaehler(int type, int capacity, Spieler** out)
{
    Amt seats[6];
    // No council from 1 to 6 has more than six seats. A smaller capacity also limits the seats
    // examined, not just the voters returned, so pass at least 6 to reach every voter.
    const int max = capacity < 6 ? capacity : 6;
    const int n = amt_GetAemterOfLevel(councilOf(type), max, seats);
    int k = 0;
    for (int i = 0; i < n && out; ++i) {
        Spieler* s = gm_GetSpieler(seats[i].holder);
        if (exists(s) && amt_HasStimmrecht(s, type))
            out[k++] = s;
    }
    return k;
}

int amt_GetStimmAemter(const Spieler* p, int capacity, uint8_t* out)
{
    if (!exists(p) || p->officeType == 0 || !out)
        return 0;
    const int own = rang(p->officeType), council = councilOf(p->officeType);
    int n = 0;
    for (int r = 0; r < AMT_COUNCIL_SEATS && n < capacity; ++r) {
        const Amt& a = amt_Aemter[r];
        if (a.state != AMT_OPEN || councilOf(a.type) != council)
            continue;
        const int k = rang(a.type);
        // Mirrors amt_HasStimmrecht from the voter's side: rank 4 votes on rank 6 only, rank 5 on
        // 6 and 4, and rank 6 on 5 and its own level.
        const bool votes = k % 3 == 0 || (k == own - 1 && (own % 3 == 2 || own % 3 == 0));
        if (!votes)
            continue;
        out[n++] = a.type;
        if (row(a.type).twoSeats & 0xFF)
            break;
    }
    return n;
}

// Adds up three parts: a's profession against b's council, b's high office against a's council,
// and, if w is set, whether both share the same glaube.
float amt_GetGunstBonus(const Spieler* a, const Spieler* b, int s, int w)
{
    if (!exists(a) || !exists(b))
        return 0.0f;
    float bonus = 0.0f;
    const int l = councilOf(b->officeType);
    if (l >= 1 && l <= 6) {
        const int line = gm_GetBeruf(a->beruf);
        for (const BerufBonus& e : kBerufBonus)
            if (e.line == line) {
                bonus = float(e.bonus[l - 1]);
                break;
            }
        // Adding the absolute value cancels a negative bonus and doubles a positive one: -8
        // becomes 0, 5 becomes 10.
        if (s >= 2)
            bonus += std::fabs(std::trunc(bonus));
    }
    const int hoch = hochAmt(*b);
    if (hoch) {
        const uint32_t mine = a->officeFlags & (SP_OFFICE_HIGH35 | SP_OFFICE_HIGH36 | SP_OFFICE_HIGH37 |
                                                SP_OFFICE_HIGH38 | SP_OFFICE_HIGH39);
        // The table applies only when a holds no high office; the 10 points below depend on b's
        // high office alone.
        if (!mine) {
            const int own = councilOf(a->officeType);
            for (const HochBonus& e : kHochBonus)
                if (e.type == hoch)
                    bonus += float(e.bonus[own <= 6 ? own : 0]);
        }
        if (s >= 3)
            bonus += 10.0f;
    }
    if (!w)
        return bonus;
    // Without a council office b counts with row 0 and weight 5, which becomes 3.75 when
    // gs_GetGesetz(2) is 2.
    float c = row(b->officeType).weight;
    if (gs_GetGesetz(2) == 2)
        c *= 0.75f;
    if (a->glaube == b->glaube)
        return bonus + c;
    // A differing glaube costs points only for s of 0; for other values it just earns nothing.
    return s == 0 ? bonus - c : bonus;
}

// Averages the favour between the person and the council's holders, scaled by 0.01: values of 40
// and 60 give 0.5. Vacant seats and the person's own seat do not count, and a council without
// other holders gives 0.
float amt_GetRatsGunst(const Spieler* p, int council)
{
    if (!exists(p) || council < 1 || council > 6)
        return 0.0f;
    float sum = 0.0f;
    int n = 0;
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r) {
        const Amt& a = amt_Aemter[r];
        const Spieler* h = gm_GetSpieler(a.holder);
        if (councilOf(a.type) != council || !exists(h) || h == p)
            continue;
        sum += gm_GetFavour(p->index, h->index, 0) * 0.01f;
        ++n;
    }
    return n ? sum / float(n) : 0.0f;
}

int amt_fio_SaveAemter(VfsFile* f)
{
    LsW w(f);
    // The count goes first so that readSeats can compare it with the version. The fields must keep
    // the order read there, 15 bytes a record.
    w.i32(AMT_SEATS);
    for (const Amt& a : amt_Aemter) {
        w.u8(a.number);
        w.i32(a.holder);
        w.u8(a.type);
        w.i32(a.applicants);
        w.u8(a.state);
        w.i32(a.challenger);
    }
    return w.ok ? 1 : 0;
}

int amt_fio_LoadAemter(VfsFile* f, int32_t version)
{
    // The records go to a local table first, so a damaged section leaves the live seats untouched.
    Amt t[AMT_SEATS];
    if (!readSeats(f, version, t))
        return 0;
    std::memcpy(amt_Aemter, t, sizeof amt_Aemter);
    return 1;
}

int amt_fio_CheckAemter(VfsFile* f, int32_t version)
{
    Amt t[AMT_SEATS];
    return readSeats(f, version, t) ? 1 : 0;
}

void amt_InstallSaveSection()
{
    // Installing also resets the table, so offices present before the call are lost.
    amt_Init();
    ls_Hooks.section[LS_SEC_AEMTER] = LsSection{save, load, check};
}

void amt_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_AEMTER] = LsSection{};
}

void amt_DigestSection(gm_DigestVisit visit, void* ctx)
{
    // Visits the fields one by one, so padding bytes inside Amt cannot make equal tables differ.
    // The sizes passed must match the field widths.
    for (int r = 0; r < AMT_SEATS; ++r) {
        const Amt& a = amt_Aemter[r];
        visit(ctx, "aemter", r, "number", &a.number, 1);
        visit(ctx, "aemter", r, "holder", &a.holder, 4);
        visit(ctx, "aemter", r, "type", &a.type, 1);
        visit(ctx, "aemter", r, "applicants", &a.applicants, 4);
        visit(ctx, "aemter", r, "state", &a.state, 1);
        visit(ctx, "aemter", r, "challenger", &a.challenger, 4);
    }
}
