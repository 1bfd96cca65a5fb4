// Requests, checks and executors of the office commands 68, 69 and 92, the
// withdrawal and removal of persons from the seats, and the computer candidates.
#include "politics/core/amt_commands.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "base/random.h"
#include "platform/bytes.h"
#include "politics/core/amt_table.h"
#include "politics/core/pol_notices.h"
#include "world/cm_delta.h"
#include "world/cm_law.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/gm_beruf.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_io.h"

namespace {

// An id of -1 is not looked up and a record marked GM_NO_SPIELER counts as unknown, so callers
// need to test for null only.
Spieler* person(int32_t id)
{
    Spieler* s = id == -1 ? nullptr : gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// AMT_NO_SEAT (255) fails this range as well, so the callers that allow a missing second seat test
// for it first.
bool council(int number)
{
    return number >= 0 && number < AMT_COUNCIL_SEATS;
}

// Vacant, open and under four applicants.
bool free(const Amt& a)
{
    return a.holder == -1 && a.state == AMT_OPEN && a.applicants < AMT_MAX_APPLICANTS;
}

// The first of the 30 council records of a type at or after a record, -1 none.
int seatOfType(int type, int from = 0)
{
    for (int r = from; r < AMT_COUNCIL_SEATS; ++r)
        if (amt_Aemter[r].type == type)
            return r;
    return -1;
}

// Expects the id of a real person: -1 would match the first vacant seat.
int heldSeat(int32_t id)
{
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r)
        if (amt_Aemter[r].holder == id)
            return r;
    return -1;
}

int32_t aktionspunkte(const Spieler* s)
{
    return gm_GetI32(s, SP_AKTIONSPUNKTE);
}

bool beforeNoon()
{
    return Jetzt.stunde < 12;
}

// Absence and removal: seats held (with the flag), challenges, the application.
bool withdraw(Spieler* p, int32_t id, bool offices)
{
    // Tells whether a seat was vacated or an application counted down; a dropped challenge alone
    // leaves it false.
    bool changed = false;
    for (Amt& a : amt_Aemter) {
        if (offices && a.holder == id) {
            a.holder = -1;
            a.applicants = 0;
            a.challenger = -1;
            // A seat vacated at hour 11 is open for applications, one vacated at hour 12 is
            // closed.
            a.state = beforeNoon() ? AMT_OPEN : AMT_CLOSED;
            changed = true;
        }
        // A challenge raised by this person ends and the seat is plainly held again. A seat
        // vacated just above has already lost its challenger, so for a real id it is not turned
        // back to held here.
        if (a.challenger == id) {
            a.state = AMT_HELD;
            a.challenger = -1;
        }
    }
    if (p && p->appliedOffice) {
        // Seats only count their applicants and do not list them, so the application is taken back
        // by type, on both records of a two-seat type. The test for a positive count keeps it from
        // going below zero.
        for (Amt& a : amt_Aemter)
            if (a.type == p->appliedOffice && a.applicants > 0) {
                --a.applicants;
                changed = true;
            }
        p->appliedOffice = 0;
    }
    if (p && offices) {
        p->officeType = 0;
        p->guildOffice = 0;
    }
    return changed;
}

void putSetAmt(uint8_t* b, int number, int32_t holder, int state, int mode, int32_t challenger)
{
    // The fields end at byte 10 of 15; clearing the block first gives the last four bytes a fixed
    // value instead of leftovers from the stack.
    std::memset(b, 0, AMT_SET_BYTES);
    b[0] = uint8_t(number);
    by_PutI32(b + 1, holder);
    b[5] = uint8_t(state);
    b[6] = uint8_t(mode);
    by_PutI32(b + 7, challenger);
}

// Takes the seat's office from its present holder.
void takeFrom(Spieler* old, int type)
{
    // Only the person's own fields change here, the seat record is written later by
    // amt_ExecSetAmt. Council and guild offices are kept as a type number, 35 to 37 as flag bits.
    if (type == old->officeType)
        old->officeType = 0;
    else if (type == old->guildOffice)
        old->guildOffice = 0;
    else if (type == 35)
        old->officeFlags &= ~uint32_t(SP_OFFICE_HIGH35);
    else if (type == 36)
        old->officeFlags &= ~uint32_t(SP_OFFICE_HIGH36);
    else if (type == 37)
        old->officeFlags &= ~uint32_t(SP_OFFICE_HIGH37);
}

// Moves the person out of the council seat held so far and into the new type. It must run before
// the seat record names the new holder, or heldSeat could find the new seat instead of the former
// one.
void giveCouncil(Spieler* h, Amt& seat)
{
    const int type = seat.type;
    if (h->officeType) {
        const int r = heldSeat(h->id);
        if (r >= 0) {
            // This may be the very seat being given, when the holder stays the same. The executor
            // then restores holder, challenger and state with its final writes.
            Amt& old = amt_Aemter[r];
            old.holder = -1;
            old.challenger = -1;
            old.state = AMT_CLOSED;
            old.applicants = 0;
        }
    }
    // The highest office held only rises (a lower seat never lowers it).
    if (amt_GetAmtRang(type) >= amt_GetAmtRang(h->highestOffice))
        h->highestOffice = uint8_t(type);
    h->officeType = uint8_t(type);
    if (h->appliedOffice == type)
        h->appliedOffice = 0;
    // Types 15, 21 and 27 have the top rank of councils 4, 5 and 6. These bits are set here and
    // takeFrom leaves them alone, so they outlast the office itself.
    if (type == 15)
        h->officeFlags |= SP_OFFICE_HELD15;
    else if (type == 21)
        h->officeFlags |= SP_OFFICE_HELD21;
    else if (type == 27)
        h->officeFlags |= SP_OFFICE_HELD27;
    AmtTyp row;
    amt_GetAmtTyp(type, &row);
    // An application for a two-seat type was counted on both seats, so filling one takes an
    // applicant off the other. With 3 applicants the other seat stays open with 2; with 1 it drops
    // to 0 and closes.
    if (row.twoSeats & 0xFF)
        for (int r = 0; r < AMT_COUNCIL_SEATS; ++r) {
            Amt& other = amt_Aemter[r];
            if (&other == &seat || other.type != type || other.state != AMT_OPEN || other.applicants <= 0)
                continue;
            if (--other.applicants == 0)
                other.state = AMT_CLOSED;
        }
}

void giveGuild(Spieler* h, int type)
{
    // The former guild seat is matched by type and holder, and only its holder is cleared; state
    // and applicants stay.
    if (h->guildOffice)
        for (Amt& a : amt_Aemter)
            if (a.type == h->guildOffice && a.holder == h->id)
                a.holder = -1;
    h->guildOffice = uint8_t(type);
}

void giveHigh(Spieler* h, int type)
{
    // The offices 35, 36 and 37 exclude each other in the flags: all three bits drop before one is
    // set.
    h->officeFlags &= ~uint32_t(SP_OFFICE_HIGH35 | SP_OFFICE_HIGH36 | SP_OFFICE_HIGH37);
    uint32_t bit = 0, nominated = 0;
    if (type == 35)
        bit = SP_OFFICE_HIGH35, nominated = SP_OFFICE_NOMINATED35;
    else if (type == 36)
        bit = SP_OFFICE_HIGH36, nominated = SP_OFFICE_NOMINATED36;
    else if (type == 37)
        bit = SP_OFFICE_HIGH37, nominated = SP_OFFICE_NOMINATED37;
    // Types 38 and 39 have no bit here and end at this point, after the three bits above have been
    // cleared.
    if (!bit)
        return;
    h->officeFlags |= bit;
    // Giving the office ends the nominations for it in the whole person table, not just the new
    // holder's.
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER)
            s.officeFlags &= ~nominated;
}

