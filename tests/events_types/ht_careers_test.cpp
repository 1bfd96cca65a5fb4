// Careers and the land: gathering's daylight and yield, a plot's harvest, the master
// examination, credits and couriers, and talent training.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "events/hooks/sv_event_view.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "screens/scr_debt.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/pfl_pflanzen.h"

namespace {

// The fixtures below share this base. Each derived class builds the request for its event type,
// and the tests then force states or run steps by hand and read the result from the world tables.
class CareersEnv : public HtEnv {
public:
    void SetUp() override
    {
        HtEnv::SetUp();
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
        scr_PersonsHooks.collectDebt = gm_CollectDebt;
    }
    void TearDown() override
    {
        // The hook tables are globals that outlive a test, so both go back to their defaults
        // before the base class takes the world down.
        scr_PersonsHooks = ScrPersonsHooks{};
        sv_EventView = SvEventView{};
        HtEnv::TearDown();
    }
    // The index n counts 32-bit words, so word n covers bytes 4n to 4n+3 of the data. Single-byte
    // fields share the same array: setting data[2] changes word 0, and writing word 0 afterwards
    // would wipe it.
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    int32_t cash(uint16_t index) { return eval_GetGeld(&SpielerTab[index]); }
    // Counts within the recorded stream, so the action under test must lie between ht_Record(true)
    // and ht_Record(false).
    int executed(int type)
    {
        int n = 0;
        for (const HtExecuted& x : ht_Stream())
            n += x.record.type == type;
        return n;
    }
};

class HarvestEvents : public CareersEnv {
public:
    // The worker ids go into extra, and their number into data[0]. The ware sits in data[2] as one
    // byte, and word 1 starts behind both.
    HeEvent* gathering(std::initializer_list<int32_t> workers)
    {
        HeRequest r = req(HE_KRAEUTER_SAMMELN, spieler, HE_F_LOCAL, town.werkstatt->id);
        int n = 0;
        for (int32_t w : workers)
            r.extra[n++] = w;
        r.data[0] = uint8_t(n);
        r.data[2] = uint8_t(PW_HOLZ);
        word(&r, 1, -1);
        return make(r);
    }
    // A farm with a store and one plot of fir trees at the stage.
    GebaeudeInst* farm(int stage, PflanzenSlot** slot)
    {
        // The prototype is altered in place through the const pointer, so the change stays for
        // later buildings of kind 30. Repeated calls write the same values and do no harm.
        GebaeudeProt* p = const_cast<GebaeudeProt*>(gm_GebProt(30));
        p->kategorie = 20;
        std::strcpy(p->name, "HOF");
        ObjektProt* o = const_cast<ObjektProt*>(gm_ObjProt(439));
        o->art = 1;
        std::strcpy(o->name, "TANNE");
        o->arbeit = 40;
        GebaeudeInst* g = gm_NewGebaeude(30, town.spieler);
        if (!g)
            return nullptr;
        if (ObjektInst* store = gm_NewObjekt(g->id, PW_LAGER, 1)) {
            // The OBJ_LAGER constants run 28 ahead of the index into wert, hence the subtraction.
            store->wert[OBJ_LAGER_A - 28] = 4;
            store->wert[OBJ_LAGER_B - 28] = 4;
        }
        PflanzenSlot* slots = pfl_Slots(gm_GetPflanzenKarte(g));
        *slot = slots ? pfl_SetPflanze(slots, 5, 5, 439, 0) : nullptr;
        // The stage is set directly instead of letting the plant grow. If no plant was set, slot
        // stays null and the caller has to check it along with the returned building.
        if (*slot)
            (*slot)->stufe = uint8_t(stage);
        return g;
    }
    // Word 0 names the building, word 1 the worker and word 3 the key of the plot. The result is
    // null when the event refuses to start, which the busy-plot checks rely on.
    HeEvent* harvest(GebaeudeInst* g, int32_t slotKey)
    {
        HeRequest r = req(HE_ERNTEN, spieler, HE_F_LOCAL, g->id);
        r.param[0] = 1;
        word(&r, 0, g->id);
        word(&r, 1, meister);
        word(&r, 3, slotKey);
        return make(r);
    }
};

TEST_F(HarvestEvents, DaylightOfTheSeasons)
{
    // The start of work is inclusive and its end exclusive: on day 4, 8:00 works and 7:59 does
    // not, 19:59 works and 20:00 does not. Days 5 and 7 fall in other seasons, so 7:00 and 20:30
    // already or still count on day 5, while 19:00 is too late on day 7.
    struct Case {
        int day, hour, minute;
        bool works;
    } cases[] = {{4, 20, 0, false}, {4, 19, 59, true}, {4, 8, 0, true}, {4, 7, 59, false},
                 {5, 7, 0, true}, {5, 20, 30, true}, {7, 9, 0, true}, {7, 19, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ht_Daylight(GameTime{c.day, uint16_t(c.hour), +c.minute, 0}), c.works)
            << c.day << " " << c.hour << ":" << c.minute;

    // The state machine waits at night and moves at 19:59 (no wood: it ends).
    HeEvent* e = gathering({meister});
    ASSERT_TRUE(e);
    at(4, 20, 0);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1);
    at(4, 19, 59);
    he_CallRun(e);
    EXPECT_EQ(e->state, -1);
}

TEST_F(HarvestEvents, WinterGatheringBringsHalf)
{
    // The yield is drawn at random, so the test checks a range. With p at 0, three workers give
    // full = 3: the halved case must bring 12 to 21 units, the full case 26 to 42.
    const int32_t p = eval_GetProduktionWert(town.werkstatt, 11, 1);
    const double full = 3.0 * (1.0 + double(p) / 90.0);
    for (bool winterBit : {false, true}) {
        SCOPED_TRACE(winterBit);
        town.werkstatt->flags2 = winterBit ? 0x20 : 0;
        // The wood of the first pass is taken out, so both passes start from an empty pile.
        if (ObjektInst* h = ht_FindIn(lager->id, PW_HOLZ))
            h->menge = 0;
        HeEvent* e = gathering({meister, rivale, spieler});
        ASSERT_TRUE(e);
        // Jumping to state 4 skips the way there and the work, so a single run delivers the wood
        // and frees the event, which shows as type 0.
        e->state = 4;
        at(3, 12, 0);       // season 3
        const int32_t before = ht_AmountIn(lager->id, PW_HOLZ);
        he_CallRun(e);
        EXPECT_EQ(e->type, 0);
        step();
        const int32_t got = ht_AmountIn(lager->id, PW_HOLZ) - before;
        const double f = winterBit ? 1.0 : 0.5;
        EXPECT_LE(got, int32_t(f * full * 14.0));
        EXPECT_GE(got, int32_t(f * full * 9.0) - 1);
    }
}

TEST_F(HarvestEvents, PlotYieldsAndBusySlots)
{
    // The expected units double with each stage: 1 at stage 1, 4 at stage 3, 8 at stage 4.
    struct Case {
        int stage;
        int32_t units;
    } cases[] = {{4, 8}, {1, 1}, {3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        PflanzenSlot* slot = nullptr;
        GebaeudeInst* g = farm(c.stage, &slot);
        ASSERT_TRUE(g && slot);
        HeEvent* e = harvest(g, slot->id);
        ASSERT_TRUE(e);
        step();
        // The claim holds the serial of the harvest event. It is what turns away a second harvest
        // of the same plot further down.
        EXPECT_EQ(slot->claim, e->serial) << "the plot is marked for this harvest";
        ht_Record(true);
        e->state = 3;
        he_CallRun(e);
        EXPECT_EQ(e->type, 0);
        step();
        ht_Record(false);
        // The amount stands at offset 31 of the sell command. Summing over the stream keeps the
        // check independent of how many commands the yield is split into.
        int32_t sold = 0;
        for (const HtExecuted& x : ht_Stream())
            if (x.record.type == CM_SELL_OBJEKT)
                sold += cm_I32(&x.record, 31);
        EXPECT_EQ(sold, c.units);
        EXPECT_EQ(slot->stufe, 255) << "the plot is cleared";
        gm_FreeGebaeude(g);
    }

    // A plot that another harvest works on: the worker goes free at once.
    PflanzenSlot* slot = nullptr;
    // The claim 12345 stands for some other harvest's serial. The work list is emptied first, so
    // its last entry must come from this refused request; start 0 there means the worker is
    // released.
    GebaeudeInst* g = farm(4, &slot);
    ASSERT_TRUE(g && slot);
    slot->claim = 12345;
    work.clear();
    EXPECT_EQ(harvest(g, +slot->id), nullptr);
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.back().person, meister);
    EXPECT_EQ(work.back().start, 0);
    // A slot key that names no slot: logged, no endless step.
    cmt_TakeLog();
    EXPECT_EQ(harvest(g, 999999), nullptr);
    EXPECT_NE(cmt_TakeLog().find("no plant slot"), std::string::npos);
}

class MasterExamEvents : public CareersEnv {
public:
    // The round-end flag means the exam advances through he_RunRoundEndEvents, not through the
    // clock.
    HeEvent* exam(int32_t candidate)
    {
        HeRequest r = req(HE_MEISTER_PRUEFUNG, candidate, HE_F_LOCAL | HE_F_ROUND_END, -1);
        word(&r, 0, candidate);
        word(&r, 2, 1);
        return make(r);
    }
};

// A lower profession code is a higher grade, so passing shows as the code minus one. A computer
// person gets neither a certificate nor a message box.
TEST_F(MasterExamEvents, ComputerPersonGetsTheCodeOnly)
{
    Spieler& s = SpielerTab[town.rivale];
    s.beruf = uint8_t(gm_GetBerufCode(3, 3));
    HeEvent* e = exam(rivale);
    ASSERT_TRUE(e);
    const int boxes = count(HE_MESSAGEBOX);
    he_RunRoundEndEvents();
    EXPECT_EQ(e->type, 0);
    step();
    EXPECT_EQ(s.beruf, gm_GetBerufCode(3, 3) - 1);
    EXPECT_EQ(count(HE_MEISTER_BESTANDEN), 0);
    EXPECT_EQ(count(HE_MESSAGEBOX), boxes);
}

TEST_F(MasterExamEvents, HumanRisesOneGrade)
{
    Spieler& s = SpielerTab[town.spieler];
    const int code = gm_GetBerufCode(5, 4);
    s.beruf = uint8_t(code);
    HeEvent* e = exam(spieler);
    ASSERT_TRUE(e);
    // Word 3 holds the round ends still to wait. With 1 in it, the first call leaves the exam
    // pending and the second one grants the grade.
    he_SetDataWord(e, 3, 1);
    he_RunRoundEndEvents();
    EXPECT_EQ(e->type, HE_MEISTER_PRUEFUNG) << "one round end to wait";
    he_RunRoundEndEvents();
    step();
    EXPECT_EQ(s.beruf, code - 1);
    // The certificate knows both codes and repeats the new one.
    HeEvent* c = nullptr;
    // he_Slot gives a const view only, so the certificate is looked up again through its handle to
    // get a pointer that he_CallRun accepts.
    for (int i = 0; i < HE_POOL && !c; ++i)
        if (const HeEvent* x = he_Slot(i); x && x->type == HE_MEISTER_BESTANDEN)
            c = he_Event(he_Handle(x));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->data[4], code);
    EXPECT_EQ(c->data[5], code - 1);
    // The certificate is run as if in the candidate's own turn. It sets the stored new code
    // instead of lowering the current one, so running it after the exam leaves the code at code -
    // 1.
    AktSpieler = town.spieler;
    sv_EventView.turnFlag = 1;
    he_CallRun(c);
    step();
    EXPECT_EQ(s.beruf, code - 1) << "never two grades at once";
}

