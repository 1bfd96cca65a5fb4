/*
 * Keeps the town's laws, crimes and evidence in fixed arrays, changes a law by command and moves
 * the whole state to and from the savegame. A law change runs through gs_RequestSetGesetz, which
 * clamps and packs it, then gs_ExecSetGesetz, which checks the block again and writes the value.
 * Loading reads a whole Section first and copies it over the live arrays only once all of it has
 * passed. Evidence refers to a crime by stId, not by array index. gs_Init must run before the
 * stores are used, while the law table fills itself on first access.
 */
#include "politics/core/gs_tables.h"

#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "politics/core/pol_notices.h"
#include "world/cm_law.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

// Static storage starts as zeros, which is not empty here: free is -1, so an stId or owner of 0
// counts as in use. gs_Init sets the free marks.
Straftat gs_Straftat[GS_CRIMES];
Beweis gs_Beweis[GS_EVIDENCE];
int32_t gs_CrimeCounter = 0;

namespace {

// index, kind, min, max, penalty, limitation, operator, law value, office, slot, crime number
const StraftatTyp kInitial[GS_LAWS] = {
    {0, 1, 0, 4, 0, 0, 1, 2, 24, 1, 255},   {1, 2, 0, 1, 0, 0, 0, 0, 24, 2, 255},
    {2, 3, 0, 2, 2, 6, 7, 0, 26, 1, 0},     {3, 2, 0, 1, 2, 6, 1, 0, 18, 1, 1},
    {4, 2, 0, 1, 4, 10, 1, 0, 22, 1, 2},    {5, 1, 0, 4, 0, 0, 0, 2, 14, 1, 255},
    {6, 1, 0, 4, 0, 0, 0, 2, 10, 1, 255},   {7, 1, 0, 4, 0, 0, 0, 2, 11, 1, 255},
    {8, 2, 0, 1, 4, 0, 1, 0, 27, 1, 3},     {9, 0, 8, 18, 0, 0, 0, 10, 15, 1, 255},
    {10, 0, 6, 18, 0, 0, 0, 10, 15, 2, 255}, {11, 0, 6, 10, 0, 0, 0, 8, 21, 1, 255},
    {12, 0, 5, 11, 0, 0, 0, 8, 12, 1, 255}, {13, 0, 10, 25, 0, 0, 0, 16, 14, 2, 255},
    {14, 0, 10, 25, 3, 10, 5, 16, 16, 1, 4}, {15, 1, 0, 4, 0, 0, 0, 2, 25, 1, 255},
    {16, 2, 0, 1, 3, 12, 1, 0, 13, 1, 5},   {17, 2, 0, 1, 3, 12, 1, 0, 25, 2, 6},
    {18, 2, 0, 1, 3, 12, 1, 0, 18, 1, 7},   {19, 2, 0, 1, 3, 12, 1, 0, 19, 1, 8},
    {20, 2, 0, 1, 2, 12, 1, 0, 19, 2, 9},   {21, 2, 0, 1, 5, 12, 1, 1, 17, 1, 10},
    {22, 2, 0, 1, 4, 12, 1, 1, 20, 1, 11},  {23, 2, 0, 1, 5, 12, 1, 1, 23, 1, 12},
    {24, 2, 0, 1, 5, 12, 1, 1, 22, 2, 13},  {25, 2, 0, 1, 5, 12, 1, 1, 23, 2, 14},
    {26, 2, 0, 1, 5, 12, 1, 1, 20, 2, 15},  {27, 2, 0, 1, 5, 12, 1, 0, 26, 2, 16},
    {28, 2, 0, 1, 5, 12, 1, 0, 27, 2, 17},
};

// The live copy of kInitial, in which only gesetz changes afterwards. Rows are found by position,
// so row n must describe law n.
StraftatTyp s_laws[GS_LAWS];
bool s_lawsSet = false;

// Must come before writes to s_laws as well as reads: a first call made later would copy kInitial
// over the new value.
void lawsReady()
{
    if (!s_lawsSet)
        gs_ResetGesetze();
}

// zustand 0 and stId -1 have to go together: gs_FindFreeStraftat looks for the first, gs_fio_Save
// for the second.
void clearCrime(Straftat& s)
{
    s = Straftat{};
    s.stId = -1;
    s.opfer = -1;
    s.taeter = -1;
}

bool inRange(const StraftatTyp& row, int32_t v)
{
    return v >= row.min && v <= row.max;
}

// What the section holds, read whole before anything is taken.
struct Section {
    int32_t laws[GS_LAWS];
    int32_t counter;
    int32_t crimes, evidence;
    Straftat crime[GS_CRIMES];
    Beweis beweis[GS_EVIDENCE];
};

// Fills s without touching the live stores, so loading and checking can share it. After false, s
// may be half filled and must be dropped.
bool readSection(VfsFile* f, Section& s)
{
    LsR r(f);
    if (r.i32() != GS_LAWS || !r.ok) {
        ls_Refuse("gs_fio_Load", "the law count is not 29");
        return false;
    }
    for (int32_t& v : s.laws)
        v = r.i32();
    s.counter = r.i32();
    // The ranges come from kInitial, so no lawsReady is needed. Law 9 allows 8 to 18: a stored 7
    // refuses the section.
    for (int i = 0; i < GS_LAWS && r.ok; ++i)
        if (!inRange(kInitial[i], s.laws[i])) {
            ls_Refuse("gs_fio_Load", "law %li holds %li, outside its range", i, s.laws[i]);
            return false;
        }
    // Below version 65601 the section has no counts and is read as exactly 128 crimes and 512
    // evidence entries.
    if (ls_Version >= 65601) {
        s.crimes = r.i32();
        s.evidence = r.i32();
    } else {
        s.crimes = 128;
        s.evidence = 512;
    }
    if (!r.ok)
        return false;
    // These counts bound the loops that fill the fixed arrays below; a larger one would write past
    // their end.
    if (s.crimes < 0 || s.crimes > GS_CRIMES || s.evidence < 0 || s.evidence > GS_EVIDENCE) {
        ls_Refuse("gs_fio_Load", "crime or evidence count out of range (%li, %li)", s.crimes, s.evidence);
        return false;
    }
    // Clears all the slots, since the file fills only the first s.crimes of them. seed is not
    // stored in the file and stays 0.
    for (Straftat& c : s.crime)
        clearCrime(c);
    for (int i = 0; i < s.crimes && r.ok; ++i) {
        Straftat& c = s.crime[i];
        c.stId = r.i32();
        c.zeit = r.time();
        c.opfer = r.i32();
        c.taeter = r.i32();
        c.tage = int16_t(r.u16());
        c.typ = r.u8();
        c.wert = r.i32();
        c.ding = r.i32();
        c.zustand = r.i32();
    }
    for (Beweis& b : s.beweis)
        b = Beweis{-1, -1};
    for (int i = 0; i < s.evidence && r.ok; ++i) {
        s.beweis[i].owner = r.i32();
        s.beweis[i].stId = r.i32();
    }
    if (!r.ok)
        ls_Refuse("gs_fio_Load", "the laws section ends early");
    return r.ok;
}

int save(VfsFile* f) { return gs_fio_Save(f); }
int load(VfsFile* f) { return gs_fio_Load(f); }
int check(VfsFile* f) { return gs_fio_Check(f); }

}  // namespace