bool isLocalPlayer(const Spieler* s)
{
    // With AktSpieler at or beyond GM_MAX_SPIELER nobody counts as the local player.
    return s && AktSpieler < GM_MAX_SPIELER && s->index == AktSpieler;
}

// rank, age, money, title and grade ranges
const AmtKandidatProfil kProfil[] = {
    {16, 20, 640000, 1280000, 3, 4, 2, 3},  {20, 24, 1280000, 1920000, 4, 5, 3, 4},
    {24, 28, 1920000, 2560000, 5, 6, 3, 4}, {24, 28, 2240000, 3200000, 6, 7, 3, 5},
    {28, 32, 3200000, 4800000, 7, 8, 5, 6},
};
// Stays -1 until the first candidate, whose sex is drawn; after that it holds the sex of the next
// one, so candidates alternate.
int s_kandidatSex = -1;

int draw(int lo, int hi)
{
    // The + 1 makes the upper end reachable: for 16 to 20 rnd_Int gets 5.
    return lo + rnd_Int(hi - lo + 1);
}

}  // namespace

// Picks the free seats of the type and sends them in one command, so an applicant for a two-seat
// type counts on both. Whether the person may apply for the type is not tested here but by the
// check and the executor.
int amt_Bewerben(const Spieler* p, int t)
{
    if (!p || p->index == GM_NO_SPIELER || p->appliedOffice != 0)
        return -1;
    const int first = seatOfType(t);
    if (first < 0)
        return -1;
    int a = -1, b = AMT_NO_SEAT;
    if (free(amt_Aemter[first]))
        a = first;
    AmtTyp row;
    amt_GetAmtTyp(t, &row);
    if (row.twoSeats & 0xFF) {
        const int second = seatOfType(t, first + 1);
        if (second >= 0 && free(amt_Aemter[second])) {
            // If only the second record is free it moves to first place, because the check and the
            // executor require a valid first seat and allow only the second to be missing.
            if (a < 0)
                a = second;
            else
                b = second;
        }
    }
    if (a < 0)
        return -1;
    // Bytes 0 to 3 hold the applicant, 4 and 5 the two seats, 6 the type. The check and the
    // executor read the same offsets.
    uint8_t block[AMT_BEWERBUNG_BYTES];
    by_PutI32(block, p->id);
    block[4] = uint8_t(a);
    block[5] = uint8_t(b);
    block[6] = uint8_t(t);
    cm_RequestGroupBegin("Amtsbewerbung");
    const int slot = cm_RequestAmtBewerbung(block);
    cm_RequestGroupEnd("Amtsbewerbung");
    return slot;
}