TEST_F(MasterExamEvents, FanfareByGradeAndTheOfferEnds)
{
    EXPECT_STREQ(ht_Fanfare(1), "FanfarePositivKurz");
    EXPECT_STREQ(ht_Fanfare(2), "FanfarePositivMittel");
    EXPECT_STREQ(ht_Fanfare(3), "FanfarePositivMittel");
    EXPECT_STREQ(ht_Fanfare(4), "FanfarePositivLang");
    EXPECT_STREQ(ht_Fanfare(5), "FanfarePositivLang");
    // A certificate ends a pending offer of the same person.
    HeRequest o = req(HE_MEISTER_PRUEFUNG_MSG, spieler, HE_F_LOCAL | HE_F_LISTED, -1);
    word(&o, 0, spieler);
    HeEvent* offer = make(o);
    ASSERT_TRUE(offer);
    // Creating the certificate is enough to end the offer: its state is already -1 although
    // neither event has run.
    HeRequest c = req(HE_MEISTER_BESTANDEN, spieler, HE_F_LOCAL | HE_F_LISTED, -1);
    word(&c, 0, spieler);
    ASSERT_TRUE(make(c));
    EXPECT_EQ(offer->state, -1);
}

class CreditCourier : public CareersEnv {
public:
    // Word 0 is the lender's building, word 1 the borrower, word 2 the amount, word 3 the days and
    // word 5 the percentage.
    HeEvent* credit(int32_t borrower, int32_t amount, int32_t percent, int32_t days)
    {
        HeRequest r = req(HE_KREDIT, spieler, HE_F_NETWORK | HE_F_ROUND_END, town.werkstatt->id);
        word(&r, 0, town.werkstatt->id);
        word(&r, 1, borrower);
        word(&r, 2, amount);
        word(&r, 3, days);
        word(&r, 5, percent);
        return make(r);
    }
    int32_t income() { return gm_GetI32(town.werkstatt, GEB_RUNDE); }
};