void gs_ResetGesetze()
{
    std::memcpy(s_laws, kInitial, sizeof s_laws);
    s_lawsSet = true;
}

void gs_Init()
{
    lawsReady();
    gs_CrimeCounter = 0;
    for (Straftat& s : gs_Straftat)
        clearCrime(s);
    for (Beweis& b : gs_Beweis)
        b = Beweis{-1, -1};
}

bool gs_GetStraftatTyp(int index, StraftatTyp* out)
{
    if (index < 0 || index >= GS_LAWS || !out)
        return false;
    lawsReady();
    *out = s_laws[index];
    return true;
}

int gs_GetGesetz(int index)
{
    StraftatTyp row;
    return gs_GetStraftatTyp(index, &row) ? row.gesetz : 0;
}

// Office type 0 means no office and is turned away before the search. An office can own two laws:
// type 24 gives law 0 for slot 1 and law 1 for slot 2.
bool gs_GetGesetzOfAmt(int32_t personId, int slot, StraftatTyp* out)
{
    const Spieler* p = gm_GetSpieler(personId);
    if (!p || !out || p->officeType == 0)
        return false;
    lawsReady();
    for (const StraftatTyp& row : s_laws)
        if (row.amt == p->officeType && row.amtSlot == slot) {
            *out = row;
            return true;
        }
    return false;
}