// A block that names an unknown person or seat is logged. A state that no longer fits, such as a
// seat that has been filled since the request, is refused without a message.
bool amt_CheckBewerbung(const uint8_t* b)
{
    static const char* fn = "amt_CheckBewerbung";
    const Spieler* p = person(by_GetI32(b));
    const int first = b[4], second = b[5], type = b[6];
    if (!p) {
        ls_Refuse(fn, "unknown applicant %li", by_GetI32(b));
        return false;
    }
    if (!council(first) || (second != AMT_NO_SEAT && !council(second))) {
        ls_Refuse(fn, "no council seat %li or %li", first, second);
        return false;
    }
    if (p->appliedOffice != 0)
        return false;
    const Amt& a = amt_Aemter[first];
    if (!free(a) || a.type != type)
        return false;
    // The two seats must differ, otherwise one person would take two of the four places on a
    // single seat.
    if (second != AMT_NO_SEAT && (second == first || amt_Aemter[second].type != type || !free(amt_Aemter[second])))
        return false;
    // The applicant must be allowed to apply for the type at all.
    return amt_IsBewerbbar(p, type, nullptr) != 0;
}

// All tests come before the first write, so a refused command leaves neither a counted applicant
// nor a noted application behind.
bool amt_ExecBewerbung(const uint8_t* b)
{
    static const char* fn = "amt_ExecBewerbung";
    Spieler* p = person(by_GetI32(b));
    const int first = b[4], second = b[5], type = b[6];
    if (!p || !council(first) || (second != AMT_NO_SEAT && !council(second))) {
        ls_Refuse(fn, "applicant %li or seat %li refused", by_GetI32(b), first);
        return false;
    }
    Amt& a = amt_Aemter[first];
    // Outside its group the check does not run: the executor holds the rule too.
    if (p->appliedOffice != 0 || a.type != type || !amt_IsBewerbbar(p, type, nullptr))
        return false;
    if (second == AMT_NO_SEAT) {
        if (!free(a))
            return false;
        p->appliedOffice = uint8_t(type);
        ++a.applicants;
        return true;
    }
    Amt& c = amt_Aemter[second];
    if (second == first || c.type != type || !free(a) || c.holder != -1 || c.applicants >= AMT_MAX_APPLICANTS)
        return false;
    // The person notes the type once while each named seat counts the applicant; withdraw relies
    // on this when it goes by type.
    p->appliedOffice = uint8_t(type);
    ++a.applicants;
    ++c.applicants;
    return true;
}