TEST_F(CreditCourier, InterestFourTimesThenTheAmount)
{
    // The step lets the money be booked before the starting cash is read; otherwise the
    // differences below would include it.
    gm_AddObjekt(rivale, PW_GELD, 5000);
    step();
    const int32_t start = cash(town.rivale);
    const int32_t income0 = income();
    HeEvent* e = credit(rivale, 1000, 2, 3);
    ASSERT_TRUE(e);
    // The due time lies at byte 24 of the data, behind the request's words. The unary plus in the
    // checks passes a plain value, since the gtest macros take references and a packed field
    // cannot be bound to one.
    GameTime due = ht_DataTime(e, 24);
    EXPECT_EQ(+due.tag, +Jetzt.tag + 3);
    EXPECT_EQ(+due.stunde, 8);
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        he_RunRoundEndEvents();
        step();
        const int32_t paid = start - cash(town.rivale);
        // Two percent of 1000 is 20 a round, so the totals are 20, 40, 60 and finally 80 + 1000 =
        // 1080. The clock never moves here; the round ends alone drive the payments.
        EXPECT_EQ(paid, 20 * round + (round == 4 ? 1000 : 0));
        EXPECT_EQ(income() - income0, paid) << "the lender's building counts what came in";
        EXPECT_EQ(count(HE_KREDIT), round == 4 ? 0 : 1);
    }
}