int gs_RequestSetGesetz(int32_t proposerId, int index, int32_t value)
{
    StraftatTyp row;
    if (!gs_GetStraftatTyp(index, &row))
        return -1;
    if (proposerId != -1) {
        const Spieler* p = gm_GetSpieler(proposerId);
        if (!p || p->index == GM_NO_SPIELER)
            return -1;
    }
    // A value of 25 for law 9 (8 to 18) is sent as 18. The block holds the proposer in bytes 0 to
    // 3, the index in byte 4 and the value in bytes 5 to 8.
    value = value < row.min ? row.min : value > row.max ? row.max : value;
    uint8_t b[GS_SET_GESETZ_BYTES];
    by_PutI32(b, proposerId);
    b[4] = uint8_t(index);
    by_PutI32(b + 5, value);
    return cm_RequestSetGesetz(b);
}

bool gs_ExecSetGesetz(const uint8_t* b)
{
    const int32_t proposer = by_GetI32(b);
    const int index = b[4];
    const int32_t value = by_GetI32(b + 5);
    // The index comes from an unsigned byte, so only the upper bound needs a test.
    if (index >= GS_LAWS) {
        ls_Refuse("gs_ExecSetGesetz", "no law %li", index);
        return false;
    }
    lawsReady();
    StraftatTyp& row = s_laws[index];
    // A peer's value outside the range would run the wordings and the factors past
    // their tables: refused alike on every machine.
    if (!inRange(row, value)) {
        ls_Refuse("gs_ExecSetGesetz", "law %li: value %li outside its range", index, value);
        return false;
    }
    row.gesetz = value;
    const Spieler* p = gm_GetSpieler(proposer);
    // The machine whose current player made the proposal gets no notice; a proposer that is not
    // found causes none anywhere.
    const bool own = AktSpieler < GM_MAX_SPIELER && p && p->index == AktSpieler;
    if (p && !own && pol_NoticeHooks.lawChanged)
        pol_NoticeHooks.lawChanged(proposer, index);
    return true;
}

int gs_FindFreeStraftat()
{
    for (int i = 0; i < GS_CRIMES; ++i)
        if (gs_Straftat[i].zustand == 0)
            return i;
    return -1;
}

int gs_FindStraftat(int32_t crimeId)
{
    for (int i = 0; i < GS_CRIMES; ++i)
        if (gs_Straftat[i].stId == crimeId)
            return i;
    return -1;
}

// The scan goes on after a free entry is found, because the same pair may lie further back: entry
// 3 free and the pair at entry 10 give -2, not 3.
int gs_FindBeweisSlot(int32_t owner, int32_t crimeId)
{
    int free = -1;
    for (int i = 0; i < GS_EVIDENCE; ++i) {
        const Beweis& b = gs_Beweis[i];
        if (b.owner == owner && b.stId == crimeId)
            return -2;
        if (free < 0 && b.owner == -1 && b.stId == -1)
            free = i;
    }
    return free;
}