// The other office requests end up here. Only the seat number is tested before sending; persons,
// state and mode are judged by the check and the executor.
int amt_RequestAmtAction(int number, int32_t holder, int32_t challenger, int state, int mode)
{
    if (!amt_GetAmtByNummer(number, nullptr))
        return -1;
    uint8_t b[AMT_SET_BYTES];
    putSetAmt(b, number, holder, state, mode, challenger);
    return cm_RequestSetAmt(b);
}

int amt_RequestBesetzen(int number, int32_t personId, int mode)
{
    if (!person(personId))
        return -1;
    return amt_RequestAmtAction(number, personId, -1, AMT_HELD, mode);
}

int amt_OpenAmt(int number)
{
    // AMT_MODE_ALWAYS is needed because the ordinary check demands a held, unchallenged seat,
    // while opening must also work on a vacant or challenged one.
    return amt_RequestAmtAction(number, -1, -1, AMT_OPEN, AMT_MODE_ALWAYS);
}

int amt_OpenAmtTyp(int type)
{
    // Opens only the first record of a two-seat type, and types outside the council records give
    // -1.
    const int r = seatOfType(type);
    return r < 0 ? -1 : amt_OpenAmt(r);
}

int amt_RequestAbsetzung(const Spieler* holder, const Spieler* challenger)
{
    if (!holder || !challenger || holder->officeType == 0)
        return -1;
    const int r = heldSeat(holder->id);
    if (r < 0)
        return -1;
    // The present holder is sent along with the challenger, because the executor would vacate the
    // seat for a holder of -1.
    return amt_RequestAmtAction(r, holder->id, challenger->id, AMT_CHALLENGED, AMT_MODE_MOTION);
}

bool amt_CheckSetAmt(const uint8_t* b)
{
    static const char* fn = "amt_CheckSetAmt";
    const int number = b[0], mode = b[6];
    const int32_t holder = by_GetI32(b + 1), challenger = by_GetI32(b + 7);
    // Resignations, punishments and the miracle send mode 255: always valid here, the
    // executor still refuses unknown seats and persons.
    if (mode == AMT_MODE_ALWAYS)
        return true;
    if (number >= AMT_SEATS) {
        ls_Refuse(fn, "no office %li", number);
        return false;
    }
    const Amt& a = amt_Aemter[number];
    // Ordinary changes need a held seat without a running challenge, so a second motion against
    // the same seat is refused until the first is settled.
    if (a.state != AMT_HELD || a.challenger != -1)
        return false;
    if ((holder != -1 && !person(holder)) || (challenger != -1 && !person(challenger))) {
        ls_Refuse(fn, "unknown person %li", holder != -1 && !person(holder) ? holder : challenger);
        return false;
    }
    return true;
}

