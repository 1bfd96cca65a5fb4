// Deeds, limitation, trials, punishments and titles over the crime and evidence stores.
#include "politics/core/gs_crimes.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>

#include "base/random.h"
#include "platform/bytes.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/cm_record.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/stat_city.h"

// Turns acts into crime records, ages and closes those records, ties them to trials, and sends the
// punishments and titles that follow. A crime's zustand steers most of it: 1 is open, 0 is closed,
// and other values tie the crime to the trial state of that value. gs_ExecVerjaehrung and
// gs_ExecSetProzess write the crime and evidence stores directly. The other functions read the
// shared tables and send requests, so their effect is not yet visible in the tables when they
// return. gs_CheckVerjaehrung and Closer both close crimes by way of the limitation command.
int (*gs_VerjaehrungWait)() = cm_WaitStep;
// The default pause sleeps 10 milliseconds after a full batch of the limitation pass.
void (*gs_VerjaehrungPause)() = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };

namespace {

// The loops below scan the whole of SpielerTab, free slots included, so both the index and the id
// must be set before a slot counts as a person.
bool used(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && s.id != -1;
}

bool human(const Spieler& s)
{
    return s.art == 6 || s.art == 7;
}

// The range test comes before the table access. Callers must expect null when AktSpieler points
// outside the table or at a free slot.
const Spieler* current()
{
    return AktSpieler < GM_MAX_SPIELER && used(SpielerTab[AktSpieler]) ? &SpielerTab[AktSpieler] : nullptr;
}

bool holds(int32_t holder, int32_t crimeId)
{
    // Cleared evidence has owner and stId both -1, so it cannot match a real holder.
    for (const Beweis& b : gs_Beweis)
        if (b.owner == holder && b.stId == crimeId)
            return true;
    return false;
}

// A request of an action event for a person, due at a time, with two type-data words.
void requestEvent(int type, int32_t personId, const GameTime& due, uint8_t flags, int32_t d0, int32_t d1)
{
    // Starts zeroed, so bytes not set below go out as 0. The fields sit at fixed byte offsets,
    // some of them unaligned (46 and 50), which is why they are written through the by_Put
    // helpers.
    uint8_t req[HE_REQUEST_BYTES] = {};
    req[4] = uint8_t(type);
    by_PutI32(req + 8, personId);
    by_PutI32(req + 12, -1);
    by_PutI32(req + 40, due.tag);
    by_PutU16(req + 44, due.stunde);
    by_PutI32(req + 46, due.minute);
    by_PutI32(req + 50, due.sekunde);
    req[54] = flags;
    by_PutI32(req + 88, d0);
    by_PutI32(req + 92, d1);
    cm_RequestCreateHE(req);
}

int officeOf(const Spieler* s)
{
    // Gives the seat number, which amt_RequestAmtAction takes, and not the office type. The result
    // is -1 both for a null person and for one without a seat.
    AmtTyp row;
    Amt amt;
    return s && amt_GetAemterOfSpieler(s, &row, &amt) ? int(amt.number) : -1;
}

void setTitle(const Spieler* s, uint8_t title)
{
    // The title leaves as a one-byte delta on the stand field; s itself is not written here.
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(1, 1, offsetof(Spieler, stand), &title);
    cm_RequestApplyDelta();
}

}  // namespace

bool gs_TestGesetz(int op, int32_t L, int32_t v)
{
    // The law value stands on the left, so op 3 with L 5 and v 3 is a crime: the act falls below
    // the law. Under op 7 a law value of 2 never makes a crime. An unknown operator makes none
    // either.
    switch (op) {
    case 1: return L == v;
    case 2: return L != v;
    case 3: return L > v;
    case 4: return L >= v;
    case 5: return L < v;
    case 6: return L <= v;
    case 7: return L != v && L != 2;
    default: return false;
    }
}

float gs_GetUnentdecktChance(const Spieler* p)
{
    if (!p)
        return 0.0f;
    // Stays 0 when the person owns no building of kategorie 7, which gives a chance of 0.0.
    int32_t best = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot == 0 || g->besitzer != p->index)
            continue;
        const GebaeudeProt* gp = gm_GebProt(g->prot);
        if (!gp || gp->kategorie != 7)
            continue;
        const int32_t v = eval_GetProduktionWert(g, 10, g->zustand);
        // 75 already equals the ceiling, so no later building can improve on it. A best value of
        // 40 would give 0.40.
        if (v == 75)
            return 0.75f;
        if (v > best)
            best = v;
    }
    // A building holding more than the ceiling hides no better than it.
    const float c = float(best) * 0.01f;
    return c > 0.75f ? 0.75f : c;
}