// A duplicate and a full store both give false; only gs_FindBeweisSlot tells them apart.
bool gs_AddBeweis(int32_t crimeId, int32_t owner)
{
    const int slot = gs_FindBeweisSlot(owner, crimeId);
    if (slot < 0)
        return false;
    gs_Beweis[slot] = Beweis{owner, crimeId};
    return true;
}

int gs_fio_Save(VfsFile* f)
{
    lawsReady();
    LsW w(f);
    w.i32(GS_LAWS);
    for (const StraftatTyp& l : s_laws)
        w.i32(l.gesetz);
    w.i32(gs_CrimeCounter);
    int32_t crimes = 0, evidence = 0;
    // The tests in these two counts must match those of the writing loops below, or the loader
    // would read the wrong number of records.
    for (const Straftat& s : gs_Straftat)
        crimes += s.stId != -1;
    for (const Beweis& b : gs_Beweis)
        evidence += b.owner != -1 && b.stId != -1;
    w.i32(crimes);
    w.i32(evidence);
    // Free slots are left out, so after loading the records lie packed from index 0 and a crime
    // may have a new index.
    for (const Straftat& s : gs_Straftat) {
        if (s.stId == -1)
            continue;
        w.i32(s.stId);
        w.time(s.zeit);
        w.i32(s.opfer);
        w.i32(s.taeter);
        w.u16(uint16_t(s.tage));
        w.u8(s.typ);
        w.i32(s.wert);
        w.i32(s.ding);
        w.i32(s.zustand);
    }
    for (const Beweis& b : gs_Beweis)
        if (b.owner != -1 && b.stId != -1) {
            w.i32(b.owner);
            w.i32(b.stId);
        }
    return w.ok ? 1 : 0;
}

int gs_fio_Load(VfsFile* f)
{
    // Section takes about 40 KB, so it lives on the heap rather than the stack.
    auto s = std::make_unique<Section>();
    if (!readSection(f, *s))
        return 0;
    // Needed before the values go in, as only gesetz is restored and the other columns come from
    // kInitial.
    lawsReady();
    for (int i = 0; i < GS_LAWS; ++i)
        s_laws[i].gesetz = s->laws[i];
    gs_CrimeCounter = s->counter;
    std::memcpy(gs_Straftat, s->crime, sizeof gs_Straftat);
    std::memcpy(gs_Beweis, s->beweis, sizeof gs_Beweis);
    return 1;
}

int gs_fio_Check(VfsFile* f)
{
    auto s = std::make_unique<Section>();
    return readSection(f, *s) ? 1 : 0;
}

void gs_DigestSection(gm_DigestVisit visit, void* ctx)
{
    lawsReady();
    for (int i = 0; i < GS_LAWS; ++i)
        visit(ctx, "gesetze", i, "gesetz", &s_laws[i].gesetz, 4);
    visit(ctx, "gesetze", 0, "crimeCounter", &gs_CrimeCounter, 4);
    // GS_CRIME_BYTES is 41 and seed starts at offset 41, so seed stays out of the digest. Either
    // mark, stId or zustand, makes a record count as used.
    for (int i = 0; i < GS_CRIMES; ++i)
        if (gs_Straftat[i].stId != -1 || gs_Straftat[i].zustand != 0)
            visit(ctx, "straftaten", i, "record", &gs_Straftat[i], GS_CRIME_BYTES);
    for (int i = 0; i < GS_EVIDENCE; ++i)
        if (gs_Beweis[i].owner != -1 || gs_Beweis[i].stId != -1)
            visit(ctx, "beweise", i, "entry", &gs_Beweis[i], 8);
}

void gs_InstallSaveSection()
{
    gs_Init();
    ls_Hooks.section[LS_SEC_GESETZE] = LsSection{save, load, check};
}

void gs_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_GESETZE] = LsSection{};
}
