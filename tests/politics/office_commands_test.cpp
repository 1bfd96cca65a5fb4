// The office commands: applications, office changes, deposition motions, the seat
// swap, death and absence, and payloads and persons a peer should not send.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "tests/politics/pol_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

using OfficeCommands = PolTest;

// Checks the office commands end to end: what they write into the office table and the persons,
// and what they refuse. A test sets its starting state by hand, with hold and pol_Open, then sends
// a command through the game's request functions or as a record packed here. A command that ran
// gives 1, one that the check refused gives 2, and a request function that refuses by itself gives
// -1. hold writes the seat alone, so the person's own officeType has to be given through the
// second argument of Person.
void hold(int record, const Spieler* s)
{
    // The index is a record number, not an office type: in the swap test records 12 and 14 carry
    // types 10 and 12.
    amt_Aemter[record].holder = s->id;
    amt_Aemter[record].state = AMT_HELD;
}

// An application from another machine, in its group.
int apply(int32_t applicant, int first, int second, int type)
{
    // Bytes 0 to 3 carry the applicant's id, 4 and 5 the two seats, 6 the office type. Packing
    // them here goes past amt_Bewerben, whose own refusal would keep a bad application from being
    // sent.
    uint8_t b[AMT_BEWERBUNG_BYTES];
    by_PutI32(b, applicant);
    b[4] = uint8_t(first);
    b[5] = uint8_t(second);
    b[6] = uint8_t(type);
    cm_RequestGroupBegin("Amtsbewerbung");
    const int slot = cm_RequestAmtBewerbung(b);
    cm_RequestGroupEnd("Amtsbewerbung");
    return cmt_Wait(slot);
}

// Only builds the record; cmt_Run executes it. Of the 16 bytes asked for, 11 are filled: seat 0,
// holder 1 to 4, state 5, mode 6, challenger 7 to 10.
cm_Command setAmt(int number, int32_t holder, int state, int mode, int32_t challenger)
{
    cm_Command r = cmt_Record(CM_SET_AMT);
    uint8_t* b = cm_Bytes(&r, 16);
    b[0] = uint8_t(number);
    by_PutI32(b + 1, holder);
    b[5] = uint8_t(state);
    b[6] = uint8_t(mode);
    by_PutI32(b + 7, challenger);
    return r;
}

// The cost travels in the payload (bytes 6 to 9, after the payer and the two seats), so a test can
// send a price that the game itself would not ask.
cm_Command tausch(int32_t payer, int a, int b, int32_t cost)
{
    cm_Command r = cmt_Record(CM_SESSEL_TAUSCH);
    uint8_t* p = cm_Bytes(&r, 16);
    by_PutI32(p, payer);
    p[4] = uint8_t(a);
    p[5] = uint8_t(b);
    by_PutI32(p + 6, cost);
    return r;
}

TEST_F(OfficeCommands, ASecondAndAFifthApplicationAreRefused)
{
    Spieler* p = Person(6);
    pol_Open(2);    // type 2: not for a person without office
    pol_Open(6, 3); // type 5
    pol_Open(7);    // type 6
    pol_Open(0);
    // The second argument is the office type; type 1 is counted on record 0.
    ASSERT_EQ(cmt_Wait(amt_Bewerben(p, 1)), 1);
    EXPECT_EQ(p->appliedOffice, 1);
    EXPECT_EQ(amt_Aemter[0].applicants, 1);
    EXPECT_EQ(amt_Bewerben(p, 1), -1) << "applied already";
    EXPECT_EQ(apply(p->id, 0, AMT_NO_SEAT, 1), 2) << "the check refuses another machine's second";
    EXPECT_EQ(amt_Aemter[0].applicants, 1);

    // He already holds type 4, which lets him apply for type 5. Record 6 was opened with 3
    // applicants, so he makes it 4 and full; the next person is refused on both ways in and the
    // count stays at 4.
    Spieler* q = Person(6, 4);
    EXPECT_EQ(apply(q->id, 6, AMT_NO_SEAT, 5), 1) << "the fourth";
    Spieler* r = Person(6, 4);
    EXPECT_EQ(amt_Bewerben(r, 5), -1) << "a fifth";
    EXPECT_EQ(apply(r->id, 6, AMT_NO_SEAT, 5), 2);
    EXPECT_EQ(amt_Aemter[6].applicants, 4);

    Spieler* s = Person(6);
    EXPECT_EQ(apply(s->id, 2, AMT_NO_SEAT, 2), 2) << "not eligible for rank 2";
    EXPECT_EQ(s->appliedOffice, 0);
}