int gs_CommitStraftat(int law, int32_t act, int32_t perpetratorId, int32_t victimId, int32_t thingId)
{
    StraftatTyp row;
    if (law < 0 || !gs_GetStraftatTyp(law, &row))
        return -1;
    // The law is tested before the random draws, so a lawful act uses up no random numbers.
    if (!gs_TestGesetz(row.op, row.gesetz, act))
        return -1;
    const Spieler* p = gm_GetSpieler(perpetratorId);
    if (rnd_Float() < gs_GetUnentdecktChance(p))
        return -1;
    // The second draw happens only for a person with item 554; a result above 0.5 drops the deed.
    if (p && scr_PersonsHooks.hasItem && scr_PersonsHooks.hasItem(p, 554) && rnd_Float() > 0.5f)
        return -1;
    Straftat s{};
    s.stId = 0;
    s.zeit = Jetzt;
    s.opfer = victimId;
    s.taeter = perpetratorId;
    // The law row sets how many limitation steps the crime lasts; gs_ExecVerjaehrung takes one off
    // at each step.
    s.tage = int16_t(row.verjaehrung);
    s.typ = uint8_t(law);
    s.wert = act;
    s.ding = thingId;
    s.zustand = 1;
    uint8_t b[sizeof(Straftat)];
    // The raw bytes of the struct are the command's payload, so a change to the layout of Straftat
    // also changes the command.
    std::memcpy(b, &s, sizeof b);
    return cm_RequestAddStraftat(b);
}

int gs_ExecVerjaehrung(int32_t crimeId, int32_t force)
{
    const int i = gs_FindStraftat(crimeId);
    if (i < 0)
        return GS_VJ_UNKNOWN;
    Straftat& s = gs_Straftat[i];
    // Counts down before the test, so tage 2 becomes 1 and keeps counting, while tage 1 becomes 0
    // and may be deleted in this same step.
    if (s.tage > 0)
        --s.tage;
    if (s.tage > 0 && force == 0)
        return GS_VJ_COUNTING;
    // Without force only an open crime is deleted. One tied to a trial stays with its counter at
    // 0, and goes at the next step after its release. Force deletes trial crimes too, but never a
    // record already in state 0.
    if (s.zustand != 1 && (force == 0 || s.zustand == 0))
        return GS_VJ_KEPT;
    // Must run before the record is cleared, as must the notice below, which needs both the
    // perpetrator and the evidence still in place.
    stat_CrimeToSektor(s.ding, s.typ);
    const Spieler* me = current();
    // Forced steps stay silent here because Closer gives the notice for them.
    if (me && force == 0 && holds(me->id, crimeId) && gm_GetSpieler(s.taeter) && scr_PersonsHooks.notifyCharacter5959)
        scr_PersonsHooks.notifyCharacter5959(s.taeter);
    // Evidence goes with its crime, so no entry is left pointing at a removed id.
    for (Beweis& b : gs_Beweis)
        if (b.stId == crimeId)
            b.owner = b.stId = -1;
    s.zustand = 0;
    s.taeter = -1;
    s.stId = -1;
    return GS_VJ_DELETED;
}

void gs_CheckVerjaehrung()
{
    int sent = 0, last = -1;
    for (const Straftat& s : gs_Straftat) {
        // -2 means that no command was sent. Any other value counts towards the batch, but only a
        // slot of 0 or more can be waited for.
        int slot = -2;
        if (s.zustand == 1)
            slot = cm_RequestVerjaehrung(s.stId, 0);
        else if (s.zustand > 1 || s.zustand < 0) {
            // Here the state is looked up as an event serial. If no such event is found, or the
            // hook is not set, the crime is closed by force.
            const bool alive = he_CommandHooks.findSerial && he_CommandHooks.findSerial(s.zustand) != 0;
            if (!alive)
                slot = cm_RequestVerjaehrung(s.stId, 1);
        }
        if (slot == -2)
            continue;
        if (slot >= 0)
            last = slot;
        // With a batch of 32 the pass waits after commands 32, 64 and so on, for the last valid
        // slot only.
        if (++sent % GS_VJ_BATCH == 0 && last >= 0) {
            // Ends when the command is no longer pending, or when the wait hook is null or returns
            // 0.
            while (cm_GetCmdState(last) == CM_PENDING && gs_VerjaehrungWait && gs_VerjaehrungWait())
                ;
            if (gs_VerjaehrungPause)
                gs_VerjaehrungPause();
            last = -1;
        }
    }
}