// Applies an office change in a fixed order: validate the whole block, take the office from the
// old holder, give it to the new one, then write the seat. A holder of -1 skips the giving and
// leaves the seat vacant.
bool amt_ExecSetAmt(const uint8_t* b)
{
    static const char* fn = "amt_ExecSetAmt";
    const int number = b[0], state = b[5];
    const int32_t holder = by_GetI32(b + 1), challenger = by_GetI32(b + 7);
    Spieler* h = person(holder);
    if ((holder != -1 && !h) || (challenger != -1 && !person(challenger))) {
        ls_Refuse(fn, "unknown person %li", holder != -1 && !h ? holder : challenger);
        return false;
    }
    if (number >= AMT_SEATS) {
        ls_Refuse(fn, "no office %li", number);
        return false;
    }
    if (state < AMT_HELD || state > AMT_CLOSED) {
        ls_Refuse(fn, "no seat state %li", state);
        return false;
    }
    // A lone command gets no group check: the executor holds the mode's rule too.
    if (b[6] != AMT_MODE_ALWAYS && !amt_CheckSetAmt(b))
        return false;
    Amt& seat = amt_Aemter[number];
    const int type = seat.type;
    // In a motion the block names the present holder, who must keep the office while being
    // challenged; hence the comparison of ids.
    if (Spieler* old = person(seat.holder); old && old->id != holder)
        takeFrom(old, type);
    if (h) {
        if (type >= 1 && type <= 27)
            giveCouncil(h, seat);
        else if (type >= 28 && type <= 34)
            giveGuild(h, type);
        else
            giveHigh(h, type);
    }
    // Written last because giveCouncil may just have cleared this same record.
    seat.holder = h ? holder : -1;
    seat.challenger = challenger;
    seat.state = uint8_t(state);
    // Opening starts with no applicants, whatever the seat had counted before.
    if (state == AMT_OPEN)
        seat.applicants = 0;
    // The notice appears only on the machine whose own player holds the challenged seat.
    if (challenger != -1 && h && isLocalPlayer(h) && pol_NoticeHooks.motion)
        pol_NoticeHooks.motion(challenger, holder);
    return true;
}

// Both seats must belong to the same council and rank: types 10 and 11 (council 4, rank 4) can be
// swapped, 10 and 13 (rank 5) cannot. The payer may be a third person.
int amt_RequestSesselTausch(const Spieler* payer, const Spieler* a, const Spieler* b)
{
    if (!payer || !a || !b || a == b || !a->officeType || !b->officeType)
        return -1;
    const int ra = heldSeat(a->id), rb = heldSeat(b->id);
    if (ra < 0 || rb < 0 || amt_GetAmtTypGruppe(a->officeType) != amt_GetAmtTypGruppe(b->officeType) ||
        amt_GetAmtRang(a->officeType) != amt_GetAmtRang(b->officeType))
        return -1;
    uint8_t block[AMT_TAUSCH_BYTES];
    by_PutI32(block, payer->id);
    block[4] = uint8_t(ra);
    block[5] = uint8_t(rb);
    by_PutI32(block + 6, AMT_TAUSCH_KOSTEN);
    return cm_RequestSesselTausch(block);
}

bool amt_ExecSesselTausch(const uint8_t* b)
{
    static const char* fn = "amt_ExecSesselTausch";
    Spieler* payer = person(by_GetI32(b));
    const int ra = b[4], rb = b[5];
    const int32_t cost = by_GetI32(b + 6);
    if (!payer) {
        ls_Refuse(fn, "unknown payer %li", by_GetI32(b));
        return false;
    }
    if (!council(ra) || !council(rb) || ra == rb || cost < 0) {
        ls_Refuse(fn, "seats or cost refused %li", ra == rb || cost >= 0 ? ra : cost);
        return false;
    }
    // Too few action points refuse the swap without a message and before anything has changed.
    if (aktionspunkte(payer) < cost)
        return false;
    Amt& a = amt_Aemter[ra];
    Amt& c = amt_Aemter[rb];
    Spieler* ha = person(a.holder);
    Spieler* hb = person(c.holder);
    if (!ha || !hb)
        return false;
    // The notice goes out before the swap, while both persons and seats still show the old
    // offices.
    if (pol_NoticeHooks.sesselTausch)
        pol_NoticeHooks.sesselTausch(payer->id, ha->id, hb->id);
    // Only the holders and their office types cross over; state, applicants and challenger stay
    // with each seat.
    ha->officeType = c.type;
    hb->officeType = a.type;
    std::swap(a.holder, c.holder);
    gm_SetI32(payer, SP_AKTIONSPUNKTE, aktionspunkte(payer) - cost);
    return true;
}