// Type 4 has two records, 4 and 5, so a single application raises the counter of both while both
// are free.
TEST_F(OfficeCommands, TypeFourCountsBothFreeSeatsAndClosesTheOtherWhenOneIsFilled)
{
    pol_Open(4);
    pol_Open(5);
    Spieler* a = Person(6);
    ASSERT_EQ(cmt_Wait(amt_Bewerben(a, 4)), 1);
    EXPECT_EQ(amt_Aemter[4].applicants, 1);
    EXPECT_EQ(amt_Aemter[5].applicants, 1);
    // Seating him ends his application everywhere: record 5 falls from 1 to 0 applicants and
    // closes.
    ASSERT_EQ(cmt_Wait(amt_RequestBesetzen(4, a->id, AMT_MODE_ALWAYS)), 1);
    EXPECT_EQ(a->officeType, 4);
    EXPECT_EQ(a->appliedOffice, 0);
    EXPECT_EQ(amt_Aemter[5].applicants, 0);
    EXPECT_EQ(amt_Aemter[5].state, AMT_CLOSED) << "no applicant left";

    // One seat held: the application names the free one alone.
    pol_Open(5);
    // The 1 on record 4 is left from the first applicant; only record 5 is raised by this
    // application.
    Spieler* b = Person(6);
    ASSERT_EQ(cmt_Wait(amt_Bewerben(b, 4)), 1);
    EXPECT_EQ(amt_Aemter[5].applicants, 1);
    EXPECT_EQ(amt_Aemter[4].applicants, 1) << "the held seat keeps its count";
}

TEST_F(OfficeCommands, MotionsReconfirmationAndTheSeatVacatedAndFilled)
{
    Spieler* h = Person(6, 2, 27);
    Spieler* c = Person(6, 1);
    hold(2, h);
    hold(0, c);
    // The holder comes first, the challenger second.
    ASSERT_EQ(cmt_Wait(amt_RequestAbsetzung(h, c)), 1);
    EXPECT_EQ(amt_Aemter[2].state, AMT_CHALLENGED);
    EXPECT_EQ(amt_Aemter[2].challenger, c->id);
    EXPECT_EQ(cmt_Run(setAmt(2, h->id, AMT_CHALLENGED, AMT_MODE_MOTION, c->id)), 2) << "challenged already";
    EXPECT_EQ(cmt_Run(setAmt(3, h->id, AMT_CHALLENGED, AMT_MODE_MOTION, c->id)), 2) << "not held";

    // Setting the same holder again as held is how a motion fails: the challenger is cleared and
    // the office stays. His highest office of 27 must not drop to the 2 he holds now.
    ASSERT_EQ(cmt_Run(setAmt(2, h->id, AMT_HELD, AMT_MODE_ALWAYS, -1)), 1);
    EXPECT_EQ(amt_Aemter[2].holder, h->id);
    EXPECT_EQ(amt_Aemter[2].challenger, -1);
    EXPECT_EQ(amt_Aemter[2].state, AMT_HELD);
    EXPECT_EQ(h->officeType, 2);
    EXPECT_EQ(h->highestOffice, 27) << "a reconfirmation keeps the highest office";

    // Promotion: the old seat is vacated and closed.
    ASSERT_EQ(cmt_Run(setAmt(3, c->id, AMT_HELD, AMT_MODE_ALWAYS, -1)), 1);
    EXPECT_EQ(c->officeType, 3);
    EXPECT_EQ(c->highestOffice, 3);
    EXPECT_EQ(amt_Aemter[0].holder, -1);
    EXPECT_EQ(amt_Aemter[0].state, AMT_CLOSED);
    // Deposed: the holder loses the office, the seat opens.
    ASSERT_EQ(cmt_Wait(amt_OpenAmt(3)), 1);
    EXPECT_EQ(c->officeType, 0);
    EXPECT_EQ(amt_Aemter[3].state, AMT_OPEN);
}

TEST_F(OfficeCommands, ADeathBeforeNoonOpensTheSeatAndAfterClosesIt)
{
    // Noon itself is the edge: 11 still opens the seat, 12 already closes it. Both passes use the
    // same records.
    for (int hour : {11, 12}) {
        Spieler* h = Person(4, 5);
        Spieler* c = Person(6, 4);
        hold(6, h);
        // hold leaves the challenger alone, so it is cleared by hand.
        amt_Aemter[6].challenger = -1;
        amt_Aemter[1].challenger = -1;
        // The dying person is also the challenger of record 1, so his death has to clean up two
        // records: the seat he holds and the motion he brought.
        hold(1, Person(4, 1));
        amt_Aemter[1].challenger = h->id;
        amt_Aemter[1].state = AMT_CHALLENGED;
        Jetzt.stunde = uint16_t(hour);
        const int32_t id = h->id;
        ASSERT_EQ(cmt_Wait(cm_RequestKillSpieler(id, 0)), 1) << cmt_TakeLog();
        EXPECT_EQ(amt_Aemter[6].holder, -1);
        EXPECT_EQ(amt_Aemter[6].state, hour < 12 ? AMT_OPEN : AMT_CLOSED) << hour << ":00";
        EXPECT_EQ(amt_Aemter[1].state, AMT_HELD) << "his motion is dropped";
        EXPECT_EQ(amt_Aemter[1].challenger, -1);
        (void)c;
    }
}