int gs_ExecSetProzess(int32_t accuserId, int32_t accusedId, int32_t state, int32_t flag)
{
    int changed = 0;
    if (flag == 1) {
        // 0 and 1 already mean closed and open, so neither can name a trial.
        if (state == 0 || state == 1)
            return 0;
        for (const Beweis& b : gs_Beweis) {
            if (b.owner != accuserId || b.stId == -1)
                continue;
            const int i = gs_FindStraftat(b.stId);
            // Only open crimes are tied, so one that belongs to another trial stays there. A
            // second evidence entry on the same crime finds the state already changed and is not
            // counted again.
            if (i >= 0 && gs_Straftat[i].zustand == 1 && gs_Straftat[i].taeter == accusedId) {
                gs_Straftat[i].zustand = state;
                ++changed;
            }
        }
        return changed;
    }
    // Releasing state 0 would reopen every closed record. The accuser and the accused play no part
    // in a release.
    if (state == 0 || state == 1)
        return 0;
    for (Straftat& s : gs_Straftat)
        if (s.zustand == state) {
            s.zustand = 1;
            ++changed;
        }
    return changed;
}

int gs_GetStraftatenOfProzess(int32_t state, int indices[32])
{
    int n = 0;
    // Stops at 32 hits; entries of the array beyond the returned number are left unset.
    for (int i = 0; i < GS_CRIMES && n < 32; ++i)
        if (gs_Straftat[i].stId != -1 && gs_Straftat[i].zustand == state)
            indices[n++] = i;
    return n;
}

int gs_AnklageText(int law, int count)
{
    // Each law has a block of five texts. Law 3 gives 5136 for a single crime and 5135 for two or
    // more.
    return (count >= 2 ? 5120 : 5121) + 5 * law;
}

int gs_CheckStrafe(const Spieler* p, int n)
{
    if (!p)
        return -1;
    if (n < 0 || n > 9)
        return -3;
    // Punishment 5 acts on an office seat and 7 lowers a title, so each needs one to act on.
    if (n == 5 && officeOf(p) < 0)
        return -4;
    if (n == 7 && p->stand == 0)
        return -4;
    return 0;
}

int32_t gs_GetGeldstrafe(const Spieler* p)
{
    // The fraction is cut off: a wealth of 99 gives 2.97 and so a fine of 2.
    return p ? int32_t(float(gm_GetPersonWealth(p->index)) * 0.03f) : 0;
}

int gs_TitelNachStrafe(int title)
{
    // Title 5 falls to 2, title 2 falls to 1, and title 1 stays at 1.
    return title > 2 ? 2 : 1;
}