TEST_F(CreditCourier, NoCashMeansGoodsAtHalfPrice)
{
    ObjektInst* store = ht_FindIn(town.schmiede->id, PW_LAGER);
    if (!store)
        store = gm_NewObjekt(town.schmiede->id, PW_LAGER, 1);
    ASSERT_TRUE(store);
    store->wert[OBJ_LAGER_A - 28] = 4;
    store->wert[OBJ_LAGER_B - 28] = 4;
    gm_AddObjekt(store->id, PW_HOLZ, 50);
    // Every money object of the borrower is emptied, because any cash left would be taken before
    // goods and change the count of units sold.
    for (ObjektInst* o = gm_FirstObjekt(&SpielerTab[town.rivale]); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == PW_GELD)
            o->menge = 0;
    ASSERT_EQ(cash(town.rivale), 0);
    // Wood at 30 in the town's market: 15 a unit.
    MarktZeile* row = nullptr;
    // A row with ware 0 is free. The pointer is kept so that the row can be cleared at the end, as
    // the market table is global.
    for (MarktZeile& z : Maerkte[0].zeile)
        if (z.ware == 0) {
            row = &z;
            z = MarktZeile{};
            z.ware = PW_HOLZ;
            z.preis = 30.0f;
            break;
        }
    ASSERT_TRUE(row);
    const int32_t unit = int32_t(eval_GetPreis(PW_HOLZ, 0) * 0.5f);
    ASSERT_EQ(unit, 15);
    HeEvent* e = credit(rivale, 1000, 2, 3);
    ASSERT_TRUE(e);
    const int32_t lender0 = cash(town.spieler);
    ht_Record(true);
    he_RunRoundEndEvents();
    step();
    ht_Record(false);
    EXPECT_GE(executed(CM_SELL_OBJEKT), 1) << "goods sold";
    // 20 due: one unit (15), then one more for the 5 left.
    EXPECT_EQ(ht_AmountIn(+store->id, PW_HOLZ), 48);
    // Only whole units are sold, so the lender receives 2 * 15 = 30 although 20 was due; the
    // surplus is not handed back.
    EXPECT_EQ(cash(town.spieler) - lender0, 30) << "the lender gets the goods' half price";
    *row = MarktZeile{};
}