TEST_F(OfficeCommands, TheSwapCostsSixPointsAndAPayerWithFiveChangesNothing)
{
    Spieler* payer = Person(6);
    Spieler* a = Person(4, 10);
    Spieler* b = Person(4, 12);
    hold(12, a);
    hold(14, b);
    gm_SetI32(payer, SP_AKTIONSPUNKTE, 5);
    // Taken after the points are set, so that the refused swap is the only thing that could change
    // the digest.
    const uint64_t before = gm_Digest();
    EXPECT_EQ(cmt_Wait(amt_RequestSesselTausch(payer, a, b)), 2);
    EXPECT_EQ(gm_Digest(), before) << "nothing changed";
    // 7 points less the price of 6 leave the 1 checked below.
    gm_SetI32(payer, SP_AKTIONSPUNKTE, 7);
    ASSERT_EQ(cmt_Wait(amt_RequestSesselTausch(payer, a, b)), 1);
    EXPECT_EQ(a->officeType, 12);
    EXPECT_EQ(b->officeType, 10);
    EXPECT_EQ(amt_Aemter[12].holder, b->id);
    EXPECT_EQ(amt_Aemter[14].holder, a->id);
    EXPECT_EQ(gm_GetI32(payer, SP_AKTIONSPUNKTE), 1);
    // The payer has 1 point left here, but too few points show up as a 2 from the check, as with 5
    // points above. The -1 comes from the request function, before the check.
    EXPECT_EQ(amt_RequestSesselTausch(payer, a, Person(4, 13)), -1) << "another rank";
}

TEST_F(OfficeCommands, AbsenceWithdrawsTheApplicationAndTheMotion)
{
    Spieler* p = Person(6);
    pol_Open(0);
    pol_Open(1);
    ASSERT_EQ(cmt_Wait(amt_Bewerben(p, 1)), 1);
    hold(2, Person(4, 2));
    // The motion is written straight into the record, so one call has to undo both an application
    // made by command and a challenge.
    amt_Aemter[2].challenger = p->id;
    amt_Aemter[2].state = AMT_CHALLENGED;
    // Called directly rather than waited for as a command; its effects are there when it returns.
    amt_WithdrawSpieler(p->id, 0);
    EXPECT_EQ(p->appliedOffice, 0);
    EXPECT_EQ(amt_Aemter[0].applicants, 0);
    EXPECT_EQ(amt_Aemter[1].applicants, 0);
    EXPECT_EQ(amt_Aemter[2].state, AMT_HELD);
}

TEST_F(OfficeCommands, BadSeatsPersonsAndCostsAreRefusedWithALogLineAndChangeNothing)
{
    Spieler* p = Person(6);
    Spieler* q = Person(6, 10);
    hold(12, q);
    pol_Open(0);
    // Plenty of points, so that a swap below is not refused merely for want of them.
    gm_SetI32(p, SP_AKTIONSPUNKTE, 50);
    const uint64_t before = gm_Digest();
    // Bad seats are 42 and 255, the unknown person is 987654, once as challenger, and 9 is a bad
    // state. A cost of -40 would add points to the payer instead of taking them.
    const std::vector<cm_Command> bad = {
        setAmt(42, p->id, AMT_HELD, AMT_MODE_ALWAYS, -1), setAmt(255, p->id, AMT_HELD, AMT_MODE_ALWAYS, -1),
        setAmt(0, 987654, AMT_HELD, AMT_MODE_ALWAYS, -1), setAmt(12, q->id, AMT_CHALLENGED, 1, 987654),
        setAmt(0, p->id, 9, AMT_MODE_ALWAYS, -1),         tausch(p->id, 12, 42, 6),
        tausch(p->id, 255, 12, 6),                       tausch(987654, 12, 14, 6),
        tausch(p->id, 12, 14, -40),
    };
    for (const cm_Command& r : bad) {
        // Empties the log first, so that a line found afterwards belongs to this command.
        cmt_TakeLog();
        EXPECT_EQ(cmt_Run(r), 2) << "type " << int(r.type);
        EXPECT_NE(cmt_TakeLog(), "") << "type " << int(r.type) << ": a log line";
    }
    for (const int seat : {42, 255}) {
        cmt_TakeLog();
        EXPECT_EQ(apply(p->id, seat, AMT_NO_SEAT, 1), 2);
        EXPECT_TRUE(cmt_LogHas("amt_CheckBewerbung")) << seat;
    }
    EXPECT_EQ(apply(987654, 0, AMT_NO_SEAT, 1), 2);
    // One digest spans all the refusals above, the applications included.
    EXPECT_EQ(gm_Digest(), before) << "nothing changed";
}

}  // namespace