void gs_ExecStrafe(const Spieler* p, int n)
{
    // A punishment that may not be given sends nothing (a title 0 is never promoted).
    if (gs_CheckStrafe(p, n) != 0)
        return;
    GameTime due = Jetzt;
    switch (n) {
    case 0:
    case 2:
        gm_AddTime(&due, 1, 0, 0);
        // Punishments 0 and 2 share event 92, due an hour from now, and differ only in the last
        // data word: 1 or 3.
        requestEvent(92, p->id, due, 1, 3, n == 0 ? 1 : 3);
        break;
    case 1:
    case 3:
        gm_AddTime(&due, 1, 0, 0);
        // The fine is worked out from the wealth now, not when the event falls due.
        requestEvent(91, p->id, due, 1, gs_GetGeldstrafe(p), n == 1 ? 1 : 4);
        break;
    case 4:
    case 6:
    case 8:
        // Maps 4, 6 and 8 to 1, 2 and 3.
        cm_RequestAddAbwesenheit(p->id, n / 2 - 1, 0);
        break;
    case 5:
        amt_RequestAmtAction(officeOf(p), -1, -1, 4, 255);
        break;
    case 7:
        setTitle(p, uint8_t(gs_TitelNachStrafe(p->stand)));
        break;
    case 9: {
        cm_RequestAddAbwesenheit(p->id, 255, 1);
        uint8_t r[CUT_REQUEST_BYTES] = {};
        r[8] = 5;
        const Spieler* me = current();
        by_PutI32(r + 12, me ? me->id : -1);
        by_PutI32(r + 16, -1);
        // Moves to the next day and then fixes the hour: day 5 at 15:20 becomes day 6 at 10:00.
        // The seconds are carried over.
        gm_AddTime(&due, 24, 0, 0);
        due.stunde = 10;
        due.minute = 0;
        by_PutI32(r + 24, due.tag);
        by_PutU16(r + 28, due.stunde);
        by_PutI32(r + 30, due.minute);
        by_PutI32(r + 34, due.sekunde);
        r[38] = human(*p) ? 162 : 34;
        int32_t who[16];
        int k = 0;
        // The accused comes first, then the first person of art 12 for each of the faiths 0 and 1,
        // then persons of art 5 and humans until the 16 places are full.
        who[k++] = p->id;
        for (int faith = 0; faith < 2; ++faith)
            for (const Spieler& s : SpielerTab)
                if (used(s) && s.art == 12 && s.glaube == faith) {
                    who[k++] = s.id;
                    break;
                }
        for (const Spieler& s : SpielerTab)
            if (k < 16 && used(s) && s.id != p->id && (s.art == 5 || human(s)))
                who[k++] = s.id;
        r[48] = uint8_t(k);
        // Places beyond the count in byte 48 are sent as -1.
        for (int i = 0; i < 16; ++i)
            by_PutI32(r + 52 + 4 * i, i < k ? who[i] : -1);
        r[116] = uint8_t(rnd_Int(5));
        r[117] = 0;
        cm_RequestCreateCutscene(r);
        const int office = officeOf(p);
        if (office >= 0)
            amt_RequestAmtAction(office, -1, -1, 3, 255);
        break;
    }
    default:
        break;
    }
}

namespace {

// Marks the humans other than the accused who hold evidence on a crime, then closes it.
struct Closer {
    // Only the first n entries are set.
    int32_t humans[8];
    bool marked[8] = {};
    int n = 0;
    explicit Closer(int32_t accusedId)
    {
        // For an unknown accused the list stays empty: crimes are still closed, but no notice
        // follows.
        if (!gm_GetSpieler(accusedId))
            return;
        for (const Spieler& s : SpielerTab)
            if (n < 8 && used(s) && human(s) && s.id != accusedId)
                humans[n++] = s.id;
    }
    void close(int32_t crimeId)
    {
        // Evidence must be looked up before the command goes out, because the limitation step
        // wipes it. A mark once set stays for the later crimes.
        for (int i = 0; i < n; ++i)
            marked[i] = marked[i] || holds(humans[i], crimeId);
        cm_RequestVerjaehrung(crimeId, 1);
    }
    void tell(int32_t accusedId)
    {
        // The notice tells every holder of evidence on the accused's crimes itself.
        bool any = false;
        for (int i = 0; i < n; ++i)
            any = any || marked[i];
        if (any && scr_PersonsHooks.notifyCharacter5959)
            scr_PersonsHooks.notifyCharacter5959(accusedId);
    }
};

}  // namespace

int gs_ClearStraftaten(int32_t accusedId, int count, const int32_t* ids)
{
    Closer c(accusedId);
    int found = 0;
    // A null list closes nothing. An id of -1 is refused because cleared records carry it as their
    // stId.
    for (int i = 0; ids && i < count; ++i)
        if (gs_FindStraftat(ids[i]) >= 0 && ids[i] != -1) {
            ++found;
            c.close(ids[i]);
        }
    c.tell(accusedId);
    return found;
}

int gs_CloseOffeneStraftaten(int32_t personId, int count)
{
    Closer c(personId);
    int closed = 0;
    // Closes in record order until count is reached.
    for (const Straftat& s : gs_Straftat) {
        if (closed >= count)
            break;
        if (s.stId != -1 && s.zustand == 1 && s.taeter == personId) {
            c.close(s.stId);
            ++closed;
        }
    }
    c.tell(personId);
    return closed;
}