TEST_F(CreditCourier, BorrowerGoneIsToldOnce)
{
    const uint16_t b = gm_NewSpieler(NPC, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(b, GM_NO_SPIELER);
    HeEvent* e = credit(SpielerTab[b].id, 500, 1, 5);
    ASSERT_TRUE(e);
    step();
    // Clearing index and id makes the credit's stored borrower id point to nobody, which is how a
    // person who has left the game looks to the event.
    SpielerTab[b].index = GM_NO_SPIELER;
    SpielerTab[b].id = -1;
    const int boxes = count(HE_MESSAGEBOX);
    // Four round ends are more than the event needs. The single extra box shows that the credit
    // ends on the first failure and does not report again.
    for (int round = 0; round < 4; ++round) {
        he_RunRoundEndEvents();
        step();
    }
    EXPECT_EQ(count(HE_KREDIT), 0);
    EXPECT_EQ(count(HE_MESSAGEBOX), boxes + 1);
}

// From day 3, 10:37, the run time is one day on with the minutes dropped: day 4, 10:00.
TEST_F(CreditCourier, CourierArrivesAtTheFullHour)
{
    at(3, 10, 37);
    HeRequest r = req(HE_GELDBOTE, spieler, HE_F_LOCAL, -1);
    word(&r, 0, town.werkstatt->id);
    // The town index is a single byte at data[4], the first byte of word 1. The amount follows in
    // word 2.
    r.data[4] = 0;
    word(&r, 2, 300);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(+e->runTime.tag, 4);
    EXPECT_EQ(+e->runTime.stunde, 10);
    EXPECT_EQ(+e->runTime.minute, 0);
    const int32_t before = ht_AmountIn(town.werkstatt->id, PW_GELD);
    he_CallRun(e);
    EXPECT_EQ(e->type, 0);
    step();
    EXPECT_EQ(ht_AmountIn(+town.werkstatt->id, PW_GELD) - before, 300);
    r.data[4] = 9;
    // Taking the log empties it, so the search afterwards sees only what the refused request
    // wrote.
    cmt_TakeLog();
    EXPECT_EQ(make(r), nullptr) << "a town index past the table";
    EXPECT_NE(cmt_TakeLog().find("names no town"), std::string::npos);
}

class TalentTrainingEvent : public CareersEnv {
public:
    HeEvent* training(int talent)
    {
        HeRequest r = req(HE_SPIELER_TRAINIEREN, spieler, HE_F_LOCAL, town.werkstatt->id);
        r.data[0] = uint8_t(talent);
        word(&r, 1, meister);
        word(&r, 2, -1);
        return make(r);
    }
};

TEST_F(TalentTrainingEvent, GainsByTalent)
{
    // The gain shrinks as the talent rises and is cut at 252: from 250 only 2 points fit, from 251
    // only 1, and at 252 none.
    struct Case {
        int talent, gain;
    } cases[] = {{0, 8}, {126, 5}, {250, 2}, {251, 1}, {252, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ht_TrainingGain(0, 30, c.talent), c.gain) << c.talent;
    EXPECT_EQ(ht_TrainingGain(0, 0, 0), 0);

    // A talent at its top ends the training at the next step; a second one is dropped.
    Spieler& s = SpielerTab[town.meister];
    s.attribut[2] = 252;
    HeEvent* e = training(2);
    ASSERT_TRUE(e);
    // The person's event handle marks the trainee as busy, and that alone makes the second request
    // fail. It is set back to 0 below so that talent 7 is refused for its number and not for the
    // busy trainee.
    s.hEvent = he_Handle(e);
    EXPECT_EQ(training(2), nullptr);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1);
    cmt_TakeLog();
    s.hEvent = 0;
    EXPECT_EQ(training(7), nullptr);
    EXPECT_NE(cmt_TakeLog().find("names no talent"), std::string::npos);
}

// The end time counts working hours only. Starting at 19:00 on day 4 leaves one hour until 20:00,
// and day 5 starts at 7:00, so four more hours lead to 11:00: five hours in all.
TEST_F(TalentTrainingEvent, EveningStartCountsWorkingHours)
{
    Spieler& s = SpielerTab[town.meister];
    s.attribut[1] = 0;
    at(4, 19, 0);       // season 0: work from 8 to 20
    HeEvent* e = training(1);
    ASSERT_TRUE(e);
    const GameTime end = ht_DataTime(e, 12);
    EXPECT_EQ(+end.tag, 5);
    EXPECT_EQ(+end.stunde, 11);
    GameTime now = Jetzt;
    int steps = 0;
    // The event is still in state 0 at 11:00 and changes at the step to 11:30, which is 33 steps
    // from the start. The limit of 60 only stops the loop if the training never ends.
    while (e->type == HE_SPIELER_TRAINIEREN && e->state == 0 && steps < 60) {
        const GameTime prev = now;
        gm_AddTime(&now, 0, 30, 0);
        Jetzt = now;
        const int before = s.attribut[1];
        he_CallRun(e);
        step();
        // The step's half hour counts when it lies in its season's working hours.
        const bool night = !ht_Daylight(prev);
        if (night)
            EXPECT_EQ(s.attribut[1], before) << now.stunde << ":" << now.minute;
        else
            EXPECT_GT(s.attribut[1], before) << now.stunde << ":" << now.minute;
        ++steps;
    }
    EXPECT_EQ(e->state, 1);
    EXPECT_EQ(+now.tag, 5);
    EXPECT_EQ(+now.stunde, 11);
    EXPECT_EQ(int(+now.minute), 30);
}

}  // namespace