void amt_WithdrawSpieler(int32_t id, int32_t flag)
{
    // With a flag of 0 the offices are kept, and only challenges and the application are dropped.
    withdraw(person(id), id, flag != 0);
}

bool amt_RemoveSpieler(int32_t id)
{
    Spieler* p = person(id);
    // Seats and challenges are cleared by id, so this works even when the person's record is
    // already gone; only the person's own fields need it.
    const bool changed = withdraw(p, id, true);
    if (p) {
        p->officeType = 0;
        p->guildOffice = 0;
        p->appliedOffice = 0;
    }
    return changed;
}

int amt_GetKandidatProfil(int type, AmtKandidatProfil* out)
{
    const int r = amt_GetAmtRang(type);
    // Ranks share rows: type 13 has rank 5 and so gets row 2, aged 24 to 28. Rank 0 and ranks from
    // 10 up have no profile, so no candidate is made for them.
    const int row = r == 1 || r == 2 ? 0 : r == 3 || r == 4 ? 1 : r == 5 ? 2 : r == 6 ? 3 : r >= 7 && r <= 9 ? 4 : -1;
    if (row < 0)
        return 0;
    if (out)
        *out = kProfil[row];
    return 1;
}

// Draws a profession, age and sex from the profile and only requests the person. Money, title and
// application follow in amt_InitKandidat.
int amt_CreateKandidat(int type)
{
    AmtKandidatProfil p;
    if (!amt_GetKandidatProfil(type, &p))
        return -1;
    const int grad = draw(p.gradMin, p.gradMax);
    const int line = rnd_Int(12) + 1;
    const int code = gm_GetBerufCode(line, grad);
    const int alter = draw(p.alterMin, p.alterMax);
    if (s_kandidatSex < 0)
        s_kandidatSex = rnd_Int(2);
    const int sex = s_kandidatSex;
    s_kandidatSex = 1 - s_kandidatSex;
    return cm_RequestCreateChr(AMT_KANDIDAT_ART, -1, -1, alter, -1, code, 0, sex);
}

int amt_InitKandidat(Spieler* s, int type)
{
    AmtKandidatProfil p;
    // Only a person still marked AMT_KANDIDAT_ART is set up; the delta below replaces that mark
    // with AI_NPC.
    if (!s || s->art != AMT_KANDIDAT_ART || !amt_GetKandidatProfil(type, &p))
        return 0;
    // The money ranges pass the generator's 15 bits: two draws make one number.
    const uint32_t wide = uint32_t(rnd_Int(32768)) * 32768u + uint32_t(rnd_Int(32768));
    // The two draws reach up to 1073741823. For the first row the remainder by 640001 plus 640000
    // gives 640000 to 1280000, both ends included.
    const int32_t geld = p.geldMin + int32_t(wide % uint32_t(p.geldMax - p.geldMin + 1));
    const int town = gm_Hooks.stadtNummer ? gm_Hooks.stadtNummer() : 0;
    cm_RequestPay(s->id, -1, town, geld);
    // The office applied for is entered as the highest one held. Without it amt_IsBewerbbar would
    // limit a person who has held no office to rank 1.
    const uint8_t titel = uint8_t(draw(p.titelMin, p.titelMax)), art = AI_NPC, hoechstes = uint8_t(type);
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(1, 1, offsetof(Spieler, stand), &titel);
    cm_DeltaAdd(1, 1, offsetof(Spieler, art), &art);
    cm_DeltaAdd(1, 1, offsetof(Spieler, highestOffice), &hoechstes);
    cm_RequestApplyDelta();
    // The application goes out once the delta has made him eligible.
    Spieler future = *s;
    // The copy stands for the person after the delta. amt_Bewerben takes the id from it and needs
    // appliedOffice to be 0.
    future.highestOffice = hoechstes;
    future.appliedOffice = 0;
    amt_Bewerben(&future, type);
    // Success means that the person was set up; the application itself may have found no free
    // seat.
    return 1;
}