bool gs_GetStraftatInfo(int32_t crimeId, const Spieler* other, int32_t* price, uint16_t* perpetrator, int* law)
{
    if (crimeId == -1)
        return false;
    const int i = gs_FindStraftat(crimeId);
    if (i < 0)
        return false;
    const Straftat& s = gs_Straftat[i];
    StraftatTyp row;
    // A law with a strafe of 0 has no price.
    if (!gs_GetStraftatTyp(s.typ, &row) || row.strafe == 0)
        return false;
    const Spieler* p = gm_GetSpieler(s.taeter);
    if (!p)
        return false;
    const float a = float(gm_GetAmtStufe(p->index, 1));
    const float f = other ? gm_GetFavour(p->index, other->index, 1) : 0.0f;
    // With strafe 3, office level 2 and favour 0 the price is 0.5 * 5 * 1600 = 4000; favour 100
    // doubles it to 8000. Without another person the favour counts as 0.
    if (price)
        *price = int32_t((f * 0.005f + 0.5f) * (float(row.strafe) + a) * 1600.0f);
    if (perpetrator)
        *perpetrator = p->index;
    if (law)
        *law = s.typ;
    return true;
}

int32_t gs_TitelSchwelle(int next)
{
    static const int32_t kSchwelle[10] = {0,         160000,  320000,  640000,   1600000,
                                          3200000,   6400000, 8000000, 16000000, 32000000};
    // Entry 0 of the table is never returned by its index, since next starts at 1.
    return next >= 1 && next <= 9 ? kSchwelle[next] : 0;
}

void gs_CheckTitel(int index)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return;
    const Spieler& s = SpielerTab[index];
    if (!used(s) || s.art == 0 || s.art >= 10 || s.lebt == 0)
        return;
    const int t = s.stand;
    const int next = t + 1 < 10 ? t + 1 : 10;
    // Wealth must exceed the threshold: exactly 320000 does not take title 1 on to 2.
    if (!(gm_GetPersonWealth(index) > gs_TitelSchwelle(next)))
        return;
    // Title 2 is not granted here. The person only gets a state flag, and a human also a message,
    // provided a building of kategorie 15 holds an object of prot 272.
    if (t == 1) {
        GebaeudeInst* hall = gm_FindGebaeude(1, GM_GFIND_KATEGORIE, 15);
        ObjektInst* o = hall ? gm_FindObjekt(gm_FirstObjekt(hall), 2, GM_FIND_RECURSIVE, GM_FIND_PROT, 272) : nullptr;
        if (!o)
            return;
        cm_RequestSetFlags(s.id, offsetof(Spieler, stateFlags), 4, 0x4000, 0);
        if (human(s) && he_CommandHooks.messageBoxQuickjump)
            he_CommandHooks.messageBoxQuickjump(s.id, 5661, hall->id, s.id, 0, 1533, "_NACHRICHTEN_HS_25");
        return;
    }
    // At title 9 the threshold read above is that of 10, which is 0, so this test is what stops
    // the climb.
    if (t >= 9)
        return;
    const uint8_t title = uint8_t(t + 1);
    GameTime due = Jetzt;
    due.stunde = 7;
    due.minute = 0;
    // Tells one person of the new title of s. The title is the single byte 88, and the id of s
    // follows directly at 89.
    auto event = [&](const Spieler& to, const GameTime& when) {
        uint8_t req[HE_REQUEST_BYTES] = {};
        req[4] = 105;
        by_PutI32(req + 8, to.id);
        by_PutI32(req + 12, -1);
        by_PutI32(req + 40, when.tag);
        by_PutU16(req + 44, when.stunde);
        by_PutI32(req + 46, when.minute);
        by_PutI32(req + 50, when.sekunde);
        req[54] = 9;
        req[88] = title;
        by_PutI32(req + 89, s.id);
        cm_RequestCreateHE(req);
    };
    // A human is sent the event and no title delta; other persons get the delta at once.
    if (human(s))
        event(s, due);
    else
        setTitle(&s, title);
    if (s.art != 5 && !human(s))
        return;
    int players = 0;
    // This count includes s when s is human. It only lets the loop below stop early once enough
    // players are told.
    for (const Spieler& o : SpielerTab)
        players += used(o) && human(o);
    int sent = 0;
    for (const Spieler& o : SpielerTab) {
        if (sent >= players)
            break;
        if (!used(o) || !human(o) || o.id == s.id)
            continue;
        // A fresh copy for each recipient, so the random offsets do not add up. News of a human
        // stays at 7:00 for everyone.
        GameTime when = due;
        if (s.art == 5) {
            const int h = rnd_Int(4);
            const int m = 7 * rnd_Int(8);
            gm_AddTime(&when, h, m, 0);
        }
        event(o, when);
        ++sent;
    }
}

void gs_CheckTitelVergabe()
{
    // Free slots may be passed, as gs_CheckTitel filters them out.
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        gs_CheckTitel(i);
}
